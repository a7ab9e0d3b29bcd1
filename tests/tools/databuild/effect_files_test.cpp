/*
 * Makes the effect textures twice, compares the bytes, decodes them to check colour and alpha at
 * two points, and looks for the drone texture in the full list of generated files.
 */
#include "tools/databuild/effect_files.h"

#include <gtest/gtest.h>

#include "engine/render/image.h"
#include "engine/render/tga_image.h"

TEST(EffectFiles, DroneAndFogTexturesAreWhiteGlowsMadeTheSameEveryTime) {
    std::vector<GeneratedFile> a, b;
    AppendEffectFiles(a);
    AppendEffectFiles(b);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    // The names are checked by index, so the order of appending is fixed too.
    EXPECT_EQ(a[0].name, "textures\\drone.tga");
    EXPECT_EQ(a[1].name, "textures\\effects\\fog_alphafixed.tga");
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].name;
        CImage image;
        ASSERT_TRUE(DecodeTga(a[i].bytes.data(), a[i].bytes.size(), image)) << a[i].name;
        // Pixels lie row by row with alpha in the top byte; at 64 by 64 the middle is index 32 *
        // 64 + 32 = 2080.
        const uint32_t middle = image.pixels[(image.height / 2) * image.width + image.width / 2];
        const uint32_t corner = image.pixels[0];
        EXPECT_EQ(middle & 0xFFFFFF, 0xFFFFFFu) << a[i].name;
        EXPECT_GT(middle >> 24, 150u) << a[i].name;
        EXPECT_EQ(corner >> 24, 0u) << a[i].name << " fades out before its edge";
    }
    bool inDataSet = false;
    for (const GeneratedFile& file : MakeGeneratedFiles())
        inDataSet = inDataSet || file.name == "textures\\drone.tga";
    EXPECT_TRUE(inDataSet);
}
