/*
 * Gathers vertices in a system buffer and passes them to a dynamic mesh after a commit. The usual
 * path is Reserve or Append, Commit, then Upload, which does its copy only when dirty is set.
 * ReserveInDevice is a shortcut: the caller writes into the mesh's locked vertex buffer, Commit
 * unlocks it, and Upload has nothing to copy. lockedInDevice and committedInDevice record where
 * the bytes live, so the other methods know whether to unlock, skip or copy back.
 */
#include "engine/render/vertex_batch.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

CVertexBatch::CVertexBatch(uint32_t format, CTexture* texture, uint32_t blendMode, uint32_t animatedTexture,
                           uint32_t startCapacity)
    : capacity(startCapacity), vertexFormat(format), stride(GfxVertexStride(format)), renderer(*GetRenderer()) {
    buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (!buffer)
        capacity = 0;
    mesh = new CRenderMesh(MeshKind::Dynamic);
    mesh->texture = texture;
    mesh->blendMode = blendMode;
    mesh->animatedTexture = animatedTexture;
    mesh->depthWrite = 0;
    mesh->culling = 1;
    mesh->vertexFormat = format;
    mesh->stride = stride;
    mesh->triangleCount = 0;
    // Registered last, once the mesh is set up; the destructor takes the entry out before deleting
    // the mesh, so the list does not lead to a batch without one.
    renderer.vertexBatches->Add(this);
}

CVertexBatch::~CVertexBatch() {
    if (lockedInDevice)
        DropDeviceLock();
    NX_CPtrArray& list = *renderer.vertexBatches;
    for (int32_t i = 0; i < list.GetCount(); i++)
        if (list.GetAt(i) == this) {
            list.RemoveAtUnordered(i);
            break;
        }
    if (growthAllowed)
        std::free(buffer);
    delete mesh;
}

// Sizes are worked out in 64 bits so a large count cannot wrap. The returned address holds only
// until a later call grows the buffer, since realloc may move it.
void* CVertexBatch::Reserve(uint32_t vertexCount) {
    const uint64_t bytes = uint64_t(stride) * vertexCount;
    if (bytes == 0)
        return nullptr;
    const uint64_t needed = uint64_t(usedSize) + bytes;
    if (needed > capacity) {
        if (!growthAllowed)
            return nullptr;
        // From 1048576 bytes, a need of 1600000 grows by way of 1572864 to 2359296. A capacity of
        // 0, left by a failed allocation, restarts from the default, and realloc of a null buffer
        // acts as malloc.
        uint64_t grown = capacity ? capacity : kVertexBatchStartCapacity;
        while (grown < needed)
            grown = grown * 3 / 2;
        // Sizes are u32 bytes; a batch past 4 GiB drops the data instead.
        if (grown > UINT32_MAX)
            return nullptr;
        uint8_t* resized = static_cast<uint8_t*>(std::realloc(buffer, size_t(grown)));
        if (!resized)
            return nullptr;
        buffer = resized;
        capacity = uint32_t(grown);
    }
    uint8_t* at = buffer + usedSize;
    usedSize += uint32_t(bytes);
    return at;
}

void* CVertexBatch::ReserveInDevice(uint32_t vertexCount) {
    const uint64_t bytes = uint64_t(stride) * vertexCount;
    // The lock discards the mesh's old contents, so it is tried only while the batch is empty.
    if (usedSize != 0 || lockedInDevice || !growthAllowed || bytes == 0 || bytes > UINT32_MAX)
        return Reserve(vertexCount);
    if (!mesh->EnsureCapacity(uint32_t(bytes), vertexFormat) || !mesh->vertexBuffer || mesh->keepCopy)
        return Reserve(vertexCount);
    void* target = nullptr;
    if (mesh->vertexBuffer->Lock(0, uint32_t(bytes), &target, kGfxLockDiscard) != GfxResult::Ok)
        return Reserve(vertexCount);
    lockedInDevice = 1;
    usedSize = uint32_t(bytes);
    return target;
}

void CVertexBatch::DropDeviceLock() {
    // The lock gave up the old bytes: nothing is left to draw.
    lockedInDevice = 0;
    committedInDevice = 0;
    usedSize = committedSize = 0;
    mesh->triangleCount = 0;
    if (mesh->vertexBuffer)
        mesh->vertexBuffer->Unlock();
}

void CVertexBatch::TakeBackFromDevice() {
    if (lockedInDevice)
        DropDeviceLock();
    if (!committedInDevice)
        return;
    committedInDevice = 0;
    const uint32_t size = committedSize;
    void* source = nullptr;
    if (size == 0 || !mesh->vertexBuffer || mesh->vertexBuffer->Lock(0, size, &source, 0) != GfxResult::Ok) {
        committedSize = usedSize = 0;
        return;
    }
    // Rewinding first makes Reserve place the bytes at the buffer's start; if it finds no room,
    // usedSize stays 0 and the batch ends up empty.
    usedSize = 0;
    if (void* at = Reserve(size / stride))
        std::memcpy(at, source, size);
    mesh->vertexBuffer->Unlock();
    committedSize = usedSize;
    dirty = 1;
}

void CVertexBatch::FillLateIfSeen(void (*fill)(void* owner), void* owner, const Vec3& centre, float radius) {
    lateFill = fill;
    lateFillOwner = owner;
    lateCentre = centre;
    lateRadius = radius;
}

void CVertexBatch::RunLateFill() {
    // Cleared before the call, so the fill runs once and may itself ask for another without losing
    // it.
    void (*fill)(void*) = lateFill;
    lateFill = nullptr;
    if (fill)
        fill(lateFillOwner);
}

void CVertexBatch::Append(const void* data, uint32_t vertexCount) {
    if (void* at = Reserve(vertexCount))
        std::memcpy(at, data, size_t(stride) * vertexCount);
}

void CVertexBatch::Commit() {
    committedSize = usedSize;
    // The stride is nonzero here, since ReserveInDevice does not lock for 0 bytes. With 24-byte
    // vertices, 144 bytes make 6 vertices and 2 triangles.
    if (lockedInDevice) {
        lockedInDevice = 0;
        mesh->vertexBuffer->Unlock();
        mesh->usedSize = committedSize;
        mesh->triangleCount = committedSize / stride / 3;
        committedInDevice = 1;
        dirty = 0;
        return;
    }
    committedInDevice = 0;
    dirty = 1;
    if (committedSize == 0)
        mesh->triangleCount = 0;
}

void CVertexBatch::Upload() {
    if (!dirty)
        return;
    dirty = 0;
    if (committedInDevice)
        return;  // written there already
    if (stride == 0) {
        mesh->triangleCount = 0;
        return;
    }
    if (mesh->EnsureCapacity(committedSize, vertexFormat)) {
        mesh->Upload(buffer, committedSize, 0);
        mesh->triangleCount = committedSize / stride / 3;
    }
}
