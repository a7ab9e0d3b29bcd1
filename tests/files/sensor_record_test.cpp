/*
 * Pins down the byte layout of sensor records, kind by kind and version by version. Most tests put
 * together a common start and the fields of one kind, pass them to ReadSensorRecord and check what
 * lands in the SensorRecord; others go through WriteSensorRecord first, or hold a record to its
 * limits with BoundSensorRecord. A record has no length of its own, so reading exactly to its end
 * is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "files/sensor_record.h"
#include "tests/files/record_bytes.h"

namespace {

// The record's start: type, id 4, position (1, 2) and, from version 3, a name.
RecordBytes Head(uint32_t type, int32_t version, std::string_view name = "gate") {
    // The defaults give every case the same start, so a case spells out just the fields of its
    // kind. The version must match the one passed to the reader, or the name would be taken for
    // the first field.
    RecordBytes words;
    words.U(type).U(4).F(1.0f).F(2.0f);
    if (version >= 3)
        words.Text(name);
    return words;
}

// Reads one record without an origin and insists that no byte is left over. The checks are EXPECT
// and not ASSERT because the function returns a value, so after a failure the caller still gets
// the record as far as it was filled.
SensorRecord ReadWhole(const Bytes& bytes, int32_t version) {
    ByteReader reader(bytes);
    SensorRecord record;
    EXPECT_TRUE(ReadSensorRecord(reader, version, nullptr, record));
    EXPECT_TRUE(reader.IsAtEnd()) << "type " << record.type << " version " << version;
    return record;
}

}  // namespace

TEST(SensorRecordTest, EveryKindRoundTripsInTheCurrentLayout) {
    // All kinds get the same full set of values, though each stores only some of them. What a kind
    // leaves out cannot come back, so the records are not compared whole: the one read back is
    // written again, and both byte strings must agree. A field swapped in the reader or the writer
    // alone shows up there.
    for (uint32_t type = 0; type < kSensorTypeCount; ++type) {
        SensorRecord record;
        record.type = type;
        record.id = 30 + type;
        record.x = -5.0f;
        record.y = 6.5f;
        record.name = "s" + std::to_string(type);
        // Shape 0 is the rectangle, the form that stores an angle; a circle leaves it out.
        record.shape = type == kSensorArea ? 0 : 1;
        record.halfWidth = 70.0f;
        record.halfHeight = 20.0f;
        record.radius = 90.0f;
        record.team = 3;
        record.angle = 0.5f;
        record.ticks = 120;
        record.alwaysOn = 0;
        record.loop = 1;
        record.initialOutput = 1;
        record.spawnerId = 8;
        record.mode = 2;
        record.initialState = 1;
        record.duration = 45;
        record.inputIds[0] = 11;
        record.inputIds[1] = 12;

        ByteWriter writer;
        WriteSensorRecord(writer, record, nullptr);
        const SensorRecord back = ReadWhole(writer.GetBytes(), kLevelFileVersion);
        ByteWriter again;
        WriteSensorRecord(again, back, nullptr);
        EXPECT_EQ(again.GetBytes(), writer.GetBytes()) << "type " << type;
        EXPECT_EQ(back.name, record.name);
        EXPECT_EQ(back.x, -5.0f);
    }
}

TEST(SensorRecordTest, ClassFieldsInTheirStoredOrder) {
    struct Case {
        const char* what;
        int32_t version;
        Bytes bytes;
        // A plain function pointer suffices, as the lambdas below capture nothing.
        void (*expect)(const SensorRecord&);
    };
    // Optional fields are told apart by version or by a field before them, never by a marker of
    // their own. A timer shows both: its input is stored only when the always-on word is 0, and
    // its last two words are missing in version 26. One wrong decision shifts all later fields,
    // which the check for the reader's end also catches.
    const Case cases[] = {
        {"player detector rectangle", 64, Head(0, 64).U(0).F(60).F(30).F(40).U(2).F(1.25f).bytes(),
         [](const SensorRecord& r) {
             // Stored order: shape, half width, half height, radius, team, angle.
             EXPECT_EQ(r.halfWidth, 60.0f);
             EXPECT_EQ(r.halfHeight, 30.0f);
             EXPECT_EQ(r.radius, 40.0f);
             EXPECT_EQ(r.team, 2u);
             EXPECT_EQ(r.angle, 1.25f);
         }},
        {"player detector circle has no angle", 64, Head(0, 64).U(1).F(60).F(30).F(40).U(2).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.angle, 0.0f); }},
        {"player detector before version 43 has no team", 42, Head(0, 42).U(0).F(60).F(30).F(40).F(1.0f).bytes(),
         [](const SensorRecord& r) {
             // The word after the radius is already the angle here. Taken for a team, 1.0f would
             // give 0x3F800000 and leave nothing for the angle.
             EXPECT_EQ(r.team, 0u);
             EXPECT_EQ(r.angle, 1.0f);
         }},
        {"player detector before version 6 has no angle", 5, Head(0, 5).U(0).F(60).F(30).F(40).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.radius, 40.0f); }},
        {"timer with an input", 64, Head(1, 64).U(90).U(0).U(7).U(1).U(1).bytes(),
         [](const SensorRecord& r) {
             // Stored order: ticks, always on, input, loop, initial output.
             EXPECT_EQ(r.ticks, 90);
             EXPECT_EQ(r.alwaysOn, 0u);
             EXPECT_EQ(r.inputIds[0], 7u);
             EXPECT_EQ(r.loop, 1u);
             EXPECT_EQ(r.initialOutput, 1u);
         }},
        {"timer always on stores no input", 64, Head(1, 64).U(90).U(1).U(1).U(0).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.inputIds[0], 0u); }},
        {"timer before version 27 has no loop or initial output", 26, Head(1, 26).U(90).U(1).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.loop, 0u); }},
        {"timer of version 1", 1, Head(1, 1).U(7).U(555).bytes(),
         [](const SensorRecord& r) {
             // The oldest timer starts with its input and a second word, 555, that is read past
             // and not taken as ticks. It counts as always on although it names an input.
             EXPECT_EQ(r.inputIds[0], 7u);
             EXPECT_EQ(r.alwaysOn, 1u);
             EXPECT_EQ(r.ticks, 0);
         }},
        {"spawn tracker", 64, Head(2, 64).U(15).U(1).bytes(),
         [](const SensorRecord& r) {
             EXPECT_EQ(r.spawnerId, 15u);
             EXPECT_EQ(r.mode, 1u);
         }},
        {"and", 64, Head(3, 64).U(5).U(6).bytes(),
         [](const SensorRecord& r) {
             EXPECT_EQ(r.inputIds[0], 5u);
             EXPECT_EQ(r.inputIds[1], 6u);
         }},
        {"not", 64, Head(5, 64).U(5).bytes(), [](const SensorRecord& r) { EXPECT_EQ(r.inputIds[0], 5u); }},
        {"switch", 64, Head(6, 64).U(1).U(5).U(6).bytes(),
         [](const SensorRecord& r) {
             // A switch stores its state before its inputs, whereas a delay stores it last, after
             // input and duration.
             EXPECT_EQ(r.initialState, 1u);
             EXPECT_EQ(r.inputIds[1], 6u);
         }},
        {"change detector", 64, Head(7, 64).U(2).U(5).bytes(),
         [](const SensorRecord& r) {
             EXPECT_EQ(r.mode, 2u);
             EXPECT_EQ(r.inputIds[0], 5u);
         }},
        {"script output", 64, Head(8, 64).bytes(), [](const SensorRecord& r) { EXPECT_EQ(r.name, "gate"); }},
        {"delay", 64, Head(9, 64).U(5).U(30).U(1).bytes(),
         [](const SensorRecord& r) {
             EXPECT_EQ(r.duration, 30u);
             EXPECT_EQ(r.initialState, 1u);
         }},
        {"extender", 64, Head(10, 64).U(5).U(40).bytes(), [](const SensorRecord& r) { EXPECT_EQ(r.duration, 40u); }},
        {"a version 2 file names sensors by id", 2, Head(4, 2).U(5).U(6).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.name, "sensor4"); }},
        {"an empty stored name keeps the default", 3, Head(4, 3, "").U(5).U(6).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.name, "sensor4"); }},
        {"a long name keeps 31 characters and the fields after it", 64,
         Head(5, 64, std::string(300, 'q')).U(9).bytes(),
         [](const SensorRecord& r) {
             // The 269 characters that do not fit must be consumed too, or the input id would be
             // read from the middle of the name.
             EXPECT_EQ(r.name, std::string(31, 'q'));
             EXPECT_EQ(r.inputIds[0], 9u);
         }},
        {"an unknown kind holds only type and id", 64, RecordBytes().U(12).U(4).bytes(),
         [](const SensorRecord& r) { EXPECT_EQ(r.type, 12u); }},
    };
    for (const Case& c : cases) {
        // The lambdas do not know their case, so the trace is what names it when one of their
        // checks fails.
        SCOPED_TRACE(c.what);
        c.expect(ReadWhole(c.bytes, c.version));
    }
}

TEST(SensorRecordTest, TheOriginMovesThePositionBothWays) {
    SensorRecord record;
    record.type = kSensorScriptSignal;
    record.id = 1;
    record.x = 10.0f;
    record.y = 20.0f;
    // A write and a read with the same origin do not cancel out: the position ends up two origins
    // away, x at 10 + 5 + 5 = 20 and y at 20 - 5 - 5 = 10.
    const Vec3 origin = {5.0f, -5.0f, 0.0f};
    ByteWriter writer;
    WriteSensorRecord(writer, record, &origin);
    ByteReader reader(writer.GetBytes());
    SensorRecord back;
    ASSERT_TRUE(ReadSensorRecord(reader, 64, &origin, back));
    EXPECT_EQ(back.x, 20.0f);
    EXPECT_EQ(back.y, 10.0f);
}

TEST(SensorRecordTest, ARecordCutShortFails) {
    // The record is 48 bytes: 16 up to the position, 8 for the counted name "gate" and 24 for the
    // detector's fields. Each shorter length, from 0 to 47, has to fail, including those that end
    // between two fields.
    const Bytes whole = Head(0, 64).U(0).F(60).F(30).F(40).U(2).F(1.25f).bytes();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const Bytes bytes(whole.begin(), whole.begin() + cut);
        ByteReader reader(bytes);
        SensorRecord record;
        EXPECT_FALSE(ReadSensorRecord(reader, 64, nullptr, record)) << cut;
    }
    // A name longer than what is left of the file fails the record.
    const Bytes longName = RecordBytes().U(3).U(4).F(1).F(2).U(5000).Raw("abc", 3).bytes();
    // The name claims 5000 characters and the file holds 3 more bytes.
    ByteReader cutName(longName);
    SensorRecord named;
    EXPECT_FALSE(ReadSensorRecord(cutName, 64, nullptr, named));

    ByteReader nothing;
    SensorRecord record;
    EXPECT_FALSE(ReadSensorRecord(nothing, 64, nullptr, record));
    // With nothing read, the type stays at the count of kinds, one past the last valid one, so a
    // failed record is not mistaken for a real kind.
    EXPECT_EQ(record.type, kSensorTypeCount);
}

// A Switch or Delay starting in a state past 1 would hold its output high
// for ever, and a Delay of billions of ticks keeps every input change it
// saw: a record from a file is held to what its kind takes.
TEST(SensorRecordTest, BoundingHoldsStatesAndDurationsToWhatTheKindTakes) {
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t initialState, duration;
        uint32_t expectedState, expectedDuration;
        int32_t changed;
    };
    // The answer counts the fields that were changed. A delay with state 2 and duration 0xFFFFFFFF
    // gives 2, since both are lowered; a value exactly at its limit gives 0. An And uses neither
    // field, so its odd values stay and count for nothing.
    const Case cases[] = {
        {"switch state 7", kSensorLogSwitch, 7, 0, 1, 0, 1},
        {"switch state 1", kSensorLogSwitch, 1, 0, 1, 0, 0},
        {"delay state and delay", kSensorLogDelay, 2, 0xFFFFFFFFu, 1, kMaxSensorDuration, 2},
        {"delay in range", kSensorLogDelay, 0, kMaxSensorDuration, 0, kMaxSensorDuration, 0},
        {"extender duration", kSensorLogExtender, 0, kMaxSensorDuration + 1, 0, kMaxSensorDuration, 1},
        {"an And keeps its unused words", kSensorLogAnd, 7, 0xFFFFFFFFu, 7, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        SensorRecord record = NewSensorRecord(c.type, 4, 0.0f, 0.0f);
        record.initialState = c.initialState;
        record.duration = c.duration;
        // Bounding works on the record in place, so this call has to come before the two field
        // checks.
        EXPECT_EQ(BoundSensorRecord(record), c.changed) << c.what;
        EXPECT_EQ(record.initialState, c.expectedState) << c.what;
        EXPECT_EQ(record.duration, c.expectedDuration) << c.what;
    }
}
