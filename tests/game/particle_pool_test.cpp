/*
 * Emits particles of several kinds into the spark pool and follows them through Update, checking
 * their life, their ribbons in the trail pool, their children, their discs and their sounds. Emit
 * takes a record and a trail slot together and returns null if either is lacking. When a particle
 * ends, its record is free at once but its ribbon is only released and stays in use until it has
 * scrolled out. Tests that need an empty trail pool therefore clear the trails as well as the
 * sparks. Pausing is done through the level, not through the pool.
 */
#include <cmath>

#include "tests/game/effects_fixture.h"

namespace {

class ParticlePoolTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        level = &MakeLevel();
    }

    // Children of a kind among the records in use.
    int32_t CountKind(uint32_t kind) const {
        int32_t found = 0;
        // Here count is the end of the range in use, not the number of live particles, so records
        // inside it can be free and inUse has to be checked.
        for (int32_t i = 0; i < sparks->count; ++i)
            found += sparks->records[i].inUse && sparks->records[i].kind == kind ? 1 : 0;
        return found;
    }

    // Set by SetUp to the level made for the test, and used to pause and resume the play.
    TestLevelstate* level = nullptr;
};

}  // namespace

TEST_F(ParticlePoolTest, KindTableAsBuilt) {
    struct Case {
        uint32_t kind;
        uint32_t trailPoints;
        float energyGain, sizeGain, damping, spin, holdFactor, baseSize, jitter;
    };
    // Kind 15 is the last valid one and holds the same values as kind 0.
    const Case cases[] = {
        {0, 25, 0.4f, 0.7f, 0.96f, 0.0f, 4.0f, 1.5f, 0.0f},   {1, 10, 0.7f, 0.3f, 0.96f, 0.08f, 1.3f, 2.0f, 0.0f},
        {2, 10, 12.0f, 10.0f, 0.97f, 0.0f, 0.0f, 0.5f, 0.25f}, {3, 20, 1.0f, 0.3f, 0.97f, 0.0f, 2.0f, 1.0f, 0.0f},
        {4, 10, 12.0f, 1.0f, 0.97f, 0.0f, 0.0f, 0.5f, 0.25f},  {15, 25, 0.4f, 0.7f, 0.96f, 0.0f, 4.0f, 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        const ParticleKind& k = sparks->kinds[c.kind];
        EXPECT_EQ(k.trailPoints, c.trailPoints) << c.kind;
        EXPECT_EQ(k.energyGain, c.energyGain) << c.kind;
        EXPECT_EQ(k.sizeGain, c.sizeGain) << c.kind;
        EXPECT_EQ(k.damping, c.damping) << c.kind;
        EXPECT_EQ(k.spin, c.spin) << c.kind;
        EXPECT_EQ(k.holdFactor, c.holdFactor) << c.kind;
        EXPECT_EQ(k.baseSize, c.baseSize) << c.kind;
        EXPECT_EQ(k.colourJitter, c.jitter) << c.kind;
    }
}

TEST_F(ParticlePoolTest, EmitEstimatesLifeAndStartsARibbon) {
    // The velocity (3, 4) has a speed of 5, from which both the hold and the life are worked out.
    // After 73 frames of damping about 5.1% of the speed is left and after 74 about 4.9%, hence
    // the 74 frames beyond the hold.
    Particle* p = sparks->Emit(0, {10.0f, 20.0f, 0.0f}, {3.0f, 4.0f, 0.0f}, 0.2f, 0.3f, 0.4f, 0.5f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->trailSlot, 0u) << "the first slot of the trail pool is a slot like any other";
    EXPECT_EQ(p->hold, 20);  // trunc(4.0 x 5 + 0.5)
    // 20 hold frames, then 0.96 per frame until the speed is 5% of 5: 74 frames.
    EXPECT_EQ(p->life, 20 + 74);
    EXPECT_EQ(p->colour[0], 0.0f) << "only kind 4 keeps the caller's colour";
    EXPECT_EQ(p->colour[3], 1.0f);
    const TrailSlot& ribbon = trails->GetSlot(p->trailSlot);
    // The kind asks for 25 points, but a ribbon cannot have more than the trail pool allows.
    EXPECT_EQ(ribbon.max, 25 > kTrailMaxPoints ? kTrailMaxPoints : 25);
    EXPECT_EQ(ribbon.count, 1) << "the ribbon has taken its first step";

    Particle* spark = sparks->Emit(4, {}, {1.0f, 0.0f, 0.0f}, 0.2f, 0.3f, 0.4f, 0.5f);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->colour[0], 0.2f);
    EXPECT_EQ(spark->colour[3], 0.5f);
    EXPECT_EQ(sparks->Emit(16, {}, {}, 1, 1, 1, 1), nullptr) << "no such kind";
}

TEST_F(ParticlePoolTest, AFullPoolAndAFullTrailPoolEmitNothing) {
    for (int32_t i = 0; i < kParticleCount; ++i)
        ASSERT_NE(sparks->Emit(3, {}, {1.0f, 0.0f, 0.0f}, 1, 1, 1, 1), nullptr) << i;
    EXPECT_EQ(sparks->Emit(3, {}, {1.0f, 0.0f, 0.0f}, 1, 1, 1, 1), nullptr);
    // One ribbon is taken per particle. This check and the one after Clear can both hold only if
    // the two pools are the same size, so they run out together.
    EXPECT_EQ(trails->CountUsed(), kParticleCount);
    sparks->Clear();
    EXPECT_EQ(sparks->count, 0);
    EXPECT_EQ(trails->CountUsed(), kTrailSlotCount) << "released ribbons scroll out first";

    // Every ribbon taken: the record stays free and no slot is kept.
    trails->ClearAll();
    // Takes ribbons until none is left; the loop needs no body. The particle pool is empty at this
    // point, so only the missing ribbon can make the next Emit fail.
    while (trails->Allocate(1) != kNoTrailSlot) {
    }
    EXPECT_EQ(sparks->Emit(3, {}, {1.0f, 0.0f, 0.0f}, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(sparks->CountInUse(), 0);
    sparks->Update();
    EXPECT_EQ(sparks->count, 0);
}

TEST_F(ParticlePoolTest, AParticleAtZeroSpeedEndsAtItsFirstUpdate) {
    Particle* p = sparks->Emit(3, {5.0f, 5.0f, 0.0f}, {}, 1, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->life, 1);
    // Read before the update, since the record no longer belongs to the particle once it has
    // ended.
    const uint32_t slot = p->trailSlot;
    sparks->Update();
    EXPECT_EQ(p->inUse, 0u);
    EXPECT_EQ(sparks->count, 0);
    EXPECT_EQ(trails->GetSlot(slot).state, kTrailReleased);
}

TEST_F(ParticlePoolTest, KindZeroBurstsAt95PercentIntoAtMostFiveChildren) {
    for (int32_t run = 0; run < 5; ++run) {
        sparks->Clear();
        trails->ClearAll();
        effects->Clear();
        // Each run starts at another place in the random table, so the bounds are tried with
        // different draws and still give the same result on every run of the test.
        g_RandomTableIndex = uint32_t(run * 7919);
        Particle* p = sparks->Emit(0, {}, {4.0f, 1.0f, 0.0f}, 1, 1, 1, 1);
        ASSERT_NE(p, nullptr);
        const int32_t life = p->life;
        int32_t frame = 0;
        // The cap on frames keeps a particle that never bursts from hanging the test.
        while (p->inUse && frame < 1000) {
            ASSERT_EQ(CountKind(2), 0) << "no child before the burst";
            sparks->Update();
            ++frame;
        }
        EXPECT_EQ(p->inUse, 0u);
        // q = (age + 1) / life reaches 0.95 at the frame the burst happens.
        EXPECT_GE(float(frame + 1) / float(life), 0.95f) << run;
        EXPECT_LT(float(frame) / float(life), 0.95f) << run;
        EXPECT_GT(CountKind(2), 0) << run;
        EXPECT_LE(CountKind(2), 5) << run;
        EXPECT_GE(sparks->crackleLevel, 0.0f);
        EXPECT_LE(sparks->crackleLevel, 1.2f);
    }
}

TEST_F(ParticlePoolTest, KindOneSplitsTwiceIntoPairsThatKeepItsSpin) {
    Particle* p = sparks->Emit(1, {}, {6.0f, 0.0f, 0.0f}, 1, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    const int32_t life = p->life;
    int32_t splitFrames[2] = {-1, -1};
    for (int32_t frame = 0; p->inUse && frame < life; ++frame) {
        const uint32_t stage = p->splitStage;
        sparks->Update();
        // The stage goes from 0 to 1 and then to 2, so the new stage less one is the index of the
        // split just seen.
        if (p->splitStage != stage)
            splitFrames[p->splitStage - 1] = frame;
    }
    ASSERT_GE(splitFrames[0], 0);
    ASSERT_GE(splitFrames[1], 0);
    // Here frame is the index of the update, one less than the number of updates made, so 2 is
    // added where the burst test adds 1. With a life of 80 the first split could come at index 6
    // and the second at index 14, but no sooner.
    EXPECT_GE(float(splitFrames[0] + 2) / float(life), 0.1f);
    EXPECT_GE(float(splitFrames[1] + 2) / float(life), 0.2f);
    // Two splits into pairs give four children at most. Fewer may be left, because only those
    // still in use are counted.
    EXPECT_LE(CountKind(3), 4);
    EXPECT_GT(CountKind(3), 0);
}

TEST_F(ParticlePoolTest, WhileThePlayIsPausedParticlesStandButStillGlow) {
    Particle* p = sparks->Emit(3, {}, {5.0f, 0.0f, 0.0f}, 1, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    // One update before the pause gets the particle moving, so the position and age copied next
    // are those of a particle under way.
    sparks->Update();
    const Vec3 at = p->position;
    const int32_t age = p->age;
    level->Pause();
    shapes->Reset();
    sparks->Update();
    EXPECT_EQ(p->position.x, at.x);
    EXPECT_EQ(p->age, age);
    EXPECT_EQ(shapes->GetCount(), 1) << "its disc is still drawn";
    // Point 0 is the newest point of the ribbon, which must match the standing particle.
    EXPECT_EQ(trails->GetSlot(p->trailSlot).points[0].position.x, at.x) << "and its ribbon fed";
    level->Resume();
    sparks->Update();
    EXPECT_GT(p->position.x, at.x);
}

TEST_F(ParticlePoolTest, DiscsGlowWithTheParticlesEnergy) {
    Particle* p = sparks->Emit(3, {}, {5.0f, 0.0f, 0.0f}, 1, 1, 1, 1);
    ASSERT_NE(p, nullptr);
    shapes->Reset();
    sparks->Update();
    ASSERT_EQ(shapes->GetCount(), 1);
    const ShapeRecord& disc = shapes->GetRecord(0);
    EXPECT_EQ(disc.kind, kShapeCircle);
    EXPECT_EQ(disc.segments, 6u);
    EXPECT_EQ(disc.size, p->size);
    EXPECT_EQ(disc.colour1[0], 1.0f) << "capped at 1";
    EXPECT_LE(disc.colour1[3], 1.0f);
}

TEST_F(ParticlePoolTest, TheCrackleNeverPlaysBelowLevelFour) {
    sparks->crackleLevel = 3.99f;
    for (int32_t frame = 0; frame < 500; ++frame) {
        // Moves to another place in the random table each frame, so the silence does not hang on
        // one lucky draw.
        g_RandomTableIndex = uint32_t(frame * 131);
        sparks->Update();
    }
    EXPECT_EQ(CountPlaying(52), 0);
    EXPECT_EQ(sparks->crackleLevel, 3.99f);

    sparks->crackleLevel = 25.0f;
    // Whether the crackle plays in a given frame is left to chance, so the loop runs until it
    // does. The level of 25 is first cut to 10, and the one sound costs 1, leaving 9.
    for (int32_t frame = 0; frame < 500 && CountPlaying(52) == 0; ++frame)
        sparks->Update();
    ASSERT_EQ(CountPlaying(52), 1);
    EXPECT_EQ(sparks->crackleLevel, 9.0f) << "capped at 10, then spent by one";
}

TEST_F(ParticlePoolTest, RandomBurstsUseOnlyTheRandomTable) {
    SeedRand(77);
    const int32_t nextGameplayValue = Rand();
    SeedRand(77);
    for (int32_t frame = 0; frame < 600; ++frame) {
        // Fixing the table position per frame makes the number of bursts repeatable. The bounds
        // below are wide and only show that bursts are neither missing nor constant.
        g_RandomTableIndex = uint32_t(frame * 163);
        sparks->EmitRandomBurst();
        sparks->Update();
        soundManager->UpdateMusic();
    }
    const int32_t bursts = CountPlaying(51);
    EXPECT_GT(bursts, 5);
    EXPECT_LT(bursts, 60);
    EXPECT_EQ(Rand(), nextGameplayValue) << "fireworks drew nothing from the gameplay generator";
    for (int32_t slot = 0; slot < kSoundSlotCount; ++slot) {
        if (!SoundIdPlays(51, slot))
            continue;
        for (IAudioBuffer* buffer : sounds.slots[slot]->buffers) {
            // The status is a set of flags, so the playing bit is tested by itself. Buffers that
            // are not playing may hold any pan and are passed over.
            if (buffer && (buffer->GetStatus() & kAudioStatusPlaying)) {
                EXPECT_EQ(buffer->GetPan(), 0) << "the burst sounds from no place";
            }
        }
    }
}
