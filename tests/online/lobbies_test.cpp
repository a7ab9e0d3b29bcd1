/*
 * Drives several network objects over one simulated store world in a single process, and checks
 * how a lobby is made, joined, started, left and mirrored on each machine. Where there are several
 * peers, peers[0] hosts and the others join through HostAndJoin. A change made on one peer reaches
 * the mirrors of the others over later PumpAll calls, so the pump counts in the loops are part of
 * what is checked. Tests that need a start first pump until StartLobbyGame(true) agrees. Two tests
 * build a store world by hand and use no lobby.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "engine/core/folders.h"
#include "tests/support/engine_devices.h"
#include "tests/support/lockstep_simulation.h"
#include "tests/support/temp_dir.h"

namespace {

// gtest builds a new fixture for each test, so each has a temporary folder of its own. The
// simulations are locals of the test bodies and are gone before that folder is.
class Lobbies : public ::testing::Test {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }

    // Hosts a lobby on the first machine of sim and lets the others join.
    static uint64_t HostAndJoin(LockstepSimulation& sim, LobbyInfo settings = {}) {
        // A limit of 0 means the caller left it out.
        if (!settings.memberLimit)
            settings.memberLimit = 8;
        // Overwrites any lobby name the caller set; the other settings pass through as given.
        std::strcpy(settings.lobbyName, "room");
        sim.peers[0]->net.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
        // The creation must be answered within these pumps, because the id is read right after
        // them and handed to every joiner.
        for (int i = 0; i < 3; ++i)
            sim.PumpAll();
        const uint64_t lobby = sim.peers[0]->net.GetLobbyInfo()->lobbyId;
        for (size_t i = 1; i < sim.peers.size(); ++i)
            sim.peers[i]->net.StartNetTask(kNetTaskJoinLobby, &lobby, sizeof lobby);
        // Enough for the joins to show, but not for the owner to be allowed a start; tests that
        // need one keep pumping.
        for (int i = 0; i < 3; ++i)
            sim.PumpAll();
        return lobby;
    }
};

TEST_F(Lobbies, TheHostsLobbyBecomesPublicOnceItsDataIsConfirmedAndEveryMemberGetsASlot) {
    LockstepSimulation sim(3, 1);
    LobbyInfo settings{};
    std::strcpy(settings.levelName, "Arena");
    settings.teamCount = 2;
    settings.pointLimit = 30;
    const uint64_t lobby = HostAndJoin(sim, settings);
    CNetInterface& host = sim.peers[0]->net;
    ASSERT_NE(lobby, 0u);
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "state"), "waiting");
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "levelName"), "Arena");
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "maxPlayers"), "8");
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "type"), "public");
    // The recorded call carries the type, then the limit. The settings left memberLimit at 0, so
    // the 8 comes from HostAndJoin.
    EXPECT_EQ(sim.peers[0]->store.CountCalls("CreateLobby 0 8"), 1u) << "made private first";
    EXPECT_EQ(sim.peers[0]->store.CountCalls("SetLobbyType " + std::to_string(lobby) + " 2"), 1u)
        << "public once confirmed";
    EXPECT_EQ(NetInterfaceProbe::VerifyActive(host), 0);

    // The owner hands out slots over many pumps, so the mirrors are compared only after a long
    // run.
    for (int i = 0; i < 400; ++i)
        sim.PumpAll();
    for (auto& peer : sim.peers) {
        const LobbyInfo& mirror = *peer->net.GetLobbyInfo();
        EXPECT_EQ(mirror.memberCount, 3);
        EXPECT_EQ(mirror.ownerIndex, 0);
        EXPECT_EQ(mirror.members[mirror.localIndex].userId, peer->store.GetUserId());
        EXPECT_STREQ(mirror.levelName, "Arena");
        EXPECT_EQ(mirror.teamCount, 2);
        EXPECT_EQ(mirror.pointLimit, 30);
        // Zero marks an empty slot and the set folds repeats, so a size of 3 means three different
        // users hold slots, wherever they sit.
        std::set<uint64_t> slotted(std::begin(mirror.slots), std::end(mirror.slots));
        slotted.erase(0);
        EXPECT_EQ(slotted.size(), 3u);
        EXPECT_EQ(mirror.members[0].ready, 0) << "ready is 0 after creating and joining";
    }
    EXPECT_TRUE(host.StartLobbyGame(true));
    EXPECT_FALSE(sim.peers[1]->net.StartLobbyGame(true)) << "only the owner starts";
}

TEST_F(Lobbies, TheStartCountsThreeTwoOneAndTheGameRunsOnThePumpItReachesZero) {
    LockstepSimulation sim(2, 2);
    HostAndJoin(sim);
    CNetInterface& host = sim.peers[0]->net;
    // Passing true only asks whether a start is allowed; passing false makes it. The loop stops at
    // the first yes, and its bound turns a start that is never allowed into a failure at the
    // ASSERT instead of a hang.
    for (int i = 0; i < 400 && !host.StartLobbyGame(true); ++i)
        sim.PumpAll();
    ASSERT_TRUE(host.StartLobbyGame(false));
    std::vector<int32_t> shown;
    int pumps = 0;
    // A value is stored after every pump, the one that ends the loop included, so the last value
    // belongs to the pump on which the game began to run.
    while (host.GetLobbyState() != kLobbyGameRunning && pumps < 400) {
        sim.PumpAll();
        pumps++;
        shown.push_back(host.GetStartCountdown());
    }
    ASSERT_EQ(host.GetLobbyState(), kLobbyGameRunning);
    // The data update arrives with the pump after the start; the countdown runs 179 .. 0.
    std::map<int32_t, int> counts;
    for (int32_t value : shown)
        counts[value]++;
    // The number shown is the pumps left / 60 + 1 while any are left: 179 to 120 show 3 and 119 to
    // 60 show 2, sixty pumps each. 59 to 1 show 1, which is only 59 pumps, because the pump at 0
    // shows 0.
    EXPECT_EQ(counts[3], 60);
    EXPECT_EQ(counts[2], 60);
    EXPECT_EQ(counts[1], 59);
    EXPECT_EQ(shown.back(), 0) << "the state becomes 3 on the pump the countdown reaches 0";
    EXPECT_EQ(sim.peers[1]->net.GetLobbyState(), kLobbyGameRunning);
    // The peer table follows the member order, and the local player's own entry stays 0.
    EXPECT_EQ(NetInterfaceProbe::PeerIds(host)[1], sim.peers[1]->store.GetUserId());
    EXPECT_EQ(NetInterfaceProbe::PeerIds(host)[0], 0u) << "the local player is no peer";
    for (int i = 0; i < 5; ++i)
        sim.PumpAll();
    EXPECT_EQ(NetInterfaceProbe::MarkerCount(host), 1) << "the start marker raises the count and goes no further";
    EXPECT_EQ(NetInterfaceProbe::Received(host).GetCount(), 0);

    bool ready = false;
    for (int i = 0; i < 20 && !ready; ++i) {
        sim.PumpAll();
        // Both answers are taken before they are combined. Joined directly with &&, a guest that
        // is not ready would keep the host from asking at all on that pump.
        const bool guestReady = sim.peers[1]->net.CheckAllReady();  // both ask, every pump
        const bool hostReady = host.CheckAllReady();
        ready = guestReady && hostReady;
    }
    EXPECT_TRUE(ready);
    sim.PumpAll();
    EXPECT_EQ(sim.world.GetLobbyDataForTest(host.GetLobbyInfo()->lobbyId, "state"), "running");

    // Ending the game returns the owner to the joined state but leaves the lobby data at "ended";
    // ReopenLobby is what puts it back to "waiting". No pump lies between, so the owner's writes
    // show in the world at once.
    host.EndLobbyGame();
    EXPECT_EQ(host.GetLobbyState(), kLobbyJoined);
    EXPECT_EQ(sim.world.GetLobbyDataForTest(host.GetLobbyInfo()->lobbyId, "state"), "ended");
    host.ReopenLobby();
    EXPECT_EQ(sim.world.GetLobbyDataForTest(host.GetLobbyInfo()->lobbyId, "state"), "waiting");
    int blocked = 0;
    // One pump follows each refusal, so blocked counts pumps. The bound of 100 lies above the
    // expected 60, so a longer wait shows up as a wrong count.
    while (!host.StartLobbyGame(true) && blocked < 100) {
        sim.PumpAll();
        blocked++;
    }
    EXPECT_EQ(blocked, 60) << "after reopening the owner cannot start for 60 pumps";
}

TEST_F(Lobbies, AMemberLeavingCancelsAStart) {
    LockstepSimulation sim(3, 3);
    const uint64_t lobby = HostAndJoin(sim);
    CNetInterface& host = sim.peers[0]->net;
    for (int i = 0; i < 600 && !host.StartLobbyGame(true); ++i)
        sim.PumpAll();
    ASSERT_TRUE(host.StartLobbyGame(false));
    // CountCalls is given only the front of the recorded call here, without the lobby id.
    EXPECT_EQ(sim.peers[2]->store.CountCalls("JoinLobby"), 1u);
    // 30 pumps stay within the first 60 of the countdown, so the member leaves while 3 is still
    // shown.
    for (int i = 0; i < 30; ++i)
        sim.PumpAll();
    ASSERT_EQ(host.GetStartCountdown(), 3);
    sim.peers[2]->net.LeaveLobby();
    for (int i = 0; i < 3; ++i)
        sim.PumpAll();
    // -1 means that no countdown is running. The lobby itself survives: the host stays joined and
    // only the start is dropped.
    EXPECT_EQ(host.GetStartCountdown(), -1);
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "state"), "waiting");
    EXPECT_EQ(host.GetLobbyState(), kLobbyJoined);
    EXPECT_EQ(sim.peers[1]->net.GetStartCountdown(), -1);
}

TEST_F(Lobbies, LobbyDataIsReadAsItsKeysSay) {
    LockstepSimulation sim(2, 4);
    const uint64_t lobby = HostAndJoin(sim);
    for (int i = 0; i < 400 && !sim.peers[0]->net.StartLobbyGame(true); ++i)
        sim.PumpAll();  // slots settled: the owner has no reason to cancel a start
    OfflineStore& owner = sim.peers[0]->store;
    CNetInterface& member = sim.peers[1]->net;
    struct Case {
        const char* key;
        const char* value;
        std::function<bool()> check;
    };
    // The cases share one lobby and build on each other. "nonsense" stops the countdown that
    // "starting" began, while "weird" and the empty teamCount are seen to change nothing because
    // the cases before them left 1 and 3. Reordering the table would break these checks.
    const Case cases[] = {
        {"state", "starting", [&] { return member.GetStartCountdown() >= 0; }},
        {"state", "nonsense", [&] { return member.GetStartCountdown() == -1; }},  // reads as waiting
        {"type", "private", [&] { return member.GetLobbyInfo()->isPrivate == 1; }},
        {"type", "weird", [&] { return member.GetLobbyInfo()->isPrivate == 1; }},  // unchanged
        {"teamCount", "3", [&] { return member.GetLobbyInfo()->teamCount == 3; }},
        {"teamCount", "", [&] { return member.GetLobbyInfo()->teamCount == 3; }},  // empty: kept
        {"slot5", "notanumber", [&] { return member.GetLobbyInfo()->slots[5] == 0; }},
        {"slot5", "123", [&] { return member.GetLobbyInfo()->slots[5] == 123; }},
    };
    for (const Case& c : cases) {
        // Written straight to the owner's store, past its network object; the two pumps then bring
        // the change to the member's mirror.
        owner.SetLobbyData(lobby, c.key, c.value);
        sim.PumpAll();
        sim.PumpAll();
        EXPECT_TRUE(c.check()) << c.key << " = " << c.value;
    }
}

TEST_F(Lobbies, AMemberWhoseReadyDataIsEmptyCountsAsReady) {
    LockstepSimulation sim(2, 5);
    const uint64_t lobby = HostAndJoin(sim);
    CNetInterface& host = sim.peers[0]->net;
    // The member clears its own data. The host's entry is left alone and still reads 0, so the 1
    // comes from the empty text and is not the default.
    sim.peers[1]->store.SetLobbyMemberData(lobby, "ready", "");
    sim.PumpAll();
    sim.PumpAll();
    const LobbyInfo& mirror = *host.GetLobbyInfo();
    EXPECT_EQ(mirror.members[1].ready, 1);
    EXPECT_EQ(mirror.members[0].ready, 0);
}

TEST_F(Lobbies, APrivateFlagOtherThanZeroOrOneWritesNoType) {
    OfflineStoreWorld world;
    OfflineStore store(world, 1, "one");
    store.Start();
    LobbyInfo settings{};
    settings.isPrivate = 2;
    WriteLobbySettings(store, 5, settings);
    EXPECT_EQ(store.CountCalls("SetLobbyData 5 type"), 0u);
    settings.isPrivate = 1;
    WriteLobbySettings(store, 5, settings);
    // A count of exactly 1 also shows that the earlier write with 2 added nothing.
    EXPECT_EQ(store.CountCalls("SetLobbyData 5 type private"), 1u);
    // All 256 bytes are filled, so only the size of the field can end the name. Reading further
    // would add bytes of what follows and the expected call would not match.
    std::memset(settings.lobbyName, 'n', sizeof settings.lobbyName);  // no terminator
    WriteLobbySettings(store, 5, settings);
    EXPECT_EQ(store.CountCalls("SetLobbyData 5 lobbyName " + std::string(256, 'n')), 1u) << "read within the field";
}

TEST_F(Lobbies, ALobbyOfMoreThanSixteenMembersShowsItsFirstSixteen) {
    LockstepSimulation sim(18, 9);
    LobbyInfo settings{};
    // The default limit of 8 would not hold eighteen machines.
    settings.memberLimit = 32;
    HostAndJoin(sim, settings);
    const LobbyInfo& mirror = *sim.peers[0]->net.GetLobbyInfo();
    EXPECT_EQ(mirror.memberCount, 16);
    // Machines join in order, so a peer's index is also its member index. peers[17] is the
    // eighteenth member, past the sixteen shown, and gets -2 in place of an index.
    EXPECT_EQ(mirror.members[15].userId, sim.peers[15]->store.GetUserId());
    EXPECT_EQ(sim.peers[17]->net.GetLobbyInfo()->localIndex, -2) << "not among the members it can show";
}

TEST_F(Lobbies, OnlyTheFirstEightMembersBecomePeersOfTheGame) {
    OfflineStoreWorld world;
    OfflineStore store(world, 100, "host");
    OsManualClock clock;
    CNetInterface net(&store, &clock, false);
    net.StartupNetwork(false);
    std::vector<uint64_t> members;
    for (uint64_t i = 0; i < 12; ++i)
        members.push_back(100 + i);
    // The probe puts the object into a game with this list directly, without a lobby or a
    // countdown.
    NetInterfaceProbe::EnterGame(net, members);
    for (int32_t i = 0; i < kMaxPeers; ++i)
        EXPECT_EQ(NetInterfaceProbe::PeerIds(net)[i], i == 0 ? 0u : 100u + uint64_t(i)) << i;
    EXPECT_EQ(net.GetSessionPlayerCount(), 8);
    // User 110 stands at index 10; the eight players taken are 100 to 107.
    EXPECT_FALSE(net.IsLobbyMember(110));
}

TEST_F(Lobbies, SlotSwapsAreBoundedAndCooledDown) {
    LockstepSimulation sim(2, 6);
    const uint64_t lobby = HostAndJoin(sim);
    CNetInterface& host = sim.peers[0]->net;
    for (int i = 0; i < 400 && !host.StartLobbyGame(true); ++i)
        sim.PumpAll();
    const uint64_t first = host.GetLobbyInfo()->slots[0], second = host.GetLobbyInfo()->slots[1];
    // -1 and 16 lie just outside the slots at either end, and neither call may write anything.
    host.SwapSlots(-1, 1);
    host.SwapSlots(0, 16);
    EXPECT_EQ(sim.peers[0]->store.CountCalls("SetLobbyData " + std::to_string(lobby) + " slot"), 2u)
        << "only the two first assignments";
    host.SwapSlots(0, 1);
    // A second swap that took effect would undo the first, so finding the two ids exchanged below
    // proves that it was ignored.
    host.SwapSlots(0, 1);  // within the cooldown: nothing
    sim.PumpAll();
    sim.PumpAll();
    EXPECT_EQ(host.GetLobbyInfo()->slots[0], second);
    EXPECT_EQ(host.GetLobbyInfo()->slots[1], first);
    EXPECT_FALSE(host.StartLobbyGame(true)) << "a swapped slot cools down first";
}

TEST_F(Lobbies, AMembersSlotSwapChangesNothing) {
    LockstepSimulation sim(2, 6);
    const uint64_t lobby = HostAndJoin(sim);
    for (int i = 0; i < 400 && !sim.peers[0]->net.StartLobbyGame(true); ++i)
        sim.PumpAll();
    // A copy, because the mirror itself may change during the pumps that follow.
    const LobbyInfo before = *sim.peers[1]->net.GetLobbyInfo();
    sim.peers[1]->net.SwapSlots(0, 1);
    for (int i = 0; i < 3; ++i)
        sim.PumpAll();
    for (auto& peer : sim.peers) {
        EXPECT_EQ(peer->net.GetLobbyInfo()->slots[0], before.slots[0]);
        EXPECT_EQ(peer->net.GetLobbyInfo()->slots[1], before.slots[1]);
    }
    // The mirrors could agree with each other and still be wrong, so the lobby data is checked
    // too; a slot is kept there as the user id in decimal.
    EXPECT_EQ(sim.world.GetLobbyDataForTest(lobby, "slot0"), std::to_string(before.slots[0]));
}

TEST_F(Lobbies, LeavingEmptiesTheMirror) {
    LockstepSimulation sim(2, 7);
    const uint64_t lobby = HostAndJoin(sim);
    CNetInterface& member = sim.peers[1]->net;
    member.LeaveLobby();
    // The leaving machine empties its mirror at once, before any pump; the host's member count is
    // read only after two.
    EXPECT_EQ(member.GetLobbyState(), kLobbyNone);
    EXPECT_EQ(member.GetLobbyInfo()->lobbyId, 0u);
    sim.PumpAll();
    sim.PumpAll();
    EXPECT_EQ(sim.peers[0]->net.GetLobbyInfo()->memberCount, 1);
    EXPECT_EQ(sim.peers[1]->store.CountCalls("LeaveLobby " + std::to_string(lobby)), 1u);
}

TEST_F(Lobbies, ANameBeingAskedForIsNotAskedAgainForThreeSeconds) {
    LockstepSimulation sim(1, 8);
    OfflineStore& store = sim.peers[0]->store;
    CNetInterface& net = sim.peers[0]->net;
    sim.world.SetUserName(77, "Bj\xc3\xb6rn");
    // Makes the store answer that it does not know user 77 until the requested information has
    // arrived.
    store.unknownNames.insert(77);
    char name[64];
    EXPECT_FALSE(net.GetPersonaName(77, name, sizeof name));
    EXPECT_EQ(store.CountCalls("RequestUserInformation 77"), 1u);
    EXPECT_FALSE(net.GetPersonaName(77, name, sizeof name));
    // 180 pumps are the three seconds of the test's name, at 60 pumps a second. No pump has passed
    // since the first call, so the second answers false without a new request.
    EXPECT_EQ(store.CountCalls("RequestUserInformation 77"), 1u) << "a request younger than 180 pumps answers at once";
    sim.PumpAll();  // the name arrives and the request is forgotten
    ASSERT_TRUE(net.GetPersonaName(77, name, sizeof name));
    // The two bytes of the UTF-8 letter become a single '*', so the replacement goes by character
    // and not by byte.
    EXPECT_STREQ(name, "Bj*rn");
    // Set after the real name has already been given out, so an earlier answer must not hide a
    // nickname that comes later.
    store.nicknames[77] = "Bear";
    ASSERT_TRUE(net.GetPersonaName(77, name, sizeof name));
    EXPECT_STREQ(name, "Bear") << "the local user's nickname for the user comes first";
}

}  // namespace
