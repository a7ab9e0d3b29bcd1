/*
 * Cuts triangles down with a work list that grows while it is walked: a triple that is short
 * enough moves to the output, a longer one is halved, one half taking its place and the other
 * joining the end. The caller's list is emptied only once both working copies are complete. The
 * halves share a midpoint and a corner by value but not by pointer, so each position can be freed
 * on its own.
 */
#include "engine/render/subdivide_triangles.h"

#include <cmath>

#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"

namespace {

// Work-list growth, in pointers.
constexpr int32_t kWorkGrowStep = 1024;

float EdgeLengthSq2D(const float* a, const float* b) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    return dx * dx + dy * dy;
}

float* NewPosition(float x, float y, float z) {
    auto* p = g_MemoryManager ? static_cast<float*>(g_MemoryManager->Alloc(3 * sizeof(float))) : nullptr;
    if (p) {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    return p;
}

void FreePosition(float* p) {
    if (p && g_MemoryManager)
        g_MemoryManager->Free(p);
}

}  // namespace

void SubdivideTriangles(NX_CPtrArray* vertices, float maxLength) {
    // Written as a negated comparison so that a NaN length is turned away as well.
    if (!vertices || !(maxLength > 0.0f))
        return;
    const float maxSq = maxLength * maxLength;
    // An incomplete last triple stays out of the work, which appends whole triangles.
    const int32_t whole = vertices->GetCount() - vertices->GetCount() % 3;
    NX_CPtrArray rest(4);
    NX_CPtrArray work(kWorkGrowStep);
    for (int32_t i = 0; i < vertices->GetCount(); i++)
        if (!(i < whole ? work : rest).Add(vertices->GetAt(i)))
            return;  // the list stays as it was
    vertices->RemoveAll();

    int32_t i = 2;
    while (i < work.GetCount()) {
        float* a = work.Get<float>(i - 2);
        float* b = work.Get<float>(i - 1);
        float* c = work.Get<float>(i);
        const float ab = EdgeLengthSq2D(a, b), bc = EdgeLengthSq2D(b, c), ca = EdgeLengthSq2D(c, a);
        // A coordinate that is not finite would be split for ever.
        const bool finite = std::isfinite(ab + bc + ca) && std::isfinite(a[2] + b[2] + c[2]);
        if (!finite || (ab < maxSq && bc < maxSq && ca < maxSq)) {
            vertices->Add(a);
            vertices->Add(b);
            vertices->Add(c);
            i += 3;
            continue;
        }
        // The longest edge from a to b.
        if (ca >= ab && ca >= bc) {
            // Both branches rotate the corners without mirroring them, so the winding survives:
            // (a, b, c) becomes (c, a, b) here and (b, c, a) below.
            float* t = a;
            a = c;
            c = b;
            b = t;
        } else if (bc > ab) {
            float* t = a;
            a = b;
            b = c;
            c = t;
        }
        const float mx = (a[0] + b[0]) * 0.5f, my = (a[1] + b[1]) * 0.5f, mz = (a[2] + b[2]) * 0.5f;
        float* m = NewPosition(mx, my, mz);
        float* mCopy = NewPosition(mx, my, mz);
        float* cCopy = NewPosition(c[0], c[1], c[2]);
        const int32_t before = work.GetCount();
        // The triple at i is still untouched here, so a failure only has to cut the list back to
        // its old length and free the new positions.
        if (!m || !mCopy || !cCopy || !work.Add(mCopy) || !work.Add(b) || !work.Add(cCopy)) {
            while (work.GetCount() > before)
                work.RemoveAt(work.GetCount() - 1);
            FreePosition(m);
            FreePosition(mCopy);
            FreePosition(cCopy);
            break;
        }
        // i stays put, so this half is measured again next. With maxLength 7, (0,0), (8,0), (0,6)
        // is first cut at (4,3); the half that keeps the side of 8 is cut again at (4,0), giving
        // three triangles.
        work.SetAt(i - 2, a);
        work.SetAt(i - 1, m);
        work.SetAt(i, c);
    }
    // What a failure left unreached goes out as it came.
    for (int32_t k = i - 2; k < work.GetCount(); k++)
        vertices->Add(work.GetAt(k));
    for (int32_t k = 0; k < rest.GetCount(); k++)
        vertices->Add(rest.GetAt(k));
}
