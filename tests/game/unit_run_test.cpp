// The first built-in lesson played by the real program on the manual clock,
// steered from recorded input with the arrow keys and one dash: the unit and
// its swarm cross the level, and where they stand after 600 frames is pinned
// by the hash of their positions that the unit logs when it leaves play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hash_log_diff.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The pinned result: the hash of the unit's and its drones' positions at
// frame 600. Any change to what the unit, its drones, the physics or the
// level do in these frames shows here; when such a change is meant, the
// failure message gives the new value to pin.
constexpr unsigned kPinnedPositions = 0x1809d0b5u;

constexpr float kStartX = -250.0f;  // the lesson's player start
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
constexpr int32_t kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kDash = 29;
constexpr KeyLine kSteering[] = {
    {0, kRight, true},  {200, kUp, true},     {250, kRight, false}, {280, kUp, false},  {280, kRight, true},
    {290, kDash, true}, {292, kDash, false},  {330, kRight, false}, {330, kDown, true}, {455, kDown, false},
    {455, kLeft, true}, {540, kLeft, false},
};

std::string SteeringScript() {
    std::string text = "kelto-input 1\n";
    for (const KeyLine& line : kSteering)
        text += std::to_string(kPollsBeforePlay + line.frame) + " key " + std::to_string(line.key) +
                (line.down ? " down\n" : " up\n");
    return text;
}

// One frame of play per pass of the main loop; frame 0 is the level's start.
constexpr const char* kPasses = "601";

// What the unit logs when it leaves play.
struct UnitLine {
    bool found = false;
    int player = -1;
    unsigned frame = 0;
    float x = 0.0f, y = 0.0f;
    int drones = 0;
    unsigned positions = 0;
};

UnitLine FindUnitLine(const std::string& home) {
    UnitLine unit;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        if (entry.path().filename() != "log.txt")
            continue;
        std::string line;
        for (const char c : ReadText(entry.path().string()) + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            unit.found = unit.found || std::sscanf(line.c_str(), "Unit %d left play at frame %u: %f %f, %d drones, positions %x",
                                                   &unit.player, &unit.frame, &unit.x, &unit.y, &unit.drones,
                                                   &unit.positions) == 6;
            line.clear();
        }
    }
    return unit;
}

// One run of the lesson in folders of its own.
struct LessonRun {
    explicit LessonRun(const std::string& name) : name(name) {}

    void Start(const std::string& binary, const std::string& script) {
        process = std::make_unique<SimProcess>(binary,
                                               std::map<std::string, std::string>{
                                                   {"KELTO_HEADLESS", "1"},
                                                   {"KELTO_PLAY_LEVEL", "Basics/Lesson 1"},
                                                   {"KELTO_INPUT_SCRIPT", script},
                                                   {"KELTO_QUIT_AFTER_FRAMES", kPasses},
                                                   {"KELTO_HASH_LOG", home / "hashes.txt"},
                                                   {"KELTO_STORE_PROFILE", "unitrun" + name},
                                                   {"XDG_DOCUMENTS_DIR", home / "Documents"},
                                                   {"XDG_DATA_HOME", home / "data"},
                                               },
                                               home / "errors.txt");
    }
    int Wait() { return process->Wait(); }

    std::string name;
    TempDir home;
    std::unique_ptr<SimProcess> process;
};

std::string SimBinary() {
    const std::string game = KELTO_BINARY;
    return game.substr(0, game.rfind('/')) + "/kelto_sim";
}

}  // namespace

TEST(UnitRunDeterminism, RecordedArrowKeysSteerTheUnitAcrossTheFirstLessonAlikeInTwoRuns) {
    TempDir shared;
    const std::string script = shared / "steering.txt";
    const std::string text = SteeringScript();
    ASSERT_TRUE(OsWriteFile(script, text.data(), text.size()));

    // Side by side: each has its own folders, profile and clock.
    LessonRun runs[2] = {LessonRun("a"), LessonRun("b")};
    for (LessonRun& run : runs)
        run.Start(SimBinary(), script);
    UnitLine units[2];
    std::string hashes[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runs[i].Wait(), 0) << ReadText(runs[i].home / "errors.txt");
        units[i] = FindUnitLine(runs[i].home.path());
        hashes[i] = ReadText(runs[i].home / "hashes.txt");
    }

    const UnitLine& unit = units[0];
    ASSERT_TRUE(unit.found) << "the unit logs where it leaves play in a run from recorded input";
    EXPECT_EQ(unit.player, 0);
    EXPECT_EQ(unit.frame, 600u);
    EXPECT_EQ(unit.drones, 70);
    const float travelled = std::hypot(unit.x - kStartX, unit.y - kStartY);
    EXPECT_GT(travelled, 400.0f) << "the unit stands at " << unit.x << ", " << unit.y;
    EXPECT_GT(unit.x, 150.0f) << "it went right and came part of the way back";
    EXPECT_LT(unit.y, -150.0f) << "and it ended below the middle line";

    const HashLogDifference difference = FirstDifferentLine(hashes[0], hashes[1]);
    EXPECT_FALSE(difference.found) << "the runs part at frame " << difference.frame << ": " << difference.first
                                   << " against " << difference.second;
    EXPECT_EQ(units[1].positions, unit.positions);
    EXPECT_EQ(units[1].x, unit.x);
    EXPECT_EQ(units[1].y, unit.y);

    char pinned[16];
    std::snprintf(pinned, sizeof pinned, "0x%08xu", unit.positions);
    EXPECT_EQ(unit.positions, kPinnedPositions) << "the positions now hash to " << pinned;
}
