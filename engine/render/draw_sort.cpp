#include "engine/render/draw_sort.h"

#include <algorithm>
#include <cstring>

#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"

namespace {

const CTexture* TextureOf(const CGraphicObject* object) {
    return object->mesh ? object->mesh->texture : nullptr;
}

}  // namespace

bool DrawsBeforeByTexture(const CGraphicObject* a, const CGraphicObject* b) {
    const CTexture* ta = TextureOf(a);
    const CTexture* tb = TextureOf(b);
    if (!ta)
        return false;
    if (!tb)
        return true;
    return ta->id < tb->id;
}

bool DrawsBeforeByKey(const CGraphicObject* a, const CGraphicObject* b) {
    if (a->sortKey - b->sortKey > 0.1f)
        return true;
    if (b->sortKey - a->sortKey > 0.1f)
        return false;
    return DrawsBeforeByTexture(a, b);
}

bool DrawsBeforeByLayerKey(const CGraphicObject* a, const CGraphicObject* b) {
    if (a->sortKey != b->sortKey)
        return a->sortKey > b->sortKey;
    return DrawsBeforeByTexture(a, b);
}

bool DrawsBeforeByLayer(const CGraphicObject* a, const CGraphicObject* b) { return a->layer < b->layer; }

void SortDrawList(CGraphicObject** items, int32_t count, CGraphicObject** scratch,
                  bool (*before)(const CGraphicObject*, const CGraphicObject*)) {
    if (count < 2)
        return;
    // A list already in order (the common case frame to frame) costs one pass.
    int32_t descent = 1;
    while (descent < count && !before(items[descent], items[descent - 1]))
        descent++;
    if (descent == count)
        return;
    // Bottom-up merge sort with fixed run widths, so the pass count is bounded
    // by log2(count) even when the order is not transitive.
    CGraphicObject** from = items;
    CGraphicObject** to = scratch;
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t start = 0; start < count; start += 2 * width) {
            const int32_t mid = std::min(start + width, count);
            const int32_t end = std::min(start + 2 * width, count);
            // A right element goes first only when strictly before, so equal ones keep their order.
            int32_t i = start, j = mid, k = start;
            while (i < mid && j < end)
                to[k++] = before(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < end)
                to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != items)
        std::memcpy(items, from, sizeof(CGraphicObject*) * size_t(count));
}
