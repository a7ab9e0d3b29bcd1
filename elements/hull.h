#pragma once
#include <cstdint>
#include <vector>

#include "elements/hull_edge.h"
#include "elements/hull_node.h"
#include "elements/hull_style.h"
#include "elements/hull_texture_set.h"
#include "elements/presetable_element.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/physics/physics_segment.h"

class CPreset;

// The element type of walls.
constexpr uint32_t kElementTypeWall = 15;
// The id of a hull that has none yet (the writer gives it one).
constexpr uint32_t kHullIdNone = 0xFFFFFFFFu;
// Unlink's "every link".
constexpr uint32_t kAllHullLinks = 0xFFFFFFFFu;
// Longest piece of a profile step or an edge slice, world units.
constexpr float kHullSegmentLength = 200.0f;
// Properties of a hull: the style, two per material slot, then the shifts,
// sizes, collision and the inward-shift action.
constexpr int32_t kHullPropertyCount = 40;
constexpr int32_t kHullPropertyStyle = 0;
constexpr int32_t kHullPropertyVerticalShift = 34;
constexpr int32_t kHullPropertyHeight = 35;
constexpr int32_t kHullPropertyHorizontalShift = 36;
constexpr int32_t kHullPropertyThickness = 37;
constexpr int32_t kHullPropertyCollision = 38;
constexpr int32_t kHullPropertyInwardShift = 39;
constexpr int32_t kHullMaxSlots = 16;  // the properties reach 16 material slots

// One material slot of a hull: which (material, colour) its faces show.
struct HullSlot {
    int32_t material;         // 0..8
    int32_t colour;           // 0..14
    CHullTextureSet* set;     // shared, from the hull resources; null without them
};

// A wall or ground area of a level: a closed polygon of corner nodes, swept
// with the cross-section profile of its style into a textured mesh, closed
// by a cap when the style has one, and blocking movement through one static
// physics segment per edge while its collision is on. Its winding flag says
// which side counts as inside: the point test passes inside a hull with the
// flag clear (an area units move in) and outside one with it set (an
// obstacle). The renderer's batches draw the meshes; each frame the hull
// itself only draws its outline. Hulls take their styles and texture sets
// from g_HullResources; a hull made without them has no style and builds
// nothing.
class CHull : public CPresetableElement {
public:
    // Style 0 with its two default slots, collision on, new batch tags.
    explicit CHull(uint32_t hullId);
    // Takes its meshes out of the renderer's batches and frees everything.
    ~CHull() override;
    CHull(const CHull&) = delete;
    CHull& operator=(const CHull&) = delete;

    // Editable properties: the style, material and colour of each slot, the
    // shifts and sizes, collision and the inward-shift action; every one is
    // a preset property.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    void BeginChange(int32_t group) override;
    // Clamps height and thickness into their ranges; the hull must be rebuilt.
    void EndChange() override;
    // Frees geometry, nodes and links: the hull only carries properties.
    void MakePresetHolder() override;
    // Only a wall preset with a holder: its id and its preset properties.
    void ApplyPreset(CPreset* preset) override;
    int32_t GetPropertyId(int32_t index) override;

    // Corners.
    // Appends a node at (x, y); null when the list cannot grow.
    CHullNode* AddNode(float x, float y);
    // A new node in the middle of the node's edge, right after it (the
    // editor splits an edge); null when the node is not in the hull.
    CHullNode* InsertNodeAfter(CHullNode* node);
    // The node before it, the last for the first; null when not in the hull.
    CHullNode* PrevNode(const CHullNode* node) const;
    void ReverseNodes();
    // 1 and the first two consecutive nodes (the last and the first
    // included) closer than 0.025; else 0 and nulls. Either may be null.
    uint32_t FindCoincidentNodes(CHullNode** first, CHullNode** second) const;

    // Links: the ids of the hulls whose caps this hull is cut out of.
    // Adds the id once (1; 0 when listed); the linked hull must be rebuilt.
    uint32_t Link(uint32_t hullId);
    // Removes the id (kAllHullLinks: every id); 1 when any went, each of
    // those hulls must be rebuilt.
    uint32_t Unlink(uint32_t hullId);
    uint32_t IsLinked(uint32_t hullId) const;
    uint32_t HasLinks() const { return links.empty() ? 0u : 1u; }
    // The other hull's links become this hull's.
    void CopyLinks(CHull& other) const;

    // Shows or hides the meshes.
    void SetHidden(uint32_t isHidden);
    void SetDisplayMark(uint32_t mark);
    uint32_t GetDisplayMark() const { return displayMark; }

    // 1 when the point passes: inside a hull with the winding flag clear,
    // outside one with it set. Gameplay: fixed order, no state touched.
    uint32_t TestPoint(const Vec3& point) const;

    // Node vectors of every node, then the winding: a node order that
    // differs from the style's wanted winding is reversed.
    void ComputeNodeVectors();
    void UpdateWinding();

    // The mesh: node vectors and winding, the profile, one edge mesh per
    // node; marks the hull invalid when its polygon is unusable.
    void BuildGeometry();
    // The cap and the collision segments of a valid hull; clears dirty.
    void Rebuild();
    // Per frame: the outline (and the editor's node marks).
    void Draw();
    // Editor: lines to the linked hulls and boxes around the nodes.
    void DrawLinks() const;
    // Cuts hole (a hull that lists this one in its links) into the cap
    // outline; false, with the outline unchanged, when it cannot.
    bool MergeHoleIntoCap(const CHull& hole);

    // Style holder.
    const CHullStyle* GetStyle() const { return style; }
    int32_t GetStyleIndex() const { return styleIndex; }
    int32_t GetSlotCount() const { return int32_t(slots.size()); }
    const HullSlot& GetSlot(int32_t slot) const { return slots[size_t(slot)]; }
    // The horizontal shift that puts the profile's outermost crossing of the
    // level plane on the polygon's edge.
    float ComputeInwardShift() const;

    uint32_t id;                          // hull id; kHullIdNone until the writer gives one
    uint32_t batchTag = 0;                // owner tag of the cap in the renderer's batches; 0 none
    uint32_t edgeTag = 0;                 // owner tag of every edge mesh; 0 none
    NX_CPtrArray nodes{16};               // owned CHullNode, the corners in order (the last joins the first)
    NX_CPtrArray edges{16};               // owned CHullEdge, one per node after a build
    std::vector<Vec3> capOutline;         // the cap's polygon, made by the edge meshes, used by Rebuild
    NX_CPtrArray collisionSegments{16};   // owned CPhysicsSegment, one per node while collision is on
    uint32_t invalid = 0;                 // 1: the last build found the polygon unusable
    uint32_t winding = 0;                 // 1: the node polygon runs counter-clockwise (obstacle)
    uint32_t hidden = 0;                  // 1: the meshes are hidden
    uint32_t dirty = 0;                   // 1: must be rebuilt
    uint32_t collision = 1;               // "Collision": blocks movement, counts for the level bounds
    std::vector<HullProfilePoint> profile;  // the style's profile after subdivision
    float segmentLength = kHullSegmentLength;
    uint32_t groupEnds[kHullGroupEndCount] = {};  // the style's, grown by the points subdivision added
    float verticalShift = 0.0f;           // "Vertical Shift", world units
    float height = 1.0f;                  // "Height"
    float horizontalShift = 0.0f;         // "Horizontal Shift"
    float thickness = 1.0f;               // "Thickness"
    std::vector<uint32_t> links;          // ids of the hulls this one forms a hole in
    uint32_t displayMark = 1;             // 0: the editor hides it: no cap, no outline
    uint32_t inChange = 0;                // 1 between BeginChange and EndChange
    uint32_t presetHolder = 0;            // 1: carries a preset's properties only

private:
    // Takes the style (and resizes the slot list to it); outside a change
    // bracket also its defaults.
    void SetStyle(int32_t index);
    void ApplyStyleDefaults();
    // One of the shifts and sizes; a size the style fixes keeps its base.
    void SetSize(int32_t index, float value);
    // Slot s shows the set of (material, colour).
    void SetSlot(int32_t slot, int32_t material, int32_t colour);
    // Every change but collision: dirty, unless in a change or a preset holder.
    void Mark();
    // Takes the edge meshes and the cap out of the renderer's batches.
    void RemoveMeshes();
    void FreeGeometry();
    void FreeNodes();
    void CopyProfile();
    bool IsPolygonUsable() const;
    void BuildCap();
    void RebuildCollisionSegments();

    const CHullStyle* style = nullptr;    // shared; null without hull resources
    int32_t styleIndex = 0;               // 0..8
    std::vector<HullSlot> slots;          // one per material slot of the style
    uint32_t capHasRecords = 0;           // 1 once cap triangles went out under the batch tag
    uint32_t edgesHaveRecords = 0;        // 1 once edge triangles went out under the edge tag
};

// Odd crossings of the segment from the point to (-100000, 100000) with the
// outline's edges (the closing one included).
bool PointInOutline(const Vec3& point, const std::vector<Vec3>& outline);
// True when an edge of a crosses an edge of b (both closed polygons).
bool OutlinesCross(const std::vector<Vec3>& a, const std::vector<Vec3>& b);
