#pragma once
// FNV-1a over the bits of floats: pins positions and speeds of a swarm exactly.

#include <cstdint>
#include <cstring>

#include "game/drone_group.h"

class FloatHash {
public:
    void Add(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    }
    // Every drone's position and velocity in the plane, in list order.
    void AddDrones(const CDroneGroup& group) {
        for (int32_t i = 0; i < group.drones.GetCount(); ++i) {
            const CGraphicObject& body = *group.drones.Get<CDrone>(i)->renderObject;
            Add(body.position.x);
            Add(body.position.y);
            Add(body.velocity.x);
            Add(body.velocity.y);
        }
    }

    uint64_t hash = 1469598103934665603ull;
};
