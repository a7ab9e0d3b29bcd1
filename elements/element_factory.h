#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"

class CEnemy;
class NX_CScriptEngine;

// What the factory hands the class it builds.
struct ElementConstruction {
    NX_CScriptEngine* engine;   // the game's script engine; null without a game object
    uint32_t elementId;         // unique in the level; 0 = none
    Vec3 position;
    const Vec3* direction;      // turns the graphic when given; null = the class's own heading
    std::string name;           // after the factory's naming rules; "" = unnamed
    uint32_t noSpawnAnimation;  // 1: the element appears at once
    uint32_t presetHolder;      // 1: made only to hold a preset's values
};

// The script name the factory gives an element of the type that asks for
// name: an empty name of a spawner becomes "spawner" and the id, of a script
// position "pos" and the id; a name the engine already holds becomes empty,
// so that the new element has none.
std::string MakeElementName(uint32_t type, uint32_t elementId, std::string name, const NX_CScriptEngine* engine);

// The one way elements are made (level files, spawners, preset holders, the
// editor): a new element of the type with its id, position, direction, name
// and flags, registered with the game's script engine under the name the
// factory gives it. Null for a type that builds nothing: every type outside
// 8, 19..24 and 31..39, and those whose class the game does not have yet.
CEnemy* CreateElement(uint32_t type, uint32_t elementId, const Vec3& position, const Vec3* direction,
                      std::string name, uint32_t noSpawnAnimation, uint32_t presetHolder);

// Makes the element of one type from what the factory hands over.
using ElementClassMaker = CEnemy* (*)(const ElementConstruction&);
// Tests of the code that makes elements put a maker of their own in for a
// type, so that they need not wait for its class; null puts the game's
// class back. Answers the maker it replaced (null: none was replaced).
ElementClassMaker ReplaceElementMaker(uint32_t type, ElementClassMaker maker);
