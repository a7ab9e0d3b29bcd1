#include "tools/databuild/level_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/checkpoint_element.h"
#include "elements/element_factory.h"
#include "elements/furniture.h"
#include "elements/position_marker.h"
#include "elements/presetable_element.h"
#include "elements/script_trigger.h"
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
#include "script/game/game_script_module.h"
#include "tests/game/level_fixture.h"
#include "tests/game/play_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The longer campaign levels show the way out once the player sets off.
bool HasGuide(const std::string& level) {
    for (const char* guided : {"Lesson 4", "Lesson 5", "Mission 1", "Mission 2", "Mission 3", "Mission 4",
                               "Mission 5", "Bonus Level"})
        if (level == guided)
            return true;
    return false;
}

// Every level but the first lesson (and the menu's background) runs its course.
bool HasCourse(const std::string& level) { return level != "Lesson 1" && level != "Background"; }

size_t CheckpointsOf(const std::string& level) {
    const struct {
        const char* level;
        size_t checkpoints;
    } counts[] = {{"Lesson 3", 1},  {"Lesson 4", 1},  {"Lesson 5", 2},  {"Mission 1", 1},
                  {"Mission 2", 1}, {"Mission 3", 2}, {"Mission 4", 2}, {"Mission 5", 3}};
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
    std::vector<std::vector<StoredProperty>> ownValues;  // by element

    const SensorRecord* FindSensor(uint32_t id) const {
        for (const SensorRecord& sensor : sensors)
            if (sensor.id == id)
                return &sensor;
        return nullptr;
    }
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
    ByteReader reader(file);
    LevelHeader header;
    ReadLevelHeader(reader, header);
    for (;;) {
        const uint32_t tag = ReadSectionTag(reader);
        uint32_t count = 0;
        if (!IsLevelSectionTag(tag) || (LevelSectionHasCount(tag) && !reader.ReadU32(count)))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            bool read = false;
            if (tag == kSectionSensors) {
                level.sensors.emplace_back();
                read = ReadSensorRecord(reader, header.version, nullptr, level.sensors.back());
            } else if (tag == kSectionPresets) {
                PresetRecord preset;
                read = ReadPresetRecord(reader, header.version, preset);
            } else if (tag == kSectionPlayerStarts) {
                PlayerStartRecord start;
                read = ReadPlayerStartRecord(reader, header.version, nullptr, start);
            } else if (tag == kSectionElements) {
                level.elements.emplace_back();
                std::vector<uint8_t> block;
                read = ReadElementRecord(reader, header.version, nullptr, level.elements.back(), &block);
                level.ownValues.emplace_back();
                read = read && ParsePropertyBlock(block, level.ownValues.back()) == PropertyBlockResult::kOk;
            }
            if (!read)
                return false;
        }
        if (tag == kSectionElements)
            return true;
    }
}

bool Covers(const SensorRecord& detector, const Vec3& point) {
    return std::fabs(point.x - detector.x) <= detector.halfWidth && std::fabs(point.y - detector.y) <= detector.halfHeight;
}

class LevelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AppendLevelFiles(files));
        OsCreateDirectories(dir / "parts");
    }
    // The entry of the sequence's container; empty when it is missing.
    std::vector<uint8_t> Entry(const std::string& sequence, const std::string& entry) {
        const std::string container = dir / (sequence + ".rcf");
        for (const GeneratedFile& file : files)
            if (file.name == "LevelCollections\\" + sequence + ".rcf")
                OsWriteFile(container, file.bytes.data(), file.bytes.size());
        std::vector<uint8_t> bytes;
        OsReadFile(reader.ReadContainer(container, entry.c_str()), bytes);
        reader.DeleteParts();
        return bytes;
    }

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
        ASSERT_EQ(collection.ReadSequenceBytes(bytes), 61) << sequence.name;
        EXPECT_EQ(collection.identity, std::string("2") + sequence.name);
        EXPECT_EQ(collection.builtIn, 1u);
        EXPECT_EQ(collection.GetDisplayName(), sequence.name);
        ASSERT_EQ(collection.GetLevelCount(), int32_t(sequence.levels.size()));
        for (int32_t i = 0; i < collection.GetLevelCount(); ++i)
            EXPECT_EQ(collection.FindLevel(sequence.levels[size_t(i)].c_str()), i);
    }
}

TEST_F(LevelFilesTest, EveryLevelIsCheckedAndListsItsStartUpScript) {
    for (const char* sequence : {"Basics", "Outer Reach", "MainMenu"}) {
        for (const std::string& level : BuiltInLevelNames(sequence)) {
            const std::vector<uint8_t> file = Entry(sequence, level + "\\" + level + ".lvl");
            ASSERT_FALSE(file.empty()) << level;
            ByteReader reader(file);
            LevelHeader header;
            ReadLevelHeader(reader, header);
            EXPECT_EQ(header.version, kLevelFileVersion) << level;
            EXPECT_EQ(header.checkPassed, 1) << level;
            EXPECT_EQ(header.maxPlayers, 1) << level;

            std::vector<std::string> scripts;
            EXPECT_TRUE(ParseScriptList(Entry(sequence, level + "\\scripts.inf"), scripts));
            std::vector<std::string> listed = {"Startup.txt"};
            if (HasGuide(level))
                listed.push_back("Guide.txt");
            if (HasCourse(level))
                listed.push_back("Course.txt");
            EXPECT_EQ(scripts, listed) << level;
            for (const std::string& script : listed)
                EXPECT_FALSE(Entry(sequence, level + "\\" + script).empty()) << level << ": " << script;
            const std::vector<uint8_t> startup = Entry(sequence, level + "\\Startup.txt");
            const std::string starts = "startThread(\"Course.txt\");";
            EXPECT_EQ(std::string(startup.begin(), startup.end()).find(starts) != std::string::npos, HasCourse(level))
                << level;
        }
    }
}

TEST_F(LevelFilesTest, TheSameBytesOnEveryRun) {
    std::vector<GeneratedFile> again;
    ASSERT_TRUE(AppendLevelFiles(again));
    ASSERT_EQ(again.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(again[i].name, files[i].name);
        EXPECT_TRUE(again[i].bytes == files[i].bytes) << files[i].name;
    }
}

TEST_F(LevelFilesTest, CheckpointsLevelEndsAndGuidesAreDrivenByDetectorsAcrossTheWay) {
    constexpr int32_t kCheckpoint = -21;
    constexpr int32_t kLevelEnd = -20;
    constexpr int32_t kScriptLauncher = -23;
    constexpr int32_t kScriptPosition = -25;
    constexpr float kCorridorHalfHeight = 300.0f;
    for (const char* sequence : {"Basics", "Outer Reach"}) {
        for (const std::string& name : BuiltInLevelNames(sequence)) {
            PlacedLevel level;
            ASSERT_TRUE(ReadPlacedLevel(Entry(sequence, name + "\\" + name + ".lvl"), level)) << name;
            // Every sensor id once; every checkpoint and level end linked to
            // a player detector at its place.
            for (size_t i = 0; i < level.sensors.size(); ++i)
                for (size_t j = i + 1; j < level.sensors.size(); ++j)
                    EXPECT_NE(level.sensors[i].id, level.sensors[j].id) << name;
            const std::vector<size_t> ends = level.OfPreset(kLevelEnd);
            ASSERT_EQ(ends.size(), 1u) << name;
            for (int32_t preset : {kCheckpoint, kLevelEnd, kScriptLauncher}) {
                for (size_t index : level.OfPreset(preset)) {
                    const ElementRecord& element = level.elements[index];
                    const SensorRecord* detector = level.FindSensor(element.inputId);
                    ASSERT_NE(detector, nullptr) << name << ": element " << element.elementId;
                    EXPECT_EQ(detector->type, uint32_t(kSensorArea)) << name;
                    EXPECT_TRUE(Covers(*detector, element.position)) << name << ": element " << element.elementId;
                    // A checkpoint or the guide cannot be passed by: the
                    // detector reaches across the whole corridor.
                    if (preset != kLevelEnd) {
                        EXPECT_GE(detector->halfHeight, kCorridorHalfHeight) << name;
                    }
                }
            }
            const std::vector<size_t> checkpoints = level.OfPreset(kCheckpoint);
            ASSERT_EQ(checkpoints.size(), CheckpointsOf(name)) << name;
            // The course script asks for them by these names.
            for (size_t i = 0; i < checkpoints.size(); ++i)
                EXPECT_EQ(std::string(level.elements[checkpoints[i]].text), "checkpoint" + std::to_string(i + 1))
                    << name;

            // The guide: a marker "exit" at the level end and a run-once trigger of "Guide.txt".
            const std::vector<size_t> markers = level.OfPreset(kScriptPosition);
            const std::vector<size_t> triggers = level.OfPreset(kScriptLauncher);
            if (!HasGuide(name)) {
                EXPECT_TRUE(markers.empty() && triggers.empty()) << name;
                continue;
            }
            ASSERT_EQ(markers.size(), 1u) << name;
            ASSERT_EQ(triggers.size(), 1u) << name;
            const ElementRecord& marker = level.elements[markers[0]];
            EXPECT_STREQ(marker.text, "exit") << name;
            EXPECT_EQ(marker.position.x, level.elements[ends[0]].position.x) << name;
            EXPECT_EQ(marker.position.y, level.elements[ends[0]].position.y) << name;

            CEnScript trigger(nullptr, 0, Vec3{}, {});
            trigger.runOnlyOnce = 0;
            std::vector<PropertyIdEntry> table(2);
            EXPECT_EQ(EnterPropertyEntries(level.ownValues[triggers[0]], table), 2) << name;
            trigger.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
            EXPECT_STREQ(trigger.scriptName, "Guide.txt") << name;
            EXPECT_EQ(trigger.runOnlyOnce, 1u) << name;
        }
    }
}

// The course script and the level file agree: each checkpoint element is
// saved at its own place under its own name, and the way out is the level
// end's.
TEST_F(LevelFilesTest, EachCourseSavesTheLevelsCheckpointsAtTheirPlacesAndWinsAtItsLevelEnd) {
    constexpr int32_t kCheckpoint = -21;
    constexpr int32_t kLevelEnd = -20;
    for (const char* sequence : {"Basics", "Outer Reach"}) {
        for (const std::string& name : BuiltInLevelNames(sequence)) {
            if (!HasCourse(name))
                continue;
            PlacedLevel level;
            ASSERT_TRUE(ReadPlacedLevel(Entry(sequence, name + "\\" + name + ".lvl"), level)) << name;
            const std::vector<uint8_t> bytes = Entry(sequence, name + "\\Course.txt");
            const std::string course(bytes.begin(), bytes.end());
            size_t from = 0;
            for (size_t index : level.OfPreset(kCheckpoint)) {
                const ElementRecord& checkpoint = level.elements[index];
                char save[192];
                std::snprintf(save, sizeof save, "if (exists(\"%s\"))\ngame.scheduleCheckpointSave(%g, %g);",
                              checkpoint.text, double(checkpoint.position.x), double(checkpoint.position.y));
                const size_t at = course.find(save, from);
                EXPECT_NE(at, std::string::npos) << name << ": " << save;
                from = at == std::string::npos ? from : at;
            }
            const ElementRecord& end = level.elements[level.OfPreset(kLevelEnd).at(0)];
            const SensorRecord* exit = level.FindSensor(end.inputId);
            ASSERT_NE(exit, nullptr) << name;
            char win[192];
            std::snprintf(win, sizeof win, "if (and(>=(at.get(0), %g), <=(at.get(1), %g), >=(at.get(1), %g)))\ngame.win();",
                          double(exit->x - exit->halfWidth), double(exit->y + exit->halfHeight),
                          double(exit->y - exit->halfHeight));
            EXPECT_NE(course.find(win), std::string::npos) << name << ": " << win;
        }
    }
}

// A script of a level of "Basics", as the data set holds it; empty when missing.
std::string BasicsScript(const std::string& folder, const std::string& level, const std::string& script) {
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

class GuideScriptTest : public LevelTest {};

TEST_F(GuideScriptTest, TheCameraGlidesToTheExitAndFollowsThePlayerAgain) {
    const std::string guide = BasicsScript(temp.path(), "Lesson 5", "Guide.txt");
    ASSERT_FALSE(guide.empty());

    CCameraScriptModule camera(&scripts);
    TestPlaystate& level = MakePlaystate();
    level.cameraMode = kCameraFollowLocal;
    std::unique_ptr<CEnemy> exit(CreateElement(kElementScriptPosition, 1, Vec3{2400.0f, 0.0f, 0.0f}, nullptr, "exit", 0, 0));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(scripts.StartScriptThread("Guide.txt", guide));
    scripts.UpdateScripts();
    EXPECT_EQ(level.cameraMode, kCameraHoldTarget);
    EXPECT_EQ(level.cameraTarget.x, 2400.0f);
    EXPECT_EQ(level.cameraTarget.y, 0.0f);
    for (int32_t frame = 0; frame < 120; ++frame)
        scripts.UpdateScripts();
    EXPECT_EQ(level.cameraMode, kCameraFollowObject);
    EXPECT_EQ(level.cameraTargetName, "player1");
    EXPECT_EQ(scripts.GetThreadCount(), 0) << "the guide has ended";
}

// The course of "Lesson 3" played through its own script: the unit's place,
// set by the test, decides what the script does frame by frame.
class CourseScriptTest : public PlayTest {
protected:
    // The unit stands at the point for this many frames of scripts.
    void StandAt(float x, float y, int32_t frames = 1) {
        unit->body->position = Vec3{x, y, 0.0f};
        for (int32_t i = 0; i < frames; ++i)
            scripts.UpdateScripts();
    }
    RecordingPlaystate& Start(const char* checkpointName) {
        scripts.ResetScripts(0);
        checkpoint.reset();
        RecordingPlaystate& play = MakePlay();
        play.phase = kPhaseRunning;
        AddPlayer(0);
        unit = &AddUnit(0, Vec3{-250.0f, 0.0f, 0.0f});
        if (checkpointName[0] != '\0') {
            checkpoint.reset(CreateElement(kElementCheckpoint, 1, Vec3{800.0f, 0.0f, 0.0f}, nullptr, checkpointName, 0, 0));
            EXPECT_NE(checkpoint, nullptr);
        }
        const std::string course = BasicsScript(temp.path(), "Lesson 3", "Course.txt");
        EXPECT_FALSE(course.empty());
        EXPECT_TRUE(scripts.StartScriptThread("Course.txt", course));
        scripts.UpdateScripts();
        return play;
    }
    void TearDown() override {
        checkpoint.reset();
        PlayTest::TearDown();
    }

    CGameScriptModule gameModule{&scripts};
    CKeltoUnit* unit = nullptr;
    std::unique_ptr<CEnemy> checkpoint;
};

TEST_F(CourseScriptTest, PassingTheGateSavesTheCheckpointOnlyWhileTheCheckpointElementHasNotFired) {
    for (const bool elementStillThere : {true, false}) {
        SCOPED_TRACE(elementStillThere);
        RecordingPlaystate& play = Start(elementStillThere ? "checkpoint1" : "");
        StandAt(-250.0f, 0.0f, 5);
        StandAt(730.0f, 250.0f, 5);
        EXPECT_EQ(play.checkpointRequested, 0u) << "short of the gate";
        StandAt(745.0f, 250.0f, 1);
        EXPECT_EQ(play.checkpointRequested, 0u) << "the element has two frames to fire first";
        StandAt(760.0f, 250.0f, 2);
        EXPECT_EQ(play.checkpointRequested, elementStillThere ? 1u : 0u);
        if (elementStillThere) {
            EXPECT_EQ(play.checkpointPosition.x, 800.0f) << "at the checkpoint's place";
            EXPECT_EQ(play.checkpointPosition.y, 0.0f);
        }
        play.checkpointRequested = 0;
        StandAt(700.0f, 0.0f, 3);
        StandAt(790.0f, 0.0f, 5);
        EXPECT_EQ(play.checkpointRequested, 0u) << "each gate once";
        EXPECT_EQ(play.phase, kPhaseRunning);
    }
}

TEST_F(CourseScriptTest, TouchingTheChargedWallLosesTheUnitAndTheWayOutWins) {
    const struct {
        const char* what;
        float x, y;
        bool lost;
    } places[] = {
        {"under the wall, on the middle line", 1400.0f, 0.0f, false},
        {"just short of its underside", 1400.0f, 140.0f, false},
        {"at its underside", 1400.0f, 146.0f, true},
        {"at its left side", 1350.0f, 250.0f, true},
        {"at its right side", 1450.0f, 250.0f, true},
        {"past it", 1460.0f, 250.0f, false},
    };
    for (const auto& place : places) {
        Start("checkpoint1");
        StandAt(place.x, place.y, 4);
        EXPECT_EQ(unit->dead != 0, place.lost) << place.what;
    }

    RecordingPlaystate& play = Start("checkpoint1");
    StandAt(1510.0f, 0.0f, 3);
    EXPECT_EQ(play.phase, kPhaseRunning) << "short of the exit";
    StandAt(1530.0f, 130.0f, 3);
    EXPECT_EQ(play.phase, kPhaseRunning) << "beside the exit";
    StandAt(1530.0f, -110.0f, 1);
    EXPECT_EQ(play.phase, kPhaseLevelOver);
    EXPECT_EQ(players->localRecord->won, 1);
    StandAt(1530.0f, -110.0f, 2);
    EXPECT_EQ(scripts.GetThreadCount(), 0) << "the course ends with the level";
}
