#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/physics/physics_scene.h"

namespace {

std::vector<uint64_t> RunScene(int32_t frames) {
    MixedScene scene(400);
    std::vector<uint64_t> hashes;
    hashes.reserve(size_t(frames));
    for (int32_t f = 0; f < frames; ++f) {
        scene.Frame();
        hashes.push_back(scene.Hash());
    }
    return hashes;
}

TEST(PhysicsDeterminism, MixedSceneRunsTheSameTwiceAndMatchesItsPinnedHash) {
    // Lockstep peers must compute bit-identical frames. Both runs start from
    // the same seed; every frame's positions and velocities must agree, and the
    // last frame's hash is pinned so any change to the results shows here.
    // (The benchmark steps the same scene for 3,000 frames.)
    constexpr int32_t kFrames = 200;
    const std::vector<uint64_t> first = RunScene(kFrames);
    const std::vector<uint64_t> second = RunScene(kFrames);
    for (int32_t f = 0; f < kFrames; ++f)
        ASSERT_EQ(first[size_t(f)], second[size_t(f)]) << "frame " << f + 1;
    EXPECT_EQ(first.back(), 0xd47b7f6c20e34f3bull)
        << "the physics results changed; if on purpose, pin the new hash (here and in bench/physics_step.cpp)";
}

TEST(PhysicsDeterminism, MixedSceneAgreesOverAFullRunOf3000Frames) {
    // The length of a real match: drift that builds up slowly shows only here.
    // Slow under the sanitizers (tens of seconds), so it runs beside the rest.
    constexpr int32_t kFrames = 3000;
    const std::vector<uint64_t> first = RunScene(kFrames);
    const std::vector<uint64_t> second = RunScene(kFrames);
    for (int32_t f = 0; f < kFrames; ++f)
        ASSERT_EQ(first[size_t(f)], second[size_t(f)]) << "frame " << f + 1;
    EXPECT_EQ(first.back(), 0x5a982f01f9ed30d1ull)
        << "the physics results changed; if on purpose, pin the new hash (here and in bench/physics_step.cpp)";
}

}  // namespace
