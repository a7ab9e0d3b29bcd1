/*
 * Checks how a text label turns its text and style into a mesh, and when it does that work again.
 * CreateTextLabel compares the new values with those held in the label: it returns the label's
 * graphic object if something changed and null if nothing did. The tests read the mesh's triangle
 * count and its copyDirty flag to see whether the glyphs were refilled, and render frames to clear
 * that flag. The rest covers the length limit, the delayed freeing of meshes, and the draw call
 * that reaches the device.
 */
#include "engine/render/text_label.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/effect.h"
#include "engine/render/font.h"
#include "engine/render/render_mesh.h"
#include "tests/engine/render/render_fixture.h"

namespace {

class TextLabelTest : public RenderTest {
protected:
    // The container with the shader has to exist before the renderer starts, and the camera can be
    // read once the renderer is there.
    void SetUp() override {
        RenderTest::SetUp();
        WriteContainer({{"shader\\colorize.fx", TextBytes("colorize")}});
        StartRenderer();
        // X 20 wide, A 10 wide; advances 30 and 15, no offsets.
        const std::string definition = "$X 0 0 30 40 10 10 35\n$A 30 0 20 40 10 10 20\n";
        font.textureWidth = font.textureHeight = 64.0f;
        font.ReadDefinition(reinterpret_cast<const uint8_t*>(definition.data()), definition.size());
        camera = renderer->camera;
    }

    // Waiting for the present to finish lets a test look at flags and counts that the frame
    // changes, without racing it.
    void Frame() {
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
    }

    CFont font;
    CCamera* camera = nullptr;
};

TEST_F(TextLabelTest, ANewLabelShowsXAndDrawsOnItsFirstText) {
    CTextLabel label(&font);
    ASSERT_NE(label.object, nullptr);
    EXPECT_EQ(label.object->mesh, label.mesh);
    EXPECT_EQ(label.mesh->triangleCount, 2u) << "\"X\"";
    EXPECT_EQ(label.mesh->depthWrite, 0u);
    EXPECT_STREQ(label.text, "");
    EXPECT_EQ(label.alignment, -1);
    EXPECT_EQ(label.caretIndex, -1);
    // Even an empty text in black at size 0 differs from the start (alignment -1).
    EXPECT_EQ(CreateTextLabel(&label, "", 0.0f, 0, 0, 0, 0, 0, -1), label.object);
    // The initial "X" took two triangles; an empty text without a caret leaves none.
    EXPECT_EQ(label.mesh->triangleCount, 0u);
}

TEST_F(TextLabelTest, TheSameValuesAgainChangeNothing) {
    CTextLabel label(&font);
    CGraphicObject* object = CreateTextLabel(&label, "XA", 40.0f, 1.0f, 0.5f, 0.25f, 0.75f, kFontAlignCentre, -1);
    ASSERT_EQ(object, label.object);
    EXPECT_EQ(label.mesh->triangleCount, 4u);
    ASSERT_NE(object->effect, nullptr);
    EXPECT_EQ(object->effect->id, kEffectIdColorize);
    EXPECT_EQ(object->colorRed, 1.0f);
    EXPECT_EQ(object->colorGreen, 0.5f);
    EXPECT_EQ(object->colorBlue, 0.25f);
    EXPECT_EQ(object->alpha, 1.0f) << "alpha goes into the glyphs";
    // Word 3 of the first vertex follows three position floats and holds the diffuse colour, with
    // alpha in its top byte: 0.75 * 255 = 191.25, stored as 191.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(label.mesh->GetSystemCopy())[3] >> 24, 191u);

    // Nothing is refilled: the mesh's copy stays as the next frame left it.
    Frame();
    // The flag must be clear here, or the check after the repeated call could not tell a refill
    // from the first fill.
    ASSERT_EQ(label.mesh->copyDirty, 0u);
    EXPECT_EQ(CreateTextLabel(&label, "XA", 40.0f, 1.0f, 0.5f, 0.25f, 0.75f, kFontAlignCentre, -1), nullptr);
    EXPECT_EQ(label.mesh->copyDirty, 0u);

    // The rows build on each other: each changes a single value from the row before, and the first
    // changes the text from "XA". A value left out of the comparison would make its row return
    // null.
    const struct {
        const char* what;
        const char* text;
        float size, red, alpha;
        int32_t alignment, caret;
    } changes[] = {
        {"text", "AX", 40.0f, 1.0f, 0.75f, kFontAlignCentre, -1},
        {"size", "AX", 20.0f, 1.0f, 0.75f, kFontAlignCentre, -1},
        {"colour", "AX", 20.0f, 0.0f, 0.75f, kFontAlignCentre, -1},
        {"alpha", "AX", 20.0f, 0.0f, 1.0f, kFontAlignCentre, -1},
        {"alignment", "AX", 20.0f, 0.0f, 1.0f, kFontAlignRight, -1},
        {"caret", "AX", 20.0f, 0.0f, 1.0f, kFontAlignRight, 1},
    };
    for (const auto& c : changes) {
        // The frame clears copyDirty, so a 1 after the call comes from this row's change and not
        // from the one before.
        Frame();
        EXPECT_EQ(CreateTextLabel(&label, c.text, c.size, c.red, 0.5f, 0.25f, c.alpha, c.alignment, c.caret),
                  label.object)
            << c.what;
        EXPECT_EQ(label.mesh->copyDirty, 1u) << c.what;
        // Repeating the row must return null, which shows that the new value was stored as well as
        // noticed.
        EXPECT_EQ(CreateTextLabel(&label, c.text, c.size, c.red, 0.5f, 0.25f, c.alpha, c.alignment, c.caret), nullptr)
            << c.what;
    }
    // Two glyphs at two triangles each plus two for the caret make 6.
    EXPECT_EQ(label.mesh->triangleCount, 6u) << "two glyphs and the caret";
}

TEST_F(TextLabelTest, LongTextsAreCutTo511Characters) {
    CTextLabel label(&font);
    const std::string text(600, 'A');
    ASSERT_NE(CreateTextLabel(&label, text.c_str(), 10.0f, 1, 1, 1, 1, 0, -1), nullptr);
    EXPECT_EQ(std::string(label.text).size(), 511u);
    EXPECT_EQ(label.mesh->triangleCount, 2u * 511u);
    // 700 characters cut to 511 equal the stored text, so the limit has to count in the comparison
    // too. Comparing the uncut text would refill the mesh on each call.
    EXPECT_EQ(CreateTextLabel(&label, std::string(700, 'A').c_str(), 10.0f, 1, 1, 1, 1, 0, -1), nullptr)
        << "the same once cut";
}

TEST_F(TextLabelTest, ReleasedMeshesGoAtTheNextDrawnFrame) {
    // Counts are taken relative to this start, since the renderer may hold meshes and objects of
    // its own.
    const int32_t meshes = g_RenderMeshCount;
    const int32_t objects = g_GraphicObjectCount;
    auto* label = new CTextLabel(&font);
    CreateTextLabel(label, "XA", 40.0f, 1, 1, 1, 1, 0, -1);
    EXPECT_EQ(g_RenderMeshCount, meshes + 1);
    label->Release();
    // Release gives up the graphic object at once, while the mesh waits for a later frame.
    EXPECT_EQ(g_GraphicObjectCount, objects);
    EXPECT_EQ(g_RenderMeshCount, meshes + 1) << "the frame being presented may still draw it";
    EXPECT_EQ(label->font, nullptr);
    // The text differs from the stored one, so null here comes from the release and not from the
    // comparison.
    EXPECT_EQ(CreateTextLabel(label, "other", 40.0f, 1, 1, 1, 1, 0, -1), nullptr) << "released";
    // Deleting after Release must not give up the object or mesh a second time; the mesh count
    // after the next frame would show it.
    delete label;
    Frame();
    EXPECT_EQ(g_RenderMeshCount, meshes);

    // An owner that deletes without releasing loses nothing either.
    delete new CTextLabel(&font);
    EXPECT_EQ(g_GraphicObjectCount, objects);
    Frame();
    EXPECT_EQ(g_RenderMeshCount, meshes);
}

TEST_F(TextLabelTest, ALabelIsDrawnWithTheColorizeEffect) {
    CTextLabel label(&font);
    CGraphicObject* object = CreateTextLabel(&label, "XA", 40.0f, 1, 1, 1, 1, 0, -1);
    object->overlay = 1;
    Frame();
    ASSERT_EQ(device->draws.size(), 1u);
    // Two glyphs of two triangles arrive in a single draw, so the label is not sent glyph by
    // glyph.
    EXPECT_EQ(device->draws[0].primitiveCount, 4u);
    EXPECT_EQ(device->draws[0].fvf, kGfxFvfPosDiffuseTex);
    EXPECT_EQ(device->draws[0].effectPass, object->effect->effect);
}

}  // namespace
