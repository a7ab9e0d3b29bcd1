#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CRenderMesh;
class CRenderer;
class CTexture;

// Bytes of a batch's system buffer at construction.
constexpr uint32_t kVertexBatchStartCapacity = 1048576;

// A growable system-memory vertex stream that game code refills every frame
// (reset, append, commit) and that the renderer uploads into the batch's own
// dynamic mesh once per drawn frame. Registered in the renderer's batch list
// from construction to destruction.
class CVertexBatch {
public:
    // vertexFormat must be one of the six vertex format codes; any other code
    // makes a batch that takes no data (stride 0) and draws nothing. Small
    // batches made in numbers start with a smaller buffer.
    CVertexBatch(uint32_t vertexFormat, CTexture* texture, uint32_t blendMode, uint32_t animatedTexture,
                 uint32_t startCapacity = kVertexBatchStartCapacity);
    ~CVertexBatch();
    CVertexBatch(const CVertexBatch&) = delete;
    CVertexBatch& operator=(const CVertexBatch&) = delete;

    void Reset() {
        usedSize = 0;
        lateFill = nullptr;
        if (lockedInDevice)
            DropDeviceLock();
    }
    // After a commit of nothing for a view that does not reach the sphere:
    // the frame's drawing calls fill(owner) if its camera does reach it. A
    // reset forgets it.
    void FillLateIfSeen(void (*fill)(void* owner), void* owner, const Vec3& centre, float radius);
    bool HasLateFill() const { return lateFill != nullptr; }
    // Once: the fill asked for, which refills and commits the batch.
    void RunLateFill();
    // Appends vertexCount x stride bytes, growing the buffer by 1.5 until they fit.
    void Append(const void* data, uint32_t vertexCount);
    // Room for vertexCount vertices at the end, to be written in place (as
    // Append grows); null when they would not be kept.
    void* Reserve(uint32_t vertexCount);
    // After a reset: room for exactly vertexCount vertices in the mesh's own
    // device buffer, locked until Commit, so the upload copies nothing. As
    // Reserve when the device hands out no buffer or the batch may not grow.
    void* ReserveInDevice(uint32_t vertexCount);
    // Before the device lets its buffers go: bytes written there come back
    // into the batch's buffer, for the upload after the reset.
    void TakeBackFromDevice();
    // Marks the used bytes for the next upload; an empty batch draws nothing.
    void Commit();
    void MarkDirty() { dirty = 1; }
    // Once per drawn frame: a dirty batch copies its committed bytes into the mesh.
    void Upload();

    CRenderMesh* GetMesh() const { return mesh; }

    uint32_t dirty = 1;                          // 1 when the mesh must take the committed bytes
    uint32_t capacity = kVertexBatchStartCapacity;  // bytes of buffer
    uint8_t* buffer = nullptr;                   // owned system memory
    uint32_t usedSize = 0;                       // bytes appended since the last reset
    uint32_t committedSize = 0;                  // bytes of the last commit
    uint32_t vertexFormat = 0;                   // vertex format code
    uint32_t stride = 0;                         // bytes per vertex; 0 for an unknown format
    uint32_t growthAllowed = 1;                  // 0 drops data that does not fit
    uint32_t lockedInDevice = 0;                 // 1 between ReserveInDevice and Commit
    uint32_t committedInDevice = 0;              // 1 when the committed bytes are only in the mesh's buffer
    void (*lateFill)(void* owner) = nullptr;     // null: nothing left to the drawing
    void* lateFillOwner = nullptr;
    Vec3 lateCentre = {};                        // what the late fill's vertices lie within
    float lateRadius = 0.0f;

private:
    // Ends a device lock that no commit will: its bytes are not drawn.
    void DropDeviceLock();

    CRenderer& renderer;
    CRenderMesh* mesh = nullptr;                 // owned, kind 2
};
