// Built-in levels played to their end by the game program itself (the
// manual-clock build, so no frame waits for its time slot), headless, steered
// by recorded input: one run wins a level, another loses the unit past a
// checkpoint and goes on from there. The log shows what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrow keys of the recorded input.
constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyRight = 205;
constexpr int32_t kKeyDown = 208;

// True when every expected line occurs in the log, in this order (other
// lines may stand between them).
bool HasLinesInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& line : log)
        if (next < expected.size() && line == expected[next])
            next++;
    return next == expected.size();
}

// The folder of the store profile's user, where "progress.bin" lies.
std::filesystem::path UserFolder(const std::string& documents) {
    std::error_code error;
    const std::filesystem::path users = std::filesystem::path(documents) / "Halvorigen" / "Kelto Pardovel";
    for (const auto& entry : std::filesystem::directory_iterator(users, error))
        return entry.path();
    return users;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when the bytes hold the text.
bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

size_t Count(const std::vector<std::string>& log, const std::string& line) {
    size_t count = 0;
    for (const std::string& each : log)
        count += each == line ? 1 : 0;
    return count;
}

class LevelEndRunTest : public ::testing::Test {
protected:
    // Plays the level for the frames with the recorded input ("FRAME key
    // CODE down|up" lines); answers the log.
    std::vector<std::string> Play(const std::string& level, const std::string& input, int32_t frames) {
        const std::string script = home / "input.txt";
        const std::string text = "kelto-input 1\n" + input;
        EXPECT_TRUE(OsWriteFile(script, text.data(), text.size()));
        const std::map<std::string, std::string> variables = {
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
            {"KELTO_HEADLESS", "1"},
            {"KELTO_STORE_PROFILE", "levelend"},
            {"KELTO_PLAY_LEVEL", level},
            {"KELTO_INPUT_SCRIPT", script},
            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
            {"KELTO_SIM_UNIT_TRACK", home / "track.txt"},
        };
        SimProcess run(KELTO_SIM_BINARY, variables, home / "errors.txt");
        EXPECT_EQ(run.Wait(), 0) << ReadText(home / "errors.txt");
        return ReadRunLog(home / "Documents");
    }
    struct TrackPoint {
        uint32_t frame;
        float x, y;
    };
    // The unit's place after each frame of the last run.
    std::vector<TrackPoint> ReadTrack() {
        std::vector<TrackPoint> track;
        std::istringstream points(ReadText(home / "track.txt"));
        TrackPoint point;
        while (points >> point.frame >> point.x >> point.y)
            track.push_back(point);
        return track;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string Key(int32_t frame, int32_t key, bool down) {
        return std::to_string(frame) + " key " + std::to_string(key) + (down ? " down\n" : " up\n");
    }

    TempDir home;
};

}  // namespace

// Straight ahead between the walls to the exit, whose player detector ends
// the level: it is won and the sequence records it.
TEST_F(LevelEndRunTest, SteeringToTheExitWinsTheLevelAndRecordsItsCompletion) {
    for (const char* level : {"Lesson 1", "Lesson 2"}) {
        const std::vector<std::string> log = Play(std::string("Basics/") + level, Key(0, kKeyRight, true), 900);
        EXPECT_TRUE(HasLinesInOrder(log, {"Checkpoint 1 at -250, 0", std::string("Level completed: ") + level,
                                          "Level end: won", "Shutdown complete"}))
            << level << ": " << ::testing::PrintToString(log);
        EXPECT_EQ(Count(log, "Level end: won"), 1u) << level;
        EXPECT_EQ(Count(log, "Level end: lost"), 0u) << level;
        std::filesystem::remove_all(home / "Documents");
    }
}

// Up to the ceiling and along it, past the halfway checkpoint, into the
// reach of the charged wall that hangs from it (its detector runs the
// script that ends the unit) (the unit runs into it whether or not "up"
// is still held): the unit is lost and play goes on from the checkpoint, on
// the middle line, where straight ahead the level is won.
TEST_F(LevelEndRunTest, ALostUnitRestartsFromTheLastCheckpointAndTheLevelCanStillBeWon) {
    const std::string input = Key(0, kKeyRight, true) + Key(0, kKeyUp, true) + Key(650, kKeyUp, false);
    const std::vector<std::string> log = Play("Basics/Lesson 3", input, 1400);
    EXPECT_TRUE(HasLinesInOrder(log, {"Checkpoint 1 at -250, 0", "Checkpoint 2 at 800, 0", "Restart at checkpoint 2",
                                      "Level completed: Lesson 3", "Level end: won"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Restart at checkpoint 2"), 1u);
    EXPECT_EQ(Count(log, "Restart at checkpoint 1"), 0u);
    EXPECT_EQ(Count(log, "Checkpoint 2 at 800, 0"), 1u) << "passing the gate again after the restart saves nothing";
}

// Progress reaches "progress.bin" and survives the program: a win is saved
// once, winning it again changes nothing, the last lesson of "Basics" opens
// "Outer Reach", the last level of "Outer Reach" is saved too, and a damaged
// file met at start is kept aside while the run's win goes to a fresh one.
// The first lesson's hint flag lands in the same file.
TEST_F(LevelEndRunTest, WonLevelsAreSavedInTheProgressFileAcrossRuns) {
    // The first lesson's guide shows the steering hint once and remembers
    // it in progress flag 0 (byte 6 of the file).
    Play("Basics/Lesson 1", "", 200);
    const std::filesystem::path user = UserFolder(home / "Documents");
    const std::vector<uint8_t> hinted = ReadBytes(user / "progress.bin");
    ASSERT_GT(hinted.size(), 6u);
    EXPECT_EQ(hinted[6], 1u) << "the hint was shown and remembered";

    const std::vector<uint8_t> damaged = {6, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'};
    std::ofstream(user / "progress.bin", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                                 std::streamsize(damaged.size()));
    std::vector<std::string> log = Play("Basics/Lesson 1", Key(0, kKeyRight, true), 900);
    EXPECT_EQ(ReadBytes(user / "progress2.bin"), damaged);
    EXPECT_EQ(Count(log, "Level completed: Lesson 1"), 1u) << ::testing::PrintToString(log);
    bool keptAside = false;
    for (const std::string& line : log)
        keptAside = keptAside || line.find("progress.bin is damaged or unreadable; kept as") == 0;
    EXPECT_TRUE(keptAside) << ::testing::PrintToString(log);
    const std::vector<uint8_t> first = ReadBytes(user / "progress.bin");
    ASSERT_GT(first.size(), 59u);
    EXPECT_TRUE(Holds(first, "2Basics")) << "the sequence's record";
    EXPECT_TRUE(Holds(first, "Lesson 1"));
    EXPECT_EQ(first[5], 0u) << "Outer Reach is still closed";

    log = Play("Basics/Lesson 1", Key(0, kKeyRight, true), 900);
    EXPECT_TRUE(HasLinesInOrder(log, {"Level end: won"})) << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Level completed: Lesson 1"), 0u) << "nothing new";
    EXPECT_EQ(ReadBytes(user / "progress.bin"), first) << "byte for byte the same";

    log = Play("Basics/Lesson 5", Key(0, kKeyRight, true), 2000);
    EXPECT_EQ(Count(log, "Level completed: Lesson 5"), 1u) << ::testing::PrintToString(log);
    const std::vector<uint8_t> opened = ReadBytes(user / "progress.bin");
    ASSERT_GT(opened.size(), 59u);
    EXPECT_EQ(opened[5], 1u) << "part A byte 1: Outer Reach is open";
    EXPECT_TRUE(Holds(opened, "Lesson 5"));

    log = Play("Outer Reach/Bonus Level", Key(0, kKeyRight, true), 2600);
    EXPECT_EQ(Count(log, "Level completed: Bonus Level"), 1u) << ::testing::PrintToString(log);
    const std::vector<uint8_t> last = ReadBytes(user / "progress.bin");
    EXPECT_TRUE(Holds(last, "2Outer Reach"));
    EXPECT_TRUE(Holds(last, "Bonus Level")) << "the last level's win is saved";
    EXPECT_TRUE(Holds(last, "Lesson 5"));
    EXPECT_FALSE(std::filesystem::exists(user / "progress3.bin"));
}

// "Lesson 4" has a door across the way before its exit, between two blocks
// at x 1750; its pad lies in the pocket below the gap (x 1650 to 1750, y
// -300 to -100), sets a Switch, and the door reads the Switch through a Not.
// Straight at the door, the unit is held before it; down onto the pad and
// back up, it passes the open door and wins the level.
TEST_F(LevelEndRunTest, ThePadDoorOfLessonFourHoldsTheUnitUntilItsPadFires) {
    constexpr float kDoorX = 1750.0f;
    auto onPad = [](const TrackPoint& p) { return p.x >= 1650.0f && p.y <= -100.0f; };
    const std::string input = Key(0, kKeyRight, true) + Key(1000, kKeyDown, true) + Key(1060, kKeyDown, false) +
                              Key(1060, kKeyUp, true) + Key(1115, kKeyUp, false);
    const std::vector<std::string> log = Play("Basics/Lesson 4", input, 1500);
    const std::vector<TrackPoint> track = ReadTrack();
    const auto pad = std::find_if(track.begin(), track.end(), onPad);
    ASSERT_NE(pad, track.end()) << "the unit never reached the pad";
    float before = -1e9f;
    uint32_t held = 0;
    for (auto p = track.begin(); p != pad; ++p) {
        before = std::max(before, p->x);
        held += p->x > kDoorX - 20.0f && std::abs(p->y) < 50.0f ? 1 : 0;
    }
    EXPECT_LT(before, kDoorX) << "past the door before the pad fired";
    EXPECT_GT(held, 30u) << "held before the closed door";
    float after = -1e9f;
    for (auto p = pad; p != track.end(); ++p)
        after = std::max(after, p->x);
    EXPECT_GT(after, kDoorX + 100.0f) << "the open door let the unit through";
    EXPECT_TRUE(HasLinesInOrder(log, {"Level completed: Lesson 4", "Level end: won"})) << ::testing::PrintToString(log);

    // Without the pad the unit never passes the door.
    std::filesystem::remove_all(home / "Documents");
    const std::vector<std::string> blocked = Play("Basics/Lesson 4", Key(0, kKeyRight, true), 1300);
    float farthest = -1e9f;
    for (const TrackPoint& p : ReadTrack()) {
        EXPECT_FALSE(onPad(p));
        farthest = std::max(farthest, p.x);
    }
    EXPECT_LT(farthest, kDoorX);
    EXPECT_GT(farthest, kDoorX - 20.0f) << "the unit came up to the door";
    EXPECT_EQ(Count(blocked, "Level end: won"), 0u);
}
