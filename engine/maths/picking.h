#pragma once
#include "engine/maths/matrix.h"
#include "engine/maths/vector.h"

// What picking reads of the renderer's camera.
struct PickCamera {
    Vec3 eye;           // eye point
    Vec3 lookAt;        // look-at point
    Vec3 up;            // up vector
    float nearPlane;    // world units
    float farPlane;     // world units
    float fieldOfView;  // vertical, radians
};

// The plane through p, q and r meets the line through a and b:
// out = a + (a - b) x d0 / (d1 - d0) with d0, d1 the distances of a and b
// along the plane's normal (q - p) x (r - p). A line parallel to the plane
// leaves out unchanged.
void LinePlaneIntersection(Vec3& out, const Vec3& a, const Vec3& b, const Vec3& p, const Vec3& q, const Vec3& r);

// Left-handed look-at view matrix (rows are the camera axes; eye moved to the origin).
Matrix4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);

// The inner maths of the renderer's picking (CRenderer::ScreenToWorldAtDepth
// and CRenderer::PickWorldPoint). Screen positions are in GUI units: from the
// screen's centre, y upwards, 500 to the top edge and as many units per pixel
// across, so 500 x width / height to the right edge. The projection opens the
// view by that same ratio, so the window's size cancels out of the view ray:
// the camera alone gives it. A degenerate camera (eye on the look-at point,
// or up along the view) leaves out unchanged.

// The point at the given depth along the view direction under a screen position.
void ScreenToWorldAtDepth(Vec3& out, const PickCamera& camera, const Vec3& screen, float depth);
// Where the view ray under a screen position meets the level plane z = 0;
// out is unchanged when the ray runs parallel to it.
void PickWorldPoint(Vec3& out, const PickCamera& camera, const Vec3& screen);
// The other way: the screen position (GUI units, z 0) a world point is drawn
// at. Answers false, out unchanged, for a point on or behind the eye's plane
// or a degenerate camera.
bool WorldToScreen(Vec3& out, const PickCamera& camera, const Vec3& world);

// An orthonormal basis looking from one point to another with world up (0, 1, 0):
// forward = normalise(to - from), right = normalise(up x forward), up = normalise(forward x right).
void BuildLookBasis(Vec3& right, Vec3& up, Vec3& forward, const Vec3& from, const Vec3& to);

// The unit axes turned by the yaw about y (atan2 of the direction's z and x)
// and then by the negated pitch about z (atan2 of its y and its horizontal
// length), each brought into [0, 2 pi) and skipped when zero. With the
// left-handed rotations this points the x axis along (dx, -dy) for a direction
// in the level plane with dx > 0 and along (dx, dy) for dx < 0.
void BuildFacingBasis(Vec3& axisX, Vec3& axisY, Vec3& axisZ, const Vec3& from, const Vec3& to);
