/*
 * Reads, writes and describes a hull's editable properties by index, and changes its style with
 * the sizes and material slots that depend on it. SetProperty takes a float and routes it to
 * SetStyle, SetSize or a slot; DescribeProperty reports the same indices through the shared
 * g_PropertyDescriptor. BeginChange and EndChange bracket a group of writes: inside them a new
 * style doesn't load its defaults and the inward shift isn't recomputed, so values already written
 * survive. Style comes before slots, because it decides how many slots exist.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/preset.h"
#include "files/game_values.h"

namespace {

// What a hull takes when its style changes outside a change bracket.
struct StyleDefaults {
    float verticalShift;
    uint32_t collision;
    float height;
    float horizontalShift;
    float thickness;
    // Pairs past this count are zero filler and are not applied.
    int32_t slotCount;
    int32_t slots[3][2];  // (material, colour) from slot 0
};

// Rows are picked by style index, so their order has to match the styles. Row 1, for example,
// gives height 300, collision on and three slots: (1, 0), (6, 0) and (5, 13).
constexpr StyleDefaults kStyleDefaults[kHullStyleCount] = {
    {20, 1, 0, 0, 0, 2, {{1, 0}, {5, 13}}},
    {0, 1, 300, 0, 0, 3, {{1, 0}, {6, 0}, {5, 13}}},
    {0, 1, 1000, 0, 50, 2, {{1, 0}, {6, 0}}},
    {0, 0, 0, 0, 10, 2, {{3, 1}, {3, 0}}},
    {0, 1, 50, 0, 0, 3, {{1, 0}, {4, 0}, {4, 0}}},
    {-300, 0, 1000, 0, 100, 3, {{1, 0}, {3, 0}, {2, 12}}},
    {1250, 0, 1245, -75, 75, 2, {{3, 0}, {8, 0}}},
    {1500, 0, 3000, 30, 50, 2, {{3, 12}, {8, 10}}},
    {0, 1, 2000, 0, 139, 3, {{1, 0}, {6, 0}, {0, 9}}},
};

// A choice index from a stored f32: its whole part when it lies in
// 0..count-1, else the fallback. Files and presets may hold anything,
// a negative or not-a-number value included.
int32_t ChoiceIndex(float value, int32_t count, int32_t fallback) {
    // The range test comes before the cast, since casting a float outside int's range is
    // undefined. With count 9, 8.9 gives 8, while 9 and -0.5 give the fallback.
    return value >= 0.0f && value < float(count) ? int32_t(value) : fallback;
}

// The ids files keep of the properties after the slots.
constexpr int32_t kNumberIds[] = {6, 7, 8, 9, 10, 11};
// kNumberIds is indexed from here, so the properties from this one to the end must not outnumber
// its six entries.
constexpr int32_t kFirstNumberIndex = kHullPropertyVerticalShift;
// Property ids of the slots are their index + 11.
constexpr int32_t kSlotIdOffset = 11;

// Unlike ChoiceIndex, this pulls a value to the nearest end: with count 9, 20 gives 8, and a
// negative or not-a-number value gives 0.
int32_t ClampedIndex(float value, int32_t count) {
    if (!(value > 0.0f))
        return 0;
    return value < float(count) ? int32_t(value) : count - 1;
}

}  // namespace

void CHull::SetStyle(int32_t index) {
    styleIndex = index;
    style = g_HullResources ? g_HullResources->GetStyle(index) : nullptr;
    if (!style)
        return;
    const size_t count = size_t(style->GetSlotCount());
    // The loop ends only because SetSlot at index size() grows the list. New slots get a
    // placeholder look, and the resize below drops those the style doesn't have.
    while (slots.size() < count)
        SetSlot(int32_t(slots.size()), kHullMaterialShiny, kHullColourLightBlue);
    slots.resize(count);
    if (!style->heightEditable)
        height = style->baseHeight;
    if (!style->thicknessEditable)
        thickness = style->baseThickness;
    // Runs last, as the defaults are written only to slots that already exist.
    if (!inChange)
        ApplyStyleDefaults();
}

void CHull::ApplyStyleDefaults() {
    if (styleIndex >= 0 && styleIndex < kHullStyleCount) {
        const StyleDefaults& d = kStyleDefaults[styleIndex];
        verticalShift = d.verticalShift;
        collision = d.collision;
        height = d.height;
        horizontalShift = d.horizontalShift;
        thickness = d.thickness;
        for (int32_t s = 0; s < d.slotCount && size_t(s) < slots.size(); ++s)
            SetSlot(s, d.slots[s][0], d.slots[s][1]);
    }
    // The base sizes go in after the table's, so a size the style fixes wins over its default.
    if (style && !style->heightEditable)
        height = style->baseHeight;
    if (style && !style->thicknessEditable)
        thickness = style->baseThickness;
}

void CHull::SetSize(int32_t index, float value) {
    // A size the style fixes stays its base whatever a file holds: the mesh
    // would otherwise be scaled, and split, by it.
    switch (index) {
    case kHullPropertyVerticalShift:
        verticalShift = value;
        break;
    case kHullPropertyHeight:
        height = style && !style->heightEditable ? style->baseHeight : value;
        break;
    case kHullPropertyHorizontalShift:
        horizontalShift = value;
        break;
    case kHullPropertyThickness:
        thickness = style && !style->thicknessEditable ? style->baseThickness : value;
        break;
    default:
        break;
    }
}

// Walks the style's profile at the current sizes, finds where it crosses height 0 and returns the
// negated x of the outermost crossing. As horizontalShift, that puts the crossing on the node
// line.
float CHull::ComputeInwardShift() const {
    if (!style)
        return 0.0f;
    const float thicknessScale = thickness - style->baseThickness;
    const float heightScale = height - style->baseHeight;
    float x = style->startX;
    float h = style->startHeight + verticalShift;
    bool crossed = false;
    float largest = 0.0f;
    for (const HullProfilePoint& p : style->profile) {
        const float nextX = x + (p.fixed ? p.x : p.x * thicknessScale);
        const float nextH = h - (p.fixed ? p.y : p.y * heightScale);
        // Unequal heights keep the division below from being by zero. A step from x 10, height 20
        // to x 30, height -20 crosses at 10 + 20 * (-20 / -40) = 20, giving a shift of -20.
        if (h != nextH && ((h <= 0.0f && nextH >= 0.0f) || (h >= 0.0f && nextH <= 0.0f))) {
            const float at = x + (nextX - x) * (0.0f - h) / (nextH - h);
            // The first crossing is taken whatever its sign, or one at -15 would lose to the
            // initial 0.
            if (!crossed || at > largest)
                largest = at;
            crossed = true;
        }
        x = nextX;
        h = nextH;
    }
    return crossed && largest != 0.0f ? -largest : 0.0f;
}

// Returns 1 when the value was taken, 0 when it was refused. The value must point to at least the
// four bytes of a float.
uint32_t CHull::SetProperty(int32_t index, const void* value, int32_t maxLength) {
    (void)maxLength;
    if (!value || index < 0 || index >= kHullPropertyCount)
        return 0;
    float v = 0.0f;
    std::memcpy(&v, value, sizeof v);
    switch (index) {
    case kHullPropertyStyle: {
        const int32_t chosen = ChoiceIndex(v, kHullStyleCount, 0);
        // Setting the same style again would put the defaults back over edited sizes, so it is
        // skipped unless the style is still null.
        if (chosen != styleIndex || !style)
            SetStyle(chosen);
        Mark();
        return 1;
    }
    case kHullPropertyVerticalShift:
    case kHullPropertyHeight:
    case kHullPropertyHorizontalShift:
    case kHullPropertyThickness:
        // A value that is not a number would make every vertex of the mesh one.
        if (!std::isfinite(v))
            return 0;
        SetSize(index, v);
        Mark();
        return 1;
    case kHullPropertyCollision:
        // 4294967296 is 2^32, the first value uint32_t can't hold. Anything below 1 or not a
        // number counts as 0.
        collision = v >= 1.0f && v < 4294967296.0f ? uint32_t(v) : 0;
        return 1;
    case kHullPropertyInwardShift:
        // The passed value is ignored: this property is an action, and inside a bracket it leaves
        // the shift as it was.
        if (!inChange)
            horizontalShift = ComputeInwardShift();
        Mark();
        return 1;
    default:
        break;
    }
    // Two per material slot: its material, then its colour.
    const int32_t slot = (index - 1) / 2;
    if (slot >= GetSlotCount())
        return 0;
    HullSlot& current = slots[size_t(slot)];
    // Index 3 is the material of slot 1 and index 4 its colour.
    if (index % 2 == 1) {
        const int32_t material = ClampedIndex(v, kHullMaterialCount);
        // The colour is fitted to the new material, so a material written later can change a
        // colour set earlier.
        if (material != current.material)
            SetSlot(slot, material, FixHullVariant(material, current.colour));
    } else {
        const int32_t colour = FixHullVariant(current.material, ClampedIndex(v, kHullColourCount));
        if (colour != current.colour)
            SetSlot(slot, current.material, colour);
    }
    Mark();
    return 1;
}

// Fills one global descriptor that the next call overwrites. Without labelWanted just the kind and
// value are refreshed, and label and limits keep what they held.
uint32_t CHull::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) {
    (void)maxLength;
    if (index < 0 || index >= kHullPropertyCount)
        return kPropertyAbsent;
    PropertyDescriptor& d = g_PropertyDescriptor;
    d.flag = 1;
    uint32_t answer = kPropertyApplies;
    auto number = [&](const char* label, float value, float minimum, float maximum) {
        d.kind = kPropertyNumber;
        d.value = value;
        if (labelWanted) {
            d.SetLabel(label);
            d.minimum = minimum;
            d.maximum = maximum;
        }
    };
    // Height and thickness the style fixes are shown as its extents.
    auto size = [&](const char* label, float value, uint32_t editable, float extent, float minimum, float maximum) {
        number(label, editable ? value : extent, minimum, maximum);
        if (!editable)
            d.kind = kPropertyReadOnlyLabel;
    };
    switch (index) {
    case kHullPropertyStyle:
        number("Geometry", float(styleIndex), 0.0f, float(kHullStyleCount - 1));
        // Set after number(), which would otherwise leave the plain number kind.
        d.kind = kPropertyWallGeometry;
        return answer;
    case kHullPropertyVerticalShift:
        number("Vertical Shift", verticalShift, -2000.0f, 2000.0f);
        return answer;
    case kHullPropertyHeight:
        size("Height", height, style ? style->heightEditable : 1, style ? style->verticalExtent : 0.0f,
             style ? style->baseHeight : 0.0f, 5000.0f);
        return answer;
    case kHullPropertyHorizontalShift:
        number("Horizontal Shift", horizontalShift, -1000.0f, 1000.0f);
        return answer;
    case kHullPropertyThickness:
        size("Thickness", thickness, style ? style->thicknessEditable : 1, style ? style->horizontalExtent : 0.0f,
             style ? style->baseThickness : 0.0f, 2000.0f);
        return answer;
    case kHullPropertyCollision:
        d.kind = kPropertyCheckBox;
        d.value = float(collision);
        if (labelWanted)
            d.SetLabel("Collision");
        return answer;
    case kHullPropertyInwardShift:
        d.kind = kPropertyHeading;
        if (labelWanted)
            d.SetLabel("Auto Adjust Inward Shift");
        return answer;
    default:
        break;
    }
    // Two per material slot: its material, then its colour.
    const int32_t slot = (index - 1) / 2;
    // A slot the style lacks is still described, with material and colour 0, but answered as not
    // applicable.
    const bool exists = slot < GetSlotCount();
    const int32_t material = exists ? slots[size_t(slot)].material : 0;
    char label[kPropertyTextSize];
    if (index % 2 == 1) {
        d.kind = kPropertyMaterial;
        d.value = float(material);
        std::snprintf(label, sizeof label, "Material %d", int(slot + 1));
        if (labelWanted)
            d.maximum = float(kHullMaterialCount - 1);
    } else {
        d.kind = kPropertyNamedColour;
        d.value = exists ? float(slots[size_t(slot)].colour) : 0.0f;
        d.companionValue = uint32_t(material);
        std::snprintf(label, sizeof label, "%sColor %d", "     ", int(slot + 1));
        if (labelWanted)
            d.maximum = float(kHullColourCount - 1);
        // Stone and Invisible take no colour.
        if (material == kHullMaterialStone || material == kHullMaterialInvisible)
            answer = kPropertyNotApplicable;
    }
    if (labelWanted) {
        d.SetLabel(label);
        d.minimum = 0.0f;
    }
    return exists ? answer : kPropertyNotApplicable;
}

int32_t CHull::GetPropertyId(int32_t index) {
    if (index == kHullPropertyStyle)
        return 1;
    // Slot ids start at 1 + 11 = 12, just past the 6..11 of kNumberIds, so the two ranges don't
    // meet.
    if (index > kHullPropertyStyle && index < kFirstNumberIndex)
        return index + kSlotIdOffset;
    if (index >= kFirstNumberIndex && index < kHullPropertyCount)
        return kNumberIds[index - kFirstNumberIndex];
    return -1;
}

void CHull::ApplyPreset(CPreset* preset) {
    // A preset made for another element type is ignored, since its list is read by this element's
    // properties.
    if (!preset || !preset->holder || preset->elementType != elementType)
        return;
    presetId = uint32_t(preset->id);
    ApplyPropertyList(*preset->holder, kPropertyListPreset, 0);
}

void CHull::BeginChange(int32_t group) {
    (void)group;
    // A flag, not a counter: the first EndChange closes the bracket however many were opened.
    inChange = 1;
}

void CHull::EndChange() {
    ClampToRange(kHullPropertyHeight);
    ClampToRange(kHullPropertyThickness);
    inChange = 0;
    dirty = 1;
}

void CHull::MakePresetHolder() {
    // CHullEdge holds a bare pointer to its node, so the geometry goes while the nodes still
    // exist.
    FreeGeometry();
    FreeNodes();
    links.clear();
    presetHolder = 1;
}
