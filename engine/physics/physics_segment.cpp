/*
 * Builds wall edges as static bodies: position holds the start point, and Set derives the unit
 * normal from the extent.
 */
#include "engine/physics/physics_segment.h"

CPhysicsSegment::CPhysicsSegment() {
    physicsEnabled = 0;
    collisionMode = 1;
    filterFlags = 0;
    isStatic = 1;
    shape = 2;
    bounceLoss = 0.0f;
    typeId = 501;
    userData = 0;
}

CPhysicsSegment::CPhysicsSegment(const Vec3& start, const Vec3& extent) : CPhysicsSegment() {
    Set(start, extent);
}

void CPhysicsSegment::Set(const Vec3& start, const Vec3& extent) {
    position = start;
    direction = extent;
    if (extent.x == 0.0f && extent.y == 0.0f) {
        normal = {1.0f, 0.0f, 0.0f};
        return;
    }
    // An extent of (3, 4) turns into (-4, 3), which normalises to (-0.8, 0.6).
    normal = {-extent.y, extent.x, 0.0f};
    Vec3Normalize(normal);
}

Vec3 CPhysicsSegment::End() const {
    return Vec3Add(position, direction);
}
