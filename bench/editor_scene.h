#pragma once
// A level editor, headless (null back-end), on a level at the editor's
// limits: 1,000 elements (texts), 1,000 hulls of five nodes (5,000 nodes),
// 1,000 sensors and 100 doors, spread over the view of the lowest camera
// that still shows the finest grid (5 units).
#include <cmath>
#include <cstdint>
#include <memory>

#include "bench/bench_home.h"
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
#include "platform/os/clock.h"
#include "tests/support/swarm_effects.h"

namespace bench_editor {

constexpr int32_t kHullCount = 1000;
constexpr int32_t kNodesPerHull = 5;
constexpr int32_t kSensorCount = 1000;
constexpr int32_t kDoorCount = 100;
constexpr int32_t kElementCount = 1000;
constexpr int32_t kSensorTypes = 11;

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

}  // namespace bench_editor
