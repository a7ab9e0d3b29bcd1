/*
 * Follows single shots through their life: moving, ending by age, wall or unit, homing, growing
 * and drawing. A test builds a shot from a place and a velocity, calls Update once per frame, and
 * reads the shot's fields, the collision posts of the play or the queued quads. Walls reach the
 * shot through the published level map, which the fixture creates before a test adds edges to it.
 * The last test is about lifetime instead: it deletes a shooter while its shot is still in the
 * play.
 */
#include "game/projectile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "game/state_hash.h"
#include "engine/physics/level_map.h"
#include "tests/game/play_fixture.h"

namespace {

constexpr float kRed[4] = {1.0f, 0.2f, 0.1f, 1.0f};

class ProjectileTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
        map.Create(-1000.0f, -1000.0f, 1000.0f, 1000.0f);
        // The one published map is this test's, not one a level geometry made.
        g_LevelMap = &map;
        FillRandomTable();
    }
    void TearDown() override {
        map.Destroy();
        PlayTest::TearDown();
    }

    CProjectile Shot(Vec3 at, Vec3 velocity, int32_t life, float size = 3.0f, float turnRate = 0.0f) {
        return CProjectile(nullptr, kRed, size, at, velocity, turnRate, life, "shot", 7);
    }
    // A wall edge of the level map from a to b.
    CPhysicsSegment& Wall(Vec3 a, Vec3 b) {
        // The fixture owns the edges and the map gets plain pointers. Holding each edge by
        // unique_ptr keeps its address when the vector grows, so both the map's pointers and the
        // returned reference stay valid.
        walls.push_back(std::make_unique<CPhysicsSegment>(a, Vec3Sub(b, a)));
        map.AddHullEdge(walls.back().get());
        return *walls.back();
    }
    // Frames until it ended (or the limit).
    static int32_t FramesToEnd(CProjectile& shot, int32_t limit = 1000) {
        for (int32_t frame = 1; frame <= limit; ++frame) {
            shot.Update();
            if (!shot.IsAlive())
                return frame;
        }
        // A shot that ends in the very last frame returns the limit itself, so -1 is kept for one
        // that is still alive after it.
        return -1;
    }
    CKeltoUnit& Target(int32_t playerId, Vec3 at) {
        CKeltoUnit& unit = AddUnit(playerId, at);
        // A shot passes over a unit whose body has physics off, and spawn protection must not
        // stand in the way of a hit, so both are set here rather than left to the unit's defaults.
        unit.body->physicsEnabled = 1;
        unit.spawnProtection = 0;
        return unit;
    }

    CLevelMap map;
    std::vector<std::unique_ptr<CPhysicsSegment>> walls;
};

TEST_F(ProjectileTest, LifeCountsDownAndNoLifeIsUnlimited) {
    CProjectile brief = Shot({}, {1.0f, 0.0f, 0.0f}, 3);
    EXPECT_EQ(FramesToEnd(brief), 3);

    CProjectile endless = Shot({}, {1.0f, 0.0f, 0.0f}, 0);
    // A life of 0 is turned into the unlimited value at construction, and the updates must not
    // count that value down.
    EXPECT_EQ(endless.life, kProjectileUnlimited);
    EXPECT_EQ(FramesToEnd(endless, 600), -1) << "open space never ends an unlimited shot";
    EXPECT_EQ(endless.life, kProjectileUnlimited);
}

TEST_F(ProjectileTest, AnUnlimitedShotEndsAgainstAWall) {
    Wall({100.0f, -100.0f, 0.0f}, {100.0f, 100.0f, 0.0f});
    CProjectile shot = Shot({}, {7.0f, 0.0f, 0.0f}, kProjectileUnlimited);
    EXPECT_GT(FramesToEnd(shot), 0);
    EXPECT_LT(shot.position.x, 100.0f) << "it ends before it passes the wall";
    // The shot may end one step of 7 plus its size of 3 before the wall, but no sooner. Its
    // positions are multiples of 7, so only 91 and 98 lie within the two bounds.
    EXPECT_GT(shot.position.x, 100.0f - 7.0f - 3.0f);
}

TEST_F(ProjectileTest, WallTestsByTheEndsTheDiscAndTheStepAhead) {
    // Each case meets one rule. At (2, 48) the shot is about 2.83 from the end point (0, 50),
    // within its size of 3. At x = -2.5 or 2.5 the disc overlaps the wall from either side. From x
    // = -10 a step of 12 would reach 2, across the wall at 0. The last shot flies parallel to the
    // wall, 10 away from it.
    struct Case {
        const char* name;
        Vec3 at, velocity;
        bool ends;
    };
    // The wall runs from (0, 50) to (0, 150); the shot has size 3.
    const Case cases[] = {
        {"near an end point", {2.0f, 48.0f, 0.0f}, {0.0f, -5.0f, 0.0f}, true},
        {"the disc touches it from the kept side", {-2.5f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, true},
        {"the disc touches it from behind", {2.5f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, true},
        {"the next step crosses it", {-10.0f, 100.0f, 0.0f}, {12.0f, 0.0f, 0.0f}, true},
        {"clear of it", {-10.0f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
    };
    Wall({0.0f, 50.0f, 0.0f}, {0.0f, 150.0f, 0.0f});
    for (const Case& c : cases) {
        // Placed before the update's move, so the test sees the shot after it.
        CProjectile shot = Shot(Vec3Sub(c.at, c.velocity), c.velocity, kProjectileUnlimited);
        shot.Update();
        EXPECT_EQ(!shot.IsAlive(), c.ends) << c.name;
    }
}

TEST_F(ProjectileTest, ADisabledEdgeNeverEndsIt) {
    // The mode is changed after the edge was added; the map holds a pointer to this same edge, so
    // the change counts.
    Wall({100.0f, -100.0f, 0.0f}, {100.0f, 100.0f, 0.0f}).collisionMode = 0;
    CProjectile shot = Shot({}, {7.0f, 0.0f, 0.0f}, 60);
    // Sixty steps of 7 lead to x = 420, far beyond the wall, so only the life of 60 ends the shot.
    EXPECT_EQ(FramesToEnd(shot), 60);
    EXPECT_GT(shot.position.x, 100.0f);
}

TEST_F(ProjectileTest, OfTwoUnitsInReachOnlyTheFirstIsHit) {
    CKeltoUnit& first = Target(0, {20.0f, 0.0f, 0.0f});
    CKeltoUnit& second = Target(1, {20.0f, 5.0f, 0.0f});
    // One move brings the shot to (18, 0), 2 away from the first unit and about 5.4 from the
    // second. Both are hit candidates in the same update, so the order of the units decides.
    CProjectile shot = Shot({}, {18.0f, 0.0f, 0.0f}, kProjectileUnlimited);
    shot.Update();
    EXPECT_FALSE(shot.IsAlive());
    EXPECT_EQ(first.shellLevel, 0) << "the hit took a level of the shell";
    EXPECT_EQ(second.shellLevel, 1);
    // A single post shows that the search stopped at the first hit. It names the unit as object A
    // and the shot as object B, with the unit damaged but not destroyed, since the shell took the
    // hit.
    ASSERT_EQ(Play().posts.size(), 1u);
    const CollisionPost& post = Play().posts[0];
    EXPECT_EQ(post.kindA, 199);
    EXPECT_EQ(post.kindB, 503);
    EXPECT_EQ(post.objectA, &first);
    EXPECT_EQ(post.objectB, &shot);
    EXPECT_EQ(post.damagedA, 1u);
    EXPECT_EQ(post.destroyedA, 0u);
}

TEST_F(ProjectileTest, UnitsOutOfReachOrWithoutABodyAreMissed) {
    CKeltoUnit& far = Target(0, {60.0f, 0.0f, 0.0f});
    CKeltoUnit& bodiless = AddUnit(1, {5.0f, 0.0f, 0.0f});
    // This unit is only 4 away from the shot after its first move, so the missing physics is what
    // spares it.
    bodiless.body->physicsEnabled = 0;
    CProjectile shot = Shot({}, {1.0f, 0.0f, 0.0f}, 10);
    shot.Update();
    EXPECT_TRUE(shot.IsAlive());
    EXPECT_TRUE(Play().posts.empty());
    // Reach is the unit's radius plus the shot's size.
    far.body->position.x = shot.position.x + far.body->radius + 3.0f - 0.5f;
    // Standing still, the shot is tested at exactly the distance set above, half a unit inside the
    // reach. With a velocity, the move would come first and change that distance.
    shot.velocity = {};
    shot.Update();
    EXPECT_FALSE(shot.IsAlive());
    EXPECT_EQ(bodiless.shellLevel, 1);
}

TEST_F(ProjectileTest, AStraightShotKeepsItsVelocity) {
    // Gives the shot something it could turn towards, so the unchanged velocity shows that a turn
    // rate of 0 means no homing.
    Target(0, {0.0f, 300.0f, 0.0f});
    CProjectile shot = Shot({}, {3.0f, 1.0f, 0.0f}, 0);
    for (int32_t frame = 0; frame < 20; ++frame)
        shot.Update();
    EXPECT_EQ(shot.velocity.x, 3.0f);
    EXPECT_EQ(shot.velocity.y, 1.0f);
}

TEST_F(ProjectileTest, AHomingShotTurnsByItsRateTowardsTheNearestUnit) {
    Target(0, {0.0f, 500.0f, 0.0f});
    const float rate = 100.0f;
    CProjectile shot = Shot({}, {4.0f, 0.0f, 0.0f}, 0, 3.0f, rate);
    shot.Update();
    // The unit lies a quarter turn away, about 1.57 radians, so the limit of 100 x 0.0006 = 0.06
    // decides how far the shot turns in this frame.
    EXPECT_NEAR(shot.heading, rate * 0.0006f, 1e-6f) << "at most rate x 0.0006 a frame";
    EXPECT_NEAR(Angle2D(shot.velocity.x, shot.velocity.y), shot.heading, 1e-5f);
    // Turning changes the direction of the velocity and must leave the speed of 4 as it was.
    EXPECT_NEAR(FastLength2D(shot.velocity.x, shot.velocity.y), 4.0f, 1e-3f);
}

TEST_F(ProjectileTest, SparklesAndPulse) {
    CProjectile large = Shot({}, {1.0f, 0.0f, 0.0f}, 0, 5.0f);
    for (int32_t frame = 0; frame < 8; ++frame) {
        const float before = large.sparkleAngleA;
        large.Update();
        EXPECT_NE(large.sparkleAngleA, before) << "a large shot re-draws its sparkles every frame";
        // The added full turn keeps the difference positive when B has wrapped past it: with A =
        // 6.0 and B = 1.2876 the difference is -4.7124, which becomes 1.5708, a quarter turn.
        const float quarter = std::fmod(large.sparkleAngleB - large.sparkleAngleA + 6.2831855f, 6.2831855f);
        EXPECT_NEAR(quarter, 1.5707964f, 1e-4f);
        EXPECT_GE(large.pulse, 0.3f);
    }

    CProjectile small = Shot({}, {1.0f, 0.0f, 0.0f}, 0, 2.0f);
    const float a = small.sparkleAngleA;
    small.Update();
    EXPECT_EQ(small.sparkleCounterA, 2);
    EXPECT_EQ(small.sparkleCounterB, 4);
    EXPECT_EQ(small.sparkleAngleA, a) << "a small shot keeps angle A until its counter wraps";
}

TEST_F(ProjectileTest, GrowsWithTheDistanceFlownThenWobblesLess) {
    CProjectile shot = Shot({}, {1.0f, 0.0f, 0.0f}, 0, 4.0f);
    shot.Update();
    EXPECT_FLOAT_EQ(shot.growth, 0.1f / 4.0f) << "measured before this frame's move";
    for (int32_t frame = 0; frame < 4; ++frame)
        shot.Update();
    // The fifth update measures the four moves of 1 made so far, which equal the size of 4, so
    // growth reaches its full 1. Wobble is still at 0.2 then and begins to shrink in the next
    // update, to 0.19.
    EXPECT_EQ(shot.growth, 1.0f);
    EXPECT_EQ(shot.wobble, 0.2f);
    shot.Update();
    EXPECT_FLOAT_EQ(shot.wobble, 0.2f * 0.95f);
}

TEST_F(ProjectileTest, DrawsThreeQuadsAndItsHit) {
    CProjectile shot = Shot({5.0f, 6.0f, 0.0f}, {}, 0, 2.0f);
    // Growth and pulse are set by hand and Update is not called, so the sides can be worked out
    // exactly.
    shot.growth = 1.0f;
    shot.pulse = 1.0f;
    shot.pulsePhase = 0.0f;
    shot.Draw();
    ASSERT_EQ(segmentBatch.queued, 3);
    // For size 2 this gives 2 x 1.1 x 1.2 = 2.64. The two sparkles then have sides of about 2.80
    // and the flare one of about 9.16.
    const float k = 2.0f * (0.5f * 0.2f + 1.0f) * 1.2f;
    const uint32_t frames[] = {14, 14, 16};
    const float sides[] = {2.0f * k * 0.53f, 2.0f * k * 0.53f, 2.0f * k * ((1.0f - 2.0f / 7.0f) * 1.3f + 1.0f) * 0.9f};
    const float angles[] = {shot.sparkleAngleA, shot.sparkleAngleB, shot.flareAngle};
    for (size_t i = 0; i < 3; ++i) {
        const SegmentQuad& quad = segmentBatch.quads[i];
        EXPECT_EQ(quad.frame, frames[i]);
        EXPECT_FLOAT_EQ(quad.width, sides[i]);
        EXPECT_EQ(quad.height, quad.width);
        EXPECT_EQ(quad.angle, angles[i]);
        EXPECT_EQ(quad.y, 6.0f);
        EXPECT_EQ(quad.colour[1], kRed[1]);
        EXPECT_EQ(quad.layer, 1u) << "shots have no outline";
    }

    shot.ShowHit();
    const std::vector<EffectSlot> hits = EffectsAt(shot.position.x, shot.position.y);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].kind, kEffectBurst);
    EXPECT_EQ(hits[0].radius, 2.0f * 3.0f) << "a burst of the shot's size";
    EXPECT_EQ(hits[0].centre.x, 5.0f);
}

// A shot outlives the element that fired it: the state hash takes the
// shooter's id, kept in the shot, and never reads the deleted element.
TEST_F(ProjectileTest, TheStateHashOfAShotOutlivesItsShooter) {
    class Shooter final : public CEnemy {
    public:
        Shooter() : CEnemy(nullptr, 42, Vec3{}, std::string()) {}
        uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
        uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
    };
    // Both objects are on the heap so that the shooter can be deleted while the shot is still
    // listed in the play.
    auto* shooter = new Shooter();
    auto* shot = new CProjectile(shooter, kRed, 3.0f, Vec3{}, Vec3{1.0f, 0.0f, 0.0f}, 0.0f, 100, "shot", 7);
    EXPECT_EQ(shot->ownerId, 42u);
    Play().projectiles.Add(shot);
    // Each call collects into a new hash object, so the second result is worked out again with the
    // shooter gone, not remembered from the first.
    const auto shotsHash = [this] {
        CStateHash hash;
        hash.Collect(Play());
        for (const StateHashEntry& entry : hash.GetEntries())
            if (entry.kind == kHashProjectiles)
                return entry.hash;
        return uint64_t(0);
    };
    const uint64_t before = shotsHash();
    delete shooter;
    EXPECT_EQ(shotsHash(), before) << "the shot's entry is the same, its shooter gone";
    // The list is emptied before the shot is deleted, so the play is not left with a pointer to
    // freed memory.
    Play().projectiles.RemoveAll();
    delete shot;
}

}  // namespace
