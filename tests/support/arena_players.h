#pragma once
// Joins players 1..count-1 to a running play state as peers of the local
// player 0, each on a team of his own as a free-for-all game gives them: the
// team is the swarm's contact group, and one group never meets itself. The
// caller spawns their units.
#include <cstdint>
#include <string>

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
