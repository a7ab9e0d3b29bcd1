#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kHullStyleCount = 9;
constexpr int32_t kHullGroupEndCount = 3;
constexpr int32_t kHullStyleNameSize = 64;

// One step of a style's cross-section profile. The build walks the steps in
// order from the style's start point: x goes outward across the wall, y up.
struct HullProfilePoint {
    float x;        // outward step; a non-fixed one is a share of the thickness above the base
    float y;        // upward step; a non-fixed one is a share of the height above the base
    uint32_t fixed; // 1: world units, never scaled
    uint32_t slot;  // the hull's material slot of the faces that start at this step
};

// A cross-section profile that the hull build sweeps along every edge of a
// hull's polygon, with what the style allows to edit and how tall and thick
// it is at least. Styles are shared by all hulls through CHullResources and
// never change once built.
class CHullStyle {
public:
    // Builds style index 0..8 (any other index builds style 0).
    explicit CHullStyle(int32_t styleIndex);

    // Material slots the hull needs: the largest step slot + 1, and one more
    // for the cap when the style has one (the cap uses the last slot).
    int32_t GetSlotCount() const;

    std::vector<HullProfilePoint> profile;  // steps in walking order
    float editorColour[4];        // RGBA of the hull outline in the editor
    float startX;                 // where the walk starts across the wall
    float startHeight;            // and at which height
    uint32_t groupEnds[kHullGroupEndCount];  // step counts that close the profile's three groups:
                                  // [0]..[1] the points doors use, [2] the cap's corner
    uint32_t cap;                 // 1: the polygon is closed by a cap
    uint32_t heightEditable;      // 1: some non-fixed step rises
    uint32_t thicknessEditable;   // 1: some non-fixed step moves across
    float verticalExtent;         // height of the whole profile at the base values, world units
    float horizontalExtent;       // width of the whole profile at the base values
    float baseHeight;             // the fixed steps' share of the extent: the least height
    float baseThickness;          // the same across the wall
    char name[kHullStyleNameSize];
    uint32_t wantedWinding;       // the winding flag a hull of this style is turned to (CHull)
    int32_t index;                // 0..8
};

// The style's name for the editor's "Geometry" choice; "" outside 0..8.
const char* GetHullStyleName(int32_t styleIndex);
