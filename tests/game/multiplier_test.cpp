/*
 * Steps CMultiplier orbs by hand through Update, in a play built by the fixture, and checks their
 * colour, collection, homing, wall handling and fading. Player 0 is added before each test, so
 * orbs made with a first argument of 0 find that player, and through it a unit or a team where the
 * test adds one. Units and walls are set up before the orb's first update. The tests share the
 * orb's timeline: ten frames of fading in with no homing, then reach and pull, then a blinking
 * fade-out and a finished flag one update after life has reached zero.
 */
#include "game/multiplier.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files/game_colours.h"
#include "tests/game/play_fixture.h"

namespace {

class MultiplierTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay();
        AddPlayer(0);
    }

    // Frames until the unit collected it (or the limit).
    int32_t FramesToCollect(CMultiplier& orb, CKeltoUnit& unit, int32_t limit = 200) {
        // The count starts at one, so the result is the number of updates made in this call. The
        // unit must still have zero levelProgress, or the first frame would already count as a
        // collection.
        for (int32_t frame = 1; frame <= limit; ++frame) {
            orb.Update();
            if (unit.levelProgress > 0)
                return frame;
        }
        return -1;
    }
};

TEST_F(MultiplierTest, StartsWithTheGivenTheUnitsOrAPaleColour) {
    const float given[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    CMultiplier withColour(0, {}, 0, given, nullptr);
    EXPECT_EQ(withColour.baseColour[2], 0.3f);
    EXPECT_EQ(withColour.colour[3], 0.4f);
    EXPECT_EQ(withColour.life, kMultiplierLife);
    EXPECT_EQ(withColour.startLife, kMultiplierLife);

    // Player 0 has no unit yet, so neither a given colour nor a unit colour is found and the pale
    // default applies. Adding the unit any earlier would hide this case.
    CMultiplier noUnit(0, {}, 0, nullptr, nullptr);
    EXPECT_EQ(noUnit.baseColour[0], 1.0f);
    EXPECT_EQ(noUnit.baseColour[3], 0.5f);

    CKeltoUnit& unit = AddUnit(0);
    unit.SetColorIndex(2);
    const Vec3 velocity{1.0f, 2.0f, 0.0f};
    CMultiplier ofUnit(0, {}, 0, nullptr, &velocity);
    EXPECT_EQ(ofUnit.baseColour[1], unit.colour[1]);
    EXPECT_EQ(ofUnit.velocity.y, 2.0f);
}

TEST_F(MultiplierTest, SixCloseFramesCollectItOnceFadedIn) {
    CKeltoUnit& unit = AddUnit(0, {50.0f, 0.0f, 0.0f});
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    // Ten frames of fading in, then six frames within reach.
    EXPECT_EQ(FramesToCollect(orb, unit), 16);
    EXPECT_EQ(orb.life, 0);
    EXPECT_EQ(orb.finished, 0u) << "finished on the next update";
    // The collecting update only sets life to zero. The next one raises finished, and one more
    // update then shows that levelProgress does not rise again.
    orb.Update();
    EXPECT_EQ(orb.finished, 1u);
    orb.Update();
    EXPECT_EQ(unit.levelProgress, 1) << "collected once";
}

TEST_F(MultiplierTest, AFrameOutOfReachLowersTheCount) {
    CKeltoUnit& unit = AddUnit(0, {50.0f, 0.0f, 0.0f});
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    // Ten frames pass while the orb fades in and count nothing. The other three are within reach,
    // which gives a closeness of 3.
    for (int32_t frame = 0; frame < 13; ++frame)
        orb.Update();
    EXPECT_EQ(orb.closeness, 3);
    unit.body->position = {2000.0f, 0.0f, 0.0f};
    orb.Update();
    EXPECT_EQ(orb.closeness, 2);
    // The orb may have been drawn towards the unit by now, so the unit is placed relative to it.
    // Closeness resumes from 2 and needs four more frames to reach the six that collect.
    unit.body->position = {orb.position.x + 50.0f, 0.0f, 0.0f};
    EXPECT_EQ(FramesToCollect(orb, unit), 4);
}

TEST_F(MultiplierTest, AWallBetweenHidesTheUnit) {
    CKeltoUnit& unit = AddUnit(0, {50.0f, 0.0f, 0.0f});
    // The wall at x = 25 stands between the orb at 0 and the unit at 50. The distance is the same
    // as in the collecting test, so only the blocked line can keep closeness at zero.
    AddWall({25.0f, -100.0f, 0.0f}, {25.0f, 100.0f, 0.0f});
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    EXPECT_EQ(FramesToCollect(orb, unit, 100), -1);
    EXPECT_EQ(orb.closeness, 0);
}

TEST_F(MultiplierTest, TheUnitPullsHarderAsItNears) {
    AddUnit(0, {500.0f, 0.0f, 0.0f});
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    for (int32_t frame = 0; frame < 10; ++frame)
        orb.Update();
    EXPECT_EQ(orb.velocity.x, 0.0f) << "no homing while fading in";
    orb.Update();
    // At 500 units the pull is 0.5 to the power 3.5, about 0.0884, times 0.2, so about 0.0177. The
    // position moves by the whole pull and drag is applied afterwards, leaving about 0.0168 as
    // velocity.
    const float pull = float(std::pow(0.5, 3.5)) * 0.2f;
    EXPECT_NEAR(orb.position.x, pull, 1e-6f);
    EXPECT_NEAR(orb.velocity.x, pull * 0.95f, 1e-6f);
    EXPECT_EQ(orb.velocity.y, 0.0f);
}

TEST_F(MultiplierTest, WithoutItsUnitItTakesItsTeamsColourAndNeverHomes) {
    CTeam& team = AddTeam(2);
    Play().FindPlayer(0)->SetTeam(&team);
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    // Forty frames go well past the ten of fading in, so any homing would have shown by the end.
    for (int32_t frame = 0; frame < 40; ++frame)
        orb.Update();
    const Rgba teamColour = GetPaletteColor(2);
    EXPECT_EQ(orb.baseColour[0], teamColour.r);
    EXPECT_EQ(orb.baseColour[1], teamColour.g);
    EXPECT_EQ(orb.baseColour[2], teamColour.b);
    EXPECT_EQ(orb.position.x, 0.0f);
    EXPECT_EQ(orb.velocity.x, 0.0f);
}

TEST_F(MultiplierTest, AMultiplierSpawnedAgainstAWallStops) {
    AddWall({10.0f, -100.0f, 0.0f}, {10.0f, 100.0f, 0.0f});
    // One step of 20 would carry the orb past the wall at x = 10. It must stay where it was and
    // lose its speed rather than stop at the wall.
    const Vec3 velocity{20.0f, 0.0f, 0.0f};
    CMultiplier orb(0, {}, 0, nullptr, &velocity);
    orb.Update();
    EXPECT_EQ(orb.position.x, 0.0f);
    EXPECT_EQ(orb.velocity.x, 0.0f);

    const Vec3 away{-4.0f, 0.0f, 0.0f};
    CMultiplier free(0, {}, 0, nullptr, &away);
    free.Update();
    EXPECT_EQ(free.position.x, -4.0f);
    EXPECT_FLOAT_EQ(free.velocity.x, -3.8f) << "drag of 0.95";
}

TEST_F(MultiplierTest, FadesInBlinksAtTheEndAndFadesOut) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CMultiplier orb(0, {}, 0, white, nullptr);
    for (int32_t frame = 1; frame <= kMultiplierLife; ++frame) {
        orb.Update();
        const int32_t life = kMultiplierLife - frame;
        ASSERT_EQ(orb.life, life);
        float alpha = 1.0f;
        if (frame < 11)
            alpha = float(frame) / 10.0f;
        // This comes second so that the fade-out decides the last frames: a life of 15 still gives
        // 1.0 and a life of 0 gives 0.
        if (life < 16)
            alpha = float(life) / 15.0f;
        EXPECT_FLOAT_EQ(orb.alpha, alpha) << "frame " << frame;
        // Blinking dims the drawn alpha to 30% in alternate groups of three frames. A life of 60
        // gives 20, which is even and dim; 59 to 57 give 19, which is bright; 56 to 54 give 18 and
        // are dim again.
        const bool blink = life < 61 && (life / 3) % 2 == 0;
        EXPECT_FLOAT_EQ(orb.colour[3], blink ? alpha * 0.3f : alpha) << "frame " << frame;
        EXPECT_EQ(orb.radius, 3.0f);
    }
    orb.Update();
    EXPECT_EQ(orb.finished, 1u);
}

TEST_F(MultiplierTest, ComingCloseGrowsItTowardsWhite) {
    CKeltoUnit& unit = AddUnit(0, {50.0f, 0.0f, 0.0f});
    unit.SetColorIndex(1);
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    for (int32_t frame = 0; frame < 13; ++frame)
        orb.Update();
    ASSERT_EQ(orb.closeness, 3);
    // Closeness 3 of 6 is half of a quarter turn, so s is sin(45°), about 0.707. The colour moves
    // that far towards white while alpha drops to about 0.293 of its value, and the radius grows
    // from 3 to 10.5.
    const float s = std::sin(3.0f / 6.0f * 6.2831855f * 0.25f);
    EXPECT_FLOAT_EQ(orb.radius, 3.0f * 2.5f + 3.0f);
    EXPECT_FLOAT_EQ(orb.colour[0], unit.colour[0] * (1.0f - s) + s);
    EXPECT_FLOAT_EQ(orb.colour[3], (1.0f - s) * orb.alpha);

    orb.Draw();
    const std::vector<ShapeRecord> circles = Shapes(kShapeCircle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].size, orb.radius);
    EXPECT_EQ(circles[0].colour1[3], orb.colour[3]);
    EXPECT_EQ(circles[0].segments, 12u);
}

TEST_F(MultiplierTest, NothingHappensOutsidePlay) {
    CMultiplier orb(0, {}, 0, nullptr, nullptr);
    // The play is taken away only after the orb has been built in it. Update must then leave the
    // orb's life alone.
    state.reset();
    orb.Update();
    EXPECT_EQ(orb.life, kMultiplierLife);
}

}  // namespace
