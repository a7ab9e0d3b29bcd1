/*
 * Ties an object's lifetime to its engine's registry: construction settles the name and then
 * enters the object, destruction takes it out again.
 */
#include "tests/script/reference/script_object.h"

#include <utility>

#include "tests/script/reference/script_engine.h"

namespace reference {

NX_CScriptObject::NX_CScriptObject(NX_CScriptEngine* engine, std::string typeTag, std::string name)
    : scriptEngine(engine),
      scriptTag(std::move(typeTag)),
      scriptName(std::move(name)),
      scriptLock(0),
      scriptScope(0),
      scriptPersistent(0) {
    if (!scriptEngine)
        return;
    if (scriptName.empty())
        scriptName = scriptEngine->MakeObjectName();
    scriptEngine->RegisterObject(this);
}

NX_CScriptObject::~NX_CScriptObject() {
    // Built without an engine, the object was never registered and has nothing to undo.
    if (scriptEngine)
        scriptEngine->UnregisterObject(this);
}

}  // namespace reference
