/*
 * Drives a CGlowAnimator by hand and checks its numbers and the ring it draws. Start and Stop
 * choose the direction, or jump straight to the end when given 1; Step then moves step, level,
 * brightness and phase one frame on, and Draw turns them into a shape that the play fixture
 * records. The stepping tests pass a null owner, since it is Draw that needs a unit.
 */
#include "game/glow_animator.h"

#include <gtest/gtest.h>

#include "engine/maths/colour.h"
#include "tests/game/play_fixture.h"

namespace {

class GlowTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay();
        AddPlayer(0);
    }
};

TEST_F(GlowTest, FadesInInEightStepsAndOutFromFullToSixFirst) {
    CGlowAnimator glow(static_cast<CKeltoUnit*>(nullptr), 10.0f);
    EXPECT_EQ(glow.brightness, 0.76f);
    EXPECT_EQ(glow.level, 0.0f);
    glow.Start();
    for (int32_t step = 1; step <= 8; ++step) {
        glow.Step();
        EXPECT_EQ(glow.step, step);
        // Fading in counts in eighths: step 4 gives level 0.5 and brightness 0.5 * 0.24 + 0.76 =
        // 0.88, step 8 gives 1 for both.
        EXPECT_FLOAT_EQ(glow.level, float(step) * 0.125f);
        EXPECT_FLOAT_EQ(glow.brightness, float(step) * 0.125f * 0.24f + 0.76f);
    }
    glow.Step();
    EXPECT_EQ(glow.step, 8) << "a glow that is on stays at full";

    glow.Stop();
    // Fading out counts in sevenths, so the first step goes from 8 to 6. Step 6 gives brightness
    // 0.983 and step 0 gives 0.88, not the 0.76 of a glow not yet started. The second 0 checks
    // that the count stops there.
    const int32_t expected[] = {6, 5, 4, 3, 2, 1, 0, 0};
    for (int32_t want : expected) {
        glow.Step();
        EXPECT_EQ(glow.step, want);
        EXPECT_FLOAT_EQ(glow.level, float(want) / 7.0f);
        EXPECT_FLOAT_EQ(glow.brightness, float(want) / 7.0f * 0.12f + 0.88f);
    }
}

TEST_F(GlowTest, StartAndStopAtOnce) {
    CGlowAnimator glow(static_cast<CKeltoUnit*>(nullptr), 10.0f);
    glow.phase = 0.5f;
    glow.Start(1);
    EXPECT_EQ(glow.phase, 0.0f) << "from step 0 the breathing restarts";
    EXPECT_EQ(glow.level, 1.0f);
    EXPECT_EQ(glow.brightness, 1.0f);
    glow.Step();
    EXPECT_EQ(glow.level, 1.0f) << "an instant start stays at full";

    glow.phase = 0.5f;
    glow.Start();
    EXPECT_EQ(glow.phase, 0.5f) << "a running glow keeps its phase";
    glow.Stop(1);
    EXPECT_EQ(glow.on, 0u);
    EXPECT_EQ(glow.level, 0.0f);
    EXPECT_EQ(glow.brightness, 0.76f);
    glow.Step();
    EXPECT_EQ(glow.level, 0.0f) << "an instant stop stays dark";
}

TEST_F(GlowTest, BreathingEasesBetweenItsTurningPoints) {
    CGlowAnimator glow(static_cast<CKeltoUnit*>(nullptr), 10.0f);
    glow.phase = 0.5f;
    glow.rising = 1;
    glow.Step();
    EXPECT_FLOAT_EQ(glow.phase, (0.5f * 9.15f + 0.85f) / 10.0f);
    int32_t frames = 0;
    // A rising step closes 8.5 percent of the gap to 1, so the phase nears 1 without a natural end
    // and must turn at 0.905. The frame limits keep a phase that does not turn from hanging the
    // test.
    while (glow.rising && frames < 1000) {
        glow.Step();
        frames++;
    }
    EXPECT_GE(glow.phase, 0.905f) << "rising ends at the top";
    const float top = glow.phase;
    glow.Step();
    EXPECT_FLOAT_EQ(glow.phase, top * 9.35f / 10.0f);
    while (!glow.rising && frames < 2000) {
        glow.Step();
        frames++;
    }
    EXPECT_LE(glow.phase, 0.095f) << "falling ends at the bottom";
    EXPECT_LT(frames, 2000);
}

TEST_F(GlowTest, DrawsNothingWhileDarkHiddenOrTransparent) {
    CKeltoUnit& unit = AddUnit(0);
    unit.body->visible = 1;
    CGlowAnimator glow(&unit, 10.0f);
    glow.Start();
    glow.Draw();
    EXPECT_TRUE(Shapes(kShapeRing).empty()) << "level 0 draws nothing even when on";

    // One step lifts the level to 0.125, so from here on only the owner's state can keep the ring
    // away.
    glow.Step();
    unit.body->visible = 0;
    glow.Draw();
    EXPECT_TRUE(Shapes(kShapeRing).empty()) << "hidden owner";

    unit.body->visible = 1;
    unit.body->alpha = 0.0f;
    glow.Draw();
    EXPECT_TRUE(Shapes(kShapeRing).empty()) << "transparent owner";

    CGlowAnimator orphan(static_cast<CKeltoUnit*>(nullptr), 10.0f);
    orphan.Start(1);
    orphan.Draw();
    EXPECT_TRUE(Shapes(kShapeRing).empty()) << "no owner";
}

TEST_F(GlowTest, TheRingFollowsTheOwnersColourPhaseAndBrightness) {
    CKeltoUnit& unit = AddUnit(0, {30.0f, -40.0f, 0.0f});
    unit.body->visible = 1;
    unit.body->alpha = 1.0f;
    unit.body->colorRed = 1.0f, unit.body->colorGreen = 0.0f, unit.body->colorBlue = 0.0f;
    CGlowAnimator glow(&unit, 20.0f);
    glow.Start(1);
    // Set after Start, which puts the phase back to 0 when it begins from step 0.
    glow.phase = 0.5f;
    glow.Draw();
    const std::vector<ShapeRecord> rings = Shapes(kShapeRing);
    ASSERT_EQ(rings.size(), 1u);
    const ShapeRecord& ring = rings[0];

    // With phase 0.5 the inner radius is 5.5 and the outer 22.35, so the expected size is 22.35 -
    // 2.75 = 19.6.
    const float inner = (0.5f * 0.15f + 0.2f) * 20.0f;
    const float outer = (0.5f * 0.135f + 1.05f) * 20.0f;
    EXPECT_FLOAT_EQ(ring.size, outer - inner / 2.0f);
    EXPECT_FLOAT_EQ(ring.point2.x, inner);
    EXPECT_EQ(ring.segments, 30u);
    EXPECT_EQ(ring.point1.x, 30.0f);
    EXPECT_EQ(ring.point1.y, -40.0f);
    // Pure red: the inner edge is paler than the outer one.
    float r, g, b;
    HsvToRgb(0.0f, 0.35f, 1.0f, r, g, b);
    EXPECT_FLOAT_EQ(ring.colour1[1], g);
    HsvToRgb(0.0f, 0.75f, 1.0f, r, g, b);
    EXPECT_FLOAT_EQ(ring.colour2[1], g);
    EXPECT_FLOAT_EQ(ring.colour1[3], 0.025f);
    EXPECT_FLOAT_EQ(ring.colour2[3], 0.5f * 0.425f + 0.5f * 0.65f);
}

}  // namespace
