#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

class CRenderer;
class CTexture;

// How a mesh holds its vertices.
enum class MeshKind : uint32_t {
    Static = 0,    // managed buffer of exact size, filled by locking it
    KeepCopy = 1,  // dynamic buffer fed at draw time from a system copy; capacity 1.2 x the request
    Dynamic = 2,   // dynamic buffer refilled with discard locks, no copy; capacity 1.2 x the request
};

// Blend modes of a mesh (CRenderer::SetRenderStates): 0 solid, 1 alpha channel
// (premultiplied), 2 additive by texture alpha, 3 additive by vertex alpha,
// 4 alpha blend by vertex alpha, 11 as 3, 12 add.
constexpr uint32_t kBlendSolid = 0;
constexpr uint32_t kBlendAlphaChannel = 1;
constexpr uint32_t kBlendAdd = 2;

// Live meshes: raised by every constructor, lowered by the destructor.
extern int32_t g_RenderMeshCount;

// One vertex buffer of non-indexed triangles with the texture, blend mode and
// fixed render states it is drawn with. Every mesh is in the renderer's mesh
// list from construction to destruction. A renderer must exist (the engine's,
// through GetRenderer()) while meshes are made, drawn and deleted.
class CRenderMesh {
public:
    // Static sprite quad: LoadSprite(spriteName, 1, 1); a solid result writes depth.
    explicit CRenderMesh(const char* spriteName);
    // An empty mesh of the kind: depth write 1, culling 1, no buffer yet.
    explicit CRenderMesh(MeshKind kind);
    // A mesh of the kind with the source's texture, states, triangle count,
    // stride and format; its vertices are copied from the source's system copy
    // unless noUpload is 1 or the source has no vertex buffer; its material too.
    CRenderMesh(const CRenderMesh& source, MeshKind kind, uint32_t noUpload);
    ~CRenderMesh();
    CRenderMesh(const CRenderMesh&) = delete;
    CRenderMesh& operator=(const CRenderMesh&) = delete;

    // A keep-copy mesh for the bitmap font to fill: depth write 0.
    static CRenderMesh* ForText();
    // A sphere of 8 x 4^subdivisions triangles (subdivisions limited to 0..7)
    // in format 338, lit and writing depth, with a white material and the
    // named texture when a name is given.
    static CRenderMesh* BuildSphere(float radius, int32_t subdivisions, const char* textureName, MeshKind kind);

    // Makes room for size bytes in format; 1 when it can take them, 0 when a
    // vertex buffer could not be made. A size of 0 answers 1 and makes nothing.
    uint32_t EnsureCapacity(uint32_t size, uint32_t format);
    // Takes size bytes of vertices (see the mesh kinds). keepCopy 1 copies
    // them into the system copy of a keep-copy mesh; 0 means the caller wrote
    // the system copy itself.
    void Upload(const void* data, uint32_t size, uint32_t keepCopy);
    // Before drawing: a keep-copy mesh whose copy changed refills its buffer,
    // re-making it when the capacity changed.
    void SyncCopy();
    // Device loss: dynamic buffers go. Reset: they are made again.
    void ReleaseDevice();
    void RestoreDevice();
    // Draws the mesh for the renderer's current object.
    void Draw();
    // Builds the textured quad of a ".tga" name or a sprite description file,
    // or the unit quad for a null name. width and height in world units; a
    // height of 0 or less keeps the picture's aspect. 1 when built.
    uint32_t LoadSprite(const char* name, float width, float height);

    // The system copy, capacity bytes (keep-copy meshes); callers that write
    // it themselves pass keepCopy 0 to Upload.
    uint8_t* GetSystemCopy() { return systemCopy; }
    MeshKind GetKind() const { return kind; }

    CTexture* texture = nullptr;               // not owned; null draws untextured
    GfxVertexBuffer* vertexBuffer = nullptr;   // owned; null = nothing to draw
    uint32_t capacity = 0;                     // bytes of the buffer or of the system copy
    uint32_t usedSize = 0;                     // bytes of valid vertex data
    uint32_t bufferSize = 0;                   // bytes of the buffer actually made
    uint8_t* systemCopy = nullptr;             // owned, capacity bytes (keep-copy meshes)
    uint32_t isStatic = 0;                     // 1 for kind 0
    uint32_t keepCopy = 0;                     // 1 for kind 1
    uint32_t copyDirty = 0;                    // 1 when the system copy must go into the buffer
    int32_t bufferFormat = -1;                 // format the buffer was made with; -1 none
    uint32_t blendMode = kBlendSolid;
    uint32_t lighting = 0;                     // 0 off, 1 on
    uint32_t depthWrite = 1;                   // 1 writes depth: drawn in the opaque list
    uint32_t culling = 1;                      // 0 none, 1 counter-clockwise faces culled
    uint32_t animatedTexture = 0;              // 1 takes the texture from the current object's animation
    uint32_t triangleCount = 0;
    uint32_t stride = 0;                       // bytes per vertex
    uint32_t vertexFormat = 0;                 // vertex format code
    GfxMaterial* material = nullptr;           // owned; null = none set

private:
    void Register();
    // copyDirty set; a keep-copy mesh joins the renderer's changed copies.
    void MarkCopyChanged();
    bool CreateDynamicBuffer(uint32_t length);

    CRenderer& renderer;
    MeshKind kind;
};
