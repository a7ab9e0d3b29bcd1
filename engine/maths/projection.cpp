/*
 * Fills perspective and orthographic projection matrices, relying on Matrix4 starting at zero for
 * the elements not set.
 */
#include "engine/maths/projection.h"

#include <cmath>

Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    // Together with m(3, 2) this maps zNear to 0 and zFar to 1 after the divide by w, which m(2,
    // 3) sets to z. The planes must differ.
    const float depth = zFar / (zFar - zNear);
    Matrix4 m;
    m(0, 0) = xScale;
    m(1, 1) = yScale;
    m(2, 2) = depth;
    m(2, 3) = 1.0f;
    m(3, 2) = -zNear * depth;
    return m;
}

Matrix4 MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4 m;
    m(0, 0) = 2.0f / (right - left);
    m(1, 1) = 2.0f / (top - bottom);
    m(2, 2) = 1.0f / (zFar - zNear);
    m(3, 0) = (left + right) / (left - right);
    m(3, 1) = (top + bottom) / (bottom - top);
    m(3, 2) = zNear / (zNear - zFar);
    m(3, 3) = 1.0f;
    return m;
}
