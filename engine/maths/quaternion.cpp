/*
 * Builds rotation quaternions from an axis and an angle through one shared helper; the two public
 * functions differ only in where the cosine comes from.
 */
#include "engine/maths/quaternion.h"

#include "engine/maths/transcendental.h"
#include "engine/maths/trig.h"

// The caller passes the cosine of this same half angle; otherwise the quaternion would not have
// unit length.
static Quat FromAxisAndHalfAngle(const Vec3& axis, float halfAngle, float cosine) {
    Vec3 unit = axis;
    Vec3Normalize(unit);
    const float sine = Sine(halfAngle);
    return {unit.x * sine, unit.y * sine, unit.z * sine, cosine};
}

Quat QuatFromAxisAngle(const Vec3& axis, float angle) {
    const float half = angle * 0.5f;
    return FromAxisAndHalfAngle(axis, half, FastCos(half));
}

Quat QuatFromAxisAnglePrecise(const Vec3& axis, float angle) {
    const float half = angle * 0.5f;
    return FromAxisAndHalfAngle(axis, half, Cosine(half));
}
