#pragma once
#include <cstdint>
#include <vector>

#include "engine/maths/vector.h"
#include "engine/render/geometry_batch.h"

class CHull;
class CHullNode;

// Room an edge build works in. A hull build makes one and hands it to every
// edge, so its arrays grow once per build, not once per edge.
struct HullMeshScratch {
    std::vector<Vec3> positions;     // slices x profile vertices, slice-major
    std::vector<float> stepLengths;  // scaled length of each profile step
    std::vector<float> walked;       // profile length walked up to each vertex
    std::vector<float> stepAngles;   // each step's turn from the outward normal, radians
    std::vector<GeometryRecord> records;  // the triangles of one material slot
};

// The mesh of one edge of a hull: the hull's profile swept from the edge's
// node to the next node, in slices, with mitred ends. It lives from one hull
// build to the next. The edges of a hull share one batch tag, which the hull
// shows, hides and removes at once: removal by tag walks every batch, once
// per tag.
class CHullEdge {
public:
    CHullEdge(CHullNode* edgeNode, uint32_t isHidden, uint32_t tag)
        : hidden(isHidden), node(edgeNode), batchTag(tag) {}

    // Sweeps the hull's (subdivided) profile along the edge with the hull's
    // shifts, height and thickness: hands the faces of each visible material
    // slot to the renderer's batches, stores the profile at the node (slice 0)
    // and, for a style with a cap, adds the node's cap corner to the hull's
    // cap outline. True when triangles went to the batches.
    bool BuildMesh(CHull& hull, HullMeshScratch& scratch);

    uint32_t hidden;           // 1: the mesh is kept out of drawing
    CHullNode* node;           // the edge runs from this node to the next
    uint32_t batchTag;         // owner tag of the mesh in the renderer's batches (the hull's edge tag); 0 none
};

// Takes every triangle of the owner tag out of the renderer's batches, the
// hidden ones included.
void RemoveTagFromBatches(uint32_t tag, uint32_t hidden);

// Slices of an edge of length L: L / 200 + 1, kept within 2..127.
int32_t HullEdgeSliceCount(float length, float segmentLength);
