// Label: threads (the loading thread beside the main thread); ThreadSanitizer runs these tests.
// The loading thread beside the main thread: each draws through the one
// renderer, and each takes files out of the resource container.
#include "engine/core/loading_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/files.h"
#include "platform/os/clock.h"
#include "tests/support/engine_devices.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// A loading screen that reads a file out of the container with every frame it
// draws: its own entry through "data.tmp", many times over.
class ExtractingRenderer final : public NX_IRenderer {
public:
    uint32_t GetErrorCode() const override { return 0; }
    void AfterStartup() override {}
    void RenderFrame() override {}
    void SkipFrame(uint8_t) override {}
    void RenderObjects(CCamera*, NX_CPtrArray*, uint32_t) override {
        for (int i = 0; i < 20; i++) {
            ExtractResourceFile("loading.bin");
            if (ReadAll(ProcessRuntimeFilePath("data.tmp")) != Pattern(30000, 1))
                wrong++;
            DeleteExtractedFile();
            extractions++;
        }
    }
    static inline std::atomic<int> wrong{0};
    static inline std::atomic<int> extractions{0};
};

NX_IRenderer* MakeRealRenderer(CEngine& engine) { return new CRenderer(engine); }
NX_IRenderer* MakeExtractingRenderer(CEngine&) { return new ExtractingRenderer; }

class LoadingThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        GfxNullResetConfig();
        engine.devices = &devices;
        g_Engine = &engine;
    }
    void TearDown() override {
        EngineShutdown();
        g_Engine = nullptr;
        SetResourceContainerName("");
        GfxNullResetConfig();
    }
    // Runs engine frames for the given wall time; answers how many.
    int RunFrames(std::chrono::milliseconds duration) {
        int passes = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            clock.Advance(1000000);
            EngineFrame();
            passes++;
        }
        return passes;
    }

    TempDir home;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", home / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    CEngineDevices devices = RecordingDevices();
    OsManualClock clock;
    CEngine engine{clock};
};

TEST_F(LoadingThreadTest, EngineFramesAndTheLoadingThreadTakeTurnsWithTheRenderer) {
    devices.makeRenderer = MakeRealRenderer;
    ASSERT_EQ(EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "7"), 1);
    auto* renderer = static_cast<CRenderer*>(engine.renderer);
    auto* device = dynamic_cast<GfxNullDevice*>(renderer->GetDevice());
    ASSERT_NE(device, nullptr) << "headless: the null back-end";

    // The loading screen draws some of the very objects the frames draw.
    CRenderMesh mesh(static_cast<const char*>(nullptr));
    std::vector<CGraphicObject*> objects;
    NX_CPtrArray loadingScreen(8);
    for (int i = 0; i < 8; i++) {
        CGraphicObject* object = new CGraphicObject(&mesh);
        object->position = {float(i) * 30.0f, 0.0f, 100.0f};
        objects.push_back(object);
        if (i % 2 == 0)
            loadingScreen.Add(object);
    }

    StartLoadingThread(&loadingScreen, nullptr, 1);
    const int passes = RunFrames(std::chrono::milliseconds(200));
    StopLoadingThread();
    // Every pass was on time on this clock and drew; the rest are loading frames.
    EXPECT_GT(passes, 0);
    EXPECT_GT(device->scenes, uint32_t(passes)) << "the loading thread drew too";
    EXPECT_FALSE(device->inScene);
    for (CGraphicObject* object : objects)
        delete object;
}

TEST_F(LoadingThreadTest, TheLoadingThreadAndTheMainThreadNeverShareDataTmp) {
    devices.makeRenderer = MakeExtractingRenderer;
    ASSERT_EQ(EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "7"), 1);
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("loading.bin", Pattern(30000, 1)));
    ASSERT_TRUE(writer.AddEntry("level.bin", Pattern(40000, 2)));
    ASSERT_TRUE(writer.Write(home / "kelto.rcf"));
    engine.SetContainerName((home / "kelto.rcf").c_str());
    ExtractingRenderer::wrong = 0;
    ExtractingRenderer::extractions = 0;

    NX_CPtrArray loadingScreen(4);
    StartLoadingThread(&loadingScreen, nullptr, 1);
    // The main thread loads meanwhile, through the same file.
    int wrong = 0;
    int extractions = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < end || ExtractingRenderer::extractions.load() < 40) {
        ExtractResourceFile("level.bin");
        if (ReadAll(ProcessRuntimeFilePath("data.tmp")) != Pattern(40000, 2))
            wrong++;
        DeleteExtractedFile();
        extractions++;
    }
    StopLoadingThread();
    EXPECT_GT(extractions, 0);
    EXPECT_GE(ExtractingRenderer::extractions.load(), 40);
    EXPECT_EQ(wrong, 0) << "the main thread read the loading thread's file";
    EXPECT_EQ(ExtractingRenderer::wrong.load(), 0) << "the loading thread read the main thread's file";
    EXPECT_FALSE(OsFileExists(ProcessRuntimeFilePath("data.tmp")));
}

TEST(DataTmpThreads, OnlyItsHolderDeletesIt) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir.path());
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("a.bin", Pattern(10, 3)));
    ASSERT_TRUE(writer.Write(dir / "c.rcf"));
    SetResourceContainerName(dir / "c.rcf");
    ASSERT_TRUE(ExtractResourceFile("a.bin"));
    std::thread other([] { DeleteExtractedFile(); });
    other.join();
    EXPECT_EQ(ReadAll(ProcessRuntimeFilePath("data.tmp")), Pattern(10, 3)) << "another thread's delete leaves it";
    DeleteExtractedFile();
    EXPECT_FALSE(OsFileExists(ProcessRuntimeFilePath("data.tmp")));
    // Taken again after it was let go, by the same or another thread.
    std::thread next([] {
        ExtractResourceFile("a.bin");
        DeleteExtractedFile();
    });
    next.join();
    SetResourceContainerName("");
    SetEngineFolders("", "");
}

}  // namespace
