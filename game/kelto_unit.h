#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "game/ability.h"
#include "game/drone_group.h"
#include "game/levelstate.h"

// Unit states.
constexpr uint32_t kUnitSpawning = 0;
constexpr uint32_t kUnitAlive = 1;
constexpr uint32_t kUnitDying = 2;
constexpr uint32_t kUnitGone = 3;

// The unit a player steers. Only its identity, body and drone group and what
// its drones read of it; its steering, abilities, animations and drawing come
// with the unit's own change.
class CKeltoUnit {
public:
    // The body stands at position with the render id player id + 100; the
    // drone group is made (and registered with the current level state).
    CKeltoUnit(int32_t unitSlot, const Vec3& position, int32_t id, int32_t unitDashStyle, int32_t spawnLevel,
               std::string unitName, uint32_t startAlive)
        : slot(unitSlot),
          playerId(id),
          body(new CGraphicObject()),
          droneGroup(nullptr),
          dashStyle(unitDashStyle),
          state(startAlive ? kUnitAlive : kUnitSpawning),
          name(std::move(unitName)) {
        (void)spawnLevel;
        body->position = position;
        body->typeId = 100 + id;
        body->userData = reinterpret_cast<uintptr_t>(this);
        droneGroup = new CDroneGroup(this);
    }
    ~CKeltoUnit() {
        delete droneGroup;
        delete shootAbility;
        delete dashAbility;
        delete body;
    }
    CKeltoUnit(const CKeltoUnit&) = delete;
    CKeltoUnit& operator=(const CKeltoUnit&) = delete;

    // Player id 7 outside a multiplayer game while the level counts fewer
    // than 2 players: the scripted guide, never shown.
    uint32_t IsHiddenBot() const {
        const CLevelstate* level = g_CurrentLevelstate;
        return playerId == 7 && level && !level->IsMultiplayer() && level->levelHeader.maxPlayers < 2 ? 1u : 0u;
    }

    int32_t slot;               // index given by the creator
    int32_t playerId;           // owning player's id
    int32_t colorIndex = 0;     // team colour index
    CGraphicObject* body;       // owned leader body
    CDroneGroup* droneGroup;    // owned
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // RGBA; its drones take the RGB every frame
    uint8_t dead = 0;           // set by death; the play state removes the unit
    uint32_t holdFlag = 0;      // while set, the strain of its drones does not decay
    float recoveryFactor = 0.0f;  // a cut-off drone's recovery value is 100 - trunc(factor x -300)
    CAbility* shootAbility = nullptr;  // owned; offered each following drone first; null = none
    CAbility* dashAbility = nullptr;   // owned; offered next
    int32_t dashStyle;          // handed to both abilities
    uint32_t state;             // kUnit*
    std::string name;
    uint32_t pausedPhysics = 0; // 1 while a level pause holds the body's physics off
};
