/*
 * Reads and moves different kinds of object through one untyped pointer, cast by kind, so kind
 * must match what target really points to.
 */
#include "elements/transform_target.h"

#include "elements/hull_node.h"
#include "elements/sensor.h"
#include "files/game_values.h"

void CTransformTarget::ReadMatrix(Vec3& out) const {
    switch (kind) {
    case kTransformCorner: out = static_cast<const CHullNode*>(target)->GetPosition(); break;
    case kTransformSensor: out = static_cast<const CSensor*>(target)->position; break;
    default: out = *static_cast<const Vec3*>(target); break;
    }
}

void CTransformTarget::WriteMatrix(const Vec3& position) {
    Vec3 at = position;
    // Only x and y are clamped; z passes through, and for a corner it is dropped.
    ClampToWorld(&at.x, &at.y);
    switch (kind) {
    case kTransformCorner: static_cast<CHullNode*>(target)->SetPosition(at.x, at.y); break;
    case kTransformSensor: static_cast<CSensor*>(target)->position = at; break;
    default: *static_cast<Vec3*>(target) = at; break;
    }
}

void CTransformTarget::Offset(const Vec3& delta) {
    Vec3 at;
    ReadMatrix(at);
    // The clamp acts on the sum, so the move can fall short of delta.
    WriteMatrix(Vec3Add(at, delta));
}
