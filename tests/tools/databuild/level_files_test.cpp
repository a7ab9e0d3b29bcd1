/*
 * Generates the game's level collections and level templates in memory, writes each container to a
 * temporary folder, and reads it back through the readers the tests include. The raw entries come
 * from LevelFilesTest::Entry; ReadPlacedLevel turns a level file into a PlacedLevel, whose lookups
 * let the tests follow an element to its input sensor and from there to the sensors feeding it.
 * Expectations per level name sit in HasGuide, CheckpointsOf and the tests themselves, so changing
 * a shipped level usually means changing them too. One further test runs a generated guide script
 * in a game level and watches the camera.
 */
#include "tools/databuild/level_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "elements/checkpoint_element.h"
#include "elements/element_factory.h"
#include "elements/furniture.h"
#include "elements/labels.h"
#include "elements/position_marker.h"
#include "elements/presetable_element.h"
#include "elements/script_trigger.h"
#include "elements/spawner.h"
#include "engine/core/byte_reader.h"
#include "engine/core/container.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "platform/os/files.h"
#include "script/game/camera_script_module.h"
#include "tests/game/level_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The longer campaign levels show the way out once the player sets off.
bool HasGuide(const std::string& level) {
    // Names are compared whole, and several tests use the answer in both directions: a level
    // listed here must have its guide script, triggers and marker, and a level not listed must
    // have none of them.
    for (const char* guided : {"Lesson 4", "Lesson 5", "Mission 1", "Mission 2", "Mission 3", "Mission 4",
                               "Mission 5", "Bonus Level"})
        if (level == guided)
            return true;
    return false;
}

// The count is compared exactly, so adding or removing a checkpoint in a level needs a matching
// change in this table. Levels that are not listed, such as "Lesson 1" and "Lesson 2", are
// expected to have none.
size_t CheckpointsOf(const std::string& level) {
    const struct {
        const char* level;
        size_t checkpoints;
    } counts[] = {{"Lesson 3", 1},  {"Lesson 4", 1},  {"Lesson 5", 2},  {"Mission 1", 1},
                  {"Mission 2", 1}, {"Mission 3", 2}, {"Mission 4", 2}, {"Mission 5", 3},
                  {"Bonus Level", 1}};
    for (const auto& count : counts)
        if (level == count.level)
            return count.checkpoints;
    return 0;
}

// What a level file places: its sensors and element records, with each
// element's own property values.
struct PlacedLevel {
    std::vector<SensorRecord> sensors;
    std::vector<ElementRecord> elements;
    // Runs parallel to elements: the values at index i belong to the element at index i.
    // ReadPlacedLevel appends to both for each record to keep them in step.
    std::vector<std::vector<StoredProperty>> ownValues;  // by element
    std::map<int32_t, uint32_t> presetTypes;             // the level's own presets: id -> element type

    // The element type of a preset id: the level's defaults are minus one minus their type.
    uint32_t TypeOfPreset(int32_t id) const {
        // Worked example: the default preset -21 gives -1 - (-21) = 20, so it stands for element
        // type 20. Ids from zero up are the level's own presets and are looked up instead, with
        // kElementNoType as the answer for an id the level does not define.
        if (id < 0)
            return uint32_t(-1 - id);
        const auto found = presetTypes.find(id);
        return found == presetTypes.end() ? kElementNoType : found->second;
    }

    // Takes the first sensor with the id, which is why the logic test first checks that no two
    // sensors of a level share one. The pointer leads into the sensors vector and holds only as
    // long as that vector is not changed. An id that matches nothing gives null, so callers test
    // the result before using it.
    const SensorRecord* FindSensor(uint32_t id) const {
        for (const SensorRecord& sensor : sensors)
            if (sensor.id == id)
                return &sensor;
        return nullptr;
    }
    // Returns indices and not pointers, because a caller often needs ownValues at the same index
    // as well. The cast brings the stored id into the signed form in which the level's defaults
    // are negative. Only the exact preset id matches: an element of the same type placed through
    // one of the level's own presets is not found this way.
    std::vector<size_t> OfPreset(int32_t preset) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < elements.size(); ++i)
            if (int32_t(elements[i].presetId) == preset)
                found.push_back(i);
        return found;
    }
};

// Reads the sections up to the elements; false when the file does not hold them.
bool ReadPlacedLevel(const std::vector<uint8_t>& file, PlacedLevel& level) {
    // The header has to be read first: it leaves the reader at the first section tag, and its
    // version is handed to each record reader below.
    ByteReader reader(file);
    LevelHeader header;
    ReadLevelHeader(reader, header);
    // The loop has no condition of its own. It ends with success after the elements section, or
    // with failure at an unknown tag, a missing count or a record that does not read.
    for (;;) {
        const uint32_t tag = ReadSectionTag(reader);
        uint32_t count = 0;
        // The order of the tests matters: a count is read only from a section that has one. For
        // the others count stays 0, the record loop is skipped, and reading goes on with the next
        // tag.
        if (!IsLevelSectionTag(tag) || (LevelSectionHasCount(tag) && !reader.ReadU32(count)))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // Starts as false so that a record in a counted section without a branch below makes
            // the whole read fail. Nothing here knows the length of such a record, so it could not
            // be stepped over.
            bool read = false;
            if (tag == kSectionSensors) {
                // The record is filled in place, so a failed read leaves a partial one behind. The
                // level is meaningful only when the function returns true, and the tests assert
                // that before they look at it.
                level.sensors.emplace_back();
                read = ReadSensorRecord(reader, header.version, nullptr, level.sensors.back());
            } else if (tag == kSectionPresets) {
                PresetRecord preset;
                read = ReadPresetRecord(reader, header.version, preset);
                // Keeps just the type of each preset, which is what TypeOfPreset needs. Should an
                // id come twice, the later record wins.
                level.presetTypes[preset.id] = preset.elementType;
            } else if (tag == kSectionPlayerStarts) {
                // Player starts are read and dropped: the reader has to move past them to reach
                // the sections behind.
                PlayerStartRecord start;
                read = ReadPlayerStartRecord(reader, header.version, nullptr, start);
            } else if (tag == kSectionElements) {
                level.elements.emplace_back();
                std::vector<uint8_t> block;
                read = ReadElementRecord(reader, header.version, nullptr, level.elements.back(), &block);
                // Appended even when the element itself failed to read, so that both vectors keep
                // the same length. The check of read before ParsePropertyBlock then keeps a block
                // from a failed read from being parsed.
                level.ownValues.emplace_back();
                read = read && ParsePropertyBlock(block, level.ownValues.back()) == PropertyBlockResult::kOk;
            }
            if (!read)
                return false;
        }
        // An elements section with a count of 0 also ends the read with success. Whatever follows
        // it in the file is left unread.
        if (tag == kSectionElements)
            return true;
    }
}

// The detector is a box around its centre with its edges included, and z is ignored. For example,
// a detector at x = -200 with a half width of 100 covers x = -250, since the distance of 50 is
// within 100, but not x = -301.
bool Covers(const SensorRecord& detector, const Vec3& point) {
    return std::fabs(point.x - detector.x) <= detector.halfWidth && std::fabs(point.y - detector.y) <= detector.halfHeight;
}

// Each test gets a new fixture, and with it a newly generated set of files and an empty temporary
// folder, so no test depends on what another one wrote.
class LevelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes the test framework skip the test body, so the tests can
        // rely on files being filled. The "parts" folder is created before the first call of
        // Entry, as the container reader was given that path for its extracted parts.
        ASSERT_TRUE(AppendLevelFiles(files));
        OsCreateDirectories(dir / "parts");
    }
    // The entry of the sequence's container; empty when it is missing.
    std::vector<uint8_t> Entry(const std::string& sequence, const std::string& entry) {
        const std::string container = dir / (sequence + ".rcf");
        // Writes the container out anew on each call. The backslash is part of the generated
        // file's name and is compared as text; on disk the container goes straight into the
        // temporary folder. A sequence that was not generated writes nothing.
        for (const GeneratedFile& file : files)
            if (file.name == "LevelCollections\\" + sequence + ".rcf")
                OsWriteFile(container, file.bytes.data(), file.bytes.size());
        std::vector<uint8_t> bytes;
        // ReadContainer answers with the path of the extracted part, so the bytes must be loaded
        // before DeleteParts removes it.
        OsReadFile(reader.ReadContainer(container, entry.c_str()), bytes);
        reader.DeleteParts();
        return bytes;
    }

    // Must stay declared before reader, whose initializer uses it: members are constructed in the
    // order of their declaration, and destroyed in reverse, so the folder also outlives the
    // reader.
    TempDir dir;
    std::vector<GeneratedFile> files;
    CContainer reader{dir / "parts"};
};

}  // namespace

TEST_F(LevelFilesTest, SequencesHoldTheirLevelsAndBuiltInIdentity) {
    const struct {
        const char* name;
        std::vector<std::string> levels;
    } sequences[] = {
        {"Basics", {"Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4", "Lesson 5"}},
        {"Outer Reach", {"Mission 1", "Mission 2", "Mission 3", "Mission 4", "Mission 5", "Bonus Level"}},
        {"MainMenu", {"Background"}},
    };
    for (const auto& sequence : sequences) {
        EXPECT_EQ(BuiltInLevelNames(sequence.name), sequence.levels);
        const std::vector<uint8_t> bytes = Entry(sequence.name, "Sequence.seq");
        CLevelCollection collection(sequence.name);
        // A fatal assertion, because the fields checked below mean nothing unless the sequence was
        // read. The workshop test asks for the same result from its own "Sequence.seq".
        ASSERT_EQ(collection.ReadSequenceBytes(bytes), 61) << sequence.name;
        // The identity of a built-in sequence is the digit 2 followed by its name, as in
        // "2Basics". The workshop test below expects the digit 1 and the item id instead.
        EXPECT_EQ(collection.identity, std::string("2") + sequence.name);
        EXPECT_EQ(collection.builtIn, 1u);
        EXPECT_EQ(collection.GetDisplayName(), sequence.name);
        // Fatal, since the loop indexes the expected names by the collection's own count. The loop
        // then checks the order as well: each level must be found at the position it has in the
        // list above.
        ASSERT_EQ(collection.GetLevelCount(), int32_t(sequence.levels.size()));
        for (int32_t i = 0; i < collection.GetLevelCount(); ++i)
            EXPECT_EQ(collection.FindLevel(sequence.levels[size_t(i)].c_str()), i);
    }
}

TEST_F(LevelFilesTest, TheMultiplayerSequencesWorkshopPackageHoldsItsLevelsUnderTheItemsIdentity) {
    const std::string folder = dir / "workshop/123";
    ASSERT_TRUE(WriteWorkshopPackage("Skirmish", 123, folder));
    const std::string package = folder + "/Skirmish.rcf";
    // Does for the package what the fixture's Entry does for a generated container. Both share the
    // one reader, and each call reads its part and deletes it before returning, so the two can be
    // mixed in one comparison.
    auto entry = [&](const std::string& name) {
        std::vector<uint8_t> bytes;
        OsReadFile(reader.ReadContainer(package, name.c_str()), bytes);
        reader.DeleteParts();
        return bytes;
    };
    CLevelCollection collection("");
    ASSERT_EQ(collection.ReadSequenceBytes(entry("Sequence.seq")), 61);
    // The digit 1 followed by the item id 123, not a number of its own.
    EXPECT_EQ(collection.identity, "1123");
    EXPECT_EQ(collection.workshop, 1u);
    EXPECT_EQ(collection.builtIn, 0u);
    EXPECT_EQ(collection.GetWorkshopItemId(), 123u);
    EXPECT_EQ(collection.singleplayer, 0u);
    EXPECT_EQ(collection.GetDisplayName(), "Skirmish");
    const std::vector<std::string> levels = BuiltInLevelNames("Skirmish");
    ASSERT_EQ(collection.GetLevelCount(), int32_t(levels.size()));
    std::vector<std::string> scripts;
    for (const std::string& level : levels) {
        const std::vector<uint8_t> file = entry(level + "\\" + level + ".lvl");
        // Checked apart from the comparison below, which would also hold if the level were missing
        // on both sides and both reads came back empty.
        EXPECT_FALSE(file.empty()) << level;
        // Compares byte for byte, so packaging for the workshop must not alter a level.
        // EXPECT_TRUE around the comparison reports the level's name on a mismatch without
        // printing file contents.
        EXPECT_TRUE(file == Entry("Skirmish", level + "\\" + level + ".lvl")) << "the built-in level: " << level;
        EXPECT_TRUE(ParseScriptList(entry(level + "\\scripts.inf"), scripts)) << level;
        for (const std::string& script : scripts)
            EXPECT_TRUE(entry(level + "\\" + script) == Entry("Skirmish", level + "\\" + script)) << script;
    }

    const struct {
        const char* what;
        const char* sequence;
        uint64_t item;
    } refused[] = {{"no item id", "Skirmish", 0},
                   {"no such sequence", "Arena", 5},
                   {"a name that is no file name", "../Skirmish", 5},
                   {"a container name the game never reads", "Skirmish-with-a-name-of-forty-chars", 5}};
    for (const auto& c : refused) {
        // All cases name the same folder, and it must not exist after any of them. A refusal
        // therefore has to come before anything is created, and a folder left by one case would
        // also fail the cases after it.
        const std::string other = dir / "refused";
        EXPECT_FALSE(WriteWorkshopPackage(c.sequence, c.item, other)) << c.what;
        EXPECT_FALSE(OsDirectoryExists(other)) << c.what;
    }
}

TEST_F(LevelFilesTest, EveryLevelIsCheckedAndListsItsStartUpScript) {
    for (const char* sequence : {"Basics", "Outer Reach", "MainMenu"}) {
        for (const std::string& level : BuiltInLevelNames(sequence)) {
            const std::vector<uint8_t> file = Entry(sequence, level + "\\" + level + ".lvl");
            ASSERT_FALSE(file.empty()) << level;
            // Hides the fixture's container reader of the same name inside this loop. The calls of
            // Entry below are not affected, as Entry uses the member.
            ByteReader reader(file);
            LevelHeader header;
            ReadLevelHeader(reader, header);
            EXPECT_EQ(header.version, kLevelFileVersion) << level;
            EXPECT_EQ(header.checkPassed, 1) << level;
            EXPECT_EQ(header.maxPlayers, 1) << level;

            std::vector<std::string> scripts;
            EXPECT_TRUE(ParseScriptList(Entry(sequence, level + "\\scripts.inf"), scripts));
            // The list is built in the order the file must have, because vectors are compared
            // element by element. For "Mission 5" this gives "Startup.txt", "Guide.txt",
            // "Finale.txt", "Guardian.txt".
            std::vector<std::string> listed = {"Startup.txt"};
            if (HasGuide(level))
                listed.push_back("Guide.txt");
            if (level == "Mission 5")
                listed.insert(listed.end(), {"Finale.txt", "Guardian.txt"});
            if (level == "Bonus Level")
                listed.insert(listed.end(), {"Seeker.txt", "Swarm.txt"});
            // The menu's scripts, which its screens start.
            if (level == "Background")
                for (const char* menu : {"Main.txt", "Singleplayer.txt", "Multiplayer.txt", "Modding.txt",
                                         "LevelEndWin.txt", "LevelEndLose.txt", "PrepareInitialStart.txt",
                                         "HandleInitialStart.txt"})
                    listed.push_back(menu);
            EXPECT_EQ(scripts, listed) << level;
            for (const std::string& script : listed)
                EXPECT_FALSE(Entry(sequence, level + "\\" + script).empty()) << level << ": " << script;
            // The opening's end raises the Script Output the guide waits for.
            const std::vector<uint8_t> startup = Entry(sequence, level + "\\Startup.txt");
            const std::string raises = "opening.set(\"true\");";
            // Holds in both directions: a level with a guide must have this exact text in its
            // start-up script, and a level without one must not. Changing the spelling or spacing
            // of the generated line breaks the check even if the script would behave the same.
            EXPECT_EQ(std::string(startup.begin(), startup.end()).find(raises) != std::string::npos, HasGuide(level))
                << level;
        }
    }
}

// Compares a second run with the one made in SetUp, including the order of the files. Anything
// that differs between runs, such as a time stamp or an unordered container's iteration order,
// would show up here.
TEST_F(LevelFilesTest, TheSameBytesOnEveryRun) {
    std::vector<GeneratedFile> again;
    ASSERT_TRUE(AppendLevelFiles(again));
    ASSERT_EQ(again.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(again[i].name, files[i].name);
        EXPECT_TRUE(again[i].bytes == files[i].bytes) << files[i].name;
    }
}

TEST_F(LevelFilesTest, CheckpointsLevelEndsAndTheGuideAreDrivenByTheLevelsLogic) {
    // Default preset ids, minus one minus the element type, so -21 stands for type 20 and -25 for
    // type 24. OfPreset compares ids, so a checkpoint or trigger placed through one of the level's
    // own presets would not be counted below.
    constexpr int32_t kCheckpoint = -21;
    constexpr int32_t kLevelEnd = -20;
    constexpr int32_t kScriptLauncher = -23;
    constexpr int32_t kScriptPosition = -25;
    constexpr float kCorridorHalfHeight = 300.0f;
    const Vec3 start{-250.0f, 0.0f, 0.0f};
    for (const char* sequence : {"Basics", "Outer Reach"}) {
        for (const std::string& name : BuiltInLevelNames(sequence)) {
            PlacedLevel level;
            ASSERT_TRUE(ReadPlacedLevel(Entry(sequence, name + "\\" + name + ".lvl"), level)) << name;
            // Sensors refer to each other and elements to sensors by id, and FindSensor returns
            // the first match. With a duplicate id the checks below could follow the wrong sensor.
            for (size_t i = 0; i < level.sensors.size(); ++i)
                for (size_t j = i + 1; j < level.sensors.size(); ++j)
                    EXPECT_NE(level.sensors[i].id, level.sensors[j].id) << name;
            auto input = [&](const ElementRecord& element) { return level.FindSensor(element.inputId); };
            // Every checkpoint and the level end read a player detector at their place.
            // The last mission ends through its finale instead.
            const bool finale = name == "Mission 5";
            const std::vector<size_t> ends = level.OfPreset(kLevelEnd);
            // Fatal because ends[0] is read further down for each level but "Mission 5", the one
            // level that has no level end element.
            ASSERT_EQ(ends.size(), finale ? 0u : 1u) << name;
            const std::vector<size_t> checkpoints = level.OfPreset(kCheckpoint);
            ASSERT_EQ(checkpoints.size(), CheckpointsOf(name)) << name;
            for (int32_t preset : {kCheckpoint, kLevelEnd}) {
                for (size_t index : level.OfPreset(preset)) {
                    const SensorRecord* detector = input(level.elements[index]);
                    ASSERT_NE(detector, nullptr) << name;
                    EXPECT_EQ(detector->type, uint32_t(kSensorArea)) << name;
                    EXPECT_TRUE(Covers(*detector, level.elements[index].position)) << name;
                    // A checkpoint cannot be passed by: its gate reaches across the corridor.
                    if (preset == kCheckpoint) {
                        EXPECT_GE(detector->halfHeight, kCorridorHalfHeight) << name;
                    }
                }
            }

            // The script triggers: the guide once the opening is over and the
            // unit sets off, again after lingering at the start and in
            // "Mission 2" when its door opens, in "Mission 5" the finale, and
            // in "Bonus Level" the steering of the seeker and of the swarm
            // whenever the unit passes; in "Mission 5" the watch for its
            // guardian's fall, which opens the door before the exit.
            int32_t guides = 0, lingers = 0, doorGuides = 0, finales = 0, steering = 0, watches = 0;
            // For "Mission 5" this stays 0 until the trigger of "Finale.txt" is met in the loop
            // below. The checks of the music, the pings and the marker use exitX, so they must
            // come after that loop.
            float exitX = finale ? 0.0f : level.elements[ends[0]].position.x;
            for (size_t index : level.OfPreset(kScriptLauncher)) {
                // A bare trigger without a level around it serves to decode the stored property
                // texts into named fields, the way the element class itself does it.
                CEnScript trigger(nullptr, 0, Vec3{}, {});
                std::vector<PropertyIdEntry> table(2);
                EnterPropertyEntries(level.ownValues[index], table);
                trigger.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
                const SensorRecord* sensor = input(level.elements[index]);
                ASSERT_NE(sensor, nullptr) << name;
                // Triggers are told apart by the kind of sensor that feeds them, and the order of
                // the branches matters. A change detector over a Not must be tried before the
                // general change detector, which insists on a timer. What remains is sorted by
                // script name, and any name not known here ends in the last branch and fails
                // there.
                if (sensor->type == kSensorLogAnd) {
                    // The order of the inputs is part of the check: the detector across the way
                    // comes first, the signal from the start-up script second.
                    const SensorRecord* gate = level.FindSensor(sensor->inputIds[0]);
                    const SensorRecord* opening = level.FindSensor(sensor->inputIds[1]);
                    ASSERT_TRUE(gate && opening) << name;
                    EXPECT_EQ(gate->type, uint32_t(kSensorArea)) << name;
                    EXPECT_GE(gate->halfHeight, kCorridorHalfHeight) << name;
                    EXPECT_EQ(opening->type, uint32_t(kSensorScriptSignal)) << name;
                    EXPECT_EQ(opening->name, "opening") << "the start-up script raises it by name";
                    EXPECT_STREQ(trigger.scriptName, "Guide.txt") << name;
                    EXPECT_EQ(trigger.runOnlyOnce, 1u) << name;
                    ++guides;
                } else if (sensor->type == kSensorLogChangeDetector &&
                           level.FindSensor(sensor->inputIds[0]) &&
                           level.FindSensor(sensor->inputIds[0])->type == kSensorLogNot) {
                    // The first time the door before the exit opens (its
                    // sensor, a Not, falls), the guide shows the way on.
                    EXPECT_EQ(sensor->mode, 1u) << name;
                    // The same script as at the start of the level, but started by its own
                    // trigger. Each trigger keeps its own run-only-once flag, so the first showing
                    // does not use up this one.
                    EXPECT_STREQ(trigger.scriptName, "Guide.txt") << name;
                    EXPECT_EQ(trigger.runOnlyOnce, 1u) << name;
                    ++doorGuides;
                } else if (sensor->type == kSensorLogChangeDetector) {
                    const SensorRecord* timer = level.FindSensor(sensor->inputIds[0]);
                    ASSERT_TRUE(timer && timer->type == kSensorTime) << name;
                    // Looping, reacting to every flip and not being limited to one run belong
                    // together: with any of them missing, the guide would not come back for a
                    // player who goes on waiting at the start.
                    EXPECT_EQ(sensor->mode, 2u) << "every flip of the timer";
                    EXPECT_EQ(timer->alwaysOn, 0u) << name;
                    EXPECT_EQ(timer->loop, 1u) << name;
                    const SensorRecord* where = level.FindSensor(timer->inputIds[0]);
                    ASSERT_NE(where, nullptr) << name;
                    EXPECT_TRUE(Covers(*where, start)) << "it counts while the unit stays at the start";
                    EXPECT_STREQ(trigger.scriptName, "Guide.txt") << name;
                    EXPECT_EQ(trigger.runOnlyOnce, 0u) << name;
                    ++lingers;
                } else if (std::strcmp(trigger.scriptName, "Seeker.txt") == 0 ||
                           std::strcmp(trigger.scriptName, "Swarm.txt") == 0) {
                    EXPECT_EQ(sensor->type, uint32_t(kSensorArea)) << name;
                    EXPECT_GE(sensor->halfHeight, kCorridorHalfHeight) << "the unit cannot pass it by";
                    EXPECT_EQ(trigger.runOnlyOnce, 0u) << "again after a restart";
                    ++steering;
                } else if (std::strcmp(trigger.scriptName, "Guardian.txt") == 0) {
                    EXPECT_EQ(sensor->type, uint32_t(kSensorArea)) << name;
                    EXPECT_GE(sensor->halfHeight, kCorridorHalfHeight) << "the unit cannot pass it by";
                    EXPECT_EQ(trigger.runOnlyOnce, 0u) << "again after a restart";
                    ++watches;
                } else {
                    EXPECT_STREQ(trigger.scriptName, "Finale.txt") << name;
                    EXPECT_EQ(sensor->type, uint32_t(kSensorArea)) << name;
                    EXPECT_TRUE(Covers(*sensor, level.elements[index].position)) << "the exit's detector";
                    EXPECT_EQ(trigger.runOnlyOnce, 1u) << name;
                    // The finale's trigger stands at the exit and takes the place of the missing
                    // level end as the source of exitX.
                    exitX = level.elements[index].position.x;
                    ++finales;
                }
            }
            // The branches above check only the triggers that exist; these counts catch a missing
            // or surplus one. The two runs of steering in "Bonus Level" are "Seeker.txt" and
            // "Swarm.txt", counted together.
            EXPECT_EQ(guides, HasGuide(name) ? 1 : 0) << name;
            EXPECT_EQ(lingers, HasGuide(name) ? 1 : 0) << name;
            EXPECT_EQ(doorGuides, name == "Mission 2" ? 1 : 0) << name;
            EXPECT_EQ(steering, name == "Bonus Level" ? 2 : 0) << name;
            EXPECT_EQ(finales, finale ? 1 : 0) << name;
            EXPECT_EQ(watches, name == "Mission 5" ? 1 : 0) << name;

            // The texts carry their words in their text property, each shown
            // by a detector across the way: the instructions at the start,
            // more where the player needs them.
            int32_t atStart = 0;
            for (size_t index = 0; index < level.elements.size(); ++index) {
                // Goes by type and not by preset id, so texts placed through the level's own
                // presets are included along with those using the default.
                if (level.TypeOfPreset(int32_t(level.elements[index].presetId)) != kElementText)
                    continue;
                const SensorRecord* shows = input(level.elements[index]);
                ASSERT_NE(shows, nullptr) << name;
                EXPECT_EQ(shows->type, uint32_t(kSensorArea)) << name;
                EXPECT_GE(shows->halfHeight, kCorridorHalfHeight) << name << ": the unit cannot pass it by";
                atStart += Covers(*shows, start) ? 1 : 0;
                EXPECT_STREQ(level.elements[index].text, "") << "the words are no name";
                std::vector<PropertyIdEntry> table(2);
                // Exactly one stored property is expected, which makes table[0] the words. A
                // second property on a text would fail here before the wrong entry could be
                // measured.
                ASSERT_EQ(EnterPropertyEntries(level.ownValues[index], table), 1) << name;
                EXPECT_GT(std::strlen(table[0].value), 5u) << name;
            }
            // One text and no more may cover the start, so that two instructions are never shown
            // on top of each other there. Texts further along the way are not limited in number.
            EXPECT_EQ(atStart, 1) << name;

            // A mission changes its song once the unit is past halfway.
            const std::vector<size_t> music = level.OfPreset(-1 - int32_t(kElementMusic));
            ASSERT_EQ(music.size(), name.rfind("Mission", 0) == 0 ? 1u : 0u) << name;
            for (size_t index : music) {
                const SensorRecord* halfway = input(level.elements[index]);
                ASSERT_NE(halfway, nullptr) << name;
                EXPECT_EQ(halfway->type, uint32_t(kSensorArea)) << name;
                EXPECT_GE(halfway->halfHeight, kCorridorHalfHeight) << name;
                // The tolerance grows with the length of the level. With the exit at x = 2400 the
                // detector's centre has to lie between 960 and 1440, that is 1200 give or take
                // 240. The exit must lie at a positive x for this to hold.
                EXPECT_NEAR(halfway->x, exitX / 2.0f, exitX / 10.0f) << name;
            }

            // Lights and pings show the logic of the doors (a pad's Switch, a
            // door's beat), never the unit's mere presence; the levels with a
            // door light it.
            int32_t lights = 0;
            for (size_t index = 0; index < level.elements.size(); ++index) {
                const uint32_t type = level.TypeOfPreset(int32_t(level.elements[index].presetId));
                if (type != kElementLed && type != kElementPing)
                    continue;
                // Only lights are counted for the check of the doors below; a ping has to meet the
                // sensor rule but does not make up for a missing light.
                lights += type == kElementLed ? 1 : 0;
                const SensorRecord* sensor = input(level.elements[index]);
                ASSERT_NE(sensor, nullptr) << name;
                EXPECT_NE(sensor->type, uint32_t(kSensorArea)) << name;
                if (type == kElementPing) {
                    EXPECT_EQ(level.elements[index].position.x, exitX) << name << ": at the exit";
                }
            }
            const bool door = name == "Lesson 2" || name == "Lesson 4" || name == "Bonus Level" ||
                              name.rfind("Mission", 0) == 0;
            // Works both ways: a level with a door needs at least one light, and a level without a
            // door must not have any. A door added to another lesson needs its name in the
            // condition above.
            EXPECT_EQ(lights > 0, door) << name;

            // The guide's marker "exit" stands at the level end.
            const std::vector<size_t> markers = level.OfPreset(kScriptPosition);
            ASSERT_EQ(markers.size(), HasGuide(name) ? 1u : 0u) << name;
            for (size_t index : markers) {
                // The name must match exactly: the camera test further down gives its marker the
                // same name and expects the guide to aim at it.
                EXPECT_STREQ(level.elements[index].text, "exit") << name;
                EXPECT_EQ(level.elements[index].position.x, exitX) << name;
            }
        }
    }
}

// The shipped levels use what the game has: each sensor kind with a class and
// each element type the factory builds stands in some level of the two
// sequences or is made by one of their scripts.
TEST_F(LevelFilesTest, TheShippedLevelsUseEverySensorKindAndElementType) {
    // Lists of kinds that no level uses yet; both are empty, so full coverage is required. A new
    // sensor kind or buildable element type has to be placed in a level or entered here.
    const std::set<uint32_t> sensorsToCome = {};
    const std::set<uint32_t> elementsToCome = {};
    std::set<uint32_t> sensorKinds, elementTypes;
    // The elements the levels' scripts make: a ping ring, the closing logo.
    const std::pair<const char*, uint32_t> scriptMade[] = {{"game.ping(", kElementPingRing},
                                                           {"game.Lm5rtK08qW3zaV()", kElementEndLogo}};
    for (const char* sequence : {"Basics", "Outer Reach"}) {
        for (const std::string& name : BuiltInLevelNames(sequence)) {
            PlacedLevel level;
            ASSERT_TRUE(ReadPlacedLevel(Entry(sequence, name + "\\" + name + ".lvl"), level)) << name;
            for (const SensorRecord& sensor : level.sensors)
                sensorKinds.insert(sensor.type);
            for (const ElementRecord& element : level.elements)
                elementTypes.insert(level.TypeOfPreset(int32_t(element.presetId)));
            std::vector<std::string> scripts;
            ASSERT_TRUE(ParseScriptList(Entry(sequence, name + "\\scripts.inf"), scripts)) << name;
            for (const std::string& script : scripts) {
                const std::vector<uint8_t> bytes = Entry(sequence, name + "\\" + script);
                const std::string text(bytes.begin(), bytes.end());
                // A plain search of the script's text; nothing is run. The call counts wherever it
                // stands in the script, and a call written in another form would not be found.
                for (const auto& [call, type] : scriptMade)
                    if (text.find(call) != std::string::npos)
                        elementTypes.insert(type);
            }
        }
    }
    // Exactly one of the two must be true: the kind is used, or it is listed as still to come. A
    // listed kind that a level has begun to use fails as well, so the list cannot go stale.
    for (uint32_t type = 0; type < kSensorTypeCount; ++type)
        EXPECT_NE(sensorKinds.count(type) != 0, sensorsToCome.count(type) != 0) << GetSensorTypeName(int32_t(type));
    std::set<uint32_t> missing;
    for (uint32_t type = 0; type < kElementTypeCount; ++type) {
        // The factory decides which types count: where it returns null, the type is skipped. Each
        // element made here is destroyed again at the end of its turn.
        std::unique_ptr<CEnemy> made(CreateElement(type, 0, Vec3{}, nullptr, "", 0, 0));
        if (made && !elementTypes.count(type) && !elementsToCome.count(type))
            missing.insert(type);
    }
    // Comparing whole sets puts all missing types into a single failure message.
    EXPECT_EQ(missing, std::set<uint32_t>{});
}

// The missions release balls from spawners of all four types, each spawner
// with balls of its own, and a Spawn Tracker that watches a spawner for all
// spawns killed is read by a Not (the sensor of the door before the exit); "Lesson 3"'s charged row is
// balls that stand in the level from its start, none of them a spawner's.
TEST_F(LevelFilesTest, SpawnersOfEveryTypeReleaseBallsAndATrackerHoldsTheWayOut) {
    std::set<int32_t> types;
    int32_t trackedDoors = 0;
    for (const char* sequence : {"Basics", "Outer Reach"}) {
        for (const std::string& name : BuiltInLevelNames(sequence)) {
            PlacedLevel level;
            ASSERT_TRUE(ReadPlacedLevel(Entry(sequence, name + "\\" + name + ".lvl"), level)) << name;
            std::map<uint32_t, int32_t> released, balls;  // spawner id -> its elements, its balls
            std::map<uint32_t, int32_t> spawners;          // spawner id -> type
            int32_t placedBalls = 0;
            for (size_t index = 0; index < level.elements.size(); ++index) {
                const ElementRecord& element = level.elements[index];
                const uint32_t type = level.TypeOfPreset(int32_t(element.presetId));
                // A spawner id of 0 marks an element that belongs to no spawner. Counting uses the
                // map's index operator, which starts a new entry at 0.
                released[element.spawnerId]++;
                // The conditional picks the counter itself and not a copy of its value, so the
                // increment changes either the spawner's entry or placedBalls.
                if (type == kElementBall)
                    (element.spawnerId ? balls[element.spawnerId] : placedBalls)++;
                if (type != kElementSpawner)
                    continue;
                CEnSpawner spawner(nullptr, 0, Vec3{}, {});
                std::vector<PropertyIdEntry> table(8);
                EnterPropertyEntries(level.ownValues[index], table);
                spawner.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
                spawners[element.elementId] = spawner.type;
            }
            // Runs after the loop over the elements because an element may stand in the file
            // before its spawner. A spawner that nothing refers to reads as 0 here and fails.
            for (const auto& [id, type] : spawners) {
                EXPECT_GT(released[id], 0) << name << ": spawner " << id << " releases nothing";
                // A type counts only if one of its spawners releases balls; a spawner with other
                // elements alone does not add its type to the set.
                if (balls[id])
                    types.insert(type);
            }
            if (name == "Lesson 3") {
                EXPECT_GE(placedBalls, 3) << "the charged row";
                EXPECT_TRUE(spawners.empty());
            }
            for (const SensorRecord& sensor : level.sensors) {
                if (sensor.type != kSensorLogNot)
                    continue;
                // The chain is followed backwards from the Not to its first input. Nots fed by
                // anything other than a spawn sensor are passed over, and so is a spawn sensor
                // that no Not reads.
                const SensorRecord* tracker = level.FindSensor(sensor.inputIds[0]);
                if (!tracker || tracker->type != kSensorSpawn)
                    continue;
                EXPECT_EQ(tracker->mode, 0u) << name << ": \"All Spawns Killed\"";
                // A tracker without a spawner fails too: balls are never counted under id 0, so
                // its entry stays 0.
                EXPECT_GT(balls[tracker->spawnerId], 0) << name << ": it watches a spawner of balls";
                ++trackedDoors;
            }
        }
    }
    // The sets must be equal, so each of the four types has to appear with balls in some level,
    // and no other type may.
    EXPECT_EQ(types, (std::set<int32_t>{kSpawnerTimeBased, kSpawnerWaveBased, kSpawnerCountBased,
                                        kSpawnerProximityBased}));
    EXPECT_GE(trackedDoors, 1);
}

// A script of a level of "Basics", as the data set holds it; empty when missing.
std::string BasicsScript(const std::string& folder, const std::string& level, const std::string& script) {
    // Generates the whole data set to get at a single script, since it works without the
    // LevelFilesTest fixture. The folder must already exist and belongs to the caller; the text is
    // returned as a copy and does not depend on it.
    std::vector<GeneratedFile> files;
    if (!AppendLevelFiles(files))
        return {};
    const std::string container = folder + "/Basics.rcf";
    for (const GeneratedFile& file : files)
        if (file.name == "LevelCollections\\Basics.rcf")
            OsWriteFile(container, file.bytes.data(), file.bytes.size());
    OsCreateDirectories(folder + "/parts");
    CContainer reader(folder + "/parts");
    std::vector<uint8_t> bytes;
    OsReadFile(reader.ReadContainer(container, (level + "\\" + script).c_str()), bytes);
    reader.DeleteParts();
    return std::string(bytes.begin(), bytes.end());
}

class GuideScriptTest : public LevelTest {
protected:
    // Read before any test's game starts: the builder checks the levels in a
    // headless game of its own, and one game runs at a time.
    static void SetUpTestSuite() {
        // The folder lives only for this call, and the script's text stays behind in the static
        // member for the tests of the suite. The framework calls this once, before it constructs
        // the first test's fixture.
        TempDir folder;
        guide = BasicsScript(folder.path(), "Lesson 5", "Guide.txt");
    }
    // Stays empty if the data set could not be built, so a test has to check it before starting
    // the script.
    static inline std::string guide;
};

TEST_F(GuideScriptTest, TheCameraGlidesToTheExitAndFollowsThePlayerAgain) {
    ASSERT_FALSE(guide.empty());

    CCameraScriptModule camera(&scripts);
    TestPlaystate& level = MakePlaystate();
    // Starts from a mode that differs from both modes checked below, so that each one found later
    // is the script's doing and not left over from the setup.
    level.cameraMode = kCameraFollowLocal;
    std::unique_ptr<CEnemy> exit(CreateElement(kElementScriptPosition, 1, Vec3{2400.0f, 0.0f, 0.0f}, nullptr, "exit", 0, 0));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(scripts.StartScriptThread("Guide.txt", guide));
    // A single update is enough for the guide to take the camera over and set its target to the
    // marker at x = 2400.
    scripts.UpdateScripts();
    EXPECT_EQ(level.cameraMode, kCameraHoldTarget);
    EXPECT_EQ(level.cameraTarget.x, 2400.0f);
    EXPECT_EQ(level.cameraTarget.y, 0.0f);
    // The script has 120 further updates to finish. A longer generated guide would still be
    // holding the camera afterwards, and the checks below would fail until this number is raised.
    for (int32_t frame = 0; frame < 120; ++frame)
        scripts.UpdateScripts();
    EXPECT_EQ(level.cameraMode, kCameraFollowObject);
    // The camera is handed back by following the object named "player1", not by returning to the
    // mode the level began with.
    EXPECT_EQ(level.cameraTargetName, "player1");
    EXPECT_EQ(scripts.GetThreadCount(), 0) << "the guide has ended";
}


// The level templates of the modding screens: a container per template
// holding its level file named like it, "scripts.inf" and its script; the
// path templates are checked single-player levels with a start, a checkpoint
// and a level end, the deathmatch ones checked levels of up to four players
// with team modes and custom layouts.
TEST(LevelTemplates, EachTemplateIsAContainerOfACheckedLevelOfItsKind) {
    std::vector<GeneratedFile> files;
    ASSERT_TRUE(AppendLevelTemplates(files));
    TempDir dir;
    OsCreateDirectories(dir / "parts");
    CContainer reader{dir / "parts"};
    const struct {
        const char* name;
        int32_t maxPlayers;
        uint8_t teamModes;
        const char* firstLayout;
        size_t checkpoints, levelEnds;
    } templates[] = {
        {"Path Cave", 1, 1, "", 1, 1},        {"Path Platforms", 1, 1, "", 1, 1}, {"DM Cave", 4, 37, "2v2", 0, 0},
        {"DM Platforms", 4, 37, "2v2", 0, 0}, {"No Template", 1, 1, "", 0, 0},
    };
    // Together with the search by name below, an equal count proves that there is no template
    // beyond the five expected.
    ASSERT_EQ(files.size(), std::size(templates));
    for (const auto& t : templates) {
        SCOPED_TRACE(t.name);
        const auto found = std::find_if(files.begin(), files.end(), [&t](const GeneratedFile& file) {
            return file.name == std::string("LevelTemplates\\") + t.name + ".rcf";
        });
        // Fatal because found is dereferenced right after. The search goes by name, so the order
        // in which the templates are generated does not matter.
        ASSERT_NE(found, files.end());
        const std::string container = dir / "template.rcf";
        ASSERT_TRUE(OsWriteFile(container, found->bytes.data(), found->bytes.size()));
        std::vector<uint8_t> level, list, script;
        // The three parts are extracted and loaded before the single DeleteParts. The container
        // file itself is overwritten on each turn of the loop.
        OsReadFile(reader.ReadContainer(container, (std::string(t.name) + ".lvl").c_str()), level);
        OsReadFile(reader.ReadContainer(container, "scripts.inf"), list);
        OsReadFile(reader.ReadContainer(container, "Startup.txt"), script);
        reader.DeleteParts();
        // The list must match to the byte, including the closing line break, and so rules out a
        // second script in a template.
        EXPECT_EQ(std::string(list.begin(), list.end()), "Startup.txt\n");
        EXPECT_FALSE(script.empty());
        ByteReader bytes(level);
        LevelHeader header;
        ReadLevelHeader(bytes, header);
        EXPECT_EQ(header.checkPassed, 1);
        EXPECT_EQ(header.maxPlayers, t.maxPlayers);
        EXPECT_EQ(header.teamModes, t.teamModes);
        EXPECT_STREQ(header.teamLayouts[0], t.firstLayout);
        PlacedLevel placed;
        ASSERT_TRUE(ReadPlacedLevel(level, placed));
        // The same default ids as kCheckpoint and kLevelEnd in the logic test above. For "No
        // Template" and the deathmatch templates both counts must be 0.
        EXPECT_EQ(placed.OfPreset(-21).size(), t.checkpoints);
        EXPECT_EQ(placed.OfPreset(-20).size(), t.levelEnds);
    }
}
