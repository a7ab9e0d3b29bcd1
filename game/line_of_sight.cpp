/*
 * Answers whether a straight path between two points is free of walls. IsLineClear tests the
 * centre line and then, for a long path in the wide form, two parallel side lines. CentreLineClear
 * checks each line against the hull edges and stops at the first crossing. No result is kept
 * between calls.
 */
#include "game/line_of_sight.h"

#include <cmath>

#include "engine/maths/segment.h"
#include "engine/physics/physics_level.h"
#include "engine/physics/physics_segment.h"

namespace {

constexpr float kShortPath = 80.0f;   // paths up to this long are tested on the centre line only
constexpr float kSideOffset = 10.0f;  // half the width of the wide test
constexpr float kEndPull = 40.0f;     // side lines start and end this far inside the path

bool CentreLineClear(const NX_IPhysicsLevel& level, const Vec3& from, const Vec3& to) {
    for (int32_t h = 0; h < level.GetHullCount(); ++h) {
        if (!level.GetHullSolid(h))
            continue;
        for (int32_t e = 0; e < level.GetHullEdgeCount(h); ++e) {
            const CPhysicsSegment* edge = level.GetHullEdge(h, e);
            if (!edge || edge->collisionMode == 0)
                continue;
            if (SegmentIntersection(from, to, edge->position, edge->End()))
                return false;
        }
    }
    return true;
}

}  // namespace

uint32_t CNavMap::IsLineClear(const NX_IPhysicsLevel* level, const Vec3& from, const Vec3& to, uint32_t narrow) {
    if (!level)
        return 1;
    if (!CentreLineClear(*level, from, to))
        return 0;
    if (narrow)
        return 1;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Side lines lose 40 at both ends, so at 80 or less nothing would be left of them. Returning
    // here also keeps a zero length out of the divisions below.
    if (length <= kShortPath)
        return 1;
    const float ux = dx / length, uy = dy / length;
    // From (0, 0) to (100, 0) the left line runs from (40, -10) to (60, -10), the right one from
    // (40, 10) to (60, 10).
    const Vec3 side{uy * kSideOffset, -ux * kSideOffset, 0.0f};
    const Vec3 pull{ux * kEndPull, uy * kEndPull, 0.0f};
    const Vec3 leftFrom{from.x + side.x + pull.x, from.y + side.y + pull.y, from.z};
    const Vec3 leftTo{to.x + side.x - pull.x, to.y + side.y - pull.y, to.z};
    if (!CentreLineClear(*level, leftFrom, leftTo))
        return 0;
    const Vec3 rightFrom{from.x - side.x + pull.x, from.y - side.y + pull.y, from.z};
    const Vec3 rightTo{to.x - side.x - pull.x, to.y - side.y - pull.y, to.z};
    return CentreLineClear(*level, rightFrom, rightTo) ? 1 : 0;
}
