/*
 * Exercises the markers around a unit: a level ring, a charge ring and up to three pips. Updates
 * advance the turn and the ring colours, with a flash when the unit's level or its number of full
 * charges rises; drawing places the markers on the unit and shows or hides them. A rise is judged
 * against the values kept from the update before, so the tests update once before they raise
 * anything.
 */
#include "game/unit_ring.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/settings.h"
#include "engine/render/graphic_object.h"
#include "tests/game/play_fixture.h"

namespace {

class UnitRingTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        LoadTrigTables();  // computed in memory when there is no file
        MakePlay();
        AddPlayer(0);
        unit = &AddUnit(0, {40.0f, 50.0f, 0.0f});
        unit->body->visible = 1;
        // The rings ease towards this colour: red falls from a flash of 1 towards 0, while blue is
        // already at its goal.
        unit->colour[0] = 0.0f, unit->colour[1] = 0.5f, unit->colour[2] = 1.0f;
        ring = std::make_unique<CUnitRing>(unit);
    }
    void TearDown() override {
        // The ring goes first because it was built on a unit of the play that PlayTest then takes
        // down.
        ring.reset();
        PlayTest::TearDown();
        FreeTrigTables();
    }

    CKeltoUnit* unit = nullptr;
    std::unique_ptr<CUnitRing> ring;
};

TEST_F(UnitRingTest, TurnsOncePer480Frames) {
    for (int32_t frame = 0; frame < 240; ++frame)
        ring->Update();
    EXPECT_NEAR(ring->phase, 0.5f, 1e-4f);
    // One frame more than the half turn left, so rounding cannot leave the phase just short of 1.
    // It ends near 1/480, about 0.002.
    for (int32_t frame = 0; frame < 241; ++frame)
        ring->Update();
    EXPECT_LT(ring->phase, 0.01f) << "wrapped after a whole turn";
}

TEST_F(UnitRingTest, TheLevelRingFlashesWhiteOnlyOnTheFrameOfARise) {
    ring->levelRing->colorRed = 1.0f;
    ring->Update();
    EXPECT_FLOAT_EQ(ring->levelRing->colorRed, 0.85f) << "the first update eases: nothing rose yet";
    EXPECT_EQ(ring->lastLevel, unit->shellLevel);

    unit->SetLevel(unit->shellLevel + 1, 1);
    ring->Update();
    EXPECT_EQ(ring->levelRing->colorRed, 1.0f);
    EXPECT_EQ(ring->levelRing->colorGreen, 1.0f);
    ring->Update();
    EXPECT_FLOAT_EQ(ring->levelRing->colorRed, 0.85f) << "eases back towards the unit's colour";
    EXPECT_FLOAT_EQ(ring->levelRing->colorBlue, 1.0f);
    EXPECT_FLOAT_EQ(ring->levelRing->alpha, unit->body->alpha * 0.85f);
}

TEST_F(UnitRingTest, TheChargeRingFlashesWhenAChargeIsReady) {
    unit->dashAbility->charges[0] = 0.5f;
    ring->Update();
    EXPECT_EQ(ring->lastChargeCount, 0);
    // Cleared so that the 1 below can only come from the flash.
    ring->chargeRing->colorRed = 0.0f;
    unit->dashAbility->charges[0] = 1.0f;
    ring->Update();
    EXPECT_EQ(ring->lastChargeCount, 1);
    EXPECT_EQ(ring->chargeRing->colorRed, 1.0f);
}

TEST_F(UnitRingTest, NoFlashWhileTheUnitIsNotAlive) {
    ring->Update();
    unit->state = kUnitDying;
    unit->SetLevel(unit->shellLevel + 1, 1);
    // This is the unit's own red, so easing leaves it at 0 and only a flash could lift it.
    ring->levelRing->colorRed = 0.0f;
    ring->Update();
    EXPECT_EQ(ring->levelRing->colorRed, 0.0f);
    EXPECT_EQ(ring->lastLevel, 0) << "a unit that is not alive counts as level 0";
}

TEST_F(UnitRingTest, PipsByCount) {
    struct Case {
        int32_t count;
        int32_t shown;
        int32_t colourOfSecond;  // pip colour shown by the second pip
    };
    // A single colour is shown twice and more than three are cut to three; -1 skips the colour
    // check when no pip shows.
    const Case cases[] = {{0, 0, -1}, {1, 2, 0}, {2, 2, 1}, {3, 3, 1}, {5, 3, 1}};
    unit->boostColors[0] = {1.0f, 0.0f, 0.0f, 1.0f};
    unit->boostColors[1] = {0.0f, 1.0f, 0.0f, 1.0f};
    unit->boostColors[2] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (const Case& c : cases) {
        unit->boostColorCount = c.count;
        ring->Draw();
        int32_t shown = 0;
        for (CGraphicObject* pip : ring->pips) {
            shown += pip->visible ? 1 : 0;
            EXPECT_EQ(pip->position.x, 40.0f) << "count " << c.count;
        }
        EXPECT_EQ(shown, c.shown) << "count " << c.count;
        if (c.colourOfSecond >= 0) {
            // Of the three colours only the second has any green, so this tells it from the first.
            EXPECT_EQ(ring->pips[1]->colorGreen, unit->boostColors[c.colourOfSecond].g) << "count " << c.count;
        }
    }
}

TEST_F(UnitRingTest, OnePipShowsAsTwoOppositePipsOfItsColour) {
    unit->boostColorCount = 1;
    unit->boostColors[0] = {1.0f, 0.5f, 0.0f, 1.0f};
    ring->phase = 0.1f;
    ring->Draw();
    const CGraphicObject& a = *ring->pips[0];
    const CGraphicObject& b = *ring->pips[1];
    ASSERT_TRUE(a.visible && b.visible);
    EXPECT_EQ(b.colorGreen, 0.5f);
    EXPECT_EQ(b.mesh, a.mesh);
    // Opposite axes mean that the second pip is the first one turned by half a turn.
    EXPECT_NEAR(a.axisX.x, -b.axisX.x, 1e-5f);
    EXPECT_NEAR(a.axisX.y, -b.axisX.y, 1e-5f);
}

TEST_F(UnitRingTest, RingsFollowTheUnitAndItsVisibility) {
    unit->body->position = {-7.0f, 9.0f, 0.0f};
    unit->body->visible = 0;
    // The phase counts whole turns: 0.25 is 90 degrees, whose cosine, the x of the axis, is 0.
    ring->phase = 0.25f;
    ring->Draw();
    for (CGraphicObject* object : {ring->levelRing, ring->chargeRing}) {
        EXPECT_EQ(object->position.x, -7.0f);
        EXPECT_EQ(object->visible, 0u);
        EXPECT_NEAR(object->axisX.x, 0.0f, 1e-5f) << "a quarter turn";
    }
}

}  // namespace
