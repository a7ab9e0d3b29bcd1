#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "game/drone_group.h"

// Unit states.
constexpr uint32_t kUnitSpawning = 0;
constexpr uint32_t kUnitAlive = 1;
constexpr uint32_t kUnitDying = 2;
constexpr uint32_t kUnitGone = 3;

// The unit a player steers. Only its identity, body and drone group; its
// steering, abilities, animations and drawing come with the unit's own change.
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
        delete body;
    }
    CKeltoUnit(const CKeltoUnit&) = delete;
    CKeltoUnit& operator=(const CKeltoUnit&) = delete;

    int32_t slot;               // index given by the creator
    int32_t playerId;           // owning player's id
    int32_t colorIndex = 0;     // team colour index
    CGraphicObject* body;       // owned leader body
    CDroneGroup* droneGroup;    // owned
    int32_t dashStyle;          // handed to both abilities
    uint32_t state;             // kUnit*
    std::string name;
    uint32_t pausedPhysics = 0; // 1 while a level pause holds the body's physics off
};
