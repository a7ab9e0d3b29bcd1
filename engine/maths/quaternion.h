#pragma once
#include "engine/maths/vector.h"

// Rotation quaternion, vector part first.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;  // identity rotation by default
};

// The axis is normalised (a zero axis gives no rotation part); the sine of the
// half angle is the C library's, the cosine comes from the cosine table.
Quat QuatFromAxisAngle(const Vec3& axis, float angle);
// The same with the C library's cosine.
Quat QuatFromAxisAnglePrecise(const Vec3& axis, float angle);
