/*
 * Checks bitmap fonts from definition text to finished quads. ReadDefinition fills glyphs, kerning
 * and tracking and counts the records it refuses, MakeDigitsTabular then evens out the digits, and
 * measuring, wrapping and drawing work from that same data, scaled by size over 100. The measuring
 * tests need no renderer, while the drawing tests fill a text mesh and read its vertices back from
 * the system copy. Most expected numbers follow from the small font defined below.
 */
#include "engine/render/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/render_mesh.h"
#include "engine/render/vertex_colour.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// A small font on a 256 x 128 texture. With the definition's pads taken off:
// A at (20, 30) 20 x 30, offsets 3 and 15, advance 55; B at (60, 30) 16 x 30,
// offsets 1 and 15, advance 40; 0 at (100, 30) 24 x 30, offsets 2 and 14,
// advance 45; 1 at (140, 30) 10 x 30, offsets 6 and 14, advance 35; "_" at
// (20, 90) 30 x 4, offsets 0 and 85; the blank advances 20; tracking 2;
// kerning A-B -4, A-0 3, 0-A 5. Lines without a marker are skipped.
const char kDefinition[] =
    "a line of notes without markers\n"
    "_ 2\n"
    "$A 10 20 30 40 13 25 60\n"
    "$B 50 20 26 40 11 25 45\n"
    "$0 90 20 34 40 12 24 50\n"
    "$1 130 20 20 40 16 24 40\n"
    "$_ 10 80 40 14 10 95 50\n"
    "$  -10 -10 10 10 10 10 25\n"
    "#AB -4\n"
    "#A0 3\r\n"
    "#0A 5\n";

constexpr float kTextureWidth = 256.0f;
constexpr float kTextureHeight = 128.0f;

// The texture size is set first because records are checked against its edges. Digits are evened
// out last, since they copy from the finished glyph and kerning of 0. The expected 0 is the number
// of refused records; lines without a marker do not count as refused.
void ReadFont(CFont& font, const std::string& definition) {
    font.textureWidth = kTextureWidth;
    font.textureHeight = kTextureHeight;
    EXPECT_EQ(font.ReadDefinition(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()), 0);
    font.MakeDigitsTabular();
}

TEST(FontTest, DefinitionRecordsTakeTheirAdjustments) {
    CFont font;
    ReadFont(font, kDefinition);
    // The record "$A 10 20 30 40 13 25 60" has 10 added to left and top, 10 taken from width,
    // height and both offsets, and 5 from the advance: 20, 30, 20, 30, 3, 15 and 55.
    const FontGlyph& a = font.Glyph('A');
    EXPECT_EQ(a.left, 20);
    EXPECT_EQ(a.top, 30);
    EXPECT_EQ(a.width, 20);
    EXPECT_EQ(a.height, 30);
    EXPECT_EQ(a.xOffset, 3);
    EXPECT_EQ(a.yOffset, 15);
    EXPECT_EQ(a.advance, 55);
    EXPECT_EQ(font.tracking, 2);
    EXPECT_EQ(font.Kerning('A', 'B'), -4);
    EXPECT_EQ(font.Glyph(' ').advance, 20);
    EXPECT_EQ(font.Glyph(' ').width, 0);
    EXPECT_EQ(font.Glyph('Z').advance, 0) << "not defined";
}

TEST(FontTest, DigitsAreTabularAndStayCentred) {
    CFont font;
    ReadFont(font, kDefinition);
    const FontGlyph& one = font.Glyph('1');
    // The 1 is 10 wide and the 0 is 24, so its rectangle grows by 7 on each side, from 140 to 133,
    // and the ink stays in the middle. Offsets and advance become those of 0, which lets changing
    // numbers keep their width.
    EXPECT_EQ(one.left, 140 - (24 - 10) / 2);
    EXPECT_EQ(one.width, 24);
    EXPECT_EQ(one.xOffset, 2);
    EXPECT_EQ(one.yOffset, 14);
    EXPECT_EQ(one.advance, 45);
    EXPECT_EQ(font.Kerning('1', 'A'), 5) << "the kerning row of 0";
    EXPECT_EQ(font.Kerning('A', '1'), 3) << "the kerning towards 0";
    // The font defines no 7, yet kerning towards it is filled in, so the copying covers digits
    // without a glyph.
    EXPECT_EQ(font.Kerning('A', '7'), 3);
    EXPECT_EQ(font.MeasureText("10", 100.0f), font.MeasureText("11", 100.0f));
    // Each digit takes 45 plus tracking 2, and a leading digit has no offset taken off, so two
    // make 94.
    EXPECT_EQ(font.MeasureText("10", 100.0f), 94.0f);
}

TEST(FontTest, MeasuresAdvancesTrackingKerningAndTheFirstOffset) {
    CFont font;
    ReadFont(font, kDefinition);
    const struct {
        const char* text;
        float size;
        float width;
    } cases[] = {
        {"", 100.0f, 0.0f},
        {"A", 100.0f, -3.0f + 57.0f},
        {"AB", 100.0f, -3.0f + 57.0f - 4.0f + 42.0f},
        {"AB", 50.0f, (-3.0f + 57.0f - 4.0f + 42.0f) / 2.0f},
        {"A1", 100.0f, -3.0f + 57.0f + 3.0f + 47.0f},
        {"1A", 100.0f, 47.0f + 5.0f + 57.0f},  // a digit first is not shifted by its offset
        {"Z", 100.0f, 2.0f},                   // missing: tracking alone
        {"ZZ", 50.0f, 2.0f},
        {"A A", 100.0f, -3.0f + 57.0f + 22.0f + 57.0f},
    };
    // "AB" starts at -3 so that the ink of A begins at 0, then adds 55 + 2, kerning -4 and 40 + 2,
    // which is 92; at size 50 that halves to 46. "ZZ" at 50 is two trackings halved, 2.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(font.MeasureText(c.text, c.size), c.width) << c.text << " at " << c.size;
    EXPECT_EQ(font.MeasureText(nullptr, 100.0f), 0.0f);
}

TEST(FontTest, WrapsAtBlanksAndNewLines) {
    CFont font;
    ReadFont(font, kDefinition);
    // At size 100: "A" is 54 wide, "AA" 111, "A A" 133.
    const struct {
        const char* text;
        float width;
        int lines;
    } cases[] = {
        {"", 1000.0f, 1},
        {"A", 1000.0f, 1},
        {"A A", 1000.0f, 1},
        {"A A", 100.0f, 2},
        {"A A A", 140.0f, 2},
        {"AAAA", 100.0f, 4},    // no blank: each line ends before the character that did not fit
        {"A A", 10.0f, 3},      // narrower than any character: one character a line
        {"A ", 60.0f, 1},       // a blank that does not fit starts no line of its own
        {"A\nA", 1000.0f, 2},
        {"A\n", 1000.0f, 2},
        {"\n\n", 1000.0f, 3},
    };
    // WrapText returns a height: lines times size times spacing, here 150 a line. Empty text still
    // counts as one line, and so does the empty line after a final newline.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(font.WrapText(c.text, 100.0f, c.width, 1.5f), float(c.lines) * 150.0f)
            << "\"" << c.text << "\" in " << c.width;
    // At size 50 "A A" is 66.5 wide and "A" 27, so a width of 50 gives two lines of 50 each.
    EXPECT_FLOAT_EQ(font.WrapText("A A", 50.0f, 50.0f, 1.0f), 100.0f) << "measured at the size";
}

TEST(FontTest, BadRecordsAreRefusedAndKeepWhatTheCharacterHad) {
    const struct {
        const char* record;
        int refused;
    } cases[] = {
        {"$A 1 2 3\n", 1},
        {"$A 10 20 5 40 13 25 60\n", 1},       // negative width
        {"$A 10 20 30 5 13 25 60\n", 1},       // negative height
        {"$A -20 20 30 40 13 25 60\n", 1},     // left of the texture
        {"$A 10 -11 30 40 13 25 60\n", 1},     // above it
        {"$A 250 20 30 40 13 25 60\n", 1},     // right of it
        {"$A 10 100 30 40 13 25 60\n", 1},     // below it
        {"$A 10 20 30 40 13 25 99999999\n", 1},
        {"$A 10 20 30 40 13 25 -99999999\n", 1},
        {"$A 10 20 30 40 13 25 6x\n", 1},
        {"$A 10 20 30 40 13 25 --6\n", 1},
        {"$\n", 1},
        {"$", 1},
        {"#A\n", 1},
        {"#AB\n", 1},
        {"_ abc\n", 1},
        {"_\n", 1},
        {"$A 10 20 30 40 13 25 60 extra words\n", 0},
        {"$A\t10 20 30 40 13 25 60", 0},
    };
    // The edges are tested after the adjustments: left -20 becomes -10, top -11 becomes -1, left
    // 250 becomes 260 on a texture 256 wide, and top 100 becomes 110, which with height 30 passes
    // 128. Words after the last number are accepted, and so is a record that ends without a
    // newline.
    for (const auto& c : cases) {
        CFont font;
        font.textureWidth = kTextureWidth;
        font.textureHeight = kTextureHeight;
        // 77 is an advance that no record here gives. Finding it afterwards proves that a refused
        // record changed nothing, whereas an accepted one leaves 60 - 5 = 55.
        font.Glyph('A').advance = 77;
        const std::string bytes = c.record;
        EXPECT_EQ(font.ReadDefinition(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.refused)
            << c.record;
        EXPECT_EQ(font.Glyph('A').advance, c.refused ? 77 : 55) << c.record;
    }
}

TEST(FontTest, EightBitCharactersIndexTheirOwnGlyphs) {
    CFont font;
    // Where char is signed, 0xFF is -1, so characters must be turned into unsigned bytes before
    // they index the glyphs or a kerning row. The same pair is given in both directions with
    // opposite signs to catch swapped indices.
    ReadFont(font, "$\xFF 10 20 30 40 13 25 60\n#\xC8\xFF 7\n#\xFF\xC8 -7\n$\xE9 50 20 26 40 11 25 45\n");
    EXPECT_EQ(font.glyphs[255].advance, 55);
    EXPECT_EQ(font.glyphs[0xE9].advance, 40);
    EXPECT_EQ(font.glyphs[200].kerning[255], 7);
    EXPECT_EQ(font.glyphs[255].kerning[200], -7);
    EXPECT_FLOAT_EQ(font.MeasureText("\xFF\xE9", 100.0f), -3.0f + 55.0f + 40.0f) << "no tracking record";
}

TEST(FontTest, ItemAlignmentsTranslateToTheFonts) {
    const struct {
        uint32_t item;
        // An unknown item alignment such as 7 becomes centred, unlike an unknown font alignment in
        // DrawText, which leaves the text unshifted.
        uint32_t font;
    } cases[] = {{kItemAlignCentre, kFontAlignCentre}, {kItemAlignLeft, kFontAlignLeft},
                 {kItemAlignRight, kFontAlignRight}, {7, kFontAlignCentre}};
    for (const auto& c : cases)
        EXPECT_EQ(FontAlignmentOfItem(c.item), c.font) << c.item;
}

TEST(VertexColourTest, ChannelsClampRoundAndPackAsArgb) {
    const struct {
        float value;
        // 0.5 * 255 is 127.5 and rounds up to 128. NAN needs its own row because it fails every
        // ordered comparison, so a plain pair of limits can let it through, and converting it to
        // an integer is undefined.
        uint32_t byte;
    } cases[] = {{1.5f, 255}, {1.0f, 255}, {-0.2f, 0}, {0.0f, 0}, {0.5f, 128}, {0.2f, 51}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VertexColourByte(c.value), c.byte) << c.value;
    // The arguments run red, green, blue, alpha, but alpha lands in the top byte: 0.2 gives 0x33,
    // then FF, 80 and 00.
    EXPECT_EQ(PackVertexColour(1.0f, 0.5f, 0.0f, 0.2f), 0x33FF8000u);
}

// Drawing fills real text meshes, so it needs the renderer.
class FontDrawTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        StartRenderer();
        ReadFont(font, kDefinition);
        mesh = OwnMesh(CRenderMesh::ForText());
    }

    // Mirrors the mesh's vertex layout, 12 bytes of position, 4 of colour and 8 of texture
    // coordinates. It must stay at the 24 bytes of the mesh stride, because At casts the raw copy
    // to it.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // The system copy is fetched on each call, so a refill that moves it does no harm. The index
    // is not checked, so tests confirm the triangle count before they read.
    const Vertex& At(int32_t i) const { return reinterpret_cast<const Vertex*>(mesh->GetSystemCopy())[i]; }
    // Left, top, right and bottom of quad q.
    void Quad(int32_t q, float& left, float& top, float& right, float& bottom) const {
        // A quad is six vertices, two triangles without shared corners; number 1 is its top left
        // and number 4 its bottom right, so these two give the whole rectangle.
        left = At(q * 6 + 1).x;
        top = At(q * 6 + 1).y;
        right = At(q * 6 + 4).x;
        bottom = At(q * 6 + 4).y;
    }

    CFont font;
    CRenderMesh* mesh = nullptr;
};

TEST_F(FontDrawTest, QuadsInThreeAlignmentsCentredOnTheLine) {
    // "AB" at size 100: A from 0 to 20, B from 51 to 67, the pen ends at 92;
    // glyph tops at 15 - 100, moved up by half the size.
    const struct {
        uint32_t alignment;
        float shift;
    } cases[] = {{kFontAlignLeft, 0.0f}, {kFontAlignCentre, -46.0f}, {kFontAlignRight, -92.0f}, {9, 0.0f}};
    // The pen starts at -3, so A's offset of 3 puts its left edge at 0. After A it stands at 54,
    // kerning takes it to 50, and B's offset of 1 gives 51. Centring shifts by half of the final
    // 92, right alignment by all of it, and the unknown value 9 by nothing.
    for (const auto& c : cases) {
        font.DrawText(mesh, "AB", 100.0f, 1.0f, 0.5f, 0.0f, 1.0f, c.alignment, -1);
        ASSERT_EQ(mesh->triangleCount, 4u) << c.alignment;
        ASSERT_EQ(mesh->usedSize, 12u * 24u);
        float left, top, right, bottom;
        Quad(0, left, top, right, bottom);
        EXPECT_FLOAT_EQ(left, 0.0f + c.shift) << c.alignment;
        EXPECT_FLOAT_EQ(right, 20.0f + c.shift);
        EXPECT_FLOAT_EQ(top, -35.0f);
        EXPECT_FLOAT_EQ(bottom, -65.0f);
        Quad(1, left, top, right, bottom);
        EXPECT_FLOAT_EQ(left, 51.0f + c.shift) << c.alignment;
        EXPECT_FLOAT_EQ(right, 67.0f + c.shift);
    }
    EXPECT_EQ(mesh->vertexFormat, kGfxFvfPosDiffuseTex);
    EXPECT_EQ(mesh->stride, 24u);
    EXPECT_EQ(mesh->blendMode, kBlendAdd);
    EXPECT_EQ(mesh->texture, font.texture);
    // The texture rectangle of A, half a texel inside, and the colour.
    EXPECT_FLOAT_EQ(At(1).u, 20.5f / 256.0f);
    // A covers 20 to 40 across and 30 to 60 down in the texture. Half a texel inside means 20.5 to
    // 39.5 and 30.5 to 59.5, which keeps filtering from picking up neighbouring texels.
    EXPECT_FLOAT_EQ(At(1).v, 30.5f / 128.0f);
    EXPECT_FLOAT_EQ(At(4).u, 39.5f / 256.0f);
    EXPECT_FLOAT_EQ(At(4).v, 59.5f / 128.0f);
    EXPECT_EQ(At(0).colour, 0xFFFF8000u);
    EXPECT_EQ(At(0).z, 0.0f);
    // Two clockwise triangles: bottom left, top left, top right; top right, bottom right, bottom left.
    EXPECT_EQ(At(0).x, At(1).x);
    EXPECT_GT(At(1).y, At(0).y);
    EXPECT_GT(At(2).x, At(1).x);
    EXPECT_EQ(At(3).x, At(2).x);
    EXPECT_EQ(At(5).y, At(0).y);
}

TEST_F(FontDrawTest, DigitsFirstAreNotShiftedLettersAre) {
    float left, top, right, bottom;
    font.DrawText(mesh, "1", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    Quad(0, left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, 2.0f) << "the pen starts at 0; the offset of 0 puts the ink at 2";
    font.DrawText(mesh, "A", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    Quad(0, left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, 0.0f);
}

TEST_F(FontDrawTest, BlanksDrawNothingMissingGlyphsDrawZeroSizeQuads) {
    font.DrawText(mesh, "A Z", 50.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    ASSERT_EQ(mesh->triangleCount, 4u) << "A and Z, no blank";
    float left, top, right, bottom;
    Quad(1, left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, right);
    EXPECT_FLOAT_EQ(top, bottom);
    // Z has no size, but it still has a place: the pen after "A " is -3 + 57 + 22 = 76, halved at
    // size 50 to 38.
    EXPECT_FLOAT_EQ(left, (-3.0f + 57.0f + 22.0f) / 2.0f);
}

TEST_F(FontDrawTest, TheCaretUnderlinesItsCharacter) {
    // Under B: from B's left edge, one advance less 2 units wide, 0.1 x size
    // high, its top at the "_" glyph's offset.
    font.DrawText(mesh, "AB", 100.0f, 0.2f, 0.4f, 0.6f, 0.8f, kFontAlignLeft, 1);
    ASSERT_EQ(mesh->triangleCount, 6u);
    float left, top, right, bottom;
    Quad(2, left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, 51.0f);
    EXPECT_FLOAT_EQ(right, 51.0f + 42.0f - 2.0f);
    EXPECT_FLOAT_EQ(top, 85.0f - 100.0f + 50.0f);
    EXPECT_FLOAT_EQ(bottom, 85.0f - 100.0f - 10.0f + 50.0f);
    // The caret is the last quad, after A and B, so its vertices are 12 to 17, with 13 its top
    // left and 16 its bottom right.
    EXPECT_FLOAT_EQ(At(13).u, kCaretU0);
    EXPECT_FLOAT_EQ(At(13).v, kCaretV0);
    EXPECT_FLOAT_EQ(At(16).u, kCaretU1);
    EXPECT_FLOAT_EQ(At(16).v, kCaretV1);
    EXPECT_EQ(At(12).colour, At(0).colour);

    // On a blank that ends the text: inset by 0.05 x size, half the size wide.
    font.DrawText(mesh, "A ", 100.0f, 1, 1, 1, 1, kFontAlignLeft, 1);
    ASSERT_EQ(mesh->triangleCount, 4u);
    Quad(1, left, top, right, bottom);
    // The pen stands at 54 after A, the inset makes 59, and the right edge is 59 + 50 - 2 = 107.
    // The blank has no quad, so the caret is quad 1.
    EXPECT_FLOAT_EQ(left, 54.0f + 5.0f);
    EXPECT_FLOAT_EQ(right, 54.0f + 5.0f + 50.0f - 2.0f);
    // On a blank inside the text: the blank's own advance.
    font.DrawText(mesh, "A A", 100.0f, 1, 1, 1, 1, kFontAlignLeft, 1);
    Quad(1, left, top, right, bottom);
    EXPECT_FLOAT_EQ(right, 59.0f + 22.0f - 2.0f);

    // Only on an existing character.
    for (int32_t caret : {2, 100, -1, -5}) {
        font.DrawText(mesh, "AB", 100.0f, 1, 1, 1, 1, kFontAlignLeft, caret);
        EXPECT_EQ(mesh->triangleCount, 4u) << caret;
    }
}

TEST_F(FontDrawTest, EmptyTextDrawsNothingAndOnlyTextMeshesAreFilled) {
    font.DrawText(mesh, "", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    EXPECT_EQ(mesh->triangleCount, 0u);
    EXPECT_EQ(mesh->usedSize, 0u);
    // Caret 0 is asked for on purpose: null text has no character 0, so no underline may appear
    // either.
    font.DrawText(mesh, nullptr, 100.0f, 1, 1, 1, 1, kFontAlignLeft, 0);
    EXPECT_EQ(mesh->triangleCount, 0u);
    CRenderMesh* plain = OwnMesh(new CRenderMesh(MeshKind::Dynamic));
    font.DrawText(plain, "AB", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    EXPECT_EQ(plain->triangleCount, 0u);
    EXPECT_EQ(plain->vertexBuffer, nullptr);
    // Nothing is left to compare here; the call passes by returning without touching the null
    // mesh.
    font.DrawText(nullptr, "AB", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
}

TEST_F(FontDrawTest, RefillingReusesTheMesh) {
    // The longer text comes first so that its 48 vertices, 1152 bytes, set the capacity. The
    // second text needs 288 and has to fit without a new allocation.
    font.DrawText(mesh, "ABABABAB", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    uint8_t* copy = mesh->GetSystemCopy();
    const uint32_t capacity = mesh->capacity;
    font.DrawText(mesh, "AB", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    EXPECT_EQ(mesh->GetSystemCopy(), copy);
    EXPECT_EQ(mesh->capacity, capacity);
    EXPECT_EQ(mesh->triangleCount, 4u);
    EXPECT_EQ(mesh->copyDirty, 1u) << "the next drawn frame sends it";
}

TEST_F(FontDrawTest, LoadReadsTextureAndDefinitionFromTheContainer) {
    WriteContainer({{"textures\\font.tga", MakeTga(256, 128, std::vector<uint32_t>(256 * 128, 0xFFFFFFFF))},
                    {"font.fnt", TextBytes(std::string(kDefinition) + "$B 240 20 30 40 13 25 60\n")}});
    CFont loaded;
    // Both values are left over on purpose. The definition's own record replaces the tracking, but
    // it has none for Q, so that advance reaches 0 only if Load clears the glyphs first.
    loaded.tracking = 9;
    loaded.Glyph('Q').advance = 40;
    EXPECT_EQ(loaded.Load("textures\\font.tga", "font.fnt"), 1u);
    ASSERT_NE(loaded.texture, nullptr);
    EXPECT_EQ(loaded.textureWidth, 256.0f);
    EXPECT_EQ(loaded.textureHeight, 128.0f);
    EXPECT_EQ(loaded.baseSize, 100.0f);
    EXPECT_EQ(loaded.tracking, 2);
    EXPECT_EQ(loaded.Glyph('Q').advance, 0) << "cleared before reading";
    EXPECT_EQ(loaded.Glyph('B').left, 60) << "a B outside the texture is refused";
    EXPECT_EQ(loaded.MeasureText("10", 100.0f), loaded.MeasureText("11", 100.0f));
    EXPECT_EQ(CountInLog("Font font.fnt: 1 records refused"), 1);

    CFont untextured;
    // The result is 0 because the texture is missing, yet the definition is still read although
    // there are no texture edges to check records against. The width is A's -3 + 57 = 54.
    EXPECT_EQ(untextured.Load("textures\\none.tga", "font.fnt"), 0u);
    EXPECT_EQ(untextured.texture, nullptr);
    EXPECT_FLOAT_EQ(untextured.MeasureText("A", 100.0f), 54.0f) << "it still measures";
    CRenderMesh* text = OwnMesh(CRenderMesh::ForText());
    untextured.DrawText(text, "A", 100.0f, 1, 1, 1, 1, kFontAlignLeft, -1);
    EXPECT_EQ(text->triangleCount, 2u);
    // With a texture width of 0, dividing 20.5 by it would give infinity, so the coordinate is
    // expected to be 0.
    EXPECT_EQ(reinterpret_cast<const Vertex*>(text->GetSystemCopy())[1].u, 0.0f) << "no division by a zero size";

    CFont missing;
    // The texture exists this time, but without a definition Load still answers 0 and the glyphs
    // stay empty.
    EXPECT_EQ(missing.Load("textures\\font.tga", "none.fnt"), 0u);
    EXPECT_EQ(missing.Glyph('A').advance, 0);
}

}  // namespace
