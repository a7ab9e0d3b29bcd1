// The spawning pass of a level's pending elements, once per frame, at 1,000,
// 8,000 and 32,000 hostile records waiting for 8 living units that stand
// just out of reach, in a level of 500 presets: the level's own pass, which
// visits only the records a unit is near, against a plain rescan of every
// record (the tests' reference). Also the heap allocations the pass makes per
// frame, which must be 0 (it runs every frame of play).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "elements/preset.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "files/level_records.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "tests/files/pending_rescan.h"

namespace {

constexpr int32_t kUnits = 8;
constexpr int32_t kRecordsPerRow = 200;
constexpr float kRecordSpacing = 100.0f;
constexpr int32_t kPresets = 500;
constexpr uint32_t kHostileType = 38;  // the ball

class BenchLevel final : public CLevelstate {
public:
    BenchLevel() : CLevelstate("Bench") {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Bench"); }
};

// A level whose records all wait: rows of records, and the units in a row
// of their own 600 below the first, out of the proximity's reach.
struct WaitingLevel {
    explicit WaitingLevel(int32_t records) {
        level.LoadLevel("bench.lvl", "Bench", 0);
        level.levelHeader.spawnProximity = 500.0f;
        for (int32_t id = 2; id < kPresets + 2; ++id)
            level.AddPreset(new CPreset(id, kHostileType, "Ball", 0), 0);
        for (int32_t i = 0; i < kUnits; ++i) {
            const float x = float(i) * kRecordSpacing * float(kRecordsPerRow) / float(kUnits);
            auto* unit = new CKeltoUnit(i, Vec3{x, -600.0f, 0.0f}, i, 0, 1, "unit", 1);
            unit->state = kUnitAlive;  // living units are the ones the records wait for
            level.AddUnit(unit, 1);
        }
        for (int32_t i = 0; i < records; ++i) {
            ElementRecord* record = new ElementRecord();
            record->elementId = uint32_t(i + 1);
            record->presetId = uint32_t(kPresets + 1 - i % 50);  // near the list's end
            record->position = {float(i % kRecordsPerRow) * kRecordSpacing, float(i / kRecordsPerRow) * kRecordSpacing,
                                0.0f};
            level.levelSnapshot->records.Add(record);
        }
    }

    // A unit's drones turn through the table cosine: loaded first, freed last.
    struct TrigTables {
        TrigTables() { LoadTrigTables(); }
        ~TrigTables() { FreeTrigTables(); }
    } trig;
    BenchLevel level;
};

void SpawningPass(benchmark::State& state) {
    WaitingLevel waiting(int32_t(state.range(0)));
    waiting.level.levelSnapshot->SpawnPendingElements();
    const long before = Allocations();
    int64_t frames = 0;
    for (auto _ : state) {
        waiting.level.levelSnapshot->SpawnPendingElements();
        ++frames;
    }
    state.counters["allocations per frame"] = double(Allocations() - before) / double(frames ? frames : 1);
    if (waiting.level.elements.GetCount() != 0)
        state.SkipWithError("a record was spawned");
}

void SpawningRescan(benchmark::State& state) {
    WaitingLevel waiting(int32_t(state.range(0)));
    for (auto _ : state)
        SpawnPendingElementsByRescan(*waiting.level.levelSnapshot);
    if (waiting.level.elements.GetCount() != 0)
        state.SkipWithError("a record was spawned");
}

constexpr int64_t kSizes[] = {1000, 8000, 32000};

BENCHMARK(SpawningPass)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);
BENCHMARK(SpawningRescan)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2]);

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\n");
    for (int64_t size : kSizes) {
        const std::string arg = "/" + std::to_string(size);
        double ratio = 0.0;
        if (reporter.Ratio("SpawningPass" + arg, "SpawningRescan" + arg, ratio))
            std::printf("pass / rescan of every record, %6lld records: %.4f\n", static_cast<long long>(size), ratio);
    }
    double growth = 0.0;
    if (reporter.Ratio("SpawningPass/32000", "SpawningPass/1000", growth))
        std::printf("pass at 32,000 / pass at 1,000 records: %.2f (flat: it visits only records near a unit)\n", growth);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string temp = std::filesystem::temp_directory_path().string();
    SetEngineFolders(temp, temp);
    return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
