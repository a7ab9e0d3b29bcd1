// The spawning pass of a level's pending elements, once per frame: 1000
// hostile records waiting for 8 living units that are far away, in a level of
// 500 presets. The pass keeps each record's hostility once it is known; the
// reference run forgets it before every pass, so that every record looks its
// preset up again as it would without the cache. Also the heap allocations
// the pass makes per frame, which must be 0 (it runs every frame of play).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "elements/preset.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "files/game_seams.h"
#include "files/level_records.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"

namespace {

constexpr int32_t kRecords = 1000;
constexpr int32_t kUnits = 8;
constexpr int32_t kPresets = 500;
constexpr uint32_t kHostileType = 38;  // the ball

class BenchLevel final : public CLevelstate {
public:
    BenchLevel() : CLevelstate("Bench") {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Bench"); }
};

// The units of the level.
class BenchSeams final : public GameSeams {
public:
    int32_t GetLevelUnitCount() const override { return g_CurrentLevelstate->units.GetCount(); }
    LevelUnitView GetLevelUnit(int32_t index) const override {
        CKeltoUnit* unit = g_CurrentLevelstate->units.Get<CKeltoUnit>(index);
        return {unit, unit->body->position.x, unit->body->position.y, true};
    }
};

// A level whose records all wait: the units stand far outside the proximity.
struct WaitingLevel {
    WaitingLevel() {
        SetGameSeams(&seams);
        level.LoadLevel("bench.lvl", "Bench", 0);
        level.levelHeader.spawnProximity = 500.0f;
        for (int32_t id = 2; id < kPresets + 2; ++id)
            level.AddPreset(new CPreset(id, kHostileType, "Ball", 0), 0);
        for (int32_t i = 0; i < kUnits; ++i)
            level.AddUnit(new CKeltoUnit(i, Vec3{-5000.0f + float(i) * 10.0f, -5000.0f, 0.0f}, i, 0, 1, "unit", 1), 1);
        for (int32_t i = 0; i < kRecords; ++i) {
            ElementRecord* record = new ElementRecord();
            record->elementId = uint32_t(i + 1);
            record->presetId = uint32_t(kPresets + 1 - i % 50);  // near the list's end
            record->position = {float(i % 40) * 100.0f, float(i / 40) * 100.0f, 0.0f};
            level.levelSnapshot->records.Add(record);
        }
    }
    ~WaitingLevel() { SetGameSeams(nullptr); }

    void ForgetHostility() {
        for (int32_t i = 0; i < level.levelSnapshot->records.GetCount(); ++i)
            level.levelSnapshot->records.Get<ElementRecord>(i)->hostile = -1;
    }

    // A unit's drones turn through the table cosine: loaded first, freed last.
    struct TrigTables {
        TrigTables() { LoadTrigTables(); }
        ~TrigTables() { FreeTrigTables(); }
    } trig;
    BenchSeams seams;
    BenchLevel level;
};

void SpawningPass(benchmark::State& state) {
    WaitingLevel waiting;
    waiting.level.levelSnapshot->SpawnPendingElements();
    const long before = g_allocations;
    int64_t frames = 0;
    for (auto _ : state) {
        waiting.level.levelSnapshot->SpawnPendingElements();
        ++frames;
    }
    state.counters["allocations per frame"] = double(g_allocations - before) / double(frames ? frames : 1);
    if (waiting.level.elements.GetCount() != 0)
        state.SkipWithError("a record was spawned");
}

void SpawningPassWithoutCache(benchmark::State& state) {
    WaitingLevel waiting;
    for (auto _ : state) {
        waiting.ForgetHostility();
        waiting.level.levelSnapshot->SpawnPendingElements();
    }
}

BENCHMARK(SpawningPass);
BENCHMARK(SpawningPassWithoutCache);

void PrintRatios(const RatioReporter& reporter) {
    double ratio = 0.0;
    if (reporter.Ratio("SpawningPass", "SpawningPassWithoutCache", ratio))
        std::printf("\npass with cached hostility / pass looking presets up: %.2f (below 1: the cache pays)\n", ratio);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string temp = std::filesystem::temp_directory_path().string();
    SetEngineFolders(temp, temp);
    return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
