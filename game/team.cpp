/*
 * Keeps the players of a team and its score bonus, and answers script commands about them. A
 * command arrives at ExecuteMethod as a number from the method table, is checked there, and then
 * goes to the same methods that other code calls. The bonus lives in the team, with a copy in each
 * member's player-list record, so joining, leaving and changing the bonus all have to update those
 * records. The score is never stored but summed afresh on each call.
 */
#include "game/team.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "elements/labels.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/session_info.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "online/lobby_info.h"
#include "script/game/script_engine.h"
#include "script/token.h"

namespace {

// These numbers tie the table below to the switch in ExecuteMethod; a new command needs an entry
// in all three.
enum TeamMethod : int32_t {
    kAddScoreBonus,
    kSetScoreBonus,
    kGetScoreBonus,
    kGetScore,
    kGetPlayerCount,
    kGetPlayer,
    kGetName,
    kGetColor,
    kGetLobbySlotCount,
};

const ScriptMethodTable kTeamMethods = {
    {"addScoreBonus", kAddScoreBonus},   {"setScoreBonus", kSetScoreBonus},
    {"getScoreBonus", kGetScoreBonus},   {"getScore", kGetScore},
    {"getPlayerCount", kGetPlayerCount}, {"getPlayer", kGetPlayer},
    {"getName", kGetName},               {"getColor", kGetColor},
    {"getLobbySlotCount", kGetLobbySlotCount},
};

// Takes 64 bits so that a sum of two 32-bit values arrives whole: 999999999 + 2000000000 would
// overflow int32_t, but here becomes 999999999.
int32_t SaturateBonus(int64_t value) {
    if (value > kMaxScoreBonus)
        return kMaxScoreBonus;
    return value < -kMaxScoreBonus ? -kMaxScoreBonus : int32_t(value);
}

// Bonus commands are for team play only: a play state whose level is for two
// or more players.
bool IsTeamLevel() { return g_Playstate && g_Playstate->levelHeader.maxPlayers >= 2; }

std::string Number(int32_t value) { return std::to_string(value); }

}  // namespace

CTeam::CTeam(uint32_t number, std::string name)
    : NX_CScriptObject(g_Game ? g_Game->scriptEngine : nullptr, "Team", std::move(name)),
      teamNumber(number),
      displayName(GetTeamLabel(int32_t(number), 1)) {}

const ScriptMethodTable* CTeam::Methods() const { return &kTeamMethods; }

uint32_t CTeam::AddPlayer(CPlayer* player) {
    if (!player)
        return 0;
    // A second entry would count the player's score twice in GetScore.
    for (int32_t i = 0; i < players.GetCount(); ++i)
        if (players.Get<CPlayer>(i) == player)
            return 0;
    if (!players.Add(player))
        return 0;
    // A newcomer takes on the bonus the team already has. A player without a record still joins.
    if (CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(int32_t(player->playerId)) : nullptr)
        record->scoreBonus = scoreBonus;
    return 1;
}

uint32_t CTeam::RemovePlayer(CPlayer* player) {
    if (!player)
        return 0;
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        if (players.Get<CPlayer>(i) != player)
            continue;
        // The record is found by player id, not by team, so on a change of team this must run
        // before the new team's AddPlayer, or the zero would wipe out the new bonus.
        if (CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(int32_t(player->playerId)) : nullptr)
            record->scoreBonus = 0;
        players.RemoveAt(i);
        return 1;
    }
    return 0;
}

int32_t CTeam::GetScore() const {
    // Only the total is clamped: a bonus of -500 with scores of 300 and 400 gives 200, with 300
    // alone 0.
    int64_t sum = scoreBonus;
    for (int32_t i = 0; i < players.GetCount(); ++i)
        sum += players.Get<CPlayer>(i)->GetScore();
    if (sum < 0)
        return 0;
    return sum > kMaxScore ? kMaxScore : int32_t(sum);
}

void CTeam::SetScoreBonus(int32_t value) {
    scoreBonus = SaturateBonus(value);
    PropagateBonus();
}

void CTeam::AddScoreBonus(int32_t value) {
    if (value == 0)
        return;
    scoreBonus = SaturateBonus(int64_t(scoreBonus) + value);
    PropagateBonus();
}

void CTeam::PropagateBonus() {
    if (!g_PlayerList)
        return;
    for (int32_t i = 0; i < players.GetCount(); ++i)
        if (CPlayerRecord* record = g_PlayerList->FindPlayer(int32_t(players.Get<CPlayer>(i)->playerId)))
            record->scoreBonus = scoreBonus;
}

std::string CTeam::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    const int32_t n = CountCommandArguments(arguments);
    int32_t value = 0;
    switch (methodId) {
        case kAddScoreBonus:
            // IsTeamLevel comes first because it also proves g_Playstate non-null for the phase
            // test.
            if (!IsTeamLevel() || g_Playstate->phase == kPhaseLevelOver || n < 1 ||
                !ReadWholeNumber(ScriptArgument(arguments, 0), value))
                return "error";
            AddScoreBonus(value);
            return "ok";
        case kSetScoreBonus:
            // Out-of-range values are refused here, not clamped as in addScoreBonus: 1000000000
            // answers "error" and leaves the bonus alone.
            if (!IsTeamLevel() || g_Playstate->phase == kPhaseLevelOver || n < 1 ||
                !ReadWholeNumber(ScriptArgument(arguments, 0), value) || value < -kMaxScoreBonus ||
                value > kMaxScoreBonus)
                return "error";
            SetScoreBonus(value);
            return "ok";
        case kGetScoreBonus:
            return IsTeamLevel() ? Number(scoreBonus) : "error";
        case kGetScore:
            return Number(GetScore());
        case kGetPlayerCount:
            return Number(GetPlayerCount());
        case kGetPlayer:
            // Indexes count from 0 in joining order, so they move down when an earlier player
            // leaves.
            if (n < 1 || !ReadWholeNumber(ScriptArgument(arguments, 0), value) || value < 0 ||
                value >= players.GetCount())
                return "error";
            return Quote(players.Get<CPlayer>(value)->scriptName);
        case kGetName:
            return Quote(displayName);
        case kGetColor: {
            const Rgba colour = GetPaletteColor(int32_t(teamNumber));
            char text[64];
            std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", double(colour.r), double(colour.g),
                          double(colour.b));
            return text;
        }
        case kGetLobbySlotCount: {
            // The session info is the lobby record of the last lobby, byte for byte.
            static_assert(sizeof(LobbyInfo) == kLobbyBlockSize);
            LobbyInfo session;
            std::memcpy(&session, GetSessionInfo()->bytes, sizeof session);
            // teamCustom counts from 1, so 1 picks teamLayouts[0]. Other values, or no play state,
            // fall through to the count by team mode.
            if (session.teamCustom >= 1 && session.teamCustom <= int32_t(kTeamLayoutCount) && g_Playstate) {
                const char* layout = g_Playstate->levelHeader.teamLayouts[session.teamCustom - 1];
                // strnlen stops at the field's size, so a layout that fills it needs no
                // terminator.
                return Number(GetLayoutPlayerCount(std::string_view(layout, strnlen(layout, kTeamLayoutSize)),
                                                   int32_t(teamNumber)));
            }
            return Number(GetPlayersPerTeam(TeamModeForTeamCount(session.teamCount), session.memberLimit));
        }
        default:
            return "error";
    }
}
