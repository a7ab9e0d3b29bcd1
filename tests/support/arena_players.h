#pragma once
// Joins players 1..count-1 to a running play state as peers of the local
// player 0, each on a team of his own as a free-for-all game gives them: the
// team is the swarm's contact group, and one group never meets itself. The
// caller spawns their units.
#include <cstdint>
#include <string>

#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"

inline void JoinArenaPlayers(CPlaystate& play, int32_t count) {
    for (int32_t id = 1; id < count; ++id) {
        auto* record = new CPlayerRecord();
        record->playerId = uint32_t(id);
        g_PlayerList->others.Add(record);
        play.players.Add(new CPlayer(uint32_t(id), "player" + std::to_string(id + 1)));
    }
    for (int32_t id = 0; id < count; ++id) {
        while (!play.FindTeam(uint32_t(id + 1)))
            play.CreateTeams();
        if (CPlayer* player = play.FindPlayer(id))
            player->SetTeam(play.FindTeam(uint32_t(id + 1)));
    }
}

// Every player's unit back at once (the local one's followed by the camera)
// and every unit's bonus grown to a full swarm of fullSwarm drones, which it
// fills over the next frames; the level's time stopped, as a script does,
// so that the bonus holds and the fight stays one of full swarms.
inline void KeepArenaSwarmsFull(CPlaystate& play, int32_t count, int32_t fullSwarm) {
    constexpr int32_t kMostMultipliers = 1000;  // about 350 fill a swarm of 118
    play.hud.timerStopped = 1;
    for (int32_t id = 0; id < count; ++id)
        if (!play.FindUnitByPlayer(id))
            play.RequestUnitSpawn(id, 1, 0, id == 0 ? 1 : 0, nullptr, 0, 0);
    for (int32_t i = 0; i < play.units.GetCount(); ++i) {
        CKeltoUnit* unit = play.units.Get<CKeltoUnit>(i);
        for (int32_t taken = 0; taken < kMostMultipliers && unit->GetDroneTarget(0) < fullSwarm; ++taken)
            unit->ApplyMultiplier(0);
    }
}
