#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CPresetableElement;

// The element maker of the preset holders. The running game installs none:
// this base answers with the game's element factory. Tests of presets and
// the level files' fuzz target put makers of their own in, whose holders
// need no level of elements; they would move to the factory's own
// ReplaceElementMaker once their holders are elements.
class GameSeams {
public:
    virtual ~GameSeams() = default;

    // The element factory: a new element of the type, made with the value
    // (its element id), the position and the name; answers its
    // editable-property part, or null when the factory builds nothing for
    // the type. This base answers with the game's element factory.
    virtual CPresetableElement* CreateElement(uint32_t type, uint32_t value, const Vec3& position,
                                              std::string_view name);
};

// The seams in force: the installed ones, else the base answers.
GameSeams& GetGameSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetGameSeams(GameSeams* seams);
