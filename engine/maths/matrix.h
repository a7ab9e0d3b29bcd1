#pragma once
#include "engine/maths/quaternion.h"
#include "engine/maths/vector.h"

// 4 x 4 matrix of f32 in row-major order, element (row r, column c) at
// m[4r + c]. Points are row vectors multiplied on the left (v x M); the
// translation sits in the fourth row; rotations are left-handed.
struct Matrix4 {
    float m[16] = {};  // all zero until set

    float& operator()(int row, int column) { return m[4 * row + column]; }
    float operator()(int row, int column) const { return m[4 * row + column]; }
};

Matrix4 MatrixIdentity();

// Row vector times the upper 3 x 3 part (no translation).
Vec3 Vec3TransformNormal(const Vec3& v, const Matrix4& m);
void Vec3TransformNormalTo(const Vec3& v, const Matrix4& m, Vec3& out);
// Point times the whole matrix with the homogeneous divide; (0, 0, 0) when w is 0.
Vec3 Vec3TransformCoord(const Vec3& v, const Matrix4& m);

Matrix4 MatrixFromQuat(const Quat& q);
// Rotations built from QuatFromAxisAngle: the cosine comes from the table.
// MatrixRotationZ(t) maps (1, 0, 0) to (cos t, sin t, 0).
Matrix4 MatrixRotationX(float angle);
Matrix4 MatrixRotationY(float angle);
Matrix4 MatrixRotationZ(float angle);
Matrix4 MatrixRotationAxis(const Vec3& axis, float angle);
// The same from QuatFromAxisAnglePrecise.
Matrix4 MatrixRotationXPrecise(float angle);
Matrix4 MatrixRotationYPrecise(float angle);
Matrix4 MatrixRotationZPrecise(float angle);
Matrix4 MatrixScaling(const Vec3& s);

// Copies source into target (skipped when they are the same) and answers a copy.
Matrix4 Matrix4Assign(Matrix4& target, const Matrix4& source);
// Answers arg x self: arg's transform is applied first, then self's.
Matrix4 Matrix4Multiply(const Matrix4& self, const Matrix4& arg);
float MatrixDeterminant(const Matrix4& m);
// When the determinant lies within 0.0001 of zero answers null and leaves out
// untouched; else writes the inverse to out (m may be out), the determinant to
// det when given, and answers out.
Matrix4* MatrixInverse(Matrix4* out, float* det, const Matrix4& m);
