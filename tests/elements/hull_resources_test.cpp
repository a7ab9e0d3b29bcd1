/*
 * Checks the fixed data behind a hull: what each style index yields, which texture, lighting and
 * material block a pair of material and colour picks, and how the shared cache hands both out. The
 * style and texture set tests build their objects straight from indices and compare them with
 * tables written out here, so they need no cache and no level. One test walks the whole grid of
 * pairs and looks each texture name up in the list that AppendWorldFiles fills. The cache test
 * depends on a global pointer, which has to be null when it starts and is null again once the
 * cache leaves its scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "elements/hull_resources.h"
#include "elements/hull_style.h"
#include "elements/hull_texture_set.h"
#include "tools/databuild/world_files.h"

namespace {

// The row number is the style index, so the rows must stay in index order. The array is sized by
// kHullStyleCount: a style added without a row gets a zeroed one whose null name fails the
// comparison, and a row too many does not compile.
TEST(HullStyle, DerivedValuesOfEveryStyle) {
    struct Case {
        const char* name;
        float vertical, horizontal, baseHeight, baseThickness;
        uint32_t heightEditable, thicknessEditable;
        int32_t slots;
        uint32_t cap, winding;
        uint32_t groupEnds[3];
        size_t points;
    } cases[kHullStyleCount] = {
        {"Platform", 25, 5, 25, 5, 0, 0, 2, 1, 0, {1, 2, 1}, 3},
        {"Pillar", 210, 10, 10, 10, 1, 0, 3, 1, 1, {0, 3, 3}, 3},
        {"Wall", 1055, 25, 5, 5, 1, 1, 2, 0, 1, {1, 5, 0}, 5},
        {"Carpet", 0, 5, 0, 0, 0, 1, 2, 1, 1, {0, 0, 1}, 1},
        {"Crystal", 60, 5, 5, 5, 1, 0, 3, 1, 1, {1, 2, 2}, 2},
        {"Light Cone", 805, 35, 5, 0, 1, 1, 3, 1, 1, {1, 2, 1}, 2},
        {"Flat-Out", 2, 2, 0, 0, 1, 1, 2, 1, 1, {0, 2, 2}, 2},
        {"Flat-In", 2, 2, 0, 0, 1, 1, 2, 1, 1, {0, 2, 2}, 2},
        {"Endless Path", 2000, 139, 30, 30, 1, 1, 3, 0, 0, {0, 16, 0}, 16},
    };
    for (int32_t i = 0; i < kHullStyleCount; ++i) {
        const Case& c = cases[i];
        const CHullStyle style(i);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(style.name, c.name);
        EXPECT_STREQ(GetHullStyleName(i), c.name);
        EXPECT_EQ(style.index, i);
        EXPECT_FLOAT_EQ(style.verticalExtent, c.vertical);
        EXPECT_FLOAT_EQ(style.horizontalExtent, c.horizontal);
        EXPECT_FLOAT_EQ(style.baseHeight, c.baseHeight);
        EXPECT_FLOAT_EQ(style.baseThickness, c.baseThickness);
        EXPECT_EQ(style.heightEditable, c.heightEditable);
        EXPECT_EQ(style.thicknessEditable, c.thicknessEditable);
        EXPECT_EQ(style.GetSlotCount(), c.slots);
        EXPECT_EQ(style.cap, c.cap);
        EXPECT_EQ(style.wantedWinding, c.winding);
        // This is the point count of the style itself. A hull can hold more after BuildGeometry,
        // which splits long steps: a wall goes from 5 to 8 in the hull tests.
        EXPECT_EQ(style.profile.size(), c.points);
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(style.groupEnds[g], c.groupEnds[g]) << "group end " << g;
        // The outline colour: hue index / 18 + 0.5, full saturation, value 0.8.
        const float largest = std::fmax(style.editorColour[0], std::fmax(style.editorColour[1], style.editorColour[2]));
        // In a hue, saturation and value colour the largest channel equals the value, so this pins
        // the 0.8 whatever the hue. The hue itself is not compared.
        EXPECT_NEAR(largest, 0.8f, 1e-5f);
        EXPECT_FLOAT_EQ(style.editorColour[3], 1.0f);
    }
    // The indices run from 0 to 8. Just past the end and below zero the answer is an empty string
    // rather than null, and EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(GetHullStyleName(9), "");
    EXPECT_STREQ(GetHullStyleName(-1), "");
}

// The non-fixed steps become shares of the sums they were designed against.
TEST(HullStyle, FreeStepsAreSharesOfTheirSums) {
    // For the wall and the endless path the divisor is the style's extent less its base. The wall
    // has 1055 - 5 = 1050, so a step of 150 becomes 150 / 1050, one seventh. The path has 2000 -
    // 30 = 1970 for the height and 139 - 30 = 109 for the thickness. Changing an extent or a base
    // in the style data moves these expected shares with it.
    struct Step {
        int32_t style;
        size_t point;
        float x, y;
        uint32_t fixed, slot;
    } steps[] = {
        {1, 1, 1.0f, 1.0f, 0, 1},              // x had no sum: a full share
        {2, 1, 0.0f, 150.0f / 1050.0f, 0, 1},
        {2, 2, -0.25f, 0.0f, 0, 0},
        {2, 3, 0.5f, 150.0f / 1050.0f, 0, 1},
        {2, 4, -0.75f, 750.0f / 1050.0f, 0, 1},
        {3, 0, -1.0f, 1.0f, 0, 0},
        {5, 1, 1.0f, 1.0f, 0, 1},
        {6, 0, 0.5f, 0.5f, 0, 0},
        {7, 1, -0.5f, 0.5f, 0, 0},
        {8, 0, 0.0f, 792.0f / 1970.0f, 0, 1},
        {8, 1, -39.0f / 109.0f, 208.0f / 1970.0f, 0, 1},
        {8, 4, -5.0f, 5.0f, 1, 2},               // fixed steps keep their world units
        {8, 10, 56.0f / 109.0f, 134.5f / 1970.0f, 0, 1},
    };
    for (const Step& s : steps) {
        const CHullStyle style(s.style);
        const HullProfilePoint& p = style.profile[s.point];
        SCOPED_TRACE(std::string(style.name) + " point " + std::to_string(s.point));
        EXPECT_FLOAT_EQ(p.x, s.x);
        EXPECT_FLOAT_EQ(p.y, s.y);
        EXPECT_EQ(p.fixed, s.fixed);
        EXPECT_EQ(p.slot, s.slot);
    }
    EXPECT_FLOAT_EQ(CHullStyle(3).startHeight, -0.25f);
    EXPECT_FLOAT_EQ(CHullStyle(5).startX, 5.0f);
    EXPECT_FLOAT_EQ(CHullStyle(8).startX, 39.0f);
    EXPECT_FLOAT_EQ(CHullStyle(8).startHeight, 1000.0f);
}

// An empty texture name and the visible flag are independent, which is why both are listed:
// material 2 with colour 13 has no texture yet is seen, while material 3 with colour 11 has none
// and is not. Transparency can also hang on the colour, as material 5 is opaque with 13 and
// transparent with 14.
TEST(HullTextureSet, MaterialAndColourChooseTextureLightAndBlock) {
    struct Case {
        int32_t material, colour;
        const char* texture;
        uint32_t lit, transparent, visible;
        float tile;
        float diffuse, ambient, specular;
    } cases[] = {
        {0, 0, "textures\\world\\material_lightBlue.tga", 1, 0, 1, 150, 0.15f, 1.0f, 0.0f},
        {0, 6, "textures\\world\\bright_gold.tga", 1, 0, 1, 150, 0.15f, 1.0f, 0.0f},
        {0, 9, "textures\\world\\bright_cyan.tga", 1, 0, 1, 150, 0.15f, 1.0f, 0.0f},
        {0, 11, "textures\\world\\bright_grey.tga", 1, 0, 1, 150, 0.15f, 1.0f, 0.0f},
        {0, 13, "", 1, 0, 0, 150, 0.15f, 1.0f, 0.0f},
        {1, 12, "textures\\world\\material_white.tga", 1, 0, 1, 100, 0.35f, 0.8f, 4.0f},
        {1, 14, "", 1, 0, 0, 100, 0.35f, 0.8f, 4.0f},
        {2, 7, "textures\\world\\bright_lime.tga", 0, 0, 1, 100, 0.35f, 0.8f, 4.0f},
        {2, 13, "", 0, 0, 1, 100, 0.35f, 0.8f, 4.0f},  // seen, untextured
        {3, 4, "textures\\world\\transparent_red.tga", 0, 1, 1, 100, 1.2f, 1.0f, 0.0f},
        {3, 11, "", 0, 1, 0, 100, 1.2f, 1.0f, 0.0f},
        {4, 10, "", 1, 1, 0, 100, 0.26f, 1.0f, 0.0f},  // Glass in Black is invisible
        {4, 12, "textures\\world\\transparent_white.tga", 1, 1, 1, 100, 0.26f, 1.0f, 0.0f},
        {5, 13, "textures\\world\\hexgrid.tga", 1, 0, 1, 30, 0.5f, 1.7f, 0.0f},
        {5, 14, "textures\\world\\hexgrid.tga", 1, 1, 1, 30, 0.5f, 1.7f, 0.0f},
        {6, 0, "textures\\world\\glowtechBlue.tga", 1, 0, 1, 100, 0.65f, 0.8f, 0.0f},
        {6, 11, "textures\\world\\glowtechWhite.tga", 1, 0, 1, 100, 0.65f, 0.8f, 0.0f},
        {7, 10, "textures\\world\\stone_black.tga", 1, 0, 1, 100, 0.65f, 0.8f, 0.0f},
        {8, 3, "", 0, 0, 0, 100, 1.2f, 1.3f, 0.5f},  // the starting block
    };
    for (const Case& c : cases) {
        const CHullTextureSet set(c.material, c.colour);
        SCOPED_TRACE("material " + std::to_string(c.material) + ", colour " + std::to_string(c.colour));
        EXPECT_STREQ(set.textureFile, c.texture);
        EXPECT_EQ(set.lit, c.lit);
        EXPECT_EQ(set.transparent, c.transparent);
        EXPECT_EQ(set.visible, c.visible);
        EXPECT_FLOAT_EQ(set.tileWidth, c.tile);
        EXPECT_FLOAT_EQ(set.tileHeight, c.tile);
        // Red and blue are both compared with the one number of the row, so the light is grey,
        // while alpha stays 1 whatever that number is.
        EXPECT_FLOAT_EQ(set.materialBlock.diffuse.r, c.diffuse);
        EXPECT_FLOAT_EQ(set.materialBlock.diffuse.b, c.diffuse);
        EXPECT_FLOAT_EQ(set.materialBlock.diffuse.a, 1.0f);
        EXPECT_FLOAT_EQ(set.materialBlock.ambient.g, c.ambient);
        EXPECT_FLOAT_EQ(set.materialBlock.specular.r, c.specular);
        EXPECT_FLOAT_EQ(set.materialBlock.power, 1.0f);
        // The renderer's key record carries the same.
        EXPECT_EQ(set.descriptor.lit, set.lit);
        EXPECT_EQ(set.descriptor.transparent, set.transparent);
        // The byte comparison covers the whole block, including the channels not sampled above, so
        // the descriptor has to hold an exact copy.
        EXPECT_EQ(std::memcmp(&set.descriptor.material, &set.materialBlock, sizeof set.materialBlock), 0);
        EXPECT_STREQ(set.descriptor.texture, c.texture);
    }
}

// Every file a set names is one the data builder makes (checked there); each
// colour word is spelled as in "bright_grey".
TEST(HullTextureSet, ColourWordsOfTheFamilies) {
    // The position of a word is its colour index. The loop ends at 12 because 13 and 14, the
    // opaque and transparent choices, have no colour word.
    const char* words[] = {"lightBlue", "blue", "purple", "pink", "red",  "orange", "gold",
                           "lime",      "green", "cyan",  "black", "grey", "white"};
    for (int32_t colour = 0; colour < 13; ++colour)
        EXPECT_EQ(std::string(CHullTextureSet(kHullMaterialBright, colour).textureFile),
                  std::string("textures\\world\\bright_") + words[colour] + ".tga");
}

// Every texture a set names is one the data builder makes.
TEST(HullTextureSet, EveryNamedTextureIsInTheDataSet) {
    std::vector<GeneratedFile> files;
    AppendWorldFiles(files);
    int32_t textured = 0;
    for (int32_t material = 0; material < kHullMaterialCount; ++material) {
        for (int32_t colour = 0; colour < kHullColourCount; ++colour) {
            const CHullTextureSet set(material, colour);
            // A pair without a texture is legal, so it is passed over instead of being searched
            // for under an empty name. The count below keeps this from hiding names that went
            // missing.
            if (set.textureFile[0] == 0)
                continue;
            ++textured;
            const bool made = std::any_of(files.begin(), files.end(),
                                          [&](const GeneratedFile& f) { return f.name == set.textureFile; });
            EXPECT_TRUE(made) << set.textureFile;
        }
    }
    // The terms add up to 106 textured pairs. Without this total the loops would pass even if
    // every name came out empty. Giving a pair a texture, or taking one away, has to change the
    // sum.
    EXPECT_EQ(textured, 10 + 3 + 10 + 3 + 13 + 11 + 11 + 15 + 15 + 15);
}

// The cache fills its tables lazily and announces itself through g_HullResources for as long as it
// lives. The inner block ends that life inside the test, so that the clearing of the pointer can
// be seen as well.
TEST(HullResources, BuildsOnFirstUseSharesAndClampsWhatItIsAskedFor) {
    EXPECT_EQ(g_HullResources, nullptr);
    {
        CHullResources resources;
        EXPECT_EQ(g_HullResources, &resources);
        // Making the cache builds no style. The entry stays null until GetStyle asks for it, and
        // later calls return that same object.
        EXPECT_EQ(resources.styles[3], nullptr);
        CHullStyle* carpet = resources.GetStyle(3);
        ASSERT_NE(carpet, nullptr);
        EXPECT_EQ(resources.GetStyle(3), carpet);
        // Indices a damaged file may hold give style 0.
        EXPECT_EQ(resources.GetStyle(9), resources.GetStyle(0));
        // A bad style index gives style 0 on both sides of the range. Texture set indices go to
        // the nearest end instead: material 40 becomes 8 and colour -3 becomes 0.
        EXPECT_EQ(resources.GetStyle(-4), resources.GetStyle(0));
        EXPECT_EQ(resources.GetStyle(0)->index, 0);

        CHullTextureSet* gold = resources.GetTextureSet(0, 6);
        EXPECT_EQ(resources.GetTextureSet(0, 6), gold) << "one object per pair";
        EXPECT_EQ(resources.textureSets[0][6], gold);
        EXPECT_EQ(resources.GetTextureSet(-1, 6), gold) << "material clamped to 0";
        EXPECT_EQ(resources.GetTextureSet(0, 99), resources.GetTextureSet(0, 14)) << "colour clamped to 14";
        EXPECT_EQ(resources.GetTextureSet(40, -3), resources.GetTextureSet(8, 0));
        EXPECT_EQ(resources.GetTextureSet(40, -3)->material, 8);

        // Free empties both tables but leaves the cache usable. The pointers carpet and gold are
        // not used past this point; what is needed is asked for again.
        resources.Free();
        EXPECT_EQ(resources.styles[3], nullptr);
        EXPECT_EQ(resources.textureSets[0][6], nullptr);
        EXPECT_NE(resources.GetStyle(3), nullptr) << "built anew after a free";
    }
    // The destructor has run at the closing brace and cleared the global, so a later test again
    // starts with no cache.
    EXPECT_EQ(g_HullResources, nullptr);
}

}  // namespace
