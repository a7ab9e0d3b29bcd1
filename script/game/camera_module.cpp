/*
 * Binds the script object "cam" to a single answer: whatever method and arguments arrive, Execute
 * returns "error".
 */
#include "script/game/camera_module.h"

CCameraScriptModule::CCameraScriptModule(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "CSM", "cam") {}

std::string CCameraScriptModule::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    (void)method, (void)arguments;
    return "error";
}
