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

}  // namespace
