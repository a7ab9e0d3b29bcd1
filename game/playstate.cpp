#include "game/playstate.h"

#include <cstdio>
#include <cstring>

#include "elements/popup_text.h"
#include "engine/core/crc32.h"
#include "game/multiplier.h"

CPlaystate::CPlaystate() : CLevelstate("Game") {
    g_Playstate = this;
    ResetLevelState();
}

CPlaystate::CPlaystate(const CStateRequest& request) : CLevelstate("Game") {
    g_Playstate = this;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
    ResetLevelState();
}

CPlaystate::~CPlaystate() {
    DeletePlayObjects();
    delete syncCheck;
    if (g_Playstate == this)
        g_Playstate = nullptr;
}

void CPlaystate::DeletePlayObjects() {
    for (int32_t i = 0; i < spawnPoints.GetCount(); ++i)
        delete spawnPoints.Get<CPlayerSpawnPoint>(i);
    spawnPoints.RemoveAll();
    spawnCandidates.RemoveAll();
    for (int32_t i = 0; i < players.GetCount(); ++i)
        delete players.Get<CPlayer>(i);
    players.RemoveAll();
    delete botPlayer;
    botPlayer = nullptr;
    for (int32_t i = 0; i < teams.GetCount(); ++i)
        delete teams.Get<CTeam>(i);
    teams.RemoveAll();
    for (int32_t i = 0; i < popupTexts.GetCount(); ++i)
        delete popupTexts.Get<CPopupText>(i);
    popupTexts.RemoveAll();
}

void CPlaystate::BuildOverlays() {}

void CPlaystate::RestartInPlace() { ResetLevelState(); }

void CPlaystate::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Game"); }

void CPlaystate::ResetLevelState() {
    DeletePlayObjects();
    hud = HudBlock{};
    savedHud = hud;
    phase = kPhaseReset;
}

int32_t CPlaystate::LoadAndSetUp(uint32_t restart) {
    return LoadLevel(levelName, levelName, restart);
}

CPlayer* CPlaystate::FindPlayer(int32_t playerId) const {
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        CPlayer* player = players.Get<CPlayer>(i);
        if (int32_t(player->playerId) == playerId)
            return player;
    }
    return nullptr;
}

CTeam* CPlaystate::FindTeam(uint32_t number) const {
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        CTeam* team = teams.Get<CTeam>(i);
        if (team->teamNumber == number)
            return team;
    }
    return nullptr;
}

CTeam* CPlaystate::FindTeamByName(const std::string& name) const {
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        CTeam* team = teams.Get<CTeam>(i);
        if (team->scriptName == name)
            return team;
    }
    return nullptr;
}

int32_t CPlaystate::GetBestTeamScore() const {
    int32_t best = -1;
    for (int32_t i = 0; i < teams.GetCount(); ++i) {
        const int32_t score = teams.Get<CTeam>(i)->GetScore();
        if (score > best)
            best = score;
    }
    return best;
}

uint32_t CPlaystate::AddSpawnPoint(CPlayerSpawnPoint* point) {
    if (!point || spawnPoints.GetCount() >= kMaxSpawnPoints)
        return 0;
    spawnPoints.Add(point);
    return 1;
}

CTeam* CPlaystate::CreateTeams() {
    const int32_t number = teams.GetCount() + 1;
    char name[16];
    std::snprintf(name, sizeof name, "team%d", int(number));
    auto* team = new CTeam(uint32_t(number), name);
    teams.Add(team);
    return team;
}

int32_t CPlaystate::CreateBotPlayer() { return 0; }

void CPlaystate::AddMultiplier(uint32_t kind, const Vec3& at, uint32_t playerId, const float* rgba) {
    (void)kind, (void)at, (void)playerId, (void)rgba;
}

uint32_t CPlaystate::AcceptsStickInput() { return IsHudMenuClosed() && !inputBlocked ? 1u : 0u; }

bool CPlaystate::IsChatOpen() const { return false; }
