#pragma once

// Three-component vectors; the two-dimensional functions use x and y only and
// leave z alone. Sums and products are formed in double and rounded to f32
// once; with -ffp-contract=off (no fused multiply-add) the bits are the same
// on every machine, which lockstep play needs.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Same product as Vec3Dot.
    float Dot(const Vec3& b) const;
};

// Copies source into target and answers a copy.
Vec3 Vec3Assign(Vec3& target, const Vec3& source);
// Sets the three components to 0.
void Vec3Zero(Vec3& v);

Vec3 Vec3Add(const Vec3& a, const Vec3& b);
Vec3 Vec3Sub(const Vec3& a, const Vec3& b);
Vec3 Vec3Scale(const Vec3& a, float s);
Vec3 Vec3Div(const Vec3& a, float s);

// In place; each also answers a copy of the result.
Vec3 Vec3AddAssign(Vec3& a, const Vec3& b);
Vec3 Vec3SubAssign(Vec3& a, const Vec3& b);
Vec3 Vec3ScaleAssign(Vec3& a, float s);
Vec3 Vec3DivAssign(Vec3& a, float s);

float Vec3Dot(const Vec3& a, const Vec3& b);
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
float Vec3Length(const Vec3& v);
float Vec3LengthSq(const Vec3& v);

// Divides v by its length in place and answers a copy; a zero vector stays
// zero rather than turning into NaNs that would spread through the simulation.
Vec3 Vec3Normalize(Vec3& v);

// Turns (x, y) by t radians counter-clockwise in place and answers a copy.
Vec3 Vec2Rotate(Vec3& v, float t);
// Turns (x, y) back by the rotation whose cosine and sine are c and s.
Vec3 Vec2RotateInverse(Vec3& v, float c, float s);

// Square root of x^2 + y^2 from a bit-level estimate and one Newton step;
// cheaper than sqrt and exactly reproducible. A zero vector gives a tiny
// positive length (about 4e-20), so dividing by it never makes a NaN.
float FastLength2D(float x, float y);
