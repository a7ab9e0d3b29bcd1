/*
 * Compiles level descriptions from text and reads the result back record by record with the game's
 * file readers, so the writer is tested against the code that will load its output. One fixture
 * that uses the whole language serves twice: unchanged it must give known ids and links, and with
 * one line edited or some appended it must fail at a known line for a known reason. Sequences are
 * tested from their text and, with their levels and scripts, from a folder on disk. The last test
 * covers the naming of list rows in enemy presets.
 */
#include "tools/databuild/level_description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/level_files.h"

namespace {

// A small level that uses every statement: a header, presets, a start,
// sensors of several kinds wired by name (one before it is defined), an
// element with its own value, walls with named corners and a door.
constexpr const char* kFixture = R"(# a fixture
header
  Level End Screen: True
  Death Handling: Load Checkpoint
preset: Floor
  type: Wall
  Geometry: Platform
  Vertical Shift: 25
start: Player
  place: -250 0
sensor: pad
  kind: Player Detector
  place: 100 0
  half width: 40
  half height: 300
sensor: latch
  kind: Switch
  place: 120 40
  input 2: pad
sensor: shut
  kind: Not
  place: 140 40
  input: latch
sensor: clock
  kind: Timer
  place: 160 40
  ticks: 90
  always on: False
  loop: True
  input: later
sensor: later
  kind: Script Output
  place: 180 40
element: Level End
  place: 800 0
  angle: 90
  input: pad
element: Script Launcher
  place: 0 0
  name: guide
  input: later
  Script Name: Guide.txt
wall: Floor
  corner: -400 -300
  corner: 900 -300
  corner top: 900 300
  corner: -400 300
wall: Floor
  corner: 300 100
  corner bottom: 300 -100
  corner: 320 -100
door
  from: top
  to: bottom
  sensor: shut
script: Startup.txt
script: Guide.txt
)";

// The fixture with one line replaced (1-based), or with lines appended (line 0).
std::string Edited(int32_t line, const std::string& text) {
    std::string fixture = kFixture;
    if (line == 0)
        return fixture + text;
    size_t at = 0;
    for (int32_t i = 1; i < line; ++i)
        at = fixture.find('\n', at) + 1;
    const size_t end = fixture.find('\n', at);
    // The line break itself stays, so a replacement without one of its own leaves the numbers of
    // the following lines as they were.
    return fixture.replace(at, end - at, text);
}

// Collects what Read finds, in file order. Player starts have no place here: they are read to get
// past them and then dropped.
struct ReadLevel {
    LevelHeader header;
    std::vector<SensorRecord> sensors;
    std::vector<PresetRecord> presets;
    std::vector<ElementRecord> elements;
    std::vector<HullRecord> hulls;
    std::vector<DoorRecord> doors;
    LevelIdCounters ids;
};

// Walks the file section by section, header first because its version decides how the records are
// read. Records carry on directly after one another, so a single wrong read spoils the rest and
// ends the walk with false. A section tag without a branch of its own fails as soon as it holds a
// record.
bool Read(const std::vector<uint8_t>& file, ReadLevel& level) {
    ByteReader reader(file);
    ReadLevelHeader(reader, level.header);
    for (;;) {
        const uint32_t tag = ReadSectionTag(reader);
        uint32_t count = 0;
        if (!IsLevelSectionTag(tag))
            return false;
        // The id counters come without a record count and close the file. Success also needs the
        // reader to stand at the very end, so stray bytes after them are an error.
        if (tag == kSectionIdCounters)
            return ReadLevelIdCounters(reader, level.header.version, level.ids) && reader.IsAtEnd();
        if (!reader.ReadU32(count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            bool read = false;
            const int32_t version = level.header.version;
            if (tag == kSectionSensors) {
                // The record is added before it is read, so after a failure the last entry may be
                // incomplete; the tests stop on a false result.
                read = ReadSensorRecord(reader, version, nullptr, level.sensors.emplace_back());
            } else if (tag == kSectionPresets) {
                read = ReadPresetRecord(reader, version, level.presets.emplace_back());
            } else if (tag == kSectionPlayerStarts) {
                PlayerStartRecord start;
                read = ReadPlayerStartRecord(reader, version, nullptr, start);
            } else if (tag == kSectionElements) {
                read = ReadElementRecord(reader, version, nullptr, level.elements.emplace_back(), nullptr);
            } else if (tag == kSectionHulls) {
                read = ReadHullRecord(reader, version, nullptr, level.hulls.emplace_back());
            } else if (tag == kSectionDoors) {
                read = ReadDoorRecord(reader, level.doors.emplace_back());
            }
            if (!read)
                return false;
        }
    }
}

}  // namespace

TEST(LevelDescriptionTest, AFixtureCompilesToRecordsWithTheIdsGivenInOrder) {
    CompiledLevel compiled;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("fixture.txt", kFixture, "Fixture", compiled, error)) << error;
    ReadLevel level;
    ASSERT_TRUE(Read(compiled.file, level));
    EXPECT_EQ(level.header.version, kLevelFileVersion);
    // No check is handed to the compiler here, so the byte has to stay 0 although the level
    // compiles.
    EXPECT_EQ(level.header.checkPassed, 0) << "compiled without the level check";
    EXPECT_EQ(level.header.deathHandling, 0);

    ASSERT_EQ(level.sensors.size(), 5u);
    // The names in the description become ids counted from 1 in order of definition. "shut" takes
    // input from "latch", id 2, and "clock" from "later", id 5, which is defined after it, so
    // links can be resolved only once all sensors are known. "latch" uses its second input alone,
    // which leaves 0, no link, in the first.
    const struct {
        const char* name;
        uint32_t type;
        uint32_t inputs[2];
    } sensors[] = {{"pad", kSensorArea, {0, 0}},
                   {"latch", kSensorLogSwitch, {0, 1}},
                   {"shut", kSensorLogNot, {2, 0}},
                   {"clock", kSensorTime, {5, 0}},
                   {"later", kSensorScriptSignal, {0, 0}}};
    for (size_t i = 0; i < level.sensors.size(); ++i) {
        const SensorRecord& sensor = level.sensors[i];
        EXPECT_EQ(sensor.id, i + 1);
        EXPECT_EQ(sensor.name, sensors[i].name);
        EXPECT_EQ(sensor.type, sensors[i].type) << sensor.name;
        EXPECT_EQ(sensor.inputIds[0], sensors[i].inputs[0]) << sensor.name;
        EXPECT_EQ(sensor.inputIds[1], sensors[i].inputs[1]) << sensor.name;
    }
    // Spot checks that fields land in their records: a number as it was written, True and False as
    // 1 and 0.
    EXPECT_EQ(level.sensors[0].halfHeight, 300.0f);
    EXPECT_EQ(level.sensors[3].ticks, 90);
    EXPECT_EQ(level.sensors[3].alwaysOn, 0u);
    EXPECT_EQ(level.sensors[3].loop, 1u);

    ASSERT_EQ(level.presets.size(), 1u);
    EXPECT_EQ(level.presets[0].id, 2);
    EXPECT_STREQ(level.presets[0].name, "Floor");
    EXPECT_EQ(level.presets[0].elementType, 15u);

    ASSERT_EQ(level.elements.size(), 2u);
    // Presets that a level has without defining them carry negative ids, unlike the defined
    // "Floor" with its positive one.
    EXPECT_EQ(int32_t(level.elements[0].presetId), -20) << "the level's own Level End";
    EXPECT_EQ(level.elements[0].inputId, 1u);
    // The description gives degrees and the file holds radians: 90 becomes half of pi.
    EXPECT_FLOAT_EQ(level.elements[0].angle, 1.5707964f);
    EXPECT_EQ(int32_t(level.elements[1].presetId), -23);
    // The name line of an element ends up in its text field.
    EXPECT_STREQ(level.elements[1].text, "guide");
    EXPECT_EQ(level.elements[1].inputId, 5u);
    EXPECT_GT(level.elements[1].propertyDataSize, 0u) << "the trigger's own values";

    ASSERT_EQ(level.hulls.size(), 2u);
    EXPECT_EQ(level.hulls[1].id, 2);
    ASSERT_EQ(level.hulls[1].nodes.size(), 3u);
    // Corners are numbered through all walls: the first has 1 to 4, so the second begins at 5.
    // That makes "top", the third corner, 3 and "bottom", the second corner of the second wall, 6.
    EXPECT_EQ(level.hulls[1].nodes[0].id, 5u);
    ASSERT_EQ(level.doors.size(), 1u);
    EXPECT_EQ(level.doors[0].id, 1u);
    EXPECT_EQ(level.doors[0].anchorA, 3u) << "the corner 'top'";
    EXPECT_EQ(level.doors[0].anchorB, 6u) << "the corner 'bottom'";
    EXPECT_EQ(level.doors[0].sensorId, 3u);

    // Each counter equals the last id given out, for example 7 for the 4 + 3 corners, so that ids
    // added later do not collide.
    EXPECT_EQ(level.ids.element, 2u);
    EXPECT_EQ(level.ids.hull, 2u);
    EXPECT_EQ(level.ids.node, 7u);
    EXPECT_EQ(level.ids.sensor, 5u);
    EXPECT_EQ(level.ids.door, 1u);

    ASSERT_EQ(compiled.scripts.size(), 2u);
    EXPECT_EQ(compiled.scripts[1].name, "Guide.txt");

    // Compiled into a fresh object, so equal bytes cannot come from the first result.
    CompiledLevel again;
    ASSERT_TRUE(CompileLevelDescription("fixture.txt", kFixture, "Fixture", again, error));
    EXPECT_EQ(again.file, compiled.file) << "the same bytes on every build";
}

TEST(LevelDescriptionTest, EveryFaultStopsTheBuildWithItsFileAndLine) {
    // One character more than the 63 allowed; its first 32 characters serve as a name one over the
    // limit of 31.
    const std::string longText(64, 'x');
    std::string manySensors;
    // The fixture already has 5 sensors, so 995 more fit and the next one, three lines each,
    // starts at 58 + 3 * 995 = 3043. The numbered names keep the "named twice" rule from striking
    // first.
    for (int32_t i = 0; i < 1001; ++i)
        manySensors += "sensor: s" + std::to_string(i) + "\n  kind: Script Output\n  place: 0 0\n";
    std::string manyDoors;
    // With the fixture's own door 99 more fit, so the fault is at 58 + 3 * 99 = 355. Doors may
    // share their corners, which lets one text be repeated.
    for (int32_t i = 0; i < 101; ++i)
        manyDoors += "door\n  from: top\n  to: bottom\n";
    std::string manyElements;
    // The fixture holds 2 elements, so 998 more fit and the fault is at 58 + 2 * 998 = 2054.
    for (int32_t i = 0; i < 1001; ++i)
        manyElements += "element: Checkpoint\n  place: 0 0\n";
    const struct {
        const char* what;
        std::string text;
        int32_t line;
        const char* reason;
    } cases[] = {
        {"a missing preset", Edited(0, "element: Crate\n  place: 0 0\n"), 58, "no preset 'Crate'"},
        {"a missing sensor", Edited(41, "  input: nowhere"), 41, "no sensor 'nowhere'"},
        {"a missing spawner", Edited(0, "sensor: t\n  kind: Spawn Tracker\n  place: 0 0\n  spawner: guide\n"), 61,
         "no spawner 'guide'"},
        {"a missing corner", Edited(54, "  to: left"), 54, "no corner 'left'"},
        {"a repeated sensor name", Edited(16, "sensor: pad"), 16, "named twice"},
        {"a repeated preset name", Edited(0, "preset: Floor\n  type: Wall\n"), 58, "named twice"},
        {"a default preset's name", Edited(0, "preset: Checkpoint\n  type: Wall\n"), 58, "the level's own"},
        {"a repeated corner name", Edited(50, "  corner top: 300 -100"), 50, "named twice"},
        {"too many sensors", Edited(0, manySensors), 58 + 3 * 995, "at most 1000 sensors"},
        {"too many elements", Edited(0, manyElements), 58 + 2 * 998, "at most 1000 elements"},
        {"too many doors", Edited(0, manyDoors), 58 + 3 * 99, "at most 100 doors"},
        {"a text over 63 characters", Edited(40, "  name: " + longText), 40, "longer than 63"},
        {"a name over 31 characters", Edited(11, "sensor: " + longText.substr(0, 32)), 11, "longer than 31"},
        {"a label the class lacks", Edited(42, "  Script: Guide.txt"), 42, "has no property 'Script'"},
        {"a label given twice", Edited(0, "preset: Crystal\n  type: Wall\n  Geometry: Crystal\n  Geometry: Pillar\n"),
         61, "given twice"},
        {"a value outside its range", Edited(8, "  Vertical Shift: 2500"), 8, "outside -2000 to 2000"},
        {"a choice without such a label", Edited(7, "  Geometry: Hedge"), 7, "not a number"},
        {"a field the kind lacks", Edited(23, "  radius: 5"), 23, "a Not has no 'radius'"},
        {"an unknown kind", Edited(12, "  kind: Detector"), 12, "no sensor kind"},
        {"an unknown statement", Edited(0, "lamp: 1\n"), 58, "no statement"},
        {"a header setting twice", Edited(4, "  Level End Screen: False"), 4, "given twice"},
        {"a place without y", Edited(10, "  place: -250"), 10, "'x y'"},
        {"a wall of two corners", Edited(0, "wall: Floor\n  corner: 0 0\n  corner: 1 1\n"), 58, "at least 3 corners"},
        {"an unlinked timer counting on input", Edited(30, "  input:"), 24, "needs an input"},
    };
    for (const auto& c : cases) {
        CompiledLevel compiled;
        std::string error;
        EXPECT_FALSE(CompileLevelDescription("fixture.txt", c.text, "Fixture", compiled, error)) << c.what;
        // The place is tested as the exact start of the message and the reason as a part of it, so
        // the wording may change around the reason but the line may not.
        const std::string where = "fixture.txt:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(LevelDescriptionTest, ASequenceListsItsLevelsOnceAndByName) {
    SequenceDescription sequence;
    std::string error;
    ASSERT_TRUE(ParseSequenceDescription("s.txt", "name: Trial\ndescription: Two.\nlevel: A\nlevel: B\n", sequence,
                                         error));
    EXPECT_EQ(sequence.name, "Trial");
    EXPECT_EQ(sequence.description, "Two.");
    EXPECT_EQ(sequence.levels, (std::vector<std::string>{"A", "B"}));
    const struct {
        const char* text;
        const char* error;
    } faults[] = {
        {"description: none\n", "s.txt:1: a sequence needs a name"},
        {"name: Trial\nlevel: A\nlevel: A\n", "s.txt:3: the level 'A' is listed twice"},
        {"name: Trial\nlevels: A\n", "s.txt:2: 'levels' is no line of a sequence"},
    };
    for (const auto& fault : faults) {
        SequenceDescription other;
        // The same error string is used for all faults, so each has to replace the old message and
        // not add to it.
        EXPECT_FALSE(ParseSequenceDescription("s.txt", fault.text, other, error));
        EXPECT_EQ(error, fault.error);
    }
}

// A broken description anywhere stops the whole data set: nothing is appended.
TEST(LevelDescriptionTest, ABrokenLevelBuildsNoSequence) {
    // The script is left out at first. The description is sound by itself, so the first failure
    // comes from the file it lists but which is not there.
    TempDir dir;
    const std::string folder = dir / "Trial";
    ASSERT_TRUE(OsCreateDirectories(folder + "/A"));
    const std::string sequence = "name: Trial\nlevel: A\n";
    // The least the level check passes: a field wall around a start.
    const std::string level = "preset: Field\n  type: Wall\n"
                              "wall: Field\n  corner: -500 -300\n  corner: 500 -300\n  corner: 500 300\n"
                              "  corner: -500 300\n"
                              "start: Player\n  place: 0 0\nscript: Startup.txt\n";
    ASSERT_TRUE(OsWriteFile(folder + "/sequence.txt", sequence.data(), sequence.size()));
    ASSERT_TRUE(OsWriteFile(folder + "/A/level.txt", level.data(), level.size()));
    std::vector<GeneratedFile> files;
    EXPECT_FALSE(AppendLevelFiles(files, dir.path())) << "the listed script is missing";
    EXPECT_TRUE(files.empty());
    // The 9 is the length of the text with its line break. Adding this one file must be all that
    // was lacking.
    ASSERT_TRUE(OsWriteFile(folder + "/A/Startup.txt", "wait(1);\n", 9));
    EXPECT_TRUE(AppendLevelFiles(files, dir.path()));
    ASSERT_EQ(files.size(), 1u);
    // The container is named after the sequence, while its levels stay inside it and are listed by
    // BuiltInLevelNames.
    EXPECT_EQ(files[0].name, "LevelCollections\\Trial.rcf");
    EXPECT_EQ(BuiltInLevelNames("Trial", dir.path()), std::vector<std::string>{"A"});
}

namespace {

// The rows of a list (rules, shoot styles, part styles, leg sets) are named
// by their item, then the label: every rule has an "Action".
TEST(LevelDescriptionTest, ListRowsAreNamedByTheirItem) {
    // Two rules are given so that the same label, such as "Action", occurs twice in one preset,
    // which is an error for a plain label. The item in front of it keeps the rows apart.
    constexpr const char* kEnemies = R"(preset: Chaser
  type: Enemy
  Style A Kind: Shoot Projectile
  Style A Projectile Size: 6
  Part Style A Used: True
  Leg Set 1 Used: True
  Leg Set 1 Part Sequence (Letters): AAA
  Rule 1 Condition: Always
  Rule 1 Action: Target
  Rule 1 Target: Player
  Rule 2 Condition: Ticks Passed
  Rule 2 Action: Target
  Rule 2 Target: Turn Left
  Rule 2 Target Priority: 4
start: Player
  place: 0 0
)";
    CompiledLevel compiled;
    std::string error;
    // This level has no wall, which passes because no level check is handed over.
    ASSERT_TRUE(CompileLevelDescription("enemies.txt", kEnemies, "Enemies", compiled, error)) << error;
    ReadLevel level;
    ASSERT_TRUE(Read(compiled.file, level));
    ASSERT_EQ(level.presets.size(), 1u);
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    // Spreads the preset's packed property list over a table indexed by property id, so each value
    // can be looked up directly.
    ConvertPropertyList(kElementEnemy, level.presets[0].propertyBlock, kLevelFileVersion, 1, table);
    // The value is copied out as the raw bytes of a float. A property that is not present gives
    // -1, which none of the expected values equals, so an absent one shows up as a mismatch.
    const auto number = [&](int32_t id) {
        float value = -1.0f;
        if (table[size_t(id)].present)
            std::memcpy(&value, table[size_t(id)].value, sizeof value);
        return value;
    };
    // The rows of the two rules lie 59 ids apart: what rule 1 keeps at 450, rule 2 keeps at 509.
    // Labels are stored as their numbers, and a plain number such as the projectile size 6 is
    // stored as it is.
    const struct {
        int32_t id;
        float value;
    } expected[] = {{176, 1.0f}, {182, 6.0f}, {11, 1.0f}, {76, 1.0f}, {450, 1.0f}, {456, 1.0f}, {457, 1.0f},
                    {450 + 59, 11.0f}, {457 + 59, 4.0f}, {463 + 59, 4.0f}};
    for (const auto& row : expected)
        EXPECT_EQ(number(row.id), row.value) << "id " << row.id;

    // A bare "Action" names no rule, so it has to be refused and not be taken for the first one.
    std::string rejected = std::string(kEnemies) + "preset: Other\n  type: Enemy\n  Action: Target\n";
    EXPECT_FALSE(CompileLevelDescription("enemies.txt", rejected, "Enemies", compiled, error));
}

}  // namespace
