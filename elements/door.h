#pragma once
#include <cstdint>

#include "engine/physics/physics_segment.h"

// An energy barrier between two hull corners. Only its ids and wall segments,
// which the level lists and the physics use; its anchors, geometry, sensor
// link, beams and opening come with the doors' own change, so here its
// segments are not made yet.
class CDoor {
public:
    CDoor(uint32_t anchorA, uint32_t anchorB, uint32_t sensor)
        : anchorAId(anchorA), anchorBId(anchorB), sensorId(sensor) {}
    ~CDoor() {
        delete segmentA;
        delete segmentB;
    }
    CDoor(const CDoor&) = delete;
    CDoor& operator=(const CDoor&) = delete;

    // Rebuilds the sensor link from the stored sensor id after a level
    // restore; the link itself comes with the sensor links.
    void Relink() { frameCount = 0; }
    // Once per frame from the level geometry; the link test, drawing and
    // bursts come with the doors' own change.
    void Update() { ++frameCount; }
    // The checkpoint copy of the closed state, and the silent return to it.
    void SaveState() { savedClosed = closed; }
    void RestoreState() {
        closed = savedClosed;
        const uint32_t mode = closed ? 1u : 0u;
        if (segmentA)
            segmentA->collisionMode = mode;
        if (segmentB)
            segmentB->collisionMode = mode;
    }

    uint32_t id = 0;                        // door id; 0 until the reader or the editor sets it
    uint32_t frameCount = 0;                // frames since construction or the last relink
    uint32_t anchorAId;                     // node ids of the anchors
    uint32_t anchorBId;
    CPhysicsSegment* segmentA = nullptr;    // owned; from anchor A to anchor B; null until built
    CPhysicsSegment* segmentB = nullptr;    // owned; from anchor B to anchor A
    uint32_t closed = 1;                    // 1: barrier up
    uint32_t savedClosed = 1;               // closed at the last checkpoint
    uint32_t sensorId;                      // the controlling sensor; 0 = none
};
