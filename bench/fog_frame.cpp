// The fog's cost per frame, on the null back-end.
//   in view: eight fog generators of 1,000 clouds each side by side before
//   the camera; each frame the elements fill their clouds into the layers
//   (CFog::DrawClass, through FillFogArea) and the renderer builds the next
//   frame's layers and culls the crowded cells (CFogRenderer::Draw):
//   nanoseconds per cloud per frame of each, and the heap allocations of the
//   timed frames, which must be 0. With the mission's cloud size, and with
//   small clouds that never fill a cell. Before each frame the clouds are put back
//   as they were, so that every frame culls the same crowd.
//   pre-tick: one fog filled to 1,000 clouds before it is first seen, in
//   milliseconds (one renderer frame, whose build is a small part of it).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "elements/fog.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "game/particle_manager.h"
#include "platform/os/clock.h"
#include "tests/support/swarm_effects.h"

namespace {

constexpr int32_t kFogs = 8;
constexpr int32_t kClouds = 1000;
constexpr float kFogSpacing = 250.0f;  // across; the view is about 2,600 wide at the clouds' depth
const int32_t kFrames = BenchSize(200, 3);
const int32_t kWarmUpFrames = BenchSize(20, 2);
const int32_t kPreticks = BenchSize(5, 1);

using Clock = ThreadClock;

class FogScene {
public:
    FogScene() {
        SetEngineFolders(home.dir.path(), home.dir.path());
        LoadTrigTables();
        engine.objectList = new NX_CPtrArray(1000);
        g_Engine = &engine;
        renderer = new CRenderer(engine);
        engine.renderer = renderer;
        swarm = std::make_unique<SwarmEffects>(size_t(16) << 20, 1, "Fog");
    }

    ~FogScene() {
        for (int32_t i = swarm->level->elements.GetCount() - 1; i >= 0; --i)
            delete swarm->level->elements.Get<CFog>(i);
        swarm->level->elements.RemoveAll();
        swarm.reset();
        engine.renderer = nullptr;
        delete renderer;
        delete engine.objectList;
        engine.objectList = nullptr;
        g_Engine = nullptr;
        FreeTrigTables();
    }

    // A fog of the level at x, one cloud a frame that lives longer than the
    // filling, in a box 200 across and 500 high.
    CFog* AddFog(float x, float cloudRadius = 160.0f) {
        auto* fog = new CFog(nullptr, uint32_t(swarm->level->elements.GetCount() + 1), Vec3{x, 0.0f, 0.0f}, "fog");
        fog->particlesPerSecond = 60.0f;
        fog->cloudLifetime = 4 * kClouds;
        fog->lifetimeSpread = 0;
        fog->width = 200.0f;
        fog->height = 500.0f;
        fog->cloudRadius = cloudRadius;
        swarm->level->elements.Add(fog);
        return fog;
    }

    CFogRenderer& Renderer() { return swarm->effects->fogRenderer; }

    BenchHome home;
    OsManualClock clock;
    CEngine engine{clock};
    CRenderer* renderer = nullptr;
    std::unique_ptr<SwarmEffects> swarm;
};

struct InViewFigures {
    double fillNs = 0.0;   // per cloud per frame
    double buildNs = 0.0;  // per cloud per frame
    long allocations = 0;
    double culled = 0.0;   // share of the clouds culled in a frame
};

InViewFigures TimeInView(FogScene& scene, float cloudRadius) {
    std::vector<CFog*> fogs;
    for (int32_t i = 0; i < kFogs; ++i) {
        CFog* fog = scene.AddFog((float(i) - float(kFogs - 1) / 2.0f) * kFogSpacing, cloudRadius);
        for (int32_t c = 0; c < kClouds; ++c)
            fog->UpdateClouds(1);
        fogs.push_back(fog);
    }
    std::vector<FogCloud> fresh(size_t(kFogs) * kClouds);
    for (int32_t i = 0; i < kFogs; ++i)
        std::copy(fogs[size_t(i)]->clouds, fogs[size_t(i)]->clouds + kClouds, fresh.begin() + i * kClouds);
    const auto restore = [&] {
        for (int32_t i = 0; i < kFogs; ++i)
            std::copy(fresh.begin() + i * kClouds, fresh.begin() + (i + 1) * kClouds, fogs[size_t(i)]->clouds);
    };
    CFogRenderer& renderer = scene.Renderer();
    InViewFigures figures;
    double fillNs = 0.0, buildNs = 0.0;
    long culled = 0;
    for (int32_t frame = -kWarmUpFrames; frame < kFrames; ++frame) {
        restore();
        const long before = Allocations();
        auto start = Clock::now();
        for (CFog* fog : fogs)
            fog->DrawClass();
        const auto filled = Clock::now();
        renderer.Draw();
        const auto built = Clock::now();
        if (frame < 0)
            continue;
        figures.allocations += Allocations() - before;
        fillNs += std::chrono::duration<double, std::nano>(filled - start).count();
        buildNs += std::chrono::duration<double, std::nano>(built - filled).count();
        for (CFog* fog : fogs)
            for (uint32_t c = 0; c < fog->count; ++c)
                culled += fog->clouds[c].culled;
    }
    const double cloudFrames = double(kFrames) * kFogs * kClouds;
    figures.fillNs = fillNs / cloudFrames;
    figures.buildNs = buildNs / cloudFrames;
    figures.culled = double(culled) / cloudFrames;
    for (CFog* fog : fogs) {
        fog->count = 0;
        for (int32_t i = 0; i < scene.swarm->level->elements.GetCount(); ++i)
            if (scene.swarm->level->elements.GetAt(i) == fog)
                scene.swarm->level->elements.RemoveAt(i);
        delete fog;
    }
    renderer.Reset();
    return figures;
}

// Median milliseconds of the frame that pre-ticks one fog; its clouds after it.
double TimePretick(FogScene& scene, uint32_t* clouds) {
    CFog* fog = scene.AddFog(0.0f);
    fog->cloudLifetime = 1200;  // the last 1,800 passes: full, dying and replaced
    std::vector<double> ms;
    for (int32_t run = 0; run < kPreticks; ++run) {
        fog->ResetClouds();
        scene.Renderer().RegisterPretick(fog);
        const auto start = Clock::now();
        scene.Renderer().Draw();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    *clouds = fog->count;
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    FogScene scene;
    std::printf("%d fogs of %d clouds in view, per cloud per frame:\n", kFogs, kClouds);
    // The mission's mist's clouds crowd the cells (most are culled); small ones never fill them.
    for (const float radius : {160.0f, 40.0f}) {
        const InViewFigures view = TimeInView(scene, radius);
        std::printf("  clouds of radius %.0f (spread 100): fill %.1f ns, build %.1f ns; %.0f%% of the clouds culled\n",
                    radius, view.fillNs, view.buildNs, view.culled * 100.0);
        std::printf("    heap allocations in %d frames: %ld\n", kFrames, view.allocations);
    }
    uint32_t clouds = 0;
    const double pretick = TimePretick(scene, &clouds);
    std::printf("pre-tick of one fog (%d passes, %u clouds after it): %.2f ms\n", kFogPretickPasses, clouds, pretick);
    return 0;
}
