/*
 * Measures how deep a circle overlaps another circle or a wall segment, and in which direction it
 * must be pushed out. The shape of B picks the path: circles go through the centre distance, walls
 * through a probe and then the two end points. For circles the normal may be left for later, so it
 * must be asked for before either body moves.
 */
#include "engine/physics/contact.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/maths/segment.h"
#include "engine/physics/physics_segment.h"

namespace {

float PlanarDot(const Vec3& v, const Vec3& n) {
    return v.x * n.x + v.y * n.y;
}

bool CircleCircle(PhysicsContact& contact, bool withNormal, bool whenTouching) {
    const float dx = contact.b->position.x - contact.a->position.x;
    const float dy = contact.b->position.y - contact.a->position.y;
    return BuildCircleContactDepth(contact, dx, dy, std::sqrt(dx * dx + dy * dy), whenTouching, withNormal);
}

// Against an end point p of the wall; false when the circle does not reach it.
bool CircleCorner(PhysicsContact& contact, const Vec3& corner) {
    const CTransform& a = *contact.a;
    const float ex = a.position.x - corner.x;
    const float ey = a.position.y - corner.y;
    const float length = FastLength2D(ex, ey);
    // Written so that a NaN length also counts as a miss; normal and depth then keep their values.
    if (!(a.radius > length))
        return false;
    contact.depth = a.radius - length;
    contact.normal = {ex / length, ey / length, 0.0f};
    return true;
}

// The face is tried first, by a probe one radius long from the centre along the wall's normal:
// radius 5 with the wall 3 away gives depth 2. A circle beyond the ends can still touch a corner,
// which replaces the face normal.
void CircleSegment(PhysicsContact& contact) {
    const CTransform& a = *contact.a;
    const auto& wall = static_cast<const CPhysicsSegment&>(*contact.b);
    contact.normal = {-wall.normal.x, -wall.normal.y, 0.0f};
    const Vec3 probe{a.position.x + wall.normal.x * a.radius, a.position.y + wall.normal.y * a.radius, a.position.z};
    Vec3 hit = a.position;
    if (SegmentIntersection(a.position, probe, wall.position, wall.End(), &hit)) {
        const float hx = hit.x - a.position.x;
        const float hy = hit.y - a.position.y;
        contact.depth = a.radius - std::sqrt(hx * hx + hy * hy);
        return;
    }
    if (CircleCorner(contact, wall.position))
        return;
    if (CircleCorner(contact, wall.End()))
        return;
    // Nothing reached: depth 0 means no overlap, and the face normal stays.
    contact.depth = 0.0f;
}

}  // namespace

void BuildContactGeometry(PhysicsContact& contact) {
    if (contact.b->shape == 2)
        CircleSegment(contact);
    else
        CircleCircle(contact, true, false);
}

bool BuildContactDepth(PhysicsContact& contact, bool normalWhenTouching) {
    if (contact.b->shape != 2)
        return CircleCircle(contact, false, normalWhenTouching);
    // Walls always get their normal here, even without contact.
    CircleSegment(contact);
    return true;
}

void BuildCoincidentCircleContact(PhysicsContact& contact) {
    float dx = kCoincidentCentres;
    float dy = kCoincidentCentres;
    // Both draws always happen, x before y, keeping the shared random sequence in step.
    if (RandomInt(2) == 1)
        dx = -dx;
    if (RandomInt(2) == 1)
        dy = -dy;
    const float dist = std::sqrt(dx * dx + dy * dy);
    contact.normal = {-dx / dist, -dy / dist, 0.0f};
    contact.depth = contact.a->radius + contact.b->radius - dist;
}

void BuildContactNormal(PhysicsContact& contact) {
    // The centres were apart when the depth was built, and are where they were.
    const float dx = contact.b->position.x - contact.a->position.x;
    const float dy = contact.b->position.y - contact.a->position.y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    contact.normal = {-dx / dist, -dy / dist, 0.0f};
}

// A sum, not closingSpeed's difference: equal opposite velocities cancel to 0.
float NormalSpeedSum(const PhysicsContact& contact) {
    return PlanarDot(contact.a->velocity, contact.normal) + PlanarDot(contact.b->velocity, contact.normal);
}
