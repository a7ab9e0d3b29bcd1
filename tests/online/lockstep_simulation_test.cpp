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

}  // namespace
