// Label: threads (the present thread); ThreadSanitizer runs these tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/core/loading_thread.h"
#include "engine/render/animation.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_batch.h"
#include "platform/window/window.h"
#include "tests/engine/render/render_fixture.h"

namespace {

using RendererStartTest = RenderTest;

// Each row breaks one step of the start and expects that step's code; ready must be 1 just when
// the code is 0. The last row breaks nothing, which also shows that a start can succeed after
// failed ones.
TEST_F(RendererStartTest, EachFailedStepLeavesItsCode) {
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // configuration it is handed.
        void (*configure)(GfxNullSettings&);
        uint32_t code;
    } cases[] = {
        {"no system", [](GfxNullSettings& s) { s.failSystem = true; }, 1},
        {"no desktop mode", [](GfxNullSettings& s) { s.failDesktopMode = true; }, 2},
        {"no capabilities", [](GfxNullSettings& s) { s.failCaps = true; }, 3},
        {"pixel shader 2.0", [](GfxNullSettings& s) { s.caps.pixelShaderVersion = GfxShaderVersion(2, 0); }, 4},
        {"textures of 512", [](GfxNullSettings& s) { s.caps.maxTextureHeight = 512; }, 5},
        {"no device", [](GfxNullSettings& s) { s.createDeviceFailures = 4; }, 6},
        {"fine", [](GfxNullSettings&) {}, 0},
    };
    for (const auto& c : cases) {
        // Without the reset, a failure set by one row would still be there for the next and hide
        // its code behind an earlier one. The configuration must be complete before StartRenderer.
        GfxNullResetConfig();
        c.configure(GfxNullConfig());
        StartRenderer();
        EXPECT_EQ(renderer->GetErrorCode(), c.code) << c.what;
        EXPECT_EQ(renderer->ready, c.code == 0 ? 1u : 0u) << c.what;
        StopRenderer();
    }
}

// There are four attempts in all. Three failures leave the last one to succeed; four leave error
// code 6 and no device.
TEST_F(RendererStartTest, DeviceCreationFallsBackThreeTimes) {
    GfxNullConfig().createDeviceFailures = 3;
    StartRenderer();
    EXPECT_EQ(renderer->GetErrorCode(), 0u);
    EXPECT_EQ(CountInLog("OVERRIDING DRIVER failed"), 1);
    EXPECT_EQ(CountInLog("HARDWARE_VERTEXPROCESSING2 failed, trying software"), 1);
    // The message for the last attempt must be missing here, because that attempt is the one that
    // works.
    EXPECT_EQ(CountInLog("SOFTWARE_VERTEXPROCESSING failed"), 0);
    EXPECT_EQ(CountInLog("D3D initialized"), 1);
    StopRenderer();

    // The first start already logged its success, so the log is emptied to let the counts below
    // describe the second start alone.
    ClearLogFile();
    GfxNullConfig().createDeviceFailures = 4;
    StartRenderer();
    EXPECT_EQ(renderer->GetErrorCode(), 6u);
    EXPECT_EQ(CountInLog("SOFTWARE_VERTEXPROCESSING failed"), 1);
    EXPECT_EQ(CountInLog("D3D initialized"), 0);
}

TEST_F(RendererStartTest, TheModeTableTakesTheFirst26SixtyHertzModesOfAtLeast640By480) {
    // A reference to the device's own list: the edits below are what the renderer will enumerate.
    std::vector<GfxDisplayMode>& modes = GfxNullConfig().modes;
    modes.clear();
    // The first four modes each miss a condition: too small both ways, too low at 400 lines, then
    // 59 and 75 Hz at a size that would do. They come first, so a wrongly accepted one would shift
    // the whole table.
    modes.push_back({320, 240, 60, GfxFormat::X8R8G8B8});
    modes.push_back({640, 400, 60, GfxFormat::X8R8G8B8});
    modes.push_back({640, 480, 59, GfxFormat::X8R8G8B8});
    modes.push_back({640, 480, 75, GfxFormat::X8R8G8B8});
    // Thirty acceptable modes from 640 x 480 to 930 x 509. The table ends with the 26th, 890 x
    // 505, and the last four are dropped.
    for (uint32_t i = 0; i < 30; i++)
        modes.push_back({640 + i * 10, 480 + i, 60, GfxFormat::X8R8G8B8});
    StartRenderer();
    // Stops the test on a wrong count, before the loop reads entries that were perhaps not filled.
    ASSERT_EQ(renderer->displayModeCount, 26u);
    for (uint32_t i = 0; i < 26; i++) {
        EXPECT_EQ(renderer->displayModes[i].width, 640 + i * 10) << i;
        EXPECT_EQ(renderer->displayModes[i].height, 480 + i) << i;
        EXPECT_EQ(renderer->displayModes[i].refreshRate, 60u) << i;
    }
}

// Without saved settings the start writes its own: the desktop's size, with mode 2 for a desktop
// at 60, 59 or unreported Hz and mode 0 for 75 or 50. The 59 Hz accepted here is refused by the
// mode table.
TEST_F(RendererStartTest, AFirstRunTakesTheDesktop) {
    const struct {
        uint32_t refresh;  // as the display reports it; 0 = none, as under Xvfb
        uint32_t mode;
    } cases[] = {{60, 2}, {59, 2}, {0, 2}, {75, 0}, {50, 0}};
    for (const auto& c : cases) {
        // A row's start leaves a settings file behind, so it is deleted each time to make the next
        // row a first run again.
        std::remove(UserFilePath("settings.bin").c_str());
        // The flag is global and outlives the renderer, so it is cleared for each row.
        g_SettingsWereReset = 0;
        GfxNullResetConfig();
        GfxNullConfig().desktop = {1680, 1050, c.refresh, GfxFormat::X8R8G8B8};
        StartRenderer();
        ASSERT_EQ(renderer->GetErrorCode(), 0u) << c.refresh;
        CSettings saved;
        // Read back from the file, which shows that the choice was stored and not just used for
        // this run.
        LoadSettings(saved);
        EXPECT_EQ(saved.displayMode, c.mode) << c.refresh << " Hz";
        EXPECT_EQ(saved.displayWidth, 1680u) << c.refresh << " Hz";
        EXPECT_EQ(saved.displayHeight, 1050u) << c.refresh << " Hz";
        EXPECT_EQ(renderer->screenWidth, 1680u) << c.refresh << " Hz";
        StopRenderer();
    }
}

// Mode 0 is full screen at the saved size, mode 1 a window of that size, and mode 2 a window of
// the desktop's size, which also replaces the saved one. Mode 1 asks for a back buffer width of 0
// while screenWidth still reports 1024.
TEST_F(RendererStartTest, PresentationFollowsTheDisplayMode) {
    const struct {
        uint32_t mode;
        bool windowed;
        uint32_t backWidth, screenWidth, savedWidth;
        GfxFormat format;
    } cases[] = {
        {0, false, 1024, 1024, 1024, GfxFormat::X8R8G8B8},
        {1, true, 0, 1024, 1024, GfxFormat::A8R8G8B8},
        {2, true, 1920, 1920, 1920, GfxFormat::A8R8G8B8},
        {7, true, 1920, 1920, 1920, GfxFormat::A8R8G8B8},  // out of range: clamped to 2
    };
    for (const auto& c : cases) {
        GfxNullResetConfig();
        // The desktop's format differs from the one expected in full screen, so the format column
        // shows that windowed modes take over the desktop's.
        GfxNullConfig().desktop = {1920, 1080, 60, GfxFormat::A8R8G8B8};
        CSettings settings;
        // Defaults first, so that the fields not named below hold valid values when the file is
        // written.
        SetDefaultSettings(settings);
        settings.displayMode = c.mode;
        settings.displayWidth = 1024;
        settings.displayHeight = 768;
        // The renderer reads its mode from the file, so saving has to come before the start.
        SaveSettings(settings);
        g_SettingsWereReset = 0;
        StartRenderer();
        ASSERT_EQ(renderer->GetErrorCode(), 0u) << "mode " << c.mode;
        const GfxPresentParams& p = renderer->presentParams;
        EXPECT_EQ(p.windowed, c.windowed) << "mode " << c.mode;
        EXPECT_EQ(p.backBufferWidth, c.backWidth) << "mode " << c.mode;
        EXPECT_EQ(p.backBufferFormat, c.format) << "mode " << c.mode;
        // A window asks for no refresh rate of its own; only full screen names 60.
        EXPECT_EQ(p.fullScreenRefreshRate, c.windowed ? 0u : 60u) << "mode " << c.mode;
        EXPECT_EQ(p.autoDepthStencilFormat, GfxFormat::D16);
        EXPECT_EQ(p.presentationInterval, 1u);
        EXPECT_EQ(renderer->screenWidth, c.screenWidth) << "mode " << c.mode;
        LoadSettings(settings);
        EXPECT_EQ(settings.displayWidth, c.savedWidth) << "mode " << c.mode;
        // The row with mode 7 must also be corrected in the file, or the bad value would come back
        // at the next start.
        EXPECT_LE(settings.displayMode, 2u);
        char line[64];
        std::snprintf(line, sizeof line, "%u x 768 (windowed: %u), initializing...", c.screenWidth,
                      std::min(c.mode, 2u));
        // The line is built with a height of 768, which holds for the modes that keep the saved
        // size; mode 2 takes the desktop's 1080 instead.
        if (c.mode < 2) {
            EXPECT_EQ(CountInLog(line), 1) << line;
        }
        StopRenderer();
    }
}

// Four samples are used when the device has them, otherwise two, otherwise none: a maximum of 3
// gives 2 and a maximum of 1 gives 0. The light limit is the device's own number but at most 8, so
// 12 becomes 8 and 4 stays 4.
TEST_F(RendererStartTest, MultisamplingAndTheLightLimitFollowTheDevice) {
    const struct {
        uint32_t samples, lights;
        uint32_t multiSample, lightLimit;
    } cases[] = {{4, 8, 4, 8}, {3, 12, 2, 8}, {1, 4, 0, 4}};
    for (const auto& c : cases) {
        GfxNullResetConfig();
        GfxNullConfig().maxMultiSample = c.samples;
        GfxNullConfig().caps.maxActiveLights = c.lights;
        StartRenderer();
        EXPECT_EQ(renderer->multiSample, c.multiSample);
        EXPECT_EQ(renderer->presentParams.multiSampleCount, c.multiSample);
        EXPECT_EQ(renderer->lightLimit, c.lightLimit);
        StopRenderer();
    }
}

// Tests add objects, draw one or more frames and then read the renderer's draw lists and the null
// device's records. The fixture deletes meshes and objects handed to OwnMesh and AddObject;
// anything a test puts on its own stack must be unhooked before the test ends.
class RendererFrameTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        WriteContainer({{"textures\\one.tga", MakeTga(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF))},
                        {"textures\\two.tga", MakeTga(4, 4, std::vector<uint32_t>(16, 0xFF000000))}});
        StartRenderer();
        ASSERT_EQ(renderer->GetErrorCode(), 0u);
    }

    // A unit quad; depth 1 puts it in the opaque list, 0 in the sorted list.
    CRenderMesh* Quad(uint32_t depthWrite, const char* textureName = nullptr) {
        // The cast picks the constructor that takes a name, and a null name gives the plain quad.
        // OwnMesh leaves the deletion to the fixture.
        CRenderMesh* mesh = OwnMesh(new CRenderMesh(static_cast<const char*>(nullptr)));
        mesh->depthWrite = depthWrite;
        if (textureName)
            mesh->texture = renderer->GetTexture(textureName);
        return mesh;
    }

    // Copies the pointers out, so the result stays as it was when a later frame refills the list.
    // The objects themselves are not copied.
    std::vector<CGraphicObject*> Sorted() const {
        return {renderer->GetSortedList(), renderer->GetSortedList() + renderer->GetSortedCount()};
    }
    std::vector<CGraphicObject*> Opaque() const {
        return {renderer->GetOpaqueList(), renderer->GetOpaqueList() + renderer->GetOpaqueCount()};
    }
    std::vector<CGraphicObject*> Overlay() const {
        return {renderer->GetOverlayList(), renderer->GetOverlayList() + renderer->GetOverlayCount()};
    }
    // Waiting for the present makes the device's counters settled before a test reads them, with
    // or without a present thread.
    void Frame() {
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
    }
    // As with a display: the renderer made again, presenting on its own thread
    // (the objects and meshes so far go with the old one).
    void StartWithPresentThread(uint32_t presentDelayMs) {
        // Objects and meshes have to go while the renderer still exists, because meshes take
        // themselves out of its lists.
        DeleteObjects();
        StopRenderer();
        // Both settings must be in place before the start, which makes the new device from them.
        GfxNullConfig().presentThread = true;
        GfxNullConfig().presentDelayMs = presentDelayMs;
        StartRenderer();
        ASSERT_EQ(renderer->GetErrorCode(), 0u);
    }
};

TEST_F(RendererFrameTest, CullsBeyond1200UnitsInTheLevelPlane) {
    // The default eye is at (0, 0, -500): distances in the plane are measured from (0, 0).
    CRenderMesh* mesh = Quad(0);
    CGraphicObject* atLimit = AddObject(mesh, 1200.0f, 0.0f, 0.0f);
    CGraphicObject* beyond = AddObject(mesh, 1200.01f, 0.0f, 0.0f);
    // Exactly at the limit too: 720 squared plus 960 squared is 1440000, which is 1200 squared. A
    // test on each axis alone would not tell the two rules apart.
    CGraphicObject* diagonal = AddObject(mesh, 720.0f, -960.0f, 0.0f);
    CGraphicObject* deep = AddObject(mesh, 0.0f, 0.0f, 9000.0f);
    CGraphicObject* uncullable = AddObject(mesh, 50000.0f, 0.0f, 0.0f);
    // With the flag off, 50000 units do not matter, while the same kind of object at 1200.01 is
    // dropped.
    uncullable->distanceCull = 0;
    CGraphicObject* farOverlay = AddObject(mesh, 50000.0f, 0.0f, 0.0f);
    farOverlay->overlay = 1;
    Frame();
    const std::vector<CGraphicObject*> sorted = Sorted();
    // Looks for membership only; the order within the sorted list is the subject of other tests.
    auto has = [&](CGraphicObject* o) { return std::find(sorted.begin(), sorted.end(), o) != sorted.end(); };
    EXPECT_TRUE(has(atLimit)) << "exactly 1200 is drawn";
    EXPECT_FALSE(has(beyond)) << "1200.01 is culled";
    EXPECT_TRUE(has(diagonal));
    EXPECT_TRUE(has(deep)) << "z does not count";
    EXPECT_TRUE(has(uncullable));
    EXPECT_EQ(sorted.size(), 4u);
    EXPECT_EQ(Overlay(), std::vector<CGraphicObject*>{farOverlay}) << "overlays are never culled";
    // Four sorted objects and one overlay: the culled one costs no draw call.
    EXPECT_EQ(device->drawCalls, 5u);
}

TEST_F(RendererFrameTest, ModeThreeDrawsBackToFrontWithKeysWithinATenthByTexture) {
    renderer->sortMode = kSortByDepth;
    CGraphicObject* near5 = AddObject(Quad(0), 0, 0, 5.0f);
    CGraphicObject* far10 = AddObject(Quad(0), 0, 0, 10.0f);
    Frame();
    EXPECT_EQ(Sorted(), (std::vector<CGraphicObject*>{far10, near5}));
    // In this mode the key is the plain z position, not a distance from the eye.
    EXPECT_EQ(near5->sortKey, 5.0f);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[0].world[14], 10.0f) << "the far one is drawn first";

    // Keys 0.05 apart: textured before untextured, then the smaller texture id.
    ASSERT_NE(renderer->GetTexture("textures\\one.tga"), nullptr);
    CGraphicObject* plain = AddObject(Quad(0), 0, 0, 20.05f);
    CGraphicObject* two = AddObject(Quad(0, "textures\\two.tga"), 0, 0, 20.0f);
    CGraphicObject* one = AddObject(Quad(0, "textures\\one.tga"), 0, 0, 20.02f);
    Frame();
    // The three keys 20.05, 20.0 and 20.02 count as equal, so texture decides: plain has the
    // farthest key and still comes last of them. The keys 10 and 5 are far enough apart to follow
    // by depth.
    EXPECT_EQ(Sorted(), (std::vector<CGraphicObject*>{one, two, plain, far10, near5}));
}

TEST_F(RendererFrameTest, TheOtherSortModes) {
    CGraphicObject* a = AddObject(Quad(0), 100, 0, 0);
    CGraphicObject* b = AddObject(Quad(0), 10, 0, 0);
    CGraphicObject* solid = AddObject(Quad(1), 0, 0, 0);
    a->layer = 2.0f;
    b->layer = 1.0f;
    solid->layer = 3.0f;
    Frame();  // mode 0: squared distance, far first
    EXPECT_EQ(Sorted(), (std::vector<CGraphicObject*>{a, b}));
    // The eye stands 500 in front, so b has 100 + 250000 = 250100 and a has 10000 + 250000 =
    // 260000. The larger key is drawn first.
    EXPECT_FLOAT_EQ(b->sortKey, 10.0f * 10.0f + 500.0f * 500.0f);
    EXPECT_EQ(Opaque(), std::vector<CGraphicObject*>{solid});

    renderer->sortMode = kSortByLayer;  // the smaller layer first
    Frame();
    EXPECT_EQ(Sorted(), (std::vector<CGraphicObject*>{b, a}));
    // The layer is negated so that the same order, larger key first, puts smaller layers in front
    // of the list: -1 for b comes before -2 for a.
    EXPECT_EQ(a->sortKey, -2.0f);

    renderer->sortMode = kSortByLayerOnly;  // everything sorted, nothing writes depth
    // Drops the records of the earlier frames, where the solid quad did write depth, so the loop
    // below sees this frame alone.
    device->ClearRecords();
    Frame();
    // The solid quad joins the sorted list despite its depth flag, last because its layer is 3.
    EXPECT_EQ(Sorted(), (std::vector<CGraphicObject*>{b, a, solid}));
    EXPECT_TRUE(Opaque().empty());
    for (const GfxNullDrawRecord& draw : device->draws)
        EXPECT_EQ(draw.renderStates[uint32_t(GfxRenderState::ZWriteEnable)], 0u);
}

TEST_F(RendererFrameTest, OpaqueByTextureOverlayByLayerAndOverlaysLast) {
    // Gives this texture the smaller id, so the expected order follows from the ids and not from
    // the order in which the objects were added.
    ASSERT_NE(renderer->GetTexture("textures\\one.tga"), nullptr);
    CGraphicObject* plain = AddObject(Quad(1), 0, 0, 0);
    CGraphicObject* two = AddObject(Quad(1, "textures\\two.tga"), 0, 0, 0);
    CGraphicObject* one = AddObject(Quad(1, "textures\\one.tga"), 0, 0, 0);
    CGraphicObject* top = AddObject(Quad(0), 0, 0, 0);
    CGraphicObject* bottom = AddObject(Quad(0), 0, 0, 0);
    CGraphicObject* hidden = AddObject(Quad(1), 0, 0, 0);
    CGraphicObject* meshless = AddObject(nullptr, 0, 0, 0);
    top->overlay = bottom->overlay = 1;
    top->layer = 5.0f;
    bottom->layer = -1.0f;
    hidden->visible = 0;
    // Visible on purpose: it is the missing mesh that has to keep this object out of the lists.
    meshless->visible = 1;
    Frame();
    EXPECT_EQ(Opaque(), (std::vector<CGraphicObject*>{one, two, plain}));
    EXPECT_EQ(Overlay(), (std::vector<CGraphicObject*>{bottom, top}));
    // Three opaque and two overlay draws. The hidden object and the one without a mesh leave no
    // record, so index 3 is the first overlay.
    ASSERT_EQ(device->draws.size(), 5u);
    EXPECT_EQ(device->draws[0].texture, one->mesh->texture->texture);
    // The overlay pass uses the screen box: identity view.
    EXPECT_EQ(device->draws[3].view[12], 0.0f);
    EXPECT_EQ(device->draws[3].view[0], 1.0f);
    EXPECT_NE(device->draws[0].view[14], 0.0f) << "the camera's view";
    // One entry means one scene: the camera's pass and the overlay pass share it.
    EXPECT_EQ(device->presentsAtScene.size(), 1u);
}

TEST_F(RendererFrameTest, OverlaysAscendByLayerAndEqualLayersKeepTheListOrder) {
    // A menu panel as the GUI layers it: the shadow at its draw order, the
    // items one above, their labels one above those; made in no particular
    // order. The items of a row share a layer and draw in list order.
    CRenderMesh* quad = Quad(0);
    auto overlay = [&](float layer) {
        CGraphicObject* object = AddObject(quad, 0, 0, 0);
        object->overlay = 1;
        object->layer = layer;
        return object;
    };
    // The mixed order of creation matters: labels are made before the shadow, so the list order
    // alone would give a wrong panel.
    CGraphicObject* label1 = overlay(102.0f);
    CGraphicObject* item1 = overlay(101.0f);
    CGraphicObject* shadow = overlay(100.0f);
    CGraphicObject* item2 = overlay(101.0f);
    CGraphicObject* label2 = overlay(102.0f);
    CGraphicObject* item3 = overlay(101.0f);
    Frame();
    EXPECT_EQ(Overlay(), (std::vector<CGraphicObject*>{shadow, item1, item2, item3, label1, label2}));

    // Many overlays on one layer (texts of a HUD) stay in list order too.
    std::vector<CGraphicObject*> texts;
    // Five thousand equal keys leave nothing to luck: a sort that is not stable may keep a handful
    // of equal items in order and still shuffle a long run.
    for (int i = 0; i < 5000; i++)
        texts.push_back(overlay(0.0f));
    Frame();
    const std::vector<CGraphicObject*> drawn = Overlay();
    // The six panel objects are still listed. The texts have layer 0, below the panel's 100, so
    // they must fill the start of the list.
    ASSERT_EQ(drawn.size(), texts.size() + 6);
    EXPECT_TRUE(std::equal(texts.begin(), texts.end(), drawn.begin()));
}

TEST_F(RendererFrameTest, ADrawListHoldsAtMost20000Objects) {
    CRenderMesh* mesh = Quad(0);
    // Five more than fit. Seven different depths give the sort something to do on a full list.
    for (int i = 0; i < kDrawListCapacity + 5; i++)
        AddObject(mesh, 0, 0, float(i % 7));
    renderer->sortMode = kSortByDepth;
    Frame();
    EXPECT_EQ(renderer->GetSortedCount(), kDrawListCapacity);
    // The surplus objects are left out rather than written past the end, and the frame still draws
    // those that fit.
    EXPECT_EQ(device->drawCalls, uint32_t(kDrawListCapacity));
}

TEST_F(RendererFrameTest, AMeshWithoutAVertexBufferIsNotDrawn) {
    // Looks complete by its counts and format, but nothing ever made a vertex buffer for it.
    CRenderMesh* empty = OwnMesh(new CRenderMesh(MeshKind::Dynamic));
    empty->triangleCount = 2;
    empty->stride = 20;
    empty->vertexFormat = 258;
    CRenderMesh* shortOne = Quad(1);
    // Three triangles of three 20-byte vertices need 180 bytes, while the quad's two need exactly
    // its 120.
    shortOne->triangleCount = 3;  // more than its 120 bytes hold
    AddObject(empty, 0, 0, 0);
    AddObject(shortOne, 0, 0, 0);
    Frame();
    // Both meshes are still listed: the check is made when drawing, not when the lists are filled.
    EXPECT_EQ(renderer->GetOpaqueCount(), 2);
    EXPECT_EQ(device->drawCalls, 0u);
}

TEST_F(RendererFrameTest, TheBackgroundComesFirstFilledToTheScreen) {
    CGraphicObject* back = AddObject(Quad(1), 0, 0, 0);
    back->visible = 0;  // drawn only as the background
    renderer->background = back;
    // A second, ordinary object makes the order visible: the background's record must be the first
    // of the two.
    AddObject(Quad(1), 0, 0, 0);
    Frame();
    ASSERT_EQ(device->draws.size(), 2u);
    const float a = float(renderer->screenWidth) / float(renderer->screenHeight);
    // The background is 1000 units high and widened by the screen's aspect; the box it is drawn in
    // is 1000 high as well, hence 2 / 1000 in the projection. Together they fill the screen for
    // any shape.
    EXPECT_FLOAT_EQ(back->scale.x, 1000.0f * a);
    EXPECT_FLOAT_EQ(device->draws[0].world[0], 1000.0f * a);
    EXPECT_FLOAT_EQ(device->draws[0].projection[5], 2.0f / 1000.0f);
    EXPECT_EQ(device->clears, 3u) << "target and depth, depth after the background, depth before the overlay";
    // The renderer holds a bare pointer to an object that the fixture is about to delete.
    renderer->background = nullptr;
}

TEST_F(RendererFrameTest, FogStatesFollowTheRenderer) {
    renderer->EnableFog();
    renderer->SetFogRange(100.0f, 900.0f);
    renderer->SetFogColor(1, 2, 3);
    Frame();
    // Points at the live table, so the check after the second frame reads the new states through
    // it.
    const uint32_t* s = device->renderStates;
    EXPECT_EQ(s[uint32_t(GfxRenderState::FogEnable)], 1u);
    EXPECT_EQ(s[uint32_t(GfxRenderState::FogTableMode)], uint32_t(kGfxFogLinear));
    // The three components go into the low bytes in red, green, blue order, under a full alpha: 1,
    // 2, 3 gives 010203.
    EXPECT_EQ(s[uint32_t(GfxRenderState::FogColor)], 0xFF010203u);
    // The states are 32-bit words, so the distances travel as the bits of a float and are turned
    // back for comparison.
    EXPECT_EQ(GfxBitsFloat(s[uint32_t(GfxRenderState::FogStart)]), 100.0f);
    EXPECT_EQ(GfxBitsFloat(s[uint32_t(GfxRenderState::FogEnd)]), 900.0f);
    EXPECT_EQ(s[uint32_t(GfxRenderState::RangeFogEnable)], 0u);
    renderer->DisableFog();
    Frame();
    EXPECT_EQ(s[uint32_t(GfxRenderState::FogEnable)], 0u);
}

TEST_F(RendererFrameTest, WithoutACameraAnimationsStillTickAndReleasedMeshesGo) {
    CAnimation animation;
    // Two empty images with one frame each: every tick moves the index, from 0 to 1 and then round
    // to 0, so a single missing or extra tick shows.
    animation.frames->Add(nullptr);
    animation.frames->Add(nullptr);
    animation.framesPerImage = 1;
    CGraphicObject* object = AddObject(Quad(1), 0, 0, 0);
    object->animation = &animation;
    const int32_t meshesBefore = g_RenderMeshCount;
    renderer->ReleaseMesh(new CRenderMesh(MeshKind::Dynamic));
    // ReleaseMesh only queues the mesh. It still exists here and goes in the next frame, even in
    // one that draws nothing.
    EXPECT_EQ(g_RenderMeshCount, meshesBefore + 1);

    CCamera* camera = renderer->camera;
    renderer->camera = nullptr;
    Frame();
    // Put back before the checks, so that the fixture's teardown finds the renderer with its own
    // camera.
    renderer->camera = camera;
    EXPECT_EQ(device->drawCalls, 0u);
    EXPECT_EQ(device->scenes, 0u);
    EXPECT_EQ(object->frameIndex, 1);
    EXPECT_EQ(g_RenderMeshCount, meshesBefore);
    EXPECT_EQ(renderer->releaseMeshes->GetCount(), 0);
    // The animation lives on this test's stack and the object outlives it, so the link has to be
    // cut here.
    object->animation = nullptr;
}

TEST_F(RendererFrameTest, ADroppedDrawingTicksAnimationsOnly) {
    CAnimation animation;
    animation.frames->Add(nullptr);
    animation.frames->Add(nullptr);
    animation.framesPerImage = 1;
    CGraphicObject* object = AddObject(Quad(1), 0, 0, 0);
    object->animation = &animation;
    renderer->ReleaseMesh(new CRenderMesh(MeshKind::Dynamic));
    // With 0 the animations tick and the queued mesh stays; with 1 the queue is emptied as well.
    renderer->SkipFrame(0);
    EXPECT_EQ(object->frameIndex, 1);
    EXPECT_EQ(renderer->releaseMeshes->GetCount(), 1);
    renderer->SkipFrame(1);
    // The second tick wraps the two-image animation round to its first image.
    EXPECT_EQ(object->frameIndex, 0);
    EXPECT_EQ(renderer->releaseMeshes->GetCount(), 0);
    object->animation = nullptr;
}

TEST_F(RendererFrameTest, WhoPresentsFollowsTheDevice) {
    // The null device has nothing to wait for: the drawing thread presents,
    // from the loading thread too, and no present thread is woken.
    AddObject(Quad(1), 0, 0, 0);
    // RenderFrame is called directly, without the wait in Frame, because the point is that the
    // present has happened by the time it returns.
    renderer->RenderFrame();
    EXPECT_EQ(device->presents.load(), 1u) << "presented before the drawing returned";
    EXPECT_EQ(device->presenter, std::this_thread::get_id());
    std::thread::id loader;
    std::thread loading([this, &loader] {
        loader = std::this_thread::get_id();
        renderer->RenderObjects(nullptr, engine->objectList, 1);
    });
    // The join comes before loader and the counters are read, so the two threads never touch them
    // at once.
    loading.join();
    EXPECT_EQ(device->presents.load(), 2u);
    EXPECT_EQ(device->presenter, loader);

    StartWithPresentThread(0);
    // The restart deleted the earlier object and made a new device whose counters begin at 0,
    // hence one present below and not three.
    AddObject(Quad(1), 0, 0, 0);
    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    EXPECT_EQ(device->presents.load(), 1u);
    EXPECT_NE(device->presenter, std::this_thread::get_id()) << "a display's device presents on its own thread";
}

TEST_F(RendererFrameTest, TheNextDrawingWaitsForThePresent) {
    // The delay keeps the first present busy while the second drawing begins; without a wait, the
    // second scene would start with 0 presents done.
    StartWithPresentThread(30);
    AddObject(Quad(1), 0, 0, 0);
    renderer->RenderFrame();
    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    // The device notes, at the start of each scene, how many presents were finished by then.
    ASSERT_EQ(device->presentsAtScene.size(), 2u);
    EXPECT_EQ(device->presentsAtScene[0], 0u);
    EXPECT_EQ(device->presentsAtScene[1], 1u) << "drawn only after the first frame was presented";
    EXPECT_EQ(device->presents.load(), 2u);
}

TEST_F(RendererFrameTest, TheLoadingThreadWaitsForTheMainThreadsPresent) {
    // The waiter sleeps on the present thread's idle signal, from any drawing thread.
    StartWithPresentThread(30);
    AddObject(Quad(1), 0, 0, 0);
    renderer->RenderFrame();
    // The second of three drawings comes from another thread while the main thread's present is
    // still under way. The scenes must then see 0, 1 and 2 finished presents.
    std::thread loading([this] { renderer->RenderObjects(nullptr, engine->objectList, 1); });
    loading.join();
    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    EXPECT_EQ(device->presentsAtScene, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(device->presents.load(), 3u);
}

TEST_F(RendererFrameTest, ShutdownWithAFrameInFlightWaitsForItsPresent) {
    // The device goes with the renderer: the present thread must be done with it
    // (the sanitizers catch a present on a deleted device).
    StartWithPresentThread(40);
    AddObject(Quad(1), 0, 0, 0);
    renderer->RenderFrame();
    // No wait afterwards, on purpose: this frame's present is still pending when the renderer is
    // stopped.
    renderer->RenderFrame();
    DeleteObjects();  // meshes leave the renderer's lists before it goes
    StopRenderer();
    EXPECT_EQ(renderer, nullptr);
}

TEST_F(RendererFrameTest, ALostDeviceLogsOnceRecoversAndRefillsDynamicBuffers) {
    CVertexBatch batch(kGfxFvfPosDiffuse, nullptr, 2, 0);
    // Three vertices of 16 bytes, 48 in all, filled with one value that can be recognised in the
    // new buffer after the reset.
    std::vector<uint8_t> vertices(16 * 3, 0x5A);
    batch.Append(vertices.data(), 3);
    batch.Commit();
    AddObject(batch.GetMesh(), 0, 0, 0);
    // Vertices built in the device's buffer live nowhere else until the loss.
    CVertexBatch inDevice(kGfxFvfPosDiffuse, nullptr, 2, 0);
    // Written straight into the memory the batch hands out, with another fill value, so the two
    // batches cannot be mistaken for each other.
    std::memset(inDevice.ReserveInDevice(3), 0x3C, 16 * 3);
    inDevice.Commit();
    AddObject(inDevice.GetMesh(), 0, 0, 0);
    CRenderMesh* text = OwnMesh(CRenderMesh::ForText());
    text->stride = 20;
    text->vertexFormat = 258;
    text->triangleCount = 2;
    ASSERT_TRUE(text->LoadSprite(nullptr, 1.0f, 1.0f));
    AddObject(text, 0, 0, 1);
    Frame();
    EXPECT_EQ(device->drawCalls, 3u);

    // With false the device refuses a reset until AllowReset is called, so the frames in between
    // find it lost. There are two of them to show that the loss is logged once and not per frame.
    device->Lose(false);
    Frame();
    Frame();
    EXPECT_EQ(renderer->ready, 0u);
    EXPECT_EQ(device->drawCalls, 3u) << "nothing drawn while lost";
    EXPECT_EQ(CountInLog("D3D device lost (Alt-Tab)"), 1);

    // Any value but 0 would do: it lets the restart of the clock show as a change.
    engine->logicDeadline.value = 12345;
    device->AllowReset();
    device->ClearRecords();
    Frame();
    EXPECT_EQ(CountInLog("Recovering D3D device... (Alt-Tab)"), 1);
    EXPECT_EQ(CountInLog("...recovered"), 1);
    EXPECT_EQ(device->resets, 1u);
    EXPECT_EQ(renderer->ready, 1u);
    EXPECT_EQ(engine->logicDeadline.value, 0) << "the frame clock was restarted";
    // The three draws from before the loss and three new ones: clearing the records does not reset
    // this counter.
    EXPECT_EQ(device->drawCalls, 6u);
    auto* inDeviceBuffer = static_cast<GfxNullVertexBuffer*>(inDevice.GetMesh()->vertexBuffer);
    ASSERT_NE(inDeviceBuffer, nullptr);
    EXPECT_EQ(inDeviceBuffer->bytes[0], 0x3C) << "taken back before the reset and uploaded again";
    // The last of the 48 bytes, so the whole range came back and not just its beginning.
    EXPECT_EQ(inDeviceBuffer->bytes[47], 0x3C);
    EXPECT_EQ(inDevice.GetMesh()->triangleCount, 1u);
    auto* batchBuffer = static_cast<GfxNullVertexBuffer*>(batch.GetMesh()->vertexBuffer);
    ASSERT_NE(batchBuffer, nullptr);
    EXPECT_EQ(batchBuffer->bytes[0], 0x5A) << "the batch was uploaded again";
    ASSERT_NE(text->vertexBuffer, nullptr);
    // The text mesh kept its own copy, and 0 says that the copy has reached the new buffer.
    EXPECT_EQ(text->copyDirty, 0u);
    // The states after the reset were sent again.
    EXPECT_EQ(device->renderStates[uint32_t(GfxRenderState::AlphaTestEnable)], 1u);
    EXPECT_EQ(device->renderStates[uint32_t(GfxRenderState::Lighting)], 0u);
    // Both batches are emptied while the renderer is still running, before they go out of scope.
    batch.Reset();
    batch.Commit();
    inDevice.Reset();
    inDevice.Commit();
}

TEST_F(RendererFrameTest, AFailedRecoveryAsksToQuit) {
    // Removes messages left by earlier tests, so a quit found below was posted by this frame.
    OsClearMessageQueue();
    device->Lose(true);
    // The frame uses up both failures before it gives up, which is why the CheckDevice at the end
    // succeeds.
    device->resetFailures = 2;
    Frame();
    EXPECT_EQ(CountInLog("D3D device recovery failed (1)"), 1);
    OsMessage message;
    bool quit = false;
    // Empties the queue and remembers whether a quit was among the messages, wherever it stood.
    while (OsPeekMessage(message))
        quit |= message.message == kOsMsgQuit;
    EXPECT_TRUE(quit);
    EXPECT_EQ(renderer->CheckDevice(), 1u) << "the third reset works";
}

TEST_F(RendererFrameTest, TheSmoothedFrameTimeRunsFromTheEnginesFrameStart) {
    // A quarter of each frame's time from the engine's frame start to the end
    // of drawing, three quarters of the value before.
    AddObject(Quad(1), 0, 0, 0);
    // With 8 ms for each frame the values are 2 + 0, then 2 + 0.75 * 2 = 3.5, then 2 + 0.75 * 3.5
    // = 4.625.
    const float expected[] = {2.0f, 3.5f, 4.625f};
    for (const float smoothed : expected) {
        clock.SleepMilliseconds(20);
        // The start is set 8 ms back although 20 ms went by, so measuring from the previous frame
        // would give other numbers.
        engine->frameStartMs = clock.Milliseconds() - 8;
        Frame();
        EXPECT_FLOAT_EQ(engine->smoothedFrameMs, smoothed);
    }
}

TEST_F(RendererFrameTest, PickingFindsThePointDrawnUnderAScreenPosition) {
    // Through the renderer's own camera and matrices: a point picked at a
    // screen position (GUI units, 500 to the top edge) is drawn there, for
    // windows of several shapes.
    const struct {
        uint32_t width, height;
    } windows[] = {{1920, 1080}, {1024, 768}, {2560, 1080}, {900, 1600}};
    CCamera& camera = *renderer->camera;
    camera.eye = {120.0f, -40.0f, -900.0f};
    camera.lookAt = {120.0f, -40.0f, 0.0f};
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.width << " x " << w.height);
        // The size is written directly, which recomputes nothing; the two calls below have to
        // follow before the matrices fit the new shape.
        renderer->screenWidth = w.width;
        renderer->screenHeight = w.height;
        renderer->SetProjection(camera);
        renderer->UpdateViewMatrix(camera);
        const Matrix4 viewProjection = Matrix4Multiply(renderer->projection, renderer->view);  // the view first
        const float aspect = float(w.width) / float(w.height);
        // The centre, the top right corner and a point down to the left. At 1920 x 1080 the corner
        // is at x = 888.9, since the width in GUI units grows with the aspect.
        const Vec3 screens[] = {{0, 0, 0}, {500.0f * aspect, 500.0f, 0}, {-300.0f, -450.0f, 0}};
        for (const Vec3& screen : screens) {
            // Far-off start values, so a call that writes nothing fails instead of passing on a
            // leftover.
            Vec3 picked{1e9f, 1e9f, 1e9f};
            renderer->PickWorldPoint(picked, screen);
            EXPECT_NEAR(picked.z, 0.0f, 1e-3f) << "on the level plane";
            const Vec3 drawn = Vec3TransformCoord(picked, viewProjection);
            // The transformed point runs from -1 to 1 across the screen; half the screen's extent
            // in GUI units, 500 * aspect by 500, turns it back.
            EXPECT_NEAR(drawn.x * 500.0f * aspect, screen.x, 0.05f);
            EXPECT_NEAR(drawn.y * 500.0f, screen.y, 0.05f);

            Vec3 deep;
            renderer->ScreenToWorldAtDepth(deep, screen, 450.0f);
            // The depth counts from the eye at z -900, so 450 ahead of it is z -450.
            EXPECT_NEAR(deep.z, -450.0f, 1e-3f) << "450 in front of the eye";
            const Vec3 deepDrawn = Vec3TransformCoord(deep, viewProjection);
            EXPECT_NEAR(deepDrawn.x * 500.0f * aspect, screen.x, 0.05f) << "on the same ray";
            EXPECT_NEAR(deepDrawn.y * 500.0f, screen.y, 0.05f);
        }
    }

    CCamera* own = renderer->camera;
    renderer->camera = nullptr;
    Vec3 untouched{1, 2, 3};
    renderer->PickWorldPoint(untouched, {10, 10, 0});
    renderer->ScreenToWorldAtDepth(untouched, {10, 10, 0}, 5.0f);
    renderer->camera = own;
    EXPECT_TRUE(untouched.x == 1 && untouched.y == 2 && untouched.z == 3) << "no camera: nothing to pick through";
}

TEST_F(RendererFrameTest, TheLoadingScreenDrawsItsOwnList) {
    AddObject(Quad(1), 0, 0, 0);  // in the engine's list: not drawn here
    CGraphicObject* logo = AddObject(Quad(0), 0, 0, 0);
    CGraphicObject* text = AddObject(Quad(0), 0, 0, 0);
    text->overlay = 1;
    // All three objects are in the engine's list as well; this list is what limits the drawing to
    // two.
    NX_CPtrArray loading(8);
    loading.Add(logo);
    loading.Add(text);
    CCamera camera;
    camera.eye = {0, 0, -100};
    renderer->RenderObjects(&camera, &loading, 0);
    renderer->WaitPresentIdle();
    EXPECT_EQ(device->drawCalls, 2u);
    EXPECT_EQ(device->presents.load(), 1u);
    // One clear fewer than in a frame with a background, which needs its own depth clear.
    EXPECT_EQ(device->clears, 2u);
    // The eye at z -100 gives a shift of 100; the renderer's own camera, still at its default z of
    // -500, would give 500.
    EXPECT_FLOAT_EQ(device->draws[0].view[14], 100.0f) << "the given camera's view";
}

// While the loading screen draws, the main thread places the level camera
// (the main menu does) and drops a state's meshes, batches and textures: the
// loading screen reads neither that camera nor, unlocked, what goes.
TEST_F(RendererFrameTest, TheLoadingScreenDrawsBesideTheMainThreadsCameraAndDeletions) {
    CGraphicObject* world = AddObject(Quad(0), 0, 0, 0);
    CGraphicObject* logo = AddObject(Quad(0, "textures\\one.tga"), 0, 0, 0);
    logo->overlay = 1;
    NX_CPtrArray loading(2);
    loading.Add(world);
    loading.Add(logo);
    renderer->camera->eye = {5000.0f, 0.0f, -500.0f};  // from here the world object would be culled
    // Zeroed records are enough, since the batches are only filled and emptied here and their
    // picture is not checked.
    const GeometryRecord triangle{};
    const GeometryMaterial material{};

    StartLoadingThread(&loading, nullptr, 1);
    // Over several loading frames, each 30 ms after the last.
    for (int32_t i = 0; device->presents.load() < 4 && i < 1000000; i++) {
        // The camera keeps moving between x 5000 and 5099, always more than 1200 from the world
        // object, so a loading frame that read it would lose that object.
        renderer->camera->eye.x = 5000.0f + float(i % 100);
        // Made and deleted while the other thread may be drawing, so the renderer's mesh
        // bookkeeping is changed from both sides.
        auto* mesh = new CRenderMesh(MeshKind::Dynamic);
        mesh->EnsureCapacity(96, kGfxFvfPosDiffuse);
        delete mesh;
        // Added under tag 1 and removed by the same tag two calls later, with a rebuild after each
        // step, so each round creates and drops batch contents.
        renderer->AddToBatches(&triangle, 1, &material, 1);
        renderer->RebuildBatches();
        renderer->RemoveTagFromBatches(1);
        renderer->RebuildBatches();
        if (CTexture* texture = renderer->GetTexture("textures\\two.tga"))
            texture->Release();
    }
    // The loading thread reads the list on this stack, so it has to end before the test does. The
    // wait for the present follows, because the last frame may still be on its way.
    StopLoadingThread();
    renderer->WaitPresentIdle();
    // The loop may also end by its round limit, so the comparison below first needs proof that a
    // frame was presented at all.
    ASSERT_GE(device->presents.load(), 1u);
    EXPECT_EQ(device->drawCalls, 2u * device->presents.load())
        << "each loading frame drew both objects: culled from the view it draws in, not from the level camera";
}

}  // namespace

TEST_F(RendererFrameTest, AKeptCopyGoesToItsBufferOnlyAfterItChangedAndUntilItGetsThere) {
    auto textMesh = [](uint8_t fill) {
        CRenderMesh* mesh = CRenderMesh::ForText();
        mesh->stride = 20;
        mesh->vertexFormat = 258;
        // Sixty bytes are three vertices of 20. Upload changes the mesh's own copy; the device
        // buffer is made and filled by the next frame.
        EXPECT_TRUE(mesh->EnsureCapacity(60, 258));
        const std::vector<uint8_t> bytes(60, fill);
        mesh->Upload(bytes.data(), 60, 1);
        return mesh;
    };
    auto firstByte = [](const CRenderMesh* mesh) {
        return static_cast<const GfxNullVertexBuffer*>(mesh->vertexBuffer)->bytes[0];
    };
    CRenderMesh* kept = OwnMesh(textMesh(0x11));
    // A deleted mesh must also leave the list of changed copies, or the frame below would reach
    // for a mesh that is gone.
    delete textMesh(0x22);  // changed, then gone before any frame
    // Set after both meshes were made, so the one failure strikes when the frame makes the kept
    // mesh's buffer.
    GfxNullConfig().vertexBufferFailures = 1;
    Frame();
    EXPECT_EQ(kept->vertexBuffer, nullptr);
    EXPECT_EQ(kept->copyDirty, 1u) << "its buffer could not be made";
    Frame();
    ASSERT_NE(kept->vertexBuffer, nullptr) << "tried again at the next frame";
    EXPECT_EQ(firstByte(kept), 0x11);
    EXPECT_EQ(kept->copyDirty, 0u);

    // Marks the device's side behind the mesh's back: if the frame sent the copy again, 0x11 would
    // replace this 0.
    static_cast<GfxNullVertexBuffer*>(kept->vertexBuffer)->bytes[0] = 0;
    Frame();
    EXPECT_EQ(firstByte(kept), 0) << "an unchanged copy is not sent again";
    const std::vector<uint8_t> changed(60, 0x33);
    kept->Upload(changed.data(), 60, 1);
    Frame();
    EXPECT_EQ(firstByte(kept), 0x33);
}

// The camera looks from z -500 down +z; 800 x 600 and 45 degrees show
// about 0.414 of the depth up and down, 0.552 of it to each side. A sphere
// is out only when no part of it can reach a pixel.
TEST_F(RendererFrameTest, ASphereIsOutOfViewOnlyWhenNoneOfItCanBeSeen) {
    CCamera& camera = *renderer->GetCamera();
    // The view's width comes from the renderer's screen size and not from the camera, so it is set
    // together with it.
    renderer->screenWidth = 800;
    renderer->screenHeight = 600;
    camera.eye = {0.0f, 0.0f, -500.0f};
    camera.lookAt = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.nearPlane = 10.0f;
    // Measured from the eye at z -500, the far plane lies at z 2500. A sphere of radius 50 at 2600
    // begins at 2550 and is out; at 2480 it reaches across.
    camera.farPlane = 3000.0f;
    camera.fieldOfView = 0.7853982f;
    // At z 0 the depth is 500, so the view ends about 276 to the side and 207 up. At x 280 a
    // radius of 10 reaches in to 270. At x 300 the slanted side plane is about 21 away: too far
    // for a radius of 10, near enough for 40.
    const struct {
        const char* what;
        Vec3 centre;
        float radius;
        bool out;
    } cases[] = {
        {"in the middle", {0, 0, 0}, 10, false},
        {"right, its edge inside", {280, 0, 0}, 10, false},
        {"right, wholly beside", {300, 0, 0}, 10, true},
        {"right, beside but wide enough to reach in", {300, 0, 0}, 40, false},
        {"left, wholly beside", {-300, 0, 0}, 10, true},
        {"up, its edge inside", {0, 205, 0}, 10, false},
        {"up, wholly above", {0, 225, 0}, 10, true},
        {"down, wholly below", {0, -225, 0}, 10, true},
        {"behind the eye", {0, 0, -600}, 50, true},
        {"around the eye", {0, 0, -500}, 50, false},
        {"beyond the far plane", {0, 0, 2600}, 50, true},
        {"across the far plane", {0, 0, 2480}, 50, false},
        {"a level's guide far to the side", {1150, 200, -40}, 90, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderer->SphereOutOfView(camera, c.centre, c.radius), c.out) << c.what;

    // The screen's shape widens the view: 1600 x 600 shows the sphere beside.
    renderer->screenWidth = 1600;
    // At twice the width the view reaches about 552 to the side at this depth, so x 300 is now
    // well inside.
    EXPECT_FALSE(renderer->SphereOutOfView(camera, {300, 0, 0}, 10));
    renderer->screenWidth = 800;
    // A camera that looks nowhere, or numbers that are not, never hide anything.
    camera.lookAt = camera.eye;
    // Eye and target coincide, so there is no direction to test against, and the answer is that
    // the sphere may be seen. The same point is far outside for a working camera.
    EXPECT_FALSE(renderer->SphereOutOfView(camera, {5000, 0, 0}, 1));
    camera.lookAt = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 0.0f, 1.0f};  // along the view
    EXPECT_FALSE(renderer->SphereOutOfView(camera, {5000, 0, 0}, 1));
    camera.up = {0.0f, 1.0f, 0.0f};
    // The camera is valid again here, so the centre alone is the cause. Not hiding is the harmless
    // answer: it costs a draw, while hiding could drop something visible.
    EXPECT_FALSE(renderer->SphereOutOfView(camera, {NAN, 0, 0}, 1));
    EXPECT_FALSE(renderer->SphereOutOfView(camera, {5000, 0, 0}, NAN));
}
