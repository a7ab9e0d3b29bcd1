// One frame of the play state, headless: a level of 8 units with their drones,
// 300 elements and 8 players, in the running phase. The reference run is the
// same level on frames the lockstep queue holds back (only the drawing
// runs), so the ratio is the cost of the gameplay part of a frame. Also the
// state hash of such a frame (what KELTO_HASH_LOG adds) and the heap
// allocations of the timed frames, which must be 0.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_seams.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/state_hash.h"
#include "game/trail_pool.h"
#include "platform/os/clock.h"

namespace {

constexpr int32_t kUnits = 8;
constexpr int32_t kDronesPerUnit = 40;
constexpr int32_t kElements = 300;
constexpr int32_t kFrames = 600;
constexpr int32_t kWarmUpFrames = 60;
constexpr double kGoalUs = 1000.0;

using Clock = std::chrono::steady_clock;

class BenchElement final : public CEnemy {
public:
    BenchElement(uint32_t id, const Vec3& at) : CEnemy(nullptr, id, at, std::string()) { activity[0] = 1; }
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
    void UpdateClass() override { graphic->position.x += 0.01f; }
};

class ReadySeams final : public LevelSeams {
public:
    bool IsFrameReady() const override { return ready; }
    bool ready = true;
};

class PlayScene {
public:
    PlayScene() {
        SetEngineFolders(home.dir.path(), home.dir.path());
        LoadTrigTables();
        engine.objectList = new NX_CPtrArray(8000);
        g_Engine = &engine;
        renderer = new CRenderer(engine);
        engine.renderer = renderer;
        memory = std::make_unique<CMemoryManager>(64, size_t(64) << 20);
        game = new CGame(CGame::Shell{});
        trails = std::make_unique<CTrailPool>();
        sparks = std::make_unique<CParticlePool>();
        shapes = std::make_unique<CShapeBatch>(0);
        effects = std::make_unique<CParticleManager>();
        game->particleManager = effects.get();
        players = std::make_unique<CPlayerList>();
        SetLevelSeams(&seams);
        SeedRand(1);
        FillRandomTable();

        play = std::make_unique<CPlaystate>();
        play->levelHeader.maxPlayers = kUnits;
        play->levelGeometry = new CLevelGeometry(1);
        play->phase = kPhaseStart;
        play->fixedSeed = 1;
        for (int32_t i = 0; i < kUnits; ++i) {
            if (i > 0) {
                auto* record = new CPlayerRecord();
                record->playerId = uint32_t(i);
                players->others.Add(record);
            }
            play->players.Add(new CPlayer(uint32_t(i), "player" + std::to_string(i + 1)));
            auto* unit = new CKeltoUnit(i, Vec3{float(i) * 120.0f - 420.0f, 0.0f, 0.0f}, i, 0, 1, "", 1);
            play->AddUnit(unit, 0);
            unit->droneGroup->AddDrones(kDronesPerUnit, 0, 1);
        }
        for (int32_t i = 0; i < kElements; ++i)
            play->AddElement(new BenchElement(uint32_t(i + 1), Vec3{float(i % 30) * 40.0f, float(i / 30) * 40.0f, 0}),
                             0);
    }

    ~PlayScene() {
        play.reset();
        SetLevelSeams(nullptr);
        players.reset();
        effects.reset();
        shapes.reset();
        sparks.reset();
        trails.reset();
        delete game;
        memory.reset();
        engine.renderer = nullptr;
        delete renderer;
        delete engine.objectList;
        engine.objectList = nullptr;
        g_Engine = nullptr;
        FreeTrigTables();
    }

    // Mean microseconds of a frame over kFrames, after a warm-up.
    double TimeFrames(bool ready, long* allocations) {
        seams.ready = ready;
        for (int32_t i = 0; i < kWarmUpFrames; ++i)
            Frame();
        const long before = g_allocations;
        const auto start = Clock::now();
        for (int32_t i = 0; i < kFrames; ++i)
            Frame();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames;
        if (allocations)
            *allocations = g_allocations - before;
        return us;
    }

    double TimeHash() {
        CStateHash hash;
        hash.Collect(*play);
        const auto start = Clock::now();
        uint64_t sink = 0;
        for (int32_t i = 0; i < kFrames; ++i) {
            hash.Collect(*play);
            sink ^= hash.GetFrameHash();
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames;
        if (sink == 42)
            std::printf(" ");
        return us;
    }

private:
    void Frame() {
        shapes->Reset();
        play->RunFrame();
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    CRenderer* renderer = nullptr;
    std::unique_ptr<CMemoryManager> memory;
    CGame* game = nullptr;
    std::unique_ptr<CTrailPool> trails;
    std::unique_ptr<CParticlePool> sparks;
    std::unique_ptr<CShapeBatch> shapes;
    std::unique_ptr<CParticleManager> effects;
    std::unique_ptr<CPlayerList> players;
    ReadySeams seams;
    std::unique_ptr<CPlaystate> play;
};

}  // namespace

int main() {
    PlayScene scene;
    long allocations = 0;
    const double running = scene.TimeFrames(true, &allocations);
    const double waiting = scene.TimeFrames(false, nullptr);
    const double hash = scene.TimeHash();
    std::printf("play-state frame (%d units x %d drones, %d elements): %.1f us (goal < %.0f us)\n", kUnits,
                kDronesPerUnit, kElements, running, kGoalUs);
    std::printf("reference, a frame the lockstep queue holds back (drawing only): %.1f us; ratio %.2f\n", waiting,
                waiting > 0.0 ? running / waiting : 0.0);
    std::printf("state hash of a frame: %.1f us (%.2f of a frame)\n", hash, running > 0.0 ? hash / running : 0.0);
    std::printf("heap allocations in %d running frames: %ld\n", kFrames, allocations);
    return 0;
}
