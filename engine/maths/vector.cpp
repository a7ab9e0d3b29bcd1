#include "engine/maths/vector.h"

#include <cmath>

#include "engine/maths/transcendental.h"

static double LengthSquared(const Vec3& v) {
    return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
}

float Vec3Length(const Vec3& v) {
    return float(std::sqrt(LengthSquared(v)));
}

Vec3 Vec3Normalize(Vec3& v) {
    const double length = std::sqrt(LengthSquared(v));
    if (length == 0.0) {
        return v;
    }
    v = {float(v.x / length), float(v.y / length), float(v.z / length)};
    return v;
}

// The products are exact in double and the sums rounded once. Never widen a
// value back to double after rounding it to f32 in the same function: g++ 12's
// vectoriser drops such roundings at -O2. The cosine and sine arrive rounded
// from calls it cannot see into (transcendental.h).
Vec3 Vec2Rotate(Vec3& v, float t) {
    const float c = Cosine(t);
    const float s = Sine(t);
    const float x = float(double(v.x) * c - double(v.y) * s);
    const float y = float(double(v.x) * s + double(v.y) * c);
    v.x = x;
    v.y = y;
    return v;
}


