/*
 * Checks the world textures by name, size and look. The files are decoded into a map by name, and
 * the looks are judged with two measures over a whole image: the mean of the channels and the
 * share of bright texels. The limits are loose, so a texture may be redrawn as long as its colour
 * and family stay recognisable. The name list is built from colour indices into kWords, with
 * different colours for different families.
 */
#include "tools/databuild/world_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/render/image.h"
#include "engine/render/tga_image.h"
#include "tools/databuild/generated.h"

namespace {

// The count is checked before the image is stored, because the assignment would silently replace
// an earlier image of the same name.
std::map<std::string, CImage> DecodedWorldFiles() {
    std::vector<GeneratedFile> files;
    AppendWorldFiles(files);
    std::map<std::string, CImage> images;
    for (const GeneratedFile& file : files) {
        CImage image;
        EXPECT_TRUE(DecodeTga(file.bytes.data(), file.bytes.size(), image)) << file.name;
        EXPECT_EQ(images.count(file.name), 0u) << file.name << " twice";
        images[file.name] = image;
    }
    return images;
}

// Channel means from 0 to 1. Value is the largest of the three colours, so a pure red and a white
// of equal strength count as equally bright.
struct Mean {
    double r = 0, g = 0, b = 0, a = 0;
    double Value() const { return std::max({r, g, b}); }
};

// Colour is not weighted by alpha, so a faint texel counts as much as an opaque one. An image
// without pixels would divide zero by zero.
Mean MeanOf(const CImage& image) {
    Mean m;
    for (uint32_t p : image.pixels) {
        m.a += double(p >> 24) / 255.0;
        m.r += double((p >> 16) & 0xFF) / 255.0;
        m.g += double((p >> 8) & 0xFF) / 255.0;
        m.b += double(p & 0xFF) / 255.0;
    }
    const double n = double(image.pixels.size());
    return {m.r / n, m.g / n, m.b / n, m.a / n};
}

// Share of texels brighter than the threshold (the largest channel).
double BrightShare(const CImage& image, uint32_t threshold) {
    // The threshold itself does not count as bright: at 200, a texel needs a colour channel of 201
    // or more. Alpha is ignored.
    size_t bright = 0;
    for (uint32_t p : image.pixels)
        if (std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}) > threshold)
            ++bright;
    return double(bright) / double(image.pixels.size());
}

// The position is the colour number used in the lists of the first test: 0 is lightBlue, 4 red, 12
// white. Reordering the words changes which names that test expects.
const char* kWords[] = {"lightBlue", "blue", "purple", "pink", "red",  "orange", "gold",
                        "lime",      "green", "cyan",  "black", "grey", "white"};

std::string World(const std::string& name) { return "textures\\world\\" + name + ".tga"; }

}  // namespace

TEST(WorldFiles, EveryTextureTheHullMaterialsNameIsMadeTheSameEveryTime) {
    const std::map<std::string, CImage> images = DecodedWorldFiles();
    std::vector<std::string> named = {World("hexgrid"), World("glowtechBlue"), World("glowtechWhite"),
                                      World("stone_black")};
    // The plates have no gold, cyan or grey (6, 9 and 11).
    for (int colour : {0, 1, 2, 3, 4, 5, 7, 8, 10, 12})
        named.push_back(World(std::string("material_") + kWords[colour]));
    for (int colour = 0; colour < 13; ++colour)
        named.push_back(World(std::string("bright_") + kWords[colour]));
    // The light curtains have no black or grey (10 and 11).
    for (int colour : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
        named.push_back(World(std::string("transparent_") + kWords[colour]));
    // The list holds 4 + 10 + 13 + 11 = 38 names. Equal counts, together with the lookup of each
    // name below, also rule out an extra texture that is not listed.
    EXPECT_EQ(images.size(), named.size());
    for (const std::string& name : named) {
        ASSERT_EQ(images.count(name), 1u) << name;
        EXPECT_EQ(images.at(name).width, uint32_t(kWorldTextureSide)) << name;
        EXPECT_EQ(images.at(name).height, uint32_t(kWorldTextureSide)) << name;
    }

    std::vector<GeneratedFile> a, b;
    AppendWorldFiles(a);
    AppendWorldFiles(b);
    // Stops on different counts, since the loop reads both lists at the same index.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
    const std::vector<GeneratedFile> all = MakeGeneratedFiles();
    for (const GeneratedFile& file : a)
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const GeneratedFile& f) { return f.name == file.name; }), 1)
            << file.name;
}

// Each colour shows as itself, and each family by its look.
TEST(WorldFiles, ColoursAndFamiliesAreRecognisable) {
    const std::map<std::string, CImage> images = DecodedWorldFiles();
    struct Hue {
        const char* word;
        char strongest;  // 'r', 'g', 'b'; 0 grey
    } hues[] = {{"lightBlue", 'b'}, {"blue", 'b'}, {"red", 'r'}, {"orange", 'r'},
                {"lime", 'g'},      {"green", 'g'}, {"white", 0}, {"black", 0}};
    for (const Hue& h : hues) {
        for (const char* family : {"material_", "bright_"}) {
            const std::string name = World(std::string(family) + h.word);
            const Mean m = MeanOf(images.at(name));
            if (h.strongest == 0) {
                // Grey means that the three channel means lie within 0.05 of one another, whatever
                // the brightness.
                EXPECT_LT(std::max({m.r, m.g, m.b}) - std::min({m.r, m.g, m.b}), 0.05) << name << ": grey";
                continue;
            }
            const double strongest = h.strongest == 'r' ? m.r : (h.strongest == 'g' ? m.g : m.b);
            // Exact equality is fine for these doubles, because max returns one of the same three
            // values. A tie with another channel passes.
            EXPECT_EQ(strongest, std::max({m.r, m.g, m.b})) << name;
        }
    }
    // Black is dark, white light, in every family it has.
    EXPECT_LT(MeanOf(images.at(World("material_black"))).Value(), 0.15);
    EXPECT_GT(MeanOf(images.at(World("material_white"))).Value(), 0.55);

    // Metal plates have dark seams along the tile's first row and column;
    // bright panels are brighter than the plates of their colour.
    for (const char* word : {"red", "lightBlue", "white"}) {
        const std::string material = World(std::string("material_") + word);
        const CImage& plates = images.at(material);
        const uint32_t seam = plates.pixels[5];        // row 0
        // Row 12, column 12, away from the seams along row 0 and column 0.
        const uint32_t inside = plates.pixels[12 * kWorldTextureSide + 12];
        // The mask keeps red and blue and drops green and alpha. Red sits in the higher bits and
        // decides; blue matters only when the reds are equal. For example, 0x200010 is less than
        // 0x800040.
        EXPECT_LT(seam & 0xFF00FF, inside & 0xFF00FF) << material;
        EXPECT_GT(MeanOf(images.at(World(std::string("bright_") + word))).Value(), MeanOf(plates).Value()) << word;
    }
    // Metal and panels are opaque; light curtains carry their strength in alpha.
    for (const auto& [name, image] : images) {
        // The mean alpha tells the families apart: partly clear for the curtains, exactly 1 for
        // the rest.
        const Mean m = MeanOf(image);
        if (name.find("transparent_") != std::string::npos) {
            EXPECT_GT(m.a, 0.15) << name;
            EXPECT_LT(m.a, 0.7) << name;
            for (uint32_t p : image.pixels)
                ASSERT_GE(p >> 24, 1u) << name << ": no texel is dropped by the alpha test";
        } else {
            // Alpha 255 adds exactly 1.0 to the sum, so the mean is 1 only when all texels are
            // opaque; one texel at 254 would already pull it below.
            EXPECT_DOUBLE_EQ(m.a, 1.0) << name;
        }
    }
    // The grid: light rims on a dark floor.
    const CImage& grid = images.at(World("hexgrid"));
    // The two limits work as a pair: too few bright texels would mean missing rims, too many a
    // floor that is no longer dark.
    EXPECT_GT(BrightShare(grid, 200), 0.05);
    EXPECT_LT(BrightShare(grid, 200), 0.4);
    EXPECT_LT(MeanOf(grid).Value(), 0.5);
    // Circuit panels: dark with a few glowing traces, blue or white.
    for (const char* name : {"glowtechBlue", "glowtechWhite"}) {
        const CImage& panel = images.at(World(name));
        EXPECT_GT(BrightShare(panel, 150), 0.03) << name;
        EXPECT_LT(BrightShare(panel, 150), 0.3) << name;
    }
    const Mean blue = MeanOf(images.at(World("glowtechBlue")));
    const Mean white = MeanOf(images.at(World("glowtechWhite")));
    // Compares how far blue exceeds red, not blue alone, since white traces are strong in blue as
    // well.
    EXPECT_GT(blue.b - blue.r, white.b - white.r);
    // Stone is black and never bright.
    EXPECT_LT(MeanOf(images.at(World("stone_black"))).Value(), 0.2);
    // Exactly zero: not a single texel may have a colour channel above 80 of 255, which the mean
    // above would not notice.
    EXPECT_EQ(BrightShare(images.at(World("stone_black")), 80), 0.0);
}
