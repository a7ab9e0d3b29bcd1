#pragma once
#include "engine/maths/matrix.h"
#include "engine/maths/vector.h"

// Camera matrices for the renderer: left-handed, row vectors, depth 0..1.

// View matrix looking from eye toward at, with up giving the vertical.
Matrix4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective projection; fovY in radians, aspect = width / height.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// Orthographic projection of the box left..right, bottom..top, zNear..zFar.
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
