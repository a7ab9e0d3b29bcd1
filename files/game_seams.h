#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CContainer;
class CKeltoUnit;
class CPresetableElement;

// One unit of the current level's unit list as the nearest-unit search reads it.
struct LevelUnitView {
    CKeltoUnit* unit = nullptr;  // handed back to callers, never read here
    float x = 0.0f;              // position on the level plane, world units
    float y = 0.0f;
    bool alive = false;          // neither removed nor dead
};

// Stand-in: what the level files and the game value functions ask of game
// objects that do not exist yet: the level editor, the current level state,
// the game object's flags and container reader, the sound manager and the
// online layer's lobby block; the preset
// holders' element maker is the real element factory unless a test puts its
// own in. Each answer of this base is the one for "there is no such object".
// The game installs seams of its own while those objects live; once they
// exist, the callers here read them directly and this class goes away.
class GameSeams {
public:
    virtual ~GameSeams() = default;

    // Units of the current level; -1 when there is no current level.
    virtual int32_t GetLevelUnitCount() const { return -1; }
    // index is 0..GetLevelUnitCount()-1.
    virtual LevelUnitView GetLevelUnit(int32_t index) const {
        (void)index;
        return {};
    }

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
