// Eight full swarms fighting in the multiplayer arena, drawn by the real
// renderer: the built-in arena "Skirmish/Crossing" with seven players joined
// to the local one, each on a team of his own, every unit topped up to a full
// swarm every frame and sent into the crossing as a level's script sends a scripted
// player, round it half each way as the multiplayer benchmark steers them,
// and made invincible, as a script can, so that no unit is lost and the
// eight swarms stay in the fight. Once the swarms have met, frames are saved
// as "swarm_melee_1.png" to "swarm_melee_3.png" in the build folder, the last
// with the camera brought down close over the fight, so that a person can
// see whether drones that lie on one another show as such; each is drawn
// again without the drones, so that the pixels they account for are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/graphic_object.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/playstate.h"
#include "game/player.h"
#include "online/net_interface.h"
#include "tests/support/arena_players.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int32_t kPlayers = 8;
constexpr int32_t kFullSwarm = 118;
constexpr int32_t kMostStartPasses = 400;   // before the arena runs
// Passes after the join before each saved frame: the swarms meet at the
// crossing, then have run into one another; the last is seen close.
constexpr int32_t kMoments[] = {300, 450, 470};
constexpr float kOverviewHeight = -1100.0f;
constexpr float kCloseHeight = -250.0f;  // the camera over the last moment
constexpr float kSwirl = 0.8f;           // of the course round the centre, against 1 inwards
constexpr float kAhead = 80.0f;          // how far ahead on its course a unit is sent
// A drone's body radius (size factor 0.9 x 8): two drones closer than twice
// this overlap.
constexpr float kDroneRadius = 7.2f;

// Every unit sent towards the crossing and round it, half each way, as a
// level's script moves a scripted player: a point a little ahead on that
// course, each frame anew.
void SteerIntoTheCrossing(CPlaystate& play) {
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        CKeltoUnit* unit = play.units.Get<CKeltoUnit>(i);
        if (!unit->player)
            continue;
        unit->player->rules.scripted = 1;
        unit->player->rules.invincibility = -1;  // for good: the fight goes on with every unit
        const float px = unit->body->position.x, py = unit->body->position.y;
        const float length = std::max(1.0f, std::sqrt(px * px + py * py));
        const float turn = unit->playerId % 2 == 0 ? kSwirl : -kSwirl;
        const float dx = (-px - turn * py) / length, dy = (-py + turn * px) / length;
        const float norm = std::max(1e-3f, std::sqrt(dx * dx + dy * dy));
        unit->SetMoveTarget({px + kAhead * dx / norm, py + kAhead * dy / norm, 0.0f});
    }
}

// The midpoint of the two drones of two units that lie nearest each other;
// the crossing's centre when there are none.
Vec3 NearestMeeting(const CPlaystate& play) {
    Vec3 best = {0.0f, 0.0f, 0.0f};
    float nearest = 1e9f;
    for (int32_t u = 0; u < play.units.GetCount(); ++u)
        for (int32_t w = u + 1; w < play.units.GetCount(); ++w) {
            const NX_CPtrArray& mine = play.units.Get<CKeltoUnit>(u)->droneGroup->drones;
            const NX_CPtrArray& theirs = play.units.Get<CKeltoUnit>(w)->droneGroup->drones;
            for (int32_t i = 0; i < mine.GetCount(); ++i)
                for (int32_t k = 0; k < theirs.GetCount(); ++k) {
                    const Vec3& a = mine.Get<CDrone>(i)->renderObject->position;
                    const Vec3& b = theirs.Get<CDrone>(k)->renderObject->position;
                    const float distance = std::hypot(a.x - b.x, a.y - b.y);
                    if (distance < nearest) {
                        nearest = distance;
                        best = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0.0f};
                    }
                }
        }
    return best;
}

struct Moment {
    std::vector<uint32_t> frame, withoutDrones;
    int32_t units = 0, drones = 0;
    int32_t shown = 0;          // drones neither dead nor parked, on screen
    int32_t teamsOnScreen = 0;  // units with a drone on screen
    int32_t overlapping = 0;    // pairs of shown drones of two units closer than two radii
    float closest = 0.0f;       // the nearest such pair's distance
};

// The drones' bodies of every unit, with the unit's index, drawn ones only.
struct ShownDrone {
    Vec3 at;
    int32_t unit;
};

Moment Look(GameWindow& window, CPlaystate& play) {
    Moment moment;
    std::vector<ShownDrone> shown;
    std::vector<bool> unitOnScreen(size_t(play.units.GetCount()), false);
    for (int32_t u = 0; u < play.units.GetCount(); ++u) {
        const CDroneGroup& group = *play.units.Get<CKeltoUnit>(u)->droneGroup;
        moment.drones += group.drones.GetCount();
        for (int32_t d = 0; d < group.drones.GetCount(); ++d) {
            const CDrone& drone = *group.drones.Get<CDrone>(d);
            if (drone.state == kDroneDead || drone.state == kDroneParked)
                continue;
            int px = 0, py = 0;
            window.ToPixel(drone.renderObject->position, px, py);
            if (px < 0 || py < 0 || px >= int(kWidth) || py >= int(kHeight))
                continue;
            shown.push_back({drone.renderObject->position, u});
            unitOnScreen[size_t(u)] = true;
        }
    }
    moment.units = play.units.GetCount();
    moment.shown = int32_t(shown.size());
    moment.teamsOnScreen = int32_t(std::count(unitOnScreen.begin(), unitOnScreen.end(), true));
    moment.closest = 1e9f;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t k = i + 1; k < shown.size(); ++k) {
            if (shown[i].unit == shown[k].unit)
                continue;
            const float dx = shown[i].at.x - shown[k].at.x, dy = shown[i].at.y - shown[k].at.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            moment.closest = std::min(moment.closest, distance);
            moment.overlapping += distance < 2.0f * kDroneRadius ? 1 : 0;
        }
    moment.frame = window.Read();
    for (int32_t u = 0; u < play.units.GetCount(); ++u)
        play.units.Get<CKeltoUnit>(u)->droneGroup->drawing.object->visible = 0;
    moment.withoutDrones = window.Read();
    for (int32_t u = 0; u < play.units.GetCount(); ++u)
        play.units.Get<CKeltoUnit>(u)->droneGroup->drawing.object->visible = 1;
    return moment;
}

}  // namespace

TEST(SwarmMelee, EightFullSwarmsMeetInTheArenaAndEveryOnesDronesAreDrawn) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    window.StartGame("Skirmish/Crossing");
    std::vector<Moment> moments;
    for (int32_t pass = 0; pass < kMostStartPasses && !(g_Playstate && g_Playstate->phase == kPhaseRunning); ++pass)
        window.Settle(1);
    CPlaystate* play = g_Playstate;
    if (play && play->phase == kPhaseRunning && g_PlayerList) {
        if (!play->FindUnitByPlayer(0))
            play->RequestUnitSpawn(0, 1, 0, 1, nullptr, 0, 0);
        JoinArenaPlayers(*play, kPlayers);
        for (int32_t id = 1; id < kPlayers; ++id)
            play->SpawnUnit(id, 1, 0, 0, nullptr, 0);
        // The camera held over the crossing, high enough for the whole fight.
        play->cameraMode = kCameraHoldTarget;
        play->cameraTarget = {0.0f, 0.0f, 0.0f};
        play->cameraTargetHeight = kOverviewHeight;
        int32_t passes = 0;
        for (size_t m = 0; m < std::size(kMoments); ++m) {
            for (; passes < kMoments[m]; ++passes) {
                KeepArenaSwarmsFull(*play, kPlayers, kFullSwarm);
                SteerIntoTheCrossing(*play);
                window.Settle(1);
            }
            moments.push_back(Look(window, *play));
            if (m + 2 == std::size(kMoments)) {
                // Then close over where two units' drones lie nearest.
                play->cameraTarget = NearestMeeting(*play);
                play->cameraTargetHeight = kCloseHeight;
            }
        }
    }
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();

    ASSERT_EQ(moments.size(), std::size(kMoments)) << "the arena runs and the seven players join";
    for (size_t m = 0; m < moments.size(); ++m) {
        const Moment& moment = moments[m];
        SCOPED_TRACE("moment " + std::to_string(m + 1));
        ASSERT_EQ(moment.frame.size(), size_t(kWidth) * kHeight);
        ASSERT_EQ(moment.withoutDrones.size(), size_t(kWidth) * kHeight);
        EXPECT_TRUE(window.Save(("swarm_melee_" + std::to_string(m + 1) + ".png").c_str(), moment.frame));
        EXPECT_TRUE(window.Save(("swarm_melee_" + std::to_string(m + 1) + "_no_drones.png").c_str(),
                                moment.withoutDrones));
        std::printf("moment %zu: %d units, %d drones, %d shown on screen of %d units; %d pairs of two units' drones "
                    "overlap, the nearest %.2f apart; %d pixels are the drones'\n",
                    m + 1, moment.units, moment.drones, moment.shown, moment.teamsOnScreen, moment.overlapping,
                    double(moment.closest),
                    CountChangedPixels(moment.frame, moment.withoutDrones, kWidth, 0, 0, kWidth, kHeight));
        EXPECT_EQ(moment.units, kPlayers) << "every player's unit is in the fight";
        EXPECT_GT(moment.drones, kPlayers * kFullSwarm / 2) << "the swarms are kept full as they lose drones";
        // The swarms have met: drones of most of the units are on screen at
        // once, and two units' drones touch; once they have run into one
        // another, drones of two units lie on one another.
        EXPECT_GE(moment.teamsOnScreen, kPlayers - 2);
        EXPECT_LT(moment.closest, 4.0f * kDroneRadius) << "no two units' drones are near: the swarms have not met";
        if (m > 0) {
            EXPECT_GT(moment.overlapping, 0) << "no two units' drones overlap: the swarms have not run together";
        }
        EXPECT_GT(CountChangedPixels(moment.frame, moment.withoutDrones, kWidth, 0, 0, kWidth, kHeight),
                  moment.shown * 4)
            << "the shown drones are drawn";
    }
}
