// Players on different machines: network namespaces of the test's own, joined
// by veth pairs on a bridge, with addresses from the documentation range
// 192.0.2.0/24. The lobby service serves in one with --listen; four games,
// one a namespace, meet through the menus and play a short "Skirmish" over
// slow and lossy links; their hash logs agree frame by frame. A hostile client
// in a fifth namespace runs its attacks meanwhile; each is answered as the
// service answers it, and the four play on. Needs root (or the rights to make
// namespaces); without them the case is skipped and says why.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/store/local/lobby_service.h"
#include "platform/store/local/lobby_table.h"
#include "platform/store/store.h"
#include "tests/support/lobby_attack_moves.h"
#include "tests/support/lobby_keys.h"
#include "tests/support/menu_walks.h"
#include "tests/support/walk_keys.h"

namespace lobby_network_run {

constexpr int32_t kWalkPasses = 1000000;
constexpr size_t kAgreedFrames = 240;

// The ip command, for processes started without a search of PATH; "" when there is none.
std::string IpCommand() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return std::string();
}

// The namespaces of one run, named after the test process so that runs side
// by side never meet; all of them go with the object.
class TestNetwork {
public:
    TestNetwork() : tag("kp" + std::to_string(getpid())) {}
    ~TestNetwork() {
        for (const std::string& name : made)
            Run("ip netns del " + name);
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // The bridge's namespace; false with the reason when namespaces cannot be made here.
    bool Open(std::string& why) {
        if (IpCommand().empty()) {
            why = "the ip command is missing";
            return false;
        }
        if (!Make(tag + "-br")) {
            why = "no rights to make network namespaces (ip netns add failed; run as root)";
            return false;
        }
        return Run("ip -n " + tag + "-br link add br0 type bridge") && Run("ip -n " + tag + "-br link set br0 up");
    }

    // A namespace with one address on the bridge; its name.
    std::string Host(const std::string& suffix, const std::string& address) {
        const std::string name = tag + "-" + suffix;
        const std::string inside = "v" + suffix, outside = "b" + suffix;
        if (!Make(name) ||
            !Run("ip link add " + inside + " netns " + name + " type veth peer name " + outside + " netns " + tag +
                 "-br") ||
            !Run("ip -n " + tag + "-br link set " + outside + " master br0 up") ||
            !Run("ip -n " + name + " addr add " + address + "/24 dev " + inside) ||
            !Run("ip -n " + name + " link set " + inside + " up") || !Run("ip -n " + name + " link set lo up"))
            return std::string();
        devices[name] = inside;
        return name;
    }

    // Delay and loss on the namespace's link through the kernel from its first
    // packet, the level's start included, when it has netem; false when not.
    bool Impair(const std::string& name) {
        return Run("ip netns exec " + name + " tc qdisc add dev " + devices[name] +
                   " root netem delay 20ms 5ms loss 2%");
    }

    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

private:
    bool Make(const std::string& name) {
        if (!Run("ip netns add " + name))
            return false;
        made.push_back(name);
        return true;
    }

    std::string tag;
    std::vector<std::string> made;
    std::map<std::string, std::string> devices;  // namespace -> its veth end
};

// Sockets made while this lives belong to the namespace; they stay there after it.
class InNamespace {
public:
    explicit InNamespace(const std::string& name) : original(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
        const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered = original >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            close(target);
    }
    ~InNamespace() {
        if (entered)
            setns(original, CLONE_NEWNET);
        if (original >= 0)
            close(original);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered = false;

private:
    int original;
};

// What the hostile client knows of the game it attacks.
struct Target {
    uint16_t servicePort = 0;
    uint64_t host = 0;  // the host's user id
    uint64_t lobby = 0;  // the game's lobby, as the host's log shows it
    uint16_t hostPort = 0;  // where the host's datagrams come from, as the service's log shows it
};

// One attack: run from the hostile namespace, it checks the service's answer itself.
struct Attack {
    const char* name;
    std::function<void(const Target&)> run;
};

void AttackTakeOver(const Target& target) {
    // The host's id and any session: without the host's key the proof fails.
    for (uint64_t session : {1ull, 2ull, ~0ull}) {
        RawLobbyClient client(target.servicePort, "192.0.2.1");
        LobbyMessage answer;
        const LobbySecretKey stolen = TestLobbyKey(target.host, 7);
        ASSERT_TRUE(client.Greet(answer, target.host, "ann", 40000, session, &stolen));
        EXPECT_EQ(answer.kind, LobbyKind::Refused);
        EXPECT_EQ(answer.reason, uint8_t(LobbyRefusal::NotTheUser));
    }
}

// The user's address and port as the service tells them to client.
LobbyMessage AskUser(RawLobbyClient& client, uint64_t user) {
    LobbyMessage query = lobby_attack::Message(LobbyKind::UserQuery), info;
    query.user = user;
    client.Send(query);
    EXPECT_TRUE(lobby_attack::ReadUntil(client, LobbyKind::UserInfo, info)) << user;
    return info;
}

void AttackDeclaredPort(const Target& target) {
    ASSERT_NE(target.hostPort, 0) << "the host's datagrams were seen";
    RawLobbyClient mallory(target.servicePort, "192.0.2.1");
    ASSERT_TRUE(mallory.LogOn(9990001, "mallory"));
    const LobbyMessage host = AskUser(mallory, target.host);
    EXPECT_EQ(host.online, 1);
    EXPECT_EQ(host.port, 0) << "a stranger is told nothing of where the host is";
    EXPECT_EQ(host.address, 0u);
    // A squatter declares the host's port and joins mallory's lobby: as a
    // member with him, she learns the port his datagrams came from, never the
    // declared one.
    RawLobbyClient squatter(target.servicePort, "192.0.2.1");
    ASSERT_TRUE(squatter.LogOn(9990002, "squatter", target.hostPort));
    const uint64_t lobby = mallory.CreateLobby(uint8_t(StoreLobbyType::Public));
    ASSERT_NE(lobby, 0u);
    LobbyMessage join = lobby_attack::Message(LobbyKind::JoinLobby);
    join.call = 2;
    join.lobby = lobby;
    squatter.Send(join);
    ASSERT_EQ(lobby_attack::AnswerCode(squatter, LobbyKind::CallResult), kStoreOk);
    const LobbyMessage seen = AskUser(mallory, 9990002);
    EXPECT_EQ(seen.port, squatter.UdpPort()) << "a declared port takes no one's place";
    in_addr hostile{};
    inet_pton(AF_INET, "192.0.2.66", &hostile);
    EXPECT_EQ(seen.address, hostile.s_addr);
}

void AttackInviteWithoutLogOn(const Target& target) {
    // Without a log-on no one speaks for a member: the host is pulled nowhere.
    RawLobbyClient stranger(target.servicePort, "192.0.2.1");
    EXPECT_EQ(stranger.Invite(target.host, target.lobby), kLobbyCodeNotMember);
}

// A hostile user logged on, one of the attacker's many ids.
std::unique_ptr<RawLobbyClient> Hostile(const Target& target, uint64_t user) {
    auto client = std::make_unique<RawLobbyClient>(target.servicePort, "192.0.2.1");
    if (!client->LogOn(user, "x" + std::to_string(user)))
        ADD_FAILURE() << "user " << user << " not logged on";
    return client;
}

void AttackReadyStorm(const Target& target) {
    // The storm's own lobby: the game's lobby stands full, and is not the attacker's to join.
    auto stormer = Hostile(target, 9990010), witness = Hostile(target, 9990011);
    const uint64_t lobby = witness->CreateLobby(uint8_t(StoreLobbyType::Public));
    ASSERT_NE(lobby, 0u);
    LobbyMessage join = lobby_attack::Message(LobbyKind::JoinLobby);
    join.call = 2;
    join.lobby = lobby;
    stormer->Send(join);
    ASSERT_EQ(lobby_attack::AnswerCode(*stormer, LobbyKind::CallResult), kStoreOk);
    stormer->SendBytes(lobby_attack::ReadyStorm(lobby));
    // The witness hears the storm as a handful of records and keeps its connection.
    size_t records = 0;
    LobbyMessage heard;
    while (witness->Read(heard, 1))
        records += heard.kind == LobbyKind::LobbyState ? 1 : 0;
    EXPECT_GE(records, 1u);
    EXPECT_LT(records, 50u);
    EXPECT_FALSE(witness->ClosedByService(0));
}

void AttackGuessPrivateLobby(const Target& target) {
    auto owner = Hostile(target, 9990020), guesser = Hostile(target, 9990021);
    const uint64_t hidden = owner->CreateLobby(uint8_t(StoreLobbyType::Private));
    ASSERT_NE(hidden, 0u);
    std::vector<uint64_t> guesses = lobby_attack::GuessesAround(hidden, 16);
    for (uint64_t step = 1; step <= 4; ++step)
        guesses.insert(guesses.end(), {target.lobby + step, target.lobby - step});
    size_t answered = 0, tooFast = 0;
    for (uint64_t guess : guesses) {
        const lobby_attack::GuessAnswer answer = lobby_attack::Guess(*guesser, guess);
        ASSERT_FALSE(answer.found) << guess;
        // Past the guesser's budget of joins each is refused before it is looked at.
        if (answer.joined == kLobbyCodeTooFast) {
            tooFast++;
            continue;
        }
        ASSERT_EQ(answer.joined, guess == hidden ? kLobbyCodeNotInvited : kStoreNotFound) << guess;
        answered++;
    }
    EXPECT_GE(answered, 1u) << "the hidden lobby, guessed first, is looked at";
    EXPECT_GT(tooFast, 0u) << "a guesser runs out of joins";
}

void AttackHeldConnections(const Target& target) {
    // One address holds more than its share: the excess is refused at once, the rest closed in five seconds.
    constexpr size_t kHeld = LobbyService::kMaxConnectionsPerAddress + 16;
    std::vector<std::unique_ptr<RawLobbyClient>> held;
    for (size_t i = 0; i < kHeld; ++i)
        held.push_back(std::make_unique<RawLobbyClient>(target.servicePort, "192.0.2.1"));
    size_t refused = 0;
    for (auto& connection : held) {
        LobbyMessage answer;
        if (connection->Read(answer, 0.05) && answer.kind == LobbyKind::Refused) {
            EXPECT_EQ(answer.reason, kLobbyCodeAddressFull);
            refused++;
        }
    }
    EXPECT_GE(refused, kHeld - LobbyService::kMaxConnectionsPerAddress);
    for (auto& connection : held)
        ASSERT_TRUE(connection->ClosedByService(15)) << "no greeting in five seconds";
}

void AttackLobbySquatting(const Target& target) {
    // Each of a few users asks for one lobby more than his share: that one is
    // refused, once his budget of joins has let him ask again.
    constexpr uint64_t kSquatters = 8;
    std::vector<std::unique_ptr<RawLobbyClient>> squatters;
    const auto create = [](RawLobbyClient& squatter) {
        LobbyMessage create = lobby_attack::Message(LobbyKind::CreateLobby);
        create.call = 4;
        create.what = uint8_t(StoreLobbyType::Public);
        squatter.Send(create);
        return lobby_attack::AnswerCode(squatter, LobbyKind::CallResult);
    };
    size_t made = 0, refused = 0;
    for (uint64_t user = 9990100; user < 9990100 + kSquatters; ++user) {
        squatters.push_back(Hostile(target, user));
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser; ++i)
            made += create(*squatters.back()) == kStoreOk ? 1 : 0;
    }
    EXPECT_EQ(made, kSquatters * LobbyTable::kMaxLobbiesPerUser);
    const MemberBudget& joins = kMemberBudgets[size_t(MemberAction::JoinLeave)];
    std::this_thread::sleep_for(std::chrono::milliseconds(60000 / joins.perMinute + 250));
    for (auto& squatter : squatters)
        refused += create(*squatter) == kLobbyCodeUserLobbiesFull ? 1 : 0;
    EXPECT_EQ(refused, kSquatters) << "each one's last";
}

void AttackFatList(const Target& target) {
    // Owners that read nothing may be dropped; the browser, who reads, gets every page.
    std::vector<std::unique_ptr<RawLobbyClient>> owners;
    size_t made = 0;
    for (uint64_t user = 9990200; user < 9990222; ++user) {
        owners.push_back(Hostile(target, user));
        for (size_t i = 0; i < LobbyTable::kMaxLobbiesPerUser; ++i) {
            const uint64_t lobby = owners.back()->CreateLobby(uint8_t(StoreLobbyType::Public));
            ASSERT_NE(lobby, 0u);
            owners.back()->SendBytes(lobby_attack::FatLobbyData(lobby));
            made++;
        }
    }
    auto browser = Hostile(target, 9990300);
    const lobby_attack::ListRead list = lobby_attack::ReadLobbyList(*browser);
    ASSERT_TRUE(list.whole) << "dropped after " << list.records << " records";
    EXPECT_GT(list.dataBytes, size_t(4) << 20);
    EXPECT_GE(list.count, int32_t(made));
    EXPECT_EQ(list.records, size_t(list.count)) << "every lobby the list counts";
}

// The attacks of this run; more join the table as the service learns to answer them.
// The descriptor limit is not among them: it needs a service started under a
// small ulimit, and the loopback attacks run one.
const Attack kAttacks[] = {
    {"a greeting with the host's id and another key", AttackTakeOver},
    {"a new user declaring the host's UDP port", AttackDeclaredPort},
    {"an invitation of the host's by a client not logged on", AttackInviteWithoutLogOn},
    {"a member's big keys and 2,000 ready toggles", AttackReadyStorm},
    {"guessing the ids of private lobbies", AttackGuessPrivateLobby},
    {"connections held without a greeting", AttackHeldConnections},
    {"one user's lobbies over his share", AttackLobbySquatting},
    {"a list of fat public lobbies read by a browser", AttackFatList},
};

TEST(LobbyNetworkRun, FourGamesOnFourMachinesMeetThroughAServiceOnTheNetworkAndPlayInLockstep) {
    TestNetwork network;
    std::string why;
    if (!network.Open(why))
        GTEST_SKIP() << why;
    const std::string service = network.Host("s", "192.0.2.1");
    const std::vector<std::string> names = {"ann", "bea", "cid", "dan"};
    std::map<std::string, std::string> spaces;
    for (size_t i = 0; i < names.size(); ++i)
        spaces[names[i]] = network.Host(std::to_string(i + 1), "192.0.2." + std::to_string(11 + i));
    const std::string hostile = network.Host("x", "192.0.2.66");
    ASSERT_FALSE(service.empty() || hostile.empty());
    bool kernelImpairs = true;
    for (const auto& [name, space] : spaces) {
        ASSERT_FALSE(space.empty()) << name;
        kernelImpairs = network.Impair(space) && kernelImpairs;
    }

    MenuWalks run;
    OsCreateDirectories(run.home / "service");
    PipedProcess serviceProcess({IpCommand(), "netns", "exec", service, KELTO_LOBBY_BINARY, "--listen", "192.0.2.1:47610",
                                 "--port-file", run.home / "service/port", "--idle-seconds", "60"},
                                {{"XDG_DATA_HOME", run.home / "service"}}, run.home / "service-errors.txt");
    ASSERT_TRUE(WaitFor([&] { return !ReadText(run.home / "service/port").empty(); }, 10))
        << ReadText(run.home / "service-errors.txt");
    ASSERT_TRUE(run.Ready(names, why)) << why;

    run.shared["KELTO_LOBBY_ADDRESS"] = "192.0.2.1:47610";
    if (!kernelImpairs)  // no netem in this kernel: the games' own impairment stands in for it
        run.shared["KELTO_NET_IMPAIR"] = "delay=20,jitter=5,loss=2";
    for (const std::string& name : names)
        run.wrappers[name] = {IpCommand(), "netns", "exec", spaces[name]};

    // ann starts once all four stand in her lobby.
    run.HeldWalk("ann", WalkToHostedShortSkirmish().Keys(1300, {kKeyEnter}),
                 {{1000, "| ann | bea | cid | dan |"}}, kWalkPasses);
    ASSERT_TRUE(run.WaitForStart("ann", 60)) << run.All(names);
    std::string members = "| ann |";
    for (const std::string name : {"bea", "cid", "dan"}) {
        WalkScript join;
        join.Keys(300, {kKeySpace, kKeyDown, kKeyEnter}).Keys(400, {kKeyUp, kKeyEnter});
        run.HeldWalk(name, join, {{400, "ann's Lobby |"}}, kWalkPasses);
        members += " " + name + " |";
        ASSERT_TRUE(run.WaitForTrace("ann", members, 60)) << members << "\n" << run.All(names);
    }
    for (const std::string& name : names)
        ASSERT_TRUE(run.WaitForTrace(name, "state Game", 60)) << name << "\n" << run.All(names);

    const std::string serviceLog = ReadText(run.home / "service/kelto-store/lobby.log");
    const size_t made = serviceLog.find(" made by user ");
    const size_t named = made == std::string::npos ? made : serviceLog.rfind("lobby ", made);
    const uint64_t lobby = named == std::string::npos ? 0 : std::strtoull(serviceLog.c_str() + named + 6, nullptr, 10);
    ASSERT_NE(lobby, 0u) << serviceLog;
    // The host's port, once the service has seen her datagrams; a stranger is not told it.
    const std::smatch hostSeen = [&] {
        std::smatch match;
        std::regex_search(serviceLog, match,
                          std::regex("\\(ann\\) sends datagrams from 192\\.0\\.2\\.\\d+:(\\d+)"));
        return match;
    }();
    ASSERT_FALSE(hostSeen.empty()) << serviceLog;
    const Target target{47610, run.UserId("ann"), lobby, uint16_t(std::stoi(hostSeen[1].str()))};
    for (const Attack& attack : kAttacks) {
        SCOPED_TRACE(attack.name);
        InNamespace inside(hostile);
        ASSERT_TRUE(inside.entered);
        attack.run(target);
    }

    const auto ran = [&](const std::string& name) { return RanFrameLines(ReadText(run.home / (name + ".hash"))); };
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& name : names)
                if (ran(name).size() < kAgreedFrames)
                    return false;
            return true;
        },
        60))
        << [&] {
               std::string counts;
               for (const std::string& name : names)
                   counts += name + " ran " + std::to_string(ran(name).size()) + " frames\n";
               return counts;
           }()
        << run.All(names) << "--- service\n" << ReadText(run.home / "service/kelto-store/lobby.log");
    const std::vector<std::string> frames = RanFrameLines(ReadText(run.home / "ann.hash"), kAgreedFrames);
    for (const std::string name : {"bea", "cid", "dan"})
        EXPECT_EQ(RanFrameLines(ReadText(run.home / (name + ".hash")), kAgreedFrames), frames)
            << name << " plays the same game frame by frame";
    const std::string log = ReadText(run.home / "service/kelto-store/lobby.log");
    EXPECT_NE(log.find("serving on 192.0.2.1"), std::string::npos) << log;
    for (const std::string& name : names) {
        EXPECT_NE(log.find("(" + name + ") sends datagrams from 192.0.2."), std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find("(" + name + "): it reads too slowly"), std::string::npos) << name << " kept its link";
    }
    EXPECT_NE(log.find("more than 20 changes a second"), std::string::npos) << log;
    EXPECT_NE(log.find("no greeting in time"), std::string::npos) << log;
    EXPECT_EQ(serviceProcess.Wait(0), PipedProcess::kStillRunning) << "the service stood every attack";
    run.End();
    serviceProcess.Signal(SIGTERM);
    EXPECT_EQ(serviceProcess.Wait(10), kLobbyExitOk);
}

}  // namespace lobby_network_run
