/*
 * Checks the byte layout that the writer produces and how the reader takes it apart again. Most
 * tests write values, hand the bytes to a reader and read them in the same order, since the format
 * carries no type marks. A read that asks for too much leaves its output alone and puts the reader
 * in a failed state that lasts until a seek. Texts carry a 32-bit count in front, and the tests
 * cover counts larger than the field or the data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST(ByteWriterTest, WordsAreLittleEndianAndFloatsKeepTheirBits) {
    ByteWriter writer;
    writer.WriteU8(0xAB);
    writer.WriteU16(0x0102);
    writer.WriteU32(0x01020304);
    writer.WriteI32(-2);
    writer.WriteU64(0x0102030405060708ull);
    writer.WriteF32(1.0f);
    writer.WriteCountedText("ab");
    // -2 is stored as FE FF FF FF and 1.0f as its bit pattern 0x3F800000, low byte first. The text
    // has a four-byte count and no terminator.
    const Bytes expected = {0xAB, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                            0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80,
                            0x3F, 0x02, 0x00, 0x00, 0x00, 'a',  'b'};
    EXPECT_EQ(writer.GetBytes(), expected);
    // Taking the bytes empties the writer, so GetBytes has to be checked first.
    EXPECT_EQ(writer.TakeBytes(), expected);
    EXPECT_EQ(writer.GetSize(), 0u);
}

TEST(ByteReaderTest, ReadsBackWhatTheWriterWrote) {
    ByteWriter writer;
    writer.WriteU8(7);
    writer.WriteU16(65535);
    writer.WriteU32(4000000000u);
    writer.WriteI32(-123456);
    writer.WriteU64(0xFEDCBA9876543210ull);
    // Negative zero and NaN show that the bits survive: -0.0f compares equal to 0.0f and NaN to
    // nothing, so they are checked with signbit and isnan.
    writer.WriteF32(-0.0f);
    writer.WriteF32(std::numeric_limits<float>::quiet_NaN());
    writer.WriteBytes("xyz", 3);

    ByteReader reader(writer.GetBytes());
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    uint64_t u64;
    float negativeZero, nan;
    char text[3];
    // The && chain keeps the reads in writing order and stops at the first failure, before the
    // uninitialized variables are looked at.
    ASSERT_TRUE(reader.ReadU8(u8) && reader.ReadU16(u16) && reader.ReadU32(u32) && reader.ReadI32(i32) &&
                reader.ReadU64(u64) && reader.ReadF32(negativeZero) && reader.ReadF32(nan) &&
                reader.ReadBytes(text, 3));
    EXPECT_EQ(u8, 7);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
    EXPECT_TRUE(std::signbit(negativeZero) && negativeZero == 0.0f);
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(std::memcmp(text, "xyz", 3), 0);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_FALSE(reader.HasFailed());
}

TEST(ByteReaderTest, AReadPastTheEndChangesNothingAndEveryLaterReadFailsUntilASeek) {
    const Bytes bytes = {1, 0, 0, 0, 2, 0};
    ByteReader reader(bytes);
    uint32_t value = 99;
    ASSERT_TRUE(reader.ReadU32(value));
    EXPECT_EQ(value, 1u);

    value = 99;
    EXPECT_FALSE(reader.ReadU32(value));  // two bytes left, four asked
    EXPECT_EQ(value, 99u);
    EXPECT_TRUE(reader.HasFailed());
    // Two bytes are still unread, but a failed reader counts as being at its end, so a loop that
    // runs until the end stops.
    EXPECT_TRUE(reader.IsAtEnd());
    uint8_t byte = 5;
    // One byte would fit in what is left; it is the earlier failure that refuses it.
    EXPECT_FALSE(reader.ReadU8(byte));
    EXPECT_EQ(byte, 5);

    // Seeking clears the failure, and position 4 holds 02 00, which reads as 2.
    reader.Seek(4);
    EXPECT_FALSE(reader.HasFailed());
    uint16_t half;
    ASSERT_TRUE(reader.ReadU16(half));
    EXPECT_EQ(half, 2);

    reader.Seek(1000);  // clamped to the size
    EXPECT_EQ(reader.GetPosition(), bytes.size());
}

TEST(ByteReaderTest, CountedTextIsCutToItsFieldAndTheReaderKeepsItsPlace) {
    ByteWriter writer;
    writer.WriteCountedText("abcdefgh");
    writer.WriteCountedText("");
    writer.WriteU32(0xCAFE);
    ByteReader reader(writer.GetBytes());

    char field[4];
    std::memset(field, 'z', sizeof field);
    ASSERT_TRUE(reader.ReadCountedText(field));
    // Three characters and the terminator fill the field of four, but all eight characters are
    // consumed.
    EXPECT_STREQ(field, "abc");
    ASSERT_TRUE(reader.ReadCountedText(field));
    EXPECT_STREQ(field, "");
    uint32_t after;
    // This value is found only if the reader skipped the cut-off "defgh" and took nothing beyond
    // the count for the empty text.
    ASSERT_TRUE(reader.ReadU32(after));
    EXPECT_EQ(after, 0xCAFEu);
}

TEST(ByteReaderTest, ACountBeyondTheBytesFailsWithoutTouchingTheOutput) {
    ByteWriter writer;
    // A count this large makes a 32-bit sum of position and count wrap: 4 + 0xFFFFFFFF is 3, which
    // would seem to fit. Three bytes really follow.
    writer.WriteU32(0xFFFFFFFF);
    writer.WriteBytes("abc", 3);
    const Bytes bytes = writer.GetBytes();

    struct Case {
        const char* what;
        // Returns true when something went wrong: the read succeeded, or it failed but altered its
        // output.
        bool (*read)(ByteReader&);
    };
    const Case cases[] = {
        {"text", [](ByteReader& r) {
             char field[8] = "keep";
             const bool ok = r.ReadCountedText(field);
             return ok || std::strcmp(field, "keep") != 0;
         }},
        {"skip", [](ByteReader& r) { return r.SkipCountedBytes(); }},
        {"block", [](ByteReader& r) {
             uint32_t count;
             std::vector<uint8_t> block = {1, 2};
             const bool ok = r.ReadU32(count) && r.ReadBlock(block, count);
             return ok || block != std::vector<uint8_t>{1, 2};
         }},
        {"string", [](ByteReader& r) {
             uint32_t count;
             std::string text = "keep";
             const bool ok = r.ReadU32(count) && r.ReadString(text, count);
             return ok || text != "keep";
         }},
    };
    for (const Case& c : cases) {
        // A failure sticks to its reader, so each case needs a new one.
        ByteReader reader(bytes);
        EXPECT_FALSE(c.read(reader)) << c.what;
        EXPECT_TRUE(reader.HasFailed()) << c.what;
    }
}

TEST(ByteReaderTest, AnEmptyOrNullBlockFailsEveryRead) {
    ByteReader empty;
    ByteReader null(nullptr, 100);
    for (ByteReader* reader : {&empty, &null}) {
        EXPECT_EQ(reader->GetSize(), 0u);
        EXPECT_TRUE(reader->IsAtEnd());
        uint8_t byte;
        EXPECT_FALSE(reader->ReadU8(byte));
        EXPECT_TRUE(reader->Skip(0) == false);  // failed stays failed
    }
    ByteReader fresh;
    // Without an earlier failure, a request for zero bytes succeeds even on an empty reader and
    // with a null destination.
    EXPECT_TRUE(fresh.Skip(0));
    EXPECT_TRUE(fresh.ReadBytes(nullptr, 0));
}

TEST(ByteWriterTest, AFieldIsWrittenUpToItsTerminatorAndNeverPastItsLastByte) {
    const char terminated[6] = {'a', 'b', '\0', 'z', 'z', 'z'};
    const char full[4] = {'w', 'x', 'y', 'z'};
    ByteWriter writer;
    writer.WriteFieldText(terminated);
    writer.WriteFieldText(full);
    // The second field has no terminator, so its last byte is left out and the count is 3. A
    // reader with a field of the same size can then hold the text and its terminator.
    const Bytes expected = {2, 0, 0, 0, 'a', 'b', 3, 0, 0, 0, 'w', 'x', 'y'};
    EXPECT_EQ(writer.GetBytes(), expected);

    ByteReader reader(writer.GetBytes());
    char back[4];
    ASSERT_TRUE(reader.ReadCountedText(back) && reader.ReadCountedText(back));
    EXPECT_STREQ(back, "wxy");
}
