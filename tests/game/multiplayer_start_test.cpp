// A multiplayer game between real game processes: a lobby service of the
// test's own, one process hosting the built-in multiplayer level and others
// joining it by the id it wrote; each bounded in time.
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <map>
#include <regex>
#include <sstream>

#include "game/multiplayer_start.h"
#include "platform/store/local/local_store.h"
#include "platform/store/local_profile.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MultiplayerStartRequest, BadValuesAreRefusedWithTheirReason) {
    const struct {
        const char* host;
        const char* players;
        const char* join;
        uint64_t commandLine;
        int32_t answer;
        const char* said;
    } cases[] = {
        {"", "", "", 0, 0, ""},
        {"Skirmish/Crossing", "4", "", 0, 1, ""},
        {"", "", "76561193665298433", 0, 1, ""},
        {"", "", "", 77, 1, ""},
        {"Skirmish/Crossing", "9", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish/Crossing", "1", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish/Crossing", "", "", 0, -1, "KELTO_HOST_PLAYERS"},
        {"Skirmish", "2", "", 0, -1, "KELTO_HOST"},
        {"Elsewhere/Level", "2", "", 0, -1, "no built-in sequence"},
        {"Skirmish/Crossing", "2", "5", 0, -1, "exclude each other"},
        {"", "", "lobby", 0, -1, "KELTO_JOIN is not a lobby id"},
        {"", "", "0", 0, -1, "KELTO_JOIN is not a lobby id"},
        {"", "", "99999999999999999999", 0, -1, "KELTO_JOIN is not a lobby id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.players + " " + c.join);
        ScopedEnv host("KELTO_HOST", c.host);
        ScopedEnv players("KELTO_HOST_PLAYERS", c.players);
        ScopedEnv join("KELTO_JOIN", c.join);
        MultiplayerStartRequest request;
        std::string error;
        EXPECT_EQ(ReadMultiplayerStartRequest(c.commandLine, request, error), c.answer);
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        if (c.answer == 1 && *c.host) {
            EXPECT_EQ(request.players, 4);
        }
        if (c.answer == 1 && c.commandLine) {
            EXPECT_EQ(request.lobby, c.commandLine);
        }
    }
}

// The count of a lobby list's answer; -1 until it came.
class ListAnswer : public IStoreCallTarget {
public:
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { count = result.count; }
    int32_t count = -1;
};

class MultiplayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        for (const char* name : {"a", "b", "c", "d"}) {
            std::string error;
            ASSERT_TRUE(StoreLoadLocalProfileNamed(name, profiles[name], error)) << error;
        }
    }
    std::unique_ptr<PipedProcess> Start(const std::string& profile, std::map<std::string, std::string> extra) {
        std::map<std::string, std::string> environment = {
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
            {"KELTO_HEADLESS", "1"},
            {"KELTO_STORE_PROFILE", profile},
            {"KELTO_LOBBY_PORT", std::to_string(service.port)},
            {"KELTO_LOBBY_START", "0"},
            {"KELTO_QUIT_AFTER_FRAMES", "4000"},
            {"KELTO_HASH_LOG", home / (profile + ".hash")},
        };
        for (const auto& [name, value] : extra)
            environment[name] = value;
        return std::make_unique<PipedProcess>(std::vector<std::string>{KELTO_BINARY}, environment,
                                              home / (profile + "-errors.txt"));
    }
    std::string Log(const std::string& profile) {
        return ReadText(home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profiles[profile].userId) +
                                "/log.txt"));
    }
    // The lobby id the host wrote, once it is there.
    std::string LobbyId() {
        std::string id;
        WaitFor(
            [&] {
                id = ReadText(home / "lobby.txt");
                return !id.empty() && id.back() == '\n';
            },
            30);
        return id.empty() ? id : id.substr(0, id.size() - 1);
    }
    std::string Everything() {
        std::string all;
        for (const char* name : {"a", "b", "c", "d"})
            all += std::string("--- ") + name + "\n" + Log(name) + ReadText(home / (std::string(name) + "-errors.txt"));
        return all;
    }

    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    LobbyServiceRun service{home.path(), 60};
    std::map<std::string, StoreLocalProfile> profiles;
};

// Frame lines of a hash log; frames that did not run are marked and passed over.
std::vector<std::string> Frames(const std::string& log, size_t count) {
    std::vector<std::string> frames;
    std::istringstream lines(log);
    for (std::string line; frames.size() < count && std::getline(lines, line);)
        if (line.find("stalled") == std::string::npos)
            frames.push_back(line);
    return frames;
}

long long StartClock(const std::string& log) {
    static const std::regex clock(R"(the game starts: .* \(clock (\d+) ms\))");
    std::smatch match;
    return std::regex_search(log, match, clock) ? std::stoll(match[1]) : -1;
}

TEST_F(MultiplayerRun, ThreeProcessesMeetInALobbyEnterTheLevelTogetherAndAgreeFrameByFrame) {
    auto a = Start("a", {{"KELTO_HOST", "Skirmish/Crossing"},
                         {"KELTO_HOST_PLAYERS", "3"},
                         {"KELTO_LOBBY_ID_FILE", home / "lobby.txt"}});
    const std::string lobby = LobbyId();
    ASSERT_FALSE(lobby.empty()) << Everything();
    auto b = Start("b", {{"KELTO_JOIN", lobby}});
    auto c = Start("c", {{"KELTO_JOIN", lobby}});
    for (auto* process : {&a, &b, &c})
        EXPECT_EQ((*process)->Wait(120), 0) << "each ends by itself once its level has ended\n" << Everything();
    const std::string logs[] = {Log("a"), Log("b"), Log("c")};
    EXPECT_NE(logs[0].find("lobby " + lobby + " made for 3 players"), std::string::npos) << logs[0];
    // b and c start together: either may join first.
    EXPECT_TRUE(logs[0].find("members a, b, c (owner a)") != std::string::npos ||
                logs[0].find("members a, c, b (owner a)") != std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("starting the countdown"), std::string::npos) << logs[0];
    long long first = LLONG_MAX, last = 0;
    for (const std::string& log : logs) {
        EXPECT_NE(log.find("countdown 1"), std::string::npos) << log;
        EXPECT_NE(log.find("the level has ended: quitting"), std::string::npos) << log;
        const long long started = StartClock(log);
        ASSERT_GE(started, 0) << log;
        first = std::min(first, started);
        last = std::max(last, started);
    }
    EXPECT_NE(logs[1].find("joined lobby " + lobby), std::string::npos) << logs[1];
    EXPECT_LE(last - first, 1000) << "all enter the level within about a second";
    const std::vector<std::string> frames = Frames(ReadText(home / "a.hash"), 300);
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_EQ(Frames(ReadText(home / "b.hash"), 300), frames);
    EXPECT_EQ(Frames(ReadText(home / "c.hash"), 300), frames);
}

TEST_F(MultiplayerRun, WhenTheHostIsKilledInTheLobbyTheLongestMemberOwnsItAndItStaysListedAndJoinable) {
    auto a = Start("a", {{"KELTO_HOST", "Skirmish/Crossing"},
                         {"KELTO_HOST_PLAYERS", "4"},
                         {"KELTO_LOBBY_ID_FILE", home / "lobby.txt"}});
    const std::string lobby = LobbyId();
    ASSERT_FALSE(lobby.empty()) << Everything();
    auto b = Start("b", {{"KELTO_JOIN", lobby}});
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("joined lobby") != std::string::npos; }, 30)) << Everything();
    auto c = Start("c", {{"KELTO_JOIN", lobby}});
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("members a, b, c (owner a)") != std::string::npos &&
                                     Log("c").find("members a, b, c (owner a)") != std::string::npos; },
                        30))
        << Everything();
    a->Signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return Log("b").find("members b, c (owner b)") != std::string::npos &&
                                     Log("c").find("members b, c (owner b)") != std::string::npos; },
                        10))
        << Everything();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(1500))
        << "within a second, and a moment for the logs";
    // Still listed: a store of the fourth user finds it among the open lobbies.
    {
        ScopedEnv name("KELTO_STORE_PROFILE", "d");
        ScopedEnv port("KELTO_LOBBY_PORT", std::to_string(service.port));
        ScopedEnv noStart("KELTO_LOBBY_START", "0");
        LocalStore store;
        ASSERT_TRUE(store.Start());
        ListAnswer answer;
        store.WatchCall(store.RequestLobbyList(), &answer);
        ASSERT_TRUE(WaitFor([&] { store.Pump(); return answer.count >= 0; }, 10));
        bool listed = false;
        for (int32_t i = 0; i < answer.count; ++i)
            listed = listed || std::to_string(store.GetLobbyByIndex(i)) == lobby;
        EXPECT_TRUE(listed) << answer.count << " lobbies listed";
    }
    auto d = Start("d", {{"KELTO_JOIN", lobby}});
    ASSERT_TRUE(WaitFor([&] { return Log("d").find("joined lobby " + lobby) != std::string::npos; }, 30))
        << Everything();
    EXPECT_TRUE(WaitFor([&] { return Log("b").find("members b, c, d (owner b)") != std::string::npos; }, 30))
        << Everything();
    for (auto* process : {&b, &c, &d})
        (*process)->Signal(SIGTERM);
}

}  // namespace
