#pragma once
#include "engine/maths/vector.h"

class CKeltoUnit;

// Units this far from a point, or farther, are never found, world units.
constexpr float kNearestUnitRange = 10240.0f;

// The unit of the current level nearest to the point's x and y, nearer than
// kNearestUnitRange; with livingOnly only living units count. Of equally
// near units the first in the level's list wins. outDistance, when given,
// receives the distance of a unit found and is left alone otherwise. Null
// without a point, a current level or a unit in range.
//
// Lockstep play spawns elements by this distance, so it is computed the same
// way on every machine: single-precision steps and a bit-level square root
// estimate with one Newton step.
CKeltoUnit* FindNearestUnit(const Vec3* point, float* outDistance, bool livingOnly);

// The distance of (dx, dy) as FindNearestUnit measures it.
float NearestUnitDistance(float dx, float dy);
