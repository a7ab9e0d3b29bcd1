// A level of a few hulls in several styles and materials, lit by the level
// geometry's player light, drawn by the real renderer through the OpenGL
// back-end in a real window with the world textures the data builder makes.
// The frame is read back, checked at chosen points and saved as a PNG file
// in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "engine/core/memory_manager.h"
#include "engine/core/resource_container.h"
#include "engine/maths/matrix.h"
#include "engine/render/renderer.h"
#include "game/levelstate.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/gl_fixture.h"
#include "tools/databuild/png_file.h"
#include "tests/window_gl/window_engine.h"
#include "tools/databuild/world_files.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;

// The level state the hulls belong to: it holds the level geometry, whose
// hulls the caps look through for holes.
class SceneLevel : public CLevelstate {
public:
    SceneLevel() : CLevelstate("Scene") {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "%s", stateName); }
};

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
uint32_t Brightness(uint32_t pixel) { return Channel(pixel, 16) + Channel(pixel, 8) + Channel(pixel, 0); }

class HullSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceContainerWriter writer;
        ASSERT_TRUE(writer.AddEntry("shader\\lightning.fx",
                                    ReadAll(std::string(KELTO_DATA_SOURCE_DIR) + "/shader/lightning.fx")));
        std::vector<GeneratedFile> world;
        AppendWorldFiles(world);
        for (GeneratedFile& file : world)
            ASSERT_TRUE(writer.AddEntry(file.name, std::move(file.bytes)));
        const std::string container = temp / "hulls.rcf";
        ASSERT_TRUE(writer.Write(container));
        SetResourceContainerName(container);

        window = std::make_unique<WindowEngine>(temp.path(), kWidth, kHeight);
        engine = window->engine;
        renderer = window->renderer;
        pool = new CMemoryManager(64, 16u << 20);
        resources = new CHullResources();
    }

    void TearDown() override {
        delete level;
        delete resources;
        delete pool;
        window.reset();
        SetResourceContainerName("");
    }

    CHull* Hull(int32_t style, std::initializer_list<std::pair<float, float>> corners) {
        CHull* hull = new CHull(++lastId);
        Set(*hull, kHullPropertyStyle, float(style));
        for (const auto& [x, y] : corners)
            hull->AddNode(x, y);
        geometry->AddHull(hull);
        return hull;
    }
    static void Set(CHull& hull, int32_t index, float value) { hull.SetProperty(index, &value, 64); }
    static void Slot(CHull& hull, int32_t slot, int32_t material, int32_t colour) {
        Set(hull, 1 + 2 * slot, float(material));
        Set(hull, 2 + 2 * slot, float(colour));
    }

    uint32_t PixelAt(float x, float y, float z = 0.0f) const {
        const Matrix4 viewProjection = Matrix4Multiply(renderer->projection, renderer->view);
        const Vec3 ndc = Vec3TransformCoord({x, y, z}, viewProjection);
        const int px = int(std::lround((ndc.x + 1.0f) * 0.5f * float(kWidth)));
        const int py = int(std::lround((1.0f - ndc.y) * 0.5f * float(kHeight)));
        EXPECT_TRUE(px >= 0 && py >= 0 && px < int(kWidth) && py < int(kHeight)) << px << ", " << py;
        return frame[size_t(py) * kWidth + size_t(px)];
    }

    TempDir temp;
    std::unique_ptr<WindowEngine> window;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    CMemoryManager* pool = nullptr;
    CHullResources* resources = nullptr;
    SceneLevel* level = nullptr;
    CLevelGeometry* geometry = nullptr;  // the level's
    uint32_t lastId = 0;
    std::vector<uint32_t> frame;
};

TEST_F(HullSceneTest, HullsOfSeveralStylesAndMaterialsUnderThePlayerLight) {
    ASSERT_EQ(renderer->GetErrorCode(), 0u);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> probe;
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, probe)) << "not the OpenGL device";
    CCamera& camera = *renderer->GetCamera();
    // The game's camera looks straight down on the level.
    camera.eye = {0.0f, 0.0f, -900.0f};
    camera.lookAt = {0.0f, 0.0f, 0.0f};
    camera.nearPlane = 20.0f;
    camera.farPlane = 3000.0f;

    // The geometry's lights come first in the renderer's list: the player
    // light lights the level, the fill light fronts it.
    level = new SceneLevel();
    level->levelGeometry = geometry = new CLevelGeometry(1);
    GfxLight& light = geometry->playerLight.light;
    light.position[0] = -230.0f;
    light.position[1] = -60.0f;
    light.position[2] = -80.0f;

    // A floor of Grid with a Shiny rim; a pillar with a Bright Red top
    // standing on it; a hole of an invisible pillar cut out of it; a wall of
    // Glowtech and Shiny Orange; a crystal of Glass; a carpet of Light.
    CHull* floor = Hull(0, {{-420, -330}, {-420, 330}, {420, 330}, {420, -330}});
    Set(*floor, kHullPropertyVerticalShift, 20.0f);
    CHull* pillar = Hull(1, {{-300, -140}, {-200, -140}, {-200, -40}, {-300, -40}});
    Set(*pillar, kHullPropertyHeight, 160.0f);
    Slot(*pillar, 2, kHullMaterialBright, 4);
    CHull* hole = Hull(1, {{100, -160}, {220, -160}, {220, -60}, {100, -60}});
    for (int32_t slot = 0; slot < 3; ++slot)
        Slot(*hole, slot, kHullMaterialInvisible, 10);
    hole->Link(floor->id);
    CHull* wall = Hull(2, {{-150, 160}, {250, 160}, {250, 200}, {-150, 200}});
    Set(*wall, kHullPropertyHeight, 180.0f);
    Slot(*wall, 0, kHullMaterialGlowtech, 11);
    Slot(*wall, 1, kHullMaterialShiny, 5);
    CHull* crystal = Hull(4, {{-60, -220}, {60, -220}, {0, -120}});
    Slot(*crystal, 1, kHullMaterialGlass, 9);
    Slot(*crystal, 2, kHullMaterialGlass, 9);
    CHull* carpet = Hull(3, {{250, 0}, {380, 0}, {380, 120}, {250, 120}});
    Slot(*carpet, 0, kHullMaterialLight, 7);
    Slot(*carpet, 1, kHullMaterialLight, 7);
    // Lifted clear of the floor: the renderer's 16-bit depth cannot part them closer.
    Set(*carpet, kHullPropertyVerticalShift, -3.0f);
    // The level is built as the loader builds it: meshes, then caps and collision.
    for (int32_t i = 0; i < geometry->hulls.GetCount(); ++i)
        geometry->hulls.Get<CHull>(i)->BuildGeometry();
    for (int32_t i = 0; i < geometry->hulls.GetCount(); ++i) {
        CHull* hull = geometry->hulls.Get<CHull>(i);
        hull->Rebuild();
        EXPECT_EQ(hull->invalid, 0u) << i;
    }
    geometry->ComputeBounds();
    EXPECT_EQ(geometry->levelMap.created, 1u);
    EXPECT_EQ(geometry->areaHulls.GetCount(), 1);
    EXPECT_EQ(geometry->obstacleHulls.GetCount(), 4);

    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, frame));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/hull_scene.png", width, height, frame));
    ASSERT_GE(geometry->playerLight.slot, 0) << "the frame gave the player light its device slot";

    // The pillar's top is Bright, drawn unlit: its texture's red.
    const uint32_t top = PixelAt(-250.0f, -90.0f, -159.0f);
    EXPECT_GT(Channel(top, 16), 150u) << PixelText(top);
    EXPECT_LT(Channel(top, 8), 110u) << PixelText(top);
    // The floor is lit most under the light and is dark but not black far from it.
    const uint32_t near = PixelAt(-150.0f, -60.0f, 1.0f);
    const uint32_t far = PixelAt(380.0f, 280.0f, 1.0f);
    EXPECT_GT(Brightness(far), 0u) << PixelText(far);
    EXPECT_GT(Brightness(near), Brightness(far)) << PixelText(near) << " vs " << PixelText(far);
    // The hole shows the background through the floor, the floor beside it shows.
    EXPECT_EQ(PixelAt(160.0f, -110.0f, 0.0f) & 0xFFFFFF, 0u) << PixelText(PixelAt(160.0f, -110.0f));
    EXPECT_GT(Brightness(PixelAt(160.0f, -200.0f, 1.0f)), 0u);
    // The wall's face toward the camera is drawn: orange plates, red over blue.
    const uint32_t face = PixelAt(50.0f, 161.0f, -80.0f);
    EXPECT_GT(Channel(face, 16), Channel(face, 0) + 10) << PixelText(face);
    // Glass adds to what lies behind it.
    const uint32_t glass = PixelAt(0.0f, -180.0f, -49.0f);
    const uint32_t beside = PixelAt(0.0f, -260.0f, 1.0f);
    EXPECT_GT(Channel(glass, 0) + Channel(glass, 8), Channel(beside, 0) + Channel(beside, 8))
        << PixelText(glass) << " vs " << PixelText(beside);
    // The carpet's light curtain adds lime to the floor under it.
    const uint32_t curtain = PixelAt(315.0f, 60.0f, -2.25f);
    const uint32_t floorBeside = PixelAt(315.0f, -40.0f, 1.0f);
    EXPECT_GT(Channel(curtain, 8), Channel(floorBeside, 8) + 20) << PixelText(curtain) << " vs " << PixelText(floorBeside);
    EXPECT_GT(Channel(curtain, 8), Channel(curtain, 0)) << PixelText(curtain);
    // Outside the floor's rim: the cleared background.
    EXPECT_EQ(PixelAt(-470.0f, 0.0f, 0.0f) & 0xFFFFFF, 0u);
}

}  // namespace
