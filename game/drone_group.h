#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/render/graphic_object.h"
#include "game/levelstate.h"

class CKeltoUnit;

// Drone states.
constexpr uint32_t kDroneDead = 0;
constexpr uint32_t kDroneActive = 1;
constexpr uint32_t kDroneIdle = 2;
constexpr uint32_t kDroneStray = 3;
constexpr uint32_t kDroneParked = 4;

// One drone. Only its body and state; steering and drawing come with the
// drones' own change.
class CDrone {
public:
    CDrone() : renderObject(new CGraphicObject()) {}
    ~CDrone() { delete renderObject; }
    CDrone(const CDrone&) = delete;
    CDrone& operator=(const CDrone&) = delete;

    CGraphicObject* renderObject;  // owned; never drawn itself: its position and physics body are the drone's
    float steeringStrength = 0.4f; // 0.3615 with an owner, 0.15 without
    uint32_t state = kDroneActive;
    int32_t outOfRange = 0;        // frames outside the owner's gathering radius; counted by the owner
    int32_t strayTimer = 0;        // frames
    uint32_t dashCarried = 0;      // 1 while the owner's dash carries the drone along
    uint32_t pausedPhysics = 0;    // 1 while a level pause holds the body's physics off
};

// The drones of one unit (or of the menu flock, without owner). Only its
// drones and its place in the level's drone-group list; the flock's steering,
// drawing and the menu flock's drones come with the drones' own change.
class CDroneGroup {
public:
    // Registers the group with the current level state.
    explicit CDroneGroup(CKeltoUnit* groupOwner) : owner(groupOwner) {
        if (g_CurrentLevelstate)
            g_CurrentLevelstate->AddDroneGroup(this);
    }
    // Deletes the drones and unregisters the group from the current level state.
    ~CDroneGroup() {
        for (int32_t i = 0; i < drones.GetCount(); ++i)
            delete drones.Get<CDrone>(i);
        if (g_CurrentLevelstate)
            g_CurrentLevelstate->RemoveDroneGroup(this);
    }
    CDroneGroup(const CDroneGroup&) = delete;
    CDroneGroup& operator=(const CDroneGroup&) = delete;

    // Appends count new drones.
    void AddDrones(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            CDrone* drone = new CDrone();
            if (!drones.Add(drone))
                delete drone;
        }
    }

    NX_CPtrArray drones{128};  // owned CDrone
    CKeltoUnit* owner;         // null for the menu flock
};
