// Cost per body of the physics step as only the count changes: 100, 1,000
// and 10,000 free drones at one density (a drone per 40 x 40 units) in a
// walled square whose side grows with the square root of the count. The
// drones of eight swarms fly undamped at their first speed and bounce off the
// walls and each other. Between the bodies the scene takes blocks of the
// heap of random sizes, as a game's other objects lie between its bodies: the
// bodies lie together only as far as the engine's pool of graphic objects
// keeps them so despite those blocks.
// Per count: the step's thread CPU time per body and frame over the frames
// after the first 100, and the heap blocks those frames took (0: the level map
// and the step allocate nothing once the first frames have grown their
// lists). Rounds of the counts in turn; medians of the rounds, and the cost
// per body at 10,000 over that at 100 in each round. Each scene's final hash
// of every body's bits is printed, for two builds to be compared. Last, the
// heap blocks a frame of the largest count over 4,000 frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "bench/thread_clock.h"
#include "engine/core/folders.h"
#include "tests/engine/physics/physics_scene.h"

namespace {

constexpr float kAreaPerBody = 40.0f * 40.0f;  // square world units
constexpr int32_t kSwarms = 8;
const int32_t kWarmUpFrames = BenchSize(100, 3);
// Frames timed: as many body-frames at each count (300 frames of 10,000
// bodies, 30,000 of 100), so that a small count's figure is not a few
// milliseconds that one turn of another process can spoil.
const int32_t kBodyFrames = BenchSize(3000000, 300);
const int32_t kRounds = BenchSize(5, 1);
constexpr int32_t kDefaultCounts[] = {100, 1000, 10000};

class FreeBodies {
public:
    explicit FreeBodies(int32_t count) : world(Half(count) + 100.0f) {
        SeedRand(20261215u);
        const float half = Half(count);
        WallInSquare(world, half, int32_t(std::ceil(2.0f * half / 50.0f)));
        world.CreateMap();
        const float span = 2.0f * (half - 10.0f);
        for (int32_t i = 0; i < count; ++i) {
            fillers.push_back(std::make_unique<char[]>(size_t(64 + RandomInt(960))));
            // Draws in separate statements: argument order is unspecified.
            const float x = RandomFloatCentered(span);
            const float y = RandomFloatCentered(span);
            CGraphicObject* drone = SwarmDrone(world, x, y, i % kSwarms);
            drone->linearDamping = 0.0f;
            drone->velocity.x = RandomFloatCentered(4.0f);
            drone->velocity.y = RandomFloatCentered(4.0f);
        }
    }

    static float Half(int32_t count) { return std::sqrt(float(count) * kAreaPerBody) / 2.0f; }

    PhysicsWorld world;
    std::vector<std::unique_ptr<char[]>> fillers;
};

struct Figures {
    double usPerBody = 0.0;  // a frame's step, per body
    double blocksPerFrame = 0.0;
    double contacts = 0.0;  // per sub-step
    uint64_t hash = 0;
};

Figures Run(int32_t count) {
    FreeBodies scene(count);
    NX_CKeltoPhysics& physics = scene.world.physics;
    for (int32_t f = 0; f < kWarmUpFrames; ++f)
        physics.Step();
    Figures figures;
    double us = 0.0;
    int64_t contacts = 0;
    const long blocks = Allocations();
    const int32_t timed = std::max(3, kBodyFrames / count);
    for (int32_t f = 0; f < timed; ++f) {
        const auto start = ThreadClock::now();
        physics.Step();
        us += std::chrono::duration<double, std::micro>(ThreadClock::now() - start).count();
        contacts += physics.frameContacts;
    }
    figures.blocksPerFrame = double(Allocations() - blocks) / timed;
    figures.usPerBody = us / timed / count;
    figures.contacts = double(contacts) / timed / NX_CKeltoPhysics::kSubSteps;
    figures.hash = HashBodies(scene.world, 0);
    return figures;
}

// The heap blocks a frame takes over a long run of the largest count, by
// stretches of frames: the drones keep reaching cells, and kinds of a cell's
// lists, that held none before, whose lists take their blocks from the level
// map's pool; none should be taken after the first stretch.
void GrowthOverTime(int32_t count) {
    FreeBodies scene(count);
    NX_CKeltoPhysics& physics = scene.world.physics;
    const int32_t stretch = BenchSize(500, 2);
    std::printf("Heap blocks a frame, %d bodies, by stretches of %d frames:", count, stretch);
    for (int32_t s = 0; s < 8; ++s) {
        const long blocks = Allocations();
        for (int32_t f = 0; f < stretch; ++f)
            physics.Step();
        std::printf(" %.2f", double(Allocations() - blocks) / stretch);
    }
    std::printf("\n");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// Arguments: the counts to run, for rounds or a profile of one count
// alone; with none, 100, 1,000 and 10,000, then the long run's heap blocks.
int main(int argc, char** argv) {
    std::vector<int32_t> counts(std::begin(kDefaultCounts), std::end(kDefaultCounts));
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i) {
            const int32_t count = int32_t(std::atoi(argv[i]));
            if (count < 1 || count > 100000) {
                std::fprintf(stderr, "usage: %s [bodies 1..100000]...\n", argv[0]);
                return 2;
            }
            counts.push_back(count);
        }
    }
    const BenchHome home;
    SetEngineFolders(home.dir.path(), home.dir.path());
    const size_t kinds = counts.size();
    std::printf("Physics step, cost per body: free drones, one per %.0f square units; %d body-frames timed after %d\n"
                "frames, thread CPU time of the step; %d rounds of the counts in turn\n",
                kAreaPerBody, kBodyFrames, kWarmUpFrames, kRounds);
    std::vector<std::vector<double>> perBody(kinds);
    std::vector<double> ratios;
    for (int32_t round = 0; round < kRounds; ++round) {
        std::vector<Figures> figures(kinds);
        for (size_t k = 0; k < kinds; ++k) {
            figures[k] = Run(counts[k]);
            perBody[k].push_back(figures[k].usPerBody);
            std::printf("  round %d, %5d bodies: %.4f us per body and frame, %.2f heap blocks a frame, %.1f contacts a "
                        "sub-step, final hash 0x%016llx\n",
                        round + 1, counts[k], figures[k].usPerBody, figures[k].blocksPerFrame, figures[k].contacts,
                        static_cast<unsigned long long>(figures[k].hash));
        }
        ratios.push_back(figures[kinds - 1].usPerBody / figures[0].usPerBody);
    }
    std::printf("Medians:");
    for (size_t k = 0; k < kinds; ++k)
        std::printf(" %d bodies %.4f us;", counts[k], Median(perBody[k]));
    // Another process's turn only ever adds time (and evicts the cache), so
    // on a loaded machine the fastest round is the figure least disturbed.
    std::printf("\nFastest rounds:");
    for (size_t k = 0; k < kinds; ++k)
        std::printf(" %d bodies %.4f us;", counts[k], *std::min_element(perBody[k].begin(), perBody[k].end()));
    std::printf("\ncost per body at %d over %d: %.2f (median of the rounds; each round %.2f to %.2f); of the fastest "
                "rounds %.2f; goal at most 1.3\n",
                counts[kinds - 1], counts[0], Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                *std::min_element(perBody[kinds - 1].begin(), perBody[kinds - 1].end()) /
                    *std::min_element(perBody[0].begin(), perBody[0].end()));
    if (argc == 1)
        GrowthOverTime(counts[kinds - 1]);
    return 0;
}
