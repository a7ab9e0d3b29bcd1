// Label: threads (the packet reader thread); ThreadSanitizer runs these tests.
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

#include "engine/core/folders.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kLocal = 10;

// The remaining bytes stay zero. The tests send the 12 bytes of a record as they are, so one
// packet may hold several records back to back.
CActionRecord Record(uint8_t slot, uint32_t frame) {
    CActionRecord record{};
    record.bytes[0] = slot;
    record.SetFrame(frame);
    return record;
}

// A machine in a running game with three peers, each with a store of its own.
class Transport : public ::testing::Test {
protected:
    TempDir folders;
    OfflineStoreWorld world;
    OfflineStore local{world, kLocal, "local"};
    OfflineStore a{world, 11, "Ann"}, b{world, 12, "Bo"}, c{world, 13, "Cy"};
    OfflineStore stranger{world, 99, "stranger"};
    OsManualClock clock;
    FakeOnlineGame game;
    // Declared last and so destroyed first, while the store and the clock it was given pointers to
    // still exist. With false as the last argument no reader thread runs, and UpdateNetwork itself
    // takes the packets off the channel; the thread test at the end passes true.
    CNetInterface net{&local, &clock, false};

    void SetUp() override {
        SetEngineFolders(folders.path(), folders.path());
        for (OfflineStore* store : {&a, &b, &c, &stranger})
            store->Start();
        net.SetGame(&game);
        net.StartupNetwork(false);
        // The order of the ids is the order of the lobby's members: the local player is member 0,
        // Ann 1, Bo 2 and Cy 3. Tests that index members or set ownerIndex depend on it.
        NetInterfaceProbe::EnterGame(net, {kLocal, 11, 12, 13});
        NetInterfaceProbe::Snapshot(net) = NetInterfaceProbe::Lobby(net);
        net.StartP2P();
    }
    // Runs before the members are destroyed, so net has let go of the game by the time both are
    // torn down.
    void TearDown() override { net.SetGame(nullptr); }

    // Slots and frames of the records received for this frame.
    std::vector<std::pair<uint64_t, uint32_t>> Received() {
        // The first value of a pair is the sender's user id, such as 11 for Ann. The reset rewinds
        // to the first record, and reading removes nothing, so a second call without a pump
        // between gives the same list.
        std::vector<std::pair<uint64_t, uint32_t>> records;
        net.ResetReceivedRecords();
        uint64_t sender = 0;
        while (const CActionRecord* record = net.NextReceivedRecord(&sender))
            records.push_back({sender, record->Frame()});
        return records;
    }

    // Empties channel 0 of a store and returns the frames of the records found there. Start
    // markers travel on the same channel and are left out. The frame is read from the single byte
    // at offset 8 of a record, so the tests must use frames below 256. The packet count is added
    // to, not reset, so the caller sets it to zero first.
    static std::vector<uint32_t> Inbox(OfflineStore& store, uint32_t* packets = nullptr) {
        std::vector<uint32_t> frames;
        uint32_t size = 0;
        while (store.IsPacketAvailable(&size, 0)) {
            std::vector<uint8_t> bytes(size);
            uint64_t sender = 0;
            store.ReadPacket(bytes.data(), size, &size, &sender, 0);
            if (packets)
                ++*packets;
            // Walks the packet in whole records and ignores a shorter tail: 24 bytes give records
            // at 0 and 12, 30 bytes give the same two.
            for (uint32_t at = 0; at + 12 <= size; at += 12)
                if (bytes[at] != kStartMarkerSlot)
                    frames.push_back(bytes[at + 8]);
        }
        return frames;
    }
};

TEST_F(Transport, ARecordGoesToEveryPeerAndComesBackInTheSameOrderAsTheOthers) {
    // Ann sends before the local record is queued and Bo after it. The expected order 10, 11, 12
    // therefore shows that the local record is queued at the send, while both packets wait for the
    // pump.
    a.SendPacket(kLocal, Record(1, 5).bytes, 12, StoreSendType::UnreliableNoDelay, 0);
    net.SendInputRecord(Record(0, 5));
    b.SendPacket(kLocal, Record(2, 5).bytes, 12, StoreSendType::UnreliableNoDelay, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(Received(), (std::vector<std::pair<uint64_t, uint32_t>>{{kLocal, 5}, {11, 5}, {12, 5}}))
        << "the loop-back first: it was queued before the pump read the network";
    for (OfflineStore* peer : {&a, &b, &c})
        EXPECT_EQ(Inbox(*peer), (std::vector<uint32_t>{5}));
    EXPECT_EQ(Inbox(stranger), (std::vector<uint32_t>{}));
    net.UpdateNetwork(false);
    EXPECT_TRUE(Received().empty()) << "a pump without keep starts a new frame";
}

TEST_F(Transport, TheResendListHoldsACopyPerPeerAndAStallSendsItAsOneReliableBatch) {
    net.SendInputRecord(Record(0, 7));
    net.SendInputRecord(Record(0, 9));
    // Takes away the copies that went out at the moment of sending, so that the lists below hold
    // what the flush sent and nothing else.
    for (OfflineStore* peer : {&a, &b, &c})
        Inbox(*peer);
    // Two records for three peers make six entries. The flush sends the whole list to each peer,
    // which is why one inbox shows every frame three times: 7, 7, 7, 9, 9, 9 in a single packet.
    ASSERT_EQ(NetInterfaceProbe::Resend(net).GetCount(), 6);
    net.FlushInputRecords();
    for (OfflineStore* peer : {&a, &b, &c}) {
        uint32_t packets = 0;
        EXPECT_EQ(Inbox(*peer, &packets), (std::vector<uint32_t>{7, 7, 7, 9, 9, 9}));
        EXPECT_EQ(packets, 1u);
    }
    // A peer that was still loading threw the batch away: the next stall sends it again.
    EXPECT_EQ(NetInterfaceProbe::Resend(net).GetCount(), 6) << "kept until the resend window passes them";
    net.FlushInputRecords();
    EXPECT_EQ(Inbox(a), (std::vector<uint32_t>{7, 7, 7, 9, 9, 9}));
    // The pump prunes the list by the game's frame, so the game must be playing and moved on
    // first. At frame 20 the window begins at 20 - 6 = 14, and both 7 and 9 fall out of it.
    game.playing = true;
    game.frame = 20;
    net.UpdateNetwork(false);
    net.FlushInputRecords();
    EXPECT_TRUE(Inbox(a).empty()) << "nothing left in the window: nothing sent";
}

TEST_F(Transport, RecordsOlderThanSixFramesAreNotResent) {
    game.playing = true;
    for (uint32_t frame : {3u, 13u, 14u, 20u})
        net.SendInputRecord(Record(0, frame));
    // The frame moves to 20 after all four records are listed. The edge is 20 - 6 = 14, so 14 is
    // kept and 13 goes. A set is compared because the list holds a copy of a record for each of
    // the three peers.
    game.frame = 20;
    net.UpdateNetwork(false);
    std::set<uint32_t> kept;
    for (int32_t i = 0; i < NetInterfaceProbe::Resend(net).GetCount(); ++i)
        kept.insert(NetInterfaceProbe::Resend(net).Get<CActionRecord>(i)->Frame());
    EXPECT_EQ(kept, (std::set<uint32_t>{14, 20}));
}

TEST_F(Transport, OnlyPeersAreHeardAndBrokenPacketsAreTakenOffTheChannel) {
    // Three ways to be refused: 13 bytes are not a multiple of 12, 5 bytes are less than one
    // record, and 120000 bytes divide evenly by 12 but are too many. The good packet is sent last
    // on the same channel, so its arrival also shows that the refused ones did not block those
    // behind them.
    const uint8_t broken[13] = {1};
    a.SendPacket(kLocal, broken, sizeof broken, StoreSendType::Reliable, 0);
    a.SendPacket(kLocal, broken, 5, StoreSendType::Reliable, 0);
    std::vector<uint8_t> huge(12 * 10000);
    a.SendPacket(kLocal, huge.data(), uint32_t(huge.size()), StoreSendType::Reliable, 0);
    // Well formed in itself: it is refused for its sender, who is not among the peers.
    stranger.SendPacket(kLocal, Record(3, 9).bytes, 12, StoreSendType::Reliable, 0);
    uint8_t two[24];
    std::memcpy(two, Record(1, 7).bytes, 12);
    std::memcpy(two + 12, Record(1, 9).bytes, 12);
    a.SendPacket(kLocal, two, sizeof two, StoreSendType::Reliable, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(Received(), (std::vector<std::pair<uint64_t, uint32_t>>{{11, 7}, {11, 9}}));
    uint32_t size = 0;
    EXPECT_FALSE(local.IsPacketAvailable(&size, 0)) << "everything was read, the broken packets too";
}

TEST_F(Transport, RecordsPileUpWhileTheStateLoadsUntilTheSecondNormalPump) {
    a.SendPacket(kLocal, Record(1, 5).bytes, 12, StoreSendType::Reliable, 0);
    // The argument true keeps the records of earlier pumps. The list grows from one to two here,
    // survives the first pump with false, and is emptied by the second. Clearing it one pump
    // earlier would lose records that came in during the load.
    net.UpdateNetwork(true);
    a.SendPacket(kLocal, Record(1, 7).bytes, 12, StoreSendType::Reliable, 0);
    net.UpdateNetwork(true);
    EXPECT_EQ(Received().size(), 2u);
    net.UpdateNetwork(false);
    EXPECT_EQ(Received().size(), 2u) << "the first normal pump keeps them";
    net.UpdateNetwork(false);
    EXPECT_TRUE(Received().empty());
}

TEST_F(Transport, OneLatePlayerIsChargedPerFrameAndALeaverIsDroppedAfterThirtyFrames) {
    net.NoteLateMember(11);
    net.NoteLateMember(12);
    net.NoteLateMember(99);  // no peer: not counted
    // Ann was named first, so she is charged for this frame; Bo, named second in the same frame,
    // is not. CheckMemberTimeouts closes the frame.
    EXPECT_EQ(NetInterfaceProbe::StallCount(net), 1);
    EXPECT_EQ(NetInterfaceProbe::Lobby(net).members[1].stallCount, 1);
    EXPECT_EQ(NetInterfaceProbe::Lobby(net).members[2].stallCount, 0) << "one member charged per frame";
    // The first check closes the frame in which Ann was late. The second closes a frame without
    // any late member, and that one puts the counts back to zero.
    NetInterfaceProbe::CheckMemberTimeouts(net);
    NetInterfaceProbe::CheckMemberTimeouts(net);
    EXPECT_EQ(NetInterfaceProbe::StallCount(net), 0) << "a frame without a late record starts again";
    EXPECT_EQ(NetInterfaceProbe::Lobby(net).members[1].stallCount, 0);

    // Bo leaves the lobby during the game.
    LobbyInfo& lobby = NetInterfaceProbe::Lobby(net);
    // Cy moves down into Bo's place, so the lobby lists 10, 11 and 13. Bo is still a peer of the
    // running game, which is why IsLobbyMember(12) stays true until the timeout drops him.
    lobby.members[2] = lobby.members[3];
    lobby.members[3] = LobbyMember{};
    lobby.memberCount = 3;
    for (int frame = 0; frame < 30; ++frame) {
        net.NoteLateMember(12);
        NetInterfaceProbe::CheckMemberTimeouts(net);
    }
    EXPECT_TRUE(net.IsLobbyMember(12)) << "thirty frames are not enough";
    // The limit must be passed, not reached: after 30 charged frames he is still in, and the 31st
    // drops him. That leaves 10, 11 and 13, a player count of 3.
    net.NoteLateMember(12);
    NetInterfaceProbe::CheckMemberTimeouts(net);
    EXPECT_FALSE(net.IsLobbyMember(12));
    EXPECT_EQ(net.GetSessionPlayerCount(), 3);
    ASSERT_EQ(net.GetChatLines()->GetCount(), 1);
    EXPECT_EQ(net.GetChatLines()->Get<ChatLine>(0)->text, "user2 left.");
    EXPECT_EQ(net.GetChatLines()->Get<ChatLine>(0)->kind, kChatPlayerNotice);
    EXPECT_EQ(local.CountCalls("CloseSession 12"), 1u);
    net.NoteLateMember(11);
    NetInterfaceProbe::CheckMemberTimeouts(net);
    EXPECT_EQ(net.GetChatLines()->GetCount(), 1) << "announced once";
}

// Ten seconds of stall drop a member who stays in the lobby, whether a record
// of his ever came or he went silent from the start; meanwhile his count
// shows the wait.
TEST_F(Transport, AMemberStillInTheLobbyIsDroppedAfterSixHundredChargedFramesHeardOrNot) {
    for (const bool heard : {true, false}) {
        NetInterfaceProbe::EnterGame(net, {kLocal, 11, 12, 13});
        net.StartP2P();
        // The chat lines of the first round are still there in the second, so the announcement is
        // counted from this mark and not from zero.
        const size_t linesBefore = size_t(net.GetChatLines()->GetCount());
        if (heard) {
            c.SendPacket(kLocal, Record(3, 5).bytes, 12, StoreSendType::Reliable, 0);
            net.UpdateNetwork(false);
        }
        // The wait is counted in charged frames and the manual clock is not moved. After 600 of
        // them the member is still in with a count of 600; the 601st drops him.
        for (int frame = 0; frame < 600; ++frame) {
            net.NoteLateMember(13);
            NetInterfaceProbe::CheckMemberTimeouts(net);
        }
        int32_t stalls = 0;
        ASSERT_TRUE(net.IsLobbyMember(13, &stalls)) << "heard " << heard;
        EXPECT_EQ(stalls, 600);
        net.NoteLateMember(13);
        NetInterfaceProbe::CheckMemberTimeouts(net);
        EXPECT_FALSE(net.IsLobbyMember(13)) << "heard " << heard;
        // Charges another member after the drop, to see that further checks do not announce Cy a
        // second time.
        for (int frame = 0; frame < 3; ++frame) {
            net.NoteLateMember(11);
            NetInterfaceProbe::CheckMemberTimeouts(net);
        }
        EXPECT_EQ(size_t(net.GetChatLines()->GetCount()), linesBefore + 1) << "a dropped player is announced once";
        EXPECT_TRUE(net.IsLobbyMember(kLocal));
        EXPECT_FALSE(net.IsLobbyMember(0));
    }
}

// A member dropped while still in the lobby went silent: the lobby's owner
// takes him out of it, so that his game learns it; one who left is out already.
TEST_F(Transport, TheOwnerAsksTheLobbyToRemoveASilentMemberOnceHeIsDropped) {
    const struct {
        // The stall numbers are one past each limit: 601 for a member still in the lobby, 31 for
        // one who left it. The loop runs one frame short of that, so the drop falls on the single
        // charge after it. Owner index 0 is the local player and 1 is Ann.
        const char* name;
        int32_t ownerIndex;
        bool leftLobby;
        int32_t stalls;  // charged until he is dropped
        bool removed;
    } cases[] = {
        {"the owner drops a silent member", 0, false, 601, true},
        {"another member drops him", 1, false, 601, false},
        {"the owner drops one who left the lobby", 0, true, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetInterfaceProbe::EnterGame(net, {kLocal, 11, 12, 13});
        NetInterfaceProbe::Lobby(net).ownerIndex = c.ownerIndex;
        net.StartP2P();
        local.journal.clear();
        if (c.leftLobby)
            NetInterfaceProbe::LeaveLobby(net, 13);
        for (int32_t frame = 0; frame < c.stalls - 1; ++frame) {
            net.NoteLateMember(13);
            NetInterfaceProbe::CheckMemberTimeouts(net);
        }
        EXPECT_EQ(local.CountCalls("RemoveLobbyMember"), 0u) << "not before the drop";
        net.NoteLateMember(13);
        NetInterfaceProbe::CheckMemberTimeouts(net);
        ASSERT_FALSE(net.IsLobbyMember(13));
        const std::string removal =
            "RemoveLobbyMember " + std::to_string(NetInterfaceProbe::Lobby(net).lobbyId) + " 13";
        EXPECT_EQ(local.CountCalls(removal), c.removed ? 1u : 0u);
        // The bare call name counts entries with any arguments, so this also rules out a removal
        // of some other member, which the exact text above would miss.
        EXPECT_EQ(local.CountCalls("RemoveLobbyMember"), c.removed ? 1u : 0u) << "nobody else";
    }
}

// The game starts once every other member's marker came: a marker sent
// again, or by one outside the lobby, stands for nobody.
TEST_F(Transport, StartMarkersCountOncePerMember) {
    NetInterfaceProbe::EnterGame(net, {kLocal, 11, 12, 13});
    net.StartP2P();
    CActionRecord marker{};
    marker.bytes[0] = kStartMarkerSlot;
    const struct {
        OfflineStore* from;
        int32_t count;  // markers counted after it
    } sent[] = {{&a, 1}, {&a, 1}, {&stranger, 1}, {&b, 2}, {&b, 2}, {&c, 3}, {&c, 3}};
    // Pumping after each packet ties a change of the count to one sender. Ann's marker gives 1 and
    // her second leaves it there, the stranger adds nothing, Bo makes it 2 and Cy 3.
    for (const auto& s : sent) {
        s.from->SendPacket(kLocal, marker.bytes, 12, StoreSendType::Reliable, 0);
        net.UpdateNetwork(false);
        EXPECT_EQ(NetInterfaceProbe::MarkerCount(net), s.count);
    }
    // One who left the lobby before his marker came is not waited for, nor counted.
    NetInterfaceProbe::EnterGame(net, {kLocal, 11, 12, 13});
    net.StartP2P();
    NetInterfaceProbe::LeaveLobby(net, 13);
    c.SendPacket(kLocal, marker.bytes, 12, StoreSendType::Reliable, 0);
    net.UpdateNetwork(false);
    EXPECT_EQ(NetInterfaceProbe::MarkerCount(net), 0);
}

TEST_F(Transport, StoppingAReaderThatIsNotRunningReturnsAtOnce) {
    // No thread was started, so the stop must close the sessions itself and not wait for a reader
    // to answer. The second call finds them closed: the count stays 3 and does not become 6.
    net.StopP2PThread();
    EXPECT_EQ(NetInterfaceProbe::ThreadFlag(net), kReaderStopped);
    net.StopP2PThread();
    EXPECT_EQ(NetInterfaceProbe::ThreadFlag(net), kReaderStopped);
    EXPECT_EQ(local.CountCalls("CloseSession"), 3u) << "the sessions of the three peers closed once";
}

TEST(TransportThread, TheReaderThreadHandsRecordsToThePumpAndStopsOnRequest) {
    OfflineStoreWorld world;
    OfflineStore local(world, kLocal, "local"), peer(world, 11, "peer");
    peer.Start();
    CNetInterface net(&local, nullptr, true);
    net.StartupNetwork(false);
    NetInterfaceProbe::EnterGame(net, {kLocal, 11});
    net.StartP2P();
    EXPECT_EQ(NetInterfaceProbe::ThreadFlag(net), kReaderRunning);
    peer.SendPacket(kLocal, Record(1, 5).bytes, 12, StoreSendType::Reliable, 0);
    const CActionRecord* record = nullptr;
    // The packet arrives on the other thread at an unknown moment, so this polls, for at least two
    // seconds before it gives up. A normal pump begins a new frame, so the records have to be read
    // after each one. The loop ends as soon as a record is found, before another pump could clear
    // it.
    for (int attempt = 0; attempt < 2000 && !record; ++attempt) {
        net.UpdateNetwork(false);
        net.ResetReceivedRecords();
        record = net.NextReceivedRecord();
        if (!record)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Frame(), 5u);
    net.StopP2PThread();
    EXPECT_EQ(NetInterfaceProbe::ThreadFlag(net), kReaderStopped);
    // Looked at after StopP2PThread has returned, because the reader thread also writes to this
    // journal.
    EXPECT_EQ(local.CountCalls("CloseSession 11"), 1u) << "the thread closed its session as it ended";
}

}  // namespace
