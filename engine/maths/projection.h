#pragma once
#include "engine/maths/matrix.h"

// Projection matrices for the renderer: left-handed, row vectors, depth 0..1.
// The look-at view matrix (MatrixLookAtLH) is with the picking maths.

// Perspective projection; fovY in radians, aspect = width / height.
Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// Orthographic projection of the box left..right, bottom..top, zNear..zFar.
Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
