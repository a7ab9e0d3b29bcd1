/*
 * Checks the ball element from its start through its property rows, its batched changes and its
 * thrust to its contact with a unit. The tests set properties by row, then read the ball's own
 * fields or the shared g_PropertyDescriptor, which holds what the latest describe call wrote.
 * Outside the construction test each ball is built with its sixth argument at 1, which spares it
 * the long flight in.
 */
#include <gtest/gtest.h>

#include <memory>

#include "elements/ball.h"
#include "elements/element_ability.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/presetable_element.h"
#include "game/glow_animator.h"
#include "game/kelto_unit.h"
#include "tests/elements/element_fixture.h"
#include "tests/game/play_fixture.h"

namespace {

// The return value says whether the row applies; label, unit and value go to g_PropertyDescriptor,
// so read them before the next call.
uint32_t Describe(CEnBall& ball, int32_t index) { return ball.DescribeProperty(index, 1, 64); }

// The property takes its value through a pointer, which here is good only for the length of the
// call.
void Set(CEnBall& ball, int32_t index, float value) { ball.SetProperty(index, &value, 0); }

}  // namespace

class BallTest : public EnemyTest {};

TEST_F(BallTest, ConstructionFliesInUnlessAPresetHolder) {
    CEnBall ball(nullptr, 1, {10.0f, 20.0f, 0.0f}, "ball");
    EXPECT_EQ(ball.elementType, kElementBall);
    EXPECT_EQ(ball.flags & 0x8au, 0x8au) << "movable and killable by scripts, friendly";
    EXPECT_EQ(ball.headSegmentKind, 3u);
    EXPECT_NEAR(ball.graphic->linearDamping, 0.085f * 0.35f * 0.35f, 1e-7f);
    EXPECT_FLOAT_EQ(ball.graphic->mass, 2.0f);
    EXPECT_EQ(ball.arrivalRadius, 5.0f);
    ASSERT_NE(ball.spawnAnimation, nullptr);
    EXPECT_EQ(ball.spawnAnimation->startSound, 30u);
    EXPECT_EQ(ball.BodySize(), 10.0f);
    int32_t frames = 0;
    // The limit of 100 makes a ball that never finishes fail the frame count below instead of
    // looping for ever.
    while (!ball.spawned && frames < 100) {
        ball.UpdateClass();
        ++frames;
    }
    EXPECT_EQ(frames, 62);
    EXPECT_EQ(ball.spawned, 2u);
    EXPECT_EQ(ball.spawnAnimation, nullptr);
    EXPECT_EQ(ball.GetSize(), 10.0f);

    // The last argument marks a preset holder, which gets no spawn animation.
    CEnBall holder(nullptr, 2, {}, "", nullptr, 0, 1);
    EXPECT_EQ(holder.spawnAnimation, nullptr);
    std::unique_ptr<CEnemy> made(CreateElement(kElementBall, 7, {}, nullptr, "", 0, 0));
    EXPECT_NE(dynamic_cast<CEnBall*>(made.get()), nullptr);
}

TEST_F(BallTest, PropertiesWithTheirIdsAndWhatHidesThem) {
    CEnBall ball(nullptr, 1, {}, "ball", nullptr, 1);
    // Rows and ids part ways from row 4 on: the weight in row 4 has id 9, and row 6 has id 4.
    // Describe and Set take the row.
    const int32_t ids[] = {0, 1, 2, 3, 9, 10, 4, 5, 6, 7, 8};
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(ball.GetPropertyId(i), ids[i]) << i;
    EXPECT_EQ(ball.GetPropertyId(11), -1);
    EXPECT_EQ(Describe(ball, 11), kPropertyAbsent);

    Describe(ball, 4);
    EXPECT_STREQ(g_PropertyDescriptor.label, "     Weight");
    EXPECT_EQ(g_PropertyDescriptor.unitMark, '%');
    EXPECT_EQ(g_PropertyDescriptor.flag, 1u);
    Describe(ball, 8);
    EXPECT_STREQ(g_PropertyDescriptor.label, "          Show Shield");

    // Outside a batch both take effect at once: a weight of 60 gives mass 60 / 20 = 3, and a
    // friction of 50 gives 0.085 times 0.5 squared.
    Set(ball, 4, 60.0f);
    Set(ball, 5, 50.0f);
    EXPECT_FLOAT_EQ(ball.graphic->mass, 3.0f);
    EXPECT_NEAR(ball.graphic->linearDamping, 0.085f * 0.25f, 1e-7f);
    Set(ball, 3, 1.0f);
    EXPECT_EQ(Describe(ball, 4), kPropertyNotApplicable) << "fixed: no weight";
    EXPECT_EQ(Describe(ball, 5), kPropertyNotApplicable) << "nor friction";
    Set(ball, 3, 0.0f);
    EXPECT_EQ(Describe(ball, 4), kPropertyApplies);
    EXPECT_FLOAT_EQ(g_PropertyDescriptor.value, 60.0f) << "the stored weight is back";

    struct Case {
        float friendly, invincible;
        uint32_t invincibleRow, shieldRow;
    };
    // Friendly hides both rows even with invincible set; the shield row needs a ball that is not
    // friendly and is invincible.
    const Case cases[] = {
        {1.0f, 1.0f, kPropertyNotApplicable, kPropertyNotApplicable},
        {0.0f, 0.0f, kPropertyApplies, kPropertyNotApplicable},
        {0.0f, 1.0f, kPropertyApplies, kPropertyApplies},
    };
    for (const Case& c : cases) {
        Set(ball, 6, c.friendly);
        Set(ball, 7, c.invincible);
        EXPECT_EQ(Describe(ball, 7), c.invincibleRow) << c.friendly << c.invincible;
        EXPECT_EQ(Describe(ball, 8), c.shieldRow) << c.friendly << c.invincible;
    }

    // Row 9 drives bit 0x2 and row 10 bit 0x4, and clearing one must leave the other alone.
    Set(ball, 9, 1.0f);
    Set(ball, 10, 1.0f);
    EXPECT_EQ(ball.graphic->filterFlags & 0x6u, 0x6u);
    Set(ball, 9, 0.0f);
    EXPECT_EQ(ball.graphic->filterFlags & 0x6u, 0x4u);
}

TEST_F(BallTest, EndChangeSizesTheShieldGlowAndTheMass) {
    CEnBall ball(nullptr, 1, {}, "ball", nullptr, 1);
    // While the batch is open a new weight is only stored; EndChange turns the 20 into mass 1.
    ball.BeginChange(0);
    Set(ball, 2, 16.0f);
    Set(ball, 4, 20.0f);
    EXPECT_FLOAT_EQ(ball.graphic->mass, 2.0f) << "the mass waits for the end of the batch";
    Set(ball, 8, 1.0f);
    ball.EndChange();
    EXPECT_EQ(ball.editing, 0u);
    EXPECT_FLOAT_EQ(ball.graphic->mass, 1.0f);
    ASSERT_NE(ball.shieldGlow, nullptr);
    // A size of 16 gives a glow radius of 23.6.
    EXPECT_FLOAT_EQ(ball.shieldGlow->radius, 16.0f * 1.475f);
    Set(ball, 8, 0.0f);
    ball.EndChange();
    EXPECT_EQ(ball.shieldGlow, nullptr);
    EXPECT_NE(ball.headSegment, nullptr);
}

TEST_F(BallTest, ThrustsTowardItsMoveTargetAndSoundsItsSize) {
    CEnBall ball(nullptr, 1, {}, "ball", nullptr, 1);
    // This first update only completes the start; the thrust is measured on the second.
    ball.UpdateClass();
    ASSERT_EQ(ball.spawned, 2u);
    ball.invincible = 1;
    // The target is 50 away in direction (0.6, 0.8), so one update from rest gives a speed of 0.05
    // along it: (0.03, 0.04).
    ball.moveTarget = std::make_unique<Vec3>(Vec3{30.0f, 40.0f, 0.0f});
    ball.UpdateClass();
    EXPECT_EQ(ball.invincibleNow, 1u);
    EXPECT_NEAR(ball.graphic->velocity.x, 0.03f, 1e-4f);
    EXPECT_NEAR(ball.graphic->velocity.y, 0.04f, 1e-4f);
    EXPECT_FLOAT_EQ(CEnBall::DeathSoundValue(8.0f), 1.2f);
    EXPECT_FLOAT_EQ(CEnBall::DeathSoundValue(20.0f), 1.7f);
}

class BallContactTest : public PlayTest {};

TEST_F(BallContactTest, AFriendlyBallNeverHitsAUnit) {
    MakePlay(1);
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    // Without this the refused hit could be due to the unit's protection instead of the ball being
    // friendly.
    unit.spawnProtection = 0;
    CEnBall ball(nullptr, 1, {}, "ball", nullptr, 1);
    EXPECT_EQ(unit.TakeHit(&ball, 1), 0u);
    float off = 0.0f;
    // Row 6 is the friendly switch. With it off the same contact counts, which shows that nothing
    // else was blocking the first one.
    ball.SetProperty(6, &off, 0);
    EXPECT_EQ(unit.TakeHit(&ball, 1), 1u);
}
