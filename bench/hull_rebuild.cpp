// Hull builds on the null graphics back-end, each against a reference run in
// the same process that only hands the same triangles to the renderer's
// batches (and takes the old ones out): the ratio shows what the mesh, cap
// and collision work costs on top of the renderer's own intake.
//   Hull: a floor of 200 nodes with two pillars cut out of its cap, rebuilt
//   (its old meshes removed, edges swept, the cap bridged, triangulated and
//   subdivided, its collision segments made).
//   Level: 240 hulls of 1,388 nodes (a floor, walls, pillars, crystals and
//   carpets) rebuilt as the loader builds them, then the bounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/bench_home.h"
#include "bench/ratio_reporter.h"
#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/angle.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/render_groups.h"
#include "engine/render/renderer.h"
#include "game/levelstate.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"

namespace {


class BenchLevel : public CLevelstate {
public:
    BenchLevel() : CLevelstate("Bench") {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "%s", stateName); }
};

// The triangles of some hulls as the renderer holds them, by tag and material.
struct HandOver {
    struct Part {
        uint32_t tag;
        GeometryMaterial material;
        std::vector<GeometryRecord> records;
    };
    std::vector<Part> parts;

    size_t Triangles() const {
        size_t count = 0;
        for (const Part& part : parts)
            count += part.records.size();
        return count;
    }
};

class Scene {
public:
    Scene() {
        GfxNullResetConfig();
        GfxNullConfig().maxDrawRecords = 0;
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        pool = new CMemoryManager(64, 64u << 20);
        resources = new CHullResources();
        level = new BenchLevel();
        level->levelGeometry = new CLevelGeometry(1);
    }
    ~Scene() {
        delete level;
        delete resources;
        delete pool;
        engine->renderer = nullptr;
        delete renderer;
        delete engine->objectList;
        delete engine;
        g_Engine = nullptr;
        GfxNullResetConfig();
    }

    CHull* Ring(int32_t style, float cx, float cy, float radius, int32_t count, bool clockwise) {
        CHull* hull = new CHull(level->NextHullId());
        const float value = float(style);
        hull->SetProperty(kHullPropertyStyle, &value, 64);
        for (int32_t i = 0; i < count; ++i) {
            const float a = kTwoPi * float(clockwise ? count - i : i) / float(count);
            hull->AddNode(cx + radius * std::cos(a), cy + radius * std::sin(a))->id = level->NextNodeId();
        }
        level->levelGeometry->AddHull(hull);
        return hull;
    }

    CHull* Box(int32_t style, float x0, float y0, float x1, float y1) {
        CHull* hull = new CHull(level->NextHullId());
        const float value = float(style);
        hull->SetProperty(kHullPropertyStyle, &value, 64);
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
            hull->AddNode(x, y)->id = level->NextNodeId();
        level->levelGeometry->AddHull(hull);
        return hull;
    }

    void BuildAll() {
        NX_CPtrArray& hulls = level->levelGeometry->hulls;
        for (int32_t i = 0; i < hulls.GetCount(); ++i)
            hulls.Get<CHull>(i)->BuildGeometry();
        for (int32_t i = 0; i < hulls.GetCount(); ++i)
            hulls.Get<CHull>(i)->Rebuild();
    }

    // The triangles the renderer holds under the tags.
    HandOver Capture(const std::vector<uint32_t>& tags) const {
        std::map<std::pair<uint32_t, uint32_t>, size_t> index;  // (tag, key) -> part
        HandOver out;
        const NX_CPtrArray& cells = *renderer->renderGroups->cells;
        for (int32_t c = 0; c < cells.GetCount(); ++c) {
            const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(c)->batches;
            for (int32_t b = 0; b < batches.GetCount(); ++b) {
                const CGeometryBatch& batch = *batches.Get<CGeometryBatch>(b);
                for (int32_t r = 0; r < batch.shown.count; ++r) {
                    const uint32_t tag = batch.shown.tags[r];
                    if (std::find(tags.begin(), tags.end(), tag) == tags.end())
                        continue;
                    auto [at, made] = index.try_emplace({tag, batch.key}, out.parts.size());
                    if (made)
                        out.parts.push_back({tag, batch.material, {}});
                    out.parts[at->second].records.push_back(batch.shown.records[r]);
                }
            }
        }
        return out;
    }

    // What the renderer does for a rebuild of those triangles alone.
    void Hand(const HandOver& handOver) {
        for (const HandOver::Part& part : handOver.parts)
            renderer->RemoveTagFromBatches(part.tag);
        for (const HandOver::Part& part : handOver.parts)
            renderer->AddToBatches(part.records.data(), int32_t(part.records.size()), &part.material, part.tag);
    }

    static std::vector<uint32_t> TagsOf(const CHull& hull) {
        return {hull.batchTag, hull.edgeTag};
    }

    BenchHome home;
    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    CMemoryManager* pool = nullptr;
    CHullResources* resources = nullptr;
    BenchLevel* level = nullptr;
};

Scene* g_scene = nullptr;
CHull* g_floor = nullptr;  // the single hull's benchmark

// A floor of 200 nodes with two pillars linked into it.
CHull* MakeFloorWithHoles(Scene& scene) {
    CHull* floor = scene.Ring(0, 0.0f, 0.0f, 1500.0f, 200, true);
    for (const float x : {-600.0f, 600.0f})
        scene.Ring(1, x, 0.0f, 180.0f, 12, false)->Link(floor->id);
    scene.BuildAll();
    return floor;
}

void HullRebuild(benchmark::State& state) {
    Scene& scene = *g_scene;
    CHull* floor = g_floor;
    const bool reference = state.range(0) != 0;
    const HandOver handOver = scene.Capture(Scene::TagsOf(*floor));
    for (auto _ : state) {
        if (reference) {
            scene.Hand(handOver);
        } else {
            floor->BuildGeometry();
            floor->Rebuild();
        }
    }
    state.counters["triangles"] = double(handOver.Triangles());
    state.counters["segments"] = double(floor->collisionSegments.GetCount());
}
BENCHMARK(HullRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A level of walls, pillars, crystals and carpets on one floor.
void MakeLevel(Scene& scene) {
    scene.Ring(0, 0.0f, 0.0f, 4000.0f, 60, true);
    for (int32_t row = 0; row < 12; ++row) {
        for (int32_t column = 0; column < 12; ++column) {
            const float x = -2700.0f + 450.0f * float(column);
            const float y = -2700.0f + 450.0f * float(row);
            switch ((row * 12 + column) % 4) {
            case 0: scene.Box(2, x, y, x + 380.0f, y + 60.0f); break;
            case 1: scene.Ring(1, x + 150.0f, y + 150.0f, 90.0f, 8, false); break;
            case 2: scene.Ring(4, x + 150.0f, y + 150.0f, 120.0f, 5, false); break;
            default: scene.Box(3, x, y, x + 300.0f, y + 300.0f); break;
            }
        }
    }
    // Long walls around the playing field, 24 of 12 nodes each.
    for (int32_t i = 0; i < 24; ++i)
        scene.Ring(2, 3300.0f * std::cos(kTwoPi * float(i) / 24.0f), 3300.0f * std::sin(kTwoPi * float(i) / 24.0f),
                   140.0f, 12, false);
    for (int32_t i = 0; i < 71; ++i)
        scene.Box(7, -3500.0f + 100.0f * float(i), 3600.0f, -3460.0f + 100.0f * float(i), 3640.0f);
    scene.BuildAll();
}

void LevelRebuild(benchmark::State& state) {
    Scene& scene = *g_scene;
    const bool reference = state.range(0) != 0;
    NX_CPtrArray& hulls = scene.level->levelGeometry->hulls;
    std::vector<uint32_t> tags;
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        for (uint32_t tag : Scene::TagsOf(*hulls.Get<CHull>(i)))
            tags.push_back(tag);
    const HandOver handOver = scene.Capture(tags);
    for (auto _ : state) {
        if (reference) {
            scene.Hand(handOver);
        } else {
            scene.BuildAll();
            scene.level->levelGeometry->ComputeBounds();
        }
    }
    state.counters["hulls"] = double(hulls.GetCount());
    state.counters["nodes"] = double(scene.level->levelGeometry->CountHullNodes());
    state.counters["triangles"] = double(handOver.Triangles());
}
BENCHMARK(LevelRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\nbuilt / handed over only (the hulls' own share of a rebuild)\n");
    for (const char* name : {"HullRebuild", "LevelRebuild"}) {
        double ratio = 0.0;
        if (reporter.Ratio(std::string(name) + "/0", std::string(name) + "/1", ratio))
            std::printf("  %-13s %.2f\n", name, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every run has a fresh scene of its own, made before it is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    for (const char* run : {"HullRebuild/0", "HullRebuild/1", "LevelRebuild/0", "LevelRebuild/1"}) {
        Scene scene;
        g_scene = &scene;
        if (run[0] == 'H')
            g_floor = MakeFloorWithHoles(scene);
        else
            MakeLevel(scene);
        benchmark::RunSpecifiedBenchmarks(&reporter, std::string("^") + run + "$");
        g_scene = nullptr;
        g_floor = nullptr;
    }
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
