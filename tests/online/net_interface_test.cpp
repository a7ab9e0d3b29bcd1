// Label: threads (the online layer's queues between threads); ThreadSanitizer runs these tests.
#include "online/net_interface.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "online/net_task.h"
#include "online/online_text.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// Start-up is left to each test, so a test can set store flags such as loggedOn or startSucceeds
// first. The order of the members matters: net keeps pointers to the store and the clock, so it
// stands last and is destroyed before them.
class NetInterfaceTest : public ::testing::Test {
protected:
    OfflineStoreWorld world;
    OfflineStore store{world, 101, "Zo\xc3\xab"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface net{&store, &clock, false};

    void SetUp() override { net.SetGame(&game); }
    // One call of UpdateNetwork is one pump, the unit in which these tests measure time. The
    // manual clock plays no part in that count.
    void Pump(int times = 1) {
        for (int i = 0; i < times; ++i)
            net.UpdateNetwork(false);
    }
};

TEST_F(NetInterfaceTest, WithoutTheStoreOneMessageShowsAndEverythingAnswersTheZeroedState) {
    ScopedEnv headless("KELTO_HEADLESS", "1");
    store.startSucceeds = false;
    ::testing::internal::CaptureStderr();
    net.StartupNetwork(false);
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Error: Steam must be running to play this game.\n"), std::string::npos) << output;
    EXPECT_EQ(net.GetOnlineState(), kOnlineOff);
    EXPECT_EQ(net.GetLocalUserId(), 0u);
    // The buffer starts out non-empty, so the check below proves that the call wrote a terminator
    // even without a user.
    char name[8] = "x";
    net.GetLocalPersonaName(name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(net.GetLobbyState(), kLobbyNone);
    EXPECT_EQ(net.GetLobbyInfo()->lobbyId, 0u);
    EXPECT_EQ(net.GetPendingLobby(), nullptr);
    // -1 means that no countdown runs. It is kept apart from 0, which a countdown at its end shows
    // in the starting phase.
    EXPECT_EQ(net.GetStartCountdown(), -1);
    // No request was made, so id 1 is unknown here. A running object answers 0 for an unknown id;
    // an object that is off answers failed.
    EXPECT_EQ(net.GetNetTaskState(1), kNetTaskFailed) << "every request counts as failed while offline";
    EXPECT_EQ(net.NextReceivedRecord(), nullptr);

    net.UpdateNetwork(false);
    EXPECT_EQ(store.pumpCount, 0u) << "the pump returns at once";
    EXPECT_FALSE(net.HasLobbyStateChanged());
}

TEST_F(NetInterfaceTest, StartupTakesTheUserAndItsLogOnState) {
    struct Case {
        bool loggedOn;
        int32_t state;
        size_t relays;
    };
    // Each pass builds a new store and a new online object for user 7, so the counts start from
    // zero. Packet relay is allowed once for a logged-on user and not at all for one who is only
    // started.
    for (const Case& c : {Case{true, kOnlineLoggedOn, 1}, Case{false, kOnlineStarted, 0}}) {
        OfflineStore user(world, 7, "Zo\xc3\xab");
        user.loggedOn = c.loggedOn;
        CNetInterface online(&user, &clock, false);
        online.StartupNetwork(false);
        EXPECT_EQ(online.GetOnlineState(), c.state);
        EXPECT_EQ(user.CountCalls("AllowPacketRelay 1"), c.relays);
        EXPECT_EQ(online.GetLocalUserId(), 7u);
        char name[256];
        online.GetLocalPersonaName(name, sizeof name);
        EXPECT_STREQ(name, "Zo*");
        online.StartupNetwork(false);
        EXPECT_EQ(user.startCount, 1u) << "a second start-up does nothing";
    }
}

// The store's log-on state can change while the game runs, and the pump has to notice it. The
// object then takes the new state in both directions, while startCount staying at 1 and
// shutdownCount at 0 show that the store itself was left running.
TEST_F(NetInterfaceTest, ALogOnChangeRestartsTheObjectButNotTheStore) {
    store.loggedOn = false;
    net.StartupNetwork(false);
    ASSERT_EQ(net.GetOnlineState(), kOnlineStarted);
    Pump();
    EXPECT_EQ(net.GetOnlineState(), kOnlineStarted);

    store.loggedOn = true;
    Pump();
    EXPECT_EQ(net.GetOnlineState(), kOnlineLoggedOn);
    EXPECT_EQ(store.startCount, 1u);
    EXPECT_EQ(store.shutdownCount, 0u);
    EXPECT_EQ(store.CountCalls("AllowPacketRelay 1"), 1u);

    store.loggedOn = false;
    Pump();
    EXPECT_EQ(net.GetOnlineState(), kOnlineStarted);
    EXPECT_EQ(store.startCount, 1u);
}

// Each case makes one change, pumps, and expects its own flag and no other. A second pump without
// a change must lower the flag again, so a reader has to look at the flags after every pump or
// miss the change.
TEST_F(NetInterfaceTest, ChangeFlagsAreTrueForExactlyOnePump) {
    net.StartupNetwork(false);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool (CNetInterface::*flag)() const;
    };
    // The probe writes straight into the object's state, which tells nobody. The pump must
    // therefore find these differences by itself. A member and a slot both count as player
    // records, not as the lobby header.
    const Case cases[] = {
        {"lobby header", [&] { std::strcpy(NetInterfaceProbe::Lobby(net).levelName, "Arena"); },
         &CNetInterface::HasLobbyInfoChanged},
        {"member", [&] { NetInterfaceProbe::Lobby(net).members[3].ready = 1; }, &CNetInterface::HasPlayerRecordsChanged},
        {"slot", [&] { NetInterfaceProbe::Lobby(net).slots[15] = 9; }, &CNetInterface::HasPlayerRecordsChanged},
        {"lobby list", [&] { net.GetLobbyList()->Add(new LobbyInfo{}); }, &CNetInterface::HasLobbyListChanged},
        {"chat", [&] { net.AddChatLine("Time is running out", kChatGameNotice); }, &CNetInterface::HasChatChanged},
        {"lobby state", [&] { NetInterfaceProbe::LobbyState(net) = kLobbyJoined; },
         &CNetInterface::HasLobbyStateChanged},
    };
    const std::vector<bool (CNetInterface::*)() const> all = {
        &CNetInterface::HasLobbyInfoChanged, &CNetInterface::HasPlayerRecordsChanged,
        &CNetInterface::HasLobbyListChanged, &CNetInterface::HasChatChanged, &CNetInterface::HasLobbyStateChanged};
    // This pump takes up whatever start-up changed, so that the first case sees its own change
    // alone.
    Pump();
    for (const Case& c : cases) {
        c.change();
        Pump();
        for (auto flag : all)
            EXPECT_EQ((net.*flag)(), flag == c.flag) << c.what;
        Pump();
        EXPECT_FALSE((net.*c.flag)()) << c.what << ": only one pump";
    }
}

TEST_F(NetInterfaceTest, AgeingChatLinesIsNoChange) {
    net.StartupNetwork(false);
    net.AddChatLine("Frag!", kChatGameNotice);
    Pump();
    ASSERT_TRUE(net.HasChatChanged());
    for (int i = 0; i < 20; ++i) {
        Pump();
        EXPECT_FALSE(net.HasChatChanged()) << "pump " << i;
    }
    // The pump that reported the new line aged it once and the loop twenty times more, which makes
    // 21. Age has to stay out of the comparison behind HasChatChanged, or each pump would report a
    // change while a line is shown.
    EXPECT_EQ(net.GetChatLines()->Get<ChatLine>(0)->age, 21);
}

TEST(StartCountdown, ShowsWholeSecondsWhileStarting) {
    // The values fit countdown / 60 + 1 in whole numbers: 120 gives 3, 119 gives 2 and 59 gives 1.
    // Zero is a case of its own and shows 0, not 1.
    const std::pair<int32_t, int32_t> table[] = {{179, 3}, {150, 3}, {120, 3}, {119, 2}, {60, 2},
                                                 {59, 1},  {30, 1},  {1, 1},    {0, 0}};
    for (const auto& [countdown, shown] : table)
        EXPECT_EQ(CNetInterface::StartCountdownSeconds(kLobbyPhaseStarting, countdown), shown) << countdown;
    for (int32_t phase : {kLobbyPhaseWaiting, kLobbyPhaseRunning, kLobbyPhaseEnded})
        EXPECT_EQ(CNetInterface::StartCountdownSeconds(phase, 120), -1) << phase;
}

// The text is converted in place, so one buffer is both input and output. The size counts the
// terminator: size 4 leaves three letters and size 1 leaves an empty string.
TEST(AsciiName, EveryOtherCharacterBecomesAStarAndTheSizeCuts) {
    struct Case {
        const char* text;
        size_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"Player", 256, "Player"},
        {"Zo\xc3\xab", 256, "Zo*"},                      // one star per letter, the length in letters kept
        {"\xc3\x86\xc3\x98\xc3\x85-\xe6\x97\xa5", 256, "***-*"},
        {"a\xf0\x9f\x98\x80z", 256, "a**z"},            // beyond the basic plane: two units
        {"\xff\xfe!", 256, "**!"},                      // bytes that are no UTF-8
        {"\xe6\x97", 256, "*"},                         // a cut sequence, then the end
        {"abcdef", 4, "abc"},
        {"abc", 4, "abc"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[256] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        ToAsciiName(buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.text << " size " << c.size;
    }
    // The two bytes set here form one letter, so the text has 1099 units, more than the 1024
    // allowed. A conversion would turn that first letter into a star, which is how the comparison
    // would notice one.
    std::string tooLong(1100, 'a');
    tooLong[0] = '\xc3';
    tooLong[1] = '\xab';
    std::vector<char> buffer(tooLong.begin(), tooLong.end());
    buffer.push_back(0);
    ToAsciiName(buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data()), tooLong) << "no terminator within 1024 units: left as it is";
}

TEST_F(NetInterfaceTest, TheInputOverlayFlagHoldsThirtyPumpsAfterTheOverlayCloses) {
    net.StartupNetwork(false);
    store.Events().QueueEvent(StoreOverlayChange{1});
    Pump();
    EXPECT_EQ(game.overlay, 1);
    store.Events().QueueEvent(StoreOverlayChange{0});
    Pump();
    // The pump that took the closing event is the first of the thirty, so 29 more remain in which
    // the flag holds.
    for (int i = 0; i < 29; ++i) {
        Pump();
        EXPECT_EQ(game.overlay, 1) << i;
    }
    // Both events are taken by the same pump. The hold from the first close is used up by now, so
    // without a restart the flag would drop at once.
    store.Events().QueueEvent(StoreOverlayChange{1});
    store.Events().QueueEvent(StoreOverlayChange{0});
    Pump(30);
    EXPECT_EQ(game.overlay, 1) << "reopened and closed again: thirty more pumps";
    Pump();
    EXPECT_EQ(game.overlay, 0);
}

// A caller may ask for the state of a finished request for a limited time. The first pump finishes
// the listing, the next 299 still answer done, and the one after that answers 0, the same as for
// id 99, which was never given out.
TEST_F(NetInterfaceTest, TaskIdsCountFromOneAndFinishedTasksAnswerForThreeHundredPumps) {
    net.StartupNetwork(false);
    const uint32_t first = net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    const uint32_t second = net.StartNetTask(kNetTaskNone, nullptr, 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(net.GetNetTaskState(first), kNetTaskPending);
    EXPECT_EQ(net.GetNetTaskState(99), 0u);
    Pump();
    EXPECT_EQ(net.GetNetTaskState(first), kNetTaskDone);
    Pump(299);
    EXPECT_EQ(net.GetNetTaskState(first), kNetTaskDone);
    Pump();
    EXPECT_EQ(net.GetNetTaskState(first), 0u) << "gone after 300 pumps";
    EXPECT_EQ(net.GetNetTaskState(second), kNetTaskPending) << "a request of kind 4 never ends";
    EXPECT_EQ(net.StartNetTask(kNetTaskListLobbies, nullptr, 0), 3u) << "ids are never reused";
}

// No pump runs between the start of the listing and the shutdown, so the answer can arrive only if
// the shutdown pumps by itself. The manual clock would show any sleep in between. The listing
// reads as failed afterwards because the object is off.
TEST_F(NetInterfaceTest, ShutdownPumpsWhileItWaitsSoAnsweredRequestsEndAtOnce) {
    net.StartupNetwork(false);
    const uint32_t listing = net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    net.StartNetTask(kNetTaskNone, nullptr, 0);  // awaits nothing: no reason to wait
    const int64_t before = clock.PerformanceCounter();
    const uint32_t pumps = store.pumpCount;
    net.ShutdownNetwork(false);
    EXPECT_EQ(clock.PerformanceCounter() - before, 0) << "no sleep: the answer came with the first pump";
    EXPECT_GT(store.pumpCount, pumps);
    EXPECT_EQ(net.GetOnlineState(), kOnlineOff);
    EXPECT_EQ(net.GetNetTaskState(listing), kNetTaskFailed);
    EXPECT_EQ(NetInterfaceProbe::Pending(net).GetCount(), 0);
    EXPECT_EQ(store.shutdownCount, 1u);
}

TEST_F(NetInterfaceTest, ShutdownGivesUpOnAnAnswerThatNeverComesAfterAboutTenSeconds) {
    net.StartupNetwork(false);
    store.holdResults = true;
    net.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    const int64_t before = clock.PerformanceCounter();
    net.ShutdownNetwork(true);
    // Dividing by a million turns the counter's nanoseconds into milliseconds. The wait passes on
    // the manual clock, so the test does not take ten real seconds.
    EXPECT_EQ((clock.PerformanceCounter() - before) / 1000000, 10000);
    EXPECT_EQ(store.shutdownCount, 0u) << "keepApi keeps the store up";
    EXPECT_EQ(NetInterfaceProbe::Pending(net).GetCount(), 0) << "the request was destroyed";
}

TEST_F(NetInterfaceTest, TwoOnlineObjectsNeverWaitForEachOthersLocks) {
    OfflineStore otherStore(world, 202, "other");
    CNetInterface other(&otherStore, &clock, false);
    net.StartupNetwork(false);
    other.StartupNetwork(false);
    for (auto probe : {&NetInterfaceProbe::TaskMutex, &NetInterfaceProbe::P2PMutex, &NetInterfaceProbe::EventMutex})
        EXPECT_NE(probe(net), probe(other));

    // A second thread holds all three locks of net while this one works with the other object. If
    // the two shared a lock, the pump below would wait for a release that comes only after done is
    // set, and the test would hang.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        OsWaitMutex(NetInterfaceProbe::TaskMutex(net));
        OsWaitMutex(NetInterfaceProbe::P2PMutex(net));
        OsWaitMutex(NetInterfaceProbe::EventMutex(net));
        held = true;
        while (!done)
            std::this_thread::yield();
        OsReleaseMutex(NetInterfaceProbe::EventMutex(net));
        OsReleaseMutex(NetInterfaceProbe::P2PMutex(net));
        OsReleaseMutex(NetInterfaceProbe::TaskMutex(net));
    });
    while (!held)
        std::this_thread::yield();
    other.StartNetTask(kNetTaskListLobbies, nullptr, 0);
    other.UpdateNetwork(false);  // takes all three of its own locks
    EXPECT_EQ(other.GetNetTaskState(1), kNetTaskDone);
    done = true;
    holder.join();
}

// RequestJoinLobby does not join. It asks the store for the lobby's data, and the lobby is offered
// as pending after the pump that brings the answer. The offer stays until the caller clears it.
TEST_F(NetInterfaceTest, AJoinRequestAsksForTheLobbysDataAndOffersItOnceItArrives) {
    net.StartupNetwork(false);
    OfflineStore host(world, 303, "host");
    host.Start();
    CNetInterface hostNet(&host, &clock, false);
    hostNet.StartupNetwork(false);
    LobbyInfo settings{};
    std::strcpy(settings.lobbyName, "Friday");
    settings.memberLimit = 4;
    hostNet.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
    // The lobby exists only once this pump has delivered the answer to the create request, so its
    // id cannot be read earlier.
    hostNet.UpdateNetwork(false);
    const uint64_t lobby = hostNet.GetLobbyInfo()->lobbyId;
    ASSERT_NE(lobby, 0u);

    net.RequestJoinLobby(lobby);
    EXPECT_EQ(net.GetPendingLobby(), nullptr);
    EXPECT_EQ(store.CountCalls("RequestLobbyData"), 1u);
    Pump();
    ASSERT_NE(net.GetPendingLobby(), nullptr);
    EXPECT_EQ(net.GetPendingLobby()->lobbyId, lobby);
    EXPECT_STREQ(net.GetPendingLobby()->lobbyName, "Friday");
    EXPECT_EQ(net.GetPendingLobby()->memberLimit, 4);
    net.ClearPendingLobby();
    EXPECT_EQ(net.GetPendingLobby(), nullptr);
}

}  // namespace
