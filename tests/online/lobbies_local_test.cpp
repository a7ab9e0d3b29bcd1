// The online object's lobby road over local stores: each machine logs on to a
// lobby service of the test's own, and lobby events, data and start markers
// travel as they do between game processes (TCP to the service, UDP between
// the members). Waits are bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>

#include "engine/core/folders.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/local/local_store.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

struct LocalMachine {
    explicit LocalMachine(OsClock& clock) : net(&store, &clock, false) { net.SetGame(&game); }
    ~LocalMachine() {
        net.ShutdownNetwork(false);
        net.SetGame(nullptr);
    }
    LocalStore store;
    FakeOnlineGame game;
    CNetInterface net;
};

class LocalLobbies : public ::testing::Test {
protected:
    void SetUp() override {
        SetEngineFolders(home.path(), home.path());
        ASSERT_TRUE(service.Ready());
        port.emplace("KELTO_LOBBY_PORT", std::to_string(service.port));
        for (const char* profile : {"host", "guest1", "guest2"}) {
            ScopedEnv name("KELTO_STORE_PROFILE", profile);
            machines.push_back(std::make_unique<LocalMachine>(clock));
            machines.back()->net.StartupNetwork(false);
            ASSERT_TRUE(machines.back()->store.IsLoggedOn()) << profile;
        }
    }
    CNetInterface& Net(size_t i) { return machines[i]->net; }
    void PumpAll() {
        for (auto& machine : machines)
            machine->net.UpdateNetwork(false);
        // The service's answers come over sockets: a moment for them to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool PumpUntil(const std::function<bool()>& done, int maxPumps = 2000) {
        for (int i = 0; i < maxPumps; ++i) {
            if (done())
                return true;
            PumpAll();
        }
        return done();
    }
    // The host makes a lobby for three and the others join it; true once
    // every member holds a slot and the host may start.
    uint64_t HostAndJoin() {
        LobbyInfo settings{};
        std::strcpy(settings.lobbyName, "room");
        std::strcpy(settings.levelName, "Arena");
        settings.memberLimit = 3;
        settings.teamCount = 2;
        Net(0).StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
        if (!PumpUntil([&] { return Net(0).GetLobbyState() == kLobbyJoined; }))
            return 0;
        const uint64_t lobby = Net(0).GetLobbyInfo()->lobbyId;
        // A lobby is made private and opened once the host has verified it: until then no one joins.
        LocalStore& guest = machines[1]->store;
        if (!PumpUntil([&] {
                guest.RequestLobbyData(lobby);
                return guest.GetLobbyData(lobby, "levelName") == "Arena";
            }))
            return 0;
        for (size_t i = 1; i < machines.size(); ++i)
            Net(i).StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
        return lobby;
    }
    bool Settled() {
        for (auto& machine : machines) {
            const LobbyInfo& mirror = *machine->net.GetLobbyInfo();
            std::set<uint64_t> slotted(std::begin(mirror.slots), std::end(mirror.slots));
            slotted.erase(0);
            if (mirror.memberCount != 3 || slotted.size() != 3)
                return false;
        }
        return Net(0).StartLobbyGame(true);
    }

    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
    ScopedEnv noStart{"KELTO_LOBBY_START", "0"};
    LobbyServiceRun service{home.path(), 30};
    std::optional<ScopedEnv> port;
    OsManualClock clock;
    std::vector<std::unique_ptr<LocalMachine>> machines;
};

TEST_F(LocalLobbies, TheLobbyIsVerifiedThenPublicEveryMemberGetsASlotAndAllStartTogether) {
    const uint64_t lobby = HostAndJoin();
    ASSERT_NE(lobby, 0u);
    LocalStore& owner = machines[0]->store;
    EXPECT_EQ(owner.GetLobbyData(lobby, "levelName"), "Arena");
    ASSERT_TRUE(PumpUntil([&] { return owner.GetLobbyData(lobby, "type") == "public"; }));
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    for (size_t i = 0; i < machines.size(); ++i) {
        const LobbyInfo& mirror = *Net(i).GetLobbyInfo();
        EXPECT_EQ(mirror.ownerIndex, 0) << i;
        EXPECT_EQ(mirror.members[mirror.localIndex].userId, machines[i]->store.GetLocalUserId());
        EXPECT_STREQ(mirror.levelName, "Arena");
        EXPECT_EQ(mirror.teamCount, 2);
    }
    EXPECT_FALSE(Net(1).StartLobbyGame(true)) << "only the owner starts";

    ASSERT_TRUE(Net(0).StartLobbyGame(false));
    std::vector<int> runningAt(machines.size(), -1);
    int pumps = 0;
    ASSERT_TRUE(PumpUntil([&] {
        pumps++;
        bool all = true;
        for (size_t i = 0; i < machines.size(); ++i) {
            if (runningAt[i] < 0 && Net(i).GetLobbyState() == kLobbyGameRunning)
                runningAt[i] = pumps;
            all = all && runningAt[i] >= 0;
        }
        return all;
    }));
    const auto [first, last] = std::minmax_element(runningAt.begin(), runningAt.end());
    EXPECT_LE(*last - *first, 10) << "every machine counts down the same 180 pumps";
    EXPECT_EQ(owner.GetLobbyData(lobby, "state"), "starting");
    EXPECT_FALSE(owner.GetLobbyMemberLimit(lobby) > 3);

    // The start markers travel over UDP to the members' ports the service told.
    ASSERT_TRUE(PumpUntil([&] {
        bool ready = true;
        for (size_t i = 0; i < machines.size(); ++i)
            ready = Net(i).CheckAllReady() && ready;
        return ready;
    }));
    ASSERT_TRUE(PumpUntil([&] { return machines[2]->store.GetLobbyData(lobby, "state") == "running"; }));

    Net(0).EndLobbyGame();
    Net(0).ReopenLobby();
    ASSERT_TRUE(PumpUntil([&] { return machines[1]->store.GetLobbyData(lobby, "state") == "waiting"; }));
}

TEST_F(LocalLobbies, AJoinerLeavingCancelsTheCountdown) {
    const uint64_t lobby = HostAndJoin();
    ASSERT_NE(lobby, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    ASSERT_TRUE(Net(0).StartLobbyGame(false));
    ASSERT_TRUE(PumpUntil([&] { return Net(2).GetStartCountdown() == 3; }));
    Net(2).LeaveLobby();
    ASSERT_TRUE(PumpUntil([&] { return Net(0).GetStartCountdown() == -1 && Net(1).GetStartCountdown() == -1; }));
    EXPECT_EQ(Net(0).GetLobbyState(), kLobbyJoined);
    // The stores learn the owner's "waiting" and the departure from the service, a
    // few pumps after the machines have stopped counting.
    EXPECT_TRUE(PumpUntil([&] { return machines[0]->store.GetLobbyData(lobby, "state") == "waiting"; }))
        << machines[0]->store.GetLobbyData(lobby, "state");
    EXPECT_TRUE(PumpUntil([&] { return machines[1]->store.GetLobbyMemberCount(lobby) == 2; }))
        << machines[1]->store.GetLobbyMemberCount(lobby);
}

}  // namespace
