#include "engine/maths/quaternion.h"

#include <cmath>

#include "engine/maths/trig.h"

static Quat FromAxisAndHalfAngle(const Vec3& axis, float halfAngle, float cosine) {
    Vec3 unit = axis;
    Vec3Normalize(unit);
    const double sine = float(std::sin(double(halfAngle)));
    return {float(unit.x * sine), float(unit.y * sine), float(unit.z * sine), cosine};
}

Quat QuatFromAxisAngle(const Vec3& axis, float angle) {
    const float half = angle * 0.5f;
    return FromAxisAndHalfAngle(axis, half, FastCos(half));
}

Quat QuatFromAxisAnglePrecise(const Vec3& axis, float angle) {
    const float half = angle * 0.5f;
    return FromAxisAndHalfAngle(axis, half, float(std::cos(double(half))));
}
