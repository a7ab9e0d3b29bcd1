/*
 * Keeps non-indexed triangle vertices in one of three ways and draws them with a texture, blend
 * mode and fixed states. A caller sets triangle count, stride and format, asks EnsureCapacity for
 * room, then hands the bytes to Upload. Static and Dynamic meshes go straight into their vertex
 * buffer; a KeepCopy mesh only changes its system copy and joins the renderer's changed list, and
 * SyncCopy must run before Draw to move the copy into the buffer. ReleaseDevice and RestoreDevice
 * bracket a device reset for the two dynamic kinds.
 */
#include "engine/render/render_mesh.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/loading_thread.h"
#include "engine/core/ptr_array.h"
#include "engine/render/animation.h"
#include "engine/render/effect.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_file.h"
#include "engine/render/sprite_description.h"
#include "engine/render/texture.h"

int32_t g_RenderMeshCount = 0;

namespace {

// Compares the last three characters only, without the dot and case-sensitively: "a.tga" passes,
// "a.TGA" does not.
bool EndsWithTga(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 3 && std::strcmp(name + length - 3, "tga") == 0;
}

// Capacity of the dynamic kinds: 1.2 times the request, truncated.
uint32_t GrownCapacity(uint32_t size) { return uint32_t(double(size) * 1.2); }

}  // namespace

// The defaults are set before loading, so they also stand when LoadSprite fails; the mesh then has
// no buffer and Draw returns at once. The depth test comes after loading because the sprite
// decides the blend mode: a tga name gives mode 2, so depth write stays 0.
CRenderMesh::CRenderMesh(const char* spriteName) : renderer(*GetRenderer()), kind(MeshKind::Static) {
    Register();
    depthWrite = 0;
    triangleCount = 2;
    stride = 20;
    vertexFormat = kGfxFvfPosTex;
    LoadSprite(spriteName, 1.0f, 1.0f);
    if (blendMode == kBlendSolid)
        depthWrite = 1;
}

CRenderMesh::CRenderMesh(MeshKind meshKind) : renderer(*GetRenderer()), kind(meshKind) { Register(); }

CRenderMesh::CRenderMesh(const CRenderMesh& source, MeshKind meshKind, uint32_t noUpload)
    : renderer(*GetRenderer()), kind(meshKind) {
    Register();
    texture = source.texture;
    blendMode = source.blendMode;
    lighting = source.lighting;
    depthWrite = source.depthWrite;
    culling = source.culling;
    animatedTexture = source.animatedTexture;
    triangleCount = source.triangleCount;
    stride = source.stride;
    vertexFormat = source.vertexFormat;
    if (!noUpload && source.vertexBuffer) {
        const uint64_t size = uint64_t(stride) * triangleCount * 3;
        // Only a source that keeps a copy can be read back; one whose copy is
        // shorter than its triangles claim is not copied at all.
        if (source.systemCopy && size <= source.capacity && size <= UINT32_MAX &&
            EnsureCapacity(uint32_t(size), vertexFormat))
            Upload(source.systemCopy, uint32_t(size), 1);
    }
    // Each mesh deletes its own material, so the copy needs a separate object; sharing the pointer
    // would free it twice.
    if (source.material)
        material = new GfxMaterial(*source.material);
}

namespace {

// Stops at the first match, so the index is not used again after the removal has changed the list.
void RemoveMesh(NX_CPtrArray& list, const CRenderMesh* mesh) {
    for (int32_t i = 0; i < list.GetCount(); i++)
        if (list.GetAt(i) == mesh) {
            list.RemoveAtUnordered(i);
            return;
        }
}

}  // namespace

CRenderMesh::~CRenderMesh() {
    // The loading screen may be drawing with the renderer's lists and the
    // device this mesh leaves (a state's meshes go while the next one loads).
    LoadingScreenLock lock;
    RemoveMesh(*renderer.meshes, this);
    // The same condition under which MarkCopyChanged lists a mesh; a deleted mesh left in that
    // list would be a dangling pointer.
    if (keepCopy && copyDirty && renderer.changedCopies)
        RemoveMesh(*renderer.changedCopies, this);
    g_RenderMeshCount--;
    delete material;
    delete vertexBuffer;
    std::free(systemCopy);
}

// Reads kind, so the constructors must have initialised it first. The two flags derived here steer
// the buffer handling from then on.
void CRenderMesh::Register() {
    isStatic = kind == MeshKind::Static ? 1 : 0;
    keepCopy = kind == MeshKind::KeepCopy ? 1 : 0;
    g_RenderMeshCount++;
    renderer.meshes->Add(this);
}

// Stride and vertex format stay 0 here; whoever fills the mesh must set them, as Draw refuses a
// stride of 0.
CRenderMesh* CRenderMesh::ForText() {
    CRenderMesh* mesh = new CRenderMesh(MeshKind::KeepCopy);
    mesh->depthWrite = 0;
    return mesh;
}

// Makes the buffer in the member vertexFormat, which must therefore be set before any capacity
// request. It overwrites vertexBuffer without deleting it, so callers release the old one first.
// On failure no field changes.
bool CRenderMesh::CreateDynamicBuffer(uint32_t length) {
    GfxDevice* device = renderer.GetDevice();
    GfxVertexBuffer* buffer = nullptr;
    if (!device || device->CreateVertexBuffer(length, kGfxUsageDynamic | kGfxUsageWriteOnly, vertexFormat,
                                              GfxPool::Default, &buffer) != GfxResult::Ok)
        return false;
    vertexBuffer = buffer;
    bufferSize = length;
    return true;
}

uint32_t CRenderMesh::EnsureCapacity(uint32_t size, uint32_t format) {
    // The loading screen may be drawing this mesh from its buffer.
    LoadingScreenLock lock;
    bufferFormat = int32_t(format);
    if (size == 0)
        return 1;
    // Too small: a Dynamic or Static mesh drops its buffer, while a keep-copy mesh keeps both its
    // blocks. Its system copy is resized below with the contents preserved, and its old buffer
    // stays until SyncCopy notices the new capacity.
    if (capacity != 0 && capacity < size) {
        if (!keepCopy) {
            delete vertexBuffer;
            vertexBuffer = nullptr;
            bufferSize = 0;
        }
        capacity = 0;
    }
    // Any capacity still standing here is large enough. A Dynamic mesh that asked for 120 bytes
    // got 144, so a later request for 140 costs nothing, while 150 makes a new buffer of 180.
    if (capacity != 0)
        return 1;
    if (isStatic) {
        GfxDevice* device = renderer.GetDevice();
        GfxVertexBuffer* buffer = nullptr;
        if (!device || device->CreateVertexBuffer(size, 0, format, GfxPool::Managed, &buffer) != GfxResult::Ok)
            return 0;
        vertexBuffer = buffer;
        bufferSize = size;
        capacity = size;
        return 1;
    }
    const uint32_t grown = GrownCapacity(size);
    if (keepCopy) {
        // The result goes into a local first, because a failed realloc leaves the old block valid
        // and still owned by systemCopy. Capacity is then 0, so Upload turns away any non-empty
        // data until a later request succeeds.
        uint8_t* resized = static_cast<uint8_t*>(std::realloc(systemCopy, grown));
        if (!resized)
            return 0;
        systemCopy = resized;
        capacity = grown;
        return 1;
    }
    // A failed buffer leaves the capacity at 0 so the next request tries again.
    if (!CreateDynamicBuffer(grown))
        return 0;
    capacity = grown;
    return 1;
}

// Does not derive triangleCount from size; the caller sets it, except that an empty upload to a
// mesh that has storage clears it. For the kinds without a copy, data must point to size readable
// bytes.
void CRenderMesh::Upload(const void* data, uint32_t size, uint32_t keepCopyArg) {
    // A size is taken only when it fits: a larger used size would make the
    // next copy sync read and write past both blocks.
    if (size > capacity)
        return;
    usedSize = size;
    MarkCopyChanged();
    if (!vertexBuffer && !keepCopy)
        return;
    if (size == 0) {
        triangleCount = 0;
        return;
    }
    if (keepCopy) {
        // A caller that filled the system copy in place may pass that same pointer; copying a
        // block onto itself is skipped.
        if (keepCopyArg && data && systemCopy != data)
            std::memcpy(systemCopy, data, size);
        return;
    }
    void* target = nullptr;
    // The whole content is replaced, so a dynamic buffer can be locked with discard; a static one
    // is locked without flags.
    const uint32_t flags = isStatic ? 0 : kGfxLockDiscard;
    if (vertexBuffer->Lock(0, isStatic ? 0 : size, &target, flags) != GfxResult::Ok)
        return;
    std::memcpy(target, data, size);
    vertexBuffer->Unlock();
}

void CRenderMesh::SyncCopy() {
    if (!keepCopy || !copyDirty)
        return;
    // Capacity describes the system copy and bufferSize the buffer, so a difference means the copy
    // was resized since the last sync. With a buffer of 144 and a copy grown to 180, the buffer is
    // made again at 180.
    if (bufferSize != capacity) {
        delete vertexBuffer;
        vertexBuffer = nullptr;
        bufferSize = 0;
        if (capacity == 0 || !CreateDynamicBuffer(capacity))
            return;
    }
    if (usedSize > 0) {
        void* target = nullptr;
        if (vertexBuffer->Lock(0, usedSize, &target, kGfxLockDiscard) != GfxResult::Ok)
            return;
        std::memcpy(target, systemCopy, usedSize);
        vertexBuffer->Unlock();
    }
    // Reached only when nothing failed; the earlier returns leave the flag at 1, so the next call
    // tries again.
    copyDirty = 0;
}

// Static buffers are in the managed pool and stay. usedSize and the system copy are kept on
// purpose: RestoreDevice sizes the new storage from usedSize, and a keep-copy mesh refills its
// buffer from the copy.
void CRenderMesh::ReleaseDevice() {
    if (isStatic)
        return;
    delete vertexBuffer;
    vertexBuffer = nullptr;
    capacity = 0;
    bufferSize = 0;
}

// A Dynamic mesh gets back only room, not vertices, and needs a new Upload. For a keep-copy mesh
// the realloc to 1.2 times usedSize preserves all used bytes.
void CRenderMesh::RestoreDevice() {
    if (isStatic)
        return;
    EnsureCapacity(usedSize, vertexFormat);
    if (keepCopy)
        MarkCopyChanged();
}

void CRenderMesh::MarkCopyChanged() {
    // copyDirty doubles as the mark of being listed, so several uploads between two syncs add the
    // mesh once.
    if (keepCopy && !copyDirty && renderer.changedCopies)
        renderer.changedCopies->Add(this);
    copyDirty = 1;
}

void CRenderMesh::Draw() {
    // No buffer, or fewer bytes than the triangles need: nothing to draw.
    if (!vertexBuffer || stride == 0 || uint64_t(triangleCount) * 3 * stride > vertexBuffer->GetDesc().length)
        return;
    GfxDevice& device = *renderer.GetDevice();
    CGraphicObject* object = renderer.currentObject;

    // The object's current animation frame replaces the mesh texture only if the whole chain
    // exists and the index is in range; otherwise the mesh's own texture is used.
    CTexture* frame = nullptr;
    if (animatedTexture && object && object->animation && object->animation->frames) {
        const NX_CPtrArray& frames = *object->animation->frames;
        if (frames.GetCount() > 0 && object->frameIndex >= 0 && object->frameIndex < frames.GetCount())
            frame = frames.Get<CTexture>(object->frameIndex);
    }
    renderer.ApplyTexture(frame ? frame : texture);

    renderer.SetRenderStates(blendMode, lighting, depthWrite, culling);
    device.SetStreamSource(0, vertexBuffer, 0, stride);
    // A mesh without a material sets none, so the device keeps the one set before.
    if (material)
        device.SetMaterial(*material);
    // The renderer remembers the last format to spare the device call; code that sets a format
    // elsewhere must update currentVertexFormat too.
    if (vertexFormat != renderer.currentVertexFormat) {
        device.SetFVF(vertexFormat);
        renderer.currentVertexFormat = vertexFormat;
    }

    // Only pass 0 is drawn, whatever number of passes the effect reports.
    if (object && renderer.SetupEffect(object)) {
        GfxEffect* effect = object->effect->effect;
        uint32_t passes = 0;
        effect->Begin(&passes, kGfxEffectDontSaveState);
        effect->BeginPass(0);
        device.DrawPrimitive(GfxPrimitive::TriangleList, 0, triangleCount);
        effect->EndPass();
        effect->End();
    } else {
        device.DrawPrimitive(GfxPrimitive::TriangleList, 0, triangleCount);
    }
}

// Returns 0 before touching the mesh when the file, description or texture is unusable, or when
// the mesh already has a texture. A null name skips all that and ignores width and height.
uint32_t CRenderMesh::LoadSprite(const char* name, float width, float height) {
    float left = -0.5f, right = 0.5f, top = 0.5f, bottom = -0.5f;
    float uL = 0.0f, uR = 1.0f, vT = 0.0f, vB = 1.0f;
    if (name) {
        CSpriteDescription sprite;
        CTexture* found = nullptr;
        if (EndsWithTga(name)) {
            if (texture)
                return 0;
            found = renderer.GetTexture(name);
            if (!found)
                return 0;
            // A bare picture is used whole, with its pivot in the middle.
            sprite.x1 = float(found->description.width);
            sprite.y1 = float(found->description.height);
            sprite.pivotX = sprite.x1 * 0.5f;
            sprite.pivotY = sprite.y1 * 0.5f;
            sprite.blendMode = kBlendAdd;
        } else {
            std::vector<uint8_t> bytes;
            if (!ReadResourceFile(name, bytes) || !ParseSpriteDescription(bytes.data(), bytes.size(), sprite))
                return 0;
            if (texture)
                return 0;
            found = renderer.GetTexture(sprite.textureName.c_str());
            if (!found)
                return 0;
        }
        const float textureWidth = float(found->description.width);
        const float textureHeight = float(found->description.height);
        if (textureWidth <= 0.0f || textureHeight <= 0.0f)
            return 0;
        texture = found;
        // A negative mode in the description leaves the mesh's current blend mode alone.
        if (sprite.blendMode >= 0)
            blendMode = uint32_t(sprite.blendMode);
        // Pivot as a fraction of the sprite's rectangle; it lands on the mesh origin. With x0 0,
        // x1 64, pivotX 16 and width 2, px is 0.25, left is -0.5 and right is 1.5.
        const float px = (sprite.pivotX - sprite.x0) / (sprite.x1 - sprite.x0);
        const float py = (sprite.pivotY - sprite.y0) / (sprite.y1 - sprite.y0);
        uL = sprite.x0 / textureWidth;
        uR = sprite.x1 / textureWidth;
        vT = sprite.y0 / textureHeight;
        vB = sprite.y1 / textureHeight;
        const float w = width;
        // For a 64 x 32 rectangle in a 256 x 256 texture the spans are 0.25 and 0.125, so width 2
        // gives height 1.
        const float h = height > 0.0f ? height : w / (uR - uL) * (vB - vT);
        left = -px * w;
        right = (1.0f - px) * w;
        top = py * h;
        bottom = py * h - h;
    }
    // Both triangles run clockwise as seen with x right and y up; reversing the order would have
    // culling 1 remove them.
    const float vertices[6][5] = {
        {left, bottom, 0.0f, uL, vB}, {left, top, 0.0f, uL, vT},    {right, top, 0.0f, uR, vT},
        {right, top, 0.0f, uR, vT},   {right, bottom, 0.0f, uR, vB}, {left, bottom, 0.0f, uL, vB},
    };
    static_assert(sizeof vertices == 120, "six vertices of format 258");
    triangleCount = 2;
    stride = 20;
    vertexFormat = kGfxFvfPosTex;
    if (!EnsureCapacity(sizeof vertices, kGfxFvfPosTex))
        return 0;
    Upload(vertices, sizeof vertices, 1);
    return 1;
}
