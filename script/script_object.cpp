#include "script/script_object.h"

#include <utility>

#include "script/script_engine.h"

int32_t ScriptMethodTable::Find(std::string_view name) const {
    for (const Entry& entry : entries)
        if (entry.name == name)
            return entry.id;
    return kUnknownMethod;
}

namespace {

std::string NameToRegister(NX_CScriptEngine* engine, std::string name) {
    return engine && name.empty() ? engine->MakeObjectName() : std::move(name);
}

}  // namespace

NX_CScriptObject::NX_CScriptObject(NX_CScriptEngine* engine, std::string typeTag, std::string name,
                                   ScriptEmptyName emptyName)
    : scriptEngine(emptyName == ScriptEmptyName::kUnnamed && name.empty() ? nullptr : engine),
      scriptTag(std::move(typeTag)),
      scriptName(NameToRegister(scriptEngine, std::move(name))),
      scriptLock(0),
      scriptScope(0),
      scriptPersistent(0) {
    if (scriptEngine)
        scriptEngine->RegisterObject(this);
}

NX_CScriptObject::~NX_CScriptObject() {
    if (scriptEngine)
        scriptEngine->UnregisterObject(this);
}

std::string NX_CScriptObject::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    const ScriptMethodTable* methods = Methods();
    return methods ? ExecuteMethod(methods->Find(method), method, arguments) : std::string("error");
}

std::string NX_CScriptObject::ExecuteMethod(int32_t, const std::string&, const NX_CPtrArray&) { return "error"; }
