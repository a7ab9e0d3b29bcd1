// One hostile client against a real kelto_lobby, case by case, while an
// honest lobby of eight goes on: each attack gets its answer and the honest
// members keep their connections and their game. Every wait is bounded.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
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
        if (!honest)
            return;  // the set-up failed and said why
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
        // Past the guesser's budget of joins each is refused before it is looked at.
        if (answer.joined != kLobbyCodeTooFast) {
            ASSERT_EQ(answer.joined, guess == hidden ? kLobbyCodeNotInvited : kStoreNotFound) << guess;
        }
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

// Connections not logged on count against one address for all of 127/8:
// spread over as many loopback addresses as there are connections, the cap's
// worth is held and the next is refused; one let go makes room for a game.
TEST_F(LobbyAttacks, HeldConnectionsFromAllOverTheLoopbackCountAsFromOneAddress) {
    std::vector<std::unique_ptr<RawLobbyClient>> held;
    const auto from = [](size_t i) {
        return "127." + std::to_string(1 + i % 254) + "." + std::to_string(i / 254) + "." + std::to_string(2 + i % 7);
    };
    for (size_t i = 0; i < LobbyService::kMaxConnectionsPerAddress; ++i)
        held.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", from(i).c_str()));
    LobbyMessage answer;
    for (auto& connection : held)
        ASSERT_FALSE(connection->Read(answer, 0.01)) << "within the cap: nothing said yet";
    RawLobbyClient over(service.port, "127.0.0.1", "127.255.254.253");
    ASSERT_TRUE(over.Read(answer, 5)) << "one more from yet another loopback address";
    EXPECT_EQ(answer.kind, LobbyKind::Refused);
    EXPECT_EQ(answer.reason, kLobbyCodeAddressFull);
    held.pop_back();
    RawLobbyClient game(service.port, "127.0.0.1", "127.9.9.9");
    EXPECT_TRUE(game.LogOn(71, "game")) << "a place let go is a game's";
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
    for (auto& connection : held)
        ASSERT_TRUE(connection->ClosedByService(20)) << "no greeting in five seconds";
    // All of 127/8 is one address: this machine's next game gets in once the held ones are let go.
    RawLobbyClient newcomer(service.port);
    EXPECT_TRUE(newcomer.LogOn(70, "newcomer"));
    EXPECT_NE(Log().find("no greeting in time"), std::string::npos);
}

// From any of 127/8, five hundred and twelve new users: the registrations per
// address let in a bounded few, who take a bounded share of the lobbies, and
// the machine's registered players still log on and make lobbies at once.
TEST_F(LobbyAttacks, FiveHundredTwelveNewUsersTakeNoMoreThanTheirShareOfLobbies) {
    {
        RawLobbyClient before(service.port);
        ASSERT_TRUE(before.LogOn(90, "latecomer")) << "registered before the flood";
    }
    std::vector<std::unique_ptr<RawLobbyClient>> squatters;
    size_t lobbies = 0;
    size_t refusedUsers = 0;
    for (uint64_t user = 1000; user < 1512; ++user) {
        const std::string from = "127.0." + std::to_string(user % 8) + "." + std::to_string(2 + user % 200);
        squatters.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", from.c_str()));
        LobbyMessage answer;
        if (!squatters.back()->Greet(answer, user, "s" + std::to_string(user)) ||
            answer.kind != LobbyKind::Welcome) {
            EXPECT_EQ(answer.kind, LobbyKind::Refused);
            EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::TooFast));
            refusedUsers++;
            squatters.pop_back();
            continue;
        }
        for (size_t i = 0; i <= LobbyTable::kMaxLobbiesPerUser; ++i) {
            LobbyMessage create = AttackMessage(LobbyKind::CreateLobby);
            create.call = 4;
            create.what = uint8_t(StoreLobbyType::Public);
            squatters.back()->Send(create);
            lobbies += AnswerCode(*squatters.back(), LobbyKind::CallResult) == kStoreOk ? 1 : 0;
        }
    }
    const size_t registered = 512 - refusedUsers;
    // The burst less the honest lobby's eight, and what a minute brings back meanwhile.
    EXPECT_LE(registered, size_t(LobbyService::kRegistrationBurst + LobbyService::kRegistrationsPerMinute));
    EXPECT_LE(lobbies, registered * LobbyTable::kMaxLobbiesPerUser);
    EXPECT_LT(lobbies, LobbyTable::kMaxLobbies / 2);
    EXPECT_NE(Log().find("new users from one address refused (code 107)"), std::string::npos);
    const auto start = std::chrono::steady_clock::now();
    RawLobbyClient again(service.port);
    ASSERT_TRUE(again.LogOn(90, "latecomer")) << "a registered player logs on during the flood";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(again.CreateLobby(uint8_t(StoreLobbyType::Public)), 0u) << "lobbies are left for others";
}

// Sixty-four logged-on games from all over 127/8 use none of the places of
// connections that have not logged on: the machine's next game gets in.
TEST_F(LobbyAttacks, SixtyFourLoggedOnGamesOfThisMachineLeaveRoomForTheNext) {
    std::vector<std::unique_ptr<RawLobbyClient>> games;
    for (uint64_t user = 3000; user < 3000 + LobbyService::kMaxConnectionsPerAddress; ++user) {
        const std::string from = "127.0.1." + std::to_string(user % 250 + 1);
        games.push_back(std::make_unique<RawLobbyClient>(service.port, "127.0.0.1", from.c_str()));
        ASSERT_TRUE(games.back()->LogOn(user, "g" + std::to_string(user))) << user;
    }
    RawLobbyClient next(service.port);
    EXPECT_TRUE(next.LogOn(4000, "next")) << Log();
}

// A member's chat flood and a storm of invitations reach the others as a
// handful each, refused beyond with the code and logged once a second.
TEST_F(LobbyAttacks, AChatFloodAndAnInvitationStormReachTheOthersAsAHandful) {
    RawLobbyClient& attacker = *honest->members.back();
    std::vector<uint8_t> flood;
    LobbyMessage chat = AttackMessage(LobbyKind::ChatSend);
    chat.lobby = honest->lobby;
    chat.chat.assign(kLobbyMaxChat, 'x');
    chat.chat[0] = 0;
    chat.chat[1] = 0;
    chat.chat.back() = 0;
    for (int i = 0; i < 20000; ++i)
        WriteLobbyMessage(chat, flood);
    const uint64_t bait = attacker.CreateLobby(uint8_t(StoreLobbyType::Public));
    ASSERT_NE(bait, 0u);
    LobbyMessage invite = AttackMessage(LobbyKind::Invite);
    invite.user = 2;
    invite.lobby = bait;
    for (int i = 0; i < 2000; ++i)
        WriteLobbyMessage(invite, flood);
    attacker.SendBytes(flood);
    size_t lines = 0;
    size_t requests = 0;
    LobbyMessage heard;
    while (honest->members[1]->Read(heard, 1.5)) {
        lines += heard.kind == LobbyKind::ChatEntry ? 1 : 0;
        requests += heard.kind == LobbyKind::JoinRequest ? 1 : 0;
    }
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 24u) << "a burst of lines and what a few seconds bring back";
    EXPECT_GE(requests, 1u);
    EXPECT_LE(requests, 3u) << "the invitee's own budget";
    const std::string log = Log();
    size_t refusals = 0;
    for (size_t at = log.find("chat of user 8 refused (code 107)"); at != std::string::npos;
         at = log.find("chat of user 8 refused (code 107)", at + 1))
        refusals++;
    EXPECT_GE(refusals, 1u) << log;
    EXPECT_LE(refusals, 6u) << "once a second at most";
    EXPECT_NE(log.find("invitations of user 8 refused (code 107)"), std::string::npos) << log;
}

// The endpoint token goes in the clear: sent again from another port it moves nothing.
TEST_F(LobbyAttacks, AResentEndpointTokenMovesNoOnesEndpoint) {
    RawLobbyClient victim(service.port);
    LobbyMessage answer;
    ASSERT_TRUE(victim.Greet(answer, 60, "victim"));
    LobbyMessage token;
    ASSERT_TRUE(victim.Read(token) && token.kind == LobbyKind::UdpToken);
    ASSERT_TRUE(victim.ShowToken(token.nonce));
    const uint16_t port = victim.UdpPort();
    RawLobbyClient observer(service.port);  // a socket of its own, another port
    EXPECT_FALSE(observer.ShowToken(token.nonce)) << "the service sees the token once";
    RawLobbyClient member(service.port);
    ASSERT_TRUE(member.LogOn(61, "member"));
    const uint64_t lobby = victim.CreateLobby(uint8_t(StoreLobbyType::Public));
    LobbyMessage join = AttackMessage(LobbyKind::JoinLobby);
    join.call = 2;
    join.lobby = lobby;
    member.Send(join);
    LobbyMessage state;
    bool told = false;
    while (!told && ReadUntil(member, LobbyKind::LobbyState, state, 2))
        for (const LobbyRecordMember& m : state.record.members)
            told = told || (m.user == 60 && m.port == port);
    EXPECT_TRUE(told) << "the others still reach the victim at his own port";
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
    int32_t refused = 0;
    for (int i = 1; i < 2000; ++i) {
        const std::string answer = page(storm);
        same += answer == first ? 1 : 0;
        refused += answer.empty() ? 1 : 0;
    }
    EXPECT_EQ(same + refused, 2000) << "every answer the one address, or none past the budget";
    EXPECT_GE(same, int32_t(kMemberBudgets[size_t(MemberAction::Query)].burst));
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
