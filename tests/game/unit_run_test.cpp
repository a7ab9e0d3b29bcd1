// The first built-in lesson played by the real program on the manual clock,
// steered from recorded input with the arrow keys and one dash: the unit and
// its swarm cross the level, and their state after 600 frames (positions,
// speeds, and the drones' states) is pinned by their entries in the hash
// log's detail, the same in two runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hash_log_diff.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace unit_run {

// The pinned result: the detail log's hashes of the unit and of its drones at
// frame 600. A change to what the unit, its drones, the physics or the level
// do in these frames, or to what the state hash covers of them, shows here;
// when such a change is meant, the failure message gives the values to pin.
constexpr uint64_t kPinnedUnit = 0x83ae32686791db60ull;
constexpr uint64_t kPinnedDrones = 0x2fc10ecc141dff6eull;

constexpr uint32_t kPinnedFrame = 600;
constexpr const char* kPasses = "601";  // one frame of play per pass; frame 0 is the level's start
constexpr float kStartX = -250.0f;      // the lesson's player start
constexpr float kStartY = 0.0f;

// The start-up's maker logo and loading screen take the first input polls;
// the level's frame f reads poll kPollsBeforePlay + f.
constexpr int32_t kPollsBeforePlay = 271;

// Arrow keys and the dash key at frames of play; the unit is alive from
// frame 66. Right, right and up, a dash to the right above the middle line,
// down, left, and a stop: the unit stays well away from the exit, so the
// level does not end whatever its detector does.
struct KeyLine {
    int32_t frame;
    int32_t key;
    bool down;
};
constexpr KeyLine kSteering[] = {
    {0, kKeyRight, true},   {200, kKeyUp, true},      {250, kKeyRight, false},   {280, kKeyUp, false},
    {280, kKeyRight, true}, {290, kKeyControl, true}, {292, kKeyControl, false}, {330, kKeyRight, false},
    {330, kKeyDown, true},  {455, kKeyDown, false},   {455, kKeyLeft, true},     {540, kKeyLeft, false},
};

std::string SteeringScript() {
    std::string text = "kelto-input 1\n";
    for (const KeyLine& line : kSteering)
        text += std::to_string(kPollsBeforePlay + line.frame) + " key " + std::to_string(line.key) +
                (line.down ? " down\n" : " up\n");
    return text;
}

// One run of the lesson in folders of its own, started at once.
struct LessonRun {
    LessonRun(const std::string& profile, const std::string& script) {
        process = std::make_unique<SimProcess>(KELTO_SIM_BINARY,
                                               std::map<std::string, std::string>{
                                                   {"KELTO_HEADLESS", "1"},
                                                   {"KELTO_PLAY_LEVEL", "Basics/Lesson 1"},
                                                   {"KELTO_INPUT_SCRIPT", script},
                                                   {"KELTO_QUIT_AFTER_FRAMES", kPasses},
                                                   {"KELTO_HASH_LOG", home / "hashes.txt"},
                                                   {"KELTO_HASH_DETAIL_LOG", home / "detail.txt"},
                                                   {"KELTO_SIM_UNIT_TRACK", home / "track.txt"},
                                                   {"KELTO_STORE_PROFILE", profile},
                                                   {"XDG_DOCUMENTS_DIR", home / "Documents"},
                                                   {"XDG_DATA_HOME", home / "data"},
                                               },
                                               home / "errors.txt");
    }

    TempDir home;
    std::unique_ptr<SimProcess> process;
};

// The hash of one object in a frame's block of the detail log; found false
// when the frame or the object is not there.
struct ObjectHash {
    bool found = false;
    uint64_t hash = 0;
};

ObjectHash FindObjectHash(const std::string& detail, uint32_t frame, const std::string& object) {
    std::istringstream lines(detail);
    const std::string header = "frame " + std::to_string(frame) + " ";
    std::string line;
    bool inFrame = false;
    while (std::getline(lines, line)) {
        if (line.rfind("frame ", 0) == 0) {
            if (inFrame)
                break;
            inFrame = line.rfind(header, 0) == 0;
            continue;
        }
        if (inFrame && line.rfind(object + "\t", 0) == 0)
            return {true, std::stoull(line.substr(object.size() + 1), nullptr, 16)};
    }
    return {};
}

// The unit's position at the frame in the track ("<frame> <x> <y>" lines).
bool FindTrackedPosition(const std::string& track, uint32_t frame, float& x, float& y) {
    for (const TrackPoint& point : ParseUnitTrack(track))
        if (point.frame == frame) {
            x = point.x;
            y = point.y;
            return true;
        }
    return false;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(value));
    return text;
}

TEST(UnitRunDeterminism, RecordedArrowKeysSteerTheUnitAcrossTheFirstLessonAlikeInTwoRuns) {
    TempDir shared;
    const std::string script = shared / "steering.txt";
    const std::string text = SteeringScript();
    ASSERT_TRUE(OsWriteFile(script, text.data(), text.size()));

    // Side by side: each has its own folders, profile and clock.
    LessonRun first("unitrun-first", script);
    LessonRun second("unitrun-second", script);
    ASSERT_EQ(first.process->Wait(), 0) << ReadText(first.home / "errors.txt");
    ASSERT_EQ(second.process->Wait(), 0) << ReadText(second.home / "errors.txt");

    const std::string track = ReadText(first.home / "track.txt");
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(FindTrackedPosition(track, kPinnedFrame, x, y)) << "the run reached frame 600 of play";
    EXPECT_GT(std::hypot(x - kStartX, y - kStartY), 400.0f) << "the unit stands at " << x << ", " << y;
    EXPECT_GT(x, 150.0f) << "it went right and came part of the way back";
    EXPECT_LT(y, -150.0f) << "and it ended below the middle line";
    EXPECT_EQ(ReadText(second.home / "track.txt"), track) << "the unit took the same path";

    const HashLogDifference difference =
        FirstDifferentLine(ReadText(first.home / "hashes.txt"), ReadText(second.home / "hashes.txt"));
    EXPECT_FALSE(difference.found) << "the runs part at frame " << difference.frame << ": "
                                   << FirstDifferingObject(ReadText(first.home / "detail.txt"),
                                                           ReadText(second.home / "detail.txt"));

    const std::string detail = ReadText(first.home / "detail.txt");
    const ObjectHash unit = FindObjectHash(detail, kPinnedFrame, "unit 0");
    const ObjectHash drones = FindObjectHash(detail, kPinnedFrame, "drones 0");
    ASSERT_TRUE(unit.found && drones.found) << "the detail log holds the unit and its drones at frame 600";
    EXPECT_EQ(unit.hash, kPinnedUnit) << "the unit now hashes to " << Hex(unit.hash);
    EXPECT_EQ(drones.hash, kPinnedDrones) << "its drones now hash to " << Hex(drones.hash);
}

}  // namespace unit_run
