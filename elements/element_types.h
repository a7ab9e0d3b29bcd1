#pragma once
#include <cstdint>
#include <string>

// Element types: the numbers level files, presets, the element factory and
// the editor give the kinds of level elements. Numbers 0..40 are the types;
// those without a row of their own in the table are unused.
constexpr uint32_t kElementPlayerSpawn = 0;
constexpr uint32_t kElementPlant = 7;
constexpr uint32_t kElementSnake = 8;
constexpr uint32_t kElementWall = 15;
constexpr uint32_t kElementLevelEnd = 19;
constexpr uint32_t kElementCheckpoint = 20;
constexpr uint32_t kElementText = 21;
constexpr uint32_t kElementScriptLauncher = 22;
constexpr uint32_t kElementSpawner = 23;
constexpr uint32_t kElementScriptPosition = 24;
constexpr uint32_t kElementMusic = 31;
constexpr uint32_t kElementFogGenerator = 32;
constexpr uint32_t kElementEnemy = 33;
constexpr uint32_t kElementLed = 34;
constexpr uint32_t kElementPingRing = 35;
constexpr uint32_t kElementPing = 36;
constexpr uint32_t kElementBonusGenerator = 37;
constexpr uint32_t kElementBall = 38;
constexpr uint32_t kElementEndLogo = 39;
constexpr uint32_t kElementNoType = 40;    // an editable object that has no type yet
constexpr uint32_t kElementTypeCount = 41;

// Editor categories of element types (labels: GetCategoryName). Doors (2)
// and logic (5) are the editor's own categories for doors and sensors.
constexpr int32_t kCategoryEnemies = 0;
constexpr int32_t kCategoryWalls = 1;
constexpr int32_t kCategoryGameplay = 3;
constexpr int32_t kCategoryExtras = 4;
constexpr int32_t kCategoryScripting = 6;
constexpr int32_t kCategoryNone = 7;

// Highest property id "none": the type keeps no property values by id.
constexpr int32_t kNoPropertyIds = -1;

// How the system treats one element type.
struct ElementTypeInfo {
    uint32_t type;
    const char* label;      // "" = none: menus built from labels leave the type out
    int32_t category;       // kCategory*
    bool usesPresets;       // the preset menus and counts cover the type
    bool entityTool;        // placed and edited with the editor's entity tool
    bool hostile;           // appears only when a unit comes near; counts as an enemy
    bool factoryClass;      // the element factory has a class for it
    int32_t maxPropertyId;  // highest property id the type keeps; kNoPropertyIds = none
};

// The row of a type; numbers without a row of their own (unused numbers
// below 41 and every number above 40) answer the row of an unused type:
// no label, no category, presets, hostile, nothing built (its type field
// is kElementTypeCount).
const ElementTypeInfo& GetElementTypeInfo(uint32_t type);

// The classifiers, each a pure function of the type number.
// The type's label; "" for a type without one.
std::string GetElementTypeName(uint32_t type);
int32_t GetElementCategory(uint32_t type);
bool TypeUsesPresets(uint32_t type);
bool IsEntityType(uint32_t type);
bool IsHostileType(uint32_t type);
// The configurable enemy classes: the snake, the enemy and the ball.
bool IsEnemyClassType(uint32_t type);
bool IsWallType(uint32_t type);
// kNoPropertyIds for the types that keep none.
int32_t MaxPropertyId(uint32_t type);
// Whether a preset of the type holds its values in an element of the type:
// the types the factory builds, and walls (a hull holds a wall preset's values).
bool PresetTypeHasHolder(uint32_t type);

// Sensor types: the kinds of logic sensors and gates, the first word of a
// sensor's file record. Labels: GetSensorTypeName.
enum SensorType : uint32_t {
    kSensorArea = 0,               // CSeArea "Player Detector"
    kSensorTime = 1,               // CSeTime "Timer"
    kSensorSpawn = 2,              // CSeSpawn "Spawn Tracker"
    kSensorLogAnd = 3,             // CSeLogAnd "And"
    kSensorLogOr = 4,              // CSeLogOr "Or"
    kSensorLogNot = 5,             // CSeLogNot "Not"
    kSensorLogSwitch = 6,          // CSeLogSwitch "Switch"
    kSensorLogChangeDetector = 7,  // CSeLogChangeDetector "Change Detector"
    kSensorScriptSignal = 8,       // CSeScriptSignal "Script Output"
    kSensorLogDelay = 9,           // CSeLogDelay "Delay"
    kSensorLogExtender = 10,       // CSeLogExtender "Extender"
};
constexpr uint32_t kSensorTypeCount = 11;

// Input links of a sensor type: 2 for And, Or and Switch, 1 for the Timer
// (optional), Not, Change Detector, Delay and Extender, 0 for the others and
// for numbers above 10.
int32_t GetSensorInputCount(uint32_t type);
// 0 for the Player Detector and the Spawn Tracker, 1 for every other type:
// the editor offers input links only where it answers 1.
uint32_t SensorCanTakeInput(uint32_t type);
