/*
 * Turns a closed polygon of corner nodes into swept edge meshes, an optional cap and static
 * collision segments, and tests points against it. BuildGeometry comes first: it refreshes node
 * vectors, winding and profile, then lets the edges build their meshes. Rebuild consumes
 * capOutline, cuts in the hulls that link here and clears dirty. Changes to nodes or links set
 * dirty on this hull or the linked one instead of rebuilding at once. The winding flag is shared
 * by the point test, the cap, hole merging and the editor's node colours.
 */
#include "elements/hull.h"

#include <algorithm>
#include <cmath>

#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/memory_manager.h"
#include "engine/maths/segment.h"
#include "engine/maths/triangulate.h"
#include "engine/render/renderer.h"
#include "engine/render/subdivide_triangles.h"
#include "game/edit_mode.h"
#include "game/levelstate.h"
#include "game/shape_batch.h"
#include "script/game/script_renderer.h"

namespace {

// Consecutive nodes closer than this are one point.
constexpr float kCoincidentDistance = 0.025f;
// Squared difference of two unit directions below which they are one.
constexpr float kSameDirection = 0.01f;
// The far ends of the point tests' rays, outside every level.
constexpr Vec3 kTestPointFar = {-20001.5f, -500001.5f, 0.0f};
constexpr Vec3 kOutlineFar = {-100000.0f, 100000.0f, 0.0f};
// Sizes within their ranges split a profile step into at most about 30
// pieces; the bound only keeps a size that escaped them from making a mesh
// of millions of vertices.
constexpr uint32_t kMaxExtraProfilePoints = 255;
// A hole's points lie on the level plane within this.
constexpr float kHolePlaneTolerance = 0.1f;
// A bridge to a hole is tested shortened by this at both ends.
constexpr float kBridgeInset = 0.5f;
// Outline width per unit of camera height, and its range.
constexpr float kOutlineWidthPerHeight = 0.005625f;
// A camera height of 800 gives a width of 4.5; the minimum applies below about 267 and the maximum
// above about 1244.
constexpr float kOutlineWidthMin = 1.5f;
constexpr float kOutlineWidthMax = 7.0f;
constexpr float kLinkColour[4] = {0.975f, 0.23f, 0.23f, 1.0f};

CLevelGeometry* CurrentGeometry() { return g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr; }

CHull* FindHull(uint32_t hullId) { return g_CurrentLevelstate ? g_CurrentLevelstate->FindHullById(hullId) : nullptr; }

void DirtyHull(uint32_t hullId) {
    if (CHull* other = FindHull(hullId))
        other->dirty = 1;
}

// Whether the segment a-b crosses an edge of the closed polygon.
bool CrossesOutline(const Vec3& a, const Vec3& b, const std::vector<Vec3>& outline) {
    const size_t count = outline.size();
    for (size_t i = 0; i < count; ++i)
        if (SegmentsCross(a, b, outline[i], outline[(i + 1) % count]))
            return true;
    return false;
}

}  // namespace

// Even-odd rule: one crossing means inside, two mean the ray went in and out again. The modulo
// joins the last point to the first; an empty outline never reaches it and gives false.
bool PointInOutline(const Vec3& point, const std::vector<Vec3>& outline) {
    uint32_t crossings = 0;
    for (size_t i = 0; i < outline.size(); ++i)
        if (SegmentsCross(point, kOutlineFar, outline[i], outline[(i + 1) % outline.size()]))
            ++crossings;
    return crossings & 1;
}

// Compares edges pairwise. An outline lying wholly inside the other crosses nothing and gives
// false, so MergeHoleIntoCap tests containment separately.
bool OutlinesCross(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (CrossesOutline(a[i], a[(i + 1) % a.size()], b))
            return true;
    return false;
}

CHull::CHull(uint32_t hullId) : id(hullId) {
    elementType = kElementTypeWall;
    if (CRenderer* renderer = GetRenderer()) {
        batchTag = renderer->NewBatchTag();
        edgeTag = renderer->NewBatchTag();
    }
    // A new hull is a platform of Shiny Light Blue on an opaque grid, as laid.
    style = g_HullResources ? g_HullResources->GetStyle(0) : nullptr;
    styleIndex = 0;
    if (style) {
        SetSlot(0, kHullMaterialShiny, kHullColourLightBlue);
        // This becomes the last slot, the one BuildCap takes the cap's texture set from.
        SetSlot(1, kHullMaterialGrid, kHullColourOpaque);
    }
}

CHull::~CHull() {
    // The edges were made from the nodes, so they are deleted before them.
    FreeGeometry();
    FreeNodes();
}

void CHull::Mark() {
    if (!inChange && !presetHolder)
        dirty = 1;
}

void CHull::SetSlot(int32_t slot, int32_t material, int32_t colour) {
    if (slot < 0)
        return;
    // Growing fills skipped slots with a default that has a null set: SetSlot(3, ...) on an empty
    // list makes four entries, and slots 0 to 2 have no texture set yet. The list never shrinks
    // here.
    if (size_t(slot) >= slots.size())
        slots.resize(size_t(slot) + 1, HullSlot{kHullMaterialShiny, kHullColourLightBlue, nullptr});
    CHullTextureSet* set = g_HullResources ? g_HullResources->GetTextureSet(material, colour) : nullptr;
    slots[size_t(slot)] = {material, colour, set};
}

void CHull::RemoveMeshes() {
    for (int32_t i = 0; i < edges.GetCount(); ++i)
        delete edges.Get<CHullEdge>(i);
    edges.RemoveAll();
    // The edge meshes share one tag, so a single call removes them together. The two record flags
    // skip this work when nothing was sent under a tag.
    if (edgesHaveRecords)
        RemoveTagFromBatches(edgeTag, hidden);
    if (capHasRecords)
        RemoveTagFromBatches(batchTag, hidden);
    edgesHaveRecords = 0;
    capHasRecords = 0;
}

// Leaves the nodes in place but empties their profile points, so until those are filled again
// MergeHoleIntoCap refuses this hull as a hole.
void CHull::FreeGeometry() {
    RemoveMeshes();
    capOutline.clear();
    for (int32_t i = 0; i < collisionSegments.GetCount(); ++i)
        delete collisionSegments.Get<CPhysicsSegment>(i);
    collisionSegments.RemoveAll();
    for (int32_t i = 0; i < nodes.GetCount(); ++i)
        nodes.Get<CHullNode>(i)->profilePoints.clear();
}

void CHull::FreeNodes() {
    for (int32_t i = 0; i < nodes.GetCount(); ++i)
        delete nodes.Get<CHullNode>(i);
    nodes.RemoveAll();
}

CHullNode* CHull::AddNode(float x, float y) {
    CHullNode* node = new CHullNode(this, x, y);
    if (!nodes.Add(node)) {
        delete node;
        return nullptr;
    }
    dirty = 1;
    return node;
}

// The new node lies halfway to the next one, so (0, 0) and (10, 4) give (5, 2). For the last node
// the next one is the first, and the new node goes to the end of the list.
CHullNode* CHull::InsertNodeAfter(CHullNode* node) {
    const int32_t count = nodes.GetCount();
    int32_t at = -1;
    for (int32_t i = 0; i < count && at < 0; ++i)
        if (nodes.GetAt(i) == node)
            at = i;
    if (at < 0)
        return nullptr;
    const Vec3& from = node->GetPosition();
    const Vec3& to = nodes.Get<CHullNode>((at + 1) % count)->GetPosition();
    CHullNode* middle = new CHullNode(this, from.x + (to.x - from.x) * 0.5f, from.y + (to.y - from.y) * 0.5f);
    if (!nodes.InsertAt(middle, at + 1)) {
        delete middle;
        return nullptr;
    }
    dirty = 1;
    return middle;
}

CHullNode* CHull::PrevNode(const CHullNode* node) const {
    const int32_t count = nodes.GetCount();
    // Adding count before the modulo keeps the index from going negative: with four nodes, index 0
    // gives 3.
    for (int32_t i = 0; i < count; ++i)
        if (nodes.GetAt(i) == node)
            return nodes.Get<CHullNode>((i + count - 1) % count);
    return nullptr;
}

// The nodes keep the vectors of the old order until ComputeNodeVectors runs. UpdateWinding turns
// the order back if the style wants the other winding.
void CHull::ReverseNodes() {
    for (int32_t i = 0, j = nodes.GetCount() - 1; i < j; ++i, --j)
        nodes.Swap(i, j);
    dirty = 1;
}

uint32_t CHull::FindCoincidentNodes(CHullNode** first, CHullNode** second) const {
    const int32_t count = nodes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CHullNode* a = nodes.Get<CHullNode>(i);
        CHullNode* b = nodes.Get<CHullNode>((i + 1) % count);
        const float dx = b->GetPosition().x - a->GetPosition().x;
        const float dy = b->GetPosition().y - a->GetPosition().y;
        // A single node is its own neighbour at distance 0, so it must not count as a pair.
        // Squared distances avoid the root, and z is ignored.
        if (count > 1 && dx * dx + dy * dy < kCoincidentDistance * kCoincidentDistance) {
            if (first)
                *first = a;
            if (second)
                *second = b;
            return 1;
        }
    }
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    return 0;
}

uint32_t CHull::Link(uint32_t hullId) {
    if (IsLinked(hullId))
        return 0;
    links.push_back(hullId);
    // The hole shows up in the other hull's cap, so that hull is marked and not this one.
    DirtyHull(hullId);
    return 1;
}

uint32_t CHull::Unlink(uint32_t hullId) {
    uint32_t removed = 0;
    // Walking backwards lets erase shift only entries that were already visited.
    for (size_t i = links.size(); i-- > 0;) {
        if (hullId != kAllHullLinks && links[i] != hullId)
            continue;
        DirtyHull(links[i]);
        links.erase(links.begin() + ptrdiff_t(i));
        removed = 1;
    }
    return removed;
}

uint32_t CHull::IsLinked(uint32_t hullId) const {
    return std::find(links.begin(), links.end(), hullId) != links.end() ? 1u : 0u;
}

// Replaces the other hull's list, dropping repeated ids, and marks the linked hulls because their
// caps now have to take in the other hull as a hole.
void CHull::CopyLinks(CHull& other) const {
    other.links.clear();
    for (uint32_t linked : links) {
        if (other.IsLinked(linked))
            continue;
        other.links.push_back(linked);
        DirtyHull(linked);
    }
}

void CHull::SetHidden(uint32_t isHidden) {
    // Reduced to 0 or 1 so that the comparison below sees two different nonzero values as the same
    // state.
    isHidden = isHidden ? 1 : 0;
    if (isHidden == hidden)
        return;
    hidden = isHidden;
    CRenderer* renderer = GetRenderer();
    // The renderer's second argument is the opposite of hidden: 0 hides the tag's records and 1
    // shows them. BuildGeometry and BuildCap pass 0 for the same reason when they add records to a
    // hidden hull.
    if (renderer && capHasRecords)
        renderer->HideTagInBatches(batchTag, hidden ? 0 : 1);
    if (renderer && edgesHaveRecords)
        renderer->HideTagInBatches(edgeTag, hidden ? 0 : 1);
    for (int32_t i = 0; i < edges.GetCount(); ++i)
        edges.Get<CHullEdge>(i)->hidden = hidden;
}

void CHull::SetDisplayMark(uint32_t mark) {
    // BuildCap makes no cap while the mark is 0, so a changed mark needs a rebuild to add or
    // remove it.
    if (mark != displayMark)
        dirty = 1;
    displayMark = mark;
}

// Reads the stored edge vectors, which must match the current node order and positions. For a
// square from (0, 0) to (100, 100), the point (50, 50) gives one crossing: the result is 1 with
// winding clear and 0 with it set.
uint32_t CHull::TestPoint(const Vec3& point) const {
    uint32_t crossings = 0;
    const int32_t count = nodes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const CHullNode* node = nodes.Get<CHullNode>(i);
        const Vec3& start = node->GetPosition();
        const Vec3 end = {start.x + node->edgeVector.x, start.y + node->edgeVector.y, 0.0f};
        if (SegmentsCross(point, kTestPointFar, start, end))
            ++crossings;
    }
    const uint32_t isInside = crossings & 1;
    return winding ? 1 - isInside : isInside;
}

void CHull::ComputeNodeVectors() {
    const int32_t count = nodes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        // Passes the previous node and the next two, wrapping round: in a hull of four, node 3
        // gets nodes 2, 0 and 1.
        nodes.Get<CHullNode>(i)->ComputeVectors(*nodes.Get<CHullNode>((i + count - 1) % count),
                                                *nodes.Get<CHullNode>((i + 1) % count),
                                                *nodes.Get<CHullNode>((i + 2) % count));
    }
}

void CHull::UpdateWinding() {
    // Twice the area, negative for a counter-clockwise polygon; fixed order.
    float sum = 0.0f;
    const int32_t count = nodes.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& a = nodes.Get<CHullNode>(i)->GetPosition();
        const Vec3& b = nodes.Get<CHullNode>((i + 1) % count)->GetPosition();
        // The counter-clockwise square (0, 0), (1, 0), (1, 1), (0, 1) sums to -2, so winding
        // becomes 1.
        sum += (b.x - a.x) * (b.y + a.y);
    }
    winding = sum < 0.0f ? 1 : 0;
    // A sum of exactly 0 has no direction, so the order is left alone. After a reversal the
    // vectors must be computed again, since each node now has a different successor.
    if (style && winding != style->wantedWinding && sum != 0.0f) {
        for (int32_t i = 0, j = count - 1; i < j; ++i, --j)
            nodes.Swap(i, j);
        ComputeNodeVectors();
        winding = style->wantedWinding;
    }
}

// Uses the scaled step only to decide how finely to cut; the pieces are stored unscaled. Height
// and thickness therefore affect the number of points here but not their values.
void CHull::CopyProfile() {
    profile.clear();
    if (!style)
        return;
    for (int32_t g = 0; g < kHullGroupEndCount; ++g)
        groupEnds[g] = style->groupEnds[g];
    const float thicknessScale = thickness - style->baseThickness;
    const float heightScale = height - style->baseHeight;
    for (size_t k = 0; k < style->profile.size(); ++k) {
        const HullProfilePoint& p = style->profile[k];
        const float x = p.fixed ? p.x : p.x * thicknessScale;
        const float y = p.fixed ? p.y : p.y * heightScale;
        const float length = std::sqrt(x * x + y * y);
        // A long step is cut into equal pieces no longer than the segment length.
        const float pieces = length > segmentLength ? length / segmentLength : 0.0f;
        // A step of 500 with pieces of 200 gives 2.5, so 2 extra points and three pieces of about
        // 167. The bound is compared as a float because converting a value too large for uint32_t
        // is undefined.
        const uint32_t extra = pieces < float(kMaxExtraProfilePoints) ? uint32_t(pieces) : kMaxExtraProfilePoints;
        const float share = 1.0f / float(extra + 1);
        for (uint32_t n = 0; n <= extra; ++n)
            profile.push_back({p.x * share, p.y * share, p.fixed, p.slot});
        // Compares with the style's own ends, not the grown ones. If step 3 gains 2 points, an end
        // of 4 becomes 6 while an end of 3 stays.
        for (int32_t g = 0; g < kHullGroupEndCount; ++g)
            if (k < style->groupEnds[g])
                groupEnds[g] += extra;
    }
}

bool CHull::IsPolygonUsable() const {
    const int32_t count = nodes.GetCount();
    if (count < 3 || FindCoincidentNodes(nullptr, nullptr))
        return false;
    const Vec3& first = nodes.Get<CHullNode>(0)->GetPosition();
    Vec3 e = Vec3Sub(nodes.Get<CHullNode>(1)->GetPosition(), first);
    e.z = 0.0f;
    Vec3Normalize(e);
    // All nodes on one line through the first: on its ray, or (a polygon of
    // no area, which no mesh or cap can be made of) on the opposite one.
    for (int32_t k = 2; k < count; ++k) {
        Vec3 f = Vec3Sub(nodes.Get<CHullNode>(k)->GetPosition(), first);
        f.z = 0.0f;
        Vec3Normalize(f);
        const bool same = Vec3LengthSq(Vec3Sub(e, f)) <= kSameDirection;
        const bool opposite = Vec3LengthSq(Vec3Add(e, f)) <= kSameDirection;
        if (!same && !opposite)
            return true;
    }
    return false;
}

void CHull::BuildGeometry() {
    invalid = 0;
    ComputeNodeVectors();
    UpdateWinding();
    CopyProfile();
    // Removed before the polygon is checked, so a hull that has become unusable does not keep
    // showing its old mesh.
    RemoveMeshes();

    if (!style || !IsPolygonUsable()) {
        // Rebuild returns at once while this is set, so dirty stays as it was.
        invalid = 1;
        return;
    }
    // Has to be empty before the edges build, or points of an earlier build would stay in the
    // cap's polygon.
    capOutline.clear();
    HullMeshScratch scratch;
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        CHullEdge* edge = new CHullEdge(nodes.Get<CHullNode>(i), hidden, edgeTag);
        if (!edges.Add(edge)) {
            delete edge;
            continue;
        }
        if (edge->BuildMesh(*this, scratch))
            edgesHaveRecords = 1;
    }
    // The records just sent under the edge tag have to be hidden separately, because SetHidden
    // does nothing when the state has not changed.
    if (edgesHaveRecords && hidden)
        if (CRenderer* renderer = GetRenderer())
            renderer->HideTagInBatches(edgeTag, 0);
}

// Needs a fresh BuildGeometry. Called again without one, it finds capOutline empty and leaves the
// existing cap, but still remakes the collision segments. Hulls that form holes need their profile
// points by this time.
void CHull::Rebuild() {
    if (invalid)
        return;
    BuildCap();
    capOutline.clear();
    RebuildCollisionSegments();
    dirty = 0;
}

void CHull::BuildCap() {
    CRenderer* renderer = GetRenderer();
    const CHullTextureSet* set = slots.empty() ? nullptr : slots.back().set;
    if (!renderer || !g_MemoryManager || !style || !style->cap || capOutline.size() < 3 || !set || !set->visible ||
        !displayMark)
        return;
    // With winding clear the nodes run clockwise. An outline in node order is turned round here,
    // to run against the hole points, which MergeHoleIntoCap makes clockwise.
    if (!winding)
        std::reverse(capOutline.begin(), capOutline.end());
    if (CLevelGeometry* geometry = CurrentGeometry()) {
        // Links are stored on the hole's side, so the level's hulls are searched for those naming
        // this id. Each hole is cut into the outline left by the previous one, and a hole that
        // cannot be merged is left out.
        for (int32_t i = 0; i < geometry->hulls.GetCount(); ++i) {
            const CHull* other = geometry->hulls.Get<CHull>(i);
            if (other != this && other->IsLinked(id))
                MergeHoleIntoCap(*other);
        }
    }

    NX_CPtrArray corners(int32_t(capOutline.size()));
    for (const Vec3& p : capOutline)
        corners.Add(new Vec3(p));
    // A simple polygon of n corners gives n - 2 triangles, so 8 corners need 18 entries and 24 are
    // reserved; subdivision comes afterwards.
    NX_CPtrArray triangles(int32_t(capOutline.size()) * 3);
    TriangulatePolygon(corners, triangles);
    // Corners the triangulation left (it stopped early) are still ours.
    for (int32_t i = 0; i < corners.GetCount(); ++i)
        delete static_cast<Vec3*>(corners.GetAt(i));
    SubdivideTriangles(&triangles, segmentLength);

    std::vector<GeometryRecord> records;
    records.reserve(size_t(triangles.GetCount() / 3));
    // The camera looks from negative z, as the width calculation in Draw shows, so this normal
    // points towards it.
    const Vec3 up = {0.0f, 0.0f, -1.0f};
    for (int32_t i = 0; i + 2 < triangles.GetCount(); i += 3) {
        const float* p0 = static_cast<const float*>(triangles.GetAt(i));
        const float* p1 = static_cast<const float*>(triangles.GetAt(i + 1));
        const float* p2 = static_cast<const float*>(triangles.GetAt(i + 2));
        // Every cap triangle turns the same way, so the cap faces up.
        const float turn = (p1[1] + p0[1]) * (p1[0] - p0[0]) + (p2[0] - p1[0]) * (p1[1] + p2[1]) +
                           (p0[0] - p2[0]) * (p0[1] + p2[1]);
        // The sign works as in UpdateWinding: (0, 0), (1, 0), (0, 1) gives -1 and is swapped to
        // clockwise. Only the local pointers change places, not the list entries.
        if (turn < 0.0f)
            std::swap(p0, p1);
        GeometryRecord record;
        const float* corner[3] = {p0, p1, p2};
        for (int c = 0; c < 3; ++c) {
            GeometryVertex& v = record.vertices[c];
            v.position[0] = corner[c][0];
            v.position[1] = corner[c][1];
            v.position[2] = corner[c][2];
            v.normal[0] = up.x;
            v.normal[1] = up.y;
            v.normal[2] = up.z;
            // Taken from world positions, so the tiling does not depend on the hull's shape or
            // origin: with a tile 256 wide, x = 512 gives u = 2.
            v.u = corner[c][0] / set->tileWidth;
            v.v = -corner[c][1] / set->tileHeight;
        }
        records.push_back(record);
    }
    // These points belong to the memory manager, unlike the corners above, which came from new.
    // They can go now because the records hold copies.
    for (int32_t i = 0; i < triangles.GetCount(); ++i)
        g_MemoryManager->Free(triangles.GetAt(i));
    if (records.empty())
        return;
    // Adds to whatever the tag already holds; the previous cap was taken out by RemoveMeshes in
    // BuildGeometry.
    renderer->AddToBatches(records.data(), int32_t(records.size()), &set->descriptor, batchTag);
    capHasRecords = 1;
    if (hidden)
        renderer->HideTagInBatches(batchTag, 0);
}

void CHull::RebuildCollisionSegments() {
    for (int32_t i = 0; i < collisionSegments.GetCount(); ++i)
        delete collisionSegments.Get<CPhysicsSegment>(i);
    collisionSegments.RemoveAll();
    // The old segments are already gone, so a hull in the editor or with collision off ends up
    // with none.
    if (g_EditMode || !collision)
        return;
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        const CHullNode* node = nodes.Get<CHullNode>(i);
        const Vec3 start = {node->GetPosition().x, node->GetPosition().y, 0.0f};
        CPhysicsSegment* segment = new CPhysicsSegment(start, node->edgeVector);
        if (!collisionSegments.Add(segment))
            delete segment;
    }
}

bool CHull::MergeHoleIntoCap(const CHull& hole) {
    const int32_t holeCount = hole.nodes.GetCount();
    if (holeCount < 3 || capOutline.size() < 3)
        return false;
    std::vector<Vec3> points;
    points.reserve(size_t(holeCount));
    for (int32_t i = 0; i < holeCount; ++i) {
        const CHullNode* node = hole.nodes.Get<CHullNode>(i);
        if (node->profilePoints.empty())
            return false;
        const Vec3 p = node->ProfileAt(0.0f);
        // Each hole corner must lie on the level plane and inside the outline, or the hole is
        // refused before anything changes.
        if (std::fabs(p.z) > kHolePlaneTolerance || !PointInOutline(p, capOutline))
            return false;
        points.push_back(p);
    }
    // Corners inside are not enough: a notch in a concave outline can reach across a hole edge
    // between two of them.
    if (OutlinesCross(capOutline, points))
        return false;
    if (hole.winding)
        std::reverse(points.begin(), points.end());

    // The first bridge from the outline to the hole that crosses neither.
    const size_t outlineCount = capOutline.size();
    // Takes the first bridge that fits, not the shortest. Both loops leave the outline untouched
    // until one is found.
    for (size_t i = 0; i < outlineCount; ++i) {
        for (size_t j = 0; j < points.size(); ++j) {
            const Vec3& a = capOutline[i];
            const Vec3& b = points[j];
            Vec3 along = Vec3Sub(b, a);
            along.z = 0.0f;
            Vec3Normalize(along);
            // The bridge starts and ends on the two polygons, so at full length it would touch
            // their edges there. A bridge from (0, 0) to (10, 0) is tested from 0.5 to 9.5.
            const Vec3 from = Vec3Add(a, Vec3Scale(along, kBridgeInset));
            const Vec3 to = Vec3Sub(b, Vec3Scale(along, kBridgeInset));
            if (CrossesOutline(from, to, capOutline) || CrossesOutline(from, to, points))
                continue;
            std::rotate(capOutline.begin(), capOutline.begin() + ptrdiff_t(i), capOutline.end());
            std::rotate(points.begin(), points.begin() + ptrdiff_t(j), points.end());
            std::vector<Vec3> merged;
            merged.reserve(outlineCount + points.size() + 2);
            // The result runs from outline point 0 across to the hole, once round it, back over
            // the same bridge and round the outline. Both bridge ends appear twice, so 4 outline
            // and 4 hole points become 10.
            merged.push_back(capOutline[0]);
            merged.insert(merged.end(), points.begin(), points.end());
            merged.push_back(points[0]);
            merged.insert(merged.end(), capOutline.begin(), capOutline.end());
            capOutline.swap(merged);
            return true;
        }
    }
    return false;
}

void CHull::Draw() {
    const int32_t count = nodes.GetCount();
    if (count < 3)
        return;
    CShapeBatch* shapes = g_ShapeBatch;
    if (g_EditMode) {
        // Refreshed each frame in the editor so that the marks and outline follow moved nodes.
        // This can also reverse the node order.
        ComputeNodeVectors();
        UpdateWinding();
        const CPreset* preset = g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetById(int32_t(presetId)) : nullptr;
        if (displayMark && preset) {
            // The node circle shows whether the hull collides and which side is inside.
            static constexpr float kObstacle[4] = {0.95f, 0.35f, 0.2f, 1.0f};
            static constexpr float kArea[4] = {0.3f, 0.9f, 0.35f, 1.0f};
            static constexpr float kNoCollision[4] = {0.6f, 0.6f, 0.6f, 1.0f};
            static constexpr float kMutation[4] = {1.0f, 0.1f, 0.1f, 1.0f};
            const float* colour = !collision ? kNoCollision : (winding ? kObstacle : kArea);
            const bool mutated = preset->IsMutation() != 0;
            for (int32_t i = 0; i < count; ++i) {
                const Vec3& p = nodes.Get<CHullNode>(i)->GetPosition();
                if (shapes)
                    shapes->AddCircle(p, 5.0f, colour[0], colour[1], colour[2], colour[3], 30);
                if (mutated)
                    PrintOnGameList("!", kAlignCentre, {p.x + 10.0f, p.y + 10.0f, 0.0f}, kAnchorWorld, 20.0f,
                                    kMutation);
            }
        }
    }
    // A nonzero outlineSwitch ends the drawing here; zero, or no level state, lets the outline
    // through.
    const bool outlinesOff = !g_CurrentLevelstate || g_CurrentLevelstate->outlineSwitch == 0;
    if (!outlinesOff || !displayMark || !style || !shapes)
        return;
    const CRenderer* renderer = GetRenderer();
    const float cameraZ = renderer ? renderer->GetCamera()->eye.z : 0.0f;
    const float width = std::clamp(-cameraZ * kOutlineWidthPerHeight, kOutlineWidthMin, kOutlineWidthMax);
    for (int32_t i = 0; i < count; ++i) {
        const CHullNode* node = nodes.Get<CHullNode>(i);
        const Vec3 start = {node->GetPosition().x, node->GetPosition().y, 0.0f};
        const Vec3& next = nodes.Get<CHullNode>((i + 1) % count)->GetPosition();
        const Vec3 end = {next.x, next.y, 0.0f};
        const float length = std::sqrt(node->edgeVector.x * node->edgeVector.x + node->edgeVector.y * node->edgeVector.y);
        // Also catches edges of zero length before the division below, since width is at least
        // 1.5. From three widths upwards, b cannot fall before a.
        if (length < 3.0f * width) {
            shapes->AddBox(start, end, width, style->editorColour);
            continue;
        }
        const Vec3 d = {node->edgeVector.x / length, node->edgeVector.y / length, 0.0f};
        const Vec3 a = Vec3Add(start, Vec3Scale(d, width));
        // With length 100 and width 5 the parts run from 0 to 5, 5 to 90 and 90 to 100.
        const Vec3 b = Vec3Add(start, Vec3Scale(d, length - 2.0f * width));
        shapes->AddLine(start, a, width, style->editorColour);
        shapes->AddBox(a, b, width, style->editorColour);
        shapes->AddLine(b, end, width, style->editorColour);
    }
}

void CHull::DrawLinks() const {
    CShapeBatch* shapes = g_ShapeBatch;
    if (nodes.GetCount() == 0 || !shapes)
        return;
    const Vec3& first = nodes.Get<CHullNode>(0)->GetPosition();
    for (uint32_t linked : links) {
        const CHull* other = FindHull(linked);
        // A link may name a hull that cannot be found or has no nodes; it is then skipped.
        if (other && other->nodes.GetCount() > 0)
            shapes->AddLine(first, other->nodes.Get<CHullNode>(0)->GetPosition(), 5.0f, kLinkColour);
    }
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        const Vec3& p = nodes.Get<CHullNode>(i)->GetPosition();
        shapes->AddRectOutline({p.x - 5.0f, p.y + 5.0f, 0.0f}, {p.x + 5.0f, p.y - 5.0f, 0.0f}, 2.0f, kLinkColour);
    }
}
