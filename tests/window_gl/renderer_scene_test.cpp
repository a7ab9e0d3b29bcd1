// Known scenes drawn by the real renderer through the OpenGL back-end in a
// real window: a textured sprite, a colorized mesh, a sphere lit by a
// renderer light, and a render target whose eyes pass is blurred, shown on a
// quad; and text of the game's font in three alignments over lit and unlit
// level geometry. Each frame is read back, checked at chosen points, and
// saved as a PNG file in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/resource_container.h"
#include "engine/maths/matrix.h"
#include "engine/maths/vector.h"
#include "engine/render/effect.h"
#include "engine/render/font.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/graphic_object.h"
#include "engine/render/light.h"
#include "engine/render/render_mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "engine/render/texture.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/gl_fixture.h"
#include "tools/databuild/png_file.h"
#include "tests/window_gl/window_engine.h"
#include "tools/databuild/render_files.h"

namespace {

constexpr uint32_t kScreenWidth = 320;
constexpr uint32_t kScreenHeight = 240;

// An uncompressed 32-bit targa, rows from the top; pixels 0xAARRGGBB.
std::vector<uint8_t> Tga(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                                uint8_t(height), uint8_t(height >> 8), 32, 0x28};
    for (uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(p >> shift));
    return out;
}

class RendererSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        CResourceContainerWriter writer;
        for (const char* name : {"colorize", "blur", "pupil", "lightning"})
            ASSERT_TRUE(writer.AddEntry(std::string("shader\\") + name + ".fx",
                                        ReadAll(std::string(KELTO_DATA_SOURCE_DIR) + "/shader/" + name + ".fx")));
        // Quadrants red, green / blue, yellow; and plain white.
        std::vector<uint32_t> checker(16 * 16);
        for (uint32_t y = 0; y < 16; y++)
            for (uint32_t x = 0; x < 16; x++)
                checker[y * 16 + x] = y < 8 ? (x < 8 ? 0xFFFF0000 : 0xFF00FF00) : (x < 8 ? 0xFF0000FF : 0xFFFFFF00);
        ASSERT_TRUE(writer.AddEntry("textures\\checker.tga", Tga(16, 16, checker)));
        ASSERT_TRUE(writer.AddEntry("textures\\white.tga", Tga(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF))));
        // The game's bitmap font, as the data builder makes it.
        std::vector<GeneratedFile> generated;
        AppendRenderFiles(generated);
        for (GeneratedFile& file : generated) {
            if (file.name.rfind("menufont.", 0) == 0) {
                ASSERT_TRUE(writer.AddEntry(file.name, std::move(file.bytes)));
            }
        }
        const std::string container = temp / "scene.rcf";
        ASSERT_TRUE(writer.Write(container));
        SetResourceContainerName(container);

        // A small window of the "window" display mode.
        window = std::make_unique<WindowEngine>(temp.path(), kScreenWidth, kScreenHeight);
        engine = window->engine;
        renderer = window->renderer;
    }

    void TearDown() override {
        labels.clear();
        lights.clear();
        for (CGraphicObject* object : objects)
            delete object;
        for (CRenderMesh* mesh : meshes)
            delete mesh;
        delete eyes;
        window.reset();
        SetResourceContainerName("");
    }

    CGraphicObject* Add(CRenderMesh* mesh, float x, float y, float scale) {
        meshes.push_back(mesh);
        auto* object = new CGraphicObject(mesh);
        object->position = {x, y, 0.0f};
        object->scale = {scale, scale, 1.0f};
        objects.push_back(object);
        return object;
    }

    // Where a world point lands on the screen, in pixels.
    void ToPixel(float x, float y, float z, int& px, int& py) const {
        const Matrix4 viewProjection = Matrix4Multiply(renderer->projection, renderer->view);
        const Vec3 ndc = Vec3TransformCoord({x, y, z}, viewProjection);
        px = int(std::lround((ndc.x + 1.0f) * 0.5f * float(kScreenWidth)));
        py = int(std::lround((1.0f - ndc.y) * 0.5f * float(kScreenHeight)));
    }

    uint32_t PixelAt(float x, float y, float z = 0.0f) const {
        int px = 0, py = 0;
        ToPixel(x, y, z, px, py);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < int(kScreenWidth) && py < int(kScreenHeight)) << px << ", " << py;
        return frame[size_t(py) * kScreenWidth + size_t(px)];
    }

    static void RunEyePasses(void* context) {
        auto* self = static_cast<RendererSceneTest*>(context);
        self->eyes->ApplyPass(&self->pupilPass);
        self->eyes->ApplyPass(&self->blurPass);
    }

    TempDir temp;
    std::unique_ptr<WindowEngine> window;
    CEngine* engine = nullptr;    // the window's
    CRenderer* renderer = nullptr;
    std::vector<CGraphicObject*> objects;
    std::vector<CRenderMesh*> meshes;
    NX_CLight* AddLight() {
        lights.push_back(std::make_unique<NX_CLight>());
        return lights.back().get();
    }

    // Draws one frame, reads it back and saves it under the name.
    void DrawAndSave(const char* pictureName) {
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, frame));
        ASSERT_EQ(width, kScreenWidth);
        ASSERT_EQ(height, kScreenHeight);
        EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/" + pictureName, width, height, frame));
    }

    CRenderTarget* eyes = nullptr;
    std::vector<std::unique_ptr<NX_CLight>> lights;
    std::vector<std::unique_ptr<CTextLabel>> labels;
    RenderPassBlock pupilPass = {};
    RenderPassBlock blurPass = {};
    std::vector<uint32_t> frame;
};

RenderPassBlock PassBlock(CEffect* effect, std::initializer_list<std::pair<const char*, float>> values) {
    RenderPassBlock block;
    std::memset(&block, 0, sizeof block);
    block.effect = effect;
    for (const auto& [name, value] : values) {
        std::snprintf(block.names[block.count], sizeof block.names[0], "%s", name);
        block.values[block.count++] = value;
    }
    return block;
}

TEST_F(RendererSceneTest, SpriteColorizedMeshLitSphereAndBlurredTarget) {
    ASSERT_EQ(renderer->GetErrorCode(), 0u);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> probe;
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, nullptr, width, height, probe)) << "not the OpenGL device";
    ASSERT_EQ(width, kScreenWidth);
    ASSERT_EQ(height, kScreenHeight);
    renderer->sortMode = kSortByDepth;
    renderer->camera->nearPlane = 20.0f;
    renderer->camera->farPlane = 2500.0f;

    // The textured sprite: additive by texture alpha over black shows the texture.
    Add(new CRenderMesh("textures\\checker.tga"), -150.0f, 70.0f, 100.0f);

    // A white sprite colorized to (0, 0.5, 1).
    CGraphicObject* tinted = Add(new CRenderMesh("textures\\white.tga"), 0.0f, 70.0f, 100.0f);
    ASSERT_NE(renderer->ApplyEffect(tinted, "shader\\colorize.fx", kEffectIdColorize), nullptr);
    tinted->colorRed = 0.0f;
    tinted->colorGreen = 0.5f;
    tinted->colorBlue = 1.0f;

    // A lit white sphere; one renderer light straight in front of it, applied by the frame.
    Add(CRenderMesh::BuildSphere(60.0f, 3, nullptr, MeshKind::Static), 150.0f, 70.0f, 1.0f);
    NX_CLight* sphereLight = AddLight();
    GfxLight& light = sphereLight->light;
    light.diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    light.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    light.position[0] = 150.0f;
    light.position[1] = 70.0f;
    light.position[2] = -1000.0f;
    light.range = 5000.0f;
    light.attenuation0 = 2.0f;  // 0.5 everywhere
    light.attenuation1 = 0.0f;
    sphereLight->Enable();

    // Eyes drawn into a render target before the scene, blurred, shown on a quad.
    eyes = new CRenderTarget(128, 64);
    CEffect* pupil = renderer->GetEffect("shader\\pupil.fx", kEffectIdPupil);
    CEffect* blur = renderer->GetEffect("shader\\blur.fx", kEffectIdBlur);
    ASSERT_NE(pupil, nullptr);
    ASSERT_NE(blur, nullptr);
    pupilPass = PassBlock(pupil, {{"dia_out", 0.3f}, {"dia_in", 0.1f}, {"lid_upper", 0.2f}, {"lid_lower", 0.8f},
                                  {"speaker", 0.0f}, {"cRed", 0.0f}, {"cGreen", 1.0f}, {"cBlue", 0.0f}});
    blurPass = PassBlock(blur, {{"blurx", 0.01f}, {"blury", 0.02f}});
    renderer->drawBotEyes = RunEyePasses;
    renderer->drawBotEyesContext = this;
    auto* eyeMesh = new CRenderMesh(static_cast<const char*>(nullptr));
    eyeMesh->texture = eyes->displayTexture;
    CGraphicObject* face = Add(eyeMesh, 0.0f, -100.0f, 1.0f);
    face->scale = {240.0f, 120.0f, 1.0f};

    DrawAndSave("renderer_scene.png");

    // The sphere's surface seen through its centre's pixel faces the eye, not
    // the light: its normal is the ray's reverse.
    const Vec3 eye = renderer->camera->eye;
    const Vec3 centre = {150.0f, 70.0f, 0.0f};
    Vec3 ray = Vec3Sub(centre, eye);
    Vec3Normalize(ray);
    const Vec3 surface = Vec3Sub(centre, Vec3Scale(ray, 60.0f));
    Vec3 toLight = Vec3Sub({light.position[0], light.position[1], light.position[2]}, surface);
    Vec3Normalize(toLight);
    const float lit = -Vec3Dot(ray, toLight);  // N.L; attenuation 0.5 doubled by the lit stage
    const uint32_t sphereColour = Argb(lit * 1.0f, lit * 0.5f, lit * 0.25f);

    const int tolerance = 6;
    struct Point {
        const char* what;
        float x, y;
        uint32_t want;
        int tolerance;
    } points[] = {
        {"sprite, top left quadrant", -175, 95, 0xFFFF0000, tolerance},
        {"sprite, top right quadrant", -125, 95, 0xFF00FF00, tolerance},
        {"sprite, bottom left quadrant", -175, 45, 0xFF0000FF, tolerance},
        {"sprite, bottom right quadrant", -125, 45, 0xFFFFFF00, tolerance},
        {"between the objects", -75, 70, 0xFF000000, 0},
        {"colorized mesh", 0, 70, 0xFF0080FF, tolerance},
        // Lit per vertex: a few steps off the exact value.
        {"sphere, lit", 150, 70, sphereColour, 8},
        {"left eye's pupil", -60, -100, 0xFFFFFFFF, 40},
        {"between the eyes", 0, -100, 0xFF000000, 2},
    };
    for (const Point& p : points) {
        const uint32_t got = PixelAt(p.x, p.y);
        EXPECT_TRUE(Near(got, p.want, p.tolerance, true)) << p.what << ": " << PixelText(got) << ", want "
                                                          << PixelText(p.want);
    }
    // The sphere darkens towards its rim, where the light grazes it.
    const uint32_t rim = PixelAt(150.0f + 55.0f, 70.0f, -20.0f);
    EXPECT_LT((rim >> 16) & 0xFF, 0xC0u) << PixelText(rim);
    // The eyeball's edge is blurred: neither the eye's green nor the black ground.
    const uint32_t edge = PixelAt(-60.0f + 0.15f * 240.0f, -100.0f);
    const uint32_t green = (edge >> 8) & 0xFF;
    EXPECT_GT(green, 0x10u) << PixelText(edge);
    EXPECT_LT(green, 0xF0u) << PixelText(edge);
    // The eye target holds what its last pass drew.
    std::vector<uint32_t> target;
    ASSERT_TRUE(GfxGlReadSurface(renderer->device, eyes->front->GetSurfaceLevel(0), width, height, target));
    EXPECT_EQ(width, 128u);
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/renderer_scene_eyes.png", width, height, target));
    renderer->drawBotEyes = nullptr;
}

// A quad of two clockwise triangles facing the camera (normals along -z), at z = 0.
void AddWall(CRenderer& renderer, float x0, float y0, float x1, float y1, const GeometryMaterial& material) {
    const float corners[6][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    GeometryRecord records[2];
    std::memset(records, 0, sizeof records);
    for (int i = 0; i < 6; i++) {
        GeometryVertex& v = records[i / 3].vertices[i % 3];
        v.position[0] = corners[i][0];
        v.position[1] = corners[i][1];
        v.normal[2] = -1.0f;
        v.u = corners[i][0] == x0 ? 0.0f : 1.0f;
        v.v = corners[i][1] == y1 ? 0.0f : 1.0f;
    }
    renderer.AddToBatches(records, 2, &material, renderer.NewBatchTag());
}

TEST_F(RendererSceneTest, TextInThreeAlignmentsOverLitAndUnlitGeometry) {
    ASSERT_EQ(renderer->GetErrorCode(), 0u);
    renderer->sortMode = kSortByDepth;
    CFont font;
    ASSERT_EQ(font.Load("menufont.tga", "menufont.fnt"), 1u);

    // Three labels anchored on the screen's middle line, in the overlay's units
    // (1000 high, x from -500 x aspect to 500 x aspect).
    const struct {
        uint32_t alignment;
        float y;
        const char* name;
    } texts[] = {{kFontAlignLeft, 400.0f, "left"}, {kFontAlignCentre, 240.0f, "centred"},
                 {kFontAlignRight, 80.0f, "right"}};
    const float size = 120.0f;
    for (const auto& t : texts) {
        labels.push_back(std::make_unique<CTextLabel>(&font));
        CGraphicObject* object =
            CreateTextLabel(labels.back().get(), "Kelto 1998", size, 1.0f, 0.9f, 0.2f, 1.0f, int32_t(t.alignment), -1);
        ASSERT_NE(object, nullptr);
        object->overlay = 1;
        object->position = {0.0f, t.y, 0.0f};
    }

    // Level geometry below them: a lit wall on the left, an unlit one on the right.
    GeometryMaterial lit{};
    lit.lit = 1;
    lit.material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    lit.material.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    std::snprintf(lit.texture, sizeof lit.texture, "%s", "textures\\white.tga");
    GeometryMaterial unlit = lit;
    unlit.lit = 0;
    AddWall(*renderer, -180.0f, -190.0f, -20.0f, -60.0f, lit);
    AddWall(*renderer, 20.0f, -190.0f, 180.0f, -60.0f, unlit);
    // The first light from far in front: every vertex faces it fully.
    NX_CLight* key = AddLight();
    key->light.position[0] = -100.0f;
    key->light.position[1] = -125.0f;
    key->light.position[2] = -100000.0f;
    key->light.diffuse.r = 0.5f;
    key->light.ambient.r = 0.2f;
    NX_CLight* fill = AddLight();
    fill->light.diffuse.r = 0.0f;
    fill->light.ambient.r = 0.2f;
    // ambient 0.5 x (0.2 + 0.2) + diffuse 0.5 x 1.0 x 1.0 + dirlight 0.
    const uint32_t litGrey = Argb(0.7f, 0.7f, 0.7f);

    DrawAndSave("renderer_text.png");

    EXPECT_TRUE(Near(PixelAt(-100.0f, -125.0f), litGrey, 4, true)) << PixelText(PixelAt(-100.0f, -125.0f));
    EXPECT_TRUE(Near(PixelAt(100.0f, -125.0f), 0xFFFFFFFF, 2, true)) << PixelText(PixelAt(100.0f, -125.0f));
    EXPECT_TRUE(Near(PixelAt(0.0f, -125.0f), 0xFF000000, 0, true)) << "between the walls";

    // Each text's ink, found by its colour in its band of rows.
    const float unitsPerPixel = 1000.0f / float(kScreenHeight);
    const int anchor = int(kScreenWidth) / 2;
    const float width = font.MeasureText("Kelto 1998", size);
    for (const auto& t : texts) {
        const int centreRow = int(std::lround((500.0f - t.y) / unitsPerPixel));
        int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (int y = centreRow - 20; y <= centreRow + 20; y++) {
            for (int x = 0; x < int(kScreenWidth); x++) {
                const uint32_t p = frame[size_t(y) * kScreenWidth + size_t(x)];
                if (((p >> 16) & 0xFF) > 0x80 && (p & 0xFF) < 0x60) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        ASSERT_LE(minX, maxX) << t.name << ": no text drawn";
        const float inkWidth = float(maxX - minX + 1) * unitsPerPixel;
        EXPECT_NEAR(inkWidth, width, 0.06f * width) << t.name;
        // The ink's edges against the anchor: the text starts there, is centred on it, or ends there.
        const int slack = 3;
        if (t.alignment == kFontAlignLeft)
            EXPECT_NEAR(minX, anchor, slack) << t.name;
        else if (t.alignment == kFontAlignCentre)
            EXPECT_NEAR((minX + maxX) / 2, anchor, slack) << t.name;
        else
            EXPECT_NEAR(maxX, anchor, slack) << t.name;
        // Centred on its line: capitals and digits reach about as far up as down.
        EXPECT_NEAR((minY + maxY) / 2, centreRow, 4) << t.name;
    }
}

}  // namespace
