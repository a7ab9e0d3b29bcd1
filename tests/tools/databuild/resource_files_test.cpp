/*
 * Checks the interface textures and the workshop image that the data builder generates. The
 * texture tests decode the TGA files into a map by name, then sample single pixels or measure the
 * share of opaque pixels in a rectangle, so they test where a shape lies and not its exact
 * drawing. The workshop image is a PNG and goes through libpng instead. Further checks cover
 * repeatable output, a single entry in the full data set, and a font path that cannot be read.
 */
#include "tools/databuild/resource_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/tga_image.h"
#include "tools/databuild/generated.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. A
// file that fails to decode is reported and still gets an entry, and a repeated name would
// overwrite the earlier image.
std::map<std::string, CImage> DecodedResourceFiles() {
    std::vector<GeneratedFile> files;
    AppendResourceFiles(files);
    std::map<std::string, CImage> images;
    for (const GeneratedFile& file : files) {
        CImage image;
        EXPECT_TRUE(DecodeTga(file.bytes.data(), file.bytes.size(), image)) << file.name;
        images[file.name] = image;
    }
    return images;
}

// Pixels are stored row by row as 0xAARRGGBB. There is no bounds check, so x and y must lie inside
// the image.
uint32_t Pixel(const CImage& image, uint32_t x, uint32_t y) { return image.pixels[y * image.width + x]; }
uint32_t AlphaAt(const CImage& image, uint32_t x, uint32_t y) { return Pixel(image, x, y) >> 24; }

// Share of pixels in the rectangle that are at least half opaque.
double InkShare(const CImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint32_t ink = 0;
    for (uint32_t y = y0; y < y1; y++)
        for (uint32_t x = x0; x < x1; x++)
            ink += AlphaAt(image, x, y) >= 128 ? 1 : 0;
    // The right and bottom bounds are exclusive: 0, 0, 512, 4 covers 2048 pixels. An empty
    // rectangle would divide zero by zero.
    return double(ink) / double((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(ResourceFiles, TheTexturesAreMadeTheSameEveryTimeAndOnceInTheDataSet) {
    std::vector<GeneratedFile> a, b;
    AppendResourceFiles(a);
    AppendResourceFiles(b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
    // A count of exactly one fails both when the full set lacks the texture and when another
    // builder makes a file of the same name.
    const std::vector<GeneratedFile> all = MakeGeneratedFiles();
    for (const GeneratedFile& file : a)
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const GeneratedFile& f) { return f.name == file.name; }), 1)
            << file.name;
    // Adding or removing a texture means changing this number.
    EXPECT_EQ(a.size(), 57u);
}

TEST(ResourceFiles, EveryTextureShowsWhatItStandsFor) {
    const std::map<std::string, CImage> images = DecodedResourceFiles();
    // Everything but the invisible texture has ink, and nothing is ink all over
    // except the plain colours, the sky and the static.
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        const double ink = InkShare(image, 0, 0, image.width, image.height);
        if (name == "textures\\invisible.tga") {
            // An exact comparison works here: a count of zero divided by the area is exactly 0.0.
            EXPECT_EQ(ink, 0.0);
        } else {
            EXPECT_GT(ink, 0.0);
        }
        // The noise and sky textures are matched by a part of their name, so a new texture with
        // "noise" or "sky1" in its name also escapes the upper limit below.
        const bool solid = name == "textures\\black.tga" || name == "textures\\white.tga" ||
                           name.find("noise") != std::string::npos || name.find("sky1") != std::string::npos;
        if (!solid && name != "textures\\invisible.tga") {
            EXPECT_LT(ink, 0.95) << "a shape, not a filled square";
        }
    }
    EXPECT_EQ(Pixel(images.at("textures\\black.tga"), 3, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(images.at("textures\\white.tga"), 3, 3), 0xFFFFFFFFu);

    // The logos: lettering across the middle, clear at the edges.
    const CImage& maker = images.at("textures\\GUI\\MakerLogo.tga");
    // The rectangles below use fixed coordinates up to 512 and would read past the pixels of a
    // smaller image, so a wrong size ends the test here.
    ASSERT_EQ(maker.width, 512u);
    ASSERT_EQ(maker.height, 128u);
    EXPECT_GT(InkShare(maker, 140, 40, 500, 90), 0.2) << "the maker's name";
    // The rectangle has 110 x 108 = 11880 pixels, so more than 2376 of them must be at least half
    // opaque.
    EXPECT_GT(InkShare(maker, 10, 10, 120, 118), 0.2) << "its mark";
    EXPECT_EQ(InkShare(maker, 0, 0, 512, 4), 0.0);
    const CImage& product = images.at("textures\\GUI\\KPLogo.tga");
    ASSERT_EQ(product.width, 2 * product.height) << "the logo's 450 x 225 shape";
    EXPECT_GT(InkShare(product, 100, 60, 412, 140), 0.25) << "the product's name";

    // The body-part strip: 16 cells of 64 x 64, each holding a shape; the
    // outline strip holds their rims.
    const CImage& parts = images.at("textures\\bodyparts.tga");
    const CImage& outlines = images.at("textures\\bodypartsOC.tga");
    ASSERT_EQ(parts.width, 1024u);
    ASSERT_EQ(parts.height, 64u);
    for (uint32_t cell = 0; cell < 16; cell++) {
        // Cell k covers columns k * 64 up to, but not including, k * 64 + 64; cell 15 ends at the
        // strip's width of 1024.
        const double filled = InkShare(parts, cell * 64, 0, cell * 64 + 64, 64);
        const double rim = InkShare(outlines, cell * 64, 0, cell * 64 + 64, 64);
        EXPECT_GT(filled, 0.05) << cell;
        EXPECT_GT(rim, 0.0) << cell;
        EXPECT_LT(rim, filled) << cell;
    }

    // Icons sit on rounded plates with clear corners; rings are hollow.
    for (const char* icon : {"textures\\editor\\door.tga", "textures\\editor\\and.tga", "textures\\editor\\ping.tga"}) {
        const CImage& image = images.at(icon);
        EXPECT_EQ(AlphaAt(image, 0, 0), 0u) << icon;
        EXPECT_GT(AlphaAt(image, 32, 6), 128u) << icon;
    }
    // The panel's item icons have no plate: the item shows round them; each is its own.
    const char* const panelIcons[] = {"textures\\editor\\placing.tga", "textures\\editor\\toggleCheck.tga",
                                      "textures\\editor\\toggleEye.tga", "textures\\editor\\toggleBox.tga"};
    for (const char* icon : panelIcons) {
        const CImage& image = images.at(icon);
        EXPECT_EQ(AlphaAt(image, 2, 2), 0u) << icon;
        EXPECT_EQ(AlphaAt(image, 61, 32), 0u) << icon;
        for (const char* other : panelIcons) {
            // Compares pointers, not text. That is enough because both loops walk the same array,
            // so an icon is skipped only against itself.
            if (other != icon) {
                EXPECT_NE(image.pixels, images.at(other).pixels) << icon << " " << other;
            }
        }
    }
    for (const char* ring : {"textures\\aura\\aura1.tga", "textures\\aura\\aura5.tga", "textures\\aura\\aura12.tga"})
        EXPECT_EQ(AlphaAt(images.at(ring), 64, 64), 0u) << ring;
    EXPECT_GT(AlphaAt(images.at("textures\\aura\\aura0.tga"), 64, 64), 200u) << "a glow is brightest in its middle";
    const CImage& on = images.at("textures\\editor\\switchOn.tga");
    const CImage& off = images.at("textures\\editor\\switchOff.tga");
    // One point right of the middle is enough: the knob covers it in one state and not in the
    // other.
    EXPECT_NE(Pixel(on, 44, 32), Pixel(off, 44, 32)) << "the knob stands on the other side";
}

TEST(ResourceFiles, TheWorkshopStandardImageIsAnOpaquePngWithLetteringInItsMiddle) {
    std::vector<GeneratedFile> files;
    AppendWorkshopImage(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, kWorkshopStandardImage);
    const std::vector<GeneratedFile> all = MakeGeneratedFiles();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GeneratedFile& f) { return f.name == kWorkshopStandardImage; }),
              1) << "in the data set once";
    png_image image{};
    // libpng's simplified reader refuses an image whose version is not set before the first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, files[0].bytes.data(), files[0].bytes.size()));
    // Must be set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which derives the buffer size from it: 512 x 512 x 4 = 1048576 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the index arithmetic below relies on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(image.width, 512u);
    ASSERT_EQ(image.height, 512u);
    uint32_t white = 0;
    for (uint32_t y = 200; y < 240; ++y)
        for (uint32_t x = 100; x < 412; ++x) {
            // Four bytes a pixel: the first one looked at, x 100 and y 200, starts at byte (200 *
            // 512 + 100) * 4 = 410000.
            const uint8_t* p = &pixels[(size_t(y) * 512 + x) * 4];
            white += p[0] > 230 && p[1] > 230 && p[2] > 230 ? 1 : 0;
        }
    // The band holds 312 x 40 = 12480 pixels, so about 8 percent must be nearly white.
    EXPECT_GT(white, 1000u) << "the product's name";
    const uint8_t* corner = &pixels[0];
    EXPECT_LT(corner[0] + corner[1] + corner[2], 3 * 64) << "dark at the edge";
    EXPECT_EQ(corner[3], 255u);
}

TEST(ResourceFiles, AFontThatCannotBeReadIsReported) {
    std::vector<GeneratedFile> files;
    // A failed call must return false and also leave the list empty, with no partial set of files
    // in it.
    EXPECT_FALSE(MakeResourceFiles("/no/such/font.ttf", files));
    EXPECT_TRUE(files.empty());
}
