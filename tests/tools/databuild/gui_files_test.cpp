/*
 * Checks the generated menu textures, first as raw bytes for sameness and for a single place in
 * the data set, then as decoded images for size, premultiplied colour and the shape of borders,
 * shadow and arrow. The shape checks read single pixels from images looked up by file name.
 */
#include "tools/databuild/gui_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/render/image.h"
#include "engine/render/tga_image.h"
#include "tools/databuild/generated.h"

namespace {

// Decodes each file and keys the image by its name. A file that fails to decode is reported but
// still gets an entry.
std::map<std::string, CImage> DecodedGuiFiles() {
    std::vector<GeneratedFile> files;
    AppendGuiFiles(files);
    std::map<std::string, CImage> images;
    for (const GeneratedFile& file : files) {
        CImage image;
        EXPECT_TRUE(DecodeTga(file.bytes.data(), file.bytes.size(), image)) << file.name;
        images[file.name] = image;
    }
    return images;
}

// Alpha is the top byte of a pixel. The caller keeps x and y inside the image.
uint32_t Alpha(const CImage& image, uint32_t x, uint32_t y) { return image.pixels[y * image.width + x] >> 24; }

}  // namespace

TEST(GuiFiles, TheMenusTexturesAreMadeTheSameEveryTime) {
    std::vector<GeneratedFile> a, b;
    AppendGuiFiles(a);
    AppendGuiFiles(b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
    // Once in the data set, beside the builder's other files.
    const std::vector<GeneratedFile> all = MakeGeneratedFiles();
    // Exactly one match is asked for: none means the builder forgot the file, two would give the
    // data set the same name twice.
    for (const GeneratedFile& file : a)
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const GeneratedFile& f) { return f.name == file.name; }), 1)
            << file.name;
}

TEST(GuiFiles, FramesKeepTheirBordersInTheOuterTenthAndArtIsPremultiplied) {
    const std::map<std::string, CImage> images = DecodedGuiFiles();
    struct Case {
        const char* name;
        uint32_t width, height;
    } cases[] = {
        {"textures\\GUI\\menushadow.tga", 64, 64},  {"textures\\GUI\\menubox.tga", 64, 64},
        {"textures\\GUI\\menubox2.tga", 64, 64},    {"textures\\GUI\\menuboxEditor.tga", 64, 64},
        {"textures\\GUI\\menuarrow.tga", 32, 32},   {"textures\\GUI\\menuscrollbar.tga", 32, 64},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(images.count(c.name), 1u) << c.name;
        const CImage& image = images.at(c.name);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        // In premultiplied art a colour channel cannot exceed alpha: 0xFF under an alpha of 0x80
        // fails. The channel in bits 16 to 23 is the one compared.
        for (uint32_t p : image.pixels) {
            const uint32_t alpha = p >> 24;
            ASSERT_LE((p >> 16) & 0xFF, alpha) << c.name << ": colour above its alpha is not premultiplied";
        }
    }
    // Frames: transparent corners, an opaque rim within the border tenth, an even middle.
    for (const char* name : {"textures\\GUI\\menubox.tga", "textures\\GUI\\menuboxEditor.tga"}) {
        const CImage& frame = images.at(name);
        EXPECT_EQ(Alpha(frame, 0, 0), 0u) << name;
        // A tenth of 64 pixels is 6.4, so row 1 lies well inside the border band.
        EXPECT_EQ(Alpha(frame, 32, 1), 255u) << name << ": the rim";
        EXPECT_EQ(Alpha(frame, 32, 32), 255u) << name;
        // Columns 10 and 53 of row 32 mirror each other (53 = 63 - 10) and lie inside the borders,
        // where stretching the middle must show no seam.
        EXPECT_EQ(frame.pixels[32 * 64 + 10], frame.pixels[32 * 64 + 53]) << name << ": the middle band is even across";
    }
    const CImage& shadow = images.at("textures\\GUI\\menushadow.tga");
    EXPECT_LE(Alpha(shadow, 0, 32), 2u) << "clear at the edge";
    EXPECT_GT(Alpha(shadow, 32, 32), 100u) << "dark under the panel";
    // Column 10 is past the 6.4 pixel border, so the shadow has to have reached its full strength
    // there.
    EXPECT_EQ(Alpha(shadow, 32, 32), Alpha(shadow, 10, 32)) << "even beyond the border";
    const CImage& arrow = images.at("textures\\GUI\\menuarrow.tga");
    EXPECT_EQ(Alpha(arrow, 16, 20), 255u);
    // At row 9 the left side is still empty while the middle is opaque at row 20; row 28 is
    // already below the arrow.
    EXPECT_EQ(Alpha(arrow, 6, 9), 0u) << "narrow at the top: it points up";
    EXPECT_EQ(Alpha(arrow, 16, 28), 0u);
}
