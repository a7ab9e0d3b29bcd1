#pragma once
#include <bit>
#include <cstdint>

// Three-component vectors; the two-dimensional functions use x and y only and
// leave z alone. Sums and products are formed in double and rounded to f32
// once; with -ffp-contract=off (no fused multiply-add) the bits are the same
// on every machine, which lockstep play needs.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Same product as Vec3Dot.
    inline float Dot(const Vec3& b) const;
};

// The small helpers are inline: they sit in every per-object loop (steering,
// physics), where a call costs more than the sum.

// Copies source into target and answers a copy.
inline Vec3 Vec3Assign(Vec3& target, const Vec3& source) {
    target = source;
    return target;
}
// Sets the three components to 0.
inline void Vec3Zero(Vec3& v) { v = Vec3{}; }

inline Vec3 Vec3Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Vec3Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Vec3Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 Vec3Div(const Vec3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }

// In place; each also answers a copy of the result.
inline Vec3 Vec3AddAssign(Vec3& a, const Vec3& b) { return a = Vec3Add(a, b); }
inline Vec3 Vec3SubAssign(Vec3& a, const Vec3& b) { return a = Vec3Sub(a, b); }
inline Vec3 Vec3ScaleAssign(Vec3& a, float s) { return a = Vec3Scale(a, s); }
inline Vec3 Vec3DivAssign(Vec3& a, float s) { return a = Vec3Div(a, s); }

inline float Vec3Dot(const Vec3& a, const Vec3& b) {
    const double sum = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    return float(sum);
}
inline float Vec3::Dot(const Vec3& b) const { return Vec3Dot(*this, b); }

inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
    return {float(double(a.y) * b.z - double(b.y) * a.z), float(double(b.x) * a.z - double(a.x) * b.z),
            float(double(b.y) * a.x - double(a.y) * b.x)};
}
float Vec3Length(const Vec3& v);
inline float Vec3LengthSq(const Vec3& v) {
    return float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// Divides v by its length in place and answers a copy; a zero vector stays
// zero rather than turning into NaNs that would spread through the simulation.
Vec3 Vec3Normalize(Vec3& v);

// Turns (x, y) by t radians counter-clockwise in place and answers a copy.
Vec3 Vec2Rotate(Vec3& v, float t);
// Turns (x, y) back by the rotation whose cosine and sine are c and s.
inline Vec3 Vec2RotateInverse(Vec3& v, float c, float s) {
    const float x = float(double(c) * v.x + double(s) * v.y);
    const float y = float(double(c) * v.y - double(s) * v.x);
    v.x = x;
    v.y = y;
    return v;
}

// Square root of x^2 + y^2 from a bit-level estimate and one Newton step;
// cheaper than sqrt and exactly reproducible. A zero vector gives a tiny
// positive length (about 4e-20), so dividing by it never makes a NaN.
inline float FastLength2D(float x, float y) {
    const float value = float(double(x) * x + double(y) * y);
    const float estimate = std::bit_cast<float>((std::bit_cast<uint32_t>(value) >> 1) + 0x1FC00000u);
    return (value / estimate + estimate) * 0.5f;
}
