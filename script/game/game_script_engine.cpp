/*
 * Connects the script engine to the level: script texts are looked up in the current level state,
 * and requests to create an object get null.
 */
#include "script/game/game_script_engine.h"

#include "game/levelstate.h"

NX_CScriptObject* CScriptEngine::CreateObject(const std::string& className, const std::string& objectName,
                                              const NX_CPtrArray& arguments) {
    (void)className, (void)objectName, (void)arguments;
    return nullptr;
}

void CScriptEngine::DeleteObject(NX_CScriptObject* object) { (void)object; }

std::string CScriptEngine::GetScriptText(const std::string& name) {
    // Stays empty when there is no level state to ask.
    std::string text;
    if (g_CurrentLevelstate)
        g_CurrentLevelstate->FindScriptText(name, text);
    return text;
}
