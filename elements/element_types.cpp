/*
 * Answers questions about element and sensor types from constant tables. Most element classifiers
 * find the type's row through GetElementTypeInfo and return one column of it, while a few compare
 * the type number itself. Sensor types are numbered separately and have their own small array.
 * Nothing here changes at run time, so calls can come in any order.
 */
#include "elements/element_types.h"

namespace {

// Columns: type, label, category, presets, entity tool, hostile, factory
// class, highest property id.
constexpr ElementTypeInfo kUnusedType = {kElementTypeCount, "", kCategoryNone, true, false, true, false, kNoPropertyIds};

// Rows are found by their type field, not by position, so gaps in the numbers are fine. The
// columns are positional, and swapping two of the bools would still compile.
constexpr ElementTypeInfo kElementTypes[] = {
    {0, "Player Spawn", kCategoryGameplay, false, false, false, false, kNoPropertyIds},
    {2, "Circle", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {3, "Diamond", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {4, "Ellipse", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {5, "Square", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {6, "Cross", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {7, "Plant", kCategoryNone, true, false, true, false, 0},
    // The snake keeps the configurable enemy's ids, so a level keeps its length, looks and rules.
    {8, "Snake", kCategoryNone, true, true, true, true, 1411},
    {9, "Spore", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {14, "", kCategoryNone, false, true, false, false, kNoPropertyIds},
    {15, "Wall", kCategoryWalls, true, false, false, false, 44},
    {19, "Level End", kCategoryGameplay, false, true, false, true, 1},
    {20, "Checkpoint", kCategoryGameplay, false, true, false, true, kNoPropertyIds},
    {21, "Text", kCategoryExtras, true, true, false, true, 16},
    {22, "Script Launcher", kCategoryScripting, false, true, false, true, 1},
    {23, "Spawner", kCategoryGameplay, false, true, false, true, 7},
    {24, "Script Position", kCategoryScripting, false, true, false, true, kNoPropertyIds},
    {27, "Chitin Bug", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {28, "Snail", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {30, "Earthworm", kCategoryNone, true, false, true, false, kNoPropertyIds},
    {31, "Music", kCategoryExtras, false, true, false, true, 2},
    {32, "Fog Generator", kCategoryExtras, true, true, false, true, 17},
    {33, "Enemy", kCategoryEnemies, true, true, true, true, 1411},
    {34, "LED", kCategoryExtras, true, true, false, true, 6},
    {35, "", kCategoryNone, true, true, false, true, kNoPropertyIds},
    {36, "Ping", kCategoryExtras, true, true, false, true, 1},
    {37, "Bonus Generator", kCategoryGameplay, false, true, false, true, 5},
    {38, "Ball", kCategoryEnemies, true, true, true, true, 10},
    {39, "", kCategoryNone, true, true, true, true, kNoPropertyIds},
    {40, "", kCategoryNone, false, false, true, false, kNoPropertyIds},
};

// Inputs of each sensor type, by SensorType.
constexpr int32_t kSensorInputs[kSensorTypeCount] = {0, 1, 0, 2, 2, 1, 2, 1, 0, 1, 1};

}  // namespace

// An unknown number such as 16 still gets a usable row, one that says hostile and uses presets. A
// caller that must tell the difference can compare the row's type with the number it asked for.
const ElementTypeInfo& GetElementTypeInfo(uint32_t type) {
    for (const ElementTypeInfo& info : kElementTypes)
        if (info.type == type)
            return info;
    return kUnusedType;
}

std::string GetElementTypeName(uint32_t type) { return GetElementTypeInfo(type).label; }

int32_t GetElementCategory(uint32_t type) { return GetElementTypeInfo(type).category; }

bool TypeUsesPresets(uint32_t type) { return GetElementTypeInfo(type).usesPresets; }

bool IsEntityType(uint32_t type) { return GetElementTypeInfo(type).entityTool; }

bool IsHostileType(uint32_t type) { return GetElementTypeInfo(type).hostile; }

// No column gives this answer: the snake is outside the Enemies category, and hostile also covers
// types such as Circle.
bool IsEnemyClassType(uint32_t type) { return type == kElementSnake || type == kElementEnemy || type == kElementBall; }

bool IsWallType(uint32_t type) { return type == kElementWall; }

// 0 is a real id, as for Plant, so compare with kNoPropertyIds rather than testing for zero.
int32_t MaxPropertyId(uint32_t type) { return GetElementTypeInfo(type).maxPropertyId; }

// Walls need their own test because their factoryClass is false. That column is kept apart from
// the factory's table, so a type added there needs it set here as well.
bool PresetTypeHasHolder(uint32_t type) { return GetElementTypeInfo(type).factoryClass || IsWallType(type); }

// The range test guards the array index; 11 and above answer 0.
int32_t GetSensorInputCount(uint32_t type) { return type < kSensorTypeCount ? kSensorInputs[type] : 0; }

// Not the same as having an input count above 0: Script Output (8) has a count of 0 but answers 1
// here, and so does an unknown number.
uint32_t SensorCanTakeInput(uint32_t type) { return type == kSensorArea || type == kSensorSpawn ? 0 : 1; }
