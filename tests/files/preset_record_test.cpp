/*
 * Builds preset records as raw bytes, reads them with ReadPresetRecord at a chosen file version,
 * and checks both the fields and where the reader stops. The stop matters as much as the fields:
 * the record states no total length, so one word too many or too few shifts whatever comes next.
 * The tests therefore put a marker word behind the record or ask that the reader be at its end.
 * Version 7 decides how the names are stored, versions 26 and 28 together with the type what
 * trails the property block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "elements/element_types.h"
#include "files/preset_record.h"
#include "tests/files/record_bytes.h"

namespace {

constexpr uint32_t kBallType = 38;     // a type with a holder element
constexpr uint32_t kSpawnType = 0;     // the player spawn: no holder

}  // namespace

TEST(PresetRecordTest, ExtraRecordsByVersionAndHolder) {
    const Bytes block = {1, 0, 0, 0, 9, 9, 9, 9};
    struct Case {
        const char* what;
        int32_t version;
        uint32_t type;
        Bytes tail;  // what follows the property block
    };
    const Case cases[] = {
        {"before version 26 nothing", 25, kBallType, {}},
        {"versions 26 and 27 a count only", 27, kBallType, RecordBytes().U(0).bytes()},
        {"from version 28 byte count and count", 28, kBallType, RecordBytes().U(0).U(0).bytes()},
        {"stored records are read past", 64, kBallType, RecordBytes().U(64).U(2).Raw(Bytes(64, 5).data(), 64).bytes()},
        {"no holder, no extra records", 64, kSpawnType, {}},
    };
    for (const Case& c : cases) {
        RecordBytes words;
        // The id travels as an unsigned word: -7 goes out as 0xFFFFFFF9 and must come back signed.
        words.U(uint32_t(-7)).Text("Red Ball").Text("Ball").U(1).U(c.type).U(uint32_t(block.size()));
        words.Raw(block.data(), block.size()).Raw(c.tail.data(), c.tail.size()).U(0xF00D);
        const Bytes bytes = words.bytes();
        ByteReader reader(bytes);
        PresetRecord record;
        ASSERT_TRUE(ReadPresetRecord(reader, c.version, record)) << c.what;
        EXPECT_EQ(record.id, -7) << c.what;
        EXPECT_STREQ(record.name, "Red Ball") << c.what;
        EXPECT_STREQ(record.baseName, "Ball") << c.what;
        EXPECT_EQ(record.builtIn, 1u) << c.what;
        EXPECT_EQ(record.elementType, c.type) << c.what;
        EXPECT_EQ(record.propertyBlock, block) << c.what;
        // The marker is found only if exactly the tail was consumed: in the version 64 ball case
        // that is two words and the 64 bytes they announce.
        uint32_t next;
        ASSERT_TRUE(reader.ReadU32(next)) << c.what;
        EXPECT_EQ(next, 0xF00Du) << c.what;
    }
}

TEST(PresetRecordTest, BeforeVersion7TheNameIsAFixedFieldWithoutABase) {
    char name[kPresetNameSize];
    std::memset(name, 'w', sizeof name);  // no terminator in the file
    // No base name stands between the fixed name and the built-in word, and the last 0 is an empty
    // property block.
    const Bytes bytes = RecordBytes().U(3).Raw(name, sizeof name).U(0).U(kSpawnType).U(0).bytes();
    ByteReader reader(bytes);
    PresetRecord record;
    ASSERT_TRUE(ReadPresetRecord(reader, 6, record));
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(std::string(record.name), std::string(31, 'w'));
    EXPECT_STREQ(record.baseName, "");
}

TEST(PresetRecordTest, ANameLongerThanTheFieldIsCut) {
    // Of the 50 stored characters 31 are kept, and the other 19 must still be read past, or the 77
    // at the end would not be found.
    const Bytes bytes = RecordBytes().U(2).Text(std::string(50, 'n')).Text("").U(0).U(kSpawnType).U(0).U(77).bytes();
    ByteReader reader(bytes);
    PresetRecord record;
    ASSERT_TRUE(ReadPresetRecord(reader, 64, record));
    EXPECT_EQ(std::string(record.name), std::string(31, 'n'));
    uint32_t next;
    ASSERT_TRUE(reader.ReadU32(next));
    EXPECT_EQ(next, 77u);
}

TEST(PresetRecordTest, RoundTrip) {
    // Types 38 and 15 have a holder, 0 and 14 have none, so the writer must add the extra words
    // for the first two alone.
    for (uint32_t type : {kSpawnType, kBallType, 15u, 14u}) {
        PresetRecord record;
        record.id = 5;
        std::strcpy(record.name, "Wall A");
        std::strcpy(record.baseName, "Wall");
        record.elementType = type;
        record.propertyBlock = {2, 0, 0, 0, 1, 2, 3, 4};
        ByteWriter writer;
        WritePresetRecord(writer, record);
        ByteReader reader(writer.GetBytes());
        PresetRecord back;
        ASSERT_TRUE(ReadPresetRecord(reader, 64, back)) << type;
        EXPECT_TRUE(reader.IsAtEnd()) << type;
        EXPECT_EQ(back.id, 5);
        EXPECT_STREQ(back.baseName, "Wall");
        EXPECT_EQ(back.propertyBlock, record.propertyBlock);
    }
}

TEST(PresetRecordTest, HolderTypesAreThoseTheFactoryOrTheWallBuild) {
    for (uint32_t type = 0; type < 45; ++type) {
        const bool holder = type == 8 || type == 15 || (type >= 19 && type <= 24) || (type >= 31 && type <= 39);
        EXPECT_EQ(PresetTypeHasHolder(type), holder) << type;
    }
}
