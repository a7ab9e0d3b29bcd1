// A modding copy of "Outer Reach/Mission 4" whose file holds values no
// editor lets through, each of which once hung the game: a fog of 3e9
// particles a second, a spawner of 2e9 spawns an interval without end, an
// enemy turning at -1e30, a text lasting -5 ticks and a Switch starting in
// state 7. The real program plays it headless and ends by itself, and its
// log names every value it held to its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/played_as_checked.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace hostile_level_run {

constexpr const char* kUserId = "52075";
constexpr const char* kSequence = "Hostile Reach";
constexpr const char* kLevel = "Mission 4";

std::string ReadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts the line after the first line of the description that is exactly
// `after`; false when there is none.
bool InsertAfter(std::string& text, const std::string& after, const std::string& line) {
    const size_t at = text.find("\n" + after + "\n");
    if (at == std::string::npos)
        return false;
    text.insert(at + after.size() + 2, line + "\n");
    return true;
}

// Replaces the one place of the marker's bytes by the value's; false when
// the marker is not there exactly once.
template <typename T>
bool Patch(std::vector<uint8_t>& file, T marker, T value, size_t from = 0) {
    uint8_t pattern[sizeof(T)];
    std::memcpy(pattern, &marker, sizeof pattern);
    size_t found = file.size();
    int32_t count = 0;
    for (size_t i = from; i + sizeof pattern <= file.size(); ++i) {
        if (std::memcmp(file.data() + i, pattern, sizeof pattern) == 0) {
            found = i;
            ++count;
        }
    }
    if (count != 1)
        return false;
    std::memcpy(file.data() + found, &value, sizeof value);
    return true;
}

// The copy's level file: Mission 4 with marker values inside every range,
// then each marker's bytes replaced by the hostile value.
bool HostileLevel(std::vector<uint8_t>& file, std::vector<std::string>& scripts, std::string& error) {
    const std::string folder = BuiltInLevelsFolder() + "/Outer Reach/Mission 4/";
    std::string text = ReadSource(folder + "level.txt");
    // Mission 4 has no spawner: one is added by the start, with a light to make.
    const std::string spawner = "element: Spawner\n  place: -300 200\n  angle: 90\n  name: hostile hive\n"
                                "  Interval: 60\n  Loops: 0\n  Spawns Per Interval: 997\n"
                                "element: Door Light\n  place: -300 240\n  spawner: hostile hive\n";
    if (text.find("\n  Particles Per Second: 6\n") == std::string::npos ||
        !InsertAfter(text, "  type: Text", "  Start Animation: True\n  Duration #1: 93") ||
        !InsertAfter(text, "  Angle Tolerance: 60", "  Turn Speed: 37.375") ||
        !InsertAfter(text, "sensor: upper pad latch", "  initial state: 1")) {
        error = "Mission 4's description changed";
        return false;
    }
    const size_t particles = text.find("Particles Per Second: 6");
    text.replace(particles, std::strlen("Particles Per Second: 6"), "Particles Per Second: 7.125");
    text += spawner;
    CompiledLevel level;
    if (!CompileLevelDescription("hostile.txt", text, kLevel, level, error, PlayedAsChecked()))
        return false;
    file = level.file;
    for (const ListedScript& script : level.scripts)
        scripts.push_back(script.name);
    // The Switch's initial state is the word after its name.
    const std::string latch = "upper pad latch";
    const auto name = std::search(file.begin(), file.end(), latch.begin(), latch.end());
    uint32_t state = 7;
    if (name == file.end()) {
        error = "no Switch named " + latch;
        return false;
    }
    const size_t word = size_t(name - file.begin()) + latch.size();
    if (file[word] != 1) {
        error = "the Switch's initial state is not where it was";
        return false;
    }
    std::memcpy(file.data() + word, &state, sizeof state);
    if (!Patch(file, 7.125f, 3e9f) || !Patch(file, 997.0f, 2e9f) || !Patch(file, 37.375f, -1e30f) ||
        !Patch(file, 93.0f, -5.0f)) {
        error = "a marker value is not in the file exactly once";
        return false;
    }
    return true;
}

TEST(HostileLevelRun, TheRealProgramPlaysTheLevelToTheEndAndLogsEveryValueItHeld) {
    TempDir home;
    const std::string profiles = home / "data/kelto-store/profiles";
    ASSERT_TRUE(OsCreateDirectories(profiles));
    const std::string profile = std::string("id ") + kUserId + "\nname Hostile Tester\n";
    ASSERT_TRUE(OsWriteFile(profiles + "/hostile", profile.data(), profile.size()));
    const std::string user = home / (std::string("Documents/Halvorigen/Kelto Pardovel/") + kUserId);

    std::vector<uint8_t> level;
    std::vector<std::string> scripts;
    std::string error;
    ASSERT_TRUE(HostileLevel(level, scripts, error)) << error;
    SetEngineFolders(user, home / "data/Halvorigen/Kelto Pardovel");
    const std::string folder = ModItemFilePath(kSequence, kLevel);
    ASSERT_TRUE(OsCreateDirectories(folder));
    ASSERT_TRUE(OsWriteFile(ModLevelFilePath(kSequence, kLevel), level.data(), level.size()));
    for (const std::string& script : scripts) {
        const std::string body = ReadSource(BuiltInLevelsFolder() + "/Outer Reach/Mission 4/" + script);
        ASSERT_TRUE(OsWriteFile(folder + script, body.data(), body.size())) << script;
    }
    CLevelCollection sequence(kSequence);
    sequence.AddLevel(kLevel, -1, 0);
    ASSERT_EQ(sequence.WriteSequenceFile("", 0), 61);
    SetEngineFolders("", "");

    const std::map<std::string, std::string> variables = {
        {"KELTO_HEADLESS", "1"},
        {"KELTO_QUIT_AFTER_FRAMES", "600"},
        {"KELTO_PLAY_LEVEL", std::string(kSequence) + "/" + kLevel},
        {"KELTO_STORE_PROFILE", "hostile"},
        {"KELTO_LOBBY_START", "0"},
        {"XDG_DOCUMENTS_DIR", home / "Documents"},
        {"XDG_DATA_HOME", home / "data"},
    };
    SimProcess program(KELTO_BINARY, variables, home / "errors.txt");
    ASSERT_TRUE(program.Started());
    // 600 frames take ten seconds of play; a hang never ends.
    const SimEnd end = program.WaitWithin(300.0);
    ASSERT_TRUE(end.ended) << "the program did not end by itself\n" << ReadText(home / "errors.txt");
    EXPECT_EQ(program.Wait(), 0) << ReadText(home / "errors.txt");

    std::vector<std::string> log;
    std::istringstream lines(ReadText(user + "/log.txt"));
    for (std::string line; std::getline(lines, line);)
        log.push_back(line);
    const std::vector<std::string> expected = {
        "preset \"Mist\", property \"Particles Per Second\": 3e+09 became 60",
        "preset \"Shielded Guard\", property \"Turn Speed\": -1e+30 became 0",
        "preset \"Instructions\", property \"Duration\": -5 became 1",
        "(upper pad latch), initial state: 7 became 1",
        "property \"Spawns Per Interval\": 2e+09 became 1000",
    };
    for (const std::string& value : expected) {
        int32_t count = 0;
        for (const std::string& line : log)
            count += line.rfind("Level value out of range: ", 0) == 0 && line.find(value) != std::string::npos;
        EXPECT_EQ(count, 1) << value << "\n" << ::testing::PrintToString(log);
    }
    EXPECT_TRUE(InOrder(log, {"Shutdown complete"})) << ::testing::PrintToString(log);
}

}  // namespace hostile_level_run
