/*
 * Checks how the online object takes in the store's events and what it does about them. An event
 * enters through one of net's handlers or through the store's own queue; a handler filters it and
 * may put it on net's event queue, and the effect comes when DrainEvents or UpdateNetwork works
 * through that queue. A test must therefore drain or pump before it looks at the result. Calls
 * going out are read from the store's journal, and inner state through NetInterfaceProbe.
 */
#include <gtest/gtest.h>

#include "online/net_event.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"

namespace {

class StoreEvents : public ::testing::Test {
protected:
    OfflineStoreWorld world;
    OfflineStore store{world, 1, "one"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface net{&store, &clock, false};

    void SetUp() override {
        net.SetGame(&game);
        net.StartupNetwork(false);
    }
    void TearDown() override { net.SetGame(nullptr); }
};

TEST(NetEvent, KeepsItsOwnCopyOfTheData) {
    StoreSessionRequest request{42};
    CNetEvent event(kNetEventSessionRequest, &request, sizeof request);
    // Changes the source after the event was made: an event that kept the pointer would now give 0
    // and not 42.
    request.remoteUser = 0;
    ASSERT_NE(event.As<StoreSessionRequest>(), nullptr);
    EXPECT_EQ(event.As<StoreSessionRequest>()->remoteUser, 42u);
    EXPECT_EQ(event.As<StoreLobbyChatMessage>(), nullptr) << "a record of another size is not read";
    CNetEvent empty(kNetEventWorkshopChanged, nullptr, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
}

TEST_F(StoreEvents, FailedLobbyUpdatesAndOtherProgramsWorkshopEventsQueueNothing) {
    // The last field, 0, marks the update as failed. The filtering is done in the handlers, so the
    // queue is checked without a drain.
    net.OnLobbyDataUpdate({5, 5, 0});
    net.OnItemSubscribed({kStoreAppId + 1, 9});
    net.OnItemUnsubscribed({kStoreAppId + 1, 9});
    net.OnSessionFailure({3, 1});
    EXPECT_EQ(NetInterfaceProbe::EventQueue(net).GetCount(), 0);
    net.OnItemSubscribed({kStoreAppId, 9});
    EXPECT_EQ(NetInterfaceProbe::EventQueue(net).GetCount(), 1);
}

TEST_F(StoreEvents, ASubscriptionChangeBringsTheWorkshopCheckForward) {
    // The first pump does a check and sets the countdown to its full length. Without this the
    // later pump would check the Workshop anyway and the test would prove nothing.
    net.UpdateNetwork(false);
    ASSERT_EQ(NetInterfaceProbe::WorkshopCountdown(net), kWorkshopRefreshFrames);
    world.SetItemState(1, 500, kStoreItemSubscribed | kStoreItemInstalled, "/items/500");
    net.OnItemSubscribed({kStoreAppId, 500});
    net.UpdateNetwork(false);
    EXPECT_EQ(net.GetWorkshopItemState(500), 0) << "checked at once, not 600 pumps later";
}

TEST_F(StoreEvents, SessionRequestsAreAcceptedOnlyFromMembersWhoArePeersOfTheGame) {
    NetInterfaceProbe::LobbyState(net) = kLobbyJoined;
    LobbyInfo& lobby = NetInterfaceProbe::Lobby(net);
    lobby.memberCount = 2;
    lobby.members[0].userId = 1;
    lobby.members[1].userId = 2;
    net.OnSessionRequest({2});
    net.DrainEvents();
    EXPECT_EQ(store.CountCalls("AcceptSession"), 0u) << "a member before the game started";
    // Now user 2 is both a member and a peer, while user 3 is a peer but not in the lobby. Both
    // conditions are needed, so one of the two requests below is accepted.
    NetInterfaceProbe::PeerIds(net)[1] = 2;
    NetInterfaceProbe::PeerIds(net)[2] = 3;
    net.OnSessionRequest({3});  // a peer no longer in the lobby
    net.OnSessionRequest({2});
    net.DrainEvents();
    EXPECT_EQ(store.journal.back(), "AcceptSession 2");
    EXPECT_EQ(store.CountCalls("AcceptSession"), 1u);
}

// The owner's word that the local player is out of the lobby ends his game:
// the others dropped him and no longer send him anything.
TEST_F(StoreEvents, ARemovalOfTheLocalPlayerLeavesTheLobbyAndOnlyThat) {
    constexpr uint64_t kLobby = 0x0110000000000099ull;
    const struct {
        const char* name;
        StoreLobbyMembersChange change;
        bool leaves;
    } cases[] = {
        {"another member removed", {kLobby, 3, 2, kStoreMemberRemoved}, false},
        {"the local player left by his own word", {kLobby, 1, 1, kStoreMemberLeft}, false},
        {"removed from another lobby", {kLobby + 1, 1, 2, kStoreMemberRemoved}, false},
        {"the local player removed", {kLobby, 1, 2, kStoreMemberRemoved}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The local player is user 1, in second place behind the owner, user 2. The game is set up
        // afresh for each case because the last one leaves the lobby.
        NetInterfaceProbe::EnterGame(net, {2, 1, 3});
        NetInterfaceProbe::Lobby(net).lobbyId = kLobby;
        store.journal.clear();
        net.OnLobbyMembersChange(c.change);
        net.DrainEvents();
        EXPECT_EQ(net.GetLobbyState(), c.leaves ? kLobbyNone : kLobbyGameRunning);
        EXPECT_EQ(net.WasRemovedFromLobby(), c.leaves);
        EXPECT_EQ(store.CountCalls("LeaveLobby " + std::to_string(kLobby)), c.leaves ? 1u : 0u);
    }
}

TEST_F(StoreEvents, EventsAreHandledInArrivalOrderAfterTheAnswers) {
    // An overlay that opens and closes in one pump leaves the flag set for thirty pumps.
    store.Events().QueueEvent(StoreOverlayChange{1});
    store.Events().QueueEvent(StoreOverlayChange{0});
    store.Events().QueueEvent(StoreLobbyJoinRequest{0x0110000000000007ull, 9});
    net.UpdateNetwork(false);
    EXPECT_EQ(game.overlay, 1);
    // The closing event starts the hold, and the same pump already takes one off it. The game
    // still sees the overlay as open although both events were handled.
    EXPECT_EQ(NetInterfaceProbe::OverlayCounter(net), kOverlayHoldFrames - 1) << "the same pump counts once";
    EXPECT_EQ(net.GetRequestedLobby(), 0x0110000000000007ull);
    EXPECT_EQ(store.CountCalls("RequestLobbyData"), 1u);
    EXPECT_EQ(NetInterfaceProbe::EventQueue(net).GetCount(), 0);
}

TEST_F(StoreEvents, ANameChangeMakesTheNextNameRequestAskAgain) {
    store.unknownNames.insert(77);
    char name[32];
    EXPECT_FALSE(net.GetPersonaName(77, name, sizeof name));
    ASSERT_EQ(NetInterfaceProbe::PersonaRequests(net).GetCount(), 1);
    net.OnUserChange({77, 1});
    // No request is noted for user 78, so this change must pass without effect; the one for 77
    // removes the noted request.
    net.OnUserChange({78, 1});
    net.DrainEvents();
    EXPECT_EQ(NetInterfaceProbe::PersonaRequests(net).GetCount(), 0);
}

}  // namespace
