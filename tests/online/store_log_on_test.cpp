// The online object on the store's log-on, its invitations and its call
// results: over the offline store, and over the local store logged on to a
// lobby service process of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/clock.h"
#include "platform/store/local/local_store.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/lobby_service_run.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

class LobbyId final : public IStoreCallTarget {
public:
    uint64_t id = 0;
    void OnStoreResult(StoreCall, const StoreResult& result, bool) override { id = result.id; }
};

// An invitation and the answer to a join arrive in one pump, the invitation
// first: the join's follow-up runs before the invitation is handled, so the
// invitation finds the lobby already joined and asks nothing of the store.
TEST(StoreDelivery, JoinRequestsAreHandledAfterTheCallResultsOfTheSamePump) {
    OfflineStoreWorld world;
    OfflineStore host{world, 2, "host"};
    ASSERT_TRUE(host.Start());
    LobbyId created;
    host.WatchCall(host.CreateLobby(StoreLobbyType::Public, 4), &created);
    host.Pump();
    ASSERT_NE(created.id, 0u);

    OfflineStore store{world, 1, "one"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    net.StartupNetwork(false);
    store.Events().QueueEvent(StoreLobbyJoinRequest{created.id, 2});
    const uint32_t join = net.StartNetTask(kNetTaskJoinLobby, &created.id, sizeof created.id);
    const size_t asked = store.CountCalls("RequestLobbyData");
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetNetTaskState(join), kNetTaskDone);
    EXPECT_EQ(net.GetLobbyInfo()->lobbyId, created.id);
    EXPECT_EQ(net.GetJoinRequestCount(), 1u);
    EXPECT_EQ(net.GetRequestedLobby(), created.id);
    EXPECT_EQ(store.CountCalls("RequestLobbyData"), asked) << "the invitation came after the join's result";
}

TEST(StoreLogOn, TheOnlineObjectRestartsOnceForEachLossAndReturnOfTheService) {
    TempDir home;
    ScopedEnv data("XDG_DATA_HOME", home.path());
    ScopedEnv profile("KELTO_STORE_PROFILE", "online");
    ScopedEnv noStart("KELTO_LOBBY_START", "0");
    auto service = std::make_unique<LobbyServiceRun>(home.path(), 30);
    ASSERT_TRUE(service->Ready());
    const uint16_t port = service->port;
    ScopedEnv portSetting("KELTO_LOBBY_PORT", std::to_string(port));
    LocalStore store;
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    net.StartupNetwork(false);
    ASSERT_EQ(net.GetOnlineState(), kOnlineLoggedOn) << "a process begins logged on";
    std::vector<int32_t> states = {net.GetOnlineState()};
    auto pump = [&] {
        net.UpdateNetwork(false);
        if (net.GetOnlineState() != states.back())
            states.push_back(net.GetOnlineState());
    };
    service->process.Signal(SIGKILL);
    service->process.Wait(5);
    ASSERT_TRUE(WaitFor([&] { return pump(), states.back() == kOnlineStarted; }, 10));
    EXPECT_EQ(net.GetLocalUserId(), store.GetLocalUserId()) << "the user stays the same while logged off";
    LobbyServiceRun again(home.path(), 30, port, "again");
    ASSERT_TRUE(again.Ready());
    ASSERT_TRUE(WaitFor([&] { return pump(), states.back() == kOnlineLoggedOn; }, 10));
    for (int i = 0; i < 50; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{kOnlineLoggedOn, kOnlineStarted, kOnlineLoggedOn}));
}

}  // namespace
