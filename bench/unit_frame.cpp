// The cost of eight Kelto units with full swarms (118 drones each), per frame:
//   units: every unit's update (input, movement, abilities, drone count and
//   leash, idle drift, activity, the drone group with its batch), the
//   players steering from lockstep axis records. Reference: the same drone
//   groups' own update alone; the ratio is what the unit adds to its swarm.
//   drawing: the drone groups' drawing alone (each group's comets built in
//   its batch), the share of the engine frame it takes.
//   engine frame: the units' update, the trail pool, then one headless engine
//   frame (the physics step and the null renderer's drawing) on a clock that
//   never waits: microseconds and the share of one millisecond, the goal for
//   a level of eight players on one core.
// Mean and 99th percentile, heap allocations of the timed part (0: nothing is
// allocated per object or per frame) and peak memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/frame_times.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/playstate.h"
#include "game/trail_pool.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "tests/support/online_fakes.h"

namespace {

constexpr int32_t kUnits = 8;
constexpr int32_t kDronesPerUnit = 118;
constexpr float kFullBonus = 68.9f;  // the drone target 118, the ceiling
const int32_t kFrames = BenchSize(2000, 5);
const int32_t kWarmUpFrames = BenchSize(200, 5);
constexpr int32_t kDrawingBatch = 5;
constexpr double kEngineFrameGoalUs = 1000.0;
constexpr double kEngineFrameTargetUs = 500.0;  // what the crowded frame should cost

using Clock = ThreadClock;

double PeakMegabytes() {
    double kilobytes = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kilobytes = std::atof(line + 6);
        std::fclose(file);
    }
    return kilobytes / 1024.0;
}

struct Figures {
    double meanUs = 0.0;
    double p99Us = 0.0;
    long allocations = 0;
};

class Timings {
public:
    void Add(double us, long allocated) {
        times.push_back(us);
        allocations += allocated;
    }
    Figures Summarise() const {
        const FrameTimeFigures summary = SummariseFrameTimes(times);
        return {summary.meanUs, summary.p99Us, allocations};
    }

private:
    std::vector<double> times;
    long allocations = 0;
};

// A play state of eight players on the real engine with the null back-ends,
// its units alive with full swarms, steered through the lockstep queue.
class UnitScene {
public:
    UnitScene() : started(StartBenchEngine(engine, "unit frame")) {
        memory = std::make_unique<CMemoryManager>(64, size_t(64) << 20);
        game = new CGame(CGame::Shell{});
        trails = std::make_unique<CTrailPool>();
        effects = std::make_unique<CParticleManager>();
        game->particleManager = effects.get();
        SeedRand(1);
        FillRandomTable();
        play = std::make_unique<CPlaystate>();
        play->levelHeader.maxPlayers = kUnits;
        online.playing = true;
        online.frame = 1;
        sync = std::make_unique<CActionSync>(net, online, clock);
        sync->Step();
        for (int32_t u = 0; u < kUnits; ++u)
            play->players.Add(new CPlayer(uint32_t(u), "player" + std::to_string(u + 1)));
        for (int32_t u = 0; u < kUnits; ++u) {
            const float angle = float(u) * 0.785398f;
            auto* unit = new CKeltoUnit(u, {std::cos(angle) * 600.0f, std::sin(angle) * 600.0f, 0.0f}, u, u % 2, 2,
                                        "", 1);
            unit->bonus = kFullBonus;
            play->AddUnit(unit, 0);
            units.push_back(unit);
        }
    }
    ~UnitScene() {
        units.clear();
        play.reset();
        sync.reset();
        effects.reset();
        trails.reset();
        delete game;
        memory.reset();
        if (started)
            StopBenchEngine();
    }

    // The next lockstep frame with every player's stick: each circles at its
    // own pace and now and then lets go. The bonus stays full, so the swarms
    // keep their 118 drones.
    void NextInput(int32_t frame) {
        for (CKeltoUnit* unit : units)
            unit->bonus = kFullBonus;
        online.frame++;
        sync->Step();
        play->frameNumber++;
        for (int32_t u = 0; u < kUnits; ++u) {
            const float t = float(frame) * 0.02f + float(u);
            if ((frame / 150 + u) % 5 == 0)
                continue;
            const int32_t x = int32_t(std::cos(t) * 1000.0f), y = int32_t(std::sin(t) * 1000.0f);
            sync->QueueAction(CQueuedAction{kActionAxis, x > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow, x,
                                                uint32_t(u), 0, 0});
            sync->QueueAction(CQueuedAction{kActionAxis, y > 0 ? kAxisVerticalAbove : kAxisVerticalBelow, y,
                                                uint32_t(u), 0, 0});
        }
    }
    void UpdateUnits() {
        for (CKeltoUnit* unit : units)
            unit->Update();
    }
    int32_t CountDrones() const {
        int32_t count = 0;
        for (const CKeltoUnit* unit : units)
            count += unit->droneGroup->drones.GetCount();
        return count;
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    bool started;
    std::unique_ptr<CMemoryManager> memory;
    CGame* game = nullptr;
    std::unique_ptr<CTrailPool> trails;
    std::unique_ptr<CParticleManager> effects;
    std::unique_ptr<CPlaystate> play;
    FakeOnlineGame online;
    CNetInterface net{nullptr, &clock, false};
    std::unique_ptr<CActionSync> sync;
    std::vector<CKeltoUnit*> units;  // owned by the play state
};

void Print(const char* what, const Figures& figures) {
    std::printf("  %s: %.1f us a frame (99th percentile %.1f us), heap allocations in %d frames: %ld\n", what,
                figures.meanUs, figures.p99Us, kFrames, figures.allocations);
}

}  // namespace

int main() {
    UnitScene scene;
    if (!scene.started)
        return 1;
    for (int32_t frame = 0; frame < kWarmUpFrames; ++frame) {
        scene.NextInput(frame);
        scene.UpdateUnits();
        scene.engine.physics->Step();
    }
    std::printf("%d units, %d drones after the warm-up\n", kUnits, scene.CountDrones());

    Timings units, swarms, drawings, frames;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        scene.NextInput(frame);
        const long before = Allocations();
        const auto start = Clock::now();
        scene.UpdateUnits();
        units.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count(), Allocations() - before);
        scene.engine.physics->Step();
    }
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const long before = Allocations();
        const auto start = Clock::now();
        for (CKeltoUnit* unit : scene.units)
            unit->droneGroup->Update();
        swarms.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count(), Allocations() - before);
        scene.engine.physics->Step();
    }
    // The drawing alone is short: the fastest of batches of frames is what
    // another process's turn on the core left alone.
    double fastestDrawingUs = 0.0;
    for (int32_t frame = 0; frame < kFrames; frame += kDrawingBatch) {
        const long before = Allocations();
        const auto start = Clock::now();
        for (int32_t i = 0; i < kDrawingBatch; ++i)
            for (CKeltoUnit* unit : scene.units)
                unit->droneGroup->Draw();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kDrawingBatch;
        drawings.Add(us, Allocations() - before);
        fastestDrawingUs = frame == 0 ? us : std::min(fastestDrawingUs, us);
    }
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        scene.NextInput(frame);
        const long before = Allocations();
        const auto start = Clock::now();
        scene.UpdateUnits();
        scene.trails->Update();
        scene.trails->Draw();
        EngineFrame();
        frames.Add(std::chrono::duration<double, std::micro>(Clock::now() - start).count(), Allocations() - before);
    }

    const Figures unitFigures = units.Summarise();
    const Figures swarmFigures = swarms.Summarise();
    const Figures drawingFigures = drawings.Summarise();
    const Figures frameFigures = frames.Summarise();
    std::printf("units: %d x %d drones, every unit's update\n", kUnits, kDronesPerUnit);
    Print("units", unitFigures);
    Print("reference, the drone groups' update alone", swarmFigures);
    std::printf("  ratio %.2f\n", swarmFigures.meanUs > 0.0 ? unitFigures.meanUs / swarmFigures.meanUs : 0.0);
    // What one drone costs before physics: its group's update shared out.
    const int32_t drones = std::max(scene.CountDrones(), 1);
    std::printf("  per drone: %.3f us a frame in its group's update, %.3f us with its unit's\n",
                swarmFigures.meanUs / drones, unitFigures.meanUs / drones);
    std::printf("drawing: the drone groups' comets built in their batches\n");
    std::printf("  drawing: %.1f us a frame, the fastest batch of %d frames (mean %.1f us), heap allocations in %d "
                "frames: %ld\n", fastestDrawingUs, kDrawingBatch, drawingFigures.meanUs, kFrames,
                drawingFigures.allocations);
    std::printf("  per drone: %.1f ns a frame\n", fastestDrawingUs * 1000.0 / drones);
    std::printf("engine frame: the units, the trails and one headless engine frame (physics, null drawing)\n");
    Print("frame", frameFigures);
    std::printf("  %.0f%% of the %.0f us goal (target: at most %.0f us); %d drones at the end; peak memory %.1f MB\n",
                frameFigures.meanUs / kEngineFrameGoalUs * 100.0, kEngineFrameGoalUs, kEngineFrameTargetUs,
                scene.CountDrones(), PeakMegabytes());
    std::printf("  the drawing's share of the engine frame (means): %.3f\n",
                frameFigures.meanUs > 0.0 ? drawingFigures.meanUs / frameFigures.meanUs : 0.0);
    return 0;
}
