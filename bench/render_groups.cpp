// Static level geometry and text labels on the null graphics back-end: what
// drawing costs when nothing changed, against a reference run in the same
// process that redoes the work every frame (every visible batch rebuilt,
// every label's text drawn again). After the runs each time is printed as a
// ratio of its reference (below 1: the kept work pays).
//   Groups: a level of 40 x 40 cells with 4 materials each, 48 triangles a
//   batch; the camera sees about 20 cells.
//   Label: a 40-character label set every frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/render/font.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/render_groups.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

namespace {

// One Scene is built once by main and shared through g_scene, so neither building the level nor
// filling the font falls inside a timed loop. Each benchmark is registered twice, with argument 0
// for the kept work and 1 for the redone work, and that switch is the only difference between the
// two runs. PrintRatios then finds each pair by its name, so a benchmark renamed here must be
// renamed there too.
constexpr int kCellsPerSide = 40;
constexpr int kMaterials = 4;
constexpr int kTrianglesPerBatch = 48;

// The environment setting is the first member, so it is in place before the constructor body
// creates the engine and goes away only after the destructor body has deleted it.
class Scene {
    // The null back-end, whatever the caller's environment holds.
    ScopedEnv headless{"KELTO_HEADLESS", "1"};

public:
    Scene() {
        folder = std::filesystem::temp_directory_path() / ("kelto-bench-groups-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        SetEngineFolders(folder.string(), folder.string());
        GfxNullResetConfig();
        GfxNullConfig().maxDrawRecords = 0;
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        // All vertices keep z at 0 and have normals of -1 in z, so an eye at z -500 looking toward
        // +z faces them from 500 units away.
        renderer->camera->eye = {8000.0f, 8000.0f, -500.0f};
        renderer->camera->lookAt = {8000.0f, 8000.0f, 50.0f};
        for (int m = 0; m < kMaterials; m++) {
            GeometryMaterial material{};
            // Only the last material is transparent, so the level feeds both the opaque and the
            // transparent list.
            material.transparent = m == kMaterials - 1;
            material.material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            // Runs from 0 to 3 and keeps the materials different; without it the three opaque ones
            // would hold equal values.
            material.material.power = float(m);
            for (int cy = 0; cy < kCellsPerSide; cy++)
                for (int cx = 0; cx < kCellsPerSide; cx++)
                    AddCell(float(cx) * kRenderGroupSizeXY + 10.0f, float(cy) * kRenderGroupSizeXY + 10.0f, material);
        }
        renderer->RebuildBatches();
        font.textureWidth = font.textureHeight = 256.0f;
        for (int c = 32; c < 128; c++)
            font.glyphs[c] = {c, 0, 10, 20, 1, 10, 12, {}};
    }

    // The renderer was built on the engine, so it goes first. The object list was allocated by the
    // constructor and is deleted here as well. The error_code form of remove_all keeps a failed
    // removal from throwing out of the destructor.
    ~Scene() {
        delete renderer;
        engine->renderer = nullptr;
        delete engine->objectList;
        delete engine;
        g_Engine = nullptr;
        GfxNullResetConfig();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    void AddCell(float x, float y, const GeometryMaterial& material) {
        GeometryRecord records[kTrianglesPerBatch];
        std::memset(records, 0, sizeof records);
        for (int i = 0; i < kTrianglesPerBatch; i++)
            for (int k = 0; k < 3; k++) {
                // Spreads the triangles in a fixed pattern: triangle 1 has its corners at (x+7,
                // y+13), (x+27, y+13) and (x+47, y+33). Over 48 triangles the offsets reach at
                // most 334 in x and 319 in y.
                records[i].vertices[k].position[0] = x + float(i * 7 % 300) + float(k) * 20.0f;
                records[i].vertices[k].position[1] = y + float(i * 13 % 300) + float(k == 2) * 20.0f;
                records[i].vertices[k].normal[2] = -1.0f;
            }
        renderer->AddToBatches(records, kTrianglesPerBatch, &material, 1);
    }

    // The batches are marked between the two renderer calls: the visibility update settles which
    // ones are in the lists, and the draw must find them already dirty. The marking loop itself
    // counts toward the reference's time.
    void DrawGroups(bool rebuildAll) {
        renderer->UpdateGroupVisibility();
        const CRenderGroups& groups = *renderer->renderGroups;
        if (rebuildAll)
            for (NX_CPtrArray* list : {groups.visibleOpaque, groups.visibleTransparent})
                for (int32_t i = 0; i < list->GetCount(); i++)
                    list->Get<CGeometryBatch>(i)->dirty = 1;
        renderer->DrawGroups();
    }

    std::filesystem::path folder;
    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    CFont font;
};

Scene* g_scene = nullptr;

void GroupsFrame(benchmark::State& state) {
    const bool rebuildAll = state.range(0) != 0;
    for (auto _ : state)
        g_scene->DrawGroups(rebuildAll);
    state.counters["visible batches"] = double(g_scene->renderer->renderGroups->visibleOpaque->GetCount() +
                                               g_scene->renderer->renderGroups->visibleTransparent->GetCount());
}
BENCHMARK(GroupsFrame)->Arg(0)->Arg(1);

void LabelFrame(benchmark::State& state) {
    const bool redraw = state.range(0) != 0;
    CTextLabel label(&g_scene->font);
    const char* texts[2] = {"Score 0001234 - Time 00:12.345 - Level 7", "Score 0001235 - Time 00:12.345 - Level 7"};
    int frame = 0;
    for (auto _ : state) {
        // The redone run alternates texts 0, 1, 0, 1, which have equal length and differ in one
        // digit, so no frame repeats the text before it. The kept run passes text 0 each time.
        benchmark::DoNotOptimize(CreateTextLabel(&label, texts[redraw ? frame & 1 : 0], 30.0f, 1, 1, 1, 1, 0, -1));
        frame++;
    }
    label.Release();
    g_scene->renderer->SkipFrame(1);
}
BENCHMARK(LabelFrame)->Arg(0)->Arg(1);

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\nkept / redone every frame (below 1: keeping pays)\n");
    for (const char* name : {"GroupsFrame", "LabelFrame"}) {
        double ratio = 0.0;
        // Kept time over redone time: 2 us against 8 us prints 0.250. A pair for which Ratio
        // returns false gets no line.
        if (reporter.Ratio(std::string(name) + "/0", std::string(name) + "/1", ratio))
            std::printf("  %-12s %.3f\n", name, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Scene scene;
    g_scene = &scene;
    const int code = RunBenchmarksWithRatios(argc, argv, PrintRatios);
    g_scene = nullptr;
    return code;
}
