#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CHullNode;
class CSensor;

// Kinds of a transform target.
constexpr uint32_t kTransformPosition = 0;  // a plain position: an element's graphic, a door end
constexpr uint32_t kTransformCorner = 1;    // a wall corner
constexpr uint32_t kTransformSensor = 2;

// One way for the editor's tools to read and move anything they select,
// whatever it is: a position, a wall corner or a sensor.
class CTransformTarget {
public:
    CTransformTarget(uint32_t targetKind, void* targetObject) : kind(targetKind), target(targetObject) {}

    // The target's current position.
    void ReadMatrix(Vec3& out) const;
    // x and y clamped to the world first; a corner marks its wall to be rebuilt.
    void WriteMatrix(const Vec3& position);
    // Read, add the delta, write.
    void Offset(const Vec3& delta);

    uint32_t kind;
    void* target;  // Vec3, CHullNode or CSensor by kind; not owned
};
