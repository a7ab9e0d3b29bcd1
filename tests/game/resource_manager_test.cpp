// The resource manager over the game's real data set, with a renderer on
// the null graphics back-end and a sound output on the null audio back-end.
#include "game/resource_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "elements/element_types.h"
#include "elements/sensor.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/render/animation.h"
#include "engine/render/font.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_device.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/engine_devices.h"
#include "tests/support/temp_dir.h"

namespace {

// Finds the data set beside the game's binary by cutting KELTO_BINARY at its last slash, so
// "/out/bin/kelto" gives "/out/bin/kelto.rcf". The path needs a slash: without one, rfind returns
// npos, substr keeps the whole name and the result would be "kelto/kelto.rcf".
std::string DataSetPath() {
    const std::string binary = KELTO_BINARY;
    return binary.substr(0, binary.rfind('/')) + "/kelto.rcf";
}

// Puts together by hand an engine with an object list, a renderer and a sound device. No resource
// manager is made here: each test constructs its own, so it can first change what the engine
// offers.
class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GfxNullResetConfig();
        OsCreateDirectories(temp / "data");
        SetEngineFolders(temp.path(), temp / "data");
        ClearLogFile();
        // The container is named before a test constructs its manager, because the constructor
        // already loads the slots.
        SetResourceContainerName(DataSetPath());
        engine = std::make_unique<CEngine>(clock);
        g_Engine = engine.get();
        engine->objectList = new NX_CPtrArray(5000);
        engine->renderer = new CRenderer(*engine);
        engine->soundDevice = new CSoundDevice(std::make_unique<NullAudioDevice>(clock));
    }
    // Undoes SetUp in reverse, with the global engine pointer cleared just before the engine
    // itself goes. Deleting a null pointer does nothing, so a test may delete a device early as
    // long as it also nulls the engine's pointer.
    void TearDown() override {
        delete engine->soundDevice;
        engine->soundDevice = nullptr;
        delete engine->renderer;
        engine->renderer = nullptr;
        delete engine->objectList;
        engine->objectList = nullptr;
        g_Engine = nullptr;
        engine.reset();
        SetResourceContainerName("");
        GfxNullResetConfig();
    }

    TempDir temp;
    // Declared before the engine, so the clock is destroyed after it; the engine and the null
    // audio device are both constructed with this clock.
    OsManualClock clock;
    std::unique_ptr<CEngine> engine;
};

}  // namespace

TEST_F(ResourceManagerTest, EverySlotLoadsFromTheDataSetAndIsPublishedWhenAllAreDone) {
    // The global must start out null, or the check after construction could not show that the
    // constructor published this manager.
    ASSERT_EQ(g_ResourceManager, nullptr);
    // SetUp cleared the log before it made the engine and devices. Clearing it again leaves just
    // the manager's own lines for the exact comparison further down.
    ClearLogFile();
    auto resources = std::make_unique<CResourceManager>();
    EXPECT_EQ(g_ResourceManager, resources.get());

    for (int32_t i = 0; i < kAnimationSlotCount; i++) {
        SCOPED_TRACE(kResourceAnimationFiles[i]);
        const CAnimation* animation = resources->animations[i];
        ASSERT_NE(animation, nullptr);
        ASSERT_NE(animation->mesh, nullptr);
        EXPECT_EQ(animation->frames->GetCount(), kResourceAnimationImages[i]) << "every image is in the data set";
        // Two frames for each image at 30 images per second means 60 frames per second.
        EXPECT_EQ(animation->framesPerImage, 2) << "30 images per second";
    }
    // The coarse sphere has 8 * 256 = 2048 triangles and the fine one 8 * 1024 = 8192, four times
    // as many.
    EXPECT_EQ(resources->spheres[kSphereCoarse]->triangleCount, 8u * 256u);
    EXPECT_EQ(resources->spheres[kSphereFine]->triangleCount, 8u * 1024u);
    EXPECT_EQ(resources->spheres[kSphereCoarse]->texture, nullptr);
    for (int32_t i = 0; i < kMeshSlotCount; i++) {
        SCOPED_TRACE(kResourceMeshFiles[i]);
        // A missing mesh ends the test, since the next line reads through it. A missing texture is
        // just recorded, so one run names every mesh file that failed.
        ASSERT_NE(resources->meshes[i], nullptr);
        EXPECT_NE(resources->meshes[i]->texture, nullptr) << "the data set holds the file";
    }
    for (int32_t i = 0; i < kSoundSlotCount; i++) {
        SCOPED_TRACE(kSoundSlotFiles[i]);
        ASSERT_NE(resources->sounds[i], nullptr);
        EXPECT_TRUE(resources->sounds[i]->IsLoaded());
    }
    ASSERT_NE(resources->font, nullptr);
    EXPECT_NE(resources->font->texture, nullptr);
    EXPECT_GT(resources->font->MeasureText("Kelto", 8.0f), 0.0f);
    // Exact float equality is right here: the same font measuring the same text at the same size
    // repeats the same arithmetic.
    EXPECT_EQ(resources->menuFont.MeasureText("Kelto", 8.0f), resources->font->MeasureText("Kelto", 8.0f))
        << "the menus measure with the same font";
    // The test owns the label. It lives past the Release call below and is destroyed before the
    // manager object, as locals go in reverse order.
    std::unique_ptr<IMenuLabel> label(resources->menuFont.CreateLabel());
    ASSERT_NE(label, nullptr);
    const float white[4] = {1, 1, 1, 1};
    label->SetText("Play", 20.0f, white, kFontAlignCentre, -1);
    ASSERT_NE(label->GetObject(), nullptr);
    EXPECT_NE(label->GetObject()->mesh, nullptr) << "a text mesh of the game's font";

    // The table's own order where other parts rely on a slot.
    EXPECT_STREQ(kResourceMeshFiles[kMeshSky], "textures\\background\\sky1.tga");
    EXPECT_STREQ(kResourceMeshFiles[kMeshBlack], "textures\\black.tga");
    EXPECT_STREQ(kResourceMeshFiles[kMeshIconPlayerStart], "textures\\animations\\player\\core_8.tga");
    EXPECT_STREQ(kResourceMeshFiles[kMeshAura10], "textures\\aura\\aura10.tga");
    EXPECT_STREQ(kResourceMeshFiles[kMeshMarker1], "textures\\aura\\marker1.tga");
    EXPECT_STREQ(kSoundSlotFiles[43], "sounds\\ping.wav");
    EXPECT_STREQ(kSoundSlotFiles[45], "sounds\\flash.wav");
    // The whole log is compared, so one extra line, such as a load error, fails the test even if
    // the slots look filled.
    EXPECT_EQ(ReadLogLines(), std::vector<std::string>{"RM initialized"}) << "nothing failed to load";

    // Release empties the slots and withdraws the global, but the object itself remains, so its
    // members can still be read. The unique_ptr destroys it later, which means the destructor runs
    // on a manager already released.
    resources->Release();
    EXPECT_EQ(g_ResourceManager, nullptr);
    EXPECT_EQ(resources->meshes[kMeshSky], nullptr);
    EXPECT_EQ(resources->sounds[0], nullptr);
    EXPECT_EQ(resources->font, nullptr);
    EXPECT_EQ(resources->menuFont.CreateLabel(), nullptr) << "no label outlives the font";
}

// Walks every sensor type with three variants and looks each icon's file name up among the loaded
// meshes, so an icon added to the sensors without a slot of its own fails here.
TEST_F(ResourceManagerTest, EverySensorsEditorIconIsOneOfTheSlots) {
    CResourceManager resources;
    // An unknown name and a null name both give null, not some fallback mesh, so the null check in
    // the loop below really detects a missing slot.
    EXPECT_EQ(FindResourceMesh("textures\\editor\\nothing.tga"), nullptr);
    EXPECT_EQ(FindResourceMesh(nullptr), nullptr);
    int32_t icons = 0;
    for (uint32_t type = 0; type < kSensorTypeCount; ++type)
        for (uint32_t variant = 0; variant < 3; ++variant) {
            const SensorIconInfo icon = GetSensorIconInfo(type, variant);
            if (!icon.texture)
                continue;
            ++icons;
            const CRenderMesh* mesh = FindResourceMesh(icon.texture);
            ASSERT_NE(mesh, nullptr) << icon.texture;
            EXPECT_NE(mesh->texture, nullptr) << icon.texture;
        }
    // Keeps the test from passing emptily: if no combination named a texture, the loop would check
    // nothing.
    EXPECT_GT(icons, 10);
}

TEST_F(ResourceManagerTest, TheProductLogoIsRebuiltAsFiveByFiveTiles) {
    CResourceManager resources;
    const CRenderMesh* logo = resources.meshes[kMeshProductLogo];
    ASSERT_NE(logo, nullptr);
    // 5 * 5 tiles of two triangles make 50, and three vertices for each triangle make 150. A
    // vertex takes 36 bytes: position 12, normal 12, colour 4 and texture coordinates 8, so the
    // buffer holds 5400 bytes.
    EXPECT_EQ(logo->triangleCount, 50u);
    EXPECT_EQ(logo->stride, 36u);
    EXPECT_EQ(logo->vertexFormat, kGfxFvfPosNormalDiffuseTex);
    EXPECT_EQ(logo->usedSize, 150u * 36u);
    EXPECT_NE(logo->texture, nullptr) << "the logo's texture stays";
}

// Needs no fixture: the vertices are computed without an engine or a device.
TEST(LogoTiles, EachTileCoversItsFifthOfTheTextureOnTheLogosRectangle) {
    const std::vector<LogoTileVertex> vertices = MakeLogoTileVertices();
    ASSERT_EQ(vertices.size(), 150u);
    for (size_t tile = 0; tile < 25; tile++) {
        // Tiles run down a column before moving to the next: i is the column along u, j the row
        // along v. Tile 7 has i = 1 and j = 2, so it covers u 0.2 to 0.4 and v 0.4 to 0.6.
        const size_t i = tile / 5, j = tile % 5;
        // Each minimum starts at the top of the 0 to 1 range and each maximum at the bottom, so
        // the tile's own vertices replace them.
        float uMin = 1, uMax = 0, vMin = 1, vMax = 0;
        for (size_t k = 0; k < 6; k++) {
            const LogoTileVertex& v = vertices[tile * 6 + k];
            uMin = std::min(uMin, v.u), uMax = std::max(uMax, v.u);
            vMin = std::min(vMin, v.v), vMax = std::max(vMax, v.v);
            // The rectangle is 450 by 225 around the origin. u from 0 to 1 gives x from -225 to
            // 225; v runs downwards while y runs upwards, so v 0 gives y 112.5 and v 1 gives
            // -112.5.
            EXPECT_FLOAT_EQ(v.x, (v.u - 0.5f) * 450.0f);
            EXPECT_FLOAT_EQ(v.y, (0.5f - v.v) * 225.0f);
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-6f);
            EXPECT_LT(v.nz, 0.0f) << "the normal faces the viewer";
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        }
        EXPECT_FLOAT_EQ(uMin, float(i) / 5.0f) << tile;
        EXPECT_FLOAT_EQ(uMax, float(i + 1) / 5.0f) << tile;
        EXPECT_FLOAT_EQ(vMin, float(j) / 5.0f) << tile;
        EXPECT_FLOAT_EQ(vMax, float(j + 1) / 5.0f) << tile;
    }
    // The corner vertex of the first tile: u 0, v 0 at the top left.
    EXPECT_FLOAT_EQ(vertices[1].x, -225.0f);
    EXPECT_FLOAT_EQ(vertices[1].y, 112.5f);
}

TEST_F(ResourceManagerTest, WithoutARendererOrASoundOutputTheirSlotsStayEmpty) {
    // The devices must go before the manager is constructed, since that is when it loads. Nulling
    // the pointers also keeps TearDown from deleting them twice.
    delete engine->soundDevice;
    engine->soundDevice = nullptr;
    delete engine->renderer;
    engine->renderer = nullptr;
    CResourceManager resources;
    EXPECT_EQ(g_ResourceManager, &resources);
    for (CRenderMesh* mesh : resources.meshes)
        EXPECT_EQ(mesh, nullptr);
    for (CSound* sound : resources.sounds)
        EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(resources.spheres[kSphereFine], nullptr);
    // The animation object is made even without a renderer and just its mesh is missing, so code
    // that draws an animation has to check the mesh too.
    ASSERT_NE(resources.animations[kAnimationLoading], nullptr);
    EXPECT_EQ(resources.animations[kAnimationLoading]->mesh, nullptr);
    ASSERT_NE(resources.font, nullptr) << "the font still measures";
    EXPECT_GT(resources.font->MeasureText("Kelto", 8.0f), 0.0f);
}
