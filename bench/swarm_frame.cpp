// The cost of one frame of the swarm, in microseconds and as a share of the
// 16.666 ms frame:
//   Drones: 8 units with 200 drones each, every drone with its trail: each
//   group's update (steering, state, look, trail point) and batch fill, then
//   the trail pool's update and batch fill. The units circle; the physics
//   step that moves the drones runs outside the timed part.
//   Particles: a full pool of 2,000 sparks with their trails and discs: the
//   pool's update and the shape batch's flush. Outside the timed part the
//   sparks get their first speed back, so none ends and the pool stays full.
// Mean and 99th percentile over the frames of a run, the heap allocations of
// the timed part (0: nothing is allocated per object or per frame), and, as
// the reference, the same frame's vertices appended to the same batches from
// a ready buffer: the ratio says how far the work stays above merely handing
// its vertices over.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/frame_times.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_batch.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/shape_batch.h"
#include "game/trail_pool.h"
#include "platform/os/clock.h"
#include "tests/support/swarm_effects.h"

namespace {

constexpr int32_t kUnits = 8;
constexpr int32_t kDronesPerUnit = 200;
const int32_t kFrames = BenchSize(1200, 5);
const int32_t kWarmUpFrames = BenchSize(120, 5);
constexpr double kFrameBudgetUs = 16666.0;

using Clock = ThreadClock;

// An engine with a renderer of the null back-end and the game's effect objects.
class SwarmScene {
public:
    SwarmScene() {
        SetEngineFolders(home.dir.path(), home.dir.path());
        LoadTrigTables();
        engine.objectList = new NX_CPtrArray(5000);
        g_Engine = &engine;
        renderer = new CRenderer(engine);
        engine.renderer = renderer;
        physics = new NX_CKeltoPhysics(engine.objectList);
        engine.physics = physics;
        swarm = std::make_unique<SwarmEffects>(size_t(64) << 20, 1, "Bench");
        level = swarm->level.get();
        trails = swarm->trails.get();
        sparks = swarm->sparks.get();
        shapes = swarm->shapes.get();
        effects = swarm->effects.get();
    }

    ~SwarmScene() {
        swarm.reset();
        engine.physics = nullptr;
        delete physics;
        engine.renderer = nullptr;
        delete renderer;
        delete engine.objectList;
        engine.objectList = nullptr;
        g_Engine = nullptr;
        FreeTrigTables();
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    CRenderer* renderer = nullptr;
    NX_CKeltoPhysics* physics = nullptr;
    std::unique_ptr<SwarmEffects> swarm;
    CLevelstate* level = nullptr;  // the swarm's
    CTrailPool* trails = nullptr;
    CParticlePool* sparks = nullptr;
    CShapeBatch* shapes = nullptr;
    CParticleManager* effects = nullptr;
};

struct Figures {
    double meanUs = 0.0;
    double p99Us = 0.0;
    long allocations = 0;       // during the timed frames
    double referenceUs = 0.0;   // the same vertices appended from a ready buffer
};

// A batch's vertices as they stand, to be appended again by the reference.
struct ReadyVertices {
    CBatchObject* drawing;
    std::vector<uint8_t> bytes;
};

ReadyVertices Keep(CBatchObject& drawing) {
    const uint8_t* at = drawing.batch->buffer;
    return {&drawing, std::vector<uint8_t>(at, at + drawing.GetUsedSize())};
}

// Mean microseconds of appending the kept vertices to their batches, once a frame.
double ReferenceFrame(std::vector<ReadyVertices>& ready) {
    double total = 0.0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const auto start = Clock::now();
        for (ReadyVertices& r : ready) {
            r.drawing->Reset();
            r.drawing->Append(r.bytes.data(), uint32_t(r.bytes.size() / 16));
            r.drawing->Commit();
        }
        total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    return total / double(kFrames);
}

Figures Summarise(std::vector<double> times) {
    const FrameTimeFigures summary = SummariseFrameTimes(std::move(times));
    Figures figures;
    figures.meanUs = summary.meanUs;
    figures.p99Us = summary.p99Us;
    return figures;
}

Figures RunDrones(int32_t& drawnVertices) {
    SwarmScene scene;
    std::vector<CKeltoUnit*> units;
    for (int32_t u = 0; u < kUnits; ++u) {
        const float angle = float(u) * 0.785398f;
        auto* unit = new CKeltoUnit(u, {std::cos(angle) * 600.0f, std::sin(angle) * 600.0f, 0.0f}, u, 0, 1, "", 1);
        unit->colour[0] = 0.2f + 0.1f * float(u);
        scene.level->AddUnit(unit, 0);
        // This swarm's own size, not the unit's start swarm.
        NX_CPtrArray& own = unit->droneGroup->drones;
        for (int32_t i = 0; i < own.GetCount(); ++i)
            delete own.Get<CDrone>(i);
        own.RemoveAll();
        unit->droneGroup->AddDrones(kDronesPerUnit, u + 1, 1);
        units.push_back(unit);
    }
    std::vector<double> times;
    times.reserve(kFrames);
    long allocations = 0;
    for (int32_t frame = 0; frame < kFrames + kWarmUpFrames; ++frame) {
        for (int32_t u = 0; u < kUnits; ++u) {
            const float t = float(frame) * 0.01f + float(u);
            units[size_t(u)]->body->velocity = {-std::sin(t) * 3.0f, std::cos(t) * 3.0f, 0.0f};
        }
        const long allocationsBefore = Allocations();
        const auto start = Clock::now();
        for (CKeltoUnit* unit : units)
            unit->droneGroup->Update();
        scene.trails->Update();
        scene.trails->Draw();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (frame >= kWarmUpFrames) {
            times.push_back(us);
            allocations += Allocations() - allocationsBefore;
        }
        scene.physics->Step();
    }
    drawnVertices = 0;
    std::vector<ReadyVertices> ready;
    for (CKeltoUnit* unit : units)
        ready.push_back(Keep(unit->droneGroup->drawing));
    ready.push_back(Keep(scene.trails->drawing));
    for (const ReadyVertices& r : ready)
        drawnVertices += int32_t(r.bytes.size() / 16);
    Figures figures = Summarise(times);
    figures.allocations = allocations;
    figures.referenceUs = ReferenceFrame(ready);
    return figures;
}

Figures RunParticles(int32_t& drawnShapes) {
    SwarmScene scene;
    for (int32_t i = 0; i < kParticleCount; ++i) {
        const float angle = float(i) * 0.0031416f;
        scene.sparks->Emit(3, {}, {std::cos(angle) * 6.0f, std::sin(angle) * 6.0f, 0.0f}, 1, 1, 1, 1);
    }
    std::vector<double> times;
    times.reserve(kFrames);
    long allocations = 0;
    for (int32_t frame = 0; frame < kFrames + kWarmUpFrames; ++frame) {
        scene.trails->Update();
        scene.shapes->Reset();
        const long allocationsBefore = Allocations();
        const auto start = Clock::now();
        scene.sparks->Update();
        scene.shapes->Flush();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (frame >= kWarmUpFrames) {
            times.push_back(us);
            allocations += Allocations() - allocationsBefore;
        }
        // Sparks that would slow down and end fly on at their first speed.
        for (int32_t i = 0; i < scene.sparks->count; ++i) {
            Particle& p = scene.sparks->records[i];
            const float length = std::hypot(p.velocity.x, p.velocity.y);
            if (length > 0.0f)
                p.velocity = {p.velocity.x / length * 6.0f, p.velocity.y / length * 6.0f, 0.0f};
            p.age = 0;
        }
        scene.effects->Clear();
    }
    drawnShapes = scene.shapes->GetCount();
    if (scene.sparks->CountInUse() != kParticleCount)
        std::printf("  the pool did not stay full: %d in use\n", scene.sparks->CountInUse());
    std::vector<ReadyVertices> ready = {Keep(scene.shapes->drawing)};
    Figures figures = Summarise(times);
    figures.allocations = allocations;
    figures.referenceUs = ReferenceFrame(ready);
    return figures;
}

void Print(const Figures& figures) {
    std::printf("  %.1f us a frame (99th percentile %.1f us), %.2f%% of the 16.666 ms frame\n", figures.meanUs,
                figures.p99Us, figures.meanUs / kFrameBudgetUs * 100.0);
    std::printf("  heap allocations in %d frames: %ld\n", kFrames, figures.allocations);
    std::printf("  reference, the same vertices appended from a ready buffer: %.1f us; ratio %.1f\n",
                figures.referenceUs, figures.referenceUs > 0.0 ? figures.meanUs / figures.referenceUs : 0.0);
}

}  // namespace

int main() {
    int32_t vertices = 0, discs = 0;
    const Figures drones = RunDrones(vertices);
    std::printf("drones: %d groups of %d with trails, update and batch fill; %d vertices\n", kUnits, kDronesPerUnit,
                vertices);
    Print(drones);
    const Figures particles = RunParticles(discs);
    std::printf("particles: a full pool of %d with trails and discs, update and shape flush; %d discs\n",
                kParticleCount, discs);
    Print(particles);
    return 0;
}
