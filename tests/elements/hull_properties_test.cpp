// The hull's editable-property interface: what the editor's walk sees, the
// ids files keep, presets carried through a property block and through a
// holder hull.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "tests/elements/hull_fixture.h"

namespace {

struct DescribedCase {
    int32_t index;
    uint32_t answer;
    uint32_t kind;
    float value;
    const char* label;
    float minimum, maximum;
    int32_t id;
};

void ExpectDescribed(CHull& hull, const DescribedCase& c) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    g_PropertyDescriptor.Clear();
    ASSERT_EQ(hull.DescribeProperty(c.index, 1, kPropertyTextSize), c.answer);
    EXPECT_EQ(hull.GetPropertyId(c.index), c.id);
    if (c.answer == kPropertyAbsent)
        return;
    const PropertyDescriptor& d = g_PropertyDescriptor;
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.flag, 1u) << "every hull property goes with presets";
    EXPECT_FLOAT_EQ(d.value, c.value);
    EXPECT_STREQ(d.label, c.label);
    EXPECT_FLOAT_EQ(d.minimum, c.minimum);
    EXPECT_FLOAT_EQ(d.maximum, c.maximum);
}

float ValueOf(const HullSlot& slot, bool colour) { return float(colour ? slot.colour : slot.material); }

TEST_F(HullTest, ThePropertyWalkOfAPillar) {
    CHull* hull = MakeHull(1, {});  // slots (Shiny, Light Blue), (Glowtech, Light Blue), (Grid, Opaque)
    Set(*hull, 3, float(kHullMaterialStone));
    Set(*hull, kHullPropertyVerticalShift, -40.0f);
    Set(*hull, kHullPropertyHeight, 420.0f);
    Set(*hull, kHullPropertyHorizontalShift, 7.5f);
    const DescribedCase cases[] = {
        {0, 1, kPropertyWallGeometry, 1, "Geometry", 0, 8, 1},
        {1, 1, kPropertyMaterial, 1, "Material 1", 0, 8, 12},
        {2, 1, kPropertyNamedColour, 0, "     Color 1", 0, 14, 13},
        {3, 1, kPropertyMaterial, 7, "Material 2", 0, 8, 14},
        {4, 2, kPropertyNamedColour, 10, "     Color 2", 0, 14, 15},  // Stone takes no colour
        {5, 1, kPropertyMaterial, 5, "Material 3", 0, 8, 16},
        {6, 1, kPropertyNamedColour, 13, "     Color 3", 0, 14, 17},
        {7, 2, kPropertyMaterial, 0, "Material 4", 0, 8, 18},  // the style has three slots
        {8, 2, kPropertyNamedColour, 0, "     Color 4", 0, 14, 19},
        {33, 2, kPropertyMaterial, 0, "Material 17", 0, 8, 44},
        {34, 1, kPropertyNumber, -40, "Vertical Shift", -2000, 2000, 6},
        {35, 1, kPropertyNumber, 420, "Height", 10, 5000, 7},
        {36, 1, kPropertyNumber, 7.5f, "Horizontal Shift", -1000, 1000, 8},
        {37, 1, kPropertyReadOnlyLabel, 10, "Thickness", 10, 2000, 9},  // a pillar's thickness is fixed
        {38, 1, kPropertyCheckBox, 1, "Collision", 0, 0, 10},
        {39, 1, kPropertyHeading, 0, "Auto Adjust Inward Shift", 0, 0, 11},
        {40, 0, 0, 0, "", 0, 0, -1},
        {-1, 0, 0, 0, "", 0, 0, -1},
    };
    for (const DescribedCase& c : cases)
        ExpectDescribed(*hull, c);

    // A colour carries its slot's material for the editor's colour list.
    for (int32_t slot = 0; slot < 3; ++slot) {
        hull->DescribeProperty(2 + 2 * slot, 0, kPropertyTextSize);
        EXPECT_EQ(g_PropertyDescriptor.companionValue, uint32_t(hull->GetSlot(slot).material)) << slot;
    }
    // Invisible takes no colour either.
    Set(*hull, 5, float(kHullMaterialInvisible));
    EXPECT_EQ(hull->DescribeProperty(6, 0, kPropertyTextSize), kPropertyNotApplicable);
}

TEST_F(HullTest, FixedSizesAreShownAsTheStylesExtents) {
    struct Case {
        int32_t style;
        uint32_t heightKind;
        float heightShown, heightMinimum;
        uint32_t thicknessKind;
        float thicknessShown, thicknessMinimum;
    } cases[] = {
        {0, kPropertyReadOnlyLabel, 25, 25, kPropertyReadOnlyLabel, 5, 5},
        {2, kPropertyNumber, 1000, 5, kPropertyNumber, 50, 5},
        {3, kPropertyReadOnlyLabel, 0, 0, kPropertyNumber, 10, 0},
        {4, kPropertyNumber, 50, 5, kPropertyReadOnlyLabel, 5, 5},
        {8, kPropertyNumber, 2000, 30, kPropertyNumber, 139, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        CHull* hull = MakeHull(c.style, {});
        ASSERT_EQ(hull->DescribeProperty(kHullPropertyHeight, 1, kPropertyTextSize), kPropertyApplies);
        EXPECT_EQ(g_PropertyDescriptor.kind, c.heightKind);
        EXPECT_FLOAT_EQ(g_PropertyDescriptor.value, c.heightShown);
        EXPECT_FLOAT_EQ(g_PropertyDescriptor.minimum, c.heightMinimum);
        ASSERT_EQ(hull->DescribeProperty(kHullPropertyThickness, 1, kPropertyTextSize), kPropertyApplies);
        EXPECT_EQ(g_PropertyDescriptor.kind, c.thicknessKind);
        EXPECT_FLOAT_EQ(g_PropertyDescriptor.value, c.thicknessShown);
        EXPECT_FLOAT_EQ(g_PropertyDescriptor.minimum, c.thicknessMinimum);
    }
}

// What a level file keeps of a hull preset: the style, the materials and the
// colours that apply, the numbers and collision; read back by id it gives
// the same hull.
TEST_F(HullTest, PresetValuesGoThroughAPropertyBlockAndComeBackById) {
    CHull* source = MakeHull(8, {});  // (Shiny, Light Blue), (Glowtech, Light Blue), (Normal, Lime)
    Set(*source, 3, float(kHullMaterialStone));
    Set(*source, 5, float(kHullMaterialGlass));
    Set(*source, 6, float(kHullColourWhite));
    Set(*source, kHullPropertyVerticalShift, 35.0f);
    Set(*source, kHullPropertyHeight, 1800.0f);
    Set(*source, kHullPropertyHorizontalShift, -12.0f);
    Set(*source, kHullPropertyThickness, 90.0f);
    Set(*source, kHullPropertyCollision, 0.0f);

    ByteWriter writer;
    source->WritePropertyList(writer, kPropertyListPreset);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    ByteReader reader(bytes);
    std::vector<StoredProperty> entries;
    ASSERT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kOk);
    std::vector<uint32_t> ids;
    for (const StoredProperty& e : entries)
        ids.push_back(e.id);
    // Stone's colour does not apply and the action is never stored.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 12, 13, 14, 16, 17, 6, 7, 8, 9, 10}));

    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    EXPECT_EQ(EnterPropertyEntries(entries, table), int32_t(entries.size()));
    CHull* copy = MakeHull(0, {});
    copy->dirty = 0;
    copy->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(copy->GetStyleIndex(), 8);
    ASSERT_EQ(copy->GetSlotCount(), 3);
    for (int32_t slot = 0; slot < 3; ++slot)
        for (bool colour : {false, true})
            EXPECT_EQ(ValueOf(copy->GetSlot(slot), colour), ValueOf(source->GetSlot(slot), colour))
                << "slot " << slot << (colour ? " colour" : " material");
    EXPECT_EQ(copy->GetSlot(2).set, resources->GetTextureSet(kHullMaterialGlass, kHullColourWhite));
    EXPECT_FLOAT_EQ(copy->verticalShift, 35.0f);
    EXPECT_FLOAT_EQ(copy->height, 1800.0f);
    EXPECT_FLOAT_EQ(copy->horizontalShift, -12.0f);
    EXPECT_FLOAT_EQ(copy->thickness, 90.0f);
    EXPECT_EQ(copy->collision, 0u);
    EXPECT_EQ(copy->dirty, 1u) << "the bracket's end marks the hull";
}

// Stored values outside the editor's ranges: height and thickness are
// clamped into them, a style or material past its table keeps what the hull
// held (the default, or the value before).
TEST_F(HullTest, StoredValuesOutOfRangeAreMadeUsable) {
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    auto store = [&](int32_t id, float value) {
        table[size_t(id)].present = 1;
        std::memcpy(table[size_t(id)].value, &value, sizeof value);
    };
    store(1, 2.0f);      // Wall
    store(12, 99.0f);    // slot 1 material above 8: the slot's default kept
    store(14, 4.0f);     // slot 2 Glass
    store(15, 77.0f);    // slot 2 colour above 14: Transparent, which Glass lacks
    store(7, 99999.0f);  // height above 5000
    store(9, -3.0f);     // thickness below the wall's base 5
    CHull* hull = MakeHull(0, {});
    const int32_t defaultMaterial = hull->GetSlot(0).material;
    hull->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(hull->GetStyleIndex(), 2);
    EXPECT_EQ(hull->GetSlot(0).material, defaultMaterial);
    EXPECT_EQ(hull->GetSlot(1).material, kHullMaterialGlass);
    EXPECT_EQ(hull->GetSlot(1).colour, kHullColourWhite) << "Glass's default colour";
    EXPECT_FLOAT_EQ(hull->height, 5000.0f);
    EXPECT_FLOAT_EQ(hull->thickness, 5.0f);

    store(1, -7.0f);  // a negative style keeps the style it had
    hull->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(hull->GetStyleIndex(), 2);
    EXPECT_EQ(hull->GetSlotCount(), 2);
}

// Numbers that are not numbers are refused; a size the style fixes keeps
// its base whatever a file holds; a size that escaped its range (set outside
// a change bracket) still builds a mesh of bounded size.
TEST_F(HullTest, SizesThatWouldBreakTheMeshAreNotTaken) {
    CHull* pillar = MakeHull(1, {{0, 0}, {300, 0}, {300, 300}, {0, 300}});
    const float infinity = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    for (int32_t index : {kHullPropertyVerticalShift, kHullPropertyHeight, kHullPropertyHorizontalShift,
                          kHullPropertyThickness}) {
        for (float bad : {notANumber, infinity, -infinity}) {
            pillar->dirty = 0;
            EXPECT_EQ(pillar->SetProperty(index, &bad, kPropertyTextSize), 0u) << index;
            EXPECT_EQ(pillar->dirty, 0u) << index;
        }
    }
    EXPECT_FLOAT_EQ(pillar->verticalShift, 0.0f);
    EXPECT_FLOAT_EQ(pillar->height, 300.0f);
    EXPECT_FLOAT_EQ(pillar->horizontalShift, 0.0f);
    EXPECT_FLOAT_EQ(pillar->thickness, 10.0f);

    Set(*pillar, kHullPropertyThickness, 1e30f);
    EXPECT_FLOAT_EQ(pillar->thickness, 10.0f) << "a pillar's thickness is fixed";
    CHull* platform = MakeHull(0, {});
    Set(*platform, kHullPropertyHeight, 1e30f);
    EXPECT_FLOAT_EQ(platform->height, 25.0f) << "a platform's height is fixed";

    Set(*pillar, kHullPropertyHeight, 1e30f);
    pillar->BuildGeometry();
    EXPECT_EQ(pillar->invalid, 0u);
    EXPECT_EQ(pillar->profile.size(), 2u + 256u) << "the long step is split into at most 256 pieces";
}

TEST_F(HullTest, APresetIsAppliedFromItsHolderHull) {
    CPreset preset(4, kElementTypeWall, "Tall glass", 0);
    CHull* holder = dynamic_cast<CHull*>(preset.holder);
    ASSERT_NE(holder, nullptr) << "a wall preset's holder is a hull";
    Set(*holder, kHullPropertyStyle, 4.0f);  // Crystal: defaults (Shiny, Light Blue), (Glass, Light Blue) x2
    Set(*holder, 5, float(kHullMaterialLight));
    Set(*holder, kHullPropertyHeight, 640.0f);
    Set(*holder, kHullPropertyCollision, 0.0f);
    EXPECT_EQ(holder->dirty, 0u) << "a holder is never rebuilt";

    CHull* hull = MakeHull(0, {{0, 0}, {100, 0}, {100, 100}});
    hull->dirty = 0;
    hull->ApplyPreset(&preset);
    EXPECT_EQ(hull->presetId, 4u);
    EXPECT_EQ(hull->GetStyleIndex(), 4);
    ASSERT_EQ(hull->GetSlotCount(), 3);
    EXPECT_EQ(hull->GetSlot(1).material, kHullMaterialGlass);
    EXPECT_EQ(hull->GetSlot(2).material, kHullMaterialLight);
    EXPECT_FLOAT_EQ(hull->height, 640.0f);
    EXPECT_EQ(hull->collision, 0u);
    EXPECT_EQ(hull->nodes.GetCount(), 3) << "a preset carries values, not corners";
    EXPECT_EQ(hull->dirty, 1u);

    // Only a wall preset with a holder is taken.
    CPreset other(5, 8, "Ball", 0);
    CPreset empty(6, kElementTypeWall, "Empty", 0);
    empty.DestroyHelper();
    for (CPreset* refused : {&other, &empty}) {
        hull->dirty = 0;
        hull->ApplyPreset(refused);
        EXPECT_EQ(hull->presetId, 4u) << refused->name;
        EXPECT_EQ(hull->dirty, 0u) << refused->name;
    }
    hull->ApplyPreset(nullptr);
    EXPECT_EQ(hull->presetId, 4u);
}

}  // namespace
