/*
 * Decodes TGA files built in memory and checks pixels, sizes and refusals, then checks the halving
 * that averages an image down. MakeTga supplies well-formed files, and the tests patch single
 * header bytes or cut the data to reach the cases it does not produce. Decoded pixels are expected
 * as 32-bit ARGB values with the top row first, whatever order the file stores. The size tests
 * also fix the smallest file length at which a picture is still accepted.
 */
#include <gtest/gtest.h>

#include "engine/render/image.h"
#include "engine/render/tga_image.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// 4 x 3 with a run of equal pixels and single ones, so both packet kinds occur.
const std::vector<uint32_t> kPixels = {
    0x80112233, 0x80112233, 0x80112233, 0xFF445566,  //
    0x00778899, 0x10AABBCC, 0x20DDEEFF, 0x30010203,  //
    0xFF000000, 0xFF000000, 0x7F123456, 0xFFFFFFFF,
};

TEST(TgaImage, DecodesEachKind) {
    for (uint32_t bits : {24u, 32u})
        for (bool runLength : {false, true})
            for (bool top : {false, true}) {
                const std::vector<uint8_t> file = MakeTga(4, 3, kPixels, bits, runLength, top);
                CImage image;
                ASSERT_TRUE(DecodeTga(file.data(), file.size(), image))
                    << bits << " bits, rle " << runLength << ", top " << top;
                ASSERT_EQ(image.width, 4u);
                ASSERT_EQ(image.height, 3u);
                EXPECT_EQ(image.hasAlpha, bits == 32);
                for (size_t i = 0; i < kPixels.size(); i++) {
                    // A 24-bit file has no alpha to give back, so the decoder fills in 0xFF:
                    // 0x00778899 is expected as 0xFF778899.
                    const uint32_t expected = bits == 32 ? kPixels[i] : (kPixels[i] | 0xFF000000);
                    EXPECT_EQ(image.pixels[i], expected)
                        << "pixel " << i << ", " << bits << " bits, rle " << runLength << ", top " << top;
                }
            }
}

TEST(TgaImage, MirrorsRightToLeftRowsAndSkipsIdAndColourMap) {
    std::vector<uint8_t> file = MakeTga(2, 1, {0xFF0000AA, 0xFF0000BB}, 32);
    // Byte 17 is the image descriptor. Setting this bit leaves the stored bytes alone and changes
    // how they are read, so the two pixels swap.
    file[17] |= 0x10;  // right-to-left
    CImage image;
    ASSERT_TRUE(DecodeTga(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels[0], 0xFF0000BBu);
    EXPECT_EQ(image.pixels[1], 0xFF0000AAu);

    // An image id of 3 bytes and a colour map of 2 entries of 24 bits come before the pixels.
    file = MakeTga(1, 1, {0xFF010203}, 24);
    // These bytes are the id length, the colour map flag, the low byte of the entry count and the
    // bits per entry.
    file[0] = 3;
    file[1] = 1;
    file[5] = 2;
    file[7] = 24;
    // 3 id bytes plus 2 entries of 3 bytes make 9, placed right after the 18-byte header. If
    // either part were not skipped, the pixel would pick up the 0xEE filler.
    file.insert(file.begin() + 18, 9, 0xEE);
    ASSERT_TRUE(DecodeTga(file.data(), file.size(), image));
    EXPECT_EQ(image.pixels[0], 0xFF010203u);
}

TEST(TgaImage, RefusesWhatItCannotReadSafely) {
    const std::vector<uint8_t> good = MakeTga(4, 3, kPixels, 32, true);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 17)});
    // Losing the last byte leaves a whole header and a broken final packet, so the fault shows up
    // in the middle of decoding.
    cases.push_back({"run-length data cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> raw = MakeTga(4, 3, kPixels, 24);
    raw.pop_back();
    cases.push_back({"raw data cut", raw});
    // One packet of 128 equal pixels into a 4 x 3 picture.
    std::vector<uint8_t> overrun(good.begin(), good.begin() + 18);
    // In 0xFF the top bit marks a run and the low seven bits hold the length less one, so 127
    // means 128 pixels where the picture has room for 12. The four bytes after it are the pixel.
    for (uint8_t b : {0xFF, 1, 2, 3, 4})
        overrun.push_back(b);
    cases.push_back({"packet past the picture", overrun});
    // The types that do decode are 2 for raw and 10 for run-length true colour, so these near
    // values must be refused.
    for (uint8_t type : {0, 1, 3, 9, 11}) {
        std::vector<uint8_t> other = good;
        other[2] = type;
        cases.push_back({"unsupported type", other});
    }
    std::vector<uint8_t> sixteen = good;
    sixteen[16] = 16;
    cases.push_back({"16 bits", sixteen});
    std::vector<uint8_t> empty = MakeTga(1, 1, {0}, 32);
    empty[12] = 0;
    cases.push_back({"width 0", empty});
    std::vector<uint8_t> huge = MakeTga(1, 1, {0}, 32);
    // Sizes are little-endian: low byte 0x20 and high byte 0x4E.
    huge[12] = 0x20;  // 20000 = 0x4E20
    huge[13] = 0x4E;
    huge[14] = 0x20;
    huge[15] = 0x4E;
    cases.push_back({"20000 x 20000", huge});
    std::vector<uint8_t> idPastEnd = MakeTga(1, 1, {0}, 32);
    // The file has 18 header bytes and 4 of pixels, so skipping 200 id bytes would land far behind
    // its end.
    idPastEnd[0] = 200;
    cases.push_back({"image id past the end", idPastEnd});

    for (const Case& c : cases) {
        CImage image;
        EXPECT_FALSE(DecodeTga(c.bytes.data(), c.bytes.size(), image)) << c.what;
        // A refusal must also leave no partly decoded pixels behind, even where it comes after
        // some packets were read.
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
    CImage image;
    EXPECT_FALSE(DecodeTga(nullptr, 0, image));
}

TEST(TgaImage, APictureThatCannotFitInTheFileIsRefusedAtOnce) {
    // Header-only files that claim the largest picture: refused without a
    // gigabyte taken for the pixels first.
    for (uint8_t type : {2, 10}) {
        std::vector<uint8_t> header = MakeTga(1, 1, {0}, 32, type == 10);
        // Just the header stays, with type 2 or 10 as MakeTga wrote it; 0x4000 in each size field
        // is 16384. At 4 bytes a pixel that would be 1 GiB.
        header.resize(18);
        header[12] = 0x00;  // 16384 x 16384
        header[13] = 0x40;
        header[14] = 0x00;
        header[15] = 0x40;
        CImage image;
        EXPECT_FALSE(DecodeTga(header.data(), header.size(), image)) << "type " << int(type);
    }
    // The least a run-length picture can take: one 5-byte packet per 128
    // pixels. Exactly that decodes; a byte less is refused.
    std::vector<uint32_t> wide(16384, 0xFF336699);
    const std::vector<uint8_t> packed = MakeTga(16384, 1, wide, 32, true);
    // 16384 / 128 = 128 packets of 5 bytes, so 640 bytes after the header. The check makes sure
    // that the file really is the smallest one before a byte is taken away.
    ASSERT_EQ(packed.size(), 18u + 128u * 5u);
    CImage image;
    ASSERT_TRUE(DecodeTga(packed.data(), packed.size(), image));
    EXPECT_EQ(image.pixels, wide);
    EXPECT_FALSE(DecodeTga(packed.data(), packed.size() - 1, image));
    // Raw pixels: every one stored.
    const std::vector<uint8_t> raw = MakeTga(300, 2, std::vector<uint32_t>(600, 7), 24);
    EXPECT_TRUE(DecodeTga(raw.data(), raw.size(), image));
    EXPECT_FALSE(DecodeTga(raw.data(), raw.size() - 1, image));
}

TEST(Image, HalvingAveragesEachBlockWithRounding) {
    CImage image;
    image.width = 3;
    image.height = 3;
    // With odd sizes the last column and row have no partner and are dropped. They are white here,
    // so reading them would show in the result.
    image.pixels = {0x00000000, 0x04000001, 0xFFFFFFFF,  //
                    0x00000002, 0x00000001, 0xFFFFFFFF,  //
                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const CImage half = HalveImage(image);
    ASSERT_EQ(half.width, 1u);
    ASSERT_EQ(half.height, 1u);
    // Blue (0 + 1 + 2 + 1) / 4 = 1; alpha (0 + 4 + 0 + 0) / 4 = 1.
    EXPECT_EQ(half.pixels[0], 0x01000001u);

    // With a height of 1 there is no second row to read: the height stays 1 and the average is
    // taken over pairs.
    image.width = 4;
    image.height = 1;
    image.pixels = {0x00000001, 0x00000002, 0x000000FF, 0x000000FF};
    const CImage row = HalveImage(image);
    ASSERT_EQ(row.width, 2u);
    ASSERT_EQ(row.height, 1u);
    EXPECT_EQ(row.pixels[0], 0x00000002u) << "(1 + 2) / 2 rounds up";
    EXPECT_EQ(row.pixels[1], 0x000000FFu);
}

}  // namespace
