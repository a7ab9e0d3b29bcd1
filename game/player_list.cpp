#include "game/player_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/game.h"
#include "engine/render/font.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "menus/input_sampler.h"
#include "online/net_interface.h"

CPlayerList* g_PlayerList = nullptr;

namespace {

// Scores change only in play, and not once the level is over.
bool ScoresMayChange() { return g_Playstate && g_Playstate->phase != kPhaseLevelOver; }

int32_t ClampScore(int64_t score) {
    if (score < 0)
        return 0;
    return score > kMaxScore ? kMaxScore : int32_t(score);
}

// The campaigns' score achievements, judged on the local player's new score.
void UnlockScoreAchievements(int32_t score) {
    if (g_Playstate->builtInCollection == kCampaignFirst) {
        if (g_Playstate->campaignLevelA == 1 && score >= 10)
            UnlockGameAchievement(7);
    } else if (g_Playstate->builtInCollection == kCampaignSecond) {
        if (score >= 100000)
            UnlockGameAchievement(15);
        if (score >= 500000)
            UnlockGameAchievement(23);
        if (score >= 1000000)
            UnlockGameAchievement(26);
    }
}

// The lobby of the online game being played; null outside one.
const LobbyInfo* RunningLobby() {
    return g_NetInterface && g_NetInterface->GetLobbyState() == kLobbyGameRunning ? g_NetInterface->GetLobbyInfo()
                                                                                   : nullptr;
}

int32_t MemberCount(const LobbyInfo& lobby) { return std::clamp(lobby.memberCount, 0, kLobbyMemberCount); }

// Width of a text drawn with the game font at the HUD's name size.
float MeasureName(const std::string& text) {
    return g_ResourceManager && g_ResourceManager->font ? g_ResourceManager->font->MeasureText(text.c_str(), 8.0f)
                                                        : 0.0f;
}

}  // namespace

CPlayerRecord::CPlayerRecord() { ResetCounters(); }

void CPlayerRecord::SetName(const char* text) {
    name[0] = 0;
    displayName[0] = 0;
    if (!text || !*text)
        return;
    std::snprintf(name, sizeof name, "%s", text);
    std::string shown = name;
    std::string prefix = name;
    float width = MeasureName(shown);
    while (width > kDisplayNameWidth && !prefix.empty()) {
        prefix.pop_back();
        shown = prefix + "...";
        width = MeasureName(shown);
    }
    std::snprintf(displayName, sizeof displayName, "%s", shown.c_str());
}

void CPlayerRecord::ResetCounters() {
    colorIndex = 0;
    teamNumber = 0;
    scoreBonus = 0;
    std::memset(playWords, 0, sizeof playWords);
    std::memset(counters, 0, sizeof counters);
    std::memset(savedCounters, 0, sizeof savedCounters);
    playWords[kPlayWordStartingAtSix] = 6;
}

void CPlayerRecord::SaveCheckpoint() { std::memcpy(savedCounters, counters, sizeof counters); }

void CPlayerRecord::RestoreCheckpoint() { std::memcpy(counters, savedCounters, sizeof counters); }

void CPlayerRecord::SetScore(int32_t value) {
    if (ScoresMayChange())
        counters[kScoreCounter] = ClampScore(value);
}

void CPlayerRecord::AddScore(int32_t delta) {
    if (delta == 0 || !ScoresMayChange())
        return;
    // Wide arithmetic: neither the negated delta nor the sum may overflow.
    const int64_t score = counters[kScoreCounter];
    int64_t next;
    if (delta < 0) {
        next = -int64_t(delta) < score ? score + delta : 0;
    } else {
        const int64_t gain = delta > kMaxScore ? kMaxScore : delta;
        next = score + gain > kMaxScore ? kMaxScore : score + gain;
    }
    counters[kScoreCounter] = ClampScore(next);
    if (delta > 0 && g_PlayerList && g_PlayerList->localRecord == this)
        UnlockScoreAchievements(counters[kScoreCounter]);
}

CPlayerList::CPlayerList() : localRecord(new CPlayerRecord()), inputSampler(new CInputSampler()) {
    g_PlayerList = this;
}

CPlayerList::~CPlayerList() {
    if (g_PlayerList == this)
        g_PlayerList = nullptr;
    delete inputSampler;
    delete localRecord;
    RemoveOthers();
}

CPlayerRecord* CPlayerList::FindPlayer(int32_t id, int32_t* index) const {
    if (int32_t(localRecord->playerId) == id)
        return localRecord;
    for (int32_t i = 0; i < others.GetCount(); ++i) {
        CPlayerRecord* record = others.Get<CPlayerRecord>(i);
        if (int32_t(record->playerId) == id) {
            if (index)
                *index = i;
            return record;
        }
    }
    return nullptr;
}

void CPlayerList::SaveCheckpoint() {
    localRecord->SaveCheckpoint();
    for (int32_t i = 0; i < others.GetCount(); ++i)
        others.Get<CPlayerRecord>(i)->SaveCheckpoint();
}

void CPlayerList::RestoreCheckpoint() {
    localRecord->RestoreCheckpoint();
    for (int32_t i = 0; i < others.GetCount(); ++i)
        others.Get<CPlayerRecord>(i)->RestoreCheckpoint();
}

void CPlayerList::ResetCounters() {
    localRecord->ResetCounters();
    for (int32_t i = 0; i < others.GetCount(); ++i)
        others.Get<CPlayerRecord>(i)->ResetCounters();
}

void CPlayerList::MakeLocal(int32_t id) {
    if (int32_t(localRecord->playerId) == id)
        return;
    int32_t index = -1;
    CPlayerRecord* found = FindPlayer(id, &index);
    if (!found)
        return;
    others.SetAt(index, localRecord);
    localRecord = found;
}

void CPlayerList::RemoveOthers() {
    for (int32_t i = 0; i < others.GetCount(); ++i)
        delete others.Get<CPlayerRecord>(i);
    others.RemoveAll();
}

void CPlayerList::AddRecord(uint32_t id, uint64_t userId, const char* recordName) {
    CPlayerRecord* record = new CPlayerRecord();
    record->playerId = id;
    record->onlineUserId = userId;
    record->SetName(recordName);
    if (!others.Add(record))
        delete record;
}

void CPlayerList::Rebuild() {
    RemoveOthers();
    char persona[kPlayerRecordNameSize] = {};
    if (g_NetInterface)
        g_NetInterface->GetLocalPersonaName(persona, sizeof persona);
    localRecord->playerId = 0;
    localRecord->SetName(persona);
    localRecord->active = 1;

    if (RunningLobby()) {
        RebuildFromLobby();
        return;
    }
    if (!g_Playstate)
        return;
    // Ids are slots 0..7, whatever player count a level file claims.
    int32_t count = g_Playstate->levelHeader.maxPlayers;
    if (count > kPlayerSlots)
        count = kPlayerSlots;
    for (int32_t id = 1; id < count; ++id) {
        char recordName[32];
        std::snprintf(recordName, sizeof recordName, "Player %d", id + 1);
        AddRecord(uint32_t(id), 0, recordName);
    }
}

void CPlayerList::RebuildFromLobby() {
    const LobbyInfo* lobby = RunningLobby();
    if (!lobby)
        return;
    const int32_t members = MemberCount(*lobby);
    const uint64_t localUser =
        lobby->localIndex >= 0 && lobby->localIndex < members ? lobby->members[lobby->localIndex].userId : 0;
    localRecord->onlineUserId = localUser;

    // The local id is the player slot the local user holds. A user who holds
    // none takes the first free slot, so its input never speaks for another
    // player; with every slot taken it keeps 0.
    int32_t localId = -1;
    for (int32_t slot = 0; slot < kPlayerSlots && localId < 0; ++slot)
        if (localUser != 0 && lobby->slots[slot] == localUser)
            localId = slot;
    for (int32_t slot = 0; slot < kPlayerSlots && localId < 0; ++slot)
        if (lobby->slots[slot] == 0)
            localId = slot;
    if (localId < 0)
        localId = 0;
    localRecord->playerId = uint32_t(localId);

    for (int32_t slot = 0; slot < kPlayerSlots; ++slot) {
        const uint64_t user = lobby->slots[slot];
        if (slot == localId || user == 0 || user == localUser)
            continue;
        for (int32_t m = 0; m < members; ++m) {
            if (lobby->members[m].userId != user)
                continue;
            AddRecord(uint32_t(slot), user, LobbyText(lobby->members[m].name).c_str());
            break;
        }
    }
}

void CPlayerList::Update() {
    if (inputSampler)
        inputSampler->Update();
    const LobbyInfo* lobby = RunningLobby();
    if (!g_Game || g_Game->multiplayer != 1 || !lobby || !g_NetInterface->HasPlayerRecordsChanged())
        return;
    const int32_t members = MemberCount(*lobby);
    for (int32_t id = 0; id < kPlayerSlots; ++id) {
        CPlayerRecord* record = FindPlayer(id);
        if (!record || !record->active)
            continue;
        bool present = false;
        for (int32_t m = 0; m < members && !present; ++m)
            present = lobby->members[m].userId == record->onlineUserId;
        if (!present)
            record->active = 0;
    }
}
