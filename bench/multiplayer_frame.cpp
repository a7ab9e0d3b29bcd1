// One logical frame of the built-in multiplayer arena with eight players,
// headless in one process: the real program (manual clock) plays
// "Skirmish/Crossing"; once it runs, seven more players join the local one,
// each with a unit at a start of its own, and every player's unit heads for
// the crossing with its drones, so that the units, drones and their contacts
// (the multiplayer-only rules) are in the frames timed. The local player's
// input comes through the lockstep queue as in any game; the seven others
// have no input of their own, so their units stand where they go. Reported:
// microseconds per play-state frame against the goal of well under 1 ms on
// one core, per unit, the reference of the same frames held (drawing only),
// and the heap allocations of the timed frames (which must be 0).
#include <cstdio>
#include <string>

#include "bench/allocation_count.h"
#include "bench/bench_home.h"
#include "bench/play_frames.h"
#include "bench/bench_size.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"

namespace {

constexpr const char* kLevel = "Skirmish/Crossing";
constexpr int32_t kPlayers = 8;
constexpr uint32_t kWarmUpFrames = 120;  // frames of play before the timing, the joined units' too
const int32_t kFrames = BenchSize(600, 5);
constexpr double kGoalUs = 1000.0;

struct Figures {
    bool measured = false;
    double running = 0.0;  // us per play-state frame
    double held = 0.0;     // us per held frame: drawing only
    long allocations = 0;  // in the timed running frames
    int32_t units = 0, drones = 0;
    uint32_t unitDrone = 0, droneDrone = 0;  // contacts in the timed frames
};
Figures g_figures;
uint32_t g_joinedAt = 0;  // the frame at which the seven joined; 0 not yet

// Every unit steers for the crossing, so that the swarms meet there.
void SteerToTheCrossing(CPlaystate& play) {
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        play.units.Get<CKeltoUnit>(i)->SetMoveTarget(Vec3{0.0f, 0.0f, 0.0f});
    }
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
        for (int32_t id = 1; id < kPlayers; ++id) {
            auto* record = new CPlayerRecord();
            record->playerId = uint32_t(id);
            g_PlayerList->others.Add(record);
            play->players.Add(new CPlayer(uint32_t(id), "player" + std::to_string(id + 1)));
            play->SpawnUnit(id, 1, 0, 0, nullptr, 0);
        }
        g_joinedAt = play->frameNumber;
    }
    if (play->frameNumber == g_joinedAt)
        SteerToTheCrossing(*play);
    if (play->frameNumber < g_joinedAt + kWarmUpFrames)
        return;
    g_figures.measured = true;
    g_figures.units = play->units.GetCount();
    for (int32_t i = 0; i < play->units.GetCount(); ++i)
        g_figures.drones += play->units.Get<CKeltoUnit>(i)->droneGroup->drones.GetCount();
    const CPlaystate::MultiplayerRuleCounts before = play->ruleCounts;
    g_figures.running = TimePlayFrames(*play, kFrames, &g_figures.allocations);
    g_figures.unitDrone = play->ruleCounts.unitDroneContacts - before.unitDroneContacts;
    g_figures.droneDrone = play->ruleCounts.droneDroneContacts - before.droneDroneContacts;
    play->Pause();
    g_figures.held = TimePlayFrames(*play, kFrames, nullptr);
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
    std::printf("play-state frame of %s with %d players (%d units, %d drones): %.1f us (goal well under %.0f us)\n",
                kLevel, kPlayers, f.units, f.drones, f.running, kGoalUs);
    std::printf("  per unit: %.1f us; reference, the same frames held (drawing only): %.1f us; ratio %.2f\n",
                f.units > 0 ? f.running / f.units : 0.0, f.held, f.held > 0.0 ? f.running / f.held : 0.0);
    std::printf("  contacts in %d frames: unit-drone %u, drone-drone %u; heap allocations: %ld\n", kFrames,
                f.unitDrone, f.droneDrone, f.allocations);
    return 0;
}
