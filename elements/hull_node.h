#pragma once
#include <cstdint>
#include <vector>

#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"

class CHull;

// A corner of a hull. Beside its place it carries the vectors of its edge
// and of the edges before and after it, which the mesh build, the point test
// and the collision segments read, and, after a build, the profile of the
// hull swept at this corner (world points), which doors and holes read.
class CHullNode {
public:
    // A node of the hull at (x, y); its handle object stands there.
    CHullNode(CHull* owner, float x, float y);
    // Deletes the handle object.
    ~CHullNode();
    CHullNode(const CHullNode&) = delete;
    CHullNode& operator=(const CHullNode&) = delete;

    const Vec3& GetPosition() const { return marker->position; }
    // Moves the node (and its handle); the hull must be rebuilt.
    void SetPosition(float x, float y);
    // The next node of the hull, the first after the last; null when the
    // node is not in its hull.
    CHullNode* NextNode() const;

    // The edge vectors from the positions of the previous node, the next
    // node and the one after it.
    void ComputeVectors(const CHullNode& previous, const CHullNode& next, const CHullNode& afterNext);

    // Smallest and largest z of the profile points between the hull's first
    // and second profile group ends; (100000, -100000) without points.
    void ProfileZRange(float& minZ, float& maxZ) const;
    // The profile's point at height z: the first point within 0.5 of z; else
    // the point on the first piece whose ends lie on either side of z; else
    // the last point. (0, 0, 0) without points.
    Vec3 ProfileAt(float z) const;

    uint32_t id = 0;            // node id; 0 until the reader or the editor sets it
    CHull* hull;                // the hull it belongs to
    CGraphicObject* marker;     // owned handle: at the node, size 10 x 10, type 501, back pointer to the node
    Vec3 edgeVector;            // next node's position minus this one's
    Vec3 edgeNormal;            // (-edge y, edge x) normalised; (1, 0, 0) for a zero edge
    Vec3 previousDirection;     // (this - previous node), normalised
    Vec3 nextDirection;         // (node after next - next node), normalised
    Vec3 previousNormal;        // (y, -x) of the previous direction: its outward side; (1, 0, 0) for zero
    Vec3 nextNormal;            // the same of the next direction
    std::vector<Vec3> profilePoints;  // the hull's profile at this corner, world units; empty until built
};
