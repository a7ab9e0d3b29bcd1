// One frame of the level editor, headless (null back-end), on a level at the
// editor's limits: 1,000 elements (texts, whose editor outline is four
// shapes each), 1,000 hulls of five nodes (5,000 nodes), 1,000 sensors and
// 100 doors, with the grid at its finest step (5 units) and the camera as
// low as that step is drawn. Prints microseconds per frame, the shapes a
// frame queues and drops, and the heap allocations of the timed frames,
// which must be 0.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "platform/os/clock.h"
#include "tests/support/swarm_effects.h"

namespace {

const int32_t kFrames = BenchSize(200, 3);
const int32_t kWarmUpFrames = BenchSize(20, 2);
constexpr int32_t kHullCount = 1000;
constexpr int32_t kNodesPerHull = 5;
constexpr int32_t kSensorCount = 1000;
constexpr int32_t kDoorCount = 100;
constexpr int32_t kElementCount = 1000;
constexpr int32_t kSensorTypes = 11;

using Clock = std::chrono::steady_clock;

class EditorScene {
public:
    EditorScene() {
        SetEngineFolders(home.dir.path(), home.dir.path());
        LoadTrigTables();
        engine.objectList = new NX_CPtrArray(1000);
        g_Engine = &engine;
        renderer = new CRenderer(engine);
        engine.renderer = renderer;
        swarm = std::make_unique<SwarmEffects>(size_t(64) << 20, 1, nullptr);
        swarm->game->hullResources = new CHullResources();
        swarm->game->shapeBatch = swarm->shapes.get();
        CStateRequest request{};
        request.nextState = kStateEditor;
        // The level is made here, not read: the load fails and the state stands.
        editor = std::make_unique<CLevelEditor>(request);
        Fill();
    }

    ~EditorScene() {
        editor.reset();
        delete swarm->game->hullResources;
        swarm->game->hullResources = nullptr;
        swarm.reset();
        engine.renderer = nullptr;
        delete renderer;
        delete engine.objectList;
        engine.objectList = nullptr;
        g_Engine = nullptr;
        FreeTrigTables();
    }

    // Everything spread over the view of the lowest camera that still
    // shows the finest grid, so every mark is drawn.
    void Fill() {
        CLevelEditor& e = *editor;
        auto at = [](int32_t i, int32_t count) {
            const int32_t side = 32;
            const float spread = 1000.0f;
            (void)count;
            return Vec3{float(i % side) / side * spread - spread / 2, float(i / side % side) / side * spread * 0.6f - spread * 0.3f,
                        0.0f};
        };
        for (int32_t i = 0; i < kHullCount; ++i) {
            auto* hull = new CHull(e.NextHullId());
            const Vec3 c = at(i, kHullCount);
            for (int32_t n = 0; n < kNodesPerHull; ++n) {
                const float a = float(n) * 6.2831853f / kNodesPerHull;
                hull->AddNode(c.x + 8.0f * std::cos(a), c.y + 8.0f * std::sin(a));
            }
            hull->BuildGeometry();
            hull->Rebuild();
            e.levelGeometry->hulls.Add(hull);
        }
        for (int32_t i = 0; i < kSensorCount; ++i)
            if (CSensor* sensor = e.CreateSensor(uint32_t(i % kSensorTypes), i + 1, at(i, kSensorCount)))
                e.AddSensor(sensor, 0);
        for (int32_t i = 0; i < kDoorCount; ++i)
            e.levelGeometry->doors.Add(new CDoor(0, 0, 0));
        for (int32_t i = 0; i < kElementCount; ++i)
            if (CEnemy* element = CreateElement(kElementText, e.NextElementId(), at(i, kElementCount), nullptr, "", 1, 0))
                e.AddElement(element, 0);
        e.gridStepIndex = 0;
        e.cameraHeight = -699.0f;
        e.cameraTargetHeight = -699.0f;
        e.UpdateCameraPosition(1, 0);
    }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    CRenderer* renderer = nullptr;
    std::unique_ptr<SwarmEffects> swarm;
    std::unique_ptr<CLevelEditor> editor;
};

}  // namespace

int main() {
    EditorScene scene;
    CLevelEditor& editor = *scene.editor;
    CShapeBatch& shapes = *scene.swarm->shapes;
    EditorFrameInput input;
    input.halfWidth = 666.0f;
    std::vector<double> us;
    long allocations = 0;
    int32_t queued = 0, dropped = 0;
    for (int32_t frame = -kWarmUpFrames; frame < kFrames; ++frame) {
        shapes.Reset();
        const long before = Allocations();
        const auto start = Clock::now();
        editor.RunEditorFrame(input);
        shapes.Flush();
        const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (frame < 0)
            continue;
        allocations += Allocations() - before;
        us.push_back(elapsed);
        queued = shapes.GetCount();
        dropped = shapes.dropped;
    }
    std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
    std::printf("editor frame at the limits (%d elements, %d hulls of %d nodes, %d sensors, %d doors), grid step %.0f:\n",
                editor.elements.GetCount(), editor.levelGeometry->hulls.GetCount(), kNodesPerHull,
                editor.levelSnapshot->sensors.GetCount(), editor.levelGeometry->doors.GetCount(),
                double(editor.GetGridStep(-1)));
    std::printf("  median %.1f us per frame (update, draw and shape flush)\n", us[us.size() / 2]);
    std::printf("  shapes queued per frame: %d, dropped: %d\n", queued, dropped);
    std::printf("  heap allocations in %d frames: %ld\n", kFrames, allocations);
    return dropped == 0 ? 0 : 1;
}
