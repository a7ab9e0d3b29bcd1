#pragma once
#include "engine/maths/transform.h"
#include "engine/maths/vector.h"

// One contact of a physics sub-step. A is always a circle; B a circle or a
// segment. Contact geometry is planar: the normal's z is always 0.
struct PhysicsContact {
    CTransform* a;       // the circle
    CTransform* b;       // circle or CPhysicsSegment
    Vec3 normal;         // unit, from B towards A: the way A must move to separate
    float depth;         // overlap along the normal; 0 or less = not overlapping
    float bounce;        // max(0, 1 - (loss of A + loss of B))
    float closingSpeed;  // dot(vA - vB, normal), a static body's velocity taken as 0; negative = approaching
};

// Fills normal and depth of a contact between its bodies as they stand now.
// Circles whose centres (nearly) coincide are separated along a diagonal whose
// signs come from the game's random generator, as every peer draws the same.
void BuildContactGeometry(PhysicsContact& contact);
// The same, but of two circles apart it fills the depth alone (unless they
// overlap and normalWhenTouching holds) and answers whether it filled the
// normal: BuildContactNormal fills it later, to the bit as
// BuildContactGeometry would, while neither body has moved since. The solver
// reads the normals of few of the contacts it builds.
bool BuildContactDepth(PhysicsContact& contact, bool normalWhenTouching = false);
void BuildContactNormal(PhysicsContact& contact);
// Centres closer than this have no usable direction between them.
inline constexpr float kCoincidentCentres = 0.01f;
// Two circles whose centres (nearly) coincide: the diagonal with drawn signs.
void BuildCoincidentCircleContact(PhysicsContact& contact);
// BuildContactDepth of two circles whose centres the caller measured: dx, dy
// is B's centre minus A's, dist the square root of dx^2 + dy^2 (so that many
// roots are taken together); normalAlways fills the normal in any case.
inline bool BuildCircleContactDepth(PhysicsContact& contact, float dx, float dy, float dist, bool normalWhenTouching,
                                    bool normalAlways = false) {
    if (dist < kCoincidentCentres) {
        // The drawn signs cannot be found again later: the normal is filled.
        BuildCoincidentCircleContact(contact);
        return true;
    }
    contact.depth = contact.a->radius + contact.b->radius - dist;
    if (!normalAlways && !(normalWhenTouching && contact.depth > 0.0f))
        return false;
    contact.normal = {-dx / dist, -dy / dist, 0.0f};
    return true;
}
// Recomputes the closing speed alone (inline: the solver's passes call it
// for every contact of the bodies they move).
inline void UpdateClosingSpeed(PhysicsContact& contact) {
    const CTransform& a = *contact.a;
    const CTransform& b = *contact.b;
    const float ax = a.isStatic ? 0.0f : a.velocity.x;
    const float ay = a.isStatic ? 0.0f : a.velocity.y;
    const float bx = b.isStatic ? 0.0f : b.velocity.x;
    const float by = b.isStatic ? 0.0f : b.velocity.y;
    contact.closingSpeed = (ax - bx) * contact.normal.x + (ay - by) * contact.normal.y;
}
// Fills bounce and closing speed (inline: the search calls it for every
// touching contact it finds).
inline void BuildContactResponse(PhysicsContact& contact) {
    const float bounce = 1.0f - (contact.a->bounceLoss + contact.b->bounceLoss);
    contact.bounce = bounce < 0.0f ? 0.0f : bounce;
    UpdateClosingSpeed(contact);
}
// dot(vA, normal) + dot(vB, normal): the figure the contact callback receives.
float NormalSpeedSum(const PhysicsContact& contact);
