// Several machines of one game over a lossy network: every machine must apply
// the same inputs on every frame, run every frame with the same lead, and give
// every player's input to the frame it was meant for.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/folders.h"
#include "tests/support/lockstep_simulation.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks frames 0 .. frames - 1 of a finished run.
void ExpectLockstep(LockstepSimulation& sim, uint32_t frames) {
    const LockstepPeer& first = *sim.peers[0];
    for (size_t p = 0; p < sim.peers.size(); ++p) {
        const LockstepPeer& peer = *sim.peers[p];
        ASSERT_GE(peer.digests.size(), frames);
        EXPECT_EQ(peer.wrongInput, "") << "machine " << p;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            ASSERT_EQ(peer.digests[frame], first.digests[frame]) << "machine " << p << " frame " << frame;
            ASSERT_EQ(peer.leads[frame], first.leads[frame]) << "machine " << p << " frame " << frame;
        }
    }
    // Once input flows, every frame holds one record of every player: at least
    // an axis pair and a parameter each.
    uint32_t framesWithInput = 0;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        if (first.entryCounts[frame] == 0)
            continue;
        framesWithInput++;
        ASSERT_GE(first.entryCounts[frame], 3 * sim.peers.size()) << "frame " << frame;
    }
    EXPECT_GT(framesWithInput, frames - 10);
}

struct Network {
    const char* name;
    OfflineLinkConditions link;
};

struct Case {
    int players;
    uint64_t seed;
    Network network;
    uint32_t frames;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.players << " players, seed " << c.seed << ", " << c.network.name << " network, " << c.frames << " frames";
}

class LockstepProperty : public ::testing::TestWithParam<Case> {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }
};

TEST_P(LockstepProperty, EveryMachineAppliesTheSameInputOnEveryFrame) {
    const Case& c = GetParam();
    LockstepSimulation sim(c.players, c.seed, c.network.link);
    ASSERT_TRUE(sim.StartGame());
    ASSERT_TRUE(sim.RunFrames(c.frames, c.frames * 30)) << "the game stopped moving";
    ExpectLockstep(sim, c.frames);
    const auto figures = sim.world.GetPacketFigures();
    if (c.network.link.loss > 0) {
        EXPECT_GT(figures.lost, 0u);
    }
}

OfflineLinkConditions Link(uint32_t delay, uint32_t jitter, double loss, double duplicate, double reorder) {
    OfflineLinkConditions link;
    link.delay = delay;
    link.jitter = jitter;
    link.loss = loss;
    link.duplicate = duplicate;
    link.reorder = reorder;
    return link;
}

const Network kPerfect{"perfect", Link(0, 0, 0, 0, 0)};
const Network kLan{"lan", Link(1, 1, 0.02, 0.01, 0.01)};
const Network kRough{"rough", Link(2, 4, 0.15, 0.1, 0.1)};
const Network kAwful{"awful", Link(4, 8, 0.35, 0.2, 0.2)};

INSTANTIATE_TEST_SUITE_P(Networks, LockstepProperty,
                         ::testing::Values(Case{2, 1, kPerfect, 3000}, Case{2, 2, kRough, 3000},
                                           Case{3, 3, kLan, 3000}, Case{4, 4, kRough, 2000},
                                           Case{5, 5, kAwful, 2000}, Case{6, 6, kLan, 1500},
                                           Case{8, 7, kRough, 1200}, Case{8, 8, kAwful, 1200}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.players) + "Players" + info.param.network.name +
                                    "Seed" + std::to_string(info.param.seed);
                         });

struct UdpCase {
    int players;
    uint64_t seed;
    const char* network;
    LinkImpairment impairment;
    uint32_t frames;
};

void PrintTo(const UdpCase& c, std::ostream* out) {
    *out << c.players << " players on real sockets, seed " << c.seed << ", " << c.network << " network";
}

class LockstepOverUdp : public ::testing::TestWithParam<UdpCase> {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }
};

// The same property with the local store's transport carrying the packets
// between real sockets: the timing is the machine's, the outcome must not be.
TEST_P(LockstepOverUdp, EveryMachineAppliesTheSameInputOnEveryFrame) {
    const UdpCase& c = GetParam();
    LockstepSimulation sim(c.players, c.seed, c.impairment);
    ASSERT_TRUE(sim.opened);
    ASSERT_TRUE(sim.StartGame());
    ASSERT_TRUE(sim.RunFrames(c.frames, c.frames * 40)) << "the game stopped moving";
    ExpectLockstep(sim, c.frames);
    for (auto& peer : sim.peers) {
        EXPECT_EQ(peer->net.GetSessionPlayerCount(), c.players) << "nobody was dropped";
        if (c.impairment.loss > 0) {
            EXPECT_GT(static_cast<UdpOfflineStore&>(peer->store).transport.GetFigures().lost, 0u);
        }
    }
}

LinkImpairment Impair(uint32_t loss, uint32_t delay, uint32_t jitter, uint32_t dup, uint32_t reorder) {
    LinkImpairment link;
    link.loss = loss;
    link.delay = delay;
    link.jitter = jitter;
    link.duplicate = dup;
    link.reorder = reorder;
    return link;
}

INSTANTIATE_TEST_SUITE_P(Networks, LockstepOverUdp,
                         ::testing::Values(UdpCase{2, 21, "rough", Impair(20, 30, 10, 5, 10), 300},
                                           UdpCase{4, 22, "rough", Impair(20, 30, 10, 5, 10), 300},
                                           UdpCase{4, 23, "clean", Impair(0, 0, 0, 0, 0), 300}),
                         [](const ::testing::TestParamInfo<UdpCase>& info) {
                             return std::to_string(info.param.players) + "Players" + info.param.network;
                         });

// A member who plays his part but also, every pass, claims fragments of
// reliable packets he never completes, on every channel, and tells one
// machine that another player departed: the honest machines keep every
// player, hold what his claims cost within its bound and play on alike.
TEST(LockstepHostileMemberOverUdp, FloodsAndForgedDeparturesChangeNothing) {
    TempDir folders;
    SetEngineFolders(folders.path(), folders.path());
    LockstepSimulation sim(3, 31, Impair(0, 0, 0, 0, 0));
    ASSERT_TRUE(sim.opened);
    ASSERT_TRUE(sim.StartGame());
    const auto transport = [&](size_t peer) -> UdpTransport& {
        return static_cast<UdpOfflineStore&>(sim.peers[peer]->store).transport;
    };
    UdpTransport& hostile = transport(2);
    const uint64_t victim = sim.peers[1]->store.GetUserId();
    uint32_t victimSlot = kMaxPlayerSlots;
    for (const auto& [slot, id] : sim.peers[0]->game.players)
        victimSlot = id == victim ? slot : victimSlot;
    ASSERT_LT(victimSlot, kMaxPlayerSlots);
    const std::vector<uint8_t> claim(48, 0xEE);
    uint32_t sequence = 500;  // far ahead of his own packets, inside the window
    const uint32_t frames = 200;
    for (uint32_t pass = 0; pass < frames * 40 && sim.peers[0]->game.frame < frames; ++pass) {
        for (size_t target = 0; target < 2; ++target) {
            DatagramHeader header;
            header.kind = DatagramKind::Reliable;
            header.sender = hostile.LocalUser();
            header.fragmentCount = kMaxFragmentCount;
            header.fragmentIndex = kMaxFragmentCount - 1;
            header.payloadLength = uint16_t(claim.size());
            uint8_t datagram[kMaxDatagramSize];
            for (uint32_t channel = 0; channel < kMaxChannels; ++channel) {
                header.channel = channel;
                header.sequence = sequence;
                header.oldest = 0;
                const size_t size = WriteDatagram(header, claim.data(), datagram);
                // Sealed as his own: he is a member, with the keys of his links.
                ASSERT_TRUE(hostile.SealAsSent(transport(target).LocalUser(), datagram, size));
                transport(target).Inject(hostile.Port(), datagram, size);
            }
        }
        sequence = sequence < 1000 ? sequence + 1 : 500;
        if (pass % 50 == 10) {
            CActionRecord word{};
            word.bytes[0] = kDepartureReportSlot;
            word.bytes[1] = uint8_t(victimSlot);
            word.bytes[2] = 1;
            word.SetFrame(sim.peers[0]->game.frame);
            sim.peers[2]->store.SendPacket(sim.peers[0]->store.GetUserId(), word.bytes, CActionRecord::kSize,
                                           StoreSendType::Reliable, 0);
        }
        sim.Pass();
    }
    ASSERT_TRUE(sim.RunFrames(frames, frames * 40)) << "the game stopped moving";
    ExpectLockstep(sim, frames);
    for (size_t target = 0; target < 2; ++target) {
        EXPECT_EQ(sim.peers[target]->net.GetSessionPlayerCount(), 3) << "nobody was dropped";
        EXPECT_FALSE(sim.peers[target]->net.IsDeparting(victim));
        EXPECT_LE(transport(target).AssemblyBytes(hostile.LocalUser()), UdpTransport::kMaxBufferedBytes);
        EXPECT_GT(transport(target).GetFigures().overflow, 0u) << "his claims reached the bound";
    }
}

// A member who sends one machine other records than another parts their
// states: the hashes they exchange tell both, naming the same frame.
TEST(LockstepEquivocation, BothMachinesTheLiarPartedFindItOnTheSameFrame) {
    TempDir folders;
    SetEngineFolders(folders.path(), folders.path());
    LockstepSimulation sim(3, 41);
    sim.exchangeHashes = true;
    ASSERT_TRUE(sim.StartGame());
    LockstepPeer& liar = *sim.peers[2];
    liar.left = true;  // played by the test from here on
    uint32_t liarSlot = kMaxPlayerSlots;
    for (const auto& [slot, id] : liar.game.players)
        liarSlot = id == liar.store.GetUserId() ? slot : liarSlot;
    ASSERT_LT(liarSlot, kMaxPlayerSlots);
    uint32_t nextFrame = kStartFrameLead + 1;
    bool found[2] = {};
    uint32_t foundFrame[2] = {};
    for (int pass = 0; pass < 2000 && !(found[0] && found[1]); ++pass) {
        const uint32_t reach = std::min(sim.peers[0]->game.frame, sim.peers[1]->game.frame) + 4;
        for (; nextFrame <= reach; nextFrame += 2)
            for (size_t target = 0; target < 2; ++target) {
                CActionRecord record{};
                record.bytes[0] = uint8_t(liarSlot);
                record.SetParameter(uint32_t(target + 1));  // another input for each
                record.SetFrame(nextFrame);
                liar.store.SendPacket(sim.peers[target]->store.GetUserId(), record.bytes, CActionRecord::kSize,
                                      StoreSendType::Reliable, 0);
            }
        sim.Pass();
        for (size_t target = 0; target < 2; ++target)
            if (!found[target])
                found[target] = sim.peers[target]->sync.TakeHashMismatch(&foundFrame[target], nullptr);
    }
    ASSERT_TRUE(found[0] && found[1]) << "both parted machines found it";
    EXPECT_EQ(foundFrame[0], foundFrame[1]);
    EXPECT_EQ(foundFrame[0], kFrameHashInterval) << "at the first exchange after they parted";
}

}  // namespace

namespace {

// A player who stays in the lobby but sends nothing is charged every frame,
// whatever lobby events come meanwhile, and dropped after 600 charged frames,
// so the others do not wait for ever.
TEST(LockstepSilentMember, IsChargedAcrossLobbyEventsAndDropped) {
    TempDir folders;
    SetEngineFolders(folders.path(), folders.path());
    LockstepSimulation sim(3, 9);
    ASSERT_TRUE(sim.StartGame());
    ASSERT_TRUE(sim.RunFrames(20, 600));
    LockstepPeer& host = *sim.peers[0];
    LockstepPeer& busy = *sim.peers[1];
    const uint64_t silent = sim.peers[2]->store.GetUserId();
    const uint64_t lobby = host.net.GetLobbyInfo()->lobbyId;
    int32_t stalls = 0;
    int32_t mostStalls = 0;
    int passes = 0;
    while (host.net.IsLobbyMember(silent, &stalls) && passes < 2000) {
        mostStalls = std::max(mostStalls, stalls);
        // Every pass brings the others a lobby event, which re-reads the members.
        busy.store.SetLobbyMemberData(lobby, "ready", passes % 2 ? "1" : "0");
        for (LockstepPeer* peer : {&host, &busy}) {
            peer->net.UpdateNetwork(false);
            peer->sync.Step();
            if (peer->sync.IsFrameReady())
                peer->game.frame++;
            peer->sync.SendLocalInput();
        }
        sim.world.Advance();
        sim.clock.Advance(17 * 1000000);
        passes++;
    }
    EXPECT_GE(mostStalls, 600);
    EXPECT_FALSE(host.net.IsLobbyMember(silent)) << "still waited for after " << passes << " passes";
    EXPECT_EQ(host.net.GetSessionPlayerCount(), 2);
}

// A member who joins and never sends a record, his machine still in the
// lobby: every survivor drops him after the same last input and plays on.
class LockstepSilentFromTheStart : public ::testing::TestWithParam<int> {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }
};

TEST_P(LockstepSilentFromTheStart, IsDroppedOnTheSameFrameByEverySurvivor) {
    const int players = GetParam();
    LockstepSimulation sim(players, 23);
    sim.exchangeHashes = true;
    ASSERT_TRUE(sim.StartGame());
    LockstepPeer& silent = *sim.peers.back();
    const uint64_t silentId = silent.store.GetUserId();
    silent.left = true;  // runs no frame, sends nothing, stays in the lobby
    // Ten seconds of stall, an agreement, and frames beyond.
    ASSERT_TRUE(sim.RunFrames(200, 3000)) << "the survivors went on";
    const LockstepPeer& first = *sim.peers[0];
    for (size_t p = 0; p + 1 < sim.peers.size(); ++p) {
        const LockstepPeer& peer = *sim.peers[p];
        EXPECT_FALSE(peer.net.IsLobbyMember(silentId)) << "machine " << p;
        EXPECT_EQ(peer.net.GetSessionPlayerCount(), players - 1);
        EXPECT_EQ(peer.wrongInput, "");
        EXPECT_GE(peer.stalledPasses, 600u) << "waited ten seconds first";
        EXPECT_FALSE(sim.peers[p]->sync.TakeHashMismatch(nullptr, nullptr)) << "the survivors' hashes agree";
        const size_t frames = std::min(peer.digests.size(), first.digests.size());
        for (size_t frame = 0; frame < frames; ++frame)
            ASSERT_EQ(peer.digests[frame], first.digests[frame]) << "machine " << p << " frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Players, LockstepSilentFromTheStart, ::testing::Values(2, 3, 8));

// A member who keeps sending his records but never a word on another's
// departure once held every machine waiting for ever: his word overdue, every
// honest machine counts him as departing too and both are dropped after the
// same last inputs everywhere.
class LockstepWithheldWords : public ::testing::TestWithParam<int> {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }
};

TEST_P(LockstepWithheldWords, TheWithholderDepartsTooOnTheSameFrameOnEveryHonestMachine) {
    const int players = GetParam();
    LockstepSimulation sim(players, 29);
    sim.exchangeHashes = true;
    ASSERT_TRUE(sim.StartGame());
    ASSERT_TRUE(sim.RunFrames(60, 3000));
    const size_t withholder = size_t(players) - 1;
    const size_t leaver = size_t(players) - 2;
    const auto user = [&](size_t peer) { return sim.peers[peer]->store.GetUserId(); };
    sim.world.SetPacketEdit(user(withholder), [](std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at + CActionRecord::kSize <= bytes.size(); at += CActionRecord::kSize)
            if (bytes[at] == kDepartureReportSlot) {
                bytes.clear();
                return;
            }
    });
    sim.Leave(leaver);
    const uint32_t target = sim.peers[0]->game.frame + 300;
    const auto honestReached = [&] {
        for (size_t p = 0; p < leaver; ++p)
            if (sim.peers[p]->game.frame < target)
                return false;
        return true;
    };
    int passes = 0;
    while (!honestReached() && passes++ < 6000)
        sim.Pass();
    ASSERT_TRUE(honestReached()) << "the honest machines went on";
    const LockstepPeer& first = *sim.peers[0];
    for (size_t p = 0; p < leaver; ++p) {
        SCOPED_TRACE(p);
        const LockstepPeer& peer = *sim.peers[p];
        EXPECT_FALSE(peer.net.IsLobbyMember(user(leaver)));
        EXPECT_FALSE(peer.net.IsLobbyMember(user(withholder))) << "counted as departing and dropped";
        EXPECT_EQ(peer.net.GetSessionPlayerCount(), players - 2);
        EXPECT_EQ(peer.wrongInput, "");
        const size_t frames = std::min(peer.digests.size(), first.digests.size());
        for (size_t frame = 0; frame < frames; ++frame)
            ASSERT_EQ(peer.digests[frame], first.digests[frame]) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Players, LockstepWithheldWords, ::testing::Values(3, 4, 8));

}  // namespace

namespace {

// A player who leaves mid-game is dropped by every survivor after the same
// last input of his, however his last records travelled: survivors tell one
// another the last frame of his they hold and pass on his records.
struct Departure {
    const char* name;
    int players;
    OfflineLinkConditions link;
    std::vector<size_t> leavers;  // their processes end on the same pass
    bool lastRecordLost = false;  // the first leaver's last record is lost on its link to machine 0
    bool whileLeadChanges = false;  // the first leaver leaves on a pass that changes its lead
    int laterLeaver = -1;         // ends once machine 0 asks the others for their frames
    // A survivor that alone holds the first leaver's last records, tells its
    // frame to machine 0 and never to machine 1, then ends.
    int reportReachesSome = -1;
    uint64_t seed = 0;  // of the network's draws and the players' input
    int tellerPasses = 20;       // passes between that survivor's telling and its end
    uint32_t slowRelayTicks = 0;  // delay of machine 0's link to machine 1 once the first leaver is gone
};

// A link that carries nothing from now on: what was sent before still arrives.
OfflineLinkConditions Cut() {
    OfflineLinkConditions link;
    link.delay = 1u << 30;
    return link;
}

void PrintTo(const Departure& c, std::ostream* out) { *out << c.name << ", seed " << c.seed; }

class LockstepDeparture : public ::testing::TestWithParam<Departure> {
protected:
    TempDir folders;
    void SetUp() override { SetEngineFolders(folders.path(), folders.path()); }
};

TEST_P(LockstepDeparture, EverySurvivorAppliesTheSameInputOnEveryFrame) {
    const Departure& c = GetParam();
    // A network that turns slow once the game runs makes the lead rise.
    LockstepSimulation sim(c.players, c.seed, c.whileLeadChanges ? OfflineLinkConditions{} : c.link);
    ASSERT_TRUE(sim.StartGame());
    ASSERT_TRUE(sim.RunFrames(60, 3000));
    const size_t first = c.leavers.front();
    const auto user = [&](size_t peer) { return sim.peers[peer]->store.GetUserId(); };
    if (c.whileLeadChanges) {
        sim.world.SetLinkConditions(c.link);
        int passes = 0;
        while (sim.peers[first]->sync.GetLeadChange() == 0 && passes++ < 3000)
            sim.Pass();
        ASSERT_NE(sim.peers[first]->sync.GetLeadChange(), 0) << "the lead never changed";
    }
    if (c.lastRecordLost) {
        // A pass that stalls sends nothing: the loss strikes the next record sent.
        const uint64_t lostBefore = sim.world.GetPacketFigures().lost;
        sim.world.DropNextUnreliable(user(first), user(0));
        int passes = 0;
        while (sim.world.GetPacketFigures().lost == lostBefore && passes++ < 100)
            sim.Pass();
        ASSERT_GT(sim.world.GetPacketFigures().lost, lostBefore);
    }
    if (c.reportReachesSome >= 0) {
        // His records of a few frames reach that survivor only.
        for (size_t other = 0; other < sim.peers.size(); ++other)
            if (other != first && int(other) != c.reportReachesSome)
                sim.world.SetLink(user(first), user(other), Cut());
        const uint32_t cutAt = sim.peers[first]->game.frame;
        int passes = 0;
        while (sim.peers[first]->game.frame < cutAt + 4 && passes++ < 500)
            sim.Pass();
        // At the smallest lead he gets only so far ahead of those who lack his records.
        ASSERT_GE(sim.peers[first]->game.frame, cutAt + 2);
        for (int pass = 0; pass < 12; ++pass)
            sim.Pass();
        sim.world.SetLink(user(size_t(c.reportReachesSome)), user(1), Cut());
    }
    for (size_t leaver : c.leavers)
        sim.Leave(leaver);
    if (c.slowRelayTicks > 0) {
        OfflineLinkConditions slow = c.link;
        slow.delay = c.slowRelayTicks;
        sim.world.SetLink(user(0), user(1), slow);
    }
    std::vector<size_t> gone = c.leavers;
    // A machine has told its frame of the first leaver: his departure is
    // being agreed there, or was agreed and applied within one pass.
    const auto toldOf = [&](size_t peer) {
        return sim.peers[peer]->net.IsDeparting(user(first)) || !sim.peers[peer]->net.IsLobbyMember(user(first));
    };
    if (c.reportReachesSome >= 0) {
        const size_t teller = size_t(c.reportReachesSome);
        int passes = 0;
        while (!toldOf(teller) && passes++ < 2000)
            sim.Pass();
        ASSERT_TRUE(toldOf(teller));
        for (int pass = 0; pass < c.tellerPasses; ++pass)
            sim.Pass();
        sim.Leave(teller);
        gone.push_back(teller);
    }
    if (c.laterLeaver >= 0) {
        int passes = 0;
        while (!toldOf(0) && passes++ < 2000)
            sim.Pass();
        ASSERT_TRUE(toldOf(0));
        sim.Leave(size_t(c.laterLeaver));
        gone.push_back(size_t(c.laterLeaver));
    }
    ASSERT_TRUE(sim.RunFrames(sim.peers[0]->game.frame + 300, 6000)) << "the survivors went on";

    std::vector<const LockstepPeer*> survivors;
    for (const auto& peer : sim.peers)
        if (!peer->left)
            survivors.push_back(peer.get());
    for (const LockstepPeer* peer : survivors) {
        EXPECT_EQ(peer->wrongInput, "");
        EXPECT_EQ(peer->net.GetSessionPlayerCount(), int32_t(survivors.size()));
        for (size_t leaver : gone)
            EXPECT_FALSE(peer->net.IsLobbyMember(user(leaver)));
        int32_t leftLines = 0;
        for (int32_t i = 0; i < peer->net.GetChatLines()->GetCount(); ++i)
            leftLines += peer->net.GetChatLines()->Get<ChatLine>(i)->text.find(" left.") != std::string::npos;
        EXPECT_EQ(leftLines, int32_t(gone.size())) << "each departure told once";
        const size_t frames = std::min(peer->digests.size(), survivors[0]->digests.size());
        for (size_t frame = 0; frame < frames; ++frame)
            ASSERT_EQ(peer->digests[frame], survivors[0]->digests[frame]) << "frame " << frame;
    }
}

OfflineLinkConditions Rough() {
    OfflineLinkConditions link;
    link.delay = 2;
    link.jitter = 4;
    link.loss = 0.15;
    link.duplicate = 0.1;
    link.reorder = 0.1;
    return link;
}

OfflineLinkConditions Slow() {
    OfflineLinkConditions link;
    link.delay = 6;
    link.jitter = 6;
    return link;
}

// Each case on networks of a few seeds: which machine holds which of the
// departed player's records, and when, is the network's draw.
std::vector<Departure> DepartureCases() {
    const Departure cases[] = {
        {"LastRecordLostOnOneLink", 3, {}, {2}, true},
        {"LastRecordLostOnOneLinkOfARoughNetwork", 4, Rough(), {3}, true},
        {"WhileTheLeadChanges", 3, Slow(), {2}, false, true},
        {"TwoAtOnce", 4, Rough(), {2, 3}},
        {"ThreeOfSixAtOnce", 6, Rough(), {2, 3, 5}},
        {"ASurvivorLeavesWhileTheOthersWaitForItsFrame", 4, Rough(), {3}, false, false, 2},
        // Long enough for its report to reach machine 0 on a rough link.
        {"ASurvivorDiesAfterItsReportReachedOnlySome", 4, Rough(), {3}, false, false, -1, 2},
        // It ends while machine 0, which heard its higher frame, is still
        // telling machine 1 so over a slow link: 1 must not settle without it.
        {.name = "ASurvivorDiesWhileItsHigherFrameIsPassedOn", .players = 4, .link = Rough(), .leavers = {3},
         .reportReachesSome = 2, .tellerPasses = 0, .slowRelayTicks = 20},
        {.name = "ASurvivorDiesSoonWhileItsHigherFrameIsPassedOn", .players = 4, .link = Rough(), .leavers = {3},
         .reportReachesSome = 2, .tellerPasses = 4, .slowRelayTicks = 12},
        // And a third goes while the others agree on the first two.
        {.name = "TwoSurvivorsDieWhileAHigherFrameIsPassedOn", .players = 5, .link = Rough(), .leavers = {4},
         .laterLeaver = 2, .reportReachesSome = 3, .tellerPasses = 0, .slowRelayTicks = 20},
    };
    std::vector<Departure> all;
    for (uint64_t seed : {17, 5, 14, 100})
        for (Departure c : cases) {
            c.seed = seed;
            all.push_back(c);
        }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, LockstepDeparture, ::testing::ValuesIn(DepartureCases()),
                         [](const ::testing::TestParamInfo<Departure>& info) {
                             return std::string(info.param.name) + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
