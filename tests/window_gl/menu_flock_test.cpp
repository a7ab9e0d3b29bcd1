// The main menu's background through the OpenGL back-end in a real window:
// the roaming flock of 150 drones chasing flashes with their ribbon trails,
// and a firework burst with its sparks, discs and crackle. Ten seconds of
// frames run; the last is read back, checked for drones, trails and the
// burst, and saved as "menu_flock.png" in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "elements/level_geometry.h"
#include "engine/core/engine.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/core/random.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/maths/matrix.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/animation.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "game/drone_group.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "game/trail_pool.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "tests/support/file_bytes.h"
#include "tests/support/swarm_effects.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/png_file.h"
#include "tests/window_gl/window_engine.h"
#include "tools/databuild/effect_files.h"
#include "tools/databuild/render_files.h"

namespace {

constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 360;
constexpr int32_t kFrames = 600;
// A burst of our own, so that the picture holds one whatever the random bursts did.
constexpr float kBurstX = 180.0f;
constexpr float kBurstY = 100.0f;
constexpr int32_t kBurstFrame = kFrames - 25;

class MenuFlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceContainerWriter writer;
        for (const char* name : {"colorize", "vertexcolor"})
            ASSERT_TRUE(writer.AddEntry(std::string("shader\\") + name + ".fx",
                                        ReadAll(std::string(KELTO_DATA_SOURCE_DIR) + "/shader/" + name + ".fx")));
        std::vector<GeneratedFile> generated;
        MakeAnimationFiles(generated);
        AppendEffectFiles(generated);
        for (GeneratedFile& file : generated)
            ASSERT_TRUE(writer.AddEntry(file.name, std::move(file.bytes)));
        const std::string container = temp / "menu.rcf";
        ASSERT_TRUE(writer.Write(container));
        SetResourceContainerName(container);

        window = std::make_unique<WindowEngine>(temp.path(), kScreenWidth, kScreenHeight);
        engine = window->engine;
        renderer = window->renderer;
        if (!g_CosTable)
            LoadTrigTables();
        physics = new NX_CKeltoPhysics(engine->objectList);
        engine->physics = physics;
    }

    void TearDown() override {
        swarm.reset();
        resources.reset();
        if (engine) {
            engine->physics = nullptr;
            delete physics;
        }
        window.reset();
        SetResourceContainerName("");
    }

    // Where a world point lands on the screen, in pixels.
    void ToPixel(float x, float y, int& px, int& py) const {
        const Matrix4 viewProjection = Matrix4Multiply(renderer->projection, renderer->view);
        const Vec3 ndc = Vec3TransformCoord({x, y, 0.0f}, viewProjection);
        px = int(std::lround((ndc.x + 1.0f) * 0.5f * float(kScreenWidth)));
        py = int(std::lround((1.0f - ndc.y) * 0.5f * float(kScreenHeight)));
    }

    TempDir temp;
    std::unique_ptr<WindowEngine> window;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    NX_CKeltoPhysics* physics = nullptr;
    std::unique_ptr<CResourceManager> resources;  // its slots hold the drone mesh and the animations
    std::unique_ptr<SwarmEffects> swarm;  // on the level state behind the main menu
};

TEST_F(MenuFlockTest, FlockWithTrailsAndAFireworkBurst) {
    ASSERT_EQ(renderer->GetErrorCode(), 0u);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> frame;
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, frame)) << "not the OpenGL device";
    renderer->sortMode = kSortByDepth;
    renderer->camera->eye = {0.0f, 0.0f, -800.0f};
    renderer->camera->lookAt = {0.0f, 0.0f, 0.0f};
    renderer->camera->farPlane = 3000.0f;

    resources = std::make_unique<CResourceManager>();
    ASSERT_NE(resources->meshes[kMeshDrone], nullptr);
    ASSERT_NE(resources->animations[kAnimationSpark], nullptr);
    ASSERT_NE(resources->animations[kAnimationFlash], nullptr);
    swarm = std::make_unique<SwarmEffects>(size_t(32) << 20, 7, "Main Menu");
    CLevelstate* state = swarm->level.get();
    CTrailPool* trails = swarm->trails.get();
    CParticlePool* sparks = swarm->sparks.get();
    CShapeBatch* shapes = swarm->shapes.get();
    CParticleManager* effects = swarm->effects.get();
    state->levelGeometry = new CLevelGeometry(1);  // the level's: its flash list is what the flock chases
    // The fog range the level geometry sets for this camera height.
    renderer->SetFogRange(100.0f + 800.0f, 1000.0f + 800.0f);
    CDroneGroup* flock = new CDroneGroup(nullptr);  // the level state deletes it
    ASSERT_EQ(flock->drones.GetCount(), kMenuFlockDrones);

    for (int32_t i = 0; i < kFrames; ++i) {
        state->RunFrame();
        shapes->Reset();
        sparks->EmitRandomBurst();
        if (i == kBurstFrame) {
            for (int32_t s = 0; s < 24; ++s) {
                Vec3 direction = {std::cos(float(s) * 0.2618f) * 4.0f, std::sin(float(s) * 0.2618f) * 4.0f, 0.0f};
                sparks->Emit(1, {kBurstX, kBurstY, 0.0f}, direction, 1, 1, 1, 1);
            }
        }
        state->levelGeometry->Update();
        flock->Update();
        trails->Update();
        trails->Draw();
        sparks->Update();
        effects->Update();
        shapes->Flush();
        physics->Step();
    }
    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, frame));
    ASSERT_EQ(width, kScreenWidth);
    ASSERT_EQ(height, kScreenHeight);
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/menu_flock.png", width, height, frame));

    // Drones and their ribbons glow green; the burst is orange around its centre.
    int32_t green = 0, lit = 0;
    for (uint32_t p : frame) {
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        green += g > 40 && g > r + 20 && g > b ? 1 : 0;
        lit += r + g + b > 30 ? 1 : 0;
    }
    EXPECT_GT(green, 200) << "the flock";
    EXPECT_LT(lit, int32_t(kScreenWidth * kScreenHeight) / 2) << "a dark background with lights on it";
    int bx = 0, by = 0;
    ToPixel(kBurstX, kBurstY, bx, by);
    int32_t orange = 0;
    for (int y = std::max(0, by - 60); y < std::min(int(kScreenHeight), by + 60); ++y)
        for (int x = std::max(0, bx - 60); x < std::min(int(kScreenWidth), bx + 60); ++x) {
            const uint32_t p = frame[size_t(y) * kScreenWidth + size_t(x)];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            orange += r > 80 && r > g && g > b ? 1 : 0;
        }
    EXPECT_GT(orange, 20) << "the burst at pixel " << bx << ", " << by;
}

}  // namespace
