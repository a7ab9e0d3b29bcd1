#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

class CEffect;
class CRenderer;
class CTexture;

// What a triangle of static level geometry is drawn with. Compared and hashed
// as its raw 332 bytes, so callers start from GeometryMaterial{} (every byte
// zero, those after the texture name's end included) and fill it.
struct GeometryMaterial {
    uint32_t transparent;  // 0 opaque; otherwise transparent (drawn additively, after the opaque batches)
    uint32_t lit;          // 0 unlit with the fixed pipeline; otherwise lit by the first two lights
    GfxMaterial material;  // diffuse, ambient, specular, emissive, specular power
    char texture[256];     // texture file name; empty = untextured
};
static_assert(sizeof(GeometryMaterial) == 332, "a material descriptor is 83 words");

// One corner of a geometry triangle (vertex format 274).
struct GeometryVertex {
    float position[3];  // world units
    float normal[3];
    float u, v;
};

// One triangle of static level geometry.
struct GeometryRecord {
    GeometryVertex vertices[3];
};
static_assert(sizeof(GeometryRecord) == 96, "a geometry record is 96 bytes");

// Records with the owner tag of each, in two parallel arrays that grow in
// steps of 100 records.
struct GeometryRecordList {
    GeometryRecord* records = nullptr;  // owned
    uint32_t* tags = nullptr;           // owned, one per record
    int32_t count = 0;
    int32_t capacity = 0;               // records both arrays can hold

    // False when the arrays could not grow (the record is then not stored).
    bool Append(const GeometryRecord& record, uint32_t tag);
    void Free();
};

// The triangles of one material inside one render-group cell, with a managed
// vertex buffer of every shown triangle that is rebuilt only after a change.
// Hidden triangles are kept out of the buffer until they are shown again.
class CGeometryBatch {
public:
    CGeometryBatch(const GeometryMaterial& material, uint32_t key);
    ~CGeometryBatch();
    CGeometryBatch(const CGeometryBatch&) = delete;
    CGeometryBatch& operator=(const CGeometryBatch&) = delete;

    // Appends a shown triangle; false when it could not be stored.
    bool Add(const GeometryRecord& record, uint32_t tag);
    // Takes out every shown triangle with the tag, the others keeping their
    // order; true when any went (the batch is then dirty).
    bool RemoveTag(uint32_t tag);
    // show 0 moves the shown triangles with the tag to the end of the hidden
    // ones, show 1 moves them back; order kept. True when any moved (the
    // batch is then dirty).
    bool HideTag(uint32_t tag, uint32_t show);
    // A dirty batch remakes its vertex buffer of the shown triangles and looks
    // up its texture. Without shown triangles it has no buffer and stays
    // dirty; a buffer that cannot be made leaves it undrawn until the next
    // change. True when it rebuilt.
    bool Rebuild(CRenderer& renderer);
    // One draw of every shown triangle; the caller has set texture and
    // render states for the batch's key. Lit batches need two lights.
    void Draw(CRenderer& renderer);

    bool IsEmpty() const { return shown.count == 0 && hidden.count == 0; }

    uint32_t key;                   // CCrc32 of the material's 332 bytes
    GeometryMaterial material;
    uint32_t recordSize = sizeof(GeometryRecord);  // bytes per record
    uint32_t tagSize = sizeof(uint32_t);           // bytes per tag
    GeometryRecordList shown;       // the triangles drawn
    GeometryRecordList hidden;      // triangles taken out of drawing but kept
    uint32_t dirty = 1;             // 1 when the buffer must be rebuilt
    GfxVertexBuffer* vertexBuffer = nullptr;  // managed, format 274; owned; null = nothing to draw
    CTexture* texture = nullptr;    // looked up by name at rebuild; null draws untextured
    CEffect* effect = nullptr;      // the lighting effect, looked up at the first lit draw
};

// The key of a material: CCrc32 of its 332 bytes.
uint32_t GeometryMaterialKey(const GeometryMaterial& material);
