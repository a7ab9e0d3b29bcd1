/*
 * Answers the script modules' requests from g_Playstate, giving zero or null, or doing nothing,
 * while there is none. Callers go through GetScriptModuleSeams, which chooses between the
 * installed object and the static base on each call, so an installed replacement takes effect at
 * once.
 */
#include "script/game/script_seams.h"

#include "game/playstate.h"
#include "game/team.h"

namespace {

ScriptModuleSeams g_BaseScriptSeams;
ScriptModuleSeams* g_InstalledScriptSeams = nullptr;

}  // namespace

ScriptModuleSeams& GetScriptModuleSeams() { return g_InstalledScriptSeams ? *g_InstalledScriptSeams : g_BaseScriptSeams; }

void SetScriptModuleSeams(ScriptModuleSeams* seams) { g_InstalledScriptSeams = seams; }

uint32_t ScriptModuleSeams::CreateBotPlayer() { return g_Playstate ? uint32_t(g_Playstate->CreateBotPlayer()) : 0; }

int32_t ScriptModuleSeams::GetPlayerCount() const { return g_Playstate ? g_Playstate->players.GetCount() : 0; }

CPlayer* ScriptModuleSeams::GetPlayer(int32_t index) const {
    // Negative and too large indices give null, so callers may probe past the end.
    if (!g_Playstate || index < 0 || index >= g_Playstate->players.GetCount())
        return nullptr;
    return g_Playstate->players.Get<CPlayer>(index);
}

int32_t ScriptModuleSeams::GetTeamCount() const { return g_Playstate ? g_Playstate->teams.GetCount() : 0; }

NX_CScriptObject* ScriptModuleSeams::GetTeam(int32_t index) const {
    if (!g_Playstate || index < 0 || index >= g_Playstate->teams.GetCount())
        return nullptr;
    return g_Playstate->teams.Get<CTeam>(index);
}

int32_t ScriptModuleSeams::GetTeamPlayerCount(int32_t index) const {
    // GetTeam is virtual, so an override must return a CTeam or null for this cast to hold.
    const auto* team = static_cast<const CTeam*>(GetTeam(index));
    return team ? team->GetPlayerCount() : 0;
}

void ScriptModuleSeams::CreateTeam() {
    if (g_Playstate)
        g_Playstate->CreateTeams();
}

void ScriptModuleSeams::DeleteLastTeam() {
    if (!g_Playstate || g_Playstate->teams.GetCount() == 0)
        return;
    const int32_t last = g_Playstate->teams.GetCount() - 1;
    CTeam* team = g_Playstate->teams.Get<CTeam>(last);
    // Taken out before the delete, so the list never holds a deleted team.
    g_Playstate->teams.RemoveAt(last);
    delete team;
}

void ScriptModuleSeams::EndLevel(uint32_t outcome) {
    if (g_Playstate)
        g_Playstate->EndLevel(outcome, 0, nullptr);
}
