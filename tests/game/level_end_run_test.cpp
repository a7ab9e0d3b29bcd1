// Built-in levels played to their end by the game program itself (the
// manual-clock build, so no frame waits for its time slot), headless, steered
// by recorded input: one run wins a level, another loses the unit past a
// checkpoint and goes on from there. The log shows what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The arrow keys of the recorded input.
constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyRight = 205;

// The lines of the log in the order written; the log lies in the user's
// folder, whose name is the store profile's user id.
std::vector<std::string> ReadLog(const std::string& documents) {
    std::vector<std::string> lines;
    std::error_code error;
    const std::filesystem::path users = std::filesystem::path(documents) / "Halvorigen" / "Kelto Pardovel";
    for (const auto& entry : std::filesystem::directory_iterator(users, error)) {
        std::ifstream in(entry.path() / "log.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

// True when every expected line occurs in the log, in this order (other
// lines may stand between them).
bool HasLinesInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& line : log)
        if (next < expected.size() && line == expected[next])
            next++;
    return next == expected.size();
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
        };
        SimProcess run(KELTO_SIM_BINARY, variables, home / "errors.txt");
        EXPECT_EQ(run.Wait(), 0) << ReadText(home / "errors.txt");
        return ReadLog(home / "Documents");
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

// Straight ahead between the walls to the exit: the level is won and the
// sequence records it.
TEST_F(LevelEndRunTest, SteeringToTheExitWinsTheLevelAndRecordsItsCompletion) {
    const std::vector<std::string> log = Play("Basics/Lesson 2", Key(0, kKeyRight, true), 900);
    EXPECT_TRUE(HasLinesInOrder(log, {"Checkpoint 1 at -250, 0", "Level completed: Lesson 2", "Level end: won",
                                      "Shutdown complete"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Level end: won"), 1u);
    EXPECT_EQ(Count(log, "Level end: lost"), 0u);
}

// Up to the ceiling and along it, past the halfway checkpoint, into the
// charged wall that hangs from it (the unit runs into it whether or not "up"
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
