#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/physics/physics_scene.h"

namespace {

// The hash of every frame of a run from the scene's seed.
template <typename Scene>
std::vector<uint64_t> RunScene(int32_t drones, int32_t frames) {
    Scene scene(drones);
    std::vector<uint64_t> hashes;
    hashes.reserve(size_t(frames));
    for (int32_t f = 0; f < frames; ++f) {
        scene.Frame();
        hashes.push_back(scene.Hash());
    }
    return hashes;
}

// Lockstep peers must compute bit-identical frames: two runs from the same
// seed agree on every frame, and the last frame's hash is pinned, so that a
// change to the results shows here even when both runs change alike (the
// benchmark checks the same pins over longer runs).
template <typename Scene>
void ExpectSameTwiceAndPinned(int32_t drones, int32_t frames, uint64_t pinned) {
    const std::vector<uint64_t> first = RunScene<Scene>(drones, frames);
    const std::vector<uint64_t> second = RunScene<Scene>(drones, frames);
    for (int32_t f = 0; f < frames; ++f)
        ASSERT_EQ(first[size_t(f)], second[size_t(f)]) << "frame " << f + 1;
    EXPECT_EQ(first.back(), pinned)
        << "the physics results changed; if on purpose, pin the new hash (here and in bench/physics_step.cpp)";
}

TEST(PhysicsDeterminism, MixedSceneRunsTheSameTwiceAndMatchesItsPinnedHash) {
    ExpectSameTwiceAndPinned<MixedScene>(400, 200, 0xd47b7f6c20e34f3bull);
}

TEST(PhysicsDeterminism, PileUpRunsTheSameTwiceAndMatchesItsPinnedHash) {
    // Thousands of touching contacts, impulses and position corrections every
    // frame: the solver's pick order is what this pins.
    ExpectSameTwiceAndPinned<PileUpScene>(400, 60, 0x7e2ef396c1f9bf67ull);
}

TEST(PhysicsDeterminism, MeleeOfEightFullSwarmsRunsTheSameTwiceAndMatchesItsPinnedHash) {
    // 944 drones of eight players in one pile: the contact search's order
    // over crowded cells, and the 5,000-contact limit's drops, are what this pins.
    ExpectSameTwiceAndPinned<MeleeScene>(944, 40, 0xaea8486019e874b5ull);
}

TEST(PhysicsDeterminism, MixedSceneAgreesOverAFullRunOf3000Frames) {
    // The length of a real match: drift that builds up slowly shows only here.
    // Slow under the sanitizers (about twenty seconds), so it runs beside the rest.
    ExpectSameTwiceAndPinned<MixedScene>(400, 3000, 0x5a982f01f9ed30d1ull);
}

// A frame's contacts as the step leaves them, chained onto the frames before:
// every body's bits, the frame's counts and the whole contact array (the last
// sub-step's list first, then what earlier sub-steps left past its end), each
// contact by its bodies' pair indices and its fields' bits.
uint64_t ChainContacts(uint64_t chain, const MeleeScene& scene) {
    const NX_CKeltoPhysics& physics = scene.world.physics;
    auto mix = [&chain](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            chain ^= bytes[i];
            chain *= 1099511628211ull;
        }
    };
    const uint64_t bodies = scene.Hash();
    mix(&bodies, sizeof bodies);
    const int32_t counts[] = {physics.frameContacts,   physics.frameTouching,         physics.frameImpulses,
                              physics.frameCorrections, physics.frameDroppingSubSteps, physics.frameSweeps};
    mix(counts, sizeof counts);
    for (int32_t i = 0; i < NX_CKeltoPhysics::kMaxContacts; ++i) {
        const PhysicsContact& c = physics.contacts[i];
        const uint32_t ends[] = {c.a ? c.a->pairIndex : ~0u, c.b ? c.b->pairIndex : ~0u};
        const float fields[] = {c.normal.x, c.normal.y, c.normal.z, c.depth, c.bounce, c.closingSpeed};
        mix(ends, sizeof ends);
        mix(fields, sizeof fields);
    }
    return chain;
}

TEST(PhysicsDeterminism, MeleeContactsHoldFrameByFrameThroughTheWholeFight) {
    // The whole fight of eight full swarms, most of whose frames reach the
    // 5,000-contact limit: the contacts kept, their order, the sub-steps that
    // drop circle contacts and every body's bits are pinned, chained frame by
    // frame, at four points of the fight (so a change shows where it starts).
    constexpr int32_t kFrames = 1200;
    constexpr uint64_t kPinned[] = {0x52517a79a3673b9eull, 0x505a912a6c385475ull, 0x1b95b0ba02605c9full,
                                    0xa796d1c19a52cbdbull};
    MeleeScene scene;
    uint64_t chain = 14695981039346656037ull;
    int32_t droppingFrames = 0;
    for (int32_t f = 1; f <= kFrames; ++f) {
        scene.Frame();
        chain = ChainContacts(chain, scene);
        droppingFrames += scene.world.physics.frameDroppingSubSteps > 0;
        if (f % (kFrames / 4) == 0) {
            EXPECT_EQ(chain, kPinned[f / (kFrames / 4) - 1]) << "frame " << f;
        }
    }
    EXPECT_GT(droppingFrames, kFrames / 2) << "the fight must reach the limit for the pins to cover it";
}

}  // namespace
