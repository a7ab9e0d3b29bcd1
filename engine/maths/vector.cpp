#include "engine/maths/vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/maths/transcendental.h"

float Vec3::Dot(const Vec3& b) const {
    return Vec3Dot(*this, b);
}

Vec3 Vec3Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Vec3Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Vec3Assign(Vec3& target, const Vec3& source) {
    target = source;
    return target;
}

void Vec3Zero(Vec3& v) { v = Vec3{}; }

Vec3 Vec3Scale(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

Vec3 Vec3Div(const Vec3& a, float s) {
    return {a.x / s, a.y / s, a.z / s};
}

Vec3 Vec3AddAssign(Vec3& a, const Vec3& b) {
    a = Vec3Add(a, b);
    return a;
}

Vec3 Vec3SubAssign(Vec3& a, const Vec3& b) {
    a = Vec3Sub(a, b);
    return a;
}

Vec3 Vec3ScaleAssign(Vec3& a, float s) {
    a = Vec3Scale(a, s);
    return a;
}

Vec3 Vec3DivAssign(Vec3& a, float s) {
    a = Vec3Div(a, s);
    return a;
}

float Vec3Dot(const Vec3& a, const Vec3& b) {
    const double sum = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    return float(sum);
}

Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
    return {float(double(a.y) * b.z - double(b.y) * a.z),
            float(double(b.x) * a.z - double(a.x) * b.z),
            float(double(b.y) * a.x - double(a.y) * b.x)};
}

static double LengthSquared(const Vec3& v) {
    return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
}

float Vec3Length(const Vec3& v) {
    return float(std::sqrt(LengthSquared(v)));
}

float Vec3LengthSq(const Vec3& v) {
    return float(LengthSquared(v));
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
// value back to double after rounding it to f32 in the same expression chain:
// g++ 12's vectoriser has been seen to skip such roundings at -O2.
Vec3 Vec2Rotate(Vec3& v, float t) {
    const float c = Cosine(t);
    const float s = Sine(t);
    const float x = float(double(v.x) * c - double(v.y) * s);
    const float y = float(double(v.x) * s + double(v.y) * c);
    v.x = x;
    v.y = y;
    return v;
}

Vec3 Vec2RotateInverse(Vec3& v, float c, float s) {
    const float x = float(double(c) * v.x + double(s) * v.y);
    const float y = float(double(c) * v.y - double(s) * v.x);
    v.x = x;
    v.y = y;
    return v;
}

float FastLength2D(float x, float y) {
    const float value = float(double(x) * x + double(y) * y);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000u;
    float estimate;
    std::memcpy(&estimate, &bits, sizeof estimate);
    return (value / estimate + estimate) * 0.5f;
}
