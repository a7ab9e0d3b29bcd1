#pragma once
#include <cstdint>
#include <string>

#include "engine/render/graphic_object.h"
#include "script/script_object.h"

class NX_CScriptEngine;

// A bot as a checkpoint keeps it, kept by the play state in memory. Only what
// the bot has yet: its name and where it stands; the rest of its state
// (colours, emotion, targets, look and speech box) comes with the bot's own
// change.
struct CBotState {
    std::string name;  // the bot's script name; a restore finds the bot by it
    Vec3 position;     // the face object's position
};

// A scripted guide character. Only what the level state uses of it; its
// face, speech, hair, commands and placement come with the bot's own change.
class CBot : public NX_CScriptObject {
public:
    // Registers the bot under the tag "Bot" and the name with the engine
    // (none: unregistered).
    CBot(NX_CScriptEngine* engine, std::string name)
        : NX_CScriptObject(engine, "Bot", std::move(name)), faceObject(new CGraphicObject()) {}
    ~CBot() override { delete faceObject; }

    // Per-frame placement, run by the level state's frame for every bot.
    // Seam: the placement rules come with the bot's own change.
    void UpdatePlacement() {}
    // Once per running frame of a play state, in bot-list order.
    // Seam: the bot's movement, speech and face come with its own change.
    void Update() {}

    void SaveState(CBotState& state) const {
        state.name = scriptName;
        state.position = faceObject->position;
    }
    void RestoreState(const CBotState& state) { faceObject->position = state.position; }

    CGraphicObject* faceObject;  // owned; its position is the bot's position
    uint32_t frameFlag = 0;      // raised by the level state's frame, read by the bot's update
};
