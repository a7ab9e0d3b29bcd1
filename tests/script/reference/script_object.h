#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"

namespace reference {

class NX_CScriptEngine;

// Everything a script can address: a named object that answers commands given
// by method name with a list of argument texts. Registered with an engine it is
// reachable by name; without one it is invisible to scripts.
class NX_CScriptObject {
public:
    // An empty name is replaced by a generated "seObject%d" name when an engine
    // is given; the object is then registered with that engine.
    NX_CScriptObject(NX_CScriptEngine* engine, std::string typeTag, std::string name);
    virtual ~NX_CScriptObject();
    NX_CScriptObject(const NX_CScriptObject&) = delete;
    NX_CScriptObject& operator=(const NX_CScriptObject&) = delete;

    // Answers "ok", "error", "true", "false" or a value text. The arguments are
    // std::string pointers, already solved to literal texts (quoted texts keep
    // their quotes).
    virtual std::string Execute(const std::string& method, const NX_CPtrArray& arguments) = 0;

    NX_CScriptEngine* scriptEngine;  // engine it is registered with; null = unregistered
    std::string scriptTag;           // kind: "Var", "SMESS", "SMMATH", "GSM", "CSM", class name
    std::string scriptName;          // script-visible name; need not be unique
    uint32_t scriptLock;             // not 0 = a script may not delete it
    uint32_t scriptScope;            // 0, or the owning thread's number for local variables
    uint32_t scriptPersistent;       // 1 = persistent variable: survives checkpoint reloads
};

// Argument index of an Execute call as text; no bounds test.
inline const std::string& ScriptArgument(const NX_CPtrArray& arguments, int32_t index) {
    return *arguments.Get<std::string>(index);
}

}  // namespace reference
