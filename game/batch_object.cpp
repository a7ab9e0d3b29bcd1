#include "game/batch_object.h"

#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_batch.h"

CBatchObject::CBatchObject(uint32_t vertexFormat, CTexture* texture, uint32_t blendMode, uint32_t animatedTexture,
                           uint32_t startCapacity) {
    if (GetRenderer()) {
        batch = new CVertexBatch(vertexFormat, texture, blendMode, animatedTexture, startCapacity);
        // Ribbons and discs turn either way as they move; both faces must show.
        batch->GetMesh()->culling = 0;
    }
    object = new CGraphicObject(batch ? batch->GetMesh() : nullptr);
    // The vertices are in world space and span the level: the object stands
    // at the origin, where the renderer's distance cull would drop it.
    object->distanceCull = 0;
}

CBatchObject::~CBatchObject() {
    delete object;
    delete batch;
}

void CBatchObject::Reset() {
    if (batch)
        batch->Reset();
}

void CBatchObject::Append(const void* vertices, uint32_t vertexCount) {
    if (batch)
        batch->Append(vertices, vertexCount);
}

void* CBatchObject::Reserve(uint32_t vertexCount) { return batch ? batch->Reserve(vertexCount) : nullptr; }

void* CBatchObject::ReserveInDevice(uint32_t vertexCount) {
    return batch ? batch->ReserveInDevice(vertexCount) : nullptr;
}

void CBatchObject::Commit() {
    if (batch)
        batch->Commit();
}

uint32_t CBatchObject::GetUsedSize() const { return batch ? batch->usedSize : 0; }

void ApplyObjectEffect(CGraphicObject* object, const char* fileName, int32_t id) {
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(object, fileName, id);
}
