#pragma once
#include <cstdint>
#include <string>

#include "script/script_object.h"

class NX_CScriptEngine;

// A player of a level, human or bot, as a script object. Only its id, which
// the camera follows; the rest comes with the player's own change.
class CPlayer : public NX_CScriptObject {
public:
    // Registers the player under the tag "Player" and the name with the
    // engine (none: unregistered).
    CPlayer(NX_CScriptEngine* engine, uint32_t id, std::string name)
        : NX_CScriptObject(engine, "Player", std::move(name)), playerId(id) {}

    uint32_t playerId;  // the player's slot 0..7; finds its unit and its player-list record
};
