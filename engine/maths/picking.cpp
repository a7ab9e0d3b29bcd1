/*
 * Turns screen positions into world points and back, and builds axis sets that face a target. The
 * picking functions take their ray from ScreenRay, which inverts the look-at matrix, and
 * CameraToWorld carries camera-space points out to the world; WorldToScreen runs the same steps
 * backwards with the same scale. A camera whose view matrix cannot be inverted stops them before
 * out is written.
 */
#include "engine/maths/picking.h"

#include <cmath>
#include <numbers>

#include "engine/maths/angle.h"

namespace {


// One added turn is enough because atan2 never goes below -pi.
float FullTurn(float angle) {
    return angle < 0.0f ? angle + kTwoPi : angle;
}

// Camera-space direction (sx, sy, 1) under a screen position: GUI units over
// 500 are the projection's units at the top edge, where it opens tan(fov / 2).
bool ScreenRay(const PickCamera& camera, const Vec3& screen, float& sx, float& sy, Matrix4& cameraToWorld) {
    const Matrix4 view = MatrixLookAtLH(camera.eye, camera.lookAt, camera.up);
    // A sound view matrix has determinant 1. If an axis collapses to zero its column is zero, the
    // determinant vanishes and the inverse is refused.
    if (!MatrixInverse(&cameraToWorld, nullptr, view))
        return false;
    const float halfFov = std::tan(camera.fieldOfView / 2.0f);
    // With a field of view of 90 degrees halfFov is 1, so y = 500 gives sy = 1 and x = 250 gives
    // sx = 0.5.
    sx = screen.x / 500.0f * halfFov;
    sy = screen.y / 500.0f * halfFov;
    return true;
}

// Only the rotation part of the inverse is used; its translation row would be the eye again with
// rounding added, so the eye is added directly.
Vec3 CameraToWorld(const Vec3& p, const Matrix4& cameraToWorld, const Vec3& eye) {
    return Vec3Add(Vec3TransformNormal(p, cameraToWorld), eye);
}

}  // namespace

void LinePlaneIntersection(Vec3& out, const Vec3& a, const Vec3& b, const Vec3& p, const Vec3& q, const Vec3& r) {
    const Vec3 normal = Vec3Cross(Vec3Sub(q, p), Vec3Sub(r, p));
    const float d0 = Vec3Dot(normal, Vec3Sub(a, p));
    const float d1 = Vec3Dot(normal, Vec3Sub(b, p));
    // Also true when p, q and r lie on one line, because the normal is then zero.
    if (d0 == d1)
        return;
    // The normal's length cancels in the ratio. With a 2 above the plane and b 2 below, the factor
    // is 2 / -4 = -0.5, which is halfway from a to b. The point may lie outside a-b.
    out = Vec3Add(a, Vec3Scale(Vec3Sub(a, b), d0 / (d1 - d0)));
}

Matrix4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    Vec3 zAxis = Vec3Sub(at, eye);
    Vec3Normalize(zAxis);
    Vec3 xAxis = Vec3Cross(up, zAxis);
    Vec3Normalize(xAxis);
    // Needs no normalising: it is the cross product of two perpendicular unit vectors.
    const Vec3 yAxis = Vec3Cross(zAxis, xAxis);
    Matrix4 out;
    // The axes fill the columns, so a row vector times this matrix yields its dot product with
    // each axis. With the eye at (0, 0, -10) looking at the origin, m[14] is 10, the origin's
    // depth.
    out.m[0] = xAxis.x;
    out.m[1] = yAxis.x;
    out.m[2] = zAxis.x;
    out.m[4] = xAxis.y;
    out.m[5] = yAxis.y;
    out.m[6] = zAxis.y;
    out.m[8] = xAxis.z;
    out.m[9] = yAxis.z;
    out.m[10] = zAxis.z;
    out.m[12] = -Vec3Dot(xAxis, eye);
    out.m[13] = -Vec3Dot(yAxis, eye);
    out.m[14] = -Vec3Dot(zAxis, eye);
    out.m[15] = 1.0f;
    return out;
}

void ScreenToWorldAtDepth(Vec3& out, const PickCamera& camera, const Vec3& screen, float depth) {
    float sx, sy;
    Matrix4 cameraToWorld;
    if (!ScreenRay(camera, screen, sx, sy, cameraToWorld))
        return;
    // Depth is measured along the view direction, not along the slanted ray, so equal depths form
    // a plane facing the camera.
    out = CameraToWorld({sx * depth, sy * depth, depth}, cameraToWorld, camera.eye);
}

void PickWorldPoint(Vec3& out, const PickCamera& camera, const Vec3& screen) {
    float sx, sy;
    Matrix4 cameraToWorld;
    if (!ScreenRay(camera, screen, sx, sy, cameraToWorld))
        return;
    const float nearDepth = camera.nearPlane, farDepth = camera.farPlane;
    const Vec3 nearPoint = CameraToWorld({sx * nearDepth, sy * nearDepth, nearDepth}, cameraToWorld, camera.eye);
    const Vec3 farPoint = CameraToWorld({sx * farDepth, sy * farDepth, farDepth}, cameraToWorld, camera.eye);
    // The three points span z = 0. The near and far points only fix the line, so the hit may lie
    // beyond either; they must differ, or out stays unchanged.
    LinePlaneIntersection(out, nearPoint, farPoint, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f});
}

bool WorldToScreen(Vec3& out, const PickCamera& camera, const Vec3& world) {
    const Matrix4 view = MatrixLookAtLH(camera.eye, camera.lookAt, camera.up);
    Matrix4 unused;
    // The inverse itself is not needed; the call applies the same degenerate-camera test as
    // ScreenRay.
    if (!MatrixInverse(&unused, nullptr, view))
        return false;
    const Vec3 p = Vec3TransformCoord(world, view);
    const float halfFov = std::tan(camera.fieldOfView / 2.0f);
    if (!(p.z > 0.0f) || !(halfFov > 0.0f))
        return false;
    // Undoes ScreenRay: at 90 degrees the camera-space point (2, 1, 4) gives 0.5 and 0.25, so the
    // screen position (250, 125).
    out = {p.x / p.z / halfFov * 500.0f, p.y / p.z / halfFov * 500.0f, 0.0f};
    return true;
}

void BuildLookBasis(Vec3& right, Vec3& up, Vec3& forward, const Vec3& from, const Vec3& to) {
    forward = Vec3Sub(to, from);
    Vec3Normalize(forward);
    // A direction straight up or down makes this cross product vanish, leaving no right axis to
    // build on.
    right = Vec3Cross({0.0f, 1.0f, 0.0f}, forward);
    Vec3Normalize(right);
    up = Vec3Cross(forward, right);
    Vec3Normalize(up);
}

void BuildFacingBasis(Vec3& axisX, Vec3& axisY, Vec3& axisZ, const Vec3& from, const Vec3& to) {
    axisX = {1.0f, 0.0f, 0.0f};
    axisY = {0.0f, 1.0f, 0.0f};
    axisZ = {0.0f, 0.0f, 1.0f};
    // The axes have been overwritten by now, so from and to must not refer to any of them.
    const Vec3 d = Vec3Sub(to, from);
    const float yaw = FullTurn(std::atan2(d.z, d.x));
    Vec3 horizontal{d.x, d.z, 0.0f};
    // Turning the level part back by the yaw lays it along x, so its x is the horizontal length
    // that the pitch needs.
    Vec2Rotate(horizontal, -yaw);
    const float pitch = -FullTurn(std::atan2(d.y, horizontal.x));
    if (yaw != 0.0f) {
        const Matrix4 turn = MatrixRotationY(yaw);
        axisX = Vec3TransformNormal(axisX, turn);
        axisY = Vec3TransformNormal(axisY, turn);
        axisZ = Vec3TransformNormal(axisZ, turn);
    }
    if (pitch != 0.0f) {
        // This turn is about the world's z axis, not the already turned one, so the two turns
        // cannot be swapped.
        const Matrix4 turn = MatrixRotationZ(pitch);
        axisX = Vec3TransformNormal(axisX, turn);
        axisY = Vec3TransformNormal(axisY, turn);
        axisZ = Vec3TransformNormal(axisZ, turn);
    }
}
