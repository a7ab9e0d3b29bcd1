#pragma once
#include <string>

#include "script/script_engine.h"

// The game's script engine: the engine of the script language with what only
// the game knows: the level's script texts, and the objects scripts create.
//
// Stand-in: scripts can create no objects yet (bots and elements come with
// their own changes); script texts come from the current level state.
class CScriptEngine : public NX_CScriptEngine {
public:
    NX_CScriptObject* CreateObject(const std::string& className, const std::string& objectName,
                                   const NX_CPtrArray& arguments) override;
    void DeleteObject(NX_CScriptObject* object) override;
    // The current level state's script text of that name; empty without one.
    std::string GetScriptText(const std::string& name) override;
};
