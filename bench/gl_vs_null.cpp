// Frames per second of the whole frame render with 2,000 textured sprites
// (one draw each, as the game draws units and pick-ups), on the null
// back-end and on the OpenGL back-end, plain and through the colorize
// effect: the difference is what the back-end itself costs. The OpenGL runs
// need a display (run under xvfb-run on a machine without one) and present
// without waiting for vertical sync, so that the display's rate does not
// hide the cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resource_container.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "tests/window_gl/window_engine.h"

namespace {

constexpr int kSpriteCount = 2000;
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;

enum Backend { kNull = 0, kGl = 1 };

std::vector<uint8_t> SpriteTga() {
    // 32 x 32, white with a soft alpha edge.
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 32, 0x28};
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const int edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
            const uint8_t alpha = uint8_t(edge >= 4 ? 255 : edge * 64);
            out.insert(out.end(), {255, 255, 255, alpha});
        }
    return out;
}

// An engine with the real renderer on one back-end and 2,000 sprites.
class Scene {
public:
    Scene(Backend backend, bool colorize) {
        folder = std::filesystem::temp_directory_path() / ("kelto-bench-gl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        setenv("KELTO_HEADLESS", backend == kNull ? "1" : "0", 1);

        CResourceContainerWriter writer;
        writer.AddEntry("textures\\sprite.tga", SpriteTga());
        const std::filesystem::path colorizeFile =
            std::filesystem::path(__FILE__).parent_path() / ".." / "data" / "shader" / "colorize.fx";
        writer.AddFile("shader\\colorize.fx", colorizeFile.lexically_normal().string());
        const std::string container = (folder / "bench.rcf").string();
        writer.Write(container);
        SetResourceContainerName(container);

        window = std::make_unique<WindowEngine>(folder.string(), kWidth, kHeight);
        renderer = window->renderer;
        if (renderer->GetErrorCode() != 0)
            return;
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        if (backend == kGl && !GfxGlReadSurface(renderer->device, nullptr, w, h, pixels))
            return;  // the system fell back to another back-end
        // No wait for vertical sync: the back-end's own cost is measured.
        renderer->presentParams.presentationInterval = 0;
        renderer->device->Reset(renderer->presentParams);
        renderer->sortMode = kSortByDepth;
        mesh = new CRenderMesh("textures\\sprite.tga");
        for (int i = 0; i < kSpriteCount; i++) {
            auto* object = new CGraphicObject(mesh);
            object->position = {float(i % 50) * 16.0f - 400.0f, float(i / 50) * 12.0f - 240.0f, float(i % 7)};
            object->scale = {24.0f, 24.0f, 1.0f};
            if (colorize) {
                renderer->ApplyEffect(object, "shader\\colorize.fx", kEffectIdColorize);
                object->colorRed = float(i % 3) * 0.5f;
                object->colorGreen = float(i % 5) * 0.25f;
                object->colorBlue = 1.0f;
            }
            objects.push_back(object);
        }
        ready = true;
    }

    ~Scene() {
        for (CGraphicObject* object : objects)
            delete object;
        delete mesh;
        window.reset();
        SetResourceContainerName("");
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::filesystem::path folder;
    std::unique_ptr<WindowEngine> window;
    CRenderer* renderer = nullptr;  // the window's
    CRenderMesh* mesh = nullptr;
    std::vector<CGraphicObject*> objects;
    bool ready = false;
};

void Frames(benchmark::State& state) {
    const auto backend = Backend(state.range(0));
    const bool colorize = state.range(1) != 0;
    Scene scene(backend, colorize);
    state.SetLabel(std::string(backend == kNull ? "null" : "gl") + (colorize ? ", colorize" : ", plain"));
    if (!scene.ready) {
        state.SkipWithError(backend == kGl ? "no OpenGL display (run under xvfb-run)" : "the renderer did not start");
        return;
    }
    for (auto _ : state) {
        scene.renderer->RenderFrame();
        scene.renderer->WaitPresentIdle();
    }
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Frames)
    ->Args({kNull, 0})
    ->Args({kGl, 0})
    ->Args({kNull, 1})
    ->Args({kGl, 1})
    ->Unit(benchmark::kMillisecond)
    // Mesa draws on threads of its own: the process's CPU counts them, where
    // the wall clock would count the other processes of a loaded machine.
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
