/*
 * Gathers the tagged triangles of one material so that they can be drawn in a single call. Add,
 * RemoveTag and HideTag edit the record lists in memory and mark the batch dirty; Rebuild then
 * copies the shown records into a new vertex buffer, and Draw uses the last buffer built. An edit
 * therefore shows only after a Rebuild. Lit materials go through the lightning shader, the others
 * through the fixed pipeline.
 */
#include "engine/render/geometry_batch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/crc32.h"
#include "engine/core/loading_thread.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/matrix.h"
#include "engine/render/effect.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace {

constexpr int32_t kRecordGrowStep = 100;
constexpr uint32_t kGeometryFormat = kGfxFvfPosNormalTex;
constexpr uint32_t kGeometryStride = 32;
constexpr const char* kLightingEffectFile = "shader\\lightning.fx";

}  // namespace

// The checksum covers the raw bytes, padding and anything after the texture name's terminator
// included, so materials that look equal can get different keys unless their unused bytes match
// too.
uint32_t GeometryMaterialKey(const GeometryMaterial& material) {
    CCrc32 crc;
    crc.Update(&material, sizeof material);
    return crc.GetValue();
}

bool GeometryRecordList::Append(const GeometryRecord& record, uint32_t tag) {
    if (count == capacity) {
        // Keeps the addition below from overflowing.
        if (capacity > INT32_MAX - kRecordGrowStep)
            return false;
        const int32_t grown = capacity + kRecordGrowStep;
        auto* newRecords = static_cast<GeometryRecord*>(std::realloc(records, size_t(grown) * sizeof(GeometryRecord)));
        if (!newRecords)
            return false;
        // Stored at once because realloc may have moved the block. If the tags then fail to grow,
        // records is merely larger than capacity says, and the next Append tries again.
        records = newRecords;
        auto* newTags = static_cast<uint32_t*>(std::realloc(tags, size_t(grown) * sizeof(uint32_t)));
        if (!newTags)
            return false;
        tags = newTags;
        capacity = grown;
    }
    records[count] = record;
    tags[count] = tag;
    count++;
    return true;
}

void GeometryRecordList::Free() {
    std::free(records);
    std::free(tags);
    records = nullptr;
    tags = nullptr;
    count = capacity = 0;
}

CGeometryBatch::CGeometryBatch(const GeometryMaterial& batchMaterial, uint32_t batchKey)
    : key(batchKey), material(batchMaterial) {}

CGeometryBatch::~CGeometryBatch() {
    // The loading screen may be drawing through the device meanwhile.
    LoadingScreenLock lock;
    delete vertexBuffer;
    shown.Free();
    hidden.Free();
}

bool CGeometryBatch::Add(const GeometryRecord& record, uint32_t tag) {
    if (!shown.Append(record, tag))
        return false;
    dirty = 1;
    return true;
}

// Closes the gaps in place and keeps the order: removing 5 from tags 5, 7, 5, 9 leaves 7, 9.
// Hidden records are not searched.
bool CGeometryBatch::RemoveTag(uint32_t tag) {
    int32_t kept = 0;
    for (int32_t i = 0; i < shown.count; i++) {
        if (shown.tags[i] == tag)
            continue;
        shown.records[kept] = shown.records[i];
        shown.tags[kept] = shown.tags[i];
        kept++;
    }
    if (kept == shown.count)
        return false;
    shown.count = kept;
    dirty = 1;
    return true;
}

// A nonzero show moves records from hidden to shown, zero the other way. Moved records go to the
// end of the other list, so hiding and showing again can change the draw order.
bool CGeometryBatch::HideTag(uint32_t tag, uint32_t show) {
    GeometryRecordList& from = show ? hidden : shown;
    GeometryRecordList& to = show ? shown : hidden;
    int32_t kept = 0;
    bool moved = false;
    for (int32_t i = 0; i < from.count; i++) {
        // A record that finds no room stays where it was rather than being lost.
        if (from.tags[i] == tag && to.Append(from.records[i], tag)) {
            moved = true;
            continue;
        }
        from.records[kept] = from.records[i];
        from.tags[kept] = from.tags[i];
        kept++;
    }
    from.count = kept;
    if (moved)
        dirty = 1;
    return moved;
}

bool CGeometryBatch::Rebuild(CRenderer& renderer) {
    if (!dirty)
        return false;
    // A level's batches are rebuilt while its loading screen draws.
    LoadingScreenLock lock;
    // The old buffer goes first, so any failure below leaves null and Draw skips the batch.
    delete vertexBuffer;
    vertexBuffer = nullptr;
    if (shown.count == 0)
        return false;
    // Cleared before the buffer is made: after a failure the batch is not tried again until
    // another edit marks it.
    dirty = 0;
    const uint64_t bytes = uint64_t(shown.count) * sizeof(GeometryRecord);
    GfxDevice* device = renderer.GetDevice();
    GfxVertexBuffer* buffer = nullptr;
    if (!device || bytes > UINT32_MAX ||
        device->CreateVertexBuffer(uint32_t(bytes), 0, kGeometryFormat, GfxPool::Managed, &buffer) != GfxResult::Ok)
        return false;
    void* data = nullptr;
    if (buffer->Lock(0, 0, &data, 0) != GfxResult::Ok) {
        delete buffer;
        return false;
    }
    std::memcpy(data, shown.records, size_t(bytes));
    buffer->Unlock();
    vertexBuffer = buffer;
    // The name field need not hold its own terminator.
    char name[sizeof material.texture + 1];
    std::memcpy(name, material.texture, sizeof material.texture);
    name[sizeof material.texture] = '\0';
    // Looked up here so that drawing needs no search by name; Draw itself binds no texture.
    texture = name[0] ? renderer.GetTexture(name) : nullptr;
    return true;
}

void CGeometryBatch::Draw(CRenderer& renderer) {
    if (!vertexBuffer || shown.count == 0)
        return;
    GfxDevice& device = *renderer.GetDevice();
    // One triangle per record, so a record has to be three vertices of kGeometryStride, 96 bytes.
    const uint32_t triangles = uint32_t(shown.count);
    if (renderer.currentVertexFormat != kGeometryFormat) {
        device.SetFVF(kGeometryFormat);
        renderer.currentVertexFormat = kGeometryFormat;
    }
    if (!material.lit) {
        device.SetMaterial(material.material);
        // Without this, a shader left bound by an earlier draw would process these triangles.
        renderer.UnbindEffect();
        device.SetStreamSource(0, vertexBuffer, 0, kGeometryStride);
        device.DrawPrimitive(GfxPrimitive::TriangleList, 0, triangles);
        return;
    }

    // The flag must be set before SelectEffect, which copies it into currentEffectVertexShader;
    // UnbindEffect relies on that copy to drop the vertex shader. A null answer is asked for again
    // at the next draw.
    if (!effect) {
        effect = renderer.GetEffect(kLightingEffectFile, kEffectIdLightning);
        if (effect)
            effect->vertexShaderFlag = 1;
    }
    // Unlike SetupEffect, a missing shader does not fall back to the fixed pipeline: the batch is
    // not drawn.
    if (!effect || !effect->effect)
        return;
    renderer.SelectEffect(*effect);
    const NX_CPtrArray& lights = *renderer.lights;
    // The terms below read lights 0 and 1, so with fewer than two nothing is drawn.
    if (lights.GetCount() < 2)
        return;
    const GfxLight& light0 = lights.Get<NX_CLight>(0)->light;
    const GfxLight& light1 = lights.Get<NX_CLight>(1)->light;
    const GfxMaterial& m = material.material;
    GfxEffect& shader = *effect->effect;
    shader.SetFloat(effect->Param(EffectParam::LightX), light0.position[0]);
    shader.SetFloat(effect->Param(EffectParam::LightY), light0.position[1]);
    shader.SetFloat(effect->Param(EffectParam::LightZ), light0.position[2]);
    // Just the red channels are used, which treats lights and materials as grey. Light diffuse
    // 0.5, material diffuse 0.8 and specular 0.25 give 2 x 0.5 x 0.8 x 1.25 = 1.
    shader.SetFloat(effect->Param(EffectParam::DirLight),
                    2.0f * light1.diffuse.r * m.diffuse.r * (m.specular.r + 1.0f));
    shader.SetFloat(effect->Param(EffectParam::Ambient), m.ambient.r * (light0.ambient.r + light1.ambient.r));
    shader.SetFloat(effect->Param(EffectParam::Diffuse), light0.diffuse.r * m.diffuse.r);
    shader.SetMatrix(effect->Param(EffectParam::WorldViewProjection), renderer.WorldViewProjection().m);
    uint32_t passes = 0;
    shader.Begin(&passes, kGfxEffectDontSaveState);
    // Only the first pass is drawn, whatever number Begin reports.
    shader.BeginPass(0);
    device.SetStreamSource(0, vertexBuffer, 0, kGeometryStride);
    device.DrawPrimitive(GfxPrimitive::TriangleList, 0, triangles);
    shader.EndPass();
    shader.End();
}
