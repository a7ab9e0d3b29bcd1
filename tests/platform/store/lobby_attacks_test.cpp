// One hostile client against a real kelto_lobby, case by case, while an
// honest lobby of eight goes on: each attack gets its answer and the honest
// members keep their connections and their game. Every wait is bounded.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <fstream>
#include <memory>

#include "platform/store/local/lobby_service.h"
#include "platform/store/store.h"
#include "tests/support/lobby_attack_moves.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kHostile = "127.0.0.2";  // the attacker's own address

using lobby_attack::AnswerCode;
using lobby_attack::ReadUntil;
constexpr auto AttackMessage = lobby_attack::Message;

// Eight members of an ordinary public lobby.
class HonestLobby {
public:
    explicit HonestLobby(uint16_t port) {
        for (uint64_t user = 1; user <= 8; ++user) {
            members.push_back(std::make_unique<RawLobbyClient>(port));
            ready = ready && members.back()->LogOn(user, "m" + std::to_string(user), uint16_t(41000 + user));
        }
        lobby = ready ? members[0]->CreateLobby(uint8_t(StoreLobbyType::Public)) : 0;
        for (size_t i = 1; i < members.size() && lobby; ++i) {
            LobbyMessage join = AttackMessage(LobbyKind::JoinLobby);
            join.call = 2;
            join.lobby = lobby;
            members[i]->Send(join);
            ready = ready && AnswerCode(*members[i], LobbyKind::CallResult) == kStoreOk;
        }
        ready = ready && lobby != 0;
    }
    // The host writes; true when every member hears of it in time.
    bool StillPlaying() {
        LobbyMessage write = AttackMessage(LobbyKind::LobbyWrite);
        write.write = ++writes;
        write.lobby = lobby;
        write.what = uint8_t(LobbyWriteKind::Data);
        write.key = "tick";
        write.value = std::to_string(writes);
        members[0]->Send(write);
        for (auto& member : members) {
            LobbyMessage heard;
            bool told = false;
            while (!told && ReadUntil(*member, LobbyKind::LobbyState, heard, 10))
                told = heard.record.lobby == lobby && heard.record.data.count("tick") &&
                       heard.record.data.at("tick") == write.value;
            if (!told)
                return false;
        }
        return true;
    }
    std::vector<std::unique_ptr<RawLobbyClient>> members;
    uint64_t lobby = 0;
    bool ready = true;
    uint32_t writes = 0;
};

class LobbyAttacks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        honest = std::make_unique<HonestLobby>(service.port);
        ASSERT_TRUE(honest->ready);
    }
    std::string Log() { return ReadText(home / "kelto-store/lobby.log"); }
    void TearDown() override {
        EXPECT_TRUE(honest->StillPlaying()) << "the honest lobby goes on\n" << Log();
        EXPECT_EQ(service.process.Wait(0), PipedProcess::kStillRunning);
    }
    TempDir home;
    LobbyServiceRun service{home.path(), 60};
    std::unique_ptr<HonestLobby> honest;
};

TEST_F(LobbyAttacks, BigMemberKeysAndTwoThousandReadyTogglesCostNoOneTheirConnection) {
    RawLobbyClient& attacker = *honest->members.back();
    attacker.SendBytes(lobby_attack::ReadyStorm(honest->lobby));
    // The host hears the burst as a handful of records, not two thousand.
    size_t records = 0;
    LobbyMessage heard;
    while (honest->members[0]->Read(heard, 1))
        records += heard.kind == LobbyKind::LobbyState ? 1 : 0;
    EXPECT_GE(records, 1u);
    EXPECT_LT(records, 50u);
    EXPECT_NE(Log().find("more than 20 changes a second"), std::string::npos) << Log();
}

TEST_F(LobbyAttacks, APrivateLobbyIsNeitherFoundNorJoinedByGuessingItsId) {
    RawLobbyClient owner(service.port);
    ASSERT_TRUE(owner.LogOn(50, "owner", 41050));
    const uint64_t hidden = owner.CreateLobby(uint8_t(StoreLobbyType::Private));
    ASSERT_NE(hidden, 0u);
    RawLobbyClient guesser(service.port, "127.0.0.1", kHostile);
    ASSERT_TRUE(guesser.LogOn(66, "guesser", 41066));
    for (uint64_t guess : lobby_attack::GuessesAround(hidden, 64)) {
        const lobby_attack::GuessAnswer answer = lobby_attack::Guess(guesser, guess);
        ASSERT_FALSE(answer.found) << guess;
        ASSERT_EQ(answer.joined, guess == hidden ? kLobbyCodeNotInvited : kStoreNotFound) << guess;
    }
}

TEST_F(LobbyAttacks, AnInvitationWithoutCredentialsPullsNoOneAnywhere) {
    RawLobbyClient owner(service.port, "127.0.0.1", kHostile);
    ASSERT_TRUE(owner.LogOn(51, "bait", 41051));
    const uint64_t bait = owner.CreateLobby(uint8_t(StoreLobbyType::Public));
    EXPECT_EQ(InviteCommand(service.port, "m2", bait, home / "invite.txt"), kLobbyExitRefused);
    LobbyMessage heard;
    EXPECT_FALSE(ReadUntil(*honest->members[1], LobbyKind::JoinRequest, heard, 1)) << "no join request reached m2";
}

TEST_F(LobbyAttacks, FiveHundredHeldConnectionsAreRefusedOverTheCapAndClosedAfterFiveSeconds) {
    std::vector<std::unique_ptr<RawLobbyClient>> held;
    for (int i = 0; i < 500; ++i)
        held.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", kHostile));
    // Each is refused at once over the cap, or closed once its five seconds are out
    // (a place freed so is taken by one connected later).
    size_t refused = 0;
    for (auto& connection : held) {
        LobbyMessage answer;
        if (connection->Read(answer, 0.01) && answer.kind == LobbyKind::Refused) {
            EXPECT_EQ(answer.reason, kLobbyCodeAddressFull);
            refused++;
        }
    }
    EXPECT_GE(refused, 500 - 3 * LobbyService::kMaxConnectionsPerAddress);
    RawLobbyClient newcomer(service.port);
    EXPECT_TRUE(newcomer.LogOn(70, "newcomer")) << "another address is served all along";
    for (auto& connection : held)
        ASSERT_TRUE(connection->ClosedByService(20)) << "no greeting in five seconds";
    EXPECT_NE(Log().find("no greeting in time"), std::string::npos);
}

TEST_F(LobbyAttacks, FiveHundredTwelveConnectionsTakeNoMoreThanTheirShareOfLobbies) {
    std::vector<std::unique_ptr<RawLobbyClient>> squatters;
    size_t lobbies = 0;
    size_t refusedConnections = 0;
    size_t refusedLobbies = 0;
    for (uint64_t user = 1000; user < 1512; ++user) {
        squatters.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", kHostile));
        if (!squatters.back()->LogOn(user, "s" + std::to_string(user))) {
            refusedConnections++;
            continue;
        }
        for (size_t i = 0; i <= LobbyTable::kMaxLobbiesPerUser; ++i) {
            LobbyMessage create = AttackMessage(LobbyKind::CreateLobby);
            create.call = 4;
            create.what = uint8_t(StoreLobbyType::Public);
            squatters.back()->Send(create);
            const int32_t code = AnswerCode(*squatters.back(), LobbyKind::CallResult);
            lobbies += code == kStoreOk ? 1 : 0;
            refusedLobbies += code == kLobbyCodeUserLobbiesFull ? 1 : 0;
        }
    }
    EXPECT_EQ(refusedConnections, 512 - LobbyService::kMaxConnectionsPerAddress);
    EXPECT_EQ(lobbies, LobbyService::kMaxConnectionsPerAddress * LobbyTable::kMaxLobbiesPerUser);
    EXPECT_EQ(refusedLobbies, LobbyService::kMaxConnectionsPerAddress) << "each one's ninth";
    RawLobbyClient host(service.port);
    ASSERT_TRUE(host.LogOn(80, "host"));
    EXPECT_NE(host.CreateLobby(uint8_t(StoreLobbyType::Public)), 0u) << "lobbies are left for others";
}

TEST_F(LobbyAttacks, AListOfFourMegabytesOfFatLobbiesReachesABrowsingClientWhole) {
    std::vector<std::unique_ptr<RawLobbyClient>> owners;
    std::vector<uint64_t> made;
    for (uint64_t user = 2000; user < 2022; ++user) {
        owners.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", kHostile));
        ASSERT_TRUE(owners.back()->LogOn(user, "f" + std::to_string(user)));
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser; ++i) {
            made.push_back(owners.back()->CreateLobby(uint8_t(StoreLobbyType::Public)));
            owners.back()->SendBytes(lobby_attack::FatLobbyData(made.back()));
        }
    }
    // The owners read nothing of their own lobbies: the service may drop them, not the browser.
    RawLobbyClient browser(service.port);
    ASSERT_TRUE(browser.LogOn(90, "browser"));
    const lobby_attack::ListRead list = lobby_attack::ReadLobbyList(browser);
    ASSERT_TRUE(list.whole) << "dropped after " << list.records << " records\n" << Log();
    EXPECT_GT(list.dataBytes, size_t(4) << 20);
    EXPECT_EQ(list.count, int32_t(made.size() + 1)) << "every public lobby, the honest one too";
    EXPECT_EQ(list.records, made.size() + 1);
}

// The page's address goes out only on a logged-on link, and only that user's:
// a query out of turn or malformed, or the service's own answer sent to it,
// costs the sender his connection, and a storm of queries gets one token.
TEST_F(LobbyAttacks, PageQueriesOutOfTurnAreDroppedAndAStormGetsOneToken) {
    const auto page = [](RawLobbyClient& client) {
        LobbyMessage answer;
        return ReadUntil(client, LobbyKind::PageAddress, answer) ? answer.value : std::string("no answer");
    };
    LobbyMessage query = AttackMessage(LobbyKind::PageQuery);
    LobbyMessage forged = AttackMessage(LobbyKind::PageAddress);
    forged.value = "http://127.0.0.1:1/?token=" + std::string(32, 'f');
    std::vector<uint8_t> padded;
    WriteLobbyMessage(query, padded);
    padded[0] += 1;
    padded.push_back(0);
    const struct {
        const char* name;
        bool logOn;
        LobbyMessage message;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"a query before the greeting", false, query, {}, "a request before the greeting"},
        {"a query with a byte after it", true, {}, padded, "dropped"},
        {"the service's own answer", true, forged, {}, "a message only the service sends"},
    };
    uint64_t user = 3000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawLobbyClient attacker(service.port, "127.0.0.1", kHostile);
        ++user;
        ASSERT_TRUE(!c.logOn || attacker.LogOn(user, "p" + std::to_string(user)));
        if (c.bytes.empty())
            attacker.Send(c.message);
        else
            attacker.SendBytes(c.bytes);
        LobbyMessage heard;
        bool answered = false;
        while (attacker.Read(heard))
            answered = answered || heard.kind == LobbyKind::PageAddress;
        EXPECT_FALSE(answered);
        EXPECT_TRUE(attacker.ClosedByService(1));
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    }
    RawLobbyClient storm(service.port);
    ASSERT_TRUE(storm.LogOn(3100, "storm"));
    std::vector<uint8_t> burst;
    for (int i = 0; i < 2000; ++i)
        WriteLobbyMessage(query, burst);
    storm.SendBytes(burst);
    const std::string first = page(storm);
    EXPECT_EQ(first.rfind("http://127.0.0.1:", 0), 0u) << first;
    int32_t same = 1;
    while (same < 2000 && page(storm) == first)
        same++;
    EXPECT_EQ(same, 2000) << "every answer the one address";
}

// A service with 64 descriptors: accept fails for want of them, and the
// service pauses listening instead of spinning, then serves again.
TEST(LobbyServiceDescriptors, AtTheDescriptorLimitTheServicePausesListeningAndSaysSo) {
    TempDir home;
    const std::string portFile = home / "limited.port";
    PipedProcess service({"/bin/sh", "-c",
                          std::string("ulimit -n 64 && exec ") + KELTO_LOBBY_BINARY + " --port 0 --port-file " +
                              portFile + " --idle-seconds 30"},
                         {{"XDG_DATA_HOME", home.path()}}, home / "limited-errors.txt");
    uint16_t port = 0;
    ASSERT_TRUE(WaitFor([&] { return (port = uint16_t(std::atoi(ReadText(portFile).c_str()))) != 0; }, 10));
    std::vector<std::unique_ptr<RawLobbyClient>> many;
    for (uint64_t user = 1; user <= 100; ++user) {
        many.push_back(std::make_unique<RawLobbyClient>(port, "127.0.0.1", kHostile));
        many.back()->Send([user] {
            LobbyMessage hello = AttackMessage(LobbyKind::Hello);
            hello.user = user;
            hello.session = 1;
            hello.port = 40000;
            hello.name = "x";
            return hello;
        }());
    }
    const std::string log = home / "kelto-store/lobby.log";
    ASSERT_TRUE(WaitFor([&] { return ReadText(log).find("not listening for a moment") != std::string::npos; }, 10))
        << ReadText(log);
    // Held there for two seconds, the service does not spin: it spends well under half of a core.
    auto cpu = [&] {
        std::ifstream stat("/proc/" + std::to_string(service.Pid()) + "/stat");
        std::string field;
        long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::atol(field.c_str());
        return ticks;
    };
    const long before = cpu();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(cpu() - before, sysconf(_SC_CLK_TCK)) << "under one second of processor time in two";
    many.clear();
    EXPECT_TRUE(WaitFor([&] {
        RawLobbyClient again(port);
        return again.LogOn(500, "later");
    }, 10)) << "served again once descriptors are free\n" << ReadText(log);
    service.Signal(SIGTERM);
}

}  // namespace
