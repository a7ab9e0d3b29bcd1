#pragma once
#include <cstdint>
#include <string>

#include "engine/render/graphic_object.h"
#include "script/script_object.h"

class NX_CScriptEngine;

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

    CGraphicObject* faceObject;  // owned; its position is the bot's position
    uint32_t frameFlag = 0;      // raised by the level state's frame, read by the bot's update
};
