#pragma once
#include <cstdint>
#include <string>

#include "script/script_engine.h"

// The game's script engine: the engine's language with what only the game
// knows: bots and enemies made by scripts ("create"), objects a script
// deletes, the level's script texts, and the score and time formats. The
// game object owns the one instance.
class CScriptEngine : public NX_CScriptEngine {
public:
    CScriptEngine() = default;

    // "Bot" (while a level state exists; at most 5) and "Enemy" (from an
    // enemy preset, with at least 3 arguments; within the level and the
    // element limit); null for any other class or a refused one.
    NX_CScriptObject* CreateObject(const std::string& className, const std::string& objectName,
                                   const NX_CPtrArray& arguments) override;
    // A bot leaves the level's bot list and is deleted; an element leaves
    // the engine and is marked for removal; other objects are left alone.
    void DeleteObject(NX_CScriptObject* object) override;
    // The level state's script of that name; empty outside a level or for a
    // name no script has.
    std::string GetScriptText(const std::string& name) override;
    // The value truncated toward zero, its digits grouped by three with ".",
    // quoted: 1234567.8 gives "1.234.567".
    std::string FormatScore(float value) override;
    // Frames as minutes and seconds ("%02d:%02d", minutes not limited),
    // with ".%03d" milliseconds when flag is 1, quoted: 3725 gives "01:02".
    std::string FormatTime(float frames, uint32_t flag) override;

private:
    NX_CScriptObject* CreateBot(const std::string& name, const NX_CPtrArray& arguments);
    NX_CScriptObject* CreateEnemy(const std::string& name, const NX_CPtrArray& arguments);
};
