#include "elements/segment_batch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/vertex_colour.h"
#include "game/resource_manager.h"
#include "platform/gfx/device.h"

CSegmentBatch* g_SegmentBatch = nullptr;

namespace {

static_assert(sizeof(SegmentVertex) == 24, "format 322 is 24 bytes a vertex");

// The rim is drawn darker than the fill so the outline reads against it.
constexpr float kOutlineShade = 0.5f;

CTexture* MeshTexture(ResourceMesh slot) {
    const CRenderMesh* mesh = GetResourceMesh(slot);
    return mesh ? mesh->texture : nullptr;
}

// Frames 0..15 are the strip's cells; frame 16 (past the strip) shows the last.
void BuildFrame(SegmentFrame& frame, int32_t index, float stripWidth) {
    const int32_t cell = index < kSegmentStripCells ? index : kSegmentStripCells - 1;
    const float cellWidth = stripWidth / float(kSegmentStripCells);
    // Half a texel in, so filtering never reads the neighbouring cell.
    const float u0 = (float(cell) * cellWidth + 0.5f) / stripWidth;
    const float u1 = (float(cell + 1) * cellWidth - 0.5f) / stripWidth;
    // Bottom left, top left, top right; top right, bottom right, bottom left.
    // A quad's width and height are its radii: a segment's sprite reaches its
    // neighbour's centre, and a ball's covers its disc.
    const float corners[6][4] = {{-1.0f, -1.0f, u0, 1.0f}, {-1.0f, 1.0f, u0, 0.0f}, {1.0f, 1.0f, u1, 0.0f},
                                 {1.0f, 1.0f, u1, 0.0f},   {1.0f, -1.0f, u1, 1.0f}, {-1.0f, -1.0f, u0, 1.0f}};
    for (int32_t i = 0; i < 6; ++i) {
        frame.offset[i][0] = corners[i][0];
        frame.offset[i][1] = corners[i][1];
        frame.uv[i][0] = corners[i][2];
        frame.uv[i][1] = corners[i][3];
    }
}

void Show(CBatchObject& drawing) {
    ApplyObjectEffect(drawing.object, "shader\\vertexcolor.fx", kEffectIdVertexColour);
    drawing.object->visible = 1;
}

}  // namespace

CSegmentBatch::CSegmentBatch()
    : filled(kGfxFvfPosDiffuseTex, MeshTexture(kMeshBodyParts), kBlendAlphaChannel, 0,
             kSegmentQuadCapacity * 6 * sizeof(SegmentVertex)),
      outlined(kGfxFvfPosDiffuseTex, MeshTexture(kMeshBodyPartsOutline), kBlendAlphaChannel, 0,
               kSegmentQuadCapacity * 6 * sizeof(SegmentVertex)),
      quads(static_cast<SegmentQuad*>(std::calloc(kSegmentQuadCapacity, sizeof(SegmentQuad)))),
      frames(static_cast<SegmentFrame*>(std::calloc(kSegmentFrameCount, sizeof(SegmentFrame)))) {
    for (int32_t i = 0; i < kSegmentFrameCount; ++i)
        BuildFrame(frames[i], i, stripWidth);
    Show(filled);
    Show(outlined);
    g_SegmentBatch = this;
}

CSegmentBatch::~CSegmentBatch() {
    if (g_SegmentBatch == this)
        g_SegmentBatch = nullptr;
    std::free(frames);
    std::free(quads);
}

void CSegmentBatch::AddQuad(uint32_t layer, const float colour[4], const Vec3& position, float angle, float width,
                            float height, uint32_t frame) {
    if (queued >= capacity || frame >= uint32_t(kSegmentFrameCount))
        return;
    SegmentQuad& quad = quads[queued++];
    quad.x = position.x;
    quad.y = position.y;
    quad.angle = angle;
    quad.frame = frame;
    quad.width = width;
    quad.height = height;
    quad.one = 1.0f;
    std::memcpy(quad.colour, colour, sizeof quad.colour);
    quad.layer = layer;
}

void CSegmentBatch::BuildVertices(const SegmentQuad& quad, uint32_t outline, SegmentVertex out[6]) const {
    const SegmentFrame& frame = frames[quad.frame];
    const float shade = outline ? kOutlineShade : 1.0f;
    const uint32_t colour =
        PackVertexColour(quad.colour[0] * shade, quad.colour[1] * shade, quad.colour[2] * shade, quad.colour[3]);
    // Drawing only: peers never compare it, so the library's turn is fine here.
    const float c = std::cos(quad.angle);
    const float s = std::sin(quad.angle);
    for (int32_t i = 0; i < 6; ++i) {
        const float ox = frame.offset[i][0] * quad.width;
        const float oy = frame.offset[i][1] * quad.height;
        out[i] = {quad.x + ox * c - oy * s, quad.y + ox * s + oy * c, 0.0f, colour, frame.uv[i][0], frame.uv[i][1]};
    }
}

void CSegmentBatch::Draw() {
    filled.Reset();
    outlined.Reset();
    SegmentVertex vertices[6];
    for (int32_t i = 0; i < queued; ++i) {
        const SegmentQuad& quad = quads[i];
        BuildVertices(quad, 0, vertices);
        filled.Append(vertices, 6);
        if (quad.layer > 1) {
            BuildVertices(quad, 1, vertices);
            outlined.Append(vertices, 6);
        }
    }
    filled.Commit();
    outlined.Commit();
    // The quads are in the batches: the next frame queues its own.
    queued = 0;
}
