/*
 * Generates the hair style files in a temporary directory, reads them back as raw records, checks
 * root directions and lengths for each style, and deletes them again. The folders must be set
 * before generating, since the file paths depend on them.
 */
#include "elements/bot_hair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/folders.h"
#include "engine/core/random.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Matches the file's record, four packed floats in 16 bytes, so the bytes can be copied straight
// in.
struct Strand {
    float x, y, z, length;
};

std::vector<Strand> ReadStrands(const Bytes& bytes) {
    // The division drops a partial record at the end, so the caller checks the size itself.
    std::vector<Strand> strands(bytes.size() / sizeof(Strand));
    std::memcpy(strands.data(), bytes.data(), strands.size() * sizeof(Strand));
    return strands;
}

}  // namespace

TEST(BotHair, TheThreeStylesAreWrittenAsRootsOnTheCrownAndGoAgain) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir.path());
    SeedRand(5);
    GenerateHairFiles();
    for (int32_t style = 0; style < kHairStyleCount; style++) {
        SCOPED_TRACE(style);
        const Bytes bytes = ReadAll(HairFilePath(style));
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.size() % 16, 0u) << "whole 16-byte records";
        for (const Strand& s : ReadStrands(bytes)) {
            EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), 1.0f, 1e-5f) << "a unit root direction";
            // The root lies on the crown: turned by -0.2 pi its y is above 0.05.
            const float turnedY = s.x * std::sin(-0.6283185f) + s.y * std::cos(-0.6283185f);
            EXPECT_GT(turnedY, 0.05f);
            if (style == 0)
                EXPECT_TRUE(s.length == 12.0f || (s.length >= 8.0f && s.length <= 17.0f)) << s.length;
            else if (style == 1)
                EXPECT_TRUE(s.length >= 6.0f && s.length <= 36.0f) << s.length;
            else
                EXPECT_EQ(s.length, 6.0f);
        }
    }
    EXPECT_GT(ReadAll(HairFilePath(2)).size(), ReadAll(HairFilePath(1)).size()) << "the goatee's finer grid";
    EXPECT_EQ(HairFilePath(1), ProcessRuntimeFilePath("hs1.bin")) << "a process's own";
    DeleteHairFiles();
    for (int32_t style = 0; style < kHairStyleCount; style++)
        EXPECT_FALSE(OsFileExists(HairFilePath(style)));
    // The folder setting outlasts the test, but the temporary directory does not.
    SetEngineFolders("", "");
}
