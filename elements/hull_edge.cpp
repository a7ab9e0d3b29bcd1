/*
 * Sweeps a hull's profile along one edge and hands the triangles to the renderer's batches under a
 * shared tag. BuildMesh scales the profile to the hull's sizes, lays it out as a grid of slices
 * between two mitred ends, then cuts the grid into triangles slot by slot. It reads the neighbour
 * normals that CHullNode::ComputeVectors stores on the node, so that call has to come first. In
 * return it leaves slice 0 on the node, where the height queries of CHullNode find it.
 */
#include "elements/hull_edge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "elements/hull.h"
#include "engine/maths/angle.h"
#include "engine/render/renderer.h"

namespace {

constexpr int32_t kMinSlices = 2;
constexpr int32_t kMaxSlices = 127;
// The edge mesh draws material slots 0..4.
constexpr uint32_t kMeshSlots = 5;

// One turn either way is enough, since the callers pass atan2 results, which lie within -pi..pi:
// -0.5 becomes about 5.78.
float WrapAngle(float angle) {
    if (angle < 0.0f)
        angle += kTwoPi;
    if (angle >= kTwoPi)
        angle -= kTwoPi;
    return angle;
}

// The mitre of one end, from the outward normal of the edge that meets it,
// in the edge's frame: (m, -1) points out along both edges' offsets.
float Mitre(Vec3 neighbourNormal, float edgeAngle) {
    // In the edge's frame its own outward normal is (0, -1). A neighbour in line gives sx 0 and
    // mitre 0; one at a right angle with normal (-1, 0) gives -1 / 1 = -1, a 45 degree cut.
    Vec2Rotate(neighbourNormal, -edgeAngle);
    const float sx = neighbourNormal.x;
    const float sy = neighbourNormal.y - 1.0f;
    // An edge that doubles back on its neighbour has no mitre: its end stays square.
    if (std::fabs(sy) < 1e-6f)
        return 0.0f;
    return sx / -sy;
}

// The whole units of a length; one beyond an int's range (a size that
// escaped its range) counts as the largest, one that is not a number as 0.
int32_t WholeUnits(float value) {
    if (!(value > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31, so the cast stays within int32_t.
    return value < 2147483520.0f ? int32_t(value) : std::numeric_limits<int32_t>::max();
}

GeometryVertex Vertex(const Vec3& position, const Vec3& normal, float u, float v) {
    GeometryVertex out;
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.normal[0] = normal.x;
    out.normal[1] = normal.y;
    out.normal[2] = normal.z;
    out.u = u;
    out.v = v;
    return out;
}

}  // namespace

int32_t HullEdgeSliceCount(float length, float segmentLength) {
    // With segments of 200, a length of 1000 gives 6 slices, while 100 gives 1.5 and is raised to
    // 2. BuildMesh divides by slices - 1, so it needs at least two.
    const float slices = length / segmentLength + 1.0f;
    // A length that is not a number would make no slices at all.
    if (!(slices >= float(kMinSlices)))
        return kMinSlices;
    if (slices >= float(kMaxSlices))
        return kMaxSlices;
    return int32_t(slices);
}

void RemoveTagFromBatches(uint32_t tag, uint32_t hidden) {
    CRenderer* renderer = GetRenderer();
    if (!renderer)
        return;
    // Removal takes only shown triangles.
    if (hidden)
        renderer->HideTagInBatches(tag, 1);
    renderer->RemoveTagFromBatches(tag);
}

bool CHullEdge::BuildMesh(CHull& hull, HullMeshScratch& scratch) {
    // Cleared before the early return, so a build that fails leaves no points of an older one on
    // the node.
    node->profilePoints.clear();
    const CHullStyle* style = hull.GetStyle();
    const std::vector<HullProfilePoint>& profile = hull.profile;
    if (!style || profile.empty())
        return false;
    const size_t steps = profile.size();
    const size_t columns = steps + 1;  // vertices across the profile

    const Vec3 origin = {node->GetPosition().x, node->GetPosition().y, 0.0f};
    const Vec3 edge = node->edgeVector;
    const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y);
    Vec3 d = length > 0.0f ? Vec3{edge.x / length, edge.y / length, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 left = {-d.y, d.x, 0.0f};
    const Vec3 outward = {d.y, -d.x, 0.0f};
    const int32_t slices = HullEdgeSliceCount(length, hull.segmentLength);
    const float edgeAngle = WrapAngle(std::atan2(d.y, d.x));
    const float m0 = Mitre(node->previousNormal, edgeAngle);
    const float m1 = Mitre(node->nextNormal, edgeAngle);

    // The profile's steps at this hull's sizes.
    const float thicknessScale = hull.thickness - style->baseThickness;
    // Steps that are not fixed multiply the excess over the base size: at thickness 80 over a base
    // of 50, a step with x 0.5 is 15 wide, and at the base itself it shrinks to nothing.
    const float heightScale = hull.height - style->baseHeight;
    scratch.stepLengths.resize(steps);
    scratch.stepAngles.resize(steps);
    scratch.walked.resize(columns);
    float whole = 0.0f;
    scratch.walked[0] = 0.0f;
    for (size_t k = 0; k < steps; ++k) {
        const HullProfilePoint& p = profile[k];
        const float dx = p.fixed ? p.x : p.x * thicknessScale;
        const float dy = p.fixed ? p.y : p.y * heightScale;
        scratch.stepLengths[k] = std::sqrt(dx * dx + dy * dy);
        // An upright step has angle pi/2 and so turn 0, facing straight outward; a level step
        // going inward has turn pi/2 and faces up.
        scratch.stepAngles[k] = WrapAngle(std::atan2(dy, dx)) - kPi * 0.5f;
        whole += scratch.stepLengths[k];
        scratch.walked[k + 1] = whole;
    }

    // The vertex grid, slice by slice; walls rise toward negative z.
    const float base = style->startHeight + hull.verticalShift;
    scratch.positions.resize(size_t(slices) * columns);
    for (int32_t s = 0; s < slices; ++s) {
        const float t = float(s) / float(slices - 1);
        // The mitre blends from one end to the other. With length 400, mitres -1 and 1 and a point
        // 10 outward, three slices put it at -10, 200 and 410 along the edge.
        const float offsetX = m0 + t * (m1 - m0);
        float x = style->startX;
        float h = -1.0f;
        for (size_t k = 0; k < columns; ++k) {
            if (k > 0) {
                const HullProfilePoint& p = profile[k - 1];
                x += p.fixed ? p.x : p.x * thicknessScale;
                h += p.fixed ? p.y : p.y * heightScale;
            }
            const float across = hull.horizontalShift + x;
            const float frameX = t * length + offsetX * across;
            const float frameY = -across;
            const float frameZ = -(h - base);
            scratch.positions[size_t(s) * columns + k] = {origin.x + d.x * frameX + left.x * frameY,
                                                          origin.y + d.y * frameX + left.y * frameY, frameZ};
        }
    }

    auto slotOf = [&](size_t k) { return k < steps ? profile[k].slot : profile[0].slot; };
    CRenderer* renderer = GetRenderer();
    bool added = false;
    // Without a renderer, tag or display mark no triangles are made, but the grid still feeds the
    // node's profile and the cap outline.
    if (renderer && batchTag && hull.GetDisplayMark()) {
        const int32_t slotCount = hull.GetSlotCount();
        for (uint32_t pass = 0; pass < kMeshSlots && int32_t(pass) < slotCount; ++pass) {
            const CHullTextureSet* set = hull.GetSlot(int32_t(pass)).set;
            if (!set || !set->visible)
                continue;
            // Integer division gives whole repeats, so the tiles stretch to fit: length 1000 over
            // tiles of 300 repeats 3 times. The inner max prevents a division by zero, the outer
            // one keeps at least one repeat.
            const float repeatsU = float(std::max(1, WholeUnits(length) / std::max(1, WholeUnits(set->tileWidth))));
            const float repeatsV = float(std::max(1, WholeUnits(whole) / std::max(1, WholeUnits(set->tileHeight))));
            auto u = [&](int32_t s) { return float(s) / float(slices - 1) * repeatsU; };
            auto v = [&](size_t k) { return whole > 0.0f ? (1.0f - scratch.walked[k] / whole) * repeatsV : 0.0f; };
            scratch.records.clear();
            for (size_t k = 0; k < steps; ++k) {
                if (slotOf(k) != pass)
                    continue;
                const float c = std::cos(scratch.stepAngles[k]);
                const float sn = std::sin(scratch.stepAngles[k]);
                const Vec3 normal = {outward.x * c, outward.y * c, -sn};
                for (int32_t s = 0; s + 1 < slices; ++s) {
                    const Vec3& p00 = scratch.positions[size_t(s) * columns + k];
                    const Vec3& p01 = scratch.positions[size_t(s) * columns + k + 1];
                    const Vec3& p10 = scratch.positions[size_t(s + 1) * columns + k];
                    const Vec3& p11 = scratch.positions[size_t(s + 1) * columns + k + 1];
                    // The two triangles of a grid cell meet along the p11-p00 diagonal and share
                    // the step's flat normal.
                    GeometryRecord a, b;
                    a.vertices[0] = Vertex(p01, normal, u(s), v(k + 1));
                    a.vertices[1] = Vertex(p11, normal, u(s + 1), v(k + 1));
                    a.vertices[2] = Vertex(p00, normal, u(s), v(k));
                    b.vertices[0] = Vertex(p11, normal, u(s + 1), v(k + 1));
                    b.vertices[1] = Vertex(p10, normal, u(s + 1), v(k));
                    b.vertices[2] = Vertex(p00, normal, u(s), v(k));
                    scratch.records.push_back(a);
                    scratch.records.push_back(b);
                }
            }
            if (scratch.records.empty())
                continue;
            renderer->AddToBatches(scratch.records.data(), int32_t(scratch.records.size()), &set->descriptor,
                                   batchTag);
            added = true;
        }
    }

    // Slice 0 is the profile at the node; doors and holes read it.
    node->profilePoints.assign(scratch.positions.begin(), scratch.positions.begin() + ptrdiff_t(columns));
    // Appended edge by edge, so the outline's order is the order of the builds. The clamp covers a
    // profile shorter than its third group end.
    if (style->cap)
        hull.capOutline.push_back(scratch.positions[std::min<size_t>(hull.groupEnds[2], columns - 1)]);
    return added;
}
