#pragma once
#include <cstdint>

#include "engine/maths/matrix.h"
#include "engine/maths/vector.h"

// Base record of everything placed in the world (graphic objects, wall
// segments): where it is and how it is turned, plus the whole state of its
// physics body. No virtual operations; derived classes extend it in place and
// their constructors set every field this one leaves alone.
class CTransform {
public:
    CTransform();
    ~CTransform() = default;

    // Turns the axes about x, then y, then z; a zero angle skips its step.
    void Rotate(float ax, float ay, float az);
    // Axes := identity turned by az about z: the same bits as from the
    // identity Rotate(0, 0, az), without the quaternion and matrix on the
    // way (every drone turns each frame, and the hash reads its axes).
    void SetRotationZ(float az);
    // Matrix whose first three columns are the axes: a row vector times it
    // gives its components along axisX, axisY and axisZ.
    void GetRotationMatrix(Matrix4& out) const;
    // Inverse of GetRotationMatrix; out is left unchanged when the axes are
    // degenerate (determinant within 0.0001 of zero).
    void GetInverseRotationMatrix(Matrix4& out) const;

    // What changes from frame to frame.
    Vec3 position;             // world position; a segment's start point
    Vec3 velocity;             // world units per frame
    Vec3 axisX;                // orientation basis
    Vec3 axisY;
    Vec3 axisZ;
    uint32_t pairIndex;        // index in the physics pair table, given anew each frame
    // The body's settings, from scale to isStatic: set when it is made and in
    // play seldom changed. They stand together, in this order, so that the
    // state hash tells an unchanged set by comparing its bytes in one run.
    Vec3 scale;                // scale factors along x, y, z
    Vec3 scaleRate;            // change of scale per frame
    Vec3 angularVelocity;      // radians per frame the axes turn about x, y, z
    float angularDamping;      // fraction of angularVelocity removed per frame
    float linearDamping;       // fraction of velocity removed per frame
    float scaleRateDamping;    // fraction of scaleRate removed per frame
    float maxSpeed;            // world units per frame; 0 or less = no limit
    float mass;
    float radius;              // the circle's radius, world units
    float bounceLoss;          // a contact bounces by max(0, 1 - (loss A + loss B))
    uint32_t collisionMode;    // 0 no contacts, 1 solid, 2 report only
    uint32_t filterFlags;      // contact filter bits 1, 2 and 4
    int32_t group;             // contact group; 0 = none
    uint32_t physicsEnabled;   // 1 while the physics steps the body
    uint32_t shape;            // 0 circle, 2 segment
    int32_t typeId;            // kind of body: 100 + player id a unit, 501 wall, 502 level element
    uint8_t isStatic;          // 1: contacts never move this body
    uintptr_t userData;        // handed back with every reported contact; may hold a pointer
};
