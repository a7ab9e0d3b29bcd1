#include "online/action_sync.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

#include "engine/core/folders.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/support/allocation_probe.h"
#include "tests/support/engine_devices.h"
#include "tests/support/lockstep_simulation.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kLocal = 1;
constexpr uint64_t kPeer = 2;
constexpr uint64_t kThird = 3;
constexpr uint32_t kLocalSlot = 0;
constexpr uint32_t kPeerSlot = 1;

CQueuedAction Presence(uint32_t slot = kLocalSlot) { return {kActionPresence, 0, 0, slot, 0, 0}; }
CQueuedAction Button(uint32_t code, int32_t value = 0) { return {kActionButton, code, value, kLocalSlot, 0, 0}; }
CQueuedAction Axis(uint32_t subKind, int32_t value) { return {kActionAxis, subKind, value, kLocalSlot, 0, 0}; }
CQueuedAction Parameter(uint32_t value) { return {kActionParameter, value, 0, kLocalSlot, 0, 0}; }

CActionRecord Record(uint8_t slot, uint32_t frame, int8_t lagStamp = 0) {
    CActionRecord record{};
    record.bytes[0] = slot;
    record.bytes[5] = uint8_t(lagStamp);
    record.SetFrame(frame);
    return record;
}

// One machine of a two-player game whose peer is played by the test: the
// peer's records are sent from its own store, and what the machine sends
// lands in the peer's store, where the test reads it.
class OneMachine : public ::testing::Test {
protected:
    TempDir folders;
    OfflineStoreWorld world;
    OfflineStore local{world, kLocal, "local"};
    OfflineStore peer{world, kPeer, "peer"};
    OfflineStore third{world, kThird, "third"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface net{&local, &clock, false};
    CActionSync sync{net, game, clock};

    // The peer sends the record of every odd frame from the first that needs
    // one, peerAhead frames before this machine reaches it, up to peerStopsAt.
    uint32_t peerAhead = 0;
    uint32_t peerStopsAt = UINT32_MAX;
    int8_t peerLag = 0;                          // the lag stamp of its records
    std::map<uint32_t, CActionRecord> peerCustom;  // records of chosen frames
    std::set<uint32_t> peerFrames;               // frames its records went out for
    std::vector<CQueuedAction> read;             // the entries of the last frame that ran

    void SetUp() override {
        SetEngineFolders(folders.path(), folders.path());
        peer.Start();
        third.Start();
        net.SetGame(&game);
        net.StartupNetwork(false);
        game.multiplayer = true;
        game.playing = true;
        game.players = {{kLocalSlot, kLocal}, {kPeerSlot, kPeer}};
        EnterGame({kLocal, kPeer});
    }
    void TearDown() override { net.SetGame(nullptr); }

    void EnterGame(const std::vector<uint64_t>& members) {
        NetInterfaceProbe::EnterGame(net, members);
        net.StartP2P();
    }

    void PeerSends(const CActionRecord& record, OfflineStore* from = nullptr) {
        (from ? from : &peer)->SendPacket(kLocal, record.bytes, CActionRecord::kSize, StoreSendType::Reliable, 0);
    }

    // One pass of the game frame: the pump, the step, this frame's input, the
    // state's frame when ready, the send. Answers whether the frame ran.
    bool Frame(std::vector<CQueuedAction> input = {Presence()}) {
        PeerSendsAhead();
        net.UpdateNetwork(false);
        sync.Step();
        for (const CQueuedAction& action : input)
            sync.QueueAction(action);
        const bool ready = sync.IsFrameReady();
        if (ready) {
            read.clear();
            sync.ResetIteration();
            while (const CQueuedAction* action = sync.NextAction())
                read.push_back(*action);
            game.frame++;
        }
        sync.SendLocalInput();
        world.Advance();
        return ready;
    }

    void PeerSendsAhead() {
        for (uint32_t f = kStartFrameLead + 1; f <= game.frame + peerAhead && f < peerStopsAt; f += 2) {
            if (!peerFrames.insert(f).second)
                continue;
            auto custom = peerCustom.find(f);
            PeerSends(custom != peerCustom.end() ? custom->second : Record(kPeerSlot, f, peerLag));
        }
    }

    void RunTo(uint32_t frame) {
        while (game.frame < frame)
            ASSERT_TRUE(Frame()) << "frame " << game.frame;
    }
    // The first odd frame from here on that is past the start.
    uint32_t NextOddFrame() const { return std::max<uint32_t>(game.frame | 1u, kStartFrameLead + 1); }

    // The entries of one player and kind among what the last frame read.
    std::vector<CQueuedAction> Entries(uint32_t slot, uint32_t kind) const {
        std::vector<CQueuedAction> found;
        for (const CQueuedAction& action : read)
            if (action.player == slot && action.kind == kind)
                found.push_back(action);
        return found;
    }
    std::vector<CQueuedAction> Local(uint32_t kind) const { return Entries(kLocalSlot, kind); }

    // What the peer received from this machine, oldest first.
    std::vector<CActionRecord> SentToPeer() {
        std::vector<CActionRecord> records;
        uint32_t size = 0;
        while (peer.IsPacketAvailable(&size, 0)) {
            std::vector<uint8_t> bytes(size);
            uint64_t sender = 0;
            peer.ReadPacket(bytes.data(), size, &size, &sender, 0);
            for (uint32_t at = 0; at + CActionRecord::kSize <= size; at += CActionRecord::kSize) {
                CActionRecord record;
                std::memcpy(record.bytes, bytes.data() + at, CActionRecord::kSize);
                if (record.Slot() != kStartMarkerSlot)
                    records.push_back(record);
            }
        }
        return records;
    }
};

TEST_F(OneMachine, SinglePlayerInputIsReadOnTheFrameItWasQueuedOnly) {
    game.multiplayer = false;
    game.frame = 0;
    ASSERT_TRUE(Frame({Button(kButtonShoot)}));
    EXPECT_TRUE(read.empty()) << "frame 0 drops its input";
    ASSERT_TRUE(Frame({Button(kButtonDash)}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].subKind, kButtonDash);
    EXPECT_EQ(read[0].frame, 1u);
    ASSERT_TRUE(Frame({}));
    EXPECT_TRUE(read.empty()) << "gone on the next frame";
    EXPECT_TRUE(SentToPeer().empty()) << "single-player input never leaves the machine";
}

// A harness holds a single-player run's queue to show that frames which do
// not run change nothing: the held steps stall with the physics stopped and
// their input dropped, then play goes on; a level load lets go of a hold.
TEST_F(OneMachine, AHeldQueueStallsExactlyItsStepsAndALevelLoadLetsGo) {
    game.multiplayer = false;
    game.frame = 1;
    sync.HoldSteps(2);
    for (int32_t step = 0; step < 2; ++step) {
        EXPECT_FALSE(Frame({Button(kButtonShoot)})) << "step " << step;
        EXPECT_EQ(game.physicsRun, 0u);
    }
    EXPECT_EQ(game.frame, 1u);
    ASSERT_TRUE(Frame({Button(kButtonDash)}));
    EXPECT_EQ(game.physicsRun, 1u);
    ASSERT_EQ(read.size(), 1u) << "the held steps' input is not read later";
    EXPECT_EQ(read[0].subKind, kButtonDash);
    EXPECT_EQ(read[0].frame, 1u);

    // Out of play the hold waits for the level.
    game.playing = false;
    sync.HoldSteps(1);
    sync.Step();
    EXPECT_TRUE(sync.IsFrameReady());
    game.playing = true;
    EXPECT_FALSE(Frame());
    EXPECT_TRUE(Frame());

    sync.HoldSteps(5);
    sync.ResetActionSync();
    EXPECT_TRUE(Frame());
}

TEST_F(OneMachine, WithLeadFourOddFrameInputAppliesFourAndFiveFramesLaterAndEvenFrameInputIsDropped) {
    RunTo(7);
    ASSERT_EQ(sync.GetFrameLead(), 4u);
    ASSERT_TRUE(Frame({Presence(), Button(kButtonShoot)}));  // frame 7
    ASSERT_TRUE(Frame({Presence(), Button(kButtonDash)}));   // frame 8: even
    std::vector<uint32_t> shots, dashes;
    for (uint32_t frame = 9; frame < 16; ++frame) {
        ASSERT_TRUE(Frame());
        for (const CQueuedAction& button : Local(kActionButton))
            (button.subKind == kButtonShoot ? shots : dashes).push_back(frame);
    }
    EXPECT_EQ(shots, (std::vector<uint32_t>{11, 12}));
    EXPECT_TRUE(dashes.empty());
    EXPECT_EQ(sync.GetFrameLead(), 4u);
}

TEST_F(OneMachine, AllEntriesOfOnePlayerAndFrameTravelAsOneRecord) {
    RunTo(9);
    SentToPeer();
    ASSERT_TRUE(Frame({Presence(), Axis(kAxisVerticalAbove, 300), Axis(kAxisVerticalAbove, 200),
                       Axis(kAxisHorizontalBelow, -1000), Button(kButtonShoot), Button(kButtonCommand, 1),
                       Button(kButtonSkip), Parameter(0x7F1234A7), Parameter(3)}));
    const std::vector<CActionRecord> sent = SentToPeer();
    ASSERT_EQ(sent.size(), 1u);
    const CActionRecord& record = sent[0];
    EXPECT_EQ(record.Slot(), kLocalSlot);
    EXPECT_EQ(record.Frame(), 13u);
    EXPECT_EQ(record.Vertical(), 63);      // 500
    EXPECT_EQ(record.Horizontal(), -127);  // -1000
    EXPECT_EQ(record.Buttons(), kRecordButtonShoot | kRecordButtonCommandOn | kRecordButtonSkip);
    EXPECT_EQ(record.Parameter(), 0x1234A7u) << "the oldest parameter wins, its low 24 bits";
    EXPECT_EQ(record.bytes[4], 0xA7);
    EXPECT_EQ(record.bytes[6], 0x34);
    EXPECT_EQ(record.bytes[7], 0x12);
    ASSERT_TRUE(Frame({}));  // frame 10: even
    EXPECT_TRUE(SentToPeer().empty()) << "an empty pending list sends nothing";
}

TEST_F(OneMachine, AxisSumsFoldIntoBytesAndBytesUnfoldIntoThousandths) {
    struct Fold {
        std::vector<int32_t> values;
        int8_t byte;
    };
    const Fold folds[] = {{{1000}, 127},  {{600, 600}, 127}, {{-1000}, -127}, {{-2500}, -127}, {{500}, 63},
                          {{250, 250}, 63}, {{999}, 126},   {{0}, 0},         {{-1}, 0},       {{-8}, -1}};
    RunTo(9);
    SentToPeer();
    for (const Fold& fold : folds) {
        if (game.frame % 2 == 0) {
            ASSERT_TRUE(Frame());
        }
        std::vector<CQueuedAction> input = {Presence()};
        for (int32_t value : fold.values)
            input.push_back(Axis(value > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow, value));
        ASSERT_TRUE(Frame(input));
        const std::vector<CActionRecord> sent = SentToPeer();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Horizontal(), fold.byte) << fold.values[0];
        EXPECT_EQ(sent[0].Vertical(), 0);
    }

    struct Unfold {
        int8_t byte;
        int32_t thousandths;
        uint32_t subKind;
    };
    const Unfold unfolds[] = {{127, 1000, kAxisVerticalAbove}, {64, 503, kAxisVerticalAbove},
                              {1, 7, kAxisVerticalAbove},      {0, 0, kAxisVerticalBelow},
                              {-64, -503, kAxisVerticalBelow}, {-127, -1000, kAxisVerticalBelow}};
    for (const Unfold& unfold : unfolds) {
        const uint32_t frame = NextOddFrame();
        CActionRecord record = Record(kPeerSlot, frame);
        record.bytes[2] = uint8_t(unfold.byte);
        peerCustom[frame] = record;
        while (game.frame <= frame)
            ASSERT_TRUE(Frame());
        const std::vector<CQueuedAction> axes = Entries(kPeerSlot, kActionAxis);
        ASSERT_EQ(axes.size(), 2u) << int(unfold.byte);
        const CQueuedAction& vertical =
            axes[0].subKind == kAxisVerticalAbove || axes[0].subKind == kAxisVerticalBelow ? axes[0] : axes[1];
        EXPECT_EQ(vertical.value, unfold.thousandths) << int(unfold.byte);
        EXPECT_EQ(vertical.subKind, unfold.subKind) << int(unfold.byte);
    }
}

TEST_F(OneMachine, ButtonBitsTravelBothWays) {
    struct Case {
        CQueuedAction button;
        uint8_t bit;
    };
    const Case cases[] = {
        {Button(kButtonShoot), kRecordButtonShoot},
        {Button(kButtonDash), kRecordButtonDash},
        {Button(kButtonSpeedUpText), kRecordButtonSpeedUpText},
        {Button(kButtonCommand, 0), kRecordButtonCommandOff},
        {Button(kButtonCommand, 1), kRecordButtonCommandOn},
        {Button(kButtonCommand, 2), 0},  // no such command value: no bit
        {Button(kButtonSkip), kRecordButtonSkip},
    };
    RunTo(9);
    for (const Case& c : cases) {
        if (game.frame % 2 == 0) {
            ASSERT_TRUE(Frame());
        }
        const uint32_t frame = game.frame;
        SentToPeer();
        ASSERT_TRUE(Frame({Presence(), c.button}));
        const std::vector<CActionRecord> sent = SentToPeer();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Buttons(), c.bit) << c.button.subKind << "/" << c.button.value;
        // The loop-back unfolds it for this machine four frames later.
        while (game.frame <= frame + 4)
            ASSERT_TRUE(Frame());
        const std::vector<CQueuedAction> buttons = Local(kActionButton);
        if (c.bit == 0) {
            EXPECT_TRUE(buttons.empty());
        } else {
            ASSERT_EQ(buttons.size(), 1u) << int(c.bit);
            EXPECT_EQ(buttons[0].subKind, c.button.subKind);
            EXPECT_EQ(buttons[0].value, c.button.value);
        }
    }
}

TEST_F(OneMachine, AMissingRecordStallsTheFrameUntilItArrivesAndTheStallBecomesTheLag) {
    struct Case {
        uint32_t stallMs;
        int32_t lag;
    };
    RunTo(8);
    for (const Case& c : {Case{340, 20}, Case{8, 0}, Case{9, 1}, Case{3000, 100}}) {
        const uint32_t frame = NextOddFrame() + 2;
        peerStopsAt = frame;
        RunTo(frame);
        const int32_t pending = sync.GetPendingCount();
        SentToPeer();
        ASSERT_FALSE(Frame({Presence(), Button(kButtonShoot)})) << "the peer's record of frame " << frame;
        EXPECT_FALSE(sync.IsFrameReady());
        EXPECT_EQ(game.physicsRun, 0u);
        EXPECT_EQ(sync.GetPendingCount(), pending) << "a stalled frame drops local input";
        EXPECT_GT(NetInterfaceProbe::Resend(net).GetCount(), 0);
        EXPECT_EQ(SentToPeer().size(), size_t(NetInterfaceProbe::Resend(net).GetCount()))
            << "the stall sent the records of the resend window again, as one batch";
        clock.Advance(int64_t(c.stallMs) * 1000000 / 2);
        ASSERT_FALSE(Frame());
        EXPECT_EQ(game.frame, frame) << "the frame does not advance";
        clock.Advance(int64_t(c.stallMs) * 1000000 - int64_t(c.stallMs) * 1000000 / 2);
        peerStopsAt = UINT32_MAX;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(game.physicsRun, 1u);
        EXPECT_EQ(sync.GetLag(), c.lag) << c.stallMs << " ms";
        ASSERT_TRUE(Frame());
        EXPECT_LE(sync.GetLag(), 0) << "the next complete frame measures again";
    }
}

TEST_F(OneMachine, WithRecordsCompleteTwoFramesAheadTheLagIsMinusTwoAndTheLeadFalls) {
    peerAhead = kStartFrameLead + 1;
    peerLag = -2;
    RunTo(10);  // frame 9 ran last
    EXPECT_EQ(sync.GetLag(), -2);
    uint32_t fellOn = 0;
    for (uint32_t frame = 10; frame < 200 && !fellOn; ++frame) {
        ASSERT_TRUE(Frame());
        if (sync.GetLeadChange() == -1)
            fellOn = frame;
    }
    ASSERT_NE(fellOn, 0u) << "every stamp of -2: the lead falls";
    EXPECT_EQ(sync.GetFrameLead(), 2u);
    EXPECT_EQ(sync.GetCooldown(), 2 + 62);
}

TEST_F(OneMachine, ARaisedLeadSendsTheInputForBothFramesAndALoweredLeadDropsIt) {
    peerCustom[13] = Record(kPeerSlot, 13, 5);  // the peer reports a lag on frame 13
    RunTo(13);
    SentToPeer();
    ASSERT_TRUE(Frame({Presence(), Button(kButtonSkip)}));  // 13
    EXPECT_EQ(sync.GetLeadChange(), 1);
    EXPECT_EQ(sync.GetFrameLead(), 6u);
    EXPECT_EQ(sync.GetCooldown(), 6 + 2);
    std::vector<uint32_t> frames;
    for (const CActionRecord& record : SentToPeer()) {
        frames.push_back(record.Frame());
        EXPECT_EQ(record.Buttons(), kRecordButtonSkip);
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<uint32_t>{17, 19})) << "the raised lead's frame and the one it would skip";

    // Lowering: a history at -2 or below and no cooldown.
    RunTo(15);
    ActionSyncProbe::Cooldown(sync) = 0;
    ActionSyncProbe::HistoryCount(sync) = 60;
    std::fill_n(ActionSyncProbe::History(sync), 60, -4);
    SentToPeer();
    ASSERT_TRUE(Frame({Presence(), Button(kButtonShoot)}));  // 15
    EXPECT_EQ(sync.GetLeadChange(), -1);
    EXPECT_EQ(sync.GetFrameLead(), 4u);
    EXPECT_TRUE(SentToPeer().empty()) << "frame 15 + 4 went out on frame 13 already";
    RunTo(40);
}

TEST_F(OneMachine, RaisingAndLoweringNeverHappenInOneStep) {
    RunTo(13);
    ActionSyncProbe::Cooldown(sync) = 0;
    ActionSyncProbe::HistoryCount(sync) = 60;
    std::fill_n(ActionSyncProbe::History(sync), 60, -10);  // an average far below -2
    peerCustom[13] = Record(kPeerSlot, 13, 7);               // and a lag on frame 13
    SentToPeer();
    ASSERT_TRUE(Frame({Presence(), Button(kButtonDash)}));  // 13
    EXPECT_EQ(sync.GetLeadChange(), 1);
    EXPECT_EQ(sync.GetFrameLead(), 6u);
    EXPECT_EQ(SentToPeer().size(), 2u) << "frames 17 and 19 both have this machine's record";
    RunTo(40);  // no frame is left without a record
}

TEST_F(OneMachine, CooldownsHoldTheLeadForLeadPlusTwoOrLeadPlusSixtyTwoOddFrames) {
    struct Step {
        int8_t stamp;            // what the peer's records say
        int32_t history;         // what the history is filled with; 0 leaves it
        uint32_t lead;           // after the change
        int32_t cooldown;
    };
    const Step steps[] = {{3, 0, 6, 8}, {0, -4, 4, 66}, {0, -4, 2, 64}, {3, 0, 4, 6}};
    RunTo(10);
    for (const Step& step : steps) {
        peerLag = step.stamp;
        if (step.history != 0) {
            ActionSyncProbe::HistoryCount(sync) = 60;
            std::fill_n(ActionSyncProbe::History(sync), 60, step.history);
        }
        uint32_t guard = 0;
        do {
            ASSERT_TRUE(Frame());
            ASSERT_LT(++guard, 400u);
        } while (sync.GetLeadChange() == 0);
        EXPECT_EQ(sync.GetFrameLead(), step.lead);
        ASSERT_EQ(sync.GetCooldown(), step.cooldown);
        int32_t oddFrames = 0;
        while (sync.GetCooldown() > 0) {
            if (step.history != 0) {
                // Keep tempting a further fall.
                ActionSyncProbe::HistoryCount(sync) = 60;
                std::fill_n(ActionSyncProbe::History(sync), 60, step.history);
            }
            ASSERT_TRUE(Frame());
            oddFrames += (game.frame - 1) % 2;
            ASSERT_EQ(sync.GetLeadChange(), 0) << "within the cooldown";
        }
        EXPECT_EQ(oddFrames, step.cooldown);
        EXPECT_EQ(sync.GetFrameLead(), step.lead);
    }
}

TEST_F(OneMachine, ARecordWhoseFrameHasPassedIsLoggedAsMissed) {
    // A record for a frame within the first lead, which the queue never checks.
    PeerSends(Record(kPeerSlot, 3));
    RunTo(6);
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>(3, "Action missed"))) << "one line per entry";
    RunTo(12);
    EXPECT_EQ(ReadLogLines().size(), 3u);
}

TEST_F(OneMachine, LeavingAGameDuringAStallNeverHoldsTheNextLevel) {
    peerStopsAt = 11;
    RunTo(11);
    ASSERT_FALSE(Frame());
    ASSERT_FALSE(sync.IsFrameReady());
    // Back to a single-player level, without a level load in between.
    net.EndLobbyGame();
    game.multiplayer = false;
    game.frame = 1;
    EXPECT_TRUE(Frame({Button(kButtonShoot)}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].subKind, kButtonShoot);
}

TEST_F(OneMachine, ALevelLoadForgetsTheLastGamesRecordsInputAndStall) {
    peerAhead = 8;
    peerStopsAt = 15;
    RunTo(13);
    // A load inside the state's frame: input queued, records of later frames received.
    net.UpdateNetwork(false);
    sync.Step();
    sync.QueueAction(Presence());
    ASSERT_GT(sync.GetPendingCount(), 0);
    ASSERT_GT(sync.GetReceivedCount(), 0);
    sync.ResetActionSync();
    EXPECT_EQ(sync.GetPendingCount(), 0);
    EXPECT_EQ(sync.GetReceivedCount(), 0);
    EXPECT_EQ(sync.GetFrameLead(), kStartFrameLead);
    // A load during a stall.
    game.frame = 15;
    ASSERT_FALSE(Frame());
    sync.ResetActionSync();
    EXPECT_TRUE(sync.IsFrameReady());
}

TEST_F(OneMachine, AFrameWaitsForEveryPlayerStillInTheGameNotForACount) {
    // Three players; the third is dropped after its records for the next frames came.
    game.players[2] = kThird;
    EnterGame({kLocal, kPeer, kThird});
    for (uint32_t f = kStartFrameLead + 1; f < 40; f += 2)
        PeerSends(Record(2, f), &third);
    peerStopsAt = 11;
    RunTo(11);
    NetInterfaceProbe::PeerIds(net)[2] = 0;  // the third player is dropped
    NetInterfaceProbe::FilterIds(net)[2] = 0;
    ASSERT_EQ(net.GetSessionPlayerCount(), 2);
    // Frame 11 has this machine's and the dropped player's records: two, as
    // many as the game has players now, but the peer's is missing.
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(Frame());
    peerStopsAt = UINT32_MAX;
    EXPECT_TRUE(Frame());
}

constexpr uint8_t kThirdSlot = 2;

// A word of the departure agreement on the third player: his last frame as
// the sender knows it in a round.
CActionRecord ThirdDepartureWord(uint8_t round, uint32_t frame) {
    CActionRecord word{};
    word.bytes[0] = kDepartureReportSlot;
    word.bytes[1] = kThirdSlot;
    word.bytes[2] = round;
    word.SetFrame(frame);
    return word;
}

// Three players; the third sends his records up to frame 9 and no more.
class ThirdGoesSilent : public OneMachine {
protected:
    void SetUp() override {
        OneMachine::SetUp();
        game.players[kThirdSlot] = kThird;
        EnterGame({kLocal, kPeer, kThird});
        for (uint32_t f = kStartFrameLead + 1; f <= 9; f += 2)
            PeerSends(Record(kThirdSlot, f), &third);
        peerAhead = 4;
        // His process ended: the lobby says so, and the survivors' words about him count.
        NetInterfaceProbe::LeaveLobby(net, kThird);
    }
};

// The peer passes on his records up to a frame beyond what this machine's
// queue takes yet, and tells that frame. Both survivors have told, so his
// input applies up to it here too.
TEST_F(ThirdGoesSilent, HisInputAppliesUpToTheAgreedFrameEvenBeyondTheQueuesReach) {
    RunTo(11);
    EXPECT_FALSE(Frame()) << "frame 11 waits for the third player";
    SentToPeer();

    const uint32_t stalledAt = game.frame;
    const uint32_t last = stalledAt + kMaxRecordFramesAhead + 2;
    std::vector<uint8_t> packet;
    for (uint32_t f = stalledAt; f <= last; f += 2) {
        CActionRecord passed = Record(kThirdSlot, f);
        passed.bytes[3] = f == last ? kRecordButtonSkip : 0;
        packet.insert(packet.end(), passed.bytes, passed.bytes + CActionRecord::kSize);
    }
    const CActionRecord word = ThirdDepartureWord(1, last);
    packet.insert(packet.end(), word.bytes, word.bytes + CActionRecord::kSize);
    peer.SendPacket(kLocal, packet.data(), uint32_t(packet.size()), StoreSendType::Reliable, 0);

    std::map<uint32_t, uint32_t> thirdEntries;
    std::vector<uint32_t> skips;
    for (int pass = 0; pass < 200 && game.frame <= last + 3; ++pass)
        if (Frame()) {
            thirdEntries[game.frame - 1] = uint32_t(Entries(kThirdSlot, kActionParameter).size());
            for (const CQueuedAction& button : Entries(kThirdSlot, kActionButton))
                if (button.subKind == kButtonSkip)
                    skips.push_back(game.frame - 1);
        }
    ASSERT_GT(game.frame, last + 3) << "the game went on";
    EXPECT_EQ(skips, (std::vector<uint32_t>{last, last + 1})) << "his last record served its two frames";
    for (uint32_t f = stalledAt; f <= last + 3; ++f)
        EXPECT_EQ(thirdEntries[f], f <= last + 1 ? 1u : 0u) << "frame " << f;
    EXPECT_FALSE(net.IsLobbyMember(kThird));

    // What this machine told: the frame it held itself in round 1, then the
    // agreed one, each behind his records up to it.
    std::vector<CActionRecord> told = SentToPeer();
    std::vector<std::pair<uint32_t, uint32_t>> words;  // round or agreed (0), frame
    for (size_t i = 0; i < told.size(); ++i) {
        if (told[i].Slot() != kDepartureReportSlot)
            continue;
        EXPECT_EQ(told[i].bytes[1], kThirdSlot);
        words.push_back({told[i].bytes[3] == kDepartureAgreed ? 0u : told[i].bytes[2], told[i].Frame()});
        const auto before = told.begin() + std::ptrdiff_t(i);
        EXPECT_NE(std::find_if(told.begin(), before, [&](const CActionRecord& record) {
                      return record.Slot() == kThirdSlot && record.Frame() == told[i].Frame();
                  }), before) << "his record of the frame told goes before it";
    }
    EXPECT_EQ(words, (std::vector<std::pair<uint32_t, uint32_t>>{{1, stalledAt + kMaxRecordFramesAhead}, {0, last}}));
}

// Stalls bring the same records again and again in resent batches; after
// such a flood his departure is still told up to the last record held.
TEST_F(ThirdGoesSilent, AfterAFloodOfResentCopiesTheFrameToldCoversHisRecords) {
    peerStopsAt = 11;
    RunTo(11);
    const CActionRecord copy = Record(kPeerSlot, 9);
    std::vector<uint8_t> batch;
    for (int i = 0; i < 200; ++i)
        batch.insert(batch.end(), copy.bytes, copy.bytes + CActionRecord::kSize);
    for (int i = 0; i < 20; ++i) {
        peer.SendPacket(kLocal, batch.data(), uint32_t(batch.size()), StoreSendType::Reliable, 0);
        EXPECT_FALSE(Frame()) << "frame 11 waits for the peer";
    }
    for (uint32_t f = 11; f <= 17; f += 2)
        PeerSends(Record(kThirdSlot, f), &third);
    EXPECT_FALSE(Frame());
    SentToPeer();

    PeerSends(ThirdDepartureWord(1, 9));
    EXPECT_FALSE(Frame());
    std::vector<uint32_t> told;
    for (const CActionRecord& record : SentToPeer())
        if (record.Slot() == kDepartureReportSlot && record.bytes[2] == 1 && record.bytes[3] == 0)
            told.push_back(record.Frame());
    EXPECT_EQ(told, std::vector<uint32_t>{17});
}

// A frame no survivor could hold would keep every machine waiting for his
// records for ever: such a word is not heard; one just in reach is.
TEST_F(ThirdGoesSilent, AWordOfAFrameNoSurvivorCouldHoldIsNotHeard) {
    RunTo(11);
    EXPECT_FALSE(Frame());
    const uint32_t reach = game.frame + kMaxRecordFramesAhead + 2 * kMaxFrameLead;
    PeerSends(ThirdDepartureWord(1, reach + 2));
    PeerSends(ThirdDepartureWord(0, 13));
    PeerSends(ThirdDepartureWord(kDepartureRounds, 13));
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(net.IsDeparting(kThird));
    PeerSends(ThirdDepartureWord(1, reach));
    EXPECT_FALSE(Frame());
    uint32_t last = 0;
    EXPECT_TRUE(net.GetDepartureFrame(kThird, &last));
    EXPECT_EQ(last, reach);
}

// Who may say that the third player went: the lobby, his own word, or this
// machine finding him silent. A survivor's word alone is kept until one of
// those comes, so a forged one leaves an honest player in the game.
struct DepartureWordCase {
    const char* name;
    bool fromThird;      // the word comes from the third player himself, else from the peer
    uint8_t namedSlot;   // the slot the word names
    bool leftLobby;      // the lobby said the third player left before the word came
    bool departs;        // the third player's departure begins on the word
};

class DepartureWords : public OneMachine, public ::testing::WithParamInterface<DepartureWordCase> {
protected:
    void SetUp() override {
        OneMachine::SetUp();
        game.players[kThirdSlot] = kThird;
        EnterGame({kLocal, kPeer, kThird});
        peerAhead = 4;
    }
};

TEST_P(DepartureWords, BeginADepartureOnlyOnTheLobbysOrHisOwnWord) {
    const DepartureWordCase& c = GetParam();
    // The third player plays on all along, a few frames ahead like the peer.
    uint32_t thirdSent = kStartFrameLead + 1;
    const auto playTo = [&](uint32_t frame) {
        while (game.frame < frame) {
            for (; thirdSent <= game.frame + peerAhead; thirdSent += 2)
                PeerSends(Record(kThirdSlot, thirdSent), &third);
            ASSERT_TRUE(Frame()) << "frame " << game.frame;
        }
    };
    playTo(15);
    if (c.leftLobby)
        NetInterfaceProbe::LeaveLobby(net, kThird);
    CActionRecord word = ThirdDepartureWord(1, game.frame);
    word.bytes[1] = c.namedSlot;
    PeerSends(word, c.fromThird ? &third : &peer);
    playTo(game.frame + 1);
    EXPECT_EQ(net.IsDeparting(kThird) || !net.IsLobbyMember(kThird), c.departs);
    EXPECT_FALSE(net.IsDeparting(kLocal));
    EXPECT_FALSE(net.IsDeparting(kPeer));
    if (!c.departs) {
        playTo(60);
        EXPECT_TRUE(net.IsLobbyMember(kThird)) << "an honest player stays in the game";
        EXPECT_EQ(Entries(kThirdSlot, kActionParameter).size(), 1u) << "and his input applies";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DepartureWords,
    ::testing::Values(DepartureWordCase{"APeerNamesAPlayerStillInTheLobby", false, kThirdSlot, false, false},
                      DepartureWordCase{"APeerNamesThisMachinesPlayer", false, kLocalSlot, false, false},
                      DepartureWordCase{"APeerNamesAPlayerTheLobbySaysLeft", false, kThirdSlot, true, true},
                      DepartureWordCase{"APlayerTellsHisOwnDeparture", true, kThirdSlot, false, true},
                      DepartureWordCase{"APlayerNamesAnother", true, uint8_t(kPeerSlot), false, false}),
    [](const ::testing::TestParamInfo<DepartureWordCase>& info) { return std::string(info.param.name); });

// A survivor's word that came before the lobby's is heard once the lobby's
// comes: he need not say it again for the agreement to end.
TEST_F(ThirdGoesSilent, AWordThatCameBeforeTheLobbysIsHeardOnceItComes) {
    // Back in the lobby: his leaving has not reached this machine yet.
    EnterGame({kLocal, kPeer, kThird});
    for (uint32_t f = kStartFrameLead + 1; f <= 9; f += 2)
        PeerSends(Record(kThirdSlot, f), &third);
    RunTo(11);
    EXPECT_FALSE(Frame());
    PeerSends(ThirdDepartureWord(1, 9));
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(net.IsDeparting(kThird)) << "not yet";
    NetInterfaceProbe::LeaveLobby(net, kThird);
    uint32_t last = 0;
    for (int pass = 0; pass < 60 && !net.GetDepartureFrame(kThird, &last) && net.IsLobbyMember(kThird); ++pass)
        Frame();
    EXPECT_TRUE(net.GetDepartureFrame(kThird, &last) || !net.IsLobbyMember(kThird)) << "agreed without a word again";
}

// A lag stamp beyond the bound counts as the bound.
TEST_F(OneMachine, APeersLagStampIsHeldToItsBound) {
    const struct {
        int8_t sent;
        int32_t taken;
    } stamps[] = {{127, 100}, {-128, -100}, {101, 100}, {-100, -100}, {55, 55}};
    for (const auto& stamp : stamps) {
        peerCustom[NextOddFrame() + 2] = Record(kPeerSlot, NextOddFrame() + 2, stamp.sent);
        const uint32_t frame = NextOddFrame() + 2;
        RunTo(frame + 1);
        const std::vector<CQueuedAction> axes = Entries(kPeerSlot, kActionAxis);
        ASSERT_FALSE(axes.empty());
        EXPECT_EQ(axes[0].lagStamp, stamp.taken) << int(stamp.sent);
        RunTo(frame + 4);
    }
}

// Every thirty frames the peers tell one another the whole state hash of a
// frame; one that differs from this machine's is told once, with its frame.
TEST_F(OneMachine, AStateHashThatDiffersFromAPeersIsFoundWithItsFrame) {
    RunTo(kFrameHashInterval);
    sync.NoteFrameHash(kFrameHashInterval, 0x0123456789ABCDEFull);
    sync.NoteFrameHash(kFrameHashInterval + 1, 0x77);  // not a frame of the exchange
    Frame();
    // Sent in two parts beside the records.
    std::vector<CActionRecord> hashParts;
    for (const CActionRecord& record : SentToPeer())
        if (record.Slot() == kFrameHashSlot)
            hashParts.push_back(record);
    ASSERT_EQ(hashParts.size(), 2u);
    EXPECT_EQ(ReadLittleU32(hashParts[0].bytes + 4) | uint64_t(ReadLittleU32(hashParts[1].bytes + 4)) << 32,
              0x0123456789ABCDEFull);
    EXPECT_EQ(hashParts[0].Frame(), kFrameHashInterval);

    struct Told {
        const char* name;
        OfflineStore* from;
        uint32_t frame;
        std::vector<uint8_t> parts;  // which halves come
        uint64_t hash;
        bool differs;
    };
    const uint64_t own = 0x0123456789ABCDEFull;
    const Told told[] = {
        {"only the low half of another", &peer, kFrameHashInterval, {0}, own ^ 1, false},
        {"the same hash", &peer, kFrameHashInterval, {0, 1}, own, false},
        {"another of a frame not in the exchange", &peer, kFrameHashInterval + 2, {0, 1}, own ^ 1, false},
        {"another from one who plays no player", &third, kFrameHashInterval, {0, 1}, own ^ 1, false},
        {"another in the high half only", &peer, kFrameHashInterval, {0, 1}, own ^ (1ull << 63), true},
    };
    for (const Told& t : told) {
        for (uint8_t part : t.parts) {
            CActionRecord record{};
            record.bytes[0] = kFrameHashSlot;
            record.bytes[1] = part;
            WriteLittleU32(record.bytes + 4, uint32_t(t.hash >> (32 * part)));
            record.SetFrame(t.frame);
            PeerSends(record, t.from);
        }
        Frame();
        uint32_t frame = 0, player = 0;
        ASSERT_EQ(sync.TakeHashMismatch(&frame, &player), t.differs) << t.name;
        if (t.differs) {
            EXPECT_EQ(frame, kFrameHashInterval);
            EXPECT_EQ(player, kPeerSlot);
        }
    }
    EXPECT_FALSE(sync.TakeHashMismatch(nullptr, nullptr)) << "told once";
}

// Of three players, the one whose hash no other shares leaves, as with the
// sync check; a missing hash is waited for until the next exchange.
TEST_F(OneMachine, AHashDifferenceIsDecidedByTheMajorityOnceTheHashesAreIn) {
    game.players[kThirdSlot] = kThird;
    EnterGame({kLocal, kPeer, kThird});
    constexpr uint64_t kOwn = 0xAAAA, kOther = 0xBBBB;
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint64_t>> told;  // slot, hash of frame 30
        bool decided;   // before the next exchange
        bool outvoted;
    } cases[] = {
        {"the peer differs, the third agrees", {{kPeerSlot, kOther}, {kThirdSlot, kOwn}}, true, false},
        {"both others share another hash", {{kPeerSlot, kOther}, {kThirdSlot, kOther}}, true, true},
        {"each has his own", {{kPeerSlot, kOther}, {kThirdSlot, kOther + 1}}, true, true},
        {"the third's hash does not come", {{kPeerSlot, kOther}}, false, true},
    };
    for (const auto& c : cases) {
        sync.ResetActionSync();
        sync.NoteFrameHash(kFrameHashInterval, kOwn);
        for (const auto& [slot, hash] : c.told)
            ActionSyncProbe::PeerHash(sync, slot, kFrameHashInterval, hash);
        bool outvoted = false;
        uint32_t frame = 0;
        EXPECT_EQ(sync.TakeHashMismatch(&frame, nullptr, &outvoted), c.decided) << c.name;
        if (!c.decided) {
            sync.NoteFrameHash(2 * kFrameHashInterval, kOwn);
            EXPECT_TRUE(sync.TakeHashMismatch(&frame, nullptr, &outvoted)) << c.name << ": at the next exchange";
        }
        EXPECT_EQ(frame, kFrameHashInterval) << c.name;
        EXPECT_EQ(outvoted, c.outvoted) << c.name;
    }
}

TEST_F(OneMachine, RecordsThatNoPeerCouldHaveSentAreDropped) {
    RunTo(9);
    // The peer claims this machine's slot for frame 13 before this machine sends its own.
    CActionRecord forged = Record(kLocalSlot, 13);
    forged.bytes[3] = kRecordButtonDash;
    PeerSends(forged);
    // A frame too far ahead, an even frame, and one just in reach.
    CActionRecord far = Record(kPeerSlot, 9 + kMaxRecordFramesAhead + 2);
    CActionRecord even = Record(kPeerSlot, 14);
    CActionRecord reach = Record(kPeerSlot, 9 + kMaxRecordFramesAhead);
    far.bytes[3] = kRecordButtonSkip;
    even.bytes[3] = kRecordButtonDash;
    reach.bytes[3] = kRecordButtonSpeedUpText;
    for (const CActionRecord& record : {far, even, reach})
        PeerSends(record);
    peerFrames.insert(reach.Frame());
    ASSERT_TRUE(Frame({Presence(), Button(kButtonShoot)}));  // 9: this machine's input for 13

    std::map<uint32_t, std::vector<uint32_t>> peerButtons, localButtons;
    while (game.frame <= far.Frame() + 1) {
        ASSERT_TRUE(Frame());
        for (const CQueuedAction& button : Entries(kPeerSlot, kActionButton))
            peerButtons[game.frame - 1].push_back(button.subKind);
        for (const CQueuedAction& button : Local(kActionButton))
            localButtons[game.frame - 1].push_back(button.subKind);
    }
    EXPECT_EQ(localButtons, (std::map<uint32_t, std::vector<uint32_t>>{{13, {kButtonShoot}}, {14, {kButtonShoot}}}))
        << "this machine's own input, not the forged one";
    const uint32_t r = reach.Frame();
    EXPECT_EQ(peerButtons, (std::map<uint32_t, std::vector<uint32_t>>{{r, {kButtonSpeedUpText}},
                                                                      {r + 1, {kButtonSpeedUpText}}}))
        << "only the record in reach: not the far one, not the even frame";
}

// The queue keeps its entries: once a game has run a while, a frame's input
// queued, its records unpacked, consumed, folded and sent take no heap block.
TEST_F(OneMachine, ASteadyGameTakesNoHeapBlockForItsEntries) {
    if (!AllocationProbe::Available())
        GTEST_SKIP() << "no allocation hook without the address sanitizer";
    peerAhead = 4;
    const std::vector<CQueuedAction> input = {Presence(), Axis(kAxisVerticalAbove, 700), Axis(kAxisHorizontalBelow, -300),
                                              Button(kButtonShoot), Button(kButtonDash), Parameter(9)};
    RunTo(40);
    for (uint32_t f = 0; f < 2 * kMaxFrameLead; ++f)
        ASSERT_TRUE(Frame(input));  // the lists reach their size
    long queueBlocks = 0;
    for (uint32_t f = 0; f < 60; ++f) {
        PeerSendsAhead();
        net.UpdateNetwork(false);
        {
            AllocationProbe probe;
            sync.Step();
            for (const CQueuedAction& action : input)
                sync.QueueAction(action);
            ASSERT_TRUE(sync.IsFrameReady());
            sync.ResetIteration();
            while (sync.NextAction()) {
            }
            queueBlocks += probe.Count();
        }
        game.frame++;
        sync.SendLocalInput();
        world.Advance();
    }
    EXPECT_EQ(queueBlocks, 0);
}

TEST_F(OneMachine, AFloodOfRecordsLeavesAtMostTheSpareCapInStore) {
    game.playing = false;  // outside play records are unpacked and let go unchecked
    CActionRecord record = Record(kPeerSlot, 21);
    record.bytes[3] = kRecordButtonShoot | kRecordButtonDash | kRecordButtonSkip;
    for (int32_t i = 0; i < kMaxSpareEntries / 4; ++i)
        PeerSends(record);
    Frame();
    EXPECT_EQ(sync.GetReceivedCount(), 0);
    EXPECT_EQ(sync.GetSpareCount(), kMaxSpareEntries) << "six entries a record, the surplus freed";
}

TEST_F(OneMachine, AnEntryAListCannotHoldIsNeitherReadNorLost) {
    game.multiplayer = false;
    game.frame = 1;
    CActionSync fresh{net, game, clock};  // its lists have no block yet
    SetPtrArrayRealloc([](void*, size_t) -> void* { return nullptr; });
    fresh.Step();
    fresh.QueueAction(Button(kButtonShoot));
    SetPtrArrayRealloc(nullptr);
    EXPECT_EQ(fresh.GetFrameCount(), 0);
    EXPECT_EQ(fresh.GetSpareCount(), 0) << "neither list could grow: the entry was freed";
    fresh.QueueAction(Button(kButtonDash));
    fresh.ResetIteration();
    const CQueuedAction* action = fresh.NextAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->subKind, kButtonDash);
    EXPECT_EQ(fresh.NextAction(), nullptr);
}

TEST(LockstepRecovery, ASingleLostUnreliableRecordComesAgainThroughTheResendListAtTheLargestLead) {
    TempDir folders;
    SetEngineFolders(folders.path(), folders.path());
    LockstepSimulation sim(2, 3);
    ASSERT_TRUE(sim.StartGame());
    for (auto& peer : sim.peers) {
        ActionSyncProbe::Lead(peer->sync) = kMaxFrameLead;
        ActionSyncProbe::Cooldown(peer->sync) = 100000;  // held at the largest lead
    }
    ASSERT_TRUE(sim.RunFrames(100, 1000));
    const uint64_t a = sim.peers[0]->store.GetUserId(), b = sim.peers[1]->store.GetUserId();
    sim.world.DropNextUnreliable(a, b);
    const uint32_t stallsBefore = sim.peers[1]->stalledPasses;
    ASSERT_TRUE(sim.RunFrames(200, 3000)) << "the lost record never came again";
    EXPECT_GT(sim.peers[1]->stalledPasses, stallsBefore) << "the machine that lost it waited for it";
    EXPECT_EQ(sim.world.GetPacketFigures().lost, 1u);
    for (size_t f = 0; f < 200; ++f)
        ASSERT_EQ(sim.peers[0]->digests[f], sim.peers[1]->digests[f]) << f;
    EXPECT_EQ(sim.peers[1]->wrongInput, "");
}

}  // namespace
