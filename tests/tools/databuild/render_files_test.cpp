/*
 * Checks the animation frames and the menu font that AppendRenderFiles builds. The fixture
 * generates the files once for the suite and indexes them by name, and the tests look their bytes
 * up there, decode them and measure the pixels. One test generates a second set and compares it
 * with the shared one. The font test joins both halves of the font: the definition is read into a
 * CFont, and its glyph rectangles are then held against the decoded texture.
 */
#include "tools/databuild/render_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/render/font.h"
#include "engine/render/tga_image.h"

namespace {

class RenderFilesTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. byName keeps pointers into the elements of made,
    // so made must not grow or be reordered after the index is built.
    static void SetUpTestSuite() {
        AppendRenderFiles(made);
        for (const GeneratedFile& file : made)
            byName[file.name] = &file.bytes;
    }
    // An unknown name gives an empty vector instead of a failure, which lets a test ask for a file
    // that must not exist.
    static const std::vector<uint8_t>& File(const std::string& name) {
        static const std::vector<uint8_t> none;
        auto it = byName.find(name);
        return it == byName.end() ? none : *it->second;
    }

    static std::vector<GeneratedFile> made;
    static std::map<std::string, const std::vector<uint8_t>*> byName;
};
std::vector<GeneratedFile> RenderFilesTest::made;
std::map<std::string, const std::vector<uint8_t>*> RenderFilesTest::byName;

TEST_F(RenderFilesTest, TheSameBytesOnEveryRun) {
    std::vector<GeneratedFile> again;
    AppendRenderFiles(again);
    // Stops the test on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(again.size(), made.size());
    for (size_t i = 0; i < made.size(); i++) {
        EXPECT_EQ(again[i].name, made[i].name);
        EXPECT_TRUE(again[i].bytes == made[i].bytes) << made[i].name;
    }
}

TEST_F(RenderFilesTest, TheGamesAnimationsAreThereFrameByFrame) {
    const struct {
        const char* format;
        int frames;
        uint32_t width, height;
    } animations[] = {
        {"textures\\animations\\loading\\loading_%d.tga", 10, 128, 64},
        {"textures\\animations\\player\\core_%d.tga", 20, 64, 64},
        {"textures\\animations\\spark\\spark%d.tga", 10, 32, 32},
        {"textures\\animations\\flash\\flash_%d.tga", 20, 128, 64},
    };
    for (const auto& a : animations) {
        // Goes one past the last frame: for the loading animation, frames 0 to 9 must decode and
        // loading_10.tga must be absent.
        for (int i = 0; i < a.frames + 1; i++) {
            char name[128];
            std::snprintf(name, sizeof name, a.format, i);
            const std::vector<uint8_t>& bytes = File(name);
            if (i == a.frames) {
                EXPECT_TRUE(bytes.empty()) << name << ": one frame too many";
                continue;
            }
            CImage image;
            ASSERT_TRUE(DecodeTga(bytes.data(), bytes.size(), image)) << name;
            EXPECT_EQ(image.width, a.width) << name;
            EXPECT_EQ(image.height, a.height) << name;
            uint32_t strongest = 0;
            for (uint32_t p : image.pixels)
                strongest = std::max(strongest, p >> 24);
            // The top byte of a pixel is its alpha, so a frame passes once one pixel has alpha 17
            // or more.
            EXPECT_GT(strongest, 16u) << name << " is not blank";
        }
    }
}

TEST_F(RenderFilesTest, TheFontCoversLatin1WithTabularDigitsAndTheCaretRegion) {
    const std::vector<uint8_t>& tga = File("menufont.tga");
    const std::vector<uint8_t>& fnt = File("menufont.fnt");
    CImage image;
    ASSERT_TRUE(DecodeTga(tga.data(), tga.size(), image));
    ASSERT_EQ(image.width, uint32_t(kFontTextureSide));
    ASSERT_EQ(image.height, uint32_t(kFontTextureSide));

    CFont font;
    font.textureWidth = float(image.width);
    font.textureHeight = float(image.height);
    EXPECT_EQ(font.ReadDefinition(fnt.data(), fnt.size()), 0);
    // A copy, taken before MakeDigitsTabular runs, so that the glyph's left edge can be compared
    // across the call.
    const FontGlyph digitsBefore = font.Glyph('1');
    font.MakeDigitsTabular();
    EXPECT_EQ(font.Glyph('1').left, digitsBefore.left) << "the digits were made alike already";

    for (int c = 32; c < 256; c++) {
        // Codes 127 to 159 are control characters in Latin-1 and need no glyph.
        if (c > 126 && c < 160)
            continue;
        const FontGlyph& g = font.glyphs[c];
        EXPECT_GT(g.advance, 0) << c;
        // Code 160 is the no-break space: like the space it has an advance but no ink.
        const bool blank = c == ' ' || c == 160;
        EXPECT_EQ(g.width > 0 && g.height > 0, !blank) << c;
        // The line's ink lies within about one size: from the top down to -100 at size 100.
        if (!blank) {
            EXPECT_LE(g.yOffset - 100, 25) << c;
            EXPECT_GE(g.yOffset - 100 - g.height, -110) << c;
        }
    }
    // Equal widths need equal digit advances and no kerning between the digits measured.
    EXPECT_EQ(font.MeasureText("10", 100.0f), font.MeasureText("11", 100.0f));
    EXPECT_EQ(font.MeasureText("18", 100.0f), font.MeasureText("47", 100.0f));
    EXPECT_LT(font.Kerning('A', 'V'), 0) << "kerning pairs";
    EXPECT_GT(font.MeasureText("W", 100.0f), font.MeasureText("i", 100.0f));
    EXPECT_NEAR(font.Glyph('H').height, 63, 3) << "capitals at size 100";

    // The caret region is solid white, and no glyph reaches into it.
    const int u0 = int(kCaretU0 * 1024.0f), u1 = int(kCaretU1 * 1024.0f);
    const int v0 = int(kCaretV0 * 1024.0f), v1 = int(kCaretV1 * 1024.0f);
    for (int y = v0 - 2; y <= v1 + 2; y++)
        for (int x = u0 - 2; x <= u1 + 2; x++)
            ASSERT_EQ(image.pixels[size_t(y) * image.width + size_t(x)], 0xFFFFFFFFu) << x << ", " << y;
    for (int c = 0; c < 256; c++) {
        const FontGlyph& g = font.glyphs[c];
        if (g.width == 0)
            continue;
        // Two rectangles are apart when they are separated on at least one axis, so one true term
        // is enough. If u0 were 1000, a glyph at left 960 with width 38 would end at 998 and pass.
        const bool apart = g.left + g.width <= u0 - 2 || g.left >= u1 + 2 || g.top + g.height <= v0 - 2 ||
                           g.top >= v1 + 2;
        EXPECT_TRUE(apart) << c;
    }
}

}  // namespace
