/*
 * Sorts static level triangles into a grid of cells and, inside each cell, into batches by
 * material key. Adding, removing and hiding change the batches; UpdateGroupVisibility then
 * collects the batches of cells near the view, and DrawGroups draws what was collected, so it must
 * run after it. The cells own their batches, while the two visible lists only point at them. All
 * of this state hangs off the renderer's renderGroups.
 */
#include "engine/render/render_groups.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/matrix.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

// Visibility: a cell counts from its centre widened by this much in x and y,
// and from at least this depth in front of the eye.
constexpr float kCellReachXY = 240.0f;
constexpr float kCellDepthShift = 300.0f;
constexpr float kCellMinDepth = 600.0f;
constexpr float kViewMargin = 1.1f;
constexpr uint32_t kRebuildStatisticStep = 10000;

// Orders the batches by key, equal keys keeping their order.
void SortByKey(NX_CPtrArray& list) {
    for (int32_t i = 1; i < list.GetCount(); i++) {
        void* const moving = list.GetAt(i);
        const uint32_t key = static_cast<CGeometryBatch*>(moving)->key;
        int32_t j = i;
        for (; j > 0 && list.Get<CGeometryBatch>(j - 1)->key > key; j--)
            list.SetAt(j, list.GetAt(j - 1));
        list.SetAt(j, moving);
    }
}

}  // namespace

CRenderGroup::CRenderGroup(const Vec3& point) {
    // floor, unlike a cast to integer, also rounds negative coordinates down: were the size 100, x
    // = -30 would give -100 and the cell would span -100 to 0.
    minimum = {std::floor(point.x / kRenderGroupSizeXY) * kRenderGroupSizeXY,
               std::floor(point.y / kRenderGroupSizeXY) * kRenderGroupSizeXY,
               std::floor(point.z / kRenderGroupSizeZ) * kRenderGroupSizeZ};
    maximum = {minimum.x + kRenderGroupSizeXY, minimum.y + kRenderGroupSizeXY, minimum.z + kRenderGroupSizeZ};
    centre = {minimum.x + 0.5f * kRenderGroupSizeXY, minimum.y + 0.5f * kRenderGroupSizeXY,
              minimum.z + 0.5f * kRenderGroupSizeZ};
    batches = new NX_CPtrArray(64);
}

CRenderGroup::~CRenderGroup() {
    for (int32_t i = 0; i < batches->GetCount(); i++)
        delete batches->Get<CGeometryBatch>(i);
    delete batches;
}

// The lower bounds belong to the cell and the upper ones do not, so a point on a shared face lies
// in one cell only.
bool CRenderGroup::Contains(const Vec3& p) const {
    return minimum.x <= p.x && p.x < maximum.x && minimum.y <= p.y && p.y < maximum.y && minimum.z <= p.z &&
           p.z < maximum.z;
}

// Only the key is compared; the material is used just when a new batch has to be made. Null means
// the list could not take the new batch, which is then deleted.
CGeometryBatch* CRenderGroup::BatchFor(uint32_t key, const GeometryMaterial& material) {
    for (int32_t i = 0; i < batches->GetCount(); i++)
        if (batches->Get<CGeometryBatch>(i)->key == key)
            return batches->Get<CGeometryBatch>(i);
    auto* batch = new CGeometryBatch(material, key);
    if (!batches->Add(batch)) {
        delete batch;
        return nullptr;
    }
    return batch;
}

CRenderGroups::CRenderGroups()
    : cells(new NX_CPtrArray(64)), visibleOpaque(new NX_CPtrArray(128)), visibleTransparent(new NX_CPtrArray(128)) {}

CRenderGroups::~CRenderGroups() {
    for (int32_t i = 0; i < cells->GetCount(); i++)
        delete cells->Get<CRenderGroup>(i);
    delete cells;
    // These lists own nothing: the batches they name were deleted with their cells above.
    delete visibleOpaque;
    delete visibleTransparent;
}

CRenderGroup* CRenderGroups::CellFor(const Vec3& point) {
    for (int32_t i = 0; i < cells->GetCount(); i++)
        if (cells->Get<CRenderGroup>(i)->Contains(point))
            return cells->Get<CRenderGroup>(i);
    auto* cell = new CRenderGroup(point);
    if (!cells->Add(cell)) {
        delete cell;
        return nullptr;
    }
    return cell;
}

// Each call raises the counter first and returns the new value. Removing and hiding ignore tag 0,
// so triangles added under 0 cannot be reached by tag.
uint32_t CRenderer::NewBatchTag() { return ++renderGroups->tagCounter; }

void CRenderer::AddToBatches(const GeometryRecord* records, int32_t count, const GeometryMaterial* material,
                             uint32_t tag) {
    if (!records || !material || count <= 0)
        return;
    // One call has one material, so its key is computed once for all the triangles.
    const uint32_t key = GeometryMaterialKey(*material);
    for (int32_t i = 0; i < count; i++) {
        const GeometryVertex* v = records[i].vertices;
        // The centroid alone picks the cell, so a triangle that crosses a border is stored and
        // drawn once. It may reach outside its cell, which the visibility test has to allow for.
        const Vec3 centroid = {(v[0].position[0] + v[1].position[0] + v[2].position[0]) / 3.0f,
                               (v[0].position[1] + v[1].position[1] + v[2].position[1]) / 3.0f,
                               (v[0].position[2] + v[1].position[2] + v[2].position[2]) / 3.0f};
        // No cell holds a point that is not finite; each would make a cell of its own.
        if (!std::isfinite(centroid.x) || !std::isfinite(centroid.y) || !std::isfinite(centroid.z))
            continue;
        CRenderGroup* cell = renderGroups->CellFor(centroid);
        CGeometryBatch* batch = cell ? cell->BatchFor(key, *material) : nullptr;
        if (batch)
            batch->Add(records[i], tag);
    }
}

// Visits every batch, because one tag may be spread over many cells and materials. Batches left
// empty stay in place until DropEmptyGroups.
void CRenderer::RemoveTagFromBatches(uint32_t tag) {
    if (tag == 0)
        return;
    const NX_CPtrArray& cells = *renderGroups->cells;
    for (int32_t i = 0; i < cells.GetCount(); i++) {
        const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(i)->batches;
        for (int32_t j = 0; j < batches.GetCount(); j++)
            batches.Get<CGeometryBatch>(j)->RemoveTag(tag);
    }
}

void CRenderer::HideTagInBatches(uint32_t tag, uint32_t show) {
    if (tag == 0)
        return;
    const NX_CPtrArray& cells = *renderGroups->cells;
    for (int32_t i = 0; i < cells.GetCount(); i++) {
        const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(i)->batches;
        for (int32_t j = 0; j < batches.GetCount(); j++)
            batches.Get<CGeometryBatch>(j)->HideTag(tag, show);
    }
}

// Rebuilds dirty batches in all cells, in view or not. DrawGroups would otherwise rebuild each one
// when it first comes into view.
void CRenderer::RebuildBatches() {
    const NX_CPtrArray& cells = *renderGroups->cells;
    for (int32_t i = 0; i < cells.GetCount(); i++) {
        const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(i)->batches;
        for (int32_t j = 0; j < batches.GetCount(); j++)
            if (batches.Get<CGeometryBatch>(j)->Rebuild(*this))
                renderGroups->rebuildStatistic += kRebuildStatisticStep;
    }
}

void CRenderer::DropEmptyGroups() {
    NX_CPtrArray& cells = *renderGroups->cells;
    // Both loops run backwards because RemoveAtUnordered moves the last entry into the hole; that
    // entry has already been checked, so none is skipped.
    for (int32_t i = cells.GetCount() - 1; i >= 0; i--) {
        CRenderGroup* cell = cells.Get<CRenderGroup>(i);
        NX_CPtrArray& batches = *cell->batches;
        for (int32_t j = batches.GetCount() - 1; j >= 0; j--) {
            if (!batches.Get<CGeometryBatch>(j)->IsEmpty())
                continue;
            delete batches.Get<CGeometryBatch>(j);
            batches.RemoveAtUnordered(j);
        }
        if (batches.GetCount() == 0) {
            delete cell;
            cells.RemoveAtUnordered(i);
        }
    }
    // The frame's visible lists may name deleted batches; the next frame collects them again.
    renderGroups->visibleOpaque->RemoveAll();
    renderGroups->visibleTransparent->RemoveAll();
}

void CRenderer::UpdateGroupVisibility() {
    NX_CPtrArray& opaque = *renderGroups->visibleOpaque;
    NX_CPtrArray& transparent = *renderGroups->visibleTransparent;
    opaque.RemoveAll();
    transparent.RemoveAll();
    // Without a camera both lists stay empty and DrawGroups draws nothing.
    if (!camera)
        return;
    // Depth times t is half the height of the view at that depth, so the offsets below become
    // fractions of the half height. The x limit is wider by the screen's aspect ratio.
    const float t = std::tan(camera->fieldOfView * 0.5f);
    const float limitX = kViewMargin * float(screenWidth) / float(screenHeight);
    const Vec3 eye = camera->eye;
    const NX_CPtrArray& cells = *renderGroups->cells;
    for (int32_t i = 0; i < cells.GetCount(); i++) {
        const CRenderGroup* cell = cells.Get<CRenderGroup>(i);
        float dx = std::fabs(cell->centre.x - eye.x) - kCellReachXY;
        float dy = std::fabs(cell->centre.y - eye.y) - kCellReachXY;
        float dz = cell->centre.z - eye.z + kCellDepthShift;
        // A cell beside or behind the eye is tested as if 600 deep, which keeps the divisor
        // positive and keeps cells close to the eye. A centre 500 behind gives -200, raised to
        // 600.
        if (dz < kCellMinDepth)
            dz = kCellMinDepth;
        dx /= dz * t;
        dy /= dz * t;
        // With t = 1 and a centre 700 ahead, dz is 1000: a y offset of 1300 gives 1.06 and passes,
        // 1400 gives 1.16 and fails. Written as a negated test so that a NaN also skips the cell.
        if (!(dx <= limitX && dy <= kViewMargin))
            continue;
        const NX_CPtrArray& batches = *cell->batches;
        for (int32_t j = 0; j < batches.GetCount(); j++) {
            CGeometryBatch* batch = batches.Get<CGeometryBatch>(j);
            (batch->material.transparent ? transparent : opaque).Add(batch);
        }
    }
    SortByKey(opaque);
    SortByKey(transparent);
}

void CRenderer::DrawGroups() {
    CRenderGroups& groups = *renderGroups;
    // Batch vertices are already in world units, so no object's matrix may remain in force.
    world = MatrixIdentity();
    device->SetTransform(GfxTransform::World, world.m);
    // Meshes bind again after the batches' buffers.
    engine.rendererCacheMesh = nullptr;
    // Forces the first batch to set its texture and states even if its key equals the last one of
    // the previous frame, since other drawing may have changed them in between.
    groups.hasCurrentKey = 0;
    groups.rebuildStatistic = 0;
    for (NX_CPtrArray* list : {groups.visibleOpaque, groups.visibleTransparent}) {
        for (int32_t i = 0; i < list->GetCount(); i++) {
            CGeometryBatch* batch = list->Get<CGeometryBatch>(i);
            if (batch->shown.count == 0)
                continue;
            // Comes before the buffer test because the rebuild is what makes the buffer; a batch
            // still without one is passed over.
            if (batch->Rebuild(*this))
                groups.rebuildStatistic += kRebuildStatisticStep;
            if (!batch->vertexBuffer)
                continue;
            // The transparent flag is part of the hashed material, so batches with equal keys also
            // share their blend states and need no second setup.
            if (!groups.hasCurrentKey || batch->key != groups.currentKey) {
                groups.hasCurrentKey = 1;
                groups.currentKey = batch->key;
                ApplyTexture(batch->texture);
                if (batch->material.transparent)
                    SetRenderStates(kBlendAdd, 0, 0, 0);
                else
                    SetRenderStates(kBlendSolid, 0, 1, 1);
            }
            batch->Draw(*this);
        }
    }
}
