#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/physics/physics_segment.h"
#include "engine/render/graphic_object.h"

class CHull;

// A corner of a hull. Only its id and place; the per-corner build vectors
// come with the hulls' own change.
class CHullNode {
public:
    CHullNode(CHull* owner, float x, float y) : hull(owner), marker(new CGraphicObject()) {
        marker->position = {x, y, 0.0f};
        marker->typeId = 501;
    }
    ~CHullNode() { delete marker; }
    CHullNode(const CHullNode&) = delete;
    CHullNode& operator=(const CHullNode&) = delete;

    CHull* hull;              // the hull it belongs to
    uint32_t id = 0;          // node id; 0 until the reader or the editor sets it
    CGraphicObject* marker;   // owned; its position is the node's
};

// A wall or ground area of a level. Only its id, corners and wall segments,
// which the level lists and the physics use; its editable properties (and
// so its base, the editable-property interface), styles, mesh and collision
// build come with the hulls' own change.
class CHull {
public:
    explicit CHull(uint32_t hullId) : id(hullId) {}
    ~CHull() {
        for (int32_t i = 0; i < nodes.GetCount(); ++i)
            delete nodes.Get<CHullNode>(i);
        for (int32_t i = 0; i < collisionSegments.GetCount(); ++i)
            delete collisionSegments.Get<CPhysicsSegment>(i);
    }
    CHull(const CHull&) = delete;
    CHull& operator=(const CHull&) = delete;

    // Appends a corner at (x, y); null when the list cannot grow.
    CHullNode* AddNode(float x, float y) {
        CHullNode* node = new CHullNode(this, x, y);
        if (!nodes.Add(node)) {
            delete node;
            return nullptr;
        }
        dirty = 1;
        return node;
    }

    uint32_t id;                               // hull id; 0xFFFFFFFF until the writer gives one
    uint32_t presetId = 0;                     // the wall preset whose values it takes
    std::vector<uint32_t> links;               // ids of the hulls it forms a hole in
    NX_CPtrArray nodes{16};                    // owned CHullNode, the corners in order
    NX_CPtrArray collisionSegments{16};        // owned CPhysicsSegment, one per corner while collision is on
    uint32_t dirty = 0;                        // 1: must be rebuilt
    uint32_t collision = 1;                    // 1: blocks movement and counts for the level bounds
};
