// The segment batch on the null back-end: every enemy body segment and every
// shot sprite of a frame goes through it.
//   each frame queues N quads (AddQuad: a third of them above layer 1, so
//   their outlines go to the second batch too) and draws them (Draw: six
//   vertices each into the two vertex batches, committed): nanoseconds per
//   quad of each at 500, 1,000, 2,500 and the full 5,000, with the ratio of
//   the full batch's per-quad cost to the smallest's (flat growth keeps it
//   near 1), and the heap allocations of the timed frames, which must be 0.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "bench/thread_clock.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "elements/segment_batch.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/render/renderer.h"
#include "platform/os/clock.h"

namespace {

const int32_t kFrames = BenchSize(400, 3);
const int32_t kWarmUpFrames = BenchSize(40, 1);
constexpr int32_t kCounts[] = {500, 1000, 2500, kSegmentQuadCapacity};

using Clock = ThreadClock;

struct Figures {
    double addNs = 0.0;   // per quad
    double drawNs = 0.0;  // per quad
    long allocations = 0;
};

Figures TimeFrames(CSegmentBatch& batch, int32_t count) {
    Figures figures;
    double addNs = 0.0, drawNs = 0.0;
    for (int32_t frame = -kWarmUpFrames; frame < kFrames; ++frame) {
        const long before = Allocations();
        const auto start = Clock::now();
        for (int32_t i = 0; i < count; ++i) {
            const float colour[4] = {0.2f + float(i % 5) * 0.2f, 0.5f, 1.0f, 1.0f};
            const Vec3 at{float(i % 100) * 12.0f, float(i / 100) * 12.0f, 0.0f};
            batch.AddQuad(uint32_t(i % 3), colour, at, float(i) * 0.01f + float(frame) * 0.02f, 8.0f, 8.0f,
                          uint32_t(3 + i % 11));
        }
        const auto queued = Clock::now();
        batch.Draw();
        const auto drawn = Clock::now();
        if (frame < 0)
            continue;
        figures.allocations += Allocations() - before;
        addNs += std::chrono::duration<double, std::nano>(queued - start).count();
        drawNs += std::chrono::duration<double, std::nano>(drawn - queued).count();
    }
    const double quadFrames = double(kFrames) * double(count);
    figures.addNs = addNs / quadFrames;
    figures.drawNs = drawNs / quadFrames;
    return figures;
}

}  // namespace

int main() {
    BenchHome home;
    SetEngineFolders(home.dir.path(), home.dir.path());
    OsManualClock clock;
    CEngine engine{clock};
    engine.objectList = new NX_CPtrArray(100);
    g_Engine = &engine;
    auto* renderer = new CRenderer(engine);
    engine.renderer = renderer;
    double smallest = 0.0, full = 0.0;
    {
        CSegmentBatch batch;
        std::printf("segment batch, per quad per frame (AddQuad, Draw):\n");
        for (const int32_t count : kCounts) {
            const Figures figures = TimeFrames(batch, count);
            std::printf("  %5d quads: queue %.1f ns, draw %.1f ns; heap allocations in %d frames: %ld\n", count,
                        figures.addNs, figures.drawNs, kFrames, figures.allocations);
            const double perQuad = figures.addNs + figures.drawNs;
            if (count == kCounts[0])
                smallest = perQuad;
            full = perQuad;
        }
    }
    std::printf("per-quad cost of the full batch / of %d quads: %.2f\n", kCounts[0], smallest > 0.0 ? full / smallest : 0.0);
    engine.renderer = nullptr;
    delete renderer;
    delete engine.objectList;
    engine.objectList = nullptr;
    g_Engine = nullptr;
    return 0;
}
