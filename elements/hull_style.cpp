/*
 * Turns a table of nine profile designs into finished style objects. The constructor copies one
 * row, measures its steps with AxisSums, then rewrites the non-fixed steps as shares of the
 * stretchable part of each extent, while fixed steps keep their world size. The measuring pass has
 * to finish before the rewriting pass, because the divisors and the editable flags come from the
 * raw steps. The slot count is read from the finished profile, the name lookup straight from the
 * table.
 */
#include "elements/hull_style.h"

#include <cstdio>

#include "engine/maths/colour.h"

namespace {

constexpr uint32_t F = 1;  // a fixed step

// A style as designed: its steps in world units before the build divides the
// non-fixed ones by their sums.
struct StyleDesign {
    const char* name;
    float startX;
    float startHeight;
    uint32_t cap;
    uint32_t wantedWinding;
    uint32_t groupEnds[kHullGroupEndCount];
    int32_t stepCount;
    // The longest design fills all 16 places. Only the first stepCount entries are copied into a
    // profile.
    HullProfilePoint steps[16];
};

// A row's position is its style index, so reordering rows changes what an index selects. Each step
// reads x, y, fixed, slot.
const StyleDesign kDesigns[kHullStyleCount] = {
    {"Platform", 0, 0, 1, 0, {1, 2, 1}, 3, {{0, 20, F, 0}, {-5, 5, F, 0}, {0, -25, F, 0}}},
    {"Pillar", 0, 0, 1, 1, {0, 3, 3}, 3, {{-5, 5, F, 0}, {0, 200, 0, 1}, {-5, 5, F, 0}}},
    {"Wall", 0, 0, 0, 1, {1, 5, 0}, 5,
     {{-5, 5, F, 0}, {0, 150, 0, 1}, {-5, 0, 0, 0}, {10, 150, 0, 1}, {-15, 750, 0, 1}}},
    {"Carpet", 0, -0.25f, 1, 1, {0, 0, 1}, 1, {{-5, 0, 0, 0}}},
    {"Crystal", 0, 0, 1, 1, {1, 2, 2}, 2, {{-5, 5, F, 0}, {0, 55, 0, 1}}},
    {"Light Cone", 5, 0, 1, 1, {1, 2, 1}, 2, {{-5, 5, F, 0}, {35, 800, 0, 1}}},
    {"Flat-Out", 0, 0, 1, 1, {0, 2, 2}, 2, {{1, 1, 0, 0}, {1, 1, 0, 0}}},
    {"Flat-In", 0, 0, 1, 1, {0, 2, 2}, 2, {{-1, 1, 0, 0}, {-1, 1, 0, 0}}},
    {"Endless Path", 39, 1000, 0, 0, {0, 16, 0}, 16,
     {{0, 792, 0, 1},   {-39, 208, 0, 1},  {-5, 5, F, 0},    {0, 134, 0, 1},
      {-5, 5, F, 2},    {-28, 101, 0, 1},  {-5, 5, F, 2},    {14, 50.5f, 0, 1},
      {-14, 50.5f, 0, 1}, {-5, 5, F, 2},   {56, 134.5f, 0, 1}, {-5, 5, F, 2},
      {0, 151, 0, 1},   {-5, 5, F, 2},     {-28, 168.5f, 0, 1}, {0, 180, 0, 1}}},
};

// Sums of one axis of the profile, by side (above 0, else at or below).
struct AxisSums {
    float freePositive = 0.0f;   // non-fixed steps
    float freeNegative = 0.0f;
    float totalPositive = 0.0f;  // every step
    float totalNegative = 0.0f;

    void Add(float value, uint32_t fixed) {
        // Both sides collect magnitudes, so Resolve can compare them directly and the divisor is
        // never negative.
        float& total = value > 0.0f ? totalPositive : totalNegative;
        total += value > 0.0f ? value : -value;
        if (!fixed) {
            float& free = value > 0.0f ? freePositive : freeNegative;
            free += value > 0.0f ? value : -value;
        }
    }
    // The larger side (the positive one on a tie) is the extent; its
    // non-fixed sum is what the non-fixed steps are shares of.
    void Resolve(float& extent, float& divisor, float& base) const {
        // Wall across x: the positive side is 10, the negative side 5 + 5 + 15 = 25. The extent is
        // 25, the divisor 20 without the fixed step, and the base 5.
        const bool positive = totalPositive >= totalNegative;
        extent = positive ? totalPositive : totalNegative;
        divisor = positive ? freePositive : freeNegative;
        base = extent - divisor;
    }
};

}  // namespace

CHullStyle::CHullStyle(int32_t styleIndex) {
    index = styleIndex >= 0 && styleIndex < kHullStyleCount ? styleIndex : 0;
    const StyleDesign& design = kDesigns[index];
    std::snprintf(name, sizeof name, "%s", design.name);
    startX = design.startX;
    startHeight = design.startHeight;
    cap = design.cap;
    wantedWinding = design.wantedWinding;
    profile.assign(design.steps, design.steps + design.stepCount);

    AxisSums xs, ys;
    heightEditable = 0;
    thicknessEditable = 0;
    for (const HullProfilePoint& p : profile) {
        xs.Add(p.x, p.fixed);
        ys.Add(p.y, p.fixed);
        // Tested on the raw step: the pass below can turn a free 0 into 1, as with Carpet's y,
        // which would wrongly read as editable.
        if (!p.fixed && p.y != 0.0f)
            heightEditable = 1;
        if (!p.fixed && p.x != 0.0f)
            thicknessEditable = 1;
    }
    float xDivisor = 0.0f, yDivisor = 0.0f;
    ys.Resolve(verticalExtent, yDivisor, baseHeight);
    xs.Resolve(horizontalExtent, xDivisor, baseThickness);
    // A style without non-fixed rise or width gives its free steps a full share.
    for (HullProfilePoint& p : profile) {
        if (p.fixed)
            continue;
        // Dividing by a magnitude keeps the step's direction: Wall's x steps -5, 10 and -15 over
        // 20 become -0.25, 0.5 and -0.75.
        p.y = yDivisor != 0.0f ? p.y / yDivisor : 1.0f;
        p.x = xDivisor != 0.0f ? p.x / xDivisor : 1.0f;
    }
    for (int32_t g = 0; g < kHullGroupEndCount; ++g) {
        const uint32_t count = uint32_t(profile.size());
        // Keeps each group end within the copied steps, should a row name more steps than it has.
        groupEnds[g] = design.groupEnds[g] > count ? count : design.groupEnds[g];
    }

    float r = 0.0f, gr = 0.0f, b = 0.0f;
    // Spreads the styles over the upper half of the hue range: index 0 gives 0.5 and index 8 about
    // 0.94.
    HsvToRgb(float(index) / 9.0f * 0.5f + 0.5f, 1.0f, 0.8f, r, gr, b);
    editorColour[0] = r;
    editorColour[1] = gr;
    editorColour[2] = b;
    editorColour[3] = 1.0f;
}

int32_t CHullStyle::GetSlotCount() const {
    uint32_t largest = 0;
    for (const HullProfilePoint& p : profile)
        largest = p.slot > largest ? p.slot : largest;
    // Pillar uses slots 0 and 1 and has a cap, so it needs 3. Endless Path reaches slot 2 without
    // a cap and also needs 3.
    return int32_t(largest) + 1 + (cap ? 1 : 0);
}

const char* GetHullStyleName(int32_t styleIndex) {
    return styleIndex >= 0 && styleIndex < kHullStyleCount ? kDesigns[styleIndex].name : "";
}
