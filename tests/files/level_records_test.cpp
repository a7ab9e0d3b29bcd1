/*
 * Checks the binary layout of level file records by feeding hand-built byte strings to the readers
 * and comparing the writers' output with bytes built the same way. The version passed to a reader
 * decides which fields it expects, so the tables put cases on both sides of a version where a
 * layout changes. A reader fills a record and returns false when the bytes run out; a writer
 * appends to a ByteWriter whose bytes a ByteReader takes. Positions take an optional origin, which
 * both directions add. The last test chains header and sections into one file and walks it by tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "tests/files/record_bytes.h"

namespace {

// The three values differ and none is zero, so a result shows which axes of the origin were added
// and how often.
const Vec3 kOrigin = {100.0f, -50.0f, 7.0f};

}  // namespace

// Tags 7, 8 and 9 are sections without a stored count: the tag is followed directly by one record.
// A reader that expected a count there would take the record's first word for it.
TEST(LevelSectionsTest, TagsAndCounts) {
    for (uint32_t tag = 0; tag < 45; ++tag) {
        const bool section = (tag >= 1 && tag <= 9) || tag == 19;
        const bool counted = (tag >= 1 && tag <= 6) || tag == 19;
        EXPECT_EQ(IsLevelSectionTag(tag), section) << tag;
        EXPECT_EQ(LevelSectionHasCount(tag), counted) << tag;
    }
    ByteWriter writer;
    WriteSectionStart(writer, kSectionDoors, 3);
    WriteSectionStart(writer, kSectionIdCounters);
    EXPECT_EQ(writer.GetBytes(), RecordBytes().U(6).U(3).U(7).bytes());

    // The reader is given 6 of the 8 bytes: one whole tag and half of the next. The half tag must
    // come back as kTagReadFailed, not as a number made from two bytes.
    const Bytes tagThenHalf = RecordBytes().U(4).U(0).bytes();
    ByteReader reader(tagThenHalf.data(), 6);
    EXPECT_EQ(ReadSectionTag(reader), 4u);
    EXPECT_EQ(ReadSectionTag(reader), kTagReadFailed);
}

// Version 2 adds the player id after the slot. Versions 32 to 46 carry one more word after the
// position, which the reader drops, and version 42 adds the colour index and name behind it. From
// 47 on the extra word is gone, so colour follows y directly.
TEST(PlayerStartRecordTest, LayoutsByVersion) {
    struct Case {
        int32_t version;
        Bytes bytes;
        uint32_t playerId;
        uint32_t colorIndex;
        const char* name;
    };
    const Case cases[] = {
        {1, RecordBytes().U(3).F(10).F(20).bytes(), 0, 0, ""},
        {2, RecordBytes().U(3).U(9).F(10).F(20).bytes(), 9, 0, ""},
        {31, RecordBytes().U(3).U(9).F(10).F(20).bytes(), 9, 0, ""},
        {32, RecordBytes().U(3).U(9).F(10).F(20).U(0xDEAD).bytes(), 9, 0, ""},
        {41, RecordBytes().U(3).U(9).F(10).F(20).U(0xDEAD).bytes(), 9, 0, ""},
        {42, RecordBytes().U(3).U(9).F(10).F(20).U(0xDEAD).U(2).TextZ("Ann").bytes(), 9, 2, "Ann"},
        {46, RecordBytes().U(3).U(9).F(10).F(20).U(0xDEAD).U(2).TextZ("Ann").bytes(), 9, 2, "Ann"},
        {47, RecordBytes().U(3).U(9).F(10).F(20).U(2).TextZ("Ann").bytes(), 9, 2, "Ann"},
        {64, RecordBytes().U(3).U(9).F(10).F(20).U(2).TextZ("Ann").bytes(), 9, 2, "Ann"},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.bytes);
        PlayerStartRecord record;
        ASSERT_TRUE(ReadPlayerStartRecord(reader, c.version, nullptr, record)) << c.version;
        // For versions 32 and 41 the dropped word is the last thing in the record, so no field
        // would look wrong if it were left unread; only this check notices.
        EXPECT_TRUE(reader.IsAtEnd()) << c.version;
        EXPECT_EQ(record.slot, 3u) << c.version;
        EXPECT_EQ(record.playerId, c.playerId) << c.version;
        EXPECT_EQ(record.x, 10.0f) << c.version;
        EXPECT_EQ(record.y, 20.0f) << c.version;
        EXPECT_EQ(record.colorIndex, c.colorIndex) << c.version;
        EXPECT_STREQ(record.name, c.name) << c.version;
    }
}

TEST(PlayerStartRecordTest, WritesTheNameWithItsTerminatorAndTheOrigin) {
    PlayerStartRecord record;
    record.slot = 1;
    record.playerId = 5;
    record.x = 1.5f;
    record.y = -2.0f;
    record.colorIndex = 3;
    std::strcpy(record.name, "Bea");
    ByteWriter writer;
    // The origin is added on writing: 1.5 + 100 = 101.5 and -2 - 50 = -52.
    WritePlayerStartRecord(writer, record, &kOrigin);
    EXPECT_EQ(writer.GetBytes(), RecordBytes().U(1).U(5).F(101.5f).F(-52.0f).U(3).TextZ("Bea").bytes());

    ByteReader reader(writer.GetBytes());
    PlayerStartRecord back;
    // Reading adds the same origin again instead of taking it off, so x becomes 101.5 + 100 =
    // 201.5 and y becomes -52 - 50 = -102. To get the original position back, a caller must not
    // pass the same origin both ways.
    ASSERT_TRUE(ReadPlayerStartRecord(reader, kLevelFileVersion, &kOrigin, back));
    EXPECT_EQ(back.x, 201.5f);
    EXPECT_EQ(back.y, -102.0f);
    EXPECT_STREQ(back.name, "Bea");
}

TEST(PlayerStartRecordTest, ALongStoredNameIsCutAndTheNextRecordStillReads) {
    // Longer than the record's name can hold: 63 characters are kept, and the 37 left over must
    // still be consumed, or the second record would start in the middle of the first name.
    const std::string longName(100, 'q');
    const Bytes bytes =
        RecordBytes().U(0).U(1).F(0).F(0).U(0).TextZ(longName).U(1).U(2).F(0).F(0).U(0).TextZ("B").bytes();
    ByteReader reader(bytes);
    PlayerStartRecord first, second;
    ASSERT_TRUE(ReadPlayerStartRecord(reader, 64, nullptr, first));
    ASSERT_TRUE(ReadPlayerStartRecord(reader, 64, nullptr, second));
    EXPECT_EQ(std::string(first.name), std::string(63, 'q'));
    EXPECT_EQ(second.playerId, 2u);
    EXPECT_STREQ(second.name, "B");
}

// Version 4 adds the text between the input id and the block size, and version 25 adds the angle
// in front of the spawner id. Older records get a quarter turn, 1.5707964, as their angle.
TEST(ElementRecordTest, LayoutsByVersion) {
    // Eight bytes, matching the U(8) that ends the bytes of the cases below; that last word is the
    // size of the property block that follows it.
    const Bytes block = {4, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int32_t version;
        Bytes bytes;
        float angle;
        const char* text;
    };
    const Case cases[] = {
        {3, RecordBytes().U(12).U(4).F(1).F(2).U(6).U(8).U(8).bytes(), 1.5707964f, ""},
        {4, RecordBytes().U(12).U(4).F(1).F(2).U(6).U(8).Text("hello").U(8).bytes(), 1.5707964f, "hello"},
        {24, RecordBytes().U(12).U(4).F(1).F(2).U(6).U(8).Text("hello").U(8).bytes(), 1.5707964f, "hello"},
        {25, RecordBytes().U(12).U(4).F(1).F(2).F(0.25f).U(6).U(8).Text("hello").U(8).bytes(), 0.25f, "hello"},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        bytes.insert(bytes.end(), block.begin(), block.end());
        ByteReader reader(bytes);
        ElementRecord record;
        // Stale values set on purpose, here and in readBlock, to show that the reader resets the
        // record and replaces the block's contents rather than adding to them.
        record.spawnCount = 9;
        std::vector<uint8_t> readBlock = {7};
        ASSERT_TRUE(ReadElementRecord(reader, c.version, nullptr, record, &readBlock)) << c.version;
        EXPECT_TRUE(reader.IsAtEnd()) << c.version;
        EXPECT_EQ(record.elementId, 12u);
        EXPECT_EQ(record.presetId, 4u);
        EXPECT_EQ(record.position.x, 1.0f);
        EXPECT_EQ(record.position.y, 2.0f);
        // The file stores only x and y for an element. Height comes from the origin, and is 0 when
        // there is none.
        EXPECT_EQ(record.position.z, 0.0f);
        EXPECT_EQ(record.angle, c.angle) << c.version;
        EXPECT_EQ(record.spawnerId, 6u);
        EXPECT_EQ(record.inputId, 8u);
        EXPECT_STREQ(record.text, c.text) << c.version;
        EXPECT_EQ(record.propertyDataSize, 8u);
        EXPECT_EQ(readBlock, block);
        // A fresh record: nothing of the old one is left, hostility unknown.
        EXPECT_EQ(record.spawnCount, 0u);
        EXPECT_EQ(record.hostile, -1);
        EXPECT_TRUE(record.propertyTexts.empty());
    }
}

// The origin goes in twice for x and y, once on writing and once on reading: 10 + 100 + 100 = 210
// and 20 - 50 - 50 = -80. Since z is not stored, only the reader's addition shows, giving 7.
TEST(ElementRecordTest, RoundTripWithAnOrigin) {
    ElementRecord record;
    record.elementId = 40;
    record.presetId = 3;
    record.position = {10.0f, 20.0f, 0.0f};
    record.angle = 3.0f;
    record.spawnerId = 2;
    record.inputId = 17;
    std::memset(record.text, 't', sizeof record.text);  // no terminator: 63 are written
    const Bytes block = {1, 2, 3};

    ByteWriter writer;
    WriteElementRecord(writer, record, block, &kOrigin);
    ByteReader reader(writer.GetBytes());
    ElementRecord back;
    ASSERT_TRUE(ReadElementRecord(reader, kLevelFileVersion, &kOrigin, back, nullptr));
    EXPECT_TRUE(reader.IsAtEnd());  // the block was skipped
    EXPECT_EQ(back.position.x, 210.0f);
    EXPECT_EQ(back.position.y, -80.0f);
    EXPECT_EQ(back.position.z, 7.0f);
    EXPECT_EQ(back.angle, 3.0f);
    EXPECT_EQ(back.elementId, 40u);
    EXPECT_EQ(back.presetId, 3u);
    EXPECT_EQ(back.spawnerId, 2u);
    EXPECT_EQ(back.inputId, 17u);
    EXPECT_EQ(std::string(back.text), std::string(63, 't'));
    // The size is reported even though no vector was passed to receive the block. It comes from
    // the block handed to the writer, as the test never sets it on the record.
    EXPECT_EQ(back.propertyDataSize, 3u);
}

TEST(ElementRecordTest, ARecordThatEndsEarlyFailsAndKeepsWhatWasRead) {
    // Ends with a block size of 100 but no block bytes, so even the uncut record is incomplete.
    const Bytes whole = RecordBytes().U(12).U(4).F(1).F(2).F(0.5f).U(6).U(8).Text("abc").U(100).bytes();
    for (size_t cut = 0; cut < whole.size() + 8; ++cut) {
        Bytes bytes = whole;
        // Once cut passes the full size, min keeps the whole record. Those last rounds test the
        // missing block alone, which must fail without leaving a partly filled vector.
        bytes.resize(std::min(cut, whole.size()));
        ByteReader reader(bytes);
        ElementRecord record;
        std::vector<uint8_t> block;
        EXPECT_FALSE(ReadElementRecord(reader, 64, nullptr, record, &block)) << cut;
        EXPECT_TRUE(block.empty()) << cut;
        // Element id and preset id take the first 8 bytes. From there on the preset id has been
        // read and must survive a later failure, so a caller can still tell which preset the
        // broken record named.
        if (cut >= 8) {
            EXPECT_EQ(record.presetId, 4u) << cut;
        }
    }
}

// Version 33 puts the hull id in front of the preset id, and version 34 appends a counted list of
// linked hull ids after the nodes. A record without a stored id gets kHullIdUnset, which the
// writer later replaces.
TEST(HullRecordTest, LayoutsByVersion) {
    struct Case {
        int32_t version;
        Bytes bytes;
        int32_t id;
        std::vector<uint32_t> links;
    };
    const Case cases[] = {
        {32, RecordBytes().U(5).U(2).U(1).F(1).F(2).U(2).F(3).F(4).bytes(), kHullIdUnset, {}},
        {33, RecordBytes().U(77).U(5).U(2).U(1).F(1).F(2).U(2).F(3).F(4).bytes(), 77, {}},
        {34, RecordBytes().U(77).U(5).U(2).U(1).F(1).F(2).U(2).F(3).F(4).U(2).U(8).U(9).bytes(), 77, {8, 9}},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.bytes);
        HullRecord record;
        ASSERT_TRUE(ReadHullRecord(reader, c.version, &kOrigin, record)) << c.version;
        EXPECT_TRUE(reader.IsAtEnd()) << c.version;
        EXPECT_EQ(record.id, c.id) << c.version;
        EXPECT_EQ(record.presetId, 5u);
        ASSERT_EQ(record.nodes.size(), 2u);
        EXPECT_EQ(record.nodes[1].id, 2u);
        // For the second node, 3 + 100 = 103 and 4 - 50 = -46. A node has no height, so the
        // origin's z has nowhere to go.
        EXPECT_EQ(record.nodes[1].x, 103.0f);  // only x and y of the origin
        EXPECT_EQ(record.nodes[1].y, -46.0f);
        EXPECT_EQ(record.linkedHullIds, c.links) << c.version;
    }
}

// Writing changes its arguments: an unset hull raises counters.hull from 6 to 7 and takes 7 as its
// id. Hulls must therefore be written before the id counters, or the stored counter would lag
// behind the ids in use.
TEST(HullRecordTest, TheWriterGivesAnUnsetHullTheNextId) {
    HullRecord hull;
    hull.presetId = 2;
    hull.nodes = {{1, 0.0f, 0.0f}, {2, 10.0f, 0.0f}, {3, 0.0f, 10.0f}};
    hull.linkedHullIds = {4};
    LevelIdCounters counters;
    counters.hull = 6;

    ByteWriter writer;
    WriteHullRecord(writer, hull, nullptr, counters);
    EXPECT_EQ(hull.id, 7);
    EXPECT_EQ(counters.hull, 7u);
    WriteHullRecord(writer, hull, nullptr, counters);  // now set: kept
    EXPECT_EQ(counters.hull, 7u);

    ByteReader reader(writer.GetBytes());
    HullRecord first, second;
    ASSERT_TRUE(ReadHullRecord(reader, 64, nullptr, first));
    ASSERT_TRUE(ReadHullRecord(reader, 64, nullptr, second));
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(second.nodes.size(), 3u);
    EXPECT_EQ(second.nodes[2].y, 10.0f);
    EXPECT_EQ(second.linkedHullIds, std::vector<uint32_t>{4});
}

TEST(HullRecordTest, HugeStoredCountsFailAtTheEndOfTheBytes) {
    // The first case claims 0xFFFFFFFF nodes and holds one; the second has no nodes, claims
    // 0xFFFFFFFF links and holds one.
    for (const Bytes& bytes : {RecordBytes().U(1).U(0).U(0xFFFFFFFF).U(1).F(0).F(0).bytes(),
                               RecordBytes().U(1).U(0).U(0).U(0xFFFFFFFF).U(3).bytes()}) {
        ByteReader reader(bytes);
        HullRecord record;
        EXPECT_FALSE(ReadHullRecord(reader, 64, nullptr, record));
        // The vectors may grow only as entries are really read. Reserving by the stored count
        // would ask for billions of entries before the missing bytes are noticed.
        EXPECT_LE(record.nodes.capacity(), 1u);
        EXPECT_LE(record.linkedHullIds.capacity(), 1u);
    }
}

TEST(DoorRecordTest, IdSensorThenAnchors) {
    DoorRecord door;
    door.id = 1;
    door.sensorId = 2;
    door.anchorA = 3;
    door.anchorB = 4;
    ByteWriter writer;
    WriteDoorRecord(writer, door);
    EXPECT_EQ(writer.GetBytes(), RecordBytes().U(1).U(2).U(3).U(4).bytes());
    ByteReader reader(writer.GetBytes());
    DoorRecord back;
    // Doors take neither a version nor an origin: the record is four words in one fixed layout,
    // and the anchors are ids, not positions.
    ASSERT_TRUE(ReadDoorRecord(reader, back));
    EXPECT_EQ(back.sensorId, 2u);
    EXPECT_EQ(back.anchorB, 4u);
}

// The hull counter sits second, between element and node. Version 32 has four words, so 1, 3, 4, 5
// fill element, node, sensor and door, and hull stays 0.
TEST(LevelIdCountersTest, TheHullCounterCameWithVersion33) {
    const Bytes oldBytes = RecordBytes().U(1).U(3).U(4).U(5).bytes();
    ByteReader old(oldBytes);
    LevelIdCounters counters;
    ASSERT_TRUE(ReadLevelIdCounters(old, 32, counters));
    EXPECT_TRUE(old.IsAtEnd());
    EXPECT_EQ(counters.element, 1u);
    EXPECT_EQ(counters.hull, 0u);
    EXPECT_EQ(counters.node, 3u);
    EXPECT_EQ(counters.sensor, 4u);
    EXPECT_EQ(counters.door, 5u);

    ByteWriter writer;
    WriteLevelIdCounters(writer, {1, 2, 3, 4, 5});
    EXPECT_EQ(writer.GetBytes(), RecordBytes().U(1).U(2).U(3).U(4).U(5).bytes());
    ByteReader current(writer.GetBytes());
    ASSERT_TRUE(ReadLevelIdCounters(current, 33, counters));
    EXPECT_EQ(counters.hull, 2u);
    EXPECT_EQ(counters.door, 5u);
}

// The two records are written back to back without tags, so they must be read in the same order;
// nothing in the bytes tells them apart.
TEST(EditorRecordsTest, GridAndCameraRoundTrip) {
    ByteWriter writer;
    WriteEditorGridRecord(writer, {3, 1, 0});
    WriteEditorCameraRecord(writer, {-12.5f, 40.0f, -900.0f});
    EXPECT_EQ(writer.GetBytes(), RecordBytes().U(3).U(1).U(0).F(-12.5f).F(40.0f).F(-900.0f).bytes());
    ByteReader reader(writer.GetBytes());
    EditorGridRecord grid;
    EditorCameraRecord camera;
    ASSERT_TRUE(ReadEditorGridRecord(reader, grid));
    ASSERT_TRUE(ReadEditorCameraRecord(reader, camera));
    EXPECT_EQ(grid.gridStepIndex, 3u);
    EXPECT_EQ(grid.snapping, 1u);
    EXPECT_EQ(camera.heightTarget, -900.0f);
}

TEST(LegacyBlocksTest, AreSkippedWholeOrFail) {
    // A count of 2, then two blocks, the second empty. The 99 behind them is a marker: reading it
    // back proves that the skip stopped exactly at the end of the last block.
    const Bytes bytes = RecordBytes().U(2).Text("abc").Text("").U(99).bytes();
    ByteReader reader(bytes);
    ASSERT_TRUE(SkipLegacyBlocks(reader));
    uint32_t after;
    ASSERT_TRUE(reader.ReadU32(after));
    EXPECT_EQ(after, 99u);

    // Claims 0xFFFFFFFF blocks but holds only two empty ones. The skip has to fail when the bytes
    // run out instead of trusting the count.
    const Bytes endlessBytes = RecordBytes().U(0xFFFFFFFF).U(0).U(0).bytes();
    ByteReader endless(endlessBytes);
    EXPECT_FALSE(SkipLegacyBlocks(endless));
}

TEST(LevelFileTest, AWholeFileReadsBackSectionBySection) {
    // As a save writes it: header, sensors, presets, player starts, elements,
    // hulls, doors, and in the editor grid, camera and id counters.
    LevelHeader header;
    header.version = kLevelFileVersion;
    ByteWriter writer;
    WriteLevelHeader("Level", writer, header, 0);
    // An empty section still writes its tag and a count of 0, so the loop below sees the tag but
    // reads no record for it.
    WriteSectionStart(writer, kSectionSensors, 0);
    WriteSectionStart(writer, kSectionPlayerStarts, 2);
    PlayerStartRecord start;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        start.slot = slot;
        WritePlayerStartRecord(writer, start, nullptr);
    }
    WriteSectionStart(writer, kSectionElements, 1);
    ElementRecord element;
    element.elementId = 9;
    WriteElementRecord(writer, element, {}, nullptr);
    LevelIdCounters counters;
    counters.element = 9;
    WriteSectionStart(writer, kSectionHulls, 1);
    HullRecord hull;
    hull.nodes = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}};
    // The hull has no id yet, so this raises counters.hull from 0 to 1. The id counters are
    // written last and thus store the new value.
    WriteHullRecord(writer, hull, nullptr, counters);
    WriteSectionStart(writer, kSectionDoors, 0);
    WriteSectionStart(writer, kSectionEditorGrid);
    WriteEditorGridRecord(writer, {2, 1, 1});
    WriteSectionStart(writer, kSectionEditorCamera);
    WriteEditorCameraRecord(writer, {0, 0, -700});
    WriteSectionStart(writer, kSectionIdCounters);
    WriteLevelIdCounters(writer, counters);

    ByteReader reader(writer.GetBytes());
    LevelHeader back;
    ReadLevelHeader(reader, back);
    std::vector<uint32_t> tags;
    uint32_t records = 0;
    // The loop ends at the first value that is not a section tag. At the end of the bytes that is
    // kTagReadFailed, so the end needs no check of its own.
    for (uint32_t tag = ReadSectionTag(reader); IsLevelSectionTag(tag); tag = ReadSectionTag(reader)) {
        tags.push_back(tag);
        // Sections without a stored count hold exactly one record.
        uint32_t count = 1;
        if (LevelSectionHasCount(tag)) {
            ASSERT_TRUE(reader.ReadU32(count));
        }
        for (uint32_t i = 0; i < count; ++i, ++records) {
            // Stays false for a tag without a case, so a record nobody reads fails the test.
            // Sensors and doors have no case and get by because their counts are 0.
            bool read = false;
            switch (tag) {
            case kSectionPlayerStarts: read = ReadPlayerStartRecord(reader, back.version, nullptr, start); break;
            case kSectionElements: read = ReadElementRecord(reader, back.version, nullptr, element, nullptr); break;
            case kSectionHulls: read = ReadHullRecord(reader, back.version, nullptr, hull); break;
            case kSectionEditorGrid: {
                EditorGridRecord grid;
                read = ReadEditorGridRecord(reader, grid);
                break;
            }
            case kSectionEditorCamera: {
                EditorCameraRecord camera;
                read = ReadEditorCameraRecord(reader, camera);
                break;
            }
            case kSectionIdCounters: read = ReadLevelIdCounters(reader, back.version, counters); break;
            }
            ASSERT_TRUE(read) << "section " << tag;
        }
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{5, 2, 3, 4, 6, 8, 9, 7}));
    // Two player starts, one element, one hull, and one each of grid, camera and id counters: 2 +
    // 1 + 1 + 3 = 7.
    EXPECT_EQ(records, 7u);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(hull.id, 1);
    EXPECT_EQ(counters.hull, 1u);
    EXPECT_EQ(counters.element, 9u);
}
