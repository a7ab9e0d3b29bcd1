#include "engine/maths/projection.h"

#include <cmath>

Matrix4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 zAxis = Vec3Sub(at, eye);
    Vec3Normalize(zAxis);
    Vec3 xAxis = Vec3Cross(up, zAxis);
    Vec3Normalize(xAxis);
    const Vec3 yAxis = Vec3Cross(zAxis, xAxis);
    Matrix4 m;
    m(0, 0) = xAxis.x; m(0, 1) = yAxis.x; m(0, 2) = zAxis.x;
    m(1, 0) = xAxis.y; m(1, 1) = yAxis.y; m(1, 2) = zAxis.y;
    m(2, 0) = xAxis.z; m(2, 1) = yAxis.z; m(2, 2) = zAxis.z;
    m(3, 0) = -Vec3Dot(xAxis, eye);
    m(3, 1) = -Vec3Dot(yAxis, eye);
    m(3, 2) = -Vec3Dot(zAxis, eye);
    m(3, 3) = 1.0f;
    return m;
}

Matrix4 MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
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
