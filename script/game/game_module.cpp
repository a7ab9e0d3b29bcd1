/*
 * Gives the "game" object one fixed answer, "error", for any command, and clearing its events does
 * nothing.
 */
#include "script/game/game_module.h"

CGameScriptModule::CGameScriptModule(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "GSM", "game") {}

std::string CGameScriptModule::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    (void)method, (void)arguments;
    return "error";
}

void CGameScriptModule::ClearGameEvents() {}
