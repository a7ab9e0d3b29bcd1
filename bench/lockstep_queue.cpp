// The lockstep input queue's cost per frame:
//   StepEightPlayersLeadSix: CActionSync::Step on each machine of an eight-player
//       game held at lead 6 over a perfect network (the simulation of the
//       tests), timed around Step alone: unpacking eight records, the scan of
//       the frames ahead, the lead check and handing the frame's entries out.
//   FoldOneFrame: SendLocalInput folding a frame's local entries (presence, two
//       axes, two buttons, a parameter) into one record.
//   UnfoldEightRecords: the unpacking of eight received records into entries.
//   SinglePlayerStep: Step of a single-player frame, the reference: what every
//       frame costs without a network.
// After the runs each time is printed as a share of one 16.667 ms frame and
// as a ratio of the single-player step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/thread_clock.h"
#include "engine/core/folders.h"
#include "tests/support/lockstep_simulation.h"

namespace {

using Clock = ThreadClock;

CQueuedAction Entry(uint32_t kind, uint32_t subKind, int32_t value) { return {kind, subKind, value, 0, 0, 0}; }

void StepEightPlayersLeadSix(benchmark::State& state) {
    LockstepSimulation sim(8, 1);
    if (!sim.StartGame()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto& peer : sim.peers) {
        ActionSyncProbe::Lead(peer->sync) = kMaxFrameLead;
        ActionSyncProbe::Cooldown(peer->sync) = 1 << 30;
    }
    sim.RunFrames(100, 1000);
    for (auto _ : state) {
        double seconds = 0;
        for (size_t i = 0; i < sim.peers.size(); ++i) {
            LockstepPeer& peer = *sim.peers[i];
            peer.net.UpdateNetwork(false);
            const auto start = Clock::now();
            peer.sync.Step();
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
            for (const CQueuedAction& action : sim.InputOf(i, peer.game.frame))
                peer.sync.QueueAction(action);
            if (peer.sync.IsFrameReady())
                peer.game.frame++;
            peer.sync.SendLocalInput();
        }
        sim.world.Advance();
        state.SetIterationTime(seconds / double(sim.peers.size()));
    }
}
BENCHMARK(StepEightPlayersLeadSix)->UseManualTime();

// One machine with a play state of its own and no lobby game: what SendLocalInput
// folds goes nowhere, and what Step unpacks is never consumed.
struct Machine {
    OfflineStoreWorld world;
    OfflineStore store{world, 1, "bench"};
    OsManualClock clock;
    FakeOnlineGame game;
    CNetInterface net{&store, &clock, false};
    CActionSync sync{net, game, clock};
    Machine() {
        net.StartupNetwork(false);
        game.playing = true;
        game.multiplayer = true;
        game.frame = 101;
    }
};

void FoldOneFrame(benchmark::State& state) {
    Machine machine;
    const CQueuedAction frame[] = {
        Entry(kActionPresence, 0, 0),    Entry(kActionAxis, kAxisVerticalAbove, 700),
        Entry(kActionAxis, kAxisHorizontalBelow, -300), Entry(kActionButton, kButtonShoot, 0),
        Entry(kActionButton, kButtonDash, 0), Entry(kActionParameter, 5, 0),
    };
    for (auto _ : state) {
        for (const CQueuedAction& entry : frame)
            machine.sync.QueueAction(entry);
        machine.sync.SendLocalInput();
    }
}
BENCHMARK(FoldOneFrame);

void UnfoldEightRecords(benchmark::State& state) {
    Machine machine;
    NetInterfaceProbe::LobbyState(machine.net) = kLobbyJoined;
    for (uint8_t slot = 0; slot < 8; ++slot) {
        machine.game.players[slot] = 100 + slot;
        CReceivedRecord* received = new CReceivedRecord{};
        received->record.bytes[0] = slot;
        received->record.bytes[1] = 90;
        received->record.bytes[2] = uint8_t(-40);
        received->record.bytes[3] = kRecordButtonShoot | kRecordButtonSkip;
        received->record.SetFrame(103);
        received->sender = 100 + slot;
        NetInterfaceProbe::Received(machine.net).Add(received);
    }
    for (auto _ : state) {
        machine.sync.Step();
        machine.sync.ResetActionSync();
    }
}
BENCHMARK(UnfoldEightRecords);

void SinglePlayerStep(benchmark::State& state) {
    Machine machine;
    machine.game.multiplayer = false;
    for (auto _ : state) {
        machine.sync.Step();
        machine.sync.QueueAction(Entry(kActionPresence, 0, 0));
    }
}
BENCHMARK(SinglePlayerStep);

class ShareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintShares() const {
        const auto reference = nanoseconds.find("SinglePlayerStep");
        std::printf("\nper frame: share of a 16.667 ms frame, ratio of the single-player step\n");
        for (const auto& [name, ns] : nanoseconds)
            std::printf("  %-30s %9.0f ns  %8.5f%%  %6.1fx\n", (name + ":").c_str(), ns, ns / 16666667.0 * 100.0,
                        reference == nanoseconds.end() ? 0.0 : ns / reference->second);
    }

private:
    std::map<std::string, double> nanoseconds;  // time per iteration by benchmark name
};

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = (std::filesystem::temp_directory_path() / "kelto-bench-lockstep").string();
    std::filesystem::create_directories(folder);
    SetEngineFolders(folder, folder);
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintShares();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
