// A multiplayer game between real game processes: a lobby service of the
// test's own, one process hosting the built-in multiplayer level and others
// joining it by the id it wrote; each bounded in time.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "game/multiplayer_start.h"
#include "platform/store/local/local_store.h"
#include "platform/store/local_profile.h"
#include "tests/support/game_processes.h"

namespace {

// Each row sets the four variables and the command line's lobby, then expects one of three
// answers: 1 for a request to act on, 0 for nothing to do, -1 for a refusal whose text names the
// cause. The rows sit at the edges of what is accepted: 4 players pass while 1 and 9 are refused,
// 5 seconds pass while 0, 3601 and "5s" are refused. The join id of twenty nines is all digits but
// larger than 64 bits can hold, so it is refused like a word.
TEST(MultiplayerStartRequest, BadValuesAreRefusedWithTheirReason) {
    const struct {
        const char* host;
        const char* players;
        const char* join;
        const char* seconds;
        // A lobby given on the command line, 0 for none. Together with KELTO_HOST it is refused,
        // together with KELTO_JOIN the request still succeeds.
        uint64_t commandLine;
        int32_t answer;
        // Only a part of the expected error: it may occur anywhere in the text, so rewording
        // around it does not break the row.
        const char* said;
    } cases[] = {
        {"", "", "", "", 0, 0, ""},
        {"Skirmish/Crossing", "4", "", "", 0, 1, ""},
        {"", "", "76561193665298433", "", 0, 1, ""},
        {"", "", "", "", 77, 0, ""},
        {"", "", "76561193665298433", "", 77, 1, ""},
        {"Skirmish/Crossing", "4", "", "", 77, -1, "exclude each other"},
        {"Skirmish/Crossing", "9", "", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish/Crossing", "1", "", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish/Crossing", "", "", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish", "2", "", "", 0, -1, "KELTO_HOST"},
        {"Elsewhere/Level", "2", "", "", 0, -1, "no built-in sequence"},
        {"Skirmish/Crossing", "2", "5", "", 0, -1, "exclude each other"},
        {"", "", "lobby", "", 0, -1, "KELTO_JOIN is not a lobby id"},
        {"", "", "0", "", 0, -1, "KELTO_JOIN is not a lobby id"},
        {"", "", "99999999999999999999", "", 0, -1, "KELTO_JOIN is not a lobby id"},
        {"Skirmish/Crossing", "4", "", "5", 0, 1, ""},
        {"Skirmish/Crossing", "4", "", "0", 0, -1, "KELTO_HOST_SECONDS"},
        {"Skirmish/Crossing", "4", "", "3601", 0, -1, "KELTO_HOST_SECONDS"},
        {"Skirmish/Crossing", "4", "", "5s", 0, -1, "KELTO_HOST_SECONDS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.players + " " + c.join);
        // Named objects, because each must live until the end of the pass: an unnamed temporary
        // would be destroyed at its own semicolon, before the request is read.
        ScopedEnv host("KELTO_HOST", c.host);
        ScopedEnv players("KELTO_HOST_PLAYERS", c.players);
        ScopedEnv join("KELTO_JOIN", c.join);
        ScopedEnv seconds("KELTO_HOST_SECONDS", c.seconds);
        MultiplayerStartRequest request;
        std::string error;
        EXPECT_EQ(ReadMultiplayerStartRequest(c.commandLine, request, error), c.answer);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        // The accepted hosting rows all ask for 4 players, and 5 is the only accepted length,
        // hence the fixed numbers. A new accepted row with other values needs its expectation here
        // changed too. Without a length the request carries the default.
        if (c.answer == 1 && *c.host) {
            EXPECT_EQ(request.players, 4);
            EXPECT_EQ(request.seconds, *c.seconds ? 5 : kDrivenGameSeconds);
        }
        // The row that also passes 77 on the command line is the one that proves the precedence;
        // the other accepted join row has no rival id.
        if (c.answer == 1 && *c.join) {
            EXPECT_EQ(request.lobby, 76561193665298433ull) << "KELTO_JOIN's lobby, not the command line's";
        }
    }
}

// The count of a lobby list's answer; -1 until it came.
class ListAnswer : public IStoreCallTarget {
public:
    // The bool is ignored, so whatever count the result carries ends the wait for it.
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { count = result.count; }
    int32_t count = -1;
};

class MultiplayerRun : public ::testing::Test {
protected:
    // A failed assertion in SetUp makes gtest skip the test's body, so no process is started on a
    // home or service that is not ready.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(run.Ready({"a", "b", "c", "d"}, error)) << error;
    }
    std::unique_ptr<PipedProcess> Start(const std::string& profile, std::map<std::string, std::string> extra) {
        return run.Start(profile, extra);
    }
    std::string Log(const std::string& profile) { return run.Log(profile); }
    // Gives the id the host wrote, so the host must be started with KELTO_LOBBY_ID_FILE set to
    // this same path. The tests treat an empty result as failure before using it.
    std::string LobbyId() { return run.LobbyId(home / "lobby.txt"); }
    std::string Everything() { return run.Everything({"a", "b", "c", "d"}); }

    GameProcesses run;
    // These two refer into run and must stay declared after it, since members are initialised in
    // the order of their declaration.
    TempDir& home = run.home;
    LobbyServiceRun& service = run.service;
};

TEST_F(MultiplayerRun, ThreeProcessesMeetInALobbyEnterTheLevelTogetherAndAgreeFrameByFrame) {
    auto a = Start("a", {{"KELTO_HOST", "Skirmish/Crossing"},
                         {"KELTO_HOST_PLAYERS", "3"},
                         {"KELTO_LOBBY_ID_FILE", home / "lobby.txt"}});
    // The joiners get the id in their environment at start, so they cannot be started before the
    // host has written it.
    const std::string lobby = LobbyId();
    ASSERT_FALSE(lobby.empty()) << Everything();
    auto b = Start("b", {{"KELTO_JOIN", lobby}});
    auto c = Start("c", {{"KELTO_JOIN", lobby}});
    for (auto* process : {&a, &b, &c})
        EXPECT_EQ((*process)->Wait(120), 0) << "each ends by itself once its level has ended\n" << Everything();
    // Read only after all three have ended, so that the last lines, such as the level's end, are
    // in them.
    const std::string logs[] = {Log("a"), Log("b"), Log("c")};
    EXPECT_NE(logs[0].find("lobby " + lobby + " made for 3 players"), std::string::npos) << logs[0];
    // b and c start together: either may join first.
    EXPECT_TRUE(logs[0].find("members a, b, c (owner a)") != std::string::npos ||
                logs[0].find("members a, c, b (owner a)") != std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("starting the countdown"), std::string::npos) << logs[0];
    // Starting values that the first log replaces: any clock is below LLONG_MAX, and the check for
    // a negative one keeps 0 a valid floor. Clocks of 5200, 5350 and 5900 would give 5200 and
    // 5900, a spread of 700, which passes the limit of 1000.
    long long first = LLONG_MAX, last = 0;
    for (const std::string& log : logs) {
        EXPECT_NE(log.find("countdown 1"), std::string::npos) << log;
        EXPECT_NE(log.find("the level has ended: quitting"), std::string::npos) << log;
        const long long started = GameStartClock(log);
        ASSERT_GE(started, 0) << log;
        first = std::min(first, started);
        last = std::max(last, started);
    }
    EXPECT_NE(logs[1].find("joined lobby " + lobby), std::string::npos) << logs[1];
    EXPECT_LE(last - first, 1000) << "all enter the level within about a second";
    const std::vector<std::string> frames = RanFrameLines(ReadText(home / "a.hash"), 300);
    // Without this, three empty or equally short logs would compare equal and the test would pass
    // without a game.
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_EQ(RanFrameLines(ReadText(home / "b.hash"), 300), frames);
    EXPECT_EQ(RanFrameLines(ReadText(home / "c.hash"), 300), frames);
}

// The simulating program runs its frames on virtual time, but its datagrams
// and their resends keep real time: with a link that loses some from the very
// first, all four still enter the level and play the same game.
TEST(MultiplayerSimulatedRun, PlayersOverALossyLinkFromTheFirstDatagramAllEnterAndAgree) {
    const struct {
        const char* impair;
    } cases[] = {{"firstloss=5"}, {"loss=2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.impair);
        GameProcesses game;
        std::string error;
        const std::vector<std::string> names = {"a", "b", "c", "d"};
        ASSERT_TRUE(game.Ready(names, error)) << error;
        // Set before the first Start, as the environment of a running process can no longer be
        // changed from here.
        game.shared["KELTO_NET_IMPAIR"] = c.impair;
        // Before the level a simulator's passes spin on virtual time while the
        // others start, so a pass budget measures the machine's load there, not
        // the game; each process's wait below bounds the run instead.
        game.shared["KELTO_QUIT_AFTER_FRAMES"] = "1000000";
        std::vector<std::unique_ptr<PipedProcess>> processes;
        // The host takes seed 1 and the loop below gives b, c and d the seeds 2, 3 and 4, so no
        // two processes are given the same one.
        processes.push_back(game.Start("a",
                                       {{"KELTO_HOST", "Skirmish/Crossing"},
                                        {"KELTO_HOST_PLAYERS", "4"},
                                        {"KELTO_HOST_SECONDS", "3"},
                                        {"KELTO_LOBBY_ID_FILE", game.home / "lobby.txt"},
                                        {"KELTO_NET_IMPAIR_SEED", "1"}},
                                       KELTO_SIM_BINARY));
        const std::string lobby = game.LobbyId(game.home / "lobby.txt");
        ASSERT_FALSE(lobby.empty()) << game.Everything(names);
        for (size_t i = 1; i < names.size(); ++i)
            processes.push_back(game.Start(
                names[i], {{"KELTO_JOIN", lobby}, {"KELTO_NET_IMPAIR_SEED", std::to_string(i + 1)}}, KELTO_SIM_BINARY));
        for (auto& process : processes)
            EXPECT_EQ(process->Wait(120), 0) << game.Everything(names);
        const std::vector<std::string> frames = RanFrameLines(ReadText(game.home / "a.hash"));
        // A floor against short logs that agree trivially. The comparison below then takes the
        // whole logs, with no limit of 300 lines as in the three-process test.
        ASSERT_GE(frames.size(), 150u) << game.Everything(names);
        // A player dropped on the way would have a log of his own length.
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_EQ(RanFrameLines(ReadText(game.home / (names[i] + ".hash"))), frames) << names[i];
    }
}

TEST_F(MultiplayerRun, WhenTheHostIsKilledInTheLobbyTheLongestMemberOwnsItAndItStaysListedAndJoinable) {
    auto a = Start("a", {{"KELTO_HOST", "Skirmish/Crossing"},
                         {"KELTO_HOST_PLAYERS", "4"},
                         {"KELTO_LOBBY_ID_FILE", home / "lobby.txt"}});
    const std::string lobby = LobbyId();
    ASSERT_FALSE(lobby.empty()) << Everything();
    auto b = Start("b", {{"KELTO_JOIN", lobby}});
    // c starts only after b has joined, which makes b the longest member once a is gone and lets
    // the test expect one exact order of names.
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("joined lobby") != std::string::npos; }, 30)) << Everything();
    auto c = Start("c", {{"KELTO_JOIN", lobby}});
    // Both survivors must have seen the full lobby before the kill; otherwise a late join could be
    // mistaken for part of the handover.
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("members a, b, c (owner a)") != std::string::npos &&
                                     Log("c").find("members a, b, c (owner a)") != std::string::npos; },
                        30))
        << Everything();
    // SIGKILL cannot be caught, so a has no chance to leave the lobby or hand it over itself.
    a->Signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("members b, c (owner b)") != std::string::npos &&
                                     Log("c").find("members b, c (owner b)") != std::string::npos; },
                        10))
        << Everything();
    // The wait above allows far longer than this limit, so a slow handover fails here as too slow,
    // and only a missing one fails there.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(1500))
        << "within a second, and a moment for the logs";
    // Still listed: a store of the fourth user finds it among the open lobbies.
    {
        // The store runs in the test's own process and takes its settings from the environment, so
        // they come before it. The block ends it before process d starts under the same profile.
        ScopedEnv name("KELTO_STORE_PROFILE", "d");
        ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(service.port));
        ScopedEnv noStart("KELTO_LOBBY_START", "0");
        LocalStore store;
        ASSERT_TRUE(store.Start());
        ListAnswer answer;
        store.WatchCall(store.RequestLobbyList(), &answer);
        // Pumping is part of the condition, so the answer can arrive while waiting. A list of 0
        // lobbies ends the wait as well, and then fails below as not listed.
        ASSERT_TRUE(WaitFor([&] { store.Pump(); return answer.count >= 0; }, 10));
        bool listed = false;
        // Ids are compared as decimal text because the lobby's id was read from a file as a
        // string.
        for (int32_t i = 0; i < answer.count; ++i)
            listed = listed || std::to_string(store.GetLobbyByIndex(i)) == lobby;
        EXPECT_TRUE(listed) << answer.count << " lobbies listed";
    }
    auto d = Start("d", {{"KELTO_JOIN", lobby}});
    ASSERT_TRUE(WaitFor([&] { return Log("d").find("joined lobby " + lobby) != std::string::npos; }, 30))
        << Everything();
    // Checked from the other side too: d's own log shows that it joined, b's that the new owner
    // counts it as a member, placed after c.
    EXPECT_TRUE(WaitFor([&] { return Log("b").find("members b, c, d (owner b)") != std::string::npos; }, 30))
        << Everything();
    // The lobby was made for 4 but never holds more than three at once, so the test does not wait
    // for a level to end and asks the processes to stop. Their exit codes are not checked.
    for (auto* process : {&b, &c, &d})
        (*process)->Signal(SIGTERM);
}

}  // namespace
