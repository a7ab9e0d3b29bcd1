#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CGeometryBatch;
class NX_CPtrArray;
struct GeometryMaterial;

// Cell size of the render groups, world units.
constexpr float kRenderGroupSizeXY = 400.0f;
constexpr float kRenderGroupSizeZ = 600.0f;

// One cell of static level geometry: a box of 400 x 400 x 600 units on the
// fixed grid, holding one batch per material of the triangles whose centroid
// lies inside it.
class CRenderGroup {
public:
    // The grid cell that holds the point.
    explicit CRenderGroup(const Vec3& point);
    // Deletes its batches.
    ~CRenderGroup();
    CRenderGroup(const CRenderGroup&) = delete;
    CRenderGroup& operator=(const CRenderGroup&) = delete;

    // minimum <= p < maximum on every axis.
    bool Contains(const Vec3& p) const;
    // The batch of the key, made with a copy of the material when there is
    // none; null when it could not be listed.
    CGeometryBatch* BatchFor(uint32_t key, const GeometryMaterial& material);

    Vec3 minimum;                    // world units
    Vec3 maximum;
    Vec3 centre;
    NX_CPtrArray* batches = nullptr; // CGeometryBatch*, owned (grow step 64)
};

// The renderer's cells (one, owned by the renderer). The renderer adds, hides
// and removes triangles by tag, collects the visible cells' batches every
// drawn frame (CRenderer::UpdateGroupVisibility), sorted by material key, and
// draws them before the graphic objects (CRenderer::DrawGroups): opaque ones
// first, then transparent ones.
class CRenderGroups {
public:
    CRenderGroups();
    // Deletes every cell with its batches.
    ~CRenderGroups();
    CRenderGroups(const CRenderGroups&) = delete;
    CRenderGroups& operator=(const CRenderGroups&) = delete;

    // The first cell that holds the point, or a new one appended for it; null
    // when it could not be listed.
    CRenderGroup* CellFor(const Vec3& point);

    NX_CPtrArray* cells = nullptr;              // CRenderGroup*, owned (grow step 64)
    NX_CPtrArray* visibleOpaque = nullptr;      // CGeometryBatch* of the visible cells this frame (grow step 128)
    NX_CPtrArray* visibleTransparent = nullptr; // (grow step 128)
    uint32_t tagCounter = 0;                    // last tag handed out; 0 = none yet
    uint32_t currentKey = 0;                    // material key of the last batch drawn
    uint32_t hasCurrentKey = 0;                 // 0 until a batch is drawn in this frame's draw
    uint32_t rebuildStatistic = 0;              // 10,000 per batch rebuilt since the last draw; nothing reads it
};
