// Two real games in windows of the virtual display, on one lobby service of
// the test's own: a hosts a lobby and presses "Invite" on his lobby page;
// the game opens the service's invite page through the system's opener,
// which here stays in the foreground as a browser may, and the game's frames
// go on meanwhile. The page, in a headless Chromium, lists b; its "Invite"
// sends a's invitation, and b's menus ask "Join Lobby?". The page that says
// so is saved as "invite_page.png". b answers on his keyboard (real key
// events of the X server, sent to his window): "Yes", and in a's lobby a chat
// line of 20 characters typed at 30 a second, which reaches a whole. b's
// lobby page is saved as "invite_chat.png".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/system.h"
#include "tests/support/game_processes.h"
#include "tests/support/headless_browser.h"
#include "tests/support/walk_keys.h"
#include "tests/window_gl/game_process_window.h"
#include "tests/window_gl/x_window_picture.h"
#include "tools/databuild/png_file.h"

namespace invite_window_run {

constexpr double kBrowserSeconds = 30;  // a cold browser start on a loaded machine
constexpr double kGameSeconds = 60;     // a sanitized game's start and walk in a window
constexpr int32_t kInvitePoll = 700;    // a's lobby page is up by then, its cursor on "Start"
constexpr uint32_t kWidth = 320, kHeight = 240;  // small windows draw fast enough under the sanitizers
constexpr size_t kTraceLines = 40;                // of each trace in a failure's message

// Typed by b: 20 characters, capitals and a sign among them (each a Shift press too).
const std::string kChatLine = "Cave Path at 30 cps!";
constexpr int kTypingDelayMs = 33;  // 30 characters a second

// xdotool with the arguments, against the test's display; its exit code.
int Xdotool(const std::string& program, const std::vector<std::string>& arguments, const std::string& errors) {
    std::vector<std::string> line = {program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    PipedProcess tool(line, {}, errors);
    return tool.Wait(30);
}

// A key's press at poll and its release on the next, as recorded input writes them.
std::string Press(int32_t poll, int32_t key) {
    return std::to_string(poll) + " key " + std::to_string(key) + " down\n" + std::to_string(poll + 1) + " key " +
           std::to_string(key) + " up\n";
}

// From the start screen to a hosted "Skirmish": "Multiplayer", "Create
// Game", the "Skirmish" tile, "Public: Yes" and down to "Host".
std::string HostWalk() {
    std::string walk;
    int32_t poll = 300;
    for (int32_t key : {kKeySpace, kKeyDown, kKeyEnter})
        walk += Press(poll, key), poll += 12;
    walk += Press(400, kKeyEnter) + Press(440, kKeyEnter);
    poll = 480;
    for (int i = 0; i < 5; ++i)
        walk += Press(poll, kKeyUp), poll += 12;
    poll = 550;
    for (int i = 0; i < 5; ++i)
        walk += Press(poll, kKeyDown), poll += 12;
    return walk + Press(poll, kKeyEnter);
}

// The text's last lines: a failure's message keeps the ends of the traces,
// where the fault shows, short enough for a run's log to keep whole.
std::string LastLines(const std::string& text, size_t count) {
    size_t at = text.size();
    if (at > 0 && text[at - 1] == '\n')  // it ends the last line and starts none
        --at;
    for (size_t n = 0; n < count; ++n) {
        const size_t line = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        if (line == std::string::npos)
            return text;
        at = line;
    }
    return text.substr(at + 1);
}

// The largest poll of the trace's lines; -1 without one.
int32_t LastPoll(const std::string& trace) {
    int32_t last = -1;
    for (size_t at = 0; at < trace.size();) {
        last = std::max(last, int32_t(std::atoi(trace.c_str() + at)));
        const size_t end = trace.find('\n', at);
        at = end == std::string::npos ? trace.size() : end + 1;
    }
    return last;
}

TEST(InviteWindowRun, APlayerInvitesAnotherFromTheServicesPageAndHisFramesGoOnWhileTheBrowserRuns) {
    const std::string chromium = FindProgram("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (tools/dev.sh installs it): the invite page is not tried";
    if (OsGetEnv("DISPLAY").empty())
        GTEST_SKIP() << "no display: the games' windows need the virtual one the window tests run on";
    GameProcesses run;
    std::string error;
    ASSERT_TRUE(run.Ready({"a", "b"}, error)) << error;
    const TempDir& home = run.home;
    // The system's opener, as a browser that stays in the foreground until the test lets it go.
    OsCreateDirectories(home / "bin");
    const std::string opened = home / "opened.txt", release = home / "release";
    // It ends with the run's folder too, so a run that failed early leaves no opener behind.
    const std::string opener = "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened +
                               "'\nwhile [ ! -e '" + release + "' ] && [ -d '" + home.path() + "' ]; do sleep 0.05; done\n";
    OsWriteFile(home / "bin/xdg-open", opener.data(), opener.size());
    chmod((home / "bin/xdg-open").c_str(), 0755);

    // a's lobby page takes the focus on "Start"; Left is "Invite". Later keys
    // move the focus to and fro, each a trace line of its poll.
    std::string walk = "kelto-input 1\n" + HostWalk() + Press(kInvitePoll, kKeyLeft) + Press(kInvitePoll + 12, kKeyEnter);
    for (int32_t poll = kInvitePoll + 60; poll < kInvitePoll + 4000; poll += 60)
        walk += Press(poll, (poll / 60) % 2 ? kKeyRight : kKeyLeft);
    OsWriteFile(home / "a-walk.txt", walk.data(), walk.size());
    const std::string path = OsGetEnv("PATH");
    const std::map<std::string, std::string> window = {{"KELTO_HEADLESS", "0"}, {"PATH", home / "bin:" + path}};
    SaveSmallWindowSettings(home, run.UserId("a"), kWidth, kHeight);
    SaveSmallWindowSettings(home, run.UserId("b"), kWidth, kHeight);
    std::map<std::string, std::string> a = window;
    a.insert({{"KELTO_INPUT_SCRIPT", home / "a-walk.txt"},
              {"KELTO_MENU_TRACE", home / "a-trace.txt"},
              {"KELTO_QUIT_AFTER_FRAMES", "100000"}});
    std::map<std::string, std::string> b = window;
    b.insert({{"KELTO_MENU_TRACE", home / "b-trace.txt"}, {"KELTO_QUIT_AFTER_FRAMES", "100000"}});
    const auto all = [&] {
        return run.Everything({"a", "b"}) + "--- service\n" + ReadText(home / "kelto-store/lobby.log") +
               "--- a trace, its end\n" + LastLines(ReadText(home / "a-trace.txt"), kTraceLines) +
               "--- b trace, its end\n" + LastLines(ReadText(home / "b-trace.txt"), kTraceLines);
    };
    // One start at a time on the run's data folder, as a player starts them; b's while a walks.
    auto aGame = run.Start("a", a);
    ASSERT_TRUE(WaitFor([&] { return ReadText(home / "a-trace.txt").find(" state ") != std::string::npos; },
                        kGameSeconds))
        << all();
    auto bGame = run.Start("b", b);
    ASSERT_TRUE(WaitFor([&] { return ReadText(home / "a-trace.txt").find(" main 4 ML Start") != std::string::npos; },
                        kGameSeconds))
        << "a hosts from the menus\n"
        << all();
    ASSERT_TRUE(WaitFor([&] { return !ReadText(opened).empty(); }, kGameSeconds)) << "the invite page was opened\n"
                                                                                  << all();
    std::string url = ReadText(opened);
    url = url.substr(0, url.find('\n'));
    EXPECT_TRUE(std::regex_match(url, std::regex("http://127\\.0\\.0\\.1:[0-9]+/invite\\?token=[0-9a-f]{32}&lobby=[0-9]+")))
        << url;
    // The opener runs on, as a browser in the foreground: a's polls go on meanwhile.
    const int32_t atOpening = LastPoll(ReadText(home / "a-trace.txt"));
    ASSERT_TRUE(WaitFor([&] { return ReadText(home / "b-trace.txt").find(" main 0 ") != std::string::npos; },
                        kGameSeconds))
        << "b is on his start screen\n"
        << all();
    HeadlessBrowser browser(chromium);
    ASSERT_TRUE(browser.Started()) << "chromium could not be started";
    ASSERT_TRUE(browser.OpenPage(url, kBrowserSeconds)) << browser.Error() << "\n" << ReadText(browser.LogFile());
    const std::string row = "document.querySelector('#user" + std::to_string(run.UserId("b")) + " ";
    ASSERT_EQ(browser.EvaluateUntil("(" + row + ".name') || {}).textContent || ''", "b", kBrowserSeconds), "b")
        << browser.Error() << "\n" << all();
    EXPECT_EQ(browser.Evaluate("document.querySelector('#user" + std::to_string(run.UserId("a")) +
                                   "') ? 'offered' : 'not offered'",
                               kBrowserSeconds),
              "not offered")
        << "a is not offered himself";
    ASSERT_EQ(browser.Evaluate("(" + row + "button').click(), 'pressed')", kBrowserSeconds), "pressed")
        << browser.Error();
    EXPECT_EQ(browser.EvaluateUntil("(document.querySelector('#status') || {}).textContent || ''",
                                    "Invitation sent to b.", kBrowserSeconds),
              "Invitation sent to b.")
        << browser.Error() << "\n" << browser.Evaluate("document.location.href + ' ' + document.body.innerText", 5)
        << "\n" << all();
    const std::vector<uint8_t> picture = browser.Picture(kBrowserSeconds);
    EXPECT_FALSE(picture.empty()) << browser.Error();
    const std::string saved = std::string(KELTO_PICTURE_DIR) + "/invite_page.png";
    EXPECT_TRUE(picture.empty() || OsWriteFile(saved, picture.data(), picture.size())) << saved;
    EXPECT_TRUE(WaitFor([&] { return ReadText(home / "b-trace.txt").find(" main 63 ") != std::string::npos; },
                        kGameSeconds))
        << "b's menus ask \"Join Lobby?\"\n"
        << all();
    EXPECT_TRUE(WaitFor([&] { return LastPoll(ReadText(home / "a-trace.txt")) >= atOpening + 180; }, kGameSeconds))
        << "a's frames went on while the browser ran\n"
        << all();
    EXPECT_FALSE(OsFileExists(release)) << "the opener still ran";

    // b's own keys, through the X server to his window, which takes the keyboard's focus.
    const std::string xdotool = FindProgram("xdotool");
    if (xdotool.empty()) {
        ADD_FAILURE() << "xdotool is not installed (tools/dev.sh installs it): b's keys are not typed";
    } else {
        const std::string errors = home / "xdotool-errors.txt";
        const unsigned long window = FindProcessWindow(bGame->Pid());
        ASSERT_NE(window, 0u) << "b's window";
        const std::string id = std::to_string(window);
        // On top too, so that its picture is its own where a's window lies over it.
        ASSERT_EQ(Xdotool(xdotool, {"windowraise", id, "windowfocus", "--sync", id}, errors), 0) << ReadText(errors);
        // The question's focus starts on "No": Right, "Yes".
        ASSERT_EQ(Xdotool(xdotool, {"key", "Right"}, errors), 0) << ReadText(errors);
        ASSERT_TRUE(WaitFor([&] { return ReadText(home / "b-trace.txt").find(" main 63 INV Yes") != std::string::npos; },
                            kGameSeconds))
            << "b's focus on \"Yes\"\n"
            << all();
        ASSERT_EQ(Xdotool(xdotool, {"key", "Return"}, errors), 0) << ReadText(errors);
        // b's lobby page lists both; its focus then rests (a member's on the chat line).
        ASSERT_TRUE(WaitFor([&] { return ReadText(home / "b-trace.txt").find("| a | b |") != std::string::npos; },
                            kGameSeconds))
            << "b joins a's lobby\n"
            << all();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto focus = [&] {
            const std::string trace = ReadText(home / "b-trace.txt");
            const size_t at = trace.rfind(" main 4 ");
            return at == std::string::npos ? std::string() : trace.substr(at + 8, trace.find('\n', at) - at - 8);
        };
        if (focus() != "ML Chat") {
            ASSERT_EQ(Xdotool(xdotool, {"key", "Up"}, errors), 0) << ReadText(errors);
            ASSERT_TRUE(WaitFor([&] { return focus() == "ML Chat"; }, kGameSeconds)) << "b's focus on the chat line\n"
                                                                                      << all();
        }
        ASSERT_EQ(Xdotool(xdotool, {"key", "Return"}, errors), 0) << ReadText(errors);
        ASSERT_EQ(Xdotool(xdotool, {"type", "--delay", std::to_string(kTypingDelayMs), kChatLine}, errors), 0)
            << ReadText(errors);
        ASSERT_EQ(Xdotool(xdotool, {"key", "Return"}, errors), 0) << ReadText(errors);
        const std::string said = " list 4 Chat | b: " + kChatLine + "\n";
        for (const char* trace : {"a-trace.txt", "b-trace.txt"})
            EXPECT_TRUE(WaitFor([&] { return ReadText(home / trace).find(said) != std::string::npos; }, kGameSeconds))
                << trace << " shows b's line whole\n"
                << all();
        std::string problem;
        const XWindowPicture picture = ReadXWindow(window, problem);
        EXPECT_TRUE(!picture.pixels.empty() &&
                    WritePng(std::string(KELTO_PICTURE_DIR) + "/invite_chat.png", picture.width, picture.height,
                             picture.pixels))
            << problem;
    }
    OsWriteFile(release, "", 0);
    aGame->Signal(SIGTERM);
    bGame->Signal(SIGTERM);
    const std::pair<std::string, PipedProcess*> games[] = {{"a", aGame.get()}, {"b", bGame.get()}};
    for (const auto& [name, game] : games)
        EXPECT_TRUE(GameEndedWell(game->Wait(20), ReadText(home / (name + "-errors.txt")), run.Log(name)))
            << name << "\n"
            << all();
}

}  // namespace invite_window_run
