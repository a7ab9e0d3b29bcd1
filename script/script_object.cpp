/*
 * Keeps an object's registration in step with its name and lifetime, and supplies the default
 * command path. Execute turns a name into an id for ExecuteMethod, and the default Answer goes
 * through ExecuteMethod as well. A non-null scriptEngine marks the object as registered, which the
 * destructor and Rename rely on.
 */
#include "script/script_object.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "script/script_engine.h"
#include "script/token.h"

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

// Initialization order matters: scriptEngine tests the name before it is moved away, and
// scriptName then uses scriptEngine, so a kUnnamed object gets no generated name.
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

void NX_CScriptObject::Rename(NX_CScriptEngine* engine, std::string name) {
    // Leaves under the old name first, since the engine files objects by it.
    if (scriptEngine)
        scriptEngine->UnregisterObject(this);
    scriptName = std::move(name);
    scriptEngine = scriptName.empty() ? nullptr : engine;
    if (scriptEngine)
        scriptEngine->RegisterObject(this);
}

std::string NX_CScriptObject::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    const ScriptMethodTable* methods = Methods();
    return methods ? ExecuteMethod(methods->Find(method), method, arguments) : std::string("error");
}

std::string NX_CScriptObject::ExecuteMethod(int32_t, const std::string&, const NX_CPtrArray&) { return "error"; }

void NX_CScriptObject::Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments,
                              std::string& text, ScriptNumber& number) {
    // Texts() writes out pending numbers, so ExecuteMethod sees complete strings.
    text = ExecuteMethod(methodId, method, arguments.Texts());
    number = ScriptNumber();
}

// Only the quoted form counts: 1, 2, "wait" gives 2.
int32_t CountCommandArguments(const NX_CPtrArray& arguments, bool* wait) {
    int32_t count = arguments.GetCount();
    const bool trailingWait = count > 0 && IsQuoted(ScriptArgument(arguments, count - 1)) &&
                              Unquote(ScriptArgument(arguments, count - 1)) == "wait";
    if (wait)
        *wait = trailingWait;
    return trailingWait ? count - 1 : count;
}

bool ReadWholeNumber(const std::string& text, int32_t& value) {
    if (!IsNumber(text))
        return false;
    const double number = std::trunc(std::strtod(text.c_str(), nullptr));
    // NaN fails both range tests below, so it is caught before the cast. Clamping comes first
    // because casting an out-of-range double is undefined.
    if (std::isnan(number))
        value = 0;
    else if (number >= 2147483647.0)
        value = INT32_MAX;
    else if (number <= -2147483648.0)
        value = INT32_MIN;
    else
        value = int32_t(number);
    return true;
}
