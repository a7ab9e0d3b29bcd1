#pragma once
#include <cstdint>
#include <string>

// Element types the level lists treat apart.
constexpr uint32_t kElementPlayerSpawn = 0;
constexpr uint32_t kElementLevelEnd = 19;
constexpr uint32_t kElementCheckpoint = 20;
constexpr uint32_t kElementScriptLauncher = 22;
constexpr uint32_t kElementSpawner = 23;
constexpr uint32_t kElementScriptPosition = 24;
constexpr uint32_t kElementMusic = 31;
constexpr uint32_t kElementBonusGenerator = 37;

// Label and editor category of each element type that has one; the factory
// and the other classifiers come with their own change.
struct ElementTypeInfo {
    uint32_t type;
    const char* label;  // "" = none
    int32_t category;   // 0 Enemies, 1 Walls, 3 Gameplay, 4 Extras, 6 Scripting, 7 none
};

inline constexpr ElementTypeInfo kElementTypeTable[] = {
    {0, "Player Spawn", 3}, {2, "Circle", 7},       {3, "Diamond", 7},          {4, "Ellipse", 7},
    {5, "Square", 7},       {6, "Cross", 7},        {7, "Plant", 7},            {8, "Snake", 7},
    {9, "Spore", 7},        {14, "", 7},            {15, "Wall", 1},            {19, "Level End", 3},
    {20, "Checkpoint", 3},  {21, "Text", 4},        {22, "Script Launcher", 6}, {23, "Spawner", 3},
    {24, "Script Position", 6}, {27, "Chitin Bug", 7}, {28, "Snail", 7},        {30, "Earthworm", 7},
    {31, "Music", 4},       {32, "Fog Generator", 4}, {33, "Enemy", 0},         {34, "LED", 4},
    {35, "", 7},            {36, "Ping", 4},        {37, "Bonus Generator", 3}, {38, "Ball", 0},
    {39, "", 7},            {40, "", 7},
};

// The type's label; empty for a type without one.
inline std::string GetElementTypeName(uint32_t type) {
    for (const ElementTypeInfo& info : kElementTypeTable)
        if (info.type == type)
            return info.label;
    return {};
}

// The type's editor category; 7 (none) for a type the table leaves out.
inline int32_t GetElementCategory(uint32_t type) {
    for (const ElementTypeInfo& info : kElementTypeTable)
        if (info.type == type)
            return info.category;
    return 7;
}

// Whether elements of the type are hostile: everything but the player
// spawn, walls and the level furniture.
inline bool IsHostileType(uint32_t type) {
    switch (type) {
        case 0: case 14: case 15: case 19: case 20: case 21: case 22: case 23: case 24:
        case 31: case 32: case 34: case 35: case 36: case 37:
            return false;
        default:
            return true;
    }
}
