#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CContainer;
class CEnemy;
class CEnSpawner;
class CKeltoUnit;
class CPreset;
class CPresetableElement;
class CSensor;
struct PropertyTableEntry;
struct PropertyText;

// One unit of the current level's unit list as the nearest-unit search reads it.
struct LevelUnitView {
    CKeltoUnit* unit = nullptr;  // handed back to callers, never read here
    float x = 0.0f;              // position on the level plane, world units
    float y = 0.0f;
    bool alive = false;          // neither removed nor dead
};

// Stand-in: what the level files and the game value functions ask of game
// objects that do not exist yet: the level editor, the current level state,
// the game object's flags, player colours and container reader, the sound
// and resource managers, the online layer's lobby block, and the element,
// preset and sensor operations that the level's pending elements use; the preset holders' element maker is the real
// element factory unless a test puts its own in. Each
// answer of this base is the one for "there is no such object". The game
// installs seams of its own while those objects live; once they exist, the
// callers here read them directly and this class goes away.
class GameSeams {
public:
    virtual ~GameSeams() = default;

    // A level editor is active.
    virtual bool IsLevelEditorActive() const { return false; }

    // Units of the current level; -1 when there is no current level.
    virtual int32_t GetLevelUnitCount() const { return -1; }
    // index is 0..GetLevelUnitCount()-1.
    virtual LevelUnitView GetLevelUnit(int32_t index) const {
        (void)index;
        return {};
    }

    // The game object's flags: the selected sequence is a built-in one; modding mode.
    virtual bool IsBuiltInSequence() const { return false; }
    virtual bool IsModdingMode() const { return false; }
    // The sound manager's current song; 0 = none.
    virtual int32_t GetCurrentSong() const { return 0; }
    // The game object's table of four player colours; null while there is none.
    virtual const Rgba* GetPlayerColorTable() const { return nullptr; }
    // The resource manager's texture of team 0..3; null when there is none.
    virtual CTexture* GetTeamTexture(int32_t team) const {
        (void)team;
        return nullptr;
    }
    // The online layer's current lobby block (kLobbyBlockSize bytes); null
    // when it has none.
    virtual const uint8_t* GetCurrentLobbyBlock() const { return nullptr; }

    // The element factory: a new element of the type, made with the value
    // (its element id), the position and the name; answers its
    // editable-property part, or null when the factory builds nothing for
    // the type. This base answers with the game's element factory.
    virtual CPresetableElement* CreateElement(uint32_t type, uint32_t value, const Vec3& position,
                                              std::string_view name);

    // The game object's container reader, whose part files go to the runtime
    // folder; null while there is none.
    virtual CContainer* GetContainerReader() { return nullptr; }

    // What the level's pending elements ask of the element classes, presets
    // and sensors until those exist. Without them every type counts as
    // hostile, a preset converts no values and has no properties, the factory
    // builds nothing, and sensors keep their signals as they are.
    virtual bool IsHostileType(uint32_t type) const {
        (void)type;
        return true;
    }
    // Converts a stored property block of an element of the preset's type,
    // written by the file version, into table (indexed by property id and
    // sized by the converter); the number of values.
    virtual int32_t ConvertPropertyList(const CPreset& preset, std::span<const uint8_t> block, int32_t version,
                                        std::vector<PropertyTableEntry>& table);
    // The property id of property index `index` of the preset's type; -1 past the last.
    virtual int32_t GetPresetPropertyId(const CPreset& preset, int32_t index) const {
        (void)preset, (void)index;
        return -1;
    }
    // The element factory for a level element: a new element of the type
    // with its id, position and script name; spawnParameter is the releasing
    // spawner's (0 without one). Null when it builds nothing for the type.
    virtual CEnemy* CreateLevelElement(uint32_t type, uint32_t elementId, const Vec3& position, std::string_view name,
                                       uint32_t spawnParameter) {
        (void)type, (void)elementId, (void)position, (void)name, (void)spawnParameter;
        return nullptr;
    }
    // What a spawner hands the factory for every element it releases.
    virtual uint32_t GetSpawnParameter(const CEnSpawner& spawner) const {
        (void)spawner;
        return 0;
    }
    // The element's angle, radians.
    virtual void SetElementAngle(CEnemy& element, float angle) { (void)element, (void)angle; }
    // Links the element's input 0 to the sensor of that id.
    virtual void SetElementInputId(CEnemy& element, uint32_t sensorId) { (void)element, (void)sensorId; }
    // The element takes the preset's values.
    virtual void ApplyPreset(CEnemy& element, CPreset& preset) { (void)element, (void)preset; }
    // Sets the element's properties from a list ended by index -1.
    virtual void SetPropertiesFromTexts(CEnemy& element, const PropertyText* list) { (void)element, (void)list; }
    // Forgets the sensor's signal of the last frame.
    virtual void ResetSensorSignal(CSensor& sensor) { (void)sensor; }
    // The sensor's signal of this frame, evaluated at most once; tick 1 lets
    // the sensors that count time advance.
    virtual uint32_t GetSensorSignal(CSensor& sensor, uint32_t tick) {
        (void)sensor, (void)tick;
        return 0;
    }
};

// The seams in force: the installed ones, else the base answers.
GameSeams& GetGameSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetGameSeams(GameSeams* seams);
