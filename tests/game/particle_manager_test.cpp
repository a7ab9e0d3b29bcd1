/*
 * Spawns effects and single particles through the effects manager and checks what they leave in
 * its particle list, its effect slots, the spark pool and the shape list. SpawnEffectAt fills
 * these at once, and Update then moves, ages, draws and retires what is there. Tests that count
 * drawn shapes reset the shape list first, because shapes from earlier frames would be counted
 * too. The effects are mostly spawned in pure green, which lets white particles be told apart by
 * their red channel.
 */
#include <cmath>

#include "tests/game/effects_fixture.h"

namespace {

const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};

class ParticleManagerTest : public EffectsTest {
protected:
    // Makes a record that belongs to no list yet, moving by 1.0 in x and 0.5 in y a frame. The
    // caller either passes it to AddParticle or gives it back with FreeParticleRecord.
    ParticleRecord* ParticleAt(float x, float y) {
        ParticleRecord* record = NewParticleRecord();
        EXPECT_NE(record, nullptr);
        InitParticle(record, x, y, 0.0f, 1.0f, 0.5f, kGreen, 20, 2.0f, 0.9f);
        return record;
    }

    // Works only for effects spawned in kGreen: the colour jitter leaves a red of zero at zero, so
    // a red above 0.5 marks a white particle.
    int32_t CountWhite() const {
        int32_t white = 0;
        for (int32_t i = 0; i < effects->particles.GetCount(); ++i)
            white += effects->particles.Get<ParticleRecord>(i)->colour[0] > 0.5f ? 1 : 0;
        return white;
    }
};

}  // namespace

TEST_F(ParticleManagerTest, ParticlesFarFromTheCameraAreNeverKept) {
    renderer->GetCamera()->eye = {100.0f, 100.0f, -800.0f};
    struct Case {
        float x, y;
        bool kept;
    };
    // The limit is a distance from the camera, not a box. A particle 1200 away in y is just kept,
    // and one offset by 700 in both axes is about 990 away and kept. An offset of 900 in both is
    // about 1273 away and dropped, although neither axis alone exceeds 1200.
    const Case cases[] = {{100.0f, 1300.0f, true}, {100.0f, 1300.01f, false}, {-600.0f, -600.0f, true},
                          {1000.0f, 1000.0f, false}};
    for (const Case& c : cases) {
        const int32_t before = effects->particles.GetCount();
        effects->AddParticle(ParticleAt(c.x, c.y));
        EXPECT_EQ(effects->particles.GetCount(), before + (c.kept ? 1 : 0)) << c.x << ", " << c.y;
    }
    effects->AddParticle(nullptr);
    EXPECT_EQ(effects->particles.GetCount(), 2);
}

TEST_F(ParticleManagerTest, InitParticleJittersTheColourAndLife) {
    ParticleRecord* record = ParticleAt(3.0f, 4.0f);
    EXPECT_EQ(record->size, 8.0f) << "four times the size asked";
    EXPECT_GE(record->life, 20);
    EXPECT_LT(record->life, 30);
    EXPECT_EQ(record->lifeTotal, record->life);
    EXPECT_GE(record->colour[1], 0.95f);
    EXPECT_LE(record->colour[1], 1.05f);
    EXPECT_EQ(record->colour[0], 0.0f);
    EXPECT_EQ(record->damping, 0.9f);
    // The record never joined the manager's list, so clearing the effects would not give it back.
    FreeParticleRecord(record);
}

TEST_F(ParticleManagerTest, AParticleGrowsOverFiveFramesAndFadesWithItsLife) {
    ParticleRecord record = {};
    record.position = {10.0f, 20.0f, 0.0f};
    record.size = 10.0f;
    record.lifeTotal = 20;
    record.life = 20;
    record.colour[0] = record.colour[1] = record.colour[2] = record.colour[3] = 1.0f;
    ParticleVertex square[6];
    // With life equal to lifeTotal this is the first of the five growing frames, so the corner
    // lies 10 / 5 = 2 from the centre. At a life of 10 the growth is long over and the offset is
    // the full size of 10.
    BuildParticleVertices(record, square);
    EXPECT_EQ(square[1].x - 10.0f, 2.0f) << "a fifth of its size on its first frame";
    EXPECT_EQ(square[0].colour, 0xFFFFFFFFu);
    record.life = 10;
    BuildParticleVertices(record, square);
    EXPECT_EQ(square[1].x - 10.0f, 10.0f);
    EXPECT_EQ(square[4].u, 1.0f);
    EXPECT_EQ(square[4].v, 1.0f);
    // Alpha sits in the top byte. Half of 255 is 127.5, which rounds to 128.
    EXPECT_EQ(square[0].colour >> 24, 128u) << "half its life left: half its alpha";
}

TEST_F(ParticleManagerTest, ABurstOfScaleZeroGives20ColouredAnd10White) {
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectBurst, kGreen, 0.0f);
    EXPECT_EQ(effects->particles.GetCount(), 30);
    EXPECT_EQ(CountWhite(), 10);
    EXPECT_EQ(effects->CountBusySlots(), 1);
    EXPECT_EQ(sparks->CountInUse(), 5) << "a small burst throws five sparks";
    // The burst is the first effect spawned, so its ring is in slot 0. No update has run yet,
    // which means the age of 1 is set by the spawn itself.
    const EffectSlot& ring = effects->slots[0];
    EXPECT_EQ(ring.kind, kEffectBurst);
    EXPECT_EQ(ring.age, 1);
    EXPECT_GE(ring.duration, 15);
    EXPECT_LT(ring.duration, 20);
    EXPECT_GE(ring.radius, 30.0f);
    EXPECT_LE(ring.radius, 50.0f);
}

TEST_F(ParticleManagerTest, ExplosionsThrowSparksOnlyWhenLarge) {
    struct Case {
        float scale;
        int32_t sparks;
        float radius;
        int32_t extraDuration;
    };
    // Sparks start somewhere above scale 8 and at 9 at the latest. The radius is three times the
    // scale, and the extra duration is half the scale cut to a whole number: 9 gives 4.5 and so 4,
    // while 20 gives 10. The random base of 15 to 19 frames comes on top.
    const Case cases[] = {{8.0f, 0, 24.0f, 4}, {9.0f, 20, 27.0f, 4}, {20.0f, 20, 60.0f, 10}};
    for (const Case& c : cases) {
        // The spark and trail pools are separate from the effects, so all three are emptied.
        // Otherwise sparks of the last case would be counted, and the ring might not land in slot
        // 0.
        effects->Clear();
        sparks->Clear();
        trails->ClearAll();
        effects->SpawnEffectAt(0.0f, 0.0f, kEffectExplosion, kGreen, c.scale);
        EXPECT_EQ(effects->particles.GetCount(), 150) << c.scale;
        EXPECT_EQ(CountWhite(), 50) << c.scale;
        EXPECT_EQ(sparks->CountInUse(), c.sparks) << c.scale;
        EXPECT_EQ(effects->slots[0].radius, c.radius) << c.scale;
        EXPECT_GE(effects->slots[0].duration, 15 + c.extraDuration) << c.scale;
        EXPECT_LT(effects->slots[0].duration, 20 + c.extraDuration) << c.scale;
    }
}

TEST_F(ParticleManagerTest, WithEverySlotBusyAnExplosionStillEmitsParticlesButNoRingOrSparks) {
    // Only the ring needs a slot, and the sparks depend on getting one. Particles come from their
    // own list, so an explosion keeps its 150 even when no slot is left.
    for (EffectSlot& slot : effects->slots) {
        slot.inUse = 1;
        slot.kind = kEffectShockRing;
        slot.duration = 100;
    }
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectExplosion, kGreen, 20.0f);
    EXPECT_EQ(effects->particles.GetCount(), 150);
    EXPECT_EQ(sparks->CountInUse(), 0);
}

TEST_F(ParticleManagerTest, EffectsNeverDrawFromTheGameplayGenerator) {
    SeedRand(99);
    const int32_t expected = Rand();
    // Seeding again makes the next Rand return the expected value. A single draw by any effect in
    // between would move the sequence on and change the last check.
    SeedRand(99);
    for (int32_t kind : {kEffectExplosion, kEffectBurst, kEffectFlash, kEffectShockRing})
        effects->SpawnEffectAt(10.0f, 20.0f, kind, kGreen, 12.0f);
    ParticleRecord* record = NewParticleRecord();
    InitParticle(record, 0, 0, 0, 0, 0, kGreen, 5, 1.0f, 0.95f);
    effects->AddParticle(record);
    // Updates are run as well as spawns, since a draw from the gameplay generator while moving or
    // ageing would break the sequence just the same.
    for (int32_t frame = 0; frame < 30; ++frame) {
        sparks->Update();
        effects->Update();
    }
    EXPECT_EQ(Rand(), expected) << "a lockstep peer's gameplay sequence cannot depend on effects";
}

TEST_F(ParticleManagerTest, TheSpawnFlashShowsAndSoundsForFortyFrames) {
    const int32_t objects = g_GraphicObjectCount;
    effects->SpawnEffectAt(30.0f, 40.0f, kEffectFlash, kGreen, 0.0f);
    // A reference into the slot array, so the checks after the updates read the slot's current
    // state.
    const EffectSlot& slot = effects->slots[0];
    ASSERT_EQ(slot.inUse, 1u);
    ASSERT_NE(slot.graphic, nullptr);
    EXPECT_EQ(g_GraphicObjectCount, objects + 1);
    EXPECT_EQ(slot.graphic->position.x, 30.0f);
    EXPECT_EQ(slot.graphic->scale.x, 280.0f);
    EXPECT_EQ(slot.graphic->scale.y, 140.0f);
    EXPECT_EQ(slot.graphic->colorGreen, 1.0f);
    EXPECT_EQ(slot.graphic->colorRed, 0.0f);
    EXPECT_EQ(CountPlaying(29), 1);
    EXPECT_EQ(effects->particles.GetCount(), 0);
    for (int32_t frame = 0; frame < 40; ++frame)
        effects->Update();
    EXPECT_EQ(slot.inUse, 1u) << "age 40 is not beyond 40";
    // The flash ends only when its age goes beyond 40, which takes a 41st update. That update
    // frees the slot and its graphic object together.
    effects->Update();
    EXPECT_EQ(slot.inUse, 0u);
    EXPECT_EQ(g_GraphicObjectCount, objects);
}

TEST_F(ParticleManagerTest, ShockRingsExpandAsTwoRingsOfThirtySegments) {
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectShockRing, kGreen, 10.0f);
    shapes->Reset();
    effects->Update();
    ASSERT_EQ(shapes->GetCount(), 2);
    const ShapeRecord& inner = shapes->GetRecord(0);
    const ShapeRecord& outer = shapes->GetRecord(1);
    EXPECT_EQ(inner.segments, 30u);
    EXPECT_EQ(outer.segments, 30u);
    EXPECT_EQ(inner.colour1[3], 0.0f);
    EXPECT_EQ(inner.colour2[3], 1.0f);
    EXPECT_EQ(outer.colour1[3], 1.0f);
    EXPECT_GT(outer.size, inner.size);
    // Copied as a value because inner refers to a record in the shape list, which is about to be
    // reset and filled again.
    const float firstRadius = inner.size;
    shapes->Reset();
    effects->Update();
    EXPECT_GT(shapes->GetRecord(0).size, firstRadius);
}

// The frame's passes stop after the highest slot in use: a ring above a freed
// one still draws and ends, and a slot freed below is taken again first.
TEST_F(ParticleManagerTest, RingsAboveAFreedSlotStillDrawAndEnd) {
    // The first ring has scale 0 and a head start of ten frames, so it ends while the larger ring
    // in slot 1 is still running. That leaves a free slot below a busy one.
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectShockRing, kGreen, 0.0f);
    for (int32_t frame = 0; frame < 10; ++frame)
        effects->Update();
    effects->SpawnEffectAt(5.0f, 0.0f, kEffectShockRing, kGreen, 40.0f);  // slot 1, lasts longer
    for (int32_t frame = 0; frame < 15 && effects->slots[0].inUse; ++frame)
        effects->Update();
    ASSERT_FALSE(effects->slots[0].inUse);
    ASSERT_TRUE(effects->slots[1].inUse);
    shapes->Reset();
    effects->Update();
    EXPECT_EQ(shapes->GetCount(), 2) << "the ring in slot 1 draws";
    effects->SpawnEffectAt(9.0f, 0.0f, kEffectBurst, kGreen, 0.0f);
    EXPECT_TRUE(effects->slots[0].inUse) << "the freed lower slot is taken first";
    for (int32_t frame = 0; frame < 60; ++frame)
        effects->Update();
    EXPECT_EQ(effects->CountBusySlots(), 0);
    // The end mark has to fall back to zero once the last slot is free, past any gaps below it, or
    // later passes would keep visiting empty slots.
    EXPECT_EQ(effects->slotsEnd, 0);
}

TEST_F(ParticleManagerTest, WhilePausedNothingMovesOrAgesButAllIsDrawn) {
    // The order fixes the indices used below: this particle is entry 0 of the list, the ring takes
    // slot 0 and the flash slot 1.
    effects->AddParticle(ParticleAt(0.0f, 0.0f));
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectShockRing, kGreen, 5.0f);
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectFlash, kGreen, 0.0f);
    ParticleRecord* particle = effects->particles.Get<ParticleRecord>(0);
    effects->Pause();
    EXPECT_EQ(effects->slots[1].graphic->animationPaused, 1u);
    EXPECT_EQ(effects->drawing.object->animationPaused, 1u);
    const int32_t life = particle->life;
    const int32_t ringAge = effects->slots[0].age;
    shapes->Reset();
    // Fifty frames would outlast the flash's forty, so a flash still in use shows that its age
    // stood still.
    for (int32_t frame = 0; frame < 50; ++frame)
        effects->Update();
    EXPECT_EQ(particle->life, life);
    EXPECT_EQ(particle->position.x, 0.0f);
    EXPECT_EQ(effects->slots[0].age, ringAge);
    EXPECT_EQ(effects->slots[1].inUse, 1u);
    // One particle is six vertices of 24 bytes. The vertices are built anew in each paused frame
    // and do not pile up over the fifty updates.
    EXPECT_EQ(effects->drawing.GetUsedSize() / 24u, 6u) << "the particle is still drawn";
    EXPECT_GT(shapes->GetCount(), 0) << "and the ring";
    effects->Resume();
    EXPECT_EQ(effects->slots[1].graphic->animationPaused, 0u);
    effects->Update();
    EXPECT_EQ(particle->life, life - 1);
    // The first update after resuming moves the particle by its whole x velocity of 1.0; damping
    // has not cut this step.
    EXPECT_EQ(particle->position.x, 1.0f);
}

TEST_F(ParticleManagerTest, ClearGivesEverythingBack) {
    const int32_t objects = g_GraphicObjectCount;
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectExplosion, kGreen, 5.0f);
    effects->SpawnEffectAt(0.0f, 0.0f, kEffectFlash, kGreen, 5.0f);
    // One update puts vertices into the drawing, so Clear has something to empty there as well as
    // in the lists.
    effects->Update();
    effects->Clear();
    EXPECT_EQ(effects->particles.GetCount(), 0);
    EXPECT_EQ(effects->CountBusySlots(), 0);
    EXPECT_EQ(g_GraphicObjectCount, objects);
    EXPECT_EQ(VertexCount(effects->drawing), 0u);
    // Every block is back: a run the size of the whole pool's first blocks fits again.
    EXPECT_EQ(memory->GetFirstFreeHint(), 0u);
}

TEST_F(ParticleManagerTest, ParticlesEndAndLeaveInOrder) {
    for (int32_t i = 0; i < 4; ++i) {
        ParticleRecord* record = ParticleAt(float(i), 0.0f);
        // Set after InitParticle, which would otherwise add a random amount to the life. Records 0
        // and 2 end at the first update, and 1 and 3 outlive it.
        record->life = record->lifeTotal = i % 2 == 0 ? 1 : 5;
        effects->AddParticle(record);
    }
    ParticleRecord* second = effects->particles.Get<ParticleRecord>(1);
    ParticleRecord* fourth = effects->particles.Get<ParticleRecord>(3);
    effects->Update();
    ASSERT_EQ(effects->particles.GetCount(), 2);
    // Comparing pointers shows that the survivors moved up without changing order, and that
    // removing a record did not make the pass lose the one after it.
    EXPECT_EQ(effects->particles.Get<ParticleRecord>(0), second);
    EXPECT_EQ(effects->particles.Get<ParticleRecord>(1), fourth);
    EXPECT_EQ(effects->drawing.GetUsedSize() / 24u, 12u);
}
