/*
 * Drives the spawn animation and the shield aura by hand and checks what they write to a test
 * element. Building a fly-in already changes its owner: it is hidden, shrunk to 0 and taken out of
 * the physics. Each Step then moves one frame on and returns 1 on the last. The aura works on
 * other elements instead, found through the level's list, so its test fills that list first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "elements/body_segment.h"
#include "elements/element_ability.h"
#include "game/kelto_unit.h"
#include "game/shape_batch.h"
#include "tests/elements/element_fixture.h"
#include "tests/game/play_fixture.h"

class SpawnAnimationTest : public EnemyTest {
protected:
    // An element of size 10 with a head, in the physics.
    Element& Owner() {
        Element& element = Make(kEnemyType, "arriving");
        element.graphic->scale = {10.0f, 10.0f, 1.0f};
        element.headSegmentKind = 3;
        element.CreateHeadSegment();
        return element;
    }
};

TEST_F(SpawnAnimationTest, FlyInHidesTheOwnerThenLandsAndGrowsInSteps) {
    Element& owner = Owner();
    ASSERT_EQ(owner.graphic->physicsEnabled, 1u);
    CEaSpawnAnimation arrival(&owner, kSpawnFlyIn, 30, 0.0f, 0);
    EXPECT_EQ(arrival.extraFrames, 62);
    EXPECT_EQ(arrival.targetSize, 10.0f);
    EXPECT_EQ(owner.IsVisible(0), 0u);
    EXPECT_EQ(owner.graphic->physicsEnabled, 0u);
    EXPECT_EQ(owner.GetSize(), 0.0f);

    // Frame 50 reads sizes[1], which is 4.5 of the final 10. The growth slows down, in steps of
    // 3.5, 2.5, 2 and 1.
    const float sizes[] = {1.0f, 4.5f, 7.0f, 9.0f, 10.0f};  // frames 49 to 53
    for (int32_t frame = 1; frame <= 62; ++frame) {
        const uint32_t ended = arrival.Step();
        EXPECT_EQ(ended, frame == 62 ? 1u : 0u) << frame;
        if (frame < 49) {
            EXPECT_EQ(owner.GetSize(), 0.0f) << frame;
        } else if (frame <= 53) {
            EXPECT_NEAR(owner.GetSize(), sizes[frame - 49], 1e-5f) << frame;
        }
        EXPECT_EQ(owner.graphic->physicsEnabled, frame >= 49 ? 1u : 0u) << frame;
        // IsFinished turns 1 at the landing, 13 frames before Step reports the end.
        EXPECT_EQ(arrival.IsFinished(), frame >= 49 ? 1u : 0u) << frame;
    }
    EXPECT_EQ(arrival.done, 1u);
    EXPECT_EQ(owner.GetSize(), 10.0f);
    EXPECT_EQ(owner.IsVisible(0), 1u) << "the visibility it had";
}

TEST_F(SpawnAnimationTest, NoSpawnAnimationFlagEndsOnTheFirstStep) {
    Element& owner = Owner();
    owner.flags |= kEnemyFlagNoSpawnAnimation;
    CEaSpawnAnimation arrival(&owner, kSpawnFlyIn, 30, 0.0f, 0);
    EXPECT_EQ(arrival.IsFinished(), 1u);
    EXPECT_EQ(arrival.Step(), 1u);
    EXPECT_EQ(owner.GetSize(), 10.0f);
    EXPECT_EQ(owner.graphic->physicsEnabled, 1u);
}

TEST_F(SpawnAnimationTest, GrowModeScalesAnOwnerWithoutHeadOverItsFrames) {
    Element& owner = Make(kEnemyType);
    owner.graphic->scale = {8.0f, 8.0f, 1.0f};
    owner.invincibilityTimer = 3;
    CEaSpawnAnimation growing(&owner, kSpawnGrow, 0, 2.0f, 4);
    EXPECT_EQ(owner.invincibilityTimer, 7) << "the extra frames are added to a running timer";
    EXPECT_EQ(owner.GetSize(), 2.0f) << "it starts at the start value";
    EXPECT_EQ(owner.graphic->physicsEnabled, 1u) << "only the fly-in leaves the physics";
    EXPECT_EQ(growing.Step(), 0u);
    EXPECT_EQ(growing.Step(), 0u);
    // Halfway through 4 frames: 2 + (8 - 2) * 2 / 4 = 5. In this mode targetSize holds the size
    // for the current step, not the final one.
    EXPECT_EQ(growing.targetSize, 5.0f);
    growing.Draw();
    EXPECT_EQ(owner.GetSize(), 5.0f);
    EXPECT_EQ(growing.Step(), 0u);
    EXPECT_EQ(growing.Step(), 1u);
    EXPECT_EQ(owner.GetSize(), 8.0f);

    // With 0 frames the first Step already ends it, and the counter goes from 0 to -1.
    CEaSpawnAnimation instant(&owner, kSpawnGrow, 0, 8.0f, 0);
    EXPECT_EQ(instant.Step(), 1u);
    EXPECT_EQ(instant.extraFrames, -1);
}

TEST_F(SpawnAnimationTest, ShieldAuraProtectsShieldableNeighboursWhileFramesLast) {
    TestLevelstate& level = MakeState();
    // Draw isn't given a batch, yet the ring is counted in this one, so it must exist before the
    // auras draw.
    CShapeBatch shapes(0);
    Element& owner = Make(kEnemyType, "aura");
    owner.spawned = 1;
    struct Case {
        Vec3 at;
        uint32_t shieldable;
        uint32_t expected;
    };
    // The owner stands at the origin. The first case is sqrt(900 + 1600) = 50 away and still
    // counts; the second is about 50.6 away.
    const Case cases[] = {
        {{30.0f, 40.0f, 0.0f}, 1, 1},   // on the radius
        {{31.0f, 40.0f, 0.0f}, 1, 0},   // beyond it
        {{10.0f, 0.0f, 0.0f}, 0, 0},    // may not be shielded
    };
    std::vector<Element*> around;
    level.elements.Add(&owner);
    for (const Case& c : cases) {
        Element& element = Make(kEnemyType);
        element.graphic->position = c.at;
        element.flags = c.shieldable ? kEnemyFlagShieldable : 0;
        level.elements.Add(&element);
        around.push_back(&element);
    }
    // Makes the owner eligible too, so the check on it below proves that it is skipped as the
    // owner and not for a missing flag.
    owner.flags |= kEnemyFlagShieldable;

    // Runs before the live aura, whose shields would stay set and break the zero checks.
    CEaShieldAura spent(&owner, 50.0f, 0);
    spent.Update();
    spent.Draw();
    for (Element* element : around)
        EXPECT_EQ(element->oneFrameInvincibility, 0u) << "no frames, no shield";
    EXPECT_EQ(shapes.GetCount(), 0) << "nor a ring";

    CEaShieldAura aura(&owner, 50.0f, 2);
    aura.Update();
    EXPECT_EQ(aura.framesLeft, 1u);
    for (size_t i = 0; i < around.size(); ++i)
        EXPECT_EQ(around[i]->oneFrameInvincibility, cases[i].expected) << i;
    EXPECT_EQ(owner.oneFrameInvincibility, 0u) << "not its own owner";
    aura.Draw();
    ASSERT_EQ(shapes.GetCount(), 1);
    EXPECT_EQ(shapes.GetRecord(0).size, 50.0f);
    // The fixture owns these elements, so the level's list lets go of them before teardown.
    level.elements.RemoveAll();
}

class SpawnLandingTest : public PlayTest {};

TEST_F(SpawnLandingTest, LandingHitsTheFirstUnitOnTheSpot) {
    MakePlay(2);
    AddPlayer(0);
    AddPlayer(1);
    // The distant unit is added first, so taking the first unit without measuring would hit the
    // wrong one.
    CKeltoUnit& far = AddUnit(0, {200.0f, 0.0f, 0.0f});
    CKeltoUnit& near = AddUnit(1, {5.0f, 0.0f, 0.0f});
    for (CKeltoUnit* unit : {&far, &near}) {
        unit->body->physicsEnabled = 1;
        unit->spawnProtection = 0;
    }
    Element owner(nullptr, 1, kEnemyType, "lander");
    owner.graphic->scale = {10.0f, 10.0f, 1.0f};
    CEaSpawnAnimation arrival(&owner, kSpawnFlyIn, 0, 0.0f, 0);
    for (int32_t frame = 1; frame < 49; ++frame)
        arrival.Step();
    EXPECT_EQ(near.shellLevel, 1) << "nothing meets it in the air";
    arrival.Step();
    // The unit at 5 is in reach with the landing size of 1 (6.5) and with the full 10 (15.5); the
    // one at 200 is in neither.
    EXPECT_EQ(near.shellLevel, 0) << "within its size + 5.5: the hit took a level of the shell";
    EXPECT_EQ(far.shellLevel, 1);
}
