/*
 * Draws a unit of player 0, the local one, and a unit of player 1, then compares the recorded
 * shapes and texts with exact numbers for range rings, glow and name. The fixture makes both units
 * visible and opaque with a known colour and radius, so a test changes one condition and looks at
 * what is drawn. Ring records pile up over draws, which is why tests that draw several times call
 * shapes.Reset() before counting again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/render/graphic_object.h"
#include "game/glow_animator.h"
#include "game/kelto_unit.h"
#include "tests/game/screen_fixture.h"

namespace {

class UnitDrawTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
        std::snprintf(players->FindPlayer(1)->displayName, kPlayerRecordNameSize, "%s", "Rival");
        local = &Shown(AddUnit(0, {10.0f, 20.0f, 0.0f}));
        other = &Shown(AddUnit(1, {-30.0f, 40.0f, 0.0f}));
    }
    static CKeltoUnit& Shown(CKeltoUnit& unit) {
        unit.body->visible = 1;
        unit.body->alpha = 1.0f;
        // Three different channel values make a swapped or repeated channel show up in the colour
        // checks.
        unit.colour[0] = 0.2f, unit.colour[1] = 0.4f, unit.colour[2] = 0.6f, unit.colour[3] = 1.0f;
        unit.shownRadius = 80.0f;
        return unit;
    }
    CKeltoUnit* local = nullptr;
    CKeltoUnit* other = nullptr;
};

TEST_F(UnitDrawTest, OnlyTheLocalUnitGetsItsRangeRings) {
    struct Case {
        float shown;
        float wideRadius, wideWidth;
    };
    // The wide ring's width is half the shown radius below 100 and a flat 100 from there on, and
    // its own radius is the shown one less half that width. So 80 gives width 40 and radius 60,
    // while 250 gives width 100 and radius 200; the outer rim meets the edge ring in both.
    const Case cases[] = {
        {80.0f, 60.0f, 40.0f},
        {99.0f, 74.25f, 49.5f},
        {100.0f, 50.0f, 100.0f},
        {250.0f, 200.0f, 100.0f},
        {0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        shapes.Reset();
        local->shownRadius = c.shown;
        other->shownRadius = c.shown;
        local->Draw(1);
        other->Draw(1);
        const std::vector<ShapeRecord> rings = Shapes(kShapeRing);
        ASSERT_EQ(rings.size(), 2u);
        const ShapeRecord& wide = rings[0];
        const ShapeRecord& edge = rings[1];
        EXPECT_FLOAT_EQ(wide.point1.x, 10.0f);
        EXPECT_FLOAT_EQ(wide.point1.y, 20.0f);
        EXPECT_FLOAT_EQ(wide.size, c.wideRadius);
        EXPECT_FLOAT_EQ(wide.point2.x, c.wideWidth);
        EXPECT_EQ(wide.segments, 60u);
        // The wide ring runs from alpha 0 to a faint 0.05, while the edge ring keeps 0.15 in both
        // colours.
        const float wideInner[4] = {0.2f, 0.4f, 0.6f, 0.0f};
        const float wideOuter[4] = {0.2f, 0.4f, 0.6f, 0.05f};
        const float edgeColour[4] = {0.2f, 0.4f, 0.6f, 0.15f};
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(wide.colour1[k], wideInner[k]);
            EXPECT_FLOAT_EQ(wide.colour2[k], wideOuter[k]);
            EXPECT_FLOAT_EQ(edge.colour1[k], edgeColour[k]);
            EXPECT_FLOAT_EQ(edge.colour2[k], edgeColour[k]);
        }
        EXPECT_FLOAT_EQ(edge.size, c.shown);
        EXPECT_FLOAT_EQ(edge.point2.x, 2.0f);
        EXPECT_EQ(edge.segments, 60u);
    }
}

TEST_F(UnitDrawTest, HiddenUnitsGetRingsOnlyWhileDashing) {
    local->body->visible = 0;
    local->Draw(1);
    EXPECT_TRUE(Shapes(kShapeRing).empty());
    // Dashing overrides the hidden body for the rings, though not for the glow.
    local->dashing = 1;
    local->Draw(1);
    EXPECT_EQ(Shapes(kShapeRing).size(), 2u);
}

TEST_F(UnitDrawTest, TheGlowDrawsOnlyWhileTheBodyIsShown) {
    // Made only when missing, because overwriting an existing pointer would leak that animator.
    if (!local->glow)
        local->glow = new CGlowAnimator(local, kUnitGlowRadius);
    local->glow->Start(1);
    local->Draw(1);
    EXPECT_EQ(Shapes(kShapeRing).size(), 3u) << "the glow's ring and the two range rings";
    shapes.Reset();
    local->body->visible = 0;
    local->Draw(1);
    EXPECT_TRUE(Shapes(kShapeRing).empty());
}

TEST_F(UnitDrawTest, OtherPlayersNamesFadeInOverSixteenFrames) {
    for (int32_t frame = 1; frame <= 20; ++frame) {
        local->Draw(1);
        other->Draw(1);
        const std::vector<PrintRecord> names = Printed();
        ASSERT_EQ(names.size(), 1u) << "the local unit shows no name";
        const PrintRecord& name = names[0];
        SCOPED_TRACE(frame);
        EXPECT_EQ(name.text, "Rival");
        EXPECT_EQ(name.alignment, kAlignCentre);
        EXPECT_EQ(name.anchor, kAnchorWorld);
        EXPECT_FLOAT_EQ(name.position.x, -30.0f);
        // The unit stands at y 40, so its name sits 39 below it.
        EXPECT_FLOAT_EQ(name.position.y, 1.0f);
        EXPECT_FLOAT_EQ(name.position.z, -2.0f);
        EXPECT_FLOAT_EQ(name.size.y, 8.0f);
        EXPECT_FLOAT_EQ(name.colour[0], 0.2f);
        EXPECT_FLOAT_EQ(name.colour[2], 0.6f);
        // The alpha grows by 0.05 a frame: frame 15 gives 0.75, frame 16 reaches the ceiling of
        // 0.8 and the later frames stay there.
        EXPECT_FLOAT_EQ(name.colour[3], frame < 16 ? 0.05f * float(frame) : 0.8f);
    }
    // The ceiling scales with the body's alpha, 0.8 * 0.5 = 0.4, and a name already above it drops
    // at once.
    other->body->alpha = 0.5f;
    other->Draw(1);
    EXPECT_FLOAT_EQ(Printed()[0].colour[3], 0.4f) << "held at the body's share when the body dims";
}

TEST_F(UnitDrawTest, NoNamesWithoutTheirConditions) {
    struct Case {
        const char* name;
        uint32_t showNames;
        uint32_t visible;
        int32_t levelPlayers;
        bool hasPlayer;
    };
    // Each row breaks one condition and leaves the others met, so a drawn name points to the check
    // that failed.
    const Case cases[] = {
        {"frame did not run", 0, 1, 2, true},
        {"hidden body", 1, 0, 2, true},
        {"single-player level", 1, 1, 1, true},
        {"no player", 1, 1, 2, false},
    };
    CPlayer* player = other->player;
    for (const Case& c : cases) {
        other->body->visible = c.visible;
        Play().levelHeader.maxPlayers = c.levelPlayers;
        other->player = c.hasPlayer ? player : nullptr;
        other->Draw(c.showNames);
        EXPECT_TRUE(Printed().empty()) << c.name;
        // The fade must not advance unseen, or the name would later appear partly faded in.
        EXPECT_EQ(other->nameAlpha, 0.0f) << c.name;
    }
}

TEST_F(UnitDrawTest, NothingInTheEditor) {
    PretendEditor();
    local->Draw(1);
    other->Draw(1);
    EXPECT_TRUE(Shapes(kShapeRing).empty());
    EXPECT_TRUE(Printed().empty());
}

}  // namespace
