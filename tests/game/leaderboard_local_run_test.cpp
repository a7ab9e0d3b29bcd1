// Leaderboards and achievements kept on the machine, end to end: the game
// program (the manual-clock build) wins a built-in level as two profiles
// logged on to a lobby service of the test's own, both with one store
// folder; after the second win its recorded keys open the leaderboard page,
// which ranks both, as the board file does; each profile's achievement file
// holds the level's completion once. A run whose store cannot write
// logs what it lost, and a later run that can stores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "files/progress_settings.h"
#include "platform/store/local/local_boards.h"
#include "platform/store/local_profile.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace leaderboard_local_run {

constexpr const char* kLevel = "Outer Reach/Mission 3";
constexpr const char* kBoard = "Outer Reach - Mission 3";
constexpr const char* kCompletion = "Achv03";  // the level's own completion achievement
constexpr int32_t kPilotPasses = 5000;
constexpr int32_t kPassesAfterWin = 800;  // the level-end page and the board's page show well before

// The level-end page opens some 70 polls after the pilot's last key.
constexpr int32_t kPollsToTheEndPage = 300;
// After the pilot's keys, which end with the level's last frame of play,
// polls go on with no frame of play. The level-end page's focus starts on
// "Continue", the last of its row of buttons "Main Menu", "Leaderboard",
// "Play again", "Continue"; Left twice reaches "Leaderboard".
const std::string kChooseLeaderboard = "+" + std::to_string(kPollsToTheEndPage) +
                                       " key 203 down\n"
                                       "+1 key 203 up\n"
                                       "+10 key 203 down\n"
                                       "+1 key 203 up\n"
                                       "+10 key 28 down\n"
                                       "+1 key 28 up\n";

// The leaderboard page's rows in a menu trace, "RANK NAME SCORE" each.
std::vector<std::string> BoardRows(const std::string& trace) {
    std::vector<std::string> rows;
    const std::string mark = " list 44 ";
    for (size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) {
        const size_t end = trace.find('\n', at);
        rows.push_back(trace.substr(at + mark.size(), end == std::string::npos ? std::string::npos
                                                                                : end - at - mark.size()));
    }
    return rows;
}

class LeaderboardLocalRun : public ::testing::Test {
protected:
    TempDir home;
    std::string data = home / "data";
    ScopedEnv dataHome{"XDG_DATA_HOME", data};
    std::map<std::string, StoreLocalProfile> profiles;

    // The profile's user folder with its sequence "Outer Reach" open, as
    // finishing "Basics" leaves it, so that the level-end page can name it.
    void PrepareProfile(const std::string& name) {
        std::string error;
        ASSERT_TRUE(StoreLoadLocalProfileNamed(name, profiles[name], error)) << error;
        const std::string folder =
            home / ("documents/Halvorigen/Kelto Pardovel/" + std::to_string(profiles[name].userId));
        std::filesystem::create_directories(folder);
        ProgressSettings settings = DefaultProgressSettings();
        settings.openSequences[1] = 1;
        std::vector<uint8_t> bytes;
        WriteProgressSettingsBlock(settings, bytes);
        const uint32_t crc = CCrc32::Compute(bytes.data(), bytes.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(crc >> shift));
        std::ofstream(folder + "/progress.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string GameLog(const std::string& name) {
        return ReadText(home / ("documents/Halvorigen/Kelto Pardovel/" + std::to_string(profiles[name].userId) +
                                "/log.txt"));
    }
    // One run of the level; its menu trace in <name>-trace.txt.
    int Run(const std::string& name, std::map<std::string, std::string> settings, int32_t passes) {
        settings.insert({{"KELTO_HEADLESS", "1"},
                         {"XDG_DOCUMENTS_DIR", home / "documents"},
                         {"XDG_DATA_HOME", data},
                         {"KELTO_STORE_PROFILE", name},
                         {"KELTO_PLAY_LEVEL", kLevel},
                         {"KELTO_LOBBY_START", "0"},
                         {"KELTO_MENU_TRACE", home / (name + "-trace.txt")},
                         {"KELTO_QUIT_AFTER_FRAMES", std::to_string(passes)}});
        SimProcess run(KELTO_SIM_BINARY, settings, home / (name + "-errors.txt"));
        const SimEnd end = run.WaitWithin(300);
        return end.ended && WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
    }
    std::string AchievementFile(const std::string& name) {
        char file[40];
        std::snprintf(file, sizeof file, "%016llx.achievements", (unsigned long long)profiles[name].userId);
        return ReadText(data + "/kelto-store/achievements/" + file);
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

TEST_F(LeaderboardLocalRun, TwoProfilesWinOneLevelAndTheBoardRanksTheEarlierUploadFirst) {
    std::filesystem::create_directories(data);
    LobbyServiceRun service(data, 600);
    ASSERT_TRUE(service.Ready());
    const std::string port = std::to_string(service.port);
    for (const char* name : {"pilot", "a", "b", "c"})
        PrepareProfile(name);

    // The determinism harness's pilot records keys that win the level (alone: no board).
    const std::string steering = home / "steering.txt";
    ASSERT_EQ(Run("pilot", {{"KELTO_SIM_PILOT", steering}, {"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())}},
                  kPilotPasses),
              0)
        << ReadText(home / "pilot-errors.txt");
    const std::string recording = ReadText(steering);
    const size_t passesAt = recording.rfind("# passes ");
    ASSERT_NE(passesAt, std::string::npos) << recording;
    const int32_t passes = std::atoi(recording.c_str() + passesAt + 9) + kPassesAfterWin;
    const std::string played = home / "played.txt";
    std::ofstream(played, std::ios::binary) << recording << kChooseLeaderboard;

    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(Run(name, {{"KELTO_INPUT_SCRIPT", played}, {"KELTO_LOBBY_PORT", port}}, passes), 0)
            << ReadText(home / (std::string(name) + "-errors.txt"));
        const std::string log = GameLog(name);
        EXPECT_EQ(Count(log, "Logged on to the lobby service"), 1u) << log;
        EXPECT_EQ(Count(log, "Level end: won"), 1u) << log;
    }
    // The same keys and seed give the same time; the later upload ranks second.
    const std::string aTrace = ReadText(home / "a-trace.txt"), bTrace = ReadText(home / "b-trace.txt");
    EXPECT_NE(aTrace.find("Your new rank is #1!"), std::string::npos) << aTrace;
    EXPECT_NE(bTrace.find("Your new rank is #2!"), std::string::npos) << bTrace;
    // The recorded keys chose "Leaderboard" on "b"'s level-end page: its rows rank both.
    const std::vector<std::string> rows = BoardRows(bTrace);
    const std::string time = rows.empty() ? std::string() : rows[0].substr(rows[0].rfind(' ') + 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"1. a " + time, "2. b " + time})) << bTrace;
    EXPECT_NE(time.find('.'), std::string::npos) << "a time in seconds";

    LocalBoardFile board;
    std::string problem;
    ASSERT_TRUE(ParseLocalBoard(ReadAll(data + "/kelto-store/boards/" + LocalBoardFileName(kBoard, 0)), board, problem))
        << problem;
    EXPECT_EQ(board.name, kBoard);
    EXPECT_EQ(board.sort, StoreLeaderboardSort::Ascending) << "time: shortest first";
    const std::vector<size_t> ranked = RankLocalBoard(board);
    ASSERT_EQ(ranked.size(), 2u) << "the pilot was never logged on";
    EXPECT_EQ(board.entries[ranked[0]].user, profiles["a"].userId);
    EXPECT_EQ(board.entries[ranked[0]].name, "a");
    EXPECT_EQ(board.entries[ranked[1]].user, profiles["b"].userId);
    EXPECT_EQ(board.entries[ranked[1]].name, "b");
    EXPECT_EQ(board.entries[ranked[0]].score, board.entries[ranked[1]].score);
    EXPECT_GT(board.entries[ranked[0]].score, 0);
    for (const char* name : {"a", "b"})
        EXPECT_EQ(AchievementFile(name), std::string("kelto-achievements 1\n") + kCompletion + "\n") << name;

    // A store that cannot write: its folders are files, so no lock can be
    // taken in them (a folder in a lock's own place is kept aside and mended).
    for (const char* folder : {"boards", "achievements"}) {
        const std::string path = data + "/kelto-store/" + folder;
        std::filesystem::rename(path, path + ".kept");
        std::ofstream(path) << "not a folder";
    }
    ASSERT_EQ(Run("c", {{"KELTO_INPUT_SCRIPT", steering}, {"KELTO_LOBBY_PORT", port}}, passes), 0);
    std::string log = GameLog("c");
    EXPECT_EQ(Count(log, std::string("did not take achievement ") + kCompletion), 1u) << log;
    // The board cannot even be found without its lock, so the win is never uploaded and the log says why.
    EXPECT_GE(Count(log, "boards/boards.lock cannot be opened"), 1u) << log;
    const std::string cTrace = ReadText(home / "c-trace.txt");
    EXPECT_EQ(cTrace.find("Your new rank"), std::string::npos) << cTrace;
    for (const char* folder : {"boards", "achievements"}) {
        const std::string path = data + "/kelto-store/" + folder;
        std::filesystem::remove(path);
        std::filesystem::rename(path + ".kept", path);
    }
    EXPECT_EQ(AchievementFile("c"), "");
    EXPECT_EQ(RankLocalBoard([&] {
                  LocalBoardFile kept;
                  ParseLocalBoard(ReadAll(data + "/kelto-store/boards/" + LocalBoardFileName(kBoard, 0)), kept,
                                  problem);
                  return kept;
              }()).size(),
              2u)
        << "the board is as it was";

    // Writable again: the next win stores it.
    ASSERT_EQ(Run("c", {{"KELTO_INPUT_SCRIPT", steering}, {"KELTO_LOBBY_PORT", port}}, passes), 0);
    EXPECT_EQ(AchievementFile("c"), std::string("kelto-achievements 1\n") + kCompletion + "\n");
}

// Frames of play in a hash log: its lines but those of passes that ran none.
int32_t FramesOfPlay(const std::string& log) {
    int32_t frames = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        frames += line.find("paused") == std::string::npos && line.find("stalled") == std::string::npos ? 1 : 0;
    return frames;
}

// One run of the game wins "Lesson 1" (steered right until it ends),
// presses "Play again" on the level-end page, wins it again and opens the
// board from the second level-end page: the board and the sentences hold
// the level's rows once, not once per win of the run.
TEST_F(LeaderboardLocalRun, TwoWinsInOneRunShowEachRowOfTheBoardOnce) {
    std::filesystem::create_directories(data);
    LobbyServiceRun service(data, 600);
    ASSERT_TRUE(service.Ready());
    for (const char* name : {"pilot", "a"})
        PrepareProfile(name);
    const std::string lesson = "Basics/Lesson 1";

    // The pilot, alone, measures the frames of play the lesson takes with right held.
    const std::string held = home / "held.txt", hashes = home / "pilot.hash";
    std::ofstream(held, std::ios::binary) << "kelto-input 1 play\n0 key 205 down\n";
    ASSERT_EQ(Run("pilot",
                  {{"KELTO_PLAY_LEVEL", lesson},
                   {"KELTO_INPUT_SCRIPT", held},
                   {"KELTO_HASH_LOG", hashes},
                   {"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())}},
                  2200),
              0)
        << ReadText(home / "pilot-errors.txt");
    ASSERT_EQ(Count(GameLog("pilot"), "Level end: won"), 1u) << GameLog("pilot");
    const int32_t frames = FramesOfPlay(ReadText(hashes));
    ASSERT_GT(frames, 100);

    // Right is let go in the level's last frames, after the win. The
    // level-end page's focus starts on "Continue", the last button: Left
    // reaches "Play again", and in the second page Left twice "Leaderboard".
    const std::string keys = "kelto-input 1 play\n0 key 205 down\n" + std::to_string(frames - 3) +
                             " key 205 up\n"
                             "+300 key 203 down\n+1 key 203 up\n+10 key 28 down\n+1 key 28 up\n"
                             "+1 key 205 down\n" +
                             std::to_string(2 * frames - 3) +
                             " key 205 up\n"
                             "+300 key 203 down\n+1 key 203 up\n+10 key 203 down\n+1 key 203 up\n"
                             "+10 key 28 down\n+1 key 28 up\n";
    const std::string played = home / "twice.txt";
    std::ofstream(played, std::ios::binary) << keys;
    ASSERT_EQ(Run("a",
                  {{"KELTO_PLAY_LEVEL", lesson},
                   {"KELTO_INPUT_SCRIPT", played},
                   {"KELTO_LOBBY_PORT", std::to_string(service.port)}},
                  2 * frames + 2400),
              0)
        << ReadText(home / "a-errors.txt");
    const std::string log = GameLog("a"), trace = ReadText(home / "a-trace.txt");
    ASSERT_EQ(Count(log, "Level end: won"), 2u) << log << trace;
    const std::vector<std::string> rows = BoardRows(trace);
    ASSERT_EQ(rows.size(), 1u) << trace;
    EXPECT_EQ(rows[0].rfind("1. a ", 0), 0u) << rows[0];
    // The second level-end page: the same time again, rank 1 of a board of one.
    const size_t second = trace.rfind(" list 33 ");
    ASSERT_NE(second, std::string::npos) << trace;
    const std::string results = trace.substr(second, trace.find('\n', second) - second);
    EXPECT_NE(results.find("Your current rank is #1!"), std::string::npos) << results;
    EXPECT_EQ(results.find("among your friends"), std::string::npos) << results;
}

}  // namespace leaderboard_local_run
