// Where and when players' units come into the level: spawn-point choice, the
// overlap rule, pending spawns and their dash-style choice, respawns after a
// loss, and frags. Every random draw comes from the gameplay generator in a
// fixed order, and every choice of a player arrives as a lockstep action, so
// all peers spawn the same unit on the same frame.
#include <string>

#include "elements/labels.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/player_spawn_point.h"
#include "game/playstate.h"
#include "game/respawn_menu.h"
#include "game/team.h"
#include "online/action_sync.h"
#include "online/chat_line.h"
#include "online/net_interface.h"

namespace {

// Turns a request for a unit into one in the level by two routes. When the dash style is settled
// and no delay is asked for, SpawnUnit builds the unit at once; otherwise the request rests in
// pendingSpawns, one record per player id. A record with a countdown waits for its time, and one
// with pending set and countdown 0 waits for a style. UpdateRespawns runs the countdowns,
// ProcessRespawnChoices brings the styles, and both end in SpawnPendingUnit, which clears pending.
// OnUnitLost fills the record again after a loss.
constexpr int32_t kRespawnDelayFrames = 90;
constexpr int32_t kRespawnChoiceFrames = 450;  // the bar of a choice after a loss
constexpr int32_t kStartChoiceFrames = 600;    // the bar of a choice at the level start
constexpr float kCameraHeightFar = -800.0f;
constexpr float kCameraHeightSpawn = -200.0f;

int32_t LocalPlayerId() { return g_PlayerList ? int32_t(g_PlayerList->localRecord->playerId) : 0; }

CPlayerRecord* FindRecord(int32_t playerId) { return g_PlayerList ? g_PlayerList->FindPlayer(playerId) : nullptr; }

// Style 3 drawn by the dash rule, 4 the player's current style (drawn when
// it has none or it is 3); then the dash rule's own style in place of 2.
int32_t ResolveDashStyle(int32_t playerId, int32_t dashStyle, int32_t dashRule) {
    if (dashStyle == kDashStyleStored) {
        const CPlayerRecord* record = FindRecord(playerId);
        dashStyle = record ? int32_t(record->dashStyle) : kDashStyleRandom;
    }
    return ApplyDashRule(dashStyle, dashRule);
}

}  // namespace

// Narrows the points down in steps: active ones open to the team, then the free ones, then with
// preferFresh the unused ones, and draws from what is left. The last two steps are skipped when
// they would leave nothing, so a crowded level still yields a point. Null means that no active
// point is open to this team.
CPlayerSpawnPoint* CPlaystate::ChooseSpawnPoint(uint32_t team, uint32_t preferFresh) {
    NX_CPtrArray& candidates = spawnCandidates;
    candidates.RemoveAll();
    for (int32_t i = 0; i < spawnPoints.GetCount(); ++i) {
        CPlayerSpawnPoint* point = spawnPoints.Get<CPlayerSpawnPoint>(i);
        // A point of team 0 is open to everyone, while a caller passing team 0 gets only such
        // points.
        if (point->state != 0 && (point->teamNumber == 0 || point->teamNumber == team))
            candidates.Add(point);
    }
    // Each point's occupancy is judged once, before any is dropped.
    uint8_t occupied[kMaxSpawnPoints] = {};
    bool anyFree = false;
    bool anyFresh = false;
    const int32_t count = candidates.GetCount() < kMaxSpawnPoints ? candidates.GetCount() : kMaxSpawnPoints;
    for (int32_t i = 0; i < count; ++i) {
        const CPlayerSpawnPoint* point = candidates.Get<CPlayerSpawnPoint>(i);
        occupied[i] = point->IsOccupied() ? 1 : 0;
        anyFree = anyFree || !occupied[i];
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (anyFree && occupied[i])
            continue;
        CPlayerSpawnPoint* point = candidates.Get<CPlayerSpawnPoint>(i);
        anyFresh = anyFresh || point->used == 0;
        // Packs the list in place: kept never passes i, so no unread entry is overwritten. With
        // occupancy 1, 0, 0 the second point moves to slot 0, the third to slot 1, and kept ends
        // at 2. Whatever lies past kept is stale.
        candidates.SetAt(kept++, point);
    }
    // anyFresh was gathered only from the points kept above, so at least one unused point remains
    // and kept cannot fall to 0 here.
    if (preferFresh && anyFresh) {
        int32_t fresh = 0;
        for (int32_t i = 0; i < kept; ++i) {
            CPlayerSpawnPoint* point = candidates.Get<CPlayerSpawnPoint>(i);
            if (point->used == 0)
                candidates.SetAt(fresh++, point);
        }
        kept = fresh;
    }
    if (kept == 0) {
        candidates.RemoveAll();
        return nullptr;
    }
    CPlayerSpawnPoint* chosen = candidates.Get<CPlayerSpawnPoint>(RandomInt(kept));
    candidates.RemoveAll();
    return chosen;
}

// Takes a drawn spawn point or the given position, adds the unit, settles overlaps and moves the
// camera if asked. Null comes back for a missing player, point or position, or when AddUnit
// refuses. A non-null result may still be a unit on which Die was called, because the overlap rule
// can decide against the newcomer.
CKeltoUnit* CPlaystate::SpawnUnit(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle, uint32_t cameraFollows,
                                  const Vec3* position, uint32_t spawnValue) {
    Vec3 at;
    if (useSpawnPoint) {
        const CPlayer* player = FindPlayer(playerId);
        if (!player)
            return nullptr;
        const CPlayerSpawnPoint* point = ChooseSpawnPoint(player->team ? player->team->teamNumber : 0, 0);
        if (!point)
            return nullptr;
        at = point->position;
        // The level's value replaces the caller's on this route, which is why OnUnitLost can leave
        // spawnValue at 0.
        spawnValue = uint32_t(levelHeader.defaultPlayerLevel);
    } else {
        if (!position)
            return nullptr;
        at = *position;
    }

    const CPlayer* owner = FindPlayer(playerId);
    const int32_t colorIndex = owner && owner->team ? int32_t(owner->team->teamNumber) : 0;
    CKeltoUnit* unit =
        CreateKeltoUnit(NewUnitSlot(), at, playerId, colorIndex, dashStyle, int32_t(spawnValue), 0, std::string());
    if (!AddUnit(unit, 1)) {
        delete unit;
        return nullptr;
    }

    // Two units must not share a spot: either the newcomer or the one it
    // landed on dies, decided by the generator so every peer agrees.
    if (!unit->IsHiddenBot()) {
        const Vec3& here = unit->body->position;
        for (int32_t i = 0; i < units.GetCount(); ++i) {
            CKeltoUnit* other = units.Get<CKeltoUnit>(i);
            if (other == unit || other->dead || other->IsHiddenBot())
                continue;
            const Vec3& there = other->body->position;
            if (FastLength2D(there.x - here.x, there.y - here.y) >= kSpawnPointReach)
                continue;
            // One draw per overlap: on 0 the other unit dies and the scan goes on, so a newcomer
            // can outlast several; on 1 the newcomer dies and the scan stops, leaving later units
            // untouched. The order of the list therefore has to match on all peers.
            if (RandomInt(2) == 0) {
                other->Die();
                continue;
            }
            unit->Die();
            break;
        }
    }

    if (cameraFollows && unit->player) {
        // The exact comparison works because SetPhase assigns the same -800 as the target height
        // at the level start. The two constants have to change together, or this branch is no
        // longer taken.
        if (cameraTargetHeight == kCameraHeightFar)
            cameraHeight = kCameraHeightSpawn;
        const Vec3& here = unit->body->position;
        PlaceCamera(here.x, here.y);
        cameraTarget = {here.x, here.y, 0.0f};
        cameraMode = kCameraFollowObject;
        cameraTargetName = unit->player->scriptName;
    }
    return unit;
}

// Gives the players a point each while points can be had, and with it either a unit at once or a
// record that waits for a style. The result tells whether the local player got a point; SetPhase
// stops the camera from following when it did not.
bool CPlaystate::SpawnInitialUnits() {
    bool localGotPoint = false;
    const int32_t dashRule = levelHeader.dashRule;
    const int32_t localId = LocalPlayerId();
    const uint32_t spawnValue = uint32_t(levelHeader.defaultPlayerLevel);
    for (int32_t i = 0; i < playerSlotCount && i < players.GetCount(); ++i) {
        const CPlayer* player = players.Get<CPlayer>(i);
        const int32_t id = int32_t(player->playerId);
        // Preferring unused points spreads the players out until the usable ones are taken. The
        // draw comes before the test for an existing unit, so a player who already has one still
        // uses up a point.
        CPlayerSpawnPoint* point = ChooseSpawnPoint(player->team ? player->team->teamNumber : 0, 1);
        if (!point)
            continue;
        point->used = 1;
        localGotPoint = localGotPoint || id == localId;
        if (id == localId && cameraMode == kCameraFollowLocal) {
            cameraTarget.x = point->position.x;
            cameraTarget.y = point->position.y;
            if (CCamera* camera = GetLevelCamera()) {
                camera->eye.x = point->position.x;
                camera->eye.y = point->position.y;
            }
        }
        if (FindUnitByPlayer(id))
            continue;
        int32_t style = kDashStyleSelection;
        if (IsModdingMode() && id != localId)
            style = ApplyDashRule(PickDashStyle(dashRule), dashRule);
        else if (dashRule == kDashRuleChargeOnly)
            style = kDashStyleCharge;
        else if (dashRule == kDashRuleBlinkOnly)
            style = kDashStyleBlink;
        if (IsFixedDashStyle(style)) {
            SpawnUnit(id, 0, style, 0, &point->position, spawnValue);
            continue;
        }
        PendingSpawn& record = pendingSpawns[id];
        record.pending = 1;
        record.countdown = 1;
        record.useSpawnPoint = 0;
        record.position = point->position;
        record.spawnValue = spawnValue;
        record.cameraFollows = 0;
        record.delayed = 0;
        record.dashStyle = kDashStyleSelection;
    }
    return localGotPoint;
}

// Serves a request at once when it can and otherwise files it. Null covers a bad id, a failed
// spawn and a request that now waits for a style, so a caller cannot read it as failure alone. A
// delayed request is filed even while the player has a unit, and returns that unit.
CKeltoUnit* CPlaystate::RequestUnitSpawn(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle,
                                         uint32_t cameraFollows, const Vec3* position, uint32_t spawnValue,
                                         uint32_t delayed) {
    if (playerId < 0 || playerId >= kPlayerSlots)
        return nullptr;
    CKeltoUnit* existing = FindUnitByPlayer(playerId);
    if (existing && !delayed)
        return existing;
    dashStyle = ResolveDashStyle(playerId, dashStyle, levelHeader.dashRule);
    if (!delayed && dashStyle != kDashStyleSelection)
        return IsFixedDashStyle(dashStyle)
                   ? SpawnUnit(playerId, useSpawnPoint, dashStyle, cameraFollows, position, spawnValue)
                   : nullptr;

    PendingSpawn& record = pendingSpawns[playerId];
    record.useSpawnPoint = useSpawnPoint;
    record.pending = 1;
    // Without a position the record keeps its previous one, which matters only when useSpawnPoint
    // is 0.
    if (position)
        record.position = *position;
    record.delayed = delayed;
    record.spawnValue = spawnValue;
    record.dashStyle = dashStyle;
    record.cameraFollows = cameraFollows;
    record.countdown = delayed ? kRespawnDelayFrames : 1;
    return existing;
}

// Runs the menu's clock first, then the choices that arrived, then the countdowns. Because choices
// come before countdowns, a record whose countdown ends now can take a choice from the next frame
// on at the earliest.
void CPlaystate::UpdateRespawns() {
    if (hudBarCountdown != 0) {
        hudBarCountdown--;
        // A choice whose time ran out takes what the menu shows, so the
        // player is not left without a unit.
        if (hudBarCountdown == 0) {
            if (hudMenu && hudMenu->IsOpen())
                hudMenu->Confirm();
            hudBarTotal = 0;
        }
    }
    // The menu's highlight is the bar: the share of the choice's time left.
    if (hudMenu)
        hudMenu->Update(hudBarTotal != 0 ? float(hudBarCountdown) / float(hudBarTotal) : 0.0f);

    ProcessRespawnChoices();

    const int32_t dashRule = levelHeader.dashRule;
    for (int32_t id = 0; id < kPlayerSlots; ++id) {
        PendingSpawn& record = pendingSpawns[id];
        // Zero means idle or waiting for a style; pending tells the two apart, and neither has
        // time left to run down.
        if (record.countdown == 0)
            continue;
        const CPlayer* player = FindPlayer(id);
        // The rule may have changed during the delay, so a delayed spawn is dropped unless the
        // player's rule still asks for a respawn.
        if (player && record.delayed && player->rules.deathHandling != kDeathRespawn) {
            record.countdown = 0;
            record.pending = 0;
            continue;
        }
        if (--record.countdown != 0)
            continue;
        if (dashRule != kDashRuleBoth) {
            SpawnPendingUnit(id, record.dashStyle);
            if (record.delayed && FindUnitByPlayer(id))
                ruleCounts.respawns++;
        } else if (id == LocalPlayerId()) {
            const int32_t total = record.delayed ? kRespawnChoiceFrames : kStartChoiceFrames;
            if (hudMenu)
                hudMenu->OpenPage(record.delayed ? 1 : 2);
            // In single-player only the total is set: the countdown stays 0, so no timeout
            // confirms the menu.
            hudBarTotal = total;
            // Single-player play waits for the choice as long as it takes.
            if (IsMultiplayer())
                hudBarCountdown = total;
        }
    }
}

// Matches queued button commands to waiting records, going by the player list rather than by order
// of arrival, so the spawns and their draws keep one order. In modding mode the waiting records of
// the other players then get a drawn style instead of a choice.
void CPlaystate::ProcessRespawnChoices() {
    if (g_ActionSync) {
        for (int32_t i = 0; i < playerSlotCount && i < players.GetCount(); ++i) {
            const int32_t id = int32_t(players.Get<CPlayer>(i)->playerId);
            if (id < 0 || id >= kPlayerSlots)
                continue;
            g_ActionSync->ResetIteration();
            while (const CQueuedAction* action = g_ActionSync->NextAction()) {
                if (action->kind != kActionButton || action->subKind != kButtonCommand || int32_t(action->player) != id)
                    continue;
                // Multiplayer sends a choice on two frames so that it survives
                // a lost record; only a record still waiting for its choice
                // takes one, so the copy changes nothing.
                const PendingSpawn& record = pendingSpawns[id];
                if (!record.pending || record.countdown != 0 || FindUnitByPlayer(id))
                    continue;
                // A choice names a style, or asks for the player's current one;
                // no other value may become a unit's style.
                const int32_t style = ResolveDashStyle(id, action->value, levelHeader.dashRule);
                if (IsFixedDashStyle(style)) {
                    const bool respawn = record.delayed != 0;
                    SpawnPendingUnit(id, style);
                    ruleCounts.respawnChoices++;
                    if (respawn && FindUnitByPlayer(id))
                        ruleCounts.respawns++;
                }
            }
        }
    }
    if (IsModdingMode()) {
        const int32_t localId = LocalPlayerId();
        for (int32_t id = 0; id < kPlayerSlots; ++id) {
            const PendingSpawn& record = pendingSpawns[id];
            if (id != localId && record.pending && record.countdown == 0)
                SpawnPendingUnit(id, PickDashStyle(levelHeader.dashRule));
        }
    }
}

// The common end of waiting spawns. The record is closed even when SpawnUnit returns null, so a
// failed spawn is not tried again.
void CPlaystate::SpawnPendingUnit(int32_t playerId, int32_t dashStyle) {
    if (playerId < 0 || playerId >= kPlayerSlots)
        return;
    PendingSpawn& record = pendingSpawns[playerId];
    if (levelHeader.dashRule == kDashRuleBoth) {
        if (CPlayerRecord* playerRecord = FindRecord(playerId))
            if (IsFixedDashStyle(dashStyle))
                playerRecord->counters[dashStyle == kDashStyleCharge ? kChargeSpawnCounter : kBlinkSpawnCounter]++;
    }
    SpawnUnit(playerId, record.useSpawnPoint, dashStyle, record.cameraFollows, &record.position, record.spawnValue);
    // Stops the choice clock; left running, it would reach 0 later and confirm an open menu for a
    // player who already has a unit.
    if (playerId == LocalPlayerId())
        hudBarCountdown = 0;
    record.pending = 0;
}

// Called by RemoveDeadObjects once the lost unit is off the list and deleted, so FindUnitByPlayer
// can only find another unit of the same player. Such a unit, or a spawn already pending, means
// that there is nothing to replace.
void CPlaystate::OnUnitLost(int32_t playerId) {
    if (phase != kPhaseRunning || playerId < 0 || playerId >= kPlayerSlots)
        return;
    const CPlayer* player = FindPlayer(playerId);
    if (!player || FindUnitByPlayer(playerId) || pendingSpawns[playerId].pending)
        return;
    const uint32_t deathRule = player->rules.deathHandling;
    if (!IsMultiplayer() && levelHeader.maxPlayers < 2) {
        if (deathRule != kDeathOff)
            SetPhase(kPhaseDead);
        return;
    }
    if (deathRule != kDeathRespawn)
        return;
    if (IsMultiplayer()) {
        const CPlayerRecord* record = FindRecord(playerId);
        if (!record || !g_NetInterface || !g_NetInterface->IsLobbyMember(record->onlineUserId))
            return;
    }
    const int32_t dashRule = levelHeader.dashRule;
    int32_t followed = -1;
    const uint32_t follows = GetFollowedPlayer(nullptr, &followed) && followed == playerId ? 1u : 0u;
    PendingSpawn& record = pendingSpawns[playerId];
    record.pending = 1;
    record.useSpawnPoint = 1;
    record.delayed = 1;
    record.spawnValue = 0;
    record.dashStyle = dashRule == kDashRuleChargeOnly  ? kDashStyleCharge
                       : dashRule == kDashRuleBlinkOnly ? kDashStyleBlink
                                                        : kDashStyleSelection;
    record.cameraFollows = follows;
    // The next running frame takes this to 89, so a loss in frame 100 ends its wait in frame 190.
    record.countdown = kRespawnDelayFrames;
}

// Counts the frag for the level even when neither player has a record. The attacker's score moves
// only if hud.fragsScore is set, and the chat line needs a victim record; without an attacker
// record the line starts with no name.
void CPlaystate::OnFrag(int32_t attackerId, int32_t victimId) {
    if (phase == kPhaseLevelOver)
        return;
    ruleCounts.frags++;
    CPlayerRecord* attacker = FindRecord(attackerId);
    if (attacker) {
        attacker->counters[kFragCounter]++;
        if (hud.fragsScore)
            attacker->AddScore(1);
    }
    const CPlayerRecord* victim = FindRecord(victimId);
    if (!victim || !g_NetInterface)
        return;
    const std::string line = std::string(attacker ? attacker->name : "") + " fragged " + victim->name;
    g_NetInterface->AddChatLine(line.c_str(), kChatGameNotice);
}
