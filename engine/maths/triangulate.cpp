#include "engine/maths/triangulate.h"

#include <cmath>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/angle.h"
#include "engine/maths/segment.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/vector.h"

namespace {


// Direction of from -> to in [0, 2 pi).
float Heading(const Vec3& from, const Vec3& to) {
    const float angle = ArcTangent2(to.y - from.y, to.x - from.x);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

const Vec3& Corner(const NX_CPtrArray& corners, int32_t index) {
    return *static_cast<const Vec3*>(corners.GetAtWrapped(index));
}

// Every corner lies on the ray from the first through the second.
bool AllOnOneRay(const NX_CPtrArray& corners) {
    const Vec3& first = Corner(corners, 0);
    Vec3 e = Vec3Sub(Corner(corners, 1), first);
    Vec3Normalize(e);
    for (int32_t k = 2; k < corners.GetCount(); ++k) {
        Vec3 f = Vec3Sub(Corner(corners, k), first);
        Vec3Normalize(f);
        if (Vec3LengthSq(Vec3Sub(e, f)) > 0.01f)
            return false;
    }
    return true;
}

bool IsEar(const NX_CPtrArray& corners, int32_t i) {
    const int32_t count = corners.GetCount();
    const int32_t prev = (i + count - 1) % count;
    const int32_t next = (i + 1) % count;
    const int32_t next2 = (i + 2) % count;
    const Vec3& pPrev = Corner(corners, prev);
    const Vec3& p = Corner(corners, i);
    const Vec3& pNext = Corner(corners, next);

    // Convex (or straight) for a counter-clockwise outline.
    if (AngleDifference(Heading(pPrev, p), Heading(p, pNext)) < 0.0f)
        return false;
    if (next2 == prev)
        return true;  // the last triangle

    // The corner after next must not turn into the cut.
    const Vec3& pNext2 = Corner(corners, next2);
    const float c = Heading(pNext, pPrev);
    const float d = Heading(pNext, pNext2);
    const float e = Heading(p, pNext);
    if (AngleDifference(c, d) > 0.0f && AngleDifference(d, e) < 0.0f)
        return false;

    // The diagonal, shortened at both ends, crosses no edge that does not
    // end at one of its corners.
    Vec3 along = Vec3Sub(pNext, pPrev);
    Vec3Normalize(along);
    const Vec3 a = Vec3Add(pPrev, Vec3Scale(along, 0.001f));
    const Vec3 b = Vec3Sub(pNext, Vec3Scale(along, 0.001f));
    for (int32_t j = 0; j < count; ++j) {
        const int32_t j1 = (j + 1) % count;
        if (j == prev || j == next || j1 == prev || j1 == next)
            continue;
        if (SegmentsCross(a, b, Corner(corners, j), Corner(corners, j1)))
            return false;
    }
    return true;
}

// Three pool copies of the ear's corners; false, with nothing stored, when
// the pool (or the list) cannot take all three.
bool AppendTriangle(NX_CPtrArray& triangles, const Vec3& a, const Vec3& b, const Vec3& c) {
    if (!g_MemoryManager)
        return false;
    Vec3* copies[3] = {};
    const Vec3* sources[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        void* block = g_MemoryManager->Alloc(sizeof(Vec3));
        if (!block) {
            for (int m = 0; m < k; ++m)
                g_MemoryManager->Free(copies[m]);
            return false;
        }
        copies[k] = new (block) Vec3(*sources[k]);
    }
    for (int k = 0; k < 3; ++k) {
        if (triangles.Add(copies[k]))
            continue;
        // The list could not grow: take back this triangle's corners.
        for (int m = 0; m < k; ++m)
            triangles.RemoveAt(triangles.GetCount() - 1);
        for (Vec3* copy : copies)
            g_MemoryManager->Free(copy);
        return false;
    }
    return true;
}

void DeleteCorners(NX_CPtrArray& corners) {
    for (int32_t i = 0; i < corners.GetCount(); ++i)
        delete static_cast<Vec3*>(corners.GetAt(i));
    corners.RemoveAll();
}

}  // namespace

int32_t TriangulatePolygon(NX_CPtrArray& corners, NX_CPtrArray& triangles) {
    if (corners.GetCount() < 3 || AllOnOneRay(corners))
        return corners.GetCount();

    for (;;) {
        bool clipped = false;
        bool poolFailed = false;
        for (int32_t i = 0; i < corners.GetCount();) {
            if (!IsEar(corners, i)) {
                ++i;
                continue;
            }
            const int32_t count = corners.GetCount();
            if (!AppendTriangle(triangles, Corner(corners, i - 1), Corner(corners, i), Corner(corners, (i + 1) % count))) {
                poolFailed = true;
                break;
            }
            delete static_cast<Vec3*>(corners.GetAt(i));
            corners.RemoveAt(i);
            clipped = true;
            // The two corners that followed the clipped one wait for the next pass.
            i += 2;
        }
        if (poolFailed || (corners.GetCount() >= 3 && !clipped)) {
            LogMessagef("Aborted triangulation @ %d", int(corners.GetCount()));
            break;
        }
        if (corners.GetCount() < 3)
            break;
    }
    const int32_t left = corners.GetCount();
    DeleteCorners(corners);
    return left;
}
