// Effects by id: the effect list, the parameters each id sends before a draw,
// the colorize maths, free-form parameter blocks, and effect files that are
// missing or do not compile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/maths/matrix.h"
#include "engine/render/effect.h"
#include "engine/render/render_mesh.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// Puts six effect files into the container before the renderer starts; their contents are just
// their names as text, which lets a test see which file an effect was made from. Tests apply an
// effect to an object, draw it with DrawNow and read back what the null device's effect recorded.
class EffectTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        WriteContainer({
            {"shader\\colorize.fx", TextBytes("colorize")},
            {"shader\\alpha.fx", TextBytes("alpha")},
            {"shader\\botsphere.fx", TextBytes("botsphere")},
            {"shader\\lightning.fx", TextBytes("lightning")},
            {"shader\\blur.fx", TextBytes("blur")},
            {"shader\\pupil.fx", TextBytes("pupil")},
        });
        StartRenderer();
        mesh = OwnMesh(new CRenderMesh(static_cast<const char*>(nullptr)));
    }

    // Draws the object as the frame render does, inside a scene.
    void DrawNow(CGraphicObject* object) {
        device->BeginScene();
        object->Draw();
        device->EndScene();
    }

    // The cast holds because these tests run on the null graphics device. The reference is formed
    // without a check, so it must not be used on an effect whose file was missing or did not
    // compile.
    static GfxNullEffect& Null(const CEffect* effect) { return *static_cast<GfxNullEffect*>(effect->effect); }
    // An empty vector stands for a parameter that was not sent, so comparing with a one-element
    // vector checks both that it was sent and its value.
    static std::vector<float> Param(const CEffect* effect, const char* name) {
        const auto& floats = Null(effect).Floats();
        auto found = floats.find(name);
        return found == floats.end() ? std::vector<float>() : found->second;
    }

    CRenderMesh* mesh = nullptr;
};

TEST(ColorizeColour, KeepsOrAdjustsTheColourInHsv) {
    const struct {
        float r, g, b, brightness, desaturate, alpha;
        float want[4];
    } cases[] = {
        {1, 0, 0, 0, 1, 0.5f, {1, 1, 1, 0.5f}},            // grey-scaled: saturation 0 at value 1 is white
        {0.2f, 0.4f, 0.6f, 0, 0, 1, {0.2f, 0.4f, 0.6f, 1}},  // both 0: the colour itself, unconverted
        {0.5f, 0.25f, 0, 0.5f, 0, 1, {1, 0.5f, 0, 1}},      // value 0.5 raised to 1
        {1, 0, 0, 0, 0.5f, 1, {1, 0.5f, 0.5f, 1}},          // half the saturation
        {0, 1, 0, -2, 0, 1, {0, 0, 0, 1}},                  // value clamped at 0
        {0, 0, 1, 0, -3, 0.25f, {0, 0, 1, 0.25f}},          // saturation clamped at 1
    };
    // Colour (0.5, 0.25, 0) has value 0.5 and brightness adds 0.5; hue and saturation stay, so
    // each channel doubles to (1, 0.5, 0). Halving the saturation of pure red lifts the two lower
    // channels to 1 * (1 - 0.5) = 0.5.
    for (const auto& c : cases) {
        // The -1 filling lies outside every expected result, so a component left unwritten fails
        // the check.
        float out[4] = {-1, -1, -1, -1};
        ColorizeColour(c.r, c.g, c.b, c.brightness, c.desaturate, c.alpha, out);
        // The row number comes from the address of c, which works because the loop binds a
        // reference into the array and not a copy.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], c.want[i], 1e-5f) << "case " << (&c - cases) << " component " << i;
    }
}

TEST_F(EffectTest, OneEffectPerIdWhateverTheName) {
    CEffect* first = renderer->GetEffect("shader\\colorize.fx", kEffectIdColorize);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->valid, 1u);
    EXPECT_STREQ(first->name, "shader\\colorize.fx");
    EXPECT_EQ(Null(first).text, "colorize");
    // The id alone is the key. Another file name, or the same one in other case, gets the effect
    // already listed under that id, and the count stays at 1.
    EXPECT_EQ(renderer->GetEffect("shader\\alpha.fx", kEffectIdColorize), first);
    EXPECT_EQ(renderer->GetEffect("Shader\\colorize.fx", kEffectIdColorize), first);
    EXPECT_EQ(renderer->effects->GetCount(), 1);
    CEffect* other = renderer->GetEffect("shader\\alpha.fx", kEffectIdAlpha);
    EXPECT_NE(other, first);
    EXPECT_EQ(renderer->effects->GetCount(), 2);
}

TEST_F(EffectTest, ApplyEffectResetsTheObjectsEffectFields) {
    CGraphicObject* object = AddObject(mesh, 0, 0, 0);
    // Each field starts at something other than its reset value, so a field that ApplyEffect left
    // alone would show.
    object->effectMode = 7;
    object->brightness = 0.3f;
    object->desaturate = 0.4f;
    object->alpha = 0.2f;
    object->colorRed = object->colorGreen = object->colorBlue = 0.1f;
    CEffect* effect = renderer->ApplyEffect(object, "shader\\alpha.fx", kEffectIdAlpha);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(object->effect, effect);
    EXPECT_EQ(object->effectMode, 1);
    EXPECT_EQ(object->brightness, 0.0f);
    EXPECT_EQ(object->desaturate, 0.0f);
    EXPECT_EQ(object->alpha, 1.0f);
    EXPECT_EQ(object->colorRed, 1.0f);
    EXPECT_EQ(object->colorGreen, 1.0f);
    EXPECT_EQ(object->colorBlue, 1.0f);
}

TEST_F(EffectTest, EachIdSendsItsParametersBeforeTheDraw) {
    CGraphicObject* object = AddObject(mesh, 0, 0, 0);
    auto draw = [&](const char* file, int32_t id) {
        renderer->ApplyEffect(object, file, id);
        // The fields are set after ApplyEffect because it resets them; set earlier, the draw would
        // send the defaults.
        object->colorRed = 0.25f;
        object->colorGreen = 0.5f;
        object->colorBlue = 0.75f;
        object->alpha = 0.6f;
        object->brightness = 0.1f;
        object->desaturate = 0.2f;
        DrawNow(object);
        return object->effect;
    };

    CEffect* alpha = draw("shader\\alpha.fx", kEffectIdAlpha);
    const std::pair<const char*, float> alphaParams[] = {{"ColR", 0.25f},  {"ColG", 0.5f},       {"ColB", 0.75f},
                                                         {"alpha", 0.6f}, {"brightness", 0.1f}, {"desaturate", 0.2f}};
    for (const auto& [name, value] : alphaParams)
        EXPECT_EQ(Param(alpha, name), std::vector<float>{value}) << name;
    EXPECT_EQ(Null(alpha).technique, 0) << "\"PostProcess\" selected";
    ASSERT_FALSE(device->draws.empty());
    EXPECT_EQ(device->draws.back().effectPass, alpha->effect);

    CEffect* sphere = draw("shader\\botsphere.fx", kEffectIdBotSphere);
    // Alpha, brightness and desaturate are set on the object here too, so a count of 3 shows that
    // this id leaves them out.
    EXPECT_EQ(Null(sphere).Floats().size(), 3u) << "only the colour";
    EXPECT_EQ(Param(sphere, "ColB"), std::vector<float>{0.75f});

    CEffect* colorize = draw("shader\\colorize.fx", kEffectIdColorize);
    float want[4];
    // The expected colour comes from the same function the renderer is meant to use, so this
    // checks which fields reach it and in what order; the maths has its own test above. The four
    // components travel as one parameter, hence the count of 1 below.
    ColorizeColour(0.25f, 0.5f, 0.75f, 0.1f, 0.2f, 0.6f, want);
    EXPECT_EQ(Param(colorize, "a"), std::vector<float>(want, want + 4));
    EXPECT_EQ(Null(colorize).Floats().size(), 1u);

    CEffect* lightning = draw("shader\\lightning.fx", kEffectIdLightning);
    EXPECT_TRUE(Null(lightning).Floats().empty()) << "its callers send its parameters";
}

TEST_F(EffectTest, AGreyScaledColorizeSendsWhite) {
    CGraphicObject* object = AddObject(mesh, 0, 0, 0);
    CEffect* effect = renderer->ApplyEffect(object, "shader\\colorize.fx", kEffectIdColorize);
    object->colorRed = 1.0f;
    object->colorGreen = object->colorBlue = 0.0f;
    object->desaturate = 1.0f;
    object->alpha = 0.8f;
    DrawNow(object);
    EXPECT_EQ(Param(effect, "a"), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.8f}));
    // The renderer also holds the computed colour, with the object's alpha in the fourth place.
    EXPECT_EQ(renderer->effectColour[3], 0.8f);
}

TEST_F(EffectTest, TheVertexShaderFlagSendsWorldViewProjection) {
    // A position away from the origin, with the eye moved back below, keeps the world and view
    // matrices from being identity, so a factor left out of the product would show.
    CGraphicObject* object = AddObject(mesh, 10, 20, 30);
    CEffect* sphere = renderer->ApplyEffect(object, "shader\\botsphere.fx", kEffectIdBotSphere);
    sphere->vertexShaderFlag = 1;
    // The eye is placed first because both calls after it take the camera to work out the matrices
    // used by the draw.
    renderer->camera->eye = {0, 0, -500};
    renderer->SetProjection(*renderer->camera);
    renderer->UpdateViewMatrix(*renderer->camera);
    DrawNow(object);
    Matrix4 world;
    object->ComputeWorldMatrix(world);
    // The comparison below is exact, and float products depend on grouping, so world is combined
    // with view first and projection is applied to that result, just as the draw does.
    const Matrix4 want = Matrix4Multiply(renderer->projection, Matrix4Multiply(renderer->view, world));
    EXPECT_EQ(Param(sphere, "WorldViewProjection"), std::vector<float>(want.m, want.m + 16));
    EXPECT_EQ(renderer->currentEffectVertexShader, 1u);

    // The next effect without the flag does not send the matrix; an object
    // without effect unbinds the pixel shader.
    CGraphicObject* plain = AddObject(mesh, 0, 0, 0);
    CEffect* alpha = renderer->ApplyEffect(plain, "shader\\alpha.fx", kEffectIdAlpha);
    DrawNow(plain);
    EXPECT_TRUE(Param(alpha, "WorldViewProjection").empty());
    EXPECT_EQ(renderer->currentEffectVertexShader, 0u);
    plain->effect = nullptr;
    DrawNow(plain);
    EXPECT_EQ(device->pixelShader, nullptr);
    // An id of -1 stands for no current effect.
    EXPECT_EQ(renderer->currentEffectId, -1);
    EXPECT_EQ(device->draws.back().effectPass, nullptr);
}

TEST_F(EffectTest, TheTechniqueIsLookedUpOnceAndSelectedOnlyWhenTheEffectChanges) {
    CGraphicObject* a = AddObject(mesh, 0, 0, 0);
    CGraphicObject* b = AddObject(mesh, 0, 0, 0);
    CEffect* alpha = renderer->ApplyEffect(a, "shader\\alpha.fx", kEffectIdAlpha);
    CEffect* colorize = renderer->ApplyEffect(b, "shader\\colorize.fx", kEffectIdColorize);
    // Two draws in a row with one effect select its technique once. Drawing b makes colorize
    // current, so the return to a selects again, which gives 2 for alpha and 1 for colorize.
    DrawNow(a);
    DrawNow(a);
    EXPECT_EQ(Null(alpha).techniqueSets, 1u);
    DrawNow(b);
    DrawNow(a);
    EXPECT_EQ(Null(alpha).techniqueSets, 2u);
    EXPECT_EQ(Null(colorize).techniqueSets, 1u);
    EXPECT_EQ(alpha->technique, 0);
}

TEST_F(EffectTest, FreeFormBlocksGoToEffectsFrom10000On) {
    CGraphicObject* object = AddObject(mesh, 0, 0, 0);
    CEffect* blur = renderer->ApplyEffect(object, "shader\\blur.fx", kEffectIdBlur);
    // The block has to exist before it is dereferenced. The reference taken next is used to the
    // end of the test, across a later ApplyEffect on the same object.
    object->EnsureParamBlock();
    EffectParamBlock& block = *object->paramBlock;

    DrawNow(object);
    EXPECT_TRUE(Null(blur).Floats().empty()) << "a block of count 0 sends nothing";

    std::strcpy(block.names[0], "blurx");
    block.values[0] = 0.001f;
    std::strcpy(block.names[1], "blury");
    block.values[1] = 0.002f;
    // strcpy would write a twenty-first byte, past the end of the name. Whoever reads the field
    // has to stop at 20 characters instead of looking for a terminator.
    std::memcpy(block.names[2], "a_name_of_twenty_ch_", 20);  // fills its field: no terminator
    block.values[2] = 3.0f;
    block.count = 3;
    DrawNow(object);
    EXPECT_EQ(Param(blur, "blurx"), std::vector<float>{0.001f});
    EXPECT_EQ(Param(blur, "blury"), std::vector<float>{0.002f});
    EXPECT_EQ(Param(blur, "a_name_of_twenty_ch_"), std::vector<float>{3.0f});

    // A count beyond the block's 16 pairs comes from a damaged block: refused whole.
    Null(blur).ForgetValues();
    block.count = 17;
    DrawNow(object);
    EXPECT_TRUE(Null(blur).Floats().empty());
    // The count is signed, so an upper limit alone would let -1 through; it is refused like 17.
    block.count = -1;
    DrawNow(object);
    EXPECT_TRUE(Null(blur).Floats().empty());

    // Below 10000 the block is not read.
    CEffect* alpha = renderer->ApplyEffect(object, "shader\\alpha.fx", kEffectIdAlpha);
    // The count is valid again and the names are still in place, so the effect's id is the one
    // reason left for blurx not being sent.
    block.count = 2;
    DrawNow(object);
    EXPECT_TRUE(Param(alpha, "blurx").empty());
}

TEST_F(EffectTest, AnEffectThatDoesNotCompileIsKeptAsFailedAndAnswersNull) {
    // A non-empty error text makes the null device refuse to compile. It is set before the first
    // request, because the outcome is stored with the id; pupil.fx itself is in the container, so
    // this is not the missing-file case.
    GfxNullConfig().effectErrors = "line 3: something is wrong\nmore";
    CGraphicObject* object = AddObject(mesh, 0, 0, 0);
    EXPECT_EQ(renderer->ApplyEffect(object, "shader\\pupil.fx", kEffectIdPupil), nullptr);
    EXPECT_EQ(object->effect, nullptr);
    ASSERT_EQ(renderer->effects->GetCount(), 1) << "kept, so that it is freed at shutdown";
    const CEffect* failed = renderer->effects->Get<CEffect>(0);
    EXPECT_EQ(failed->valid, 0u);
    EXPECT_EQ(failed->effect, nullptr);
    EXPECT_EQ(CountInLog("Effect shader\\pupil.fx (10000) does not compile: line 3: something is wrong"), 1);

    // Later requests answer null at once: the file is not compiled again, even
    // if it would compile now.
    GfxNullConfig().effectErrors.clear();
    EXPECT_EQ(renderer->GetEffect("shader\\pupil.fx", kEffectIdPupil), nullptr);
    EXPECT_EQ(renderer->effects->GetCount(), 1);
    EXPECT_EQ(CountInLog("does not compile"), 1);
}

TEST_F(EffectTest, AMissingFileIsListedAndDrawsWithTheFixedPipeline) {
    CGraphicObject* shaded = AddObject(mesh, 0, 0, 0);
    CGraphicObject* missing = AddObject(mesh, 0, 0, 0);
    renderer->ApplyEffect(shaded, "shader\\alpha.fx", kEffectIdAlpha);
    // A missing file differs from a failed compile in what the caller gets: the listed entry
    // itself, not null, with valid 0 and no error text. The object therefore keeps an effect
    // pointer whose inner effect is null, and drawing has to cope with that.
    CEffect* effect = renderer->ApplyEffect(missing, "shader\\nothere.fx", 44);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->valid, 0u);
    EXPECT_EQ(effect->effect, nullptr);
    EXPECT_TRUE(effect->errors.empty());
    EXPECT_EQ(renderer->GetEffect("shader\\nothere.fx", 44), effect);

    // The shaded object is drawn first so that a pixel shader is bound when the missing one comes;
    // its draw must unbind it.
    DrawNow(shaded);
    EXPECT_NE(device->pixelShader, nullptr);
    DrawNow(missing);
    EXPECT_EQ(device->draws.back().effectPass, nullptr);
    EXPECT_EQ(device->draws.back().pixelShader, nullptr) << "not through the shader the object before left bound";
    EXPECT_EQ(renderer->currentEffectId, -1);
}

TEST_F(EffectTest, DeviceResetTellsEveryEffect) {
    CEffect* alpha = renderer->GetEffect("shader\\alpha.fx", kEffectIdAlpha);
    CEffect* blur = renderer->GetEffect("shader\\blur.fx", kEffectIdBlur);
    // This entry has no device effect behind it, so the reset has to pass over it. It stays out of
    // the loop below because Null would dereference a null pointer.
    renderer->GetEffect("shader\\nothere.fx", 44);
    // The id is set by hand to show that the reset returns it to -1; otherwise the next draw could
    // take the effect as already selected.
    renderer->currentEffectId = kEffectIdAlpha;
    device->Lose(true);
    EXPECT_EQ(renderer->CheckDevice(), 1u);
    for (const CEffect* effect : {alpha, blur}) {
        EXPECT_EQ(Null(effect).lostCount, 1u);
        EXPECT_EQ(Null(effect).resetCount, 1u);
    }
    EXPECT_EQ(renderer->currentEffectId, -1);
}

}  // namespace
