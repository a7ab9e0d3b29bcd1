// The frame render on the null graphics back-end with 5,000 graphic objects
// (one grow step of the object list), all in the sorted list of the game's
// sort mode: culling with sorting alone (CullAndSort) and the whole frame
// (RenderFrame), with the objects' keys already in draw order, reversed, and
// all equal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"

namespace {

constexpr int kObjectCount = 5000;

enum KeyOrder { kInOrder = 0, kReversed = 1, kEqual = 2 };

const char* KeyOrderName(int64_t order) {
    switch (order) {
    case kInOrder: return "in_order";
    case kReversed: return "reversed";
    default: return "equal_keys";
    }
}

// An engine with a renderer on the null back-end and its objects.
class Scene {
public:
    explicit Scene(KeyOrder order) {
        folder = std::filesystem::temp_directory_path() / ("kelto-bench-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SetEngineFolders(folder.string(), folder.string());
        GfxNullResetConfig();
        GfxNullConfig().keepRecords = false;  // count draws, keep no records
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        renderer->sortMode = kSortByDepth;
        mesh = new CRenderMesh(static_cast<const char*>(nullptr));
        mesh->depthWrite = 0;
        for (int i = 0; i < kObjectCount; i++) {
            CGraphicObject* object = new CGraphicObject(mesh);
            // Within the 1200-unit cull circle; z is the sort key of mode 3, far first.
            const float z = order == kInOrder ? float(kObjectCount - i) : order == kReversed ? float(i) : 100.0f;
            object->position = {float(i % 100) * 10.0f - 500.0f, float(i / 100) * 10.0f - 250.0f, z};
            objects.push_back(object);
        }
    }

    ~Scene() {
        for (CGraphicObject* object : objects)
            delete object;
        delete mesh;
        delete renderer;
        engine->renderer = nullptr;
        delete engine->objectList;
        engine->objectList = nullptr;
        delete engine;
        g_Engine = nullptr;
        GfxNullResetConfig();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::filesystem::path folder;
    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    CRenderMesh* mesh = nullptr;
    std::vector<CGraphicObject*> objects;
};

void CullAndSort(benchmark::State& state) {
    Scene scene(KeyOrder(state.range(0)));
    state.SetLabel(KeyOrderName(state.range(0)));
    for (auto _ : state) {
        scene.renderer->BuildDrawLists(*scene.engine->objectList);
        benchmark::DoNotOptimize(scene.renderer->GetSortedList());
    }
    state.counters["sorted"] = scene.renderer->GetSortedCount();
    state.counters["objects/s"] = benchmark::Counter(double(kObjectCount), benchmark::Counter::kIsIterationInvariantRate);
}

void RenderFrame(benchmark::State& state) {
    Scene scene(KeyOrder(state.range(0)));
    state.SetLabel(KeyOrderName(state.range(0)));
    auto* device = static_cast<GfxNullDevice*>(scene.renderer->GetDevice());
    for (auto _ : state) {
        scene.renderer->RenderFrame();
        scene.renderer->WaitPresentIdle();
    }
    state.counters["draws/frame"] = benchmark::Counter(double(device->drawCalls), benchmark::Counter::kAvgIterations);
}

BENCHMARK(CullAndSort)->Arg(kInOrder)->Arg(kReversed)->Arg(kEqual)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderFrame)->Arg(kInOrder)->Arg(kReversed)->Arg(kEqual)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // No window and no display for a benchmark.
    setenv("KELTO_HEADLESS", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
