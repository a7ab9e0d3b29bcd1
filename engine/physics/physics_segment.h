#pragma once
#include "engine/maths/transform.h"
#include "engine/maths/vector.h"

// A static wall edge of a hull or door: a segment body for the contact
// physics. Not a graphic object and not in the object list; the level map
// holds it, and circles collide against it from one side.
class CPhysicsSegment : public CTransform {
public:
    // A solid static segment of type 501 with no extent yet.
    CPhysicsSegment();
    // The same, then Set(start, direction).
    CPhysicsSegment(const Vec3& start, const Vec3& direction);

    // position := start, direction := the extent; the normal is the extent
    // turned by +90 degrees, (-dy, dx) normalised, or (1, 0, 0) when the extent
    // has no x and y.
    void Set(const Vec3& start, const Vec3& direction);

    // The far end point, position + direction.
    Vec3 End() const;

    Vec3 direction;  // end minus start, world units; zero until set
    Vec3 normal;     // unit normal (-dy, dx) / length; the side circles are kept on
};
