#pragma once
#include <cstdint>

#include "engine/render/vertex_batch.h"

class CGraphicObject;
class CTexture;

// One vertex of a batch of Direct3D format 66: position and diffuse colour.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
};
static_assert(sizeof(ColourVertex) == 16, "format 66 is 16 bytes a vertex");

// A vertex batch with the graphic object that draws it at the origin: how the
// flock, the trails, the shapes, the effects and the fog hand the triangles
// they build every frame to the renderer. Without a renderer (headless tests
// that make none) there is no batch and the calls below do nothing.
class CBatchObject {
public:
    CBatchObject(uint32_t vertexFormat, CTexture* texture, uint32_t blendMode, uint32_t animatedTexture,
                 uint32_t startCapacity = kVertexBatchStartCapacity);
    ~CBatchObject();
    CBatchObject(const CBatchObject&) = delete;
    CBatchObject& operator=(const CBatchObject&) = delete;

    void Reset();
    void Append(const void* vertices, uint32_t vertexCount);
    // Room to build vertexCount vertices in place; null without a batch or
    // when they would not be kept.
    void* Reserve(uint32_t vertexCount);
    // Right after a reset, room for all of them in the device's buffer: the
    // upload then copies nothing.
    void* ReserveInDevice(uint32_t vertexCount);
    // Hands the appended vertices to the next drawn frame.
    void Commit();
    // Bytes appended since the last reset; 0 without a batch.
    uint32_t GetUsedSize() const;

    CVertexBatch* batch = nullptr;     // owned; null without a renderer
    CGraphicObject* object = nullptr;  // owned; visible, never culled by distance, draws the batch's mesh
};

// Gives the object the renderer's effect of that file and id; nothing without a renderer.
void ApplyObjectEffect(CGraphicObject* object, const char* fileName, int32_t id);
