// The real game in a window of the virtual display, logged on to a lobby
// service of the test's own, as a player meets the boards: profile a wins
// "Basics/Lesson 1", plays it again from its level-end page and wins again,
// opens its board, goes back through the menus to a Workshop sequence another
// user published and a subscribed to, wins its level and opens that board.
// Each board page lists its own level's rows and no other's, and the
// level-end page offers all its buttons. The pages are saved as
// "board_*.png" from the window itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"
#include "platform/store/local/local_boards.h"
#include "platform/store/local/local_workshop.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_walks.h"
#include "tests/support/publish_walk.h"
#include "tests/support/walk_keys.h"
#include "tests/window_gl/game_process_window.h"
#include "tests/window_gl/x_window_picture.h"
#include "tools/databuild/png_file.h"

namespace board_window_run {

constexpr uint32_t kWidth = 640, kHeight = 360;  // the board's rows legible in the pictures
constexpr double kStepSeconds = 120;  // a sanitized game's start, or one level's play, on a loaded machine
constexpr double kSettleSeconds = 1.0;  // a page's fade, well inside the polls the walk stays on it
constexpr int32_t kPilotPasses = 2200;
constexpr int32_t kSeededScore = 7;  // b's earlier entry on the lesson's board
const std::string kSequence = "New Level Sequence Run";

// A press polls after the line before it applied, released on the next poll.
std::string After(int32_t polls, int32_t key) {
    const std::string code = std::to_string(key);
    return "+" + std::to_string(polls) + " key " + code + " down\n+1 key " + code + " up\n";
}
// A press or release once frame frames of play ran.
std::string AtFrame(int32_t frame, int32_t key, bool down) {
    return std::to_string(frame) + " key " + std::to_string(key) + (down ? " down\n" : " up\n");
}

// a's keys, counted in frames of play (lesson: the frames of play a win of
// the lesson takes with Right held from its start, cave the same for the
// Workshop level) and in polls after each level's end. Right is let go in a
// level's last frames, after the win. A level-end page's focus starts on its
// last button ("Continue" after the lesson, "Play Again" after the Workshop
// sequence's only level); a board page is left with Escape, back on "Info".
std::string PlayerWalk(int32_t lesson, int32_t cave) {
    std::string walk = "kelto-input 1 play\n" + AtFrame(0, kKeyRight, true) + AtFrame(lesson - 3, kKeyRight, false);
    walk += After(150, kKeyLeft) + After(10, kKeyEnter);  // "Play Again"
    walk += "+1 key " + std::to_string(kKeyRight) + " down\n" + AtFrame(2 * lesson - 3, kKeyRight, false);
    walk += After(150, kKeyLeft) + After(10, kKeyLeft) + After(10, kKeyEnter);  // "Info": the board
    walk += After(150, kKeyEscape) + After(40, kKeyLeft) + After(10, kKeyEnter);  // "Main Menu": the sequence's page
    walk += After(40, kKeyEscape) + After(40, kKeyRight) + After(20, kKeyEnter);  // the browser, the Workshop tile
    walk += After(40, kKeyEnter);                                                 // its level
    walk += AtFrame(2 * lesson + 1, kKeyRight, true) + AtFrame(2 * lesson + cave - 3, kKeyRight, false);
    return walk + After(150, kKeyLeft) + After(10, kKeyEnter);  // "Info": the board
}

// The rows of each visit of the board page, "RANK NAME SCORE" each.
std::vector<std::vector<std::string>> BoardVisits(const std::vector<std::string>& events) {
    std::vector<std::vector<std::string>> visits;
    const std::string mark = "list 44 ";
    bool inRows = false;
    for (const std::string& event : events) {
        const bool row = event.rfind(mark, 0) == 0;
        if (row && !inRows)
            visits.emplace_back();
        if (row)
            visits.back().push_back(event.substr(mark.size()));
        inRows = row;
    }
    return visits;
}

// The poll of the count-th line of trace that holds part; -1 while there is none.
int32_t PollOf(const std::string& trace, const std::string& part, int count) {
    int seen = 0;
    for (size_t at = 0; at < trace.size();) {
        const size_t end = std::min(trace.find('\n', at), trace.size());
        const std::string line = trace.substr(at, end - at);
        if (line.find(part) != std::string::npos && ++seen == count)
            return std::atoi(line.c_str());
        at = end + 1;
    }
    return -1;
}

TEST(BoardWindowRun, APlayerWinsALessonTwiceAndAWorkshopLevelAndEachBoardShowsItsOwnRows) {
    if (OsGetEnv("DISPLAY").empty())
        GTEST_SKIP() << "no display: the game's window needs the virtual one the window tests run on";
    MenuWalks run;
    std::string error;
    const std::vector<std::string> names = {"author", "a", "b"};
    ASSERT_TRUE(run.Ready(names, error)) << error;
    const TempDir& home = run.home;

    // The author publishes a sequence of one "Path Cave" level (a start and
    // the level's end straight to the right) through the menus, unpaced and headless.
    PipedProcess& author = run.Walk("author", PublishNewCaveSequence(" Run", WalkTemplate::Singleplayer).Text(), 1300);
    ASSERT_EQ(author.Wait(kStepSeconds), 0) << run.All({"author"});
    ASSERT_NE(run.Trace("author").find("main 29 WSUS Ok"), std::string::npos) << run.All({"author"});
    const std::string workshop = home / "data/kelto-store/workshop";
    uint64_t item = 0;
    {
        LocalWorkshop own;
        own.Open(workshop, run.UserId("author"), "author", nullptr);
        ASSERT_EQ(own.Subscribed(&item, 1), 1u) << "the author is subscribed to his item";
    }
    // Pilots, alone (no board): the frames of play each level takes with Right held.
    const auto pilot = [&](const std::string& level) {
        const std::string held = "kelto-input 1 play\n" + AtFrame(0, kKeyRight, true);
        PipedProcess& game = run.Walk("author", held, kPilotPasses,
                                      {{"KELTO_PLAY_LEVEL", level},
                                       {"KELTO_LOBBY_PORT", std::to_string(UnusedTcpPort())},
                                       {"KELTO_HASH_LOG", home / "pilot.hash"}});
        EXPECT_EQ(game.Wait(kStepSeconds), 0) << run.All({"author"});
        return int32_t(RanFrameLines(ReadText(home / "pilot.hash")).size());
    };
    const int32_t lesson = pilot("Basics/Lesson 1");
    const int32_t cave = pilot(kSequence + "/Path Cave");  // the author's own copy of the level
    ASSERT_GT(lesson, 100);
    ASSERT_GT(cave, 100);
    ASSERT_LT(cave, kPilotPasses - 300) << "the pilot won the Workshop level";

    // a subscribes, as the Workshop page's button does; his game installs it at its start.
    {
        StoreDispatch queue;
        LocalWorkshop own;
        own.Open(workshop, run.UserId("a"), "a", &queue);
        own.Subscribe(item, true);
        queue.Pump();
    }
    // b's earlier entry on the lesson's board: a ranks below him.
    LocalBoardFile board;
    board.name = "Basics - Lesson 1";
    board.entries.push_back({run.UserId("b"), kSeededScore, 1, "b"});
    board.nextOrder = 2;
    const std::string boards = home / "data/kelto-store/boards";
    ASSERT_TRUE(OsCreateDirectories(boards));
    const std::string text = FormatLocalBoard(board);
    ASSERT_EQ(OsSaveFile(boards + "/" + LocalBoardFileName(board.name, 0), text.data(), text.size()),
              OsSaveResult::Written);

    SaveSmallWindowSettings(home, run.UserId("a"), kWidth, kHeight);
    const std::string walk = PlayerWalk(lesson, cave);
    OsWriteFile(home / "a-walk.txt", walk.data(), walk.size());
    PipedProcess& game = run.Game("a", {{"KELTO_HEADLESS", "0"},
                                        {"KELTO_PLAY_LEVEL", "Basics/Lesson 1"},
                                        {"KELTO_INPUT_SCRIPT", home / "a-walk.txt"},
                                        {"KELTO_MENU_TRACE", home / "a-trace.txt"},
                                        {"KELTO_QUIT_AFTER_FRAMES", "100000"}});
    // A page in the window, once the trace shows it and its fade is over.
    const auto save = [&](const std::string& part, int count, const std::string& name) {
        if (!WaitFor([&] { return PollOf(run.Trace("a"), part, count) >= 0; }, kStepSeconds)) {
            ADD_FAILURE() << "no \"" << part << "\" (" << count << ")\n" << run.All({"a"});
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        std::string problem;
        const XWindowPicture picture = ReadXWindow(FindProcessWindow(game.Pid()), problem);
        ASSERT_FALSE(picture.pixels.empty()) << problem;
        EXPECT_EQ(picture.width, kWidth);
        EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/" + name, picture.width, picture.height,
                             picture.pixels))
            << name;
    };
    save("main 33 LE Continue", 2, "board_level_end.png");  // the second win's page
    save("main 44 LB View", 1, "board_lesson.png");
    save("list 33 Path Cave", 1, "board_workshop_end.png");
    save("main 44 LB View", 2, "board_workshop.png");
    game.Signal(SIGTERM);
    EXPECT_TRUE(GameEndedWell(game.Wait(20), ReadText(home / "a-errors.txt"), run.Log("a"))) << run.All({"a"});

    const std::vector<std::string> events = run.Events("a");
    size_t wins = 0;
    for (size_t at = run.Log("a").find("Level end: won"); at != std::string::npos;
         at = run.Log("a").find("Level end: won", at + 1))
        wins++;
    EXPECT_EQ(wins, 3u) << run.All({"a"});
    const std::string score = " " + std::to_string(kSeededScore);
    const std::vector<std::vector<std::string>> visits = BoardVisits(events);
    EXPECT_EQ(visits, (std::vector<std::vector<std::string>>{{"1. b" + score, "2. a 0"}, {"1. a 0"}}))
        << run.Trace("a");
    // Each level-end page ranks a among its own board's entries only: b, who
    // is his friend, above him on the lesson's; alone on the Workshop level's.
    std::vector<std::string> results;
    for (const std::string& event : events)
        if (event.rfind("list 33 ", 0) == 0)
            results.push_back(event);
    ASSERT_EQ(results.size(), 3u) << run.Trace("a");
    for (const char* part : {"| New personal best! | Your new rank is #2! |", "Improve your score by 8 to beat b!",
                             "| Press Continue to play \"Lesson 2\"!"})
        EXPECT_NE(results[0].find(part), std::string::npos) << part << "\n" << results[0];
    EXPECT_NE(results[1].find("| Your current rank is #2! |"), std::string::npos) << results[1];
    EXPECT_EQ(results[2], "list 33 Path Cave | You scored 0 points! | New personal best! | Your new rank is #1!");
    // Every button of the lesson's level-end page takes the focus in turn;
    // the Workshop sequence's only level has no "Continue".
    std::string missing;
    EXPECT_TRUE(InOrder(events,
                        {"main 33 LE Continue", "main 33 LE Play Again", "state Game", "main 33 LE Continue",
                         "main 33 LE Play Again", "main 33 LE Info", "main 44 LB View", "main 33 LE Info",
                         "main 33 LE Main Menu", "list 41 Singleplayer | Page 1/1 | Basics | " + kSequence,
                         "main 41 [" + kSequence + "]", "state Game", "main 33 LE Play Again", "main 33 LE Info",
                         "main 44 LB View"},
                        &missing))
        << missing << "\n" << run.Trace("a");
}

}  // namespace board_window_run
