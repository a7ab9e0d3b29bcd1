// Game processes meet through the lobby service: the real program started
// twice with no service running, test processes on the whole local store
// beside them, an invitation, and the service killed and started anew.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <set>

#include "platform/store/local/lobby_service.h"
#include "platform/store/local_profile.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace lobby_run {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// The process ids of the services that served, from their log.
std::vector<int> ServingPids(const std::string& log) {
    std::vector<int> pids;
    static const std::regex serving(R"(\[(\d+) port \d+\] serving on)");
    for (std::sregex_iterator it(log.begin(), log.end(), serving), end; it != end; ++it)
        pids.push_back(std::stoi((*it)[1]));
    return pids;
}

TEST(LobbyRun, TwoGamesStartOneServiceMeetThroughItAndStartItAnewWhenItDies) {
    TempDir home;
    const uint16_t port = UnusedTcpPort();
    ASSERT_NE(port, 0);
    const std::string binary = KELTO_BINARY;
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    std::map<std::string, StoreLocalProfile> profiles;
    for (const char* name : {"a", "b", "c", "d"}) {
        std::string error;
        ASSERT_TRUE(StoreLoadLocalProfileNamed(name, profiles[name], error)) << error;
    }
    auto environment = [&](const std::string& profile, bool mayStart) {
        return std::map<std::string, std::string>{
            {"XDG_DOCUMENTS_DIR", home / "Documents"}, {"XDG_DATA_HOME", home / "data"},
            {"KELTO_HEADLESS", "1"},                   {"KELTO_STORE_PROFILE", profile},
            {"KELTO_LOBBY_PORT", std::to_string(port)}, {"KELTO_LOBBY_START", mayStart ? "1" : "0"},
            {"KELTO_LOBBY_IDLE_SECONDS", "2"},         {"KELTO_QUIT_AFTER_FRAMES", "3600"}};
    };
    auto gameLog = [&](const char* profile) {
        return ReadText(home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profiles[profile].userId) +
                                "/log.txt"));
    };
    auto serviceLog = [&] { return ReadText(home / "data/kelto-store/lobby.log"); };
    const std::string loggedOn = "Logged on to the lobby service on port " + std::to_string(port);

    // Two games starting together, and no service yet.
    auto a = std::make_unique<PipedProcess>(std::vector<std::string>{binary}, environment("a", true), home / "a.txt");
    auto b = std::make_unique<PipedProcess>(std::vector<std::string>{binary}, environment("b", true), home / "b.txt");
    ASSERT_TRUE(WaitFor([&] { return Count(gameLog("a"), loggedOn) == 1 && Count(gameLog("b"), loggedOn) == 1; }, 60))
        << gameLog("a") << gameLog("b") << serviceLog();
    EXPECT_EQ(ServingPids(serviceLog()).size(), 1u) << "one service: " << serviceLog();

    // Test processes on the whole local store log on as third and fourth
    // users, read the games' names, and learn each other's ports once they
    // share a lobby.
    PipedProcess c({KELTO_UDP_PEER_BINARY, "exchange", "120", "3"}, environment("c", false), home / "c.txt");
    PipedProcess d({KELTO_UDP_PEER_BINARY, "exchange", "120", "3"}, environment("d", false), home / "d.txt");
    std::string line;
    for (PipedProcess* peer : {&c, &d}) {
        ASSERT_TRUE(peer->WaitFor("port", line, 30));
        EXPECT_NE(line.find("loggedon 1"), std::string::npos) << line;
    }
    for (const char* game : {"a", "b"}) {
        c.Send("name " + std::to_string(profiles[game].userId));
        ASSERT_TRUE(c.WaitFor("name", line, 30));
        EXPECT_EQ(line, "name " + std::to_string(profiles[game].userId) + " " + game);
    }
    const auto findEachOther = [&](const char* port) {
        c.Send("peer " + std::to_string(profiles["d"].userId));
        d.Send("peer " + std::to_string(profiles["c"].userId));
        ASSERT_TRUE(c.WaitFor("found", line, 30));
        EXPECT_EQ(line, "found " + std::to_string(profiles["d"].userId) + " d port " + port);
        ASSERT_TRUE(d.WaitFor("found", line, 30));
        EXPECT_EQ(line, "found " + std::to_string(profiles["c"].userId) + " c port " + port);
    };
    findEachOther("0");  // strangers are told nothing of where the other is
    c.Send("host");
    ASSERT_TRUE(c.WaitFor("lobby", line, 30));
    const uint64_t lobby = std::strtoull(line.c_str() + 6, nullptr, 10);
    EXPECT_EQ(line, "lobby " + std::to_string(lobby) + " code 1");
    d.Send("join " + std::to_string(lobby));
    ASSERT_TRUE(d.WaitFor("joined", line, 30));
    EXPECT_EQ(line, "joined " + std::to_string(lobby) + " code 1");
    // Members of one lobby: the service tells each the other's port and hands their link its key.
    findEachOther("1");
    c.Send("go");
    d.Send("go");
    for (PipedProcess* peer : {&c, &d})
        ASSERT_TRUE(peer->WaitFor("done", line, 60));
    for (PipedProcess* peer : {&c, &d}) {
        peer->Send("quit");
        ASSERT_TRUE(peer->WaitFor("figures", line, 30));
        EXPECT_NE(line.find("batches 3 "), std::string::npos) << line;
        ASSERT_TRUE(peer->ReadLine(line, 30));
        EXPECT_EQ(line, "ok");
        EXPECT_EQ(peer->Wait(30), 0);
    }

    // An invitation from no member of the lobby reaches no game.
    PipedProcess invite({KELTO_LOBBY_BINARY, "--port", std::to_string(port), "--invite", "b", "--lobby", "777"}, {},
                        home / "invite.txt");
    EXPECT_EQ(invite.Wait(10), kLobbyExitRefused);
    EXPECT_TRUE(WaitFor([&] { return serviceLog().find("is no member") != std::string::npos; }, 20))
        << serviceLog();
    EXPECT_EQ(serviceLog().find("lobby data of 777 asked for"), std::string::npos) << serviceLog();

    // The service dies: both log off, one of them starts a new service, and
    // both log on to it.
    const std::vector<int> first = ServingPids(serviceLog());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(kill(first[0], SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return Count(gameLog("a"), loggedOn) == 2 && Count(gameLog("b"), loggedOn) == 2; }, 30))
        << gameLog("a") << gameLog("b") << serviceLog();
    for (const char* game : {"a", "b"}) {
        const std::string log = gameLog(game);
        EXPECT_EQ(Count(log, "Logged off from the lobby service"), 1u) << log;
        EXPECT_LT(log.find("Logged off"), log.rfind(loggedOn)) << log;
    }
    const std::vector<int> served = ServingPids(serviceLog());
    ASSERT_EQ(served.size(), 2u) << serviceLog();
    EXPECT_NE(served[1], served[0]);

    // The games end (by a signal: the test has seen what it came for); the
    // service, with nobody left, ends by itself within its idle time.
    for (auto* game : {&a, &b}) {
        (*game)->Signal(SIGTERM);
        (*game)->Wait(10);
    }
    EXPECT_TRUE(WaitFor([&] { return serviceLog().find("no client for 2 seconds: ending") != std::string::npos; }, 15))
        << serviceLog();
}

}  // namespace lobby_run
