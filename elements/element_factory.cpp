/*
 * Turns a type number into a new element. CreateElement looks up a maker, settles the script name
 * against the engine, and passes everything to the maker in one ElementConstruction. Makers come
 * from a fixed table, but a replacement set through ReplaceElementMaker is kept in a global array
 * and wins over the table until it is put back.
 */
#include "elements/element_factory.h"

#include <cstdio>

#include "elements/ball.h"
#include "elements/bonus_generator.h"
#include "elements/checkpoint_element.h"
#include "elements/chimera.h"
#include "elements/end_logo.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/fog.h"
#include "elements/furniture.h"
#include "elements/led.h"
#include "elements/level_end_element.h"
#include "elements/music_trigger.h"
#include "elements/ping.h"
#include "elements/position_marker.h"
#include "elements/script_trigger.h"
#include "elements/snake.h"
#include "elements/spawner.h"
#include "elements/text_element.h"
#include "game/game.h"
#include "script/game/script_engine.h"

namespace {

using ElementMaker = CEnemy* (*)(const ElementConstruction&);

struct FactoryEntry {
    uint32_t type;
    ElementMaker make;  // null while the game has no such class
};

// A snake's head: 14 segments to grow and no leader.
CEnemy* CreateSnakeHead(const ElementConstruction& c) {
    return new CEnSnake(c.engine, c.elementId, c.position, c.name, c.direction, c.presetHolder, 14, nullptr);
}

// The class built for each type that builds one; the classes join this
// table as they come. The extra values some constructors take are given by
// their makers.
constexpr FactoryEntry kFactory[] = {
    {kElementSnake, CreateSnakeHead},
    {kElementLevelEnd, CreateFurniture<CEnLevelEnd>},
    {kElementCheckpoint, CreateFurniture<CEnCheckpoint>},
    {kElementText, CreateFurniture<CEnText>},
    {kElementScriptLauncher, CreateFurniture<CEnScript>},
    {kElementSpawner, CreateFurniture<CEnSpawner>},
    {kElementScriptPosition, CreateFurniture<CEnPositionMarker>},
    {kElementMusic, CreateFurniture<CEnMusic>},
    {kElementFogGenerator, CreateFurniture<CFog>},
    {kElementEnemy, CreateFurniture<CEnChimera>},
    {kElementLed, CreateFurniture<CEnLED>},
    {kElementPingRing, CreateFurniture<CEnPing>},
    {kElementPing, CreateFurniture<CEnPingElement>},
    {kElementBonusGenerator, CreateFurniture<CEnPowerUpSpawner>},
    {kElementBall, CreateFurniture<CEnBall>},
    {kElementEndLogo, CreateFurniture<CEnEndLogo>},
};

// A test's own makers, by type; null: the table's.
ElementClassMaker g_ReplacedMakers[kElementTypeCount] = {};

// The range test has to come first, since the type indexes the array. A replacement also works for
// a type that has no row in the table.
ElementMaker FindMaker(uint32_t type) {
    if (type < kElementTypeCount && g_ReplacedMakers[type])
        return g_ReplacedMakers[type];
    for (const FactoryEntry& entry : kFactory)
        if (entry.type == type)
            return entry.make;
    return nullptr;
}

NX_CScriptEngine* GameScriptEngine() { return g_Game ? g_Game->scriptEngine : nullptr; }

}  // namespace

// To undo a replacement, pass the answered maker back in, which also restores an earlier
// replacement. A type of 41 or more changes nothing and answers null, just as a type without a
// replacement does.
ElementClassMaker ReplaceElementMaker(uint32_t type, ElementClassMaker maker) {
    if (type >= kElementTypeCount)
        return nullptr;
    const ElementClassMaker replaced = g_ReplacedMakers[type];
    g_ReplacedMakers[type] = maker;
    return replaced;
}

std::string MakeElementName(uint32_t type, uint32_t elementId, std::string name, const NX_CScriptEngine* engine) {
    // Making the name comes before the engine lookup so that a made name is checked too: a spawner
    // with id 12 gets "spawner12", or "" if the engine holds that already. Other types keep an
    // empty name, and without an engine no name is checked.
    if (name.empty() && (type == kElementSpawner || type == kElementScriptPosition)) {
        char made[32];
        std::snprintf(made, sizeof made, "%s%u", type == kElementSpawner ? "spawner" : "pos", unsigned(elementId));
        name = made;
    }
    if (!name.empty() && engine && engine->FindObject(name, 0))
        name.clear();
    return name;
}

CEnemy* CreateElement(uint32_t type, uint32_t elementId, const Vec3& position, const Vec3* direction,
                      std::string name, uint32_t noSpawnAnimation, uint32_t presetHolder) {
    // Looked up first, so a type that builds nothing returns before the engine is asked about
    // names.
    const ElementMaker make = FindMaker(type);
    if (!make)
        return nullptr;
    NX_CScriptEngine* engine = GameScriptEngine();
    // The values must follow the field order of the struct: several are plain uint32_t, so a swap
    // would still compile. The record lives only for the call to the maker, so a class that keeps
    // the name needs its own copy.
    const ElementConstruction construction{engine,    elementId,
                                           position,  direction,
                                           MakeElementName(type, elementId, std::move(name), engine),
                                           noSpawnAnimation, presetHolder};
    return make(construction);
}
