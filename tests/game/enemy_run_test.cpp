// The configurable enemies of a built-in level, played by the game program
// itself (the manual-clock build), headless, steered by recorded input: the
// spawners release them as the unit comes, they chase it, and its drones
// destroy them; turrets shoot down a unit that lingers in their reach. The
// state hash's detail log names every element of each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/last_mission_course.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace {

constexpr int32_t kKeyRight = 205;

// The statement of the named preset in a level description, up to the next
// blank line or statement; empty when it has none.
std::string PresetStatement(const std::string& description, const std::string& name) {
    const size_t start = description.find("\npreset: " + name + "\n");
    if (start == std::string::npos)
        return "";
    size_t end = description.find('\n', start + 1);
    while (end != std::string::npos && end + 1 < description.size() && description[end + 1] == ' ')
        end = description.find('\n', end + 1);
    return description.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// Open ground: a hive beside the start releases two chasers of the last
// mission's design as the unit comes near, one from above and one from below:
// the drones of a unit at rest stop a chaser that comes alone, not two from
// both sides at once.
std::string OpenGroundLevel(const std::string& chaser) {
    return "header\n"
           "  Check Passed: True\n"
           "  Death Handling: Load Checkpoint\n"
           "  Spawn Proximity: 700\n"
           "preset: Floor\n"
           "  type: Wall\n"
           "  Geometry: Platform\n"
           "  Vertical Shift: 25\n" +
           chaser +
           "start: Player\n"
           "  place: 0 0\n"
           "element: Spawner\n"
           "  place: 200 0\n"
           "  angle: 90\n"
           "  name: hive\n"
           "  Type: Proximity Based\n"
           "element: Chaser\n"
           "  place: 500 150\n"
           "  angle: 180\n"
           "  spawner: hive\n"
           "element: Chaser\n"
           "  place: 500 -150\n"
           "  angle: 180\n"
           "  spawner: hive\n"
           "wall: Floor\n"
           "  corner: -400 -300\n"
           "  corner: 900 -300\n"
           "  corner: 900 300\n"
           "  corner: -400 300\n";
}

class EnemyRunTest : public ::testing::Test {
protected:
    // Plays the level with the input ("FRAME key CODE down|up" lines); answers the log.
    std::vector<std::string> Play(const std::string& level, const std::string& input, int32_t frames) {
        EXPECT_EQ(PlayLevelInSim(home.path(), level, "kelto-input 1", input, frames, "enemies",
                                 {{"KELTO_HASH_LOG", home / "hash.txt"},
                                  {"KELTO_HASH_DETAIL_LOG", home / "detail.txt"},
                                  {"KELTO_SIM_UNIT_TRACK", home / "track.txt"}}),
                  0);
        return ReadRunLog(home / "Documents");
    }

    // The element ids of each frame of the detail log.
    std::map<int32_t, std::set<int32_t>> ElementsByFrame() {
        std::map<int32_t, std::set<int32_t>> frames;
        std::ifstream in(home / "detail.txt");
        int32_t frame = -1;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "frame") {
                words >> frame;
                frames[frame];
            } else if (word == "element" && frame >= 0) {
                int32_t id = 0;
                if (words >> id)
                    frames[frame].insert(id);
            }
        }
        return frames;
    }

    // The frames on which the sensor's entry of the detail log changed,
    // with its first frame.
    std::vector<int32_t> SensorChanges(int32_t id) {
        std::vector<int32_t> changes;
        std::ifstream in(home / "detail.txt");
        int32_t frame = -1;
        std::string last;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word, hash;
            int32_t sensor = 0;
            words >> word;
            if (word == "frame")
                words >> frame;
            else if (word == "sensor" && (words >> sensor >> hash) && sensor == id && hash != last) {
                changes.push_back(frame);
                last = hash;
            }
        }
        return changes;
    }

    // The compiled level as the one level of the user's own sequence, in the
    // modding folder of the profile's user; false when a file cannot be written.
    bool WriteUserLevel(const std::string& sequenceName, const std::string& levelName, const CompiledLevel& level) {
        const std::string profiles = home / "data/kelto-store/profiles";
        const std::string profile = "id 56056\nname Enemy Tester\n";
        if (!OsCreateDirectories(profiles) || !OsWriteFile(profiles + "/enemies", profile.data(), profile.size()))
            return false;
        SetEngineFolders(home / "Documents/Halvorigen/Kelto Pardovel/56056", home / "data/Halvorigen/Kelto Pardovel");
        const std::string folder = ModItemFilePath(sequenceName, levelName);
        CLevelCollection sequence(sequenceName);
        sequence.AddLevel(levelName.c_str(), -1, 0);
        const bool written =
            OsCreateDirectories(folder) &&
            OsWriteFile(ModLevelFilePath(sequenceName, levelName), level.file.data(), level.file.size()) &&
            sequence.WriteSequenceFile("", 0) == 61;
        SetEngineFolders("", "");
        return written;
    }

    TempDir home;
};

bool Has(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& each : log)
        if (each == line)
            return true;
    return false;
}

// "Outer Reach/Mission 5": past the second checkpoint two spawners release
// two chasers, a wanderer, a bloater, a brood bug, a patroller, a guard and a
// snake as the unit comes near. Along the course that wins the level, the
// chasers follow the unit and die on its drones; the level is won through
// its finale.
TEST_F(EnemyRunTest, SpawnedEnemiesChaseTheUnitAndItsDronesDestroyThem) {
    const std::vector<std::string> log = Play("Outer Reach/Mission 5", LastMissionCourse(), 2400);
    bool won = false;
    for (const std::string& line : log)
        won = won || line == "Level end: won";
    EXPECT_TRUE(won) << ::testing::PrintToString(log);

    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty());
    const std::set<int32_t>& first = frames.begin()->second;
    std::set<int32_t> released, destroyed;
    for (const auto& [frame, ids] : frames)
        for (int32_t id : ids)
            if (!first.count(id))
                released.insert(id);
    // The level's last frame of play: the finale empties the list after it.
    std::set<int32_t> last;
    for (const auto& [frame, ids] : frames)
        if (!ids.empty())
            last = ids;
    for (int32_t id : released)
        if (!last.count(id))
            destroyed.insert(id);
    EXPECT_GE(released.size(), 5u) << "the spawners released every enemy";
    EXPECT_GE(destroyed.size(), 2u) << "the chasers reached the unit and died on its drones";

    // The second hive's snake grows from its head: each new segment is a new
    // element, the next id, first seen 10 frames after the one before (a
    // segment takes its first step in the frame that makes it).
    std::map<int32_t, int32_t> firstFrame;
    for (const auto& [frame, ids] : frames)
        for (int32_t id : ids)
            if (released.count(id) && !firstFrame.count(id))
                firstFrame[id] = frame;
    int32_t grown = 0;
    for (auto it = firstFrame.begin(); it != firstFrame.end(); ++it) {
        const auto next = std::next(it);
        if (next != firstFrame.end() && next->first == it->first + 1 && next->second - it->second == 10)
            ++grown;
    }
    EXPECT_GE(grown, 3) << "segments appear one by one " << ::testing::PrintToString(firstFrame);
}


// "Outer Reach/Mission 5": a guardian holds the way before the door to the
// exit. Its "Defeated" rule posts an event; the level's script, started as
// the unit passes the last checkpoint, catches it and raises the Script
// Output "unguarded" (the level's 14th sensor), and the door's Not (the
// 15th) opens the door. Along the winning course the guardian (the level's
// 22nd element) leaves the level destroyed, both sensors change right
// after and not before, the unit passes the door only then and the level is
// won.
TEST_F(EnemyRunTest, TheGuardiansFallOpensTheDoorToTheExit) {
    constexpr int32_t kGuardian = 22;
    constexpr int32_t kUnguarded = 14;
    constexpr int32_t kExitShut = 15;
    constexpr float kDoorFarSide = 3860.0f;
    const std::vector<std::string> log = Play("Outer Reach/Mission 5", LastMissionCourse(), 2400);
    EXPECT_TRUE(Has(log, "Checkpoint 4 at 3000, 0")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "Restart at checkpoint 4"));
    EXPECT_TRUE(Has(log, "Level end: won")) << ::testing::PrintToString(log);

    int32_t lastSeen = -1;
    for (const auto& [frame, ids] : ElementsByFrame())
        if (ids.count(kGuardian))
            lastSeen = frame;
    ASSERT_GT(lastSeen, 0) << "the guardian stood in the level";
    for (const int32_t sensor : {kUnguarded, kExitShut}) {
        const std::vector<int32_t> changes = SensorChanges(sensor);
        ASSERT_FALSE(changes.empty()) << sensor;
        ASSERT_GT(changes.back(), lastSeen) << sensor << ": " << ::testing::PrintToString(changes);
        EXPECT_LE(changes.back(), lastSeen + 3) << sensor << ": the script caught the event at once";
        if (changes.size() > 1) {
            EXPECT_LE(changes[changes.size() - 2], 1) << sensor << ": unchanged before the guardian fell";
        }
    }
    uint32_t through = 0;
    for (const TrackPoint& p : ParseUnitTrack(ReadText(home / "track.txt")))
        if (!through && p.x > kDoorFarSide)
            through = p.frame;
    EXPECT_GT(through, uint32_t(lastSeen)) << "the unit passed the door once it opened";
}

// "Outer Reach/Mission 3": past its third checkpoint two turrets, by the
// upper and the lower edge of the way, fire fans of shots at a unit in their
// reach. The unit stopped between them is shot down and starts again at the
// checkpoint; stopped short of their reach, it stays where it stopped.
TEST_F(EnemyRunTest, TurretsShootDownAUnitThatStopsInTheirReach) {
    const struct {
        const char* what;
        int32_t stop;  // the input frame the unit stops
        bool lost;
    } runs[] = {
        {"between the turrets", 1265, true},
        {"short of their reach", 1080, false},
    };
    for (const auto& run : runs) {
        std::filesystem::remove_all(home / "Documents");
        const std::vector<std::string> log =
            Play("Outer Reach/Mission 3", InputKeyLine(0, kKeyRight, true) + InputKeyLine(run.stop, kKeyRight, false), 1900);
        EXPECT_TRUE(Has(log, "Checkpoint 3 at 2133, 0")) << run.what << ": " << ::testing::PrintToString(log);
        EXPECT_EQ(Has(log, "Restart at checkpoint 3"), run.lost) << run.what << ": " << ::testing::PrintToString(log);
        EXPECT_FALSE(Has(log, "Level end: won")) << run.what;
    }
}

// A unit that holds still on open ground: a released chaser reaches it and
// it is lost, back at the start, its first checkpoint.
TEST_F(EnemyRunTest, ChasersReachAUnitThatHoldsStillAndItIsLost) {
    std::vector<uint8_t> mission;
    ASSERT_TRUE(OsReadFile(BuiltInLevelsFolder() + "/Outer Reach/Mission 5/level.txt", mission));
    const std::string chaser = PresetStatement(std::string(mission.begin(), mission.end()), "Chaser");
    ASSERT_NE(chaser.find("Rule 1 Target: Player"), std::string::npos) << chaser;
    CompiledLevel level;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("open ground", OpenGroundLevel(chaser), "Open Ground", level, error)) << error;

    ASSERT_TRUE(WriteUserLevel("Chase", "Open Ground", level));

    const std::vector<std::string> log = Play("Chase/Open Ground", "", 600);
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.rfind("Restart at checkpoint", 0) == 0 || line.rfind("Level end", 0) == 0)
            events.push_back(line);
    ASSERT_FALSE(events.empty()) << ReadText(home / "errors.txt") << ::testing::PrintToString(log);
    EXPECT_EQ(events.front(), "Restart at checkpoint 1") << ::testing::PrintToString(log);

    // Released, they came for the unit: the elements beyond the level's own appeared.
    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty());
    size_t most = 0;
    for (const auto& [frame, ids] : frames)
        most = std::max(most, ids.size());
    EXPECT_GT(most, frames.begin()->second.size()) << "the hive released its chasers";
}

// A level whose walls enclose no floor area (two blocks, no floor): the level
// accepts no point, so the snake's search for a random point in it gives up
// after its bounded tries. With the snake beside the start, the level plays
// every frame to the end, and the snake grows there all the same.
TEST_F(EnemyRunTest, ASnakeInALevelWithoutFloorAreaPlaysToTheEnd) {
    const std::string description = "header\n"
                                    "  Check Passed: True\n"
                                    "preset: Block\n"
                                    "  type: Wall\n"
                                    "  Geometry: Pillar\n"
                                    "preset: Serpent\n"
                                    "  type: Snake\n"
                                    "  Length: 6\n"
                                    "start: Player\n"
                                    "  place: 0 0\n"
                                    "element: Serpent\n"
                                    "  place: 250 0\n"
                                    "  angle: 180\n"
                                    "wall: Block\n"
                                    "  corner: -300 200\n"
                                    "  corner: 300 200\n"
                                    "  corner: 300 260\n"
                                    "  corner: -300 260\n"
                                    "wall: Block\n"
                                    "  corner: -300 -260\n"
                                    "  corner: 300 -260\n"
                                    "  corner: 300 -200\n"
                                    "  corner: -300 -200\n";
    CompiledLevel level;
    std::string error;
    ASSERT_TRUE(CompileLevelDescription("no floor", description, "No Floor", level, error)) << error;
    ASSERT_TRUE(WriteUserLevel("Floorless", "No Floor", level));

    constexpr int32_t kFrames = 600;
    Play("Floorless/No Floor", "", kFrames);
    const std::map<int32_t, std::set<int32_t>> frames = ElementsByFrame();
    ASSERT_FALSE(frames.empty()) << ReadText(home / "errors.txt");
    EXPECT_GT(frames.rbegin()->first, kFrames / 2) << "the level played on to the run's end";
    std::set<int32_t> seen;
    for (const auto& [frame, ids] : frames)
        seen.insert(ids.begin(), ids.end());
    EXPECT_GE(seen.size(), 6u) << "the snake grew to its length: " << ::testing::PrintToString(seen);
}

}  // namespace
