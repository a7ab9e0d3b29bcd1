// One logical frame of the built-in multiplayer arena with eight players in a
// fight, headless in one process: the real program (manual clock) plays
// "Skirmish/Crossing"; once it runs, seven more players join the local one,
// each with a team of his own and a unit at his start. Every unit takes score
// multipliers until its bonus gives a full swarm (one back after a loss too),
// and the level's time is stopped, as a script does, so the swarms stay
// full. Every frame all eight players' input goes through the lockstep queue,
// as the sampler's does: each steers into and round the crossing and presses
// dash and shoot on and off, so that the swarms meet there and their contacts
// between teams (the multiplayer-only rules) are in the frames timed.
// Reported: microseconds per frame (the queue's step, the input, the play
// state's frame and the physics step) against the goal of well under 1 ms on
// one core, per unit, the units and drones at the start and end of the timing
// and the fewest units of any timed frame, the contacts between teams, the
// reference of what the game draws (its whole pass, the renderer's frame on
// the null device included, on paused frames), and the heap allocations of
// the timed frames beside the number of input entries queued.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/thread_clock.h"
#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/play_frames.h"
#include "bench/bench_size.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_engine.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "online/action_sync.h"
#include "tests/support/arena_players.h"

namespace {

constexpr const char* kLevel = "Skirmish/Crossing";
constexpr int32_t kPlayers = 8;
// Frames of play before the timing: the units reach the crossing and fight.
const int32_t kWarmUpFrames = BenchSize(900, 5);
const int32_t kFrames = BenchSize(600, 5);
constexpr int32_t kFullSwarm = 118;         // a unit's drones once its bonus has grown all the way
constexpr float kSwirl = 0.8f;  // of the steering round the centre, against 1 inwards
constexpr double kGoalUs = 1000.0;

struct Figures {
    bool measured = false;
    double running = 0.0;  // us per play-state frame
    double drawn = 0.0;    // us per whole game pass on a paused frame: what the game draws
    long allocations = 0;  // in the timed running frames
    long inputs = 0;       // entries queued in them
    int32_t units = 0, drones = 0;        // at the start of the timing
    int32_t endUnits = 0, endDrones = 0;  // at its end
    int32_t fewestUnits = 0;              // in any timed frame
    uint32_t unitDrone = 0, droneDrone = 0, frags = 0;  // contacts and losses in the timed frames
};
Figures g_figures;
uint32_t g_joinedAt = 0;  // the frame at which the seven joined; 0 not yet

int32_t CountDrones(const CPlaystate& play) {
    int32_t drones = 0;
    for (int32_t i = 0; i < play.units.GetCount(); ++i)
        drones += play.units.Get<CKeltoUnit>(i)->droneGroup->drones.GetCount();
    return drones;
}

// One frame's input of every player with a unit, queued as the sampler
// queues the local player's: both axes towards the crossing, where the
// swarms meet, and dash and shoot held and let go in runs of their own
// length per player. Returns the entries queued.
long QueueEveryonesInput(CPlaystate& play) {
    long queued = 0;
    const uint32_t frame = play.frameNumber;
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        const CKeltoUnit* unit = play.units.Get<CKeltoUnit>(i);
        const uint32_t id = uint32_t(unit->playerId);
        // Inwards and round the centre, half of them each way, so that the
        // units slide along what stands in their way and never stand still
        // (a unit that stands lets its swarm fall idle).
        const float px = unit->body->position.x, py = unit->body->position.y;
        const float length = std::max(1.0f, std::sqrt(px * px + py * py));
        const float turn = id % 2 == 0 ? kSwirl : -kSwirl;
        const float dx = (-px - turn * py) / length, dy = (-py + turn * px) / length;
        const float norm = std::max(1e-3f, std::sqrt(dx * dx + dy * dy));
        const int32_t x = int32_t(1000.0f * dx / norm), y = int32_t(1000.0f * dy / norm);
        g_ActionSync->QueueAction(
            CQueuedAction{kActionAxis, x > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow, x, id, 0, 0});
        g_ActionSync->QueueAction(
            CQueuedAction{kActionAxis, y > 0 ? kAxisVerticalAbove : kAxisVerticalBelow, y, id, 0, 0});
        queued += 2;
        if ((frame + 5 * id) / (3 + id) % 4 == 0) {
            g_ActionSync->QueueAction(CQueuedAction{kActionButton, kButtonDash, 0, id, 0, 0});
            queued++;
        }
        if ((frame + 3 * id) / (5 + id) % 2 == 0) {
            g_ActionSync->QueueAction(CQueuedAction{kActionButton, kButtonShoot, 0, id, 0, 0});
            queued++;
        }
    }
    return queued;
}

// Frames as the game's loop runs them for the play state: the queue's step,
// the players' input, the state's frame and the engine's physics step, which
// moves the bodies. Microseconds per frame.
double PlayFramesWithInput(CPlaystate& play, int32_t frames, long* allocations, long* inputs) {
    const long before = Allocations();
    long queued = 0;
    int32_t fewest = play.units.GetCount();
    const auto start = ThreadClock::now();
    for (int32_t i = 0; i < frames; ++i) {
        ClearFrameOutput();
        g_ActionSync->Step();
        queued += QueueEveryonesInput(play);
        KeepArenaSwarmsFull(play, kPlayers, kFullSwarm);
        if (g_PlayerList)
            g_PlayerList->Update();
        play.RunFrame();
        g_Engine->physics->Step();
        fewest = std::min(fewest, play.units.GetCount());
    }
    const double us =
        std::chrono::duration<double, std::micro>(ThreadClock::now() - start).count() / frames;
    if (allocations)
        *allocations = Allocations() - before;
    if (inputs)
        *inputs = queued;
    g_figures.fewestUnits = fewest;
    return us;
}

void Measure(uint32_t, uint32_t) {
    CPlaystate* play = g_Playstate;
    if (g_figures.measured || !play || play->phase != kPhaseRunning) {
        if (g_Engine && !g_figures.measured && play && play->phase > kPhaseRunning && play->phase != kPhaseReset)
            g_Engine->quit = 1;  // the level ended before it could be measured
        return;
    }
    if (!play->FindUnitByPlayer(0))
        play->RequestUnitSpawn(0, 1, 0, 1, nullptr, 0, 0);
    if (g_joinedAt == 0 && g_PlayerList) {
        JoinArenaPlayers(*play, kPlayers);
        for (int32_t id = 1; id < kPlayers; ++id)
            play->SpawnUnit(id, 1, 0, 0, nullptr, 0);
        g_joinedAt = play->frameNumber;
    }
    if (!g_ActionSync)
        return;
    PlayFramesWithInput(*play, kWarmUpFrames, nullptr, nullptr);
    g_figures.measured = true;
    g_figures.units = play->units.GetCount();
    g_figures.drones = CountDrones(*play);
    const CPlaystate::MultiplayerRuleCounts before = play->ruleCounts;
    g_figures.running = PlayFramesWithInput(*play, kFrames, &g_figures.allocations, &g_figures.inputs);
    g_figures.unitDrone = play->ruleCounts.unitDroneContacts - before.unitDroneContacts;
    g_figures.droneDrone = play->ruleCounts.droneDroneContacts - before.droneDroneContacts;
    g_figures.frags = play->ruleCounts.frags - before.frags;
    g_figures.endUnits = play->units.GetCount();
    g_figures.endDrones = CountDrones(*play);
    play->Pause();
    g_figures.drawn = TimeGamePasses(kFrames);
    play->Resume();
    g_Engine->quit = 1;
}

}  // namespace

int main() {
    bool ran = false;
    {
        BenchHome home;
        ScopedEnv level("KELTO_PLAY_LEVEL", kLevel);
        ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
        ScopedEnv hashLog("KELTO_HASH_LOG", "");
        ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "20000");
        ran = RunBenchProgram(Measure) == 0 && g_figures.measured;
    }
    if (!ran) {
        std::printf("%s: the program could not play it (is kelto.rcf built?)\n", kLevel);
        return 1;
    }
    const Figures& f = g_figures;
    std::printf("play-state frame of %s, a fight of %d players (%d units, %d drones; full swarms %d): %.1f us (goal "
                "well under %.0f us)\n",
                kLevel, kPlayers, f.units, f.drones, kPlayers * kFullSwarm, f.running, kGoalUs);
    std::printf("  per unit: %.1f us; at the end %d units, %d drones; fewest units in a frame %d\n",
                f.units > 0 ? f.running / f.units : 0.0, f.endUnits, f.endDrones, f.fewestUnits);
    std::printf("  reference, what the game draws (its whole pass on a paused frame): %.1f us; ratio %.2f\n", f.drawn,
                f.drawn > 0.0 ? f.running / f.drawn : 0.0);
    std::printf("  between teams in %d frames: unit-drone contacts %u, drone-drone contacts %u, units lost %u\n",
                kFrames, f.unitDrone, f.droneDrone, f.frags);
    std::printf("  heap allocations (every thread, new and malloc): %ld, with %ld input entries queued\n",
                f.allocations, f.inputs);
    return 0;
}
