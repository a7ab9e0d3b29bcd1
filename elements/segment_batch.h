#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/batch_object.h"

constexpr int32_t kSegmentQuadCapacity = 5000;  // quads a frame may queue; the rest are dropped
constexpr int32_t kSegmentFrameCount = 17;      // sprite frames of the strip
constexpr float kSegmentStripWidth = 1024.0f;   // texels of the body-part strip
constexpr float kSegmentStripHeight = 64.0f;
constexpr int32_t kSegmentStripCells = 16;      // a cell is 1/16 of the strip's width

// One queued sprite: twelve words.
struct SegmentQuad {
    float x, y;
    float angle;     // radians, about z
    uint32_t frame;  // of the frame table
    float width;     // radii: the quad reaches this far either way
    float height;    // negative when mirrored
    float one;       // 1.0
    float colour[4]; // RGBA
    uint32_t layer;  // up to 1: the filled batch; above 1: the outline batch as well
};
static_assert(sizeof(SegmentQuad) == 48, "a queued quad is twelve words");

// One vertex of the two batches (Direct3D format 322).
struct SegmentVertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;
};

// One sprite frame: the six corners of its two triangles, as offsets in
// quad radii (-1..1), with their texture coordinates.
struct SegmentFrame {
    float offset[6][2];
    float uv[6][2];
};

// The shared batch every enemy body segment and every projectile sprite is
// drawn through: quads queued during the frame, turned into the vertices of
// two textured batches (the filled strip and its outline) and drawn as two
// objects. One instance, owned by the game object and published in
// g_SegmentBatch.
class CSegmentBatch {
public:
    CSegmentBatch();
    ~CSegmentBatch();
    CSegmentBatch(const CSegmentBatch&) = delete;
    CSegmentBatch& operator=(const CSegmentBatch&) = delete;

    // Queues one quad; dropped once the frame holds kSegmentQuadCapacity, and
    // for a frame outside the table.
    void AddQuad(uint32_t layer, const float colour[4], const Vec3& position, float angle, float width, float height,
                 uint32_t frame);
    // Empties the queue (state changes, restarts).
    void Reset() { queued = 0; }
    // Once per frame: every queued quad into the batches, committed; the queue
    // is empty afterwards.
    void Draw();
    // The six vertices of a quad (the outline's when outline is set).
    void BuildVertices(const SegmentQuad& quad, uint32_t outline, SegmentVertex out[6]) const;

    CBatchObject filled;    // "textures\bodyparts.tga": every quad
    CBatchObject outlined;  // "textures\bodypartsOC.tga": quads of layer above 1
    SegmentQuad* quads;     // kSegmentQuadCapacity, owned, reused every frame
    int32_t queued = 0;
    int32_t capacity = kSegmentQuadCapacity;
    float stripWidth = kSegmentStripWidth;
    float stripHeight = kSegmentStripHeight;
    SegmentFrame* frames;   // kSegmentFrameCount, owned
};

// The game's segment batch while it exists; null otherwise.
extern CSegmentBatch* g_SegmentBatch;
