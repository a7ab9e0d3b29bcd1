#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class NX_IPhysicsLevel;

// The level's line-of-sight test over its hulls. The navigation map itself is
// never built; only this class-level test is used.
class CNavMap {
public:
    // 1 when the straight path from..to crosses no enabled edge of a solid
    // hull, 0 when a wall blocks it. Only x and y count. The wide form
    // (narrow = 0) also tests two lines 10 units to either side, pulled in by
    // 40 at both ends, for paths longer than 80. Without a level nothing blocks.
    static uint32_t IsLineClear(const NX_IPhysicsLevel* level, const Vec3& from, const Vec3& to, uint32_t narrow);
};
