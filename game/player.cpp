#include "game/player.h"

#include <cmath>
#include <cstdio>

#include "elements/level_geometry.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/team.h"
#include "online/action_sync.h"
#include "online/net_interface.h"
#include "script/game/script_engine.h"
#include "script/script_math.h"
#include "script/token.h"

namespace {

enum PlayerMethod : int32_t {
    kAddMarker,
    kRemoveMarker,
    kRemoveAllMarkers,
    kHasMarker,
    kAddScore,
    kSetScore,
    kGetScore,
    kGetMultiplier,
    kAllowDroneInactivity,
    kDamage,
    kKill,
    kDash,
    kShoot,
    kSetDash,
    kSetShoot,
    kGetInput,
    kGetAverageDronePos,
    kGetPos,
    kGetLevel,
    kSetLevel,
    kGetSteamName,
    kGetTeam,
    kSetTeam,
    kIsAlive,
    kIsDashing,
    kIsShooting,
    kIsMoving,
    kIsShielded,
    kIsSwinging,
    kIsTeleporting,
    kMoveTo,
    kTeleportTo,
    kSetPos,
    kSetPlayerControl,
    kSetSmoothStop,
    kSetDroneLimit,
    kSetInvincibility,
    kSetDeathHandling,
    kSpawnKelto,
    kScatterDrones,
};

const ScriptMethodTable kPlayerMethods = {
    {"addMarker", kAddMarker},
    {"removeMarker", kRemoveMarker},
    {"removeAllMarkers", kRemoveAllMarkers},
    {"hasMarker", kHasMarker},
    {"addScore", kAddScore},
    {"setScore", kSetScore},
    {"getScore", kGetScore},
    {"getMultiplier", kGetMultiplier},
    {"allowDroneInactivity", kAllowDroneInactivity},
    {"damage", kDamage},
    {"kill", kKill},
    {"dash", kDash},
    {"shoot", kShoot},
    {"setDash", kSetDash},
    {"setShoot", kSetShoot},
    {"getInput", kGetInput},
    {"getAverageDronePos", kGetAverageDronePos},
    {"getPos", kGetPos},
    {"getLevel", kGetLevel},
    {"setLevel", kSetLevel},
    {"getSteamName", kGetSteamName},
    {"getTeam", kGetTeam},
    {"setTeam", kSetTeam},
    {"isAlive", kIsAlive},
    {"isDashing", kIsDashing},
    {"isShooting", kIsShooting},
    {"isMoving", kIsMoving},
    {"isShielded", kIsShielded},
    {"isSwinging", kIsSwinging},
    {"isTeleporting", kIsTeleporting},
    {"moveTo", kMoveTo},
    {"teleportTo", kTeleportTo},
    {"setPos", kSetPos},
    {"setPlayerControl", kSetPlayerControl},
    {"setSmoothStop", kSetSmoothStop},
    {"setDroneLimit", kSetDroneLimit},
    {"setInvincibility", kSetInvincibility},
    {"setDeathHandling", kSetDeathHandling},
    {"spawnKelto", kSpawnKelto},
    // Hidden: scatters the unit's drones in the special network mode.
    {"r4Xw7Bn2Qz5ju", kScatterDrones},
};

// Where each input of "getInput" comes from in the lockstep records.
struct InputSource {
    const char* name;
    uint32_t kind;
    uint32_t subKind;
};
constexpr InputSource kInputSources[] = {
    {"shoot", kActionButton, kButtonShoot},       {"dash", kActionButton, kButtonDash},
    {"up", kActionAxis, kAxisVerticalAbove},      {"down", kActionAxis, kAxisVerticalBelow},
    {"right", kActionAxis, kAxisHorizontalAbove}, {"left", kActionAxis, kAxisHorizontalBelow},
};

// Player colours whose marker stands for a running boost item.
constexpr int32_t kSpeedBoostColour = 1;
constexpr int32_t kDashBoostColour = 3;

const char* Truth(bool value) { return value ? "true" : "false"; }

// The content of a string argument; empty for anything else.
std::string StringArgument(const std::string& argument) { return IsQuoted(argument) ? Unquote(argument) : std::string(); }

// Arguments first..first+count-1 as numbers; false when one is not a number.
bool ReadNumbers(const NX_CPtrArray& arguments, int32_t first, int32_t count, float* out) {
    for (int32_t i = 0; i < count; ++i) {
        const std::string& argument = ScriptArgument(arguments, first + i);
        if (!IsNumber(argument))
            return false;
        out[i] = ToNumber(argument);
    }
    return true;
}

// The three colour arguments of the marker commands, alpha 1.
bool ReadMarker(const NX_CPtrArray& arguments, int32_t count, Rgba& colour) {
    float rgb[3];
    if (count < 3 || !ReadNumbers(arguments, 0, 3, rgb))
        return false;
    colour = {rgb[0], rgb[1], rgb[2], 1.0f};
    return true;
}

// A marker that stands for a running speed or dash boost stays.
bool MayRemoveMarker(const CKeltoUnit& unit, const Rgba& colour) {
    const int32_t index = FindPlayerColorIndex(colour);
    return !((index == kSpeedBoostColour || index == kDashBoostColour) && unit.IsBoostActive(index));
}

// The optional offsets of "getPos" and "getAverageDronePos".
bool ReadOffsets(const NX_CPtrArray& arguments, int32_t count, float& dx, float& dy) {
    float offsets[2] = {0.0f, 0.0f};
    if (!ReadNumbers(arguments, 0, count < 2 ? count : 2, offsets))
        return false;
    dx = offsets[0];
    dy = offsets[1];
    return true;
}

// A point given as x, y, clamped to the world; false for bad numbers or a
// point outside the level.
bool ReadLevelPoint(const NX_CPtrArray& arguments, int32_t first, Vec3& point) {
    float xy[2];
    if (!ReadNumbers(arguments, first, 2, xy))
        return false;
    point = {xy[0], xy[1], 0.0f};
    ClampToWorld(&point.x, &point.y);
    const CLevelGeometry* geometry = g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr;
    return geometry && geometry->IsPointInLevel(point);
}

// Scores change only in play and not once the level is over.
CPlayerRecord* ScoreRecord(uint32_t playerId) {
    if (!g_Playstate || g_Playstate->phase == kPhaseLevelOver || !g_PlayerList)
        return nullptr;
    return g_PlayerList->FindPlayer(int32_t(playerId));
}

CPlayerRecord* FindRecord(uint32_t playerId) {
    return g_PlayerList ? g_PlayerList->FindPlayer(int32_t(playerId)) : nullptr;
}

}  // namespace

int32_t GetInputSlot(uint32_t kind, uint32_t subKind) {
    if (kind == kActionButton) {
        if (subKind == kButtonShoot)
            return kInputSlotShoot;
        if (subKind == kButtonDash)
            return kInputSlotDash;
    } else if (kind == kActionAxis) {
        switch (subKind) {
            case kAxisVerticalAbove: return kInputSlotUp;
            case kAxisHorizontalBelow: return kInputSlotLeft;
            case kAxisVerticalBelow: return kInputSlotDown;
            case kAxisHorizontalAbove: return kInputSlotRight;
            default: break;
        }
    }
    return kInputSlotNone;
}

CPlayer::CPlayer(uint32_t id, std::string name)
    : NX_CScriptObject(g_Game ? g_Game->scriptEngine : nullptr, "Player", std::move(name)), playerId(id) {
    ReleaseControl();
}

const ScriptMethodTable* CPlayer::Methods() const { return &kPlayerMethods; }

CKeltoUnit* CPlayer::GetUnit() const {
    return g_CurrentLevelstate ? g_CurrentLevelstate->FindUnitByPlayer(int32_t(playerId)) : nullptr;
}

bool CPlayer::IsLocal() const { return g_PlayerList && g_PlayerList->localRecord->playerId == playerId; }

void CPlayer::UpdateInput() {
    for (uint8_t& flag : input)
        flag = 0;
    if (!g_ActionSync)
        return;
    g_ActionSync->ResetIteration();
    while (const CQueuedAction* action = g_ActionSync->NextAction()) {
        if (action->player != playerId)
            continue;
        const int32_t slot = GetInputSlot(action->kind, action->subKind);
        // An axis at rest is in the records too (every record carries both
        // axes); only a held input sets its flag, or "release" would fire
        // on every frame the stick rests.
        if (slot != kInputSlotNone && (action->kind == kActionButton || action->value != 0))
            input[slot] = 1;
    }
}

void CPlayer::SetTeam(CTeam* newTeam) {
    if (!newTeam)
        return;
    if (team)
        team->RemovePlayer(this);
    newTeam->AddPlayer(this);
    team = newTeam;
    if (CPlayerRecord* record = FindRecord(playerId))
        record->teamNumber = newTeam->teamNumber;
    if (g_Playstate)
        if (CKeltoUnit* unit = GetUnit())
            unit->SetColorIndex(int32_t(newTeam->teamNumber));
    if (IsLocal() && g_NetInterface)
        g_NetInterface->SetLocalTeam(int32_t(newTeam->teamNumber));
}

void CPlayer::TakeControl() {
    rules.scripted = 1;
    if (IsLocal() && g_Playstate)
        g_Playstate->localPlayerScripted = 1;
}

void CPlayer::ReleaseControl() {
    rules.scripted = 0;
    if (IsLocal() && g_Playstate)
        g_Playstate->localPlayerScripted = 0;
    if (CKeltoUnit* unit = GetUnit())
        unit->moveTarget.reset();
}

void CPlayer::SaveCheckpoint() {
    savedRules = rules;
    savedTeamNumber = team ? team->teamNumber : 0;
    const CKeltoUnit* unit = GetUnit();
    savedLevel = unit ? uint32_t(unit->shellLevel) : 3;
    savedLevelWord = unit ? uint32_t(unit->levelProgress) : 0;
}

void CPlayer::RestoreCheckpoint() {
    rules = savedRules;
    // Through SetTeam, so the team lists and the player-list record follow:
    // a player that changed teams since the checkpoint must not stay counted
    // in the team it left.
    CTeam* saved = g_Playstate ? g_Playstate->FindTeam(savedTeamNumber) : nullptr;
    if (saved) {
        SetTeam(saved);
    } else if (team) {
        team->RemovePlayer(this);
        team = nullptr;
    }
}

int32_t CPlayer::GetScore() const {
    const CPlayerRecord* record = FindRecord(playerId);
    return record ? record->GetScore() : 0;
}

std::string CPlayer::AnswerInput(const NX_CPtrArray& arguments, int32_t count) const {
    if (count < 2)
        return "error";
    const std::string inputName = StringArgument(ScriptArgument(arguments, 0));
    const std::string mode = StringArgument(ScriptArgument(arguments, 1));
    const InputSource* source = nullptr;
    for (const InputSource& candidate : kInputSources)
        if (inputName == candidate.name)
            source = &candidate;
    if (!source || (mode != "digital" && mode != "analog" && mode != "press" && mode != "release"))
        return "error";

    float value = 0.0f;
    if (g_ActionSync) {
        g_ActionSync->ResetIteration();
        while (const CQueuedAction* action = g_ActionSync->NextAction()) {
            if (action->player != playerId || action->kind != source->kind || action->subKind != source->subKind)
                continue;
            value = action->kind == kActionButton ? 1.0f : std::fabs(float(action->value)) / 1000.0f;
            break;
        }
    }
    const uint8_t heldBefore = input[GetInputSlot(source->kind, source->subKind)];
    if (mode == "digital")
        return Truth(value != 0.0f);
    if (mode == "analog") {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(value));
        return text;
    }
    if (mode == "press")
        return Truth(!heldBefore && value != 0.0f);
    return Truth(value == 0.0f && heldBefore);
}

std::string CPlayer::SpawnUnit(const NX_CPtrArray& arguments, int32_t count) {
    if (GetUnit() || !g_Playstate || g_Playstate->GetPendingSpawnFlag(int32_t(playerId)) != 0)
        return "error";
    int32_t spawnValue = 0;
    if (count >= 1 && !ReadWholeNumber(ScriptArgument(arguments, 0), spawnValue))
        return "error";
    Vec3 point;
    const bool atPoint = count >= 3;
    if (atPoint && !ReadLevelPoint(arguments, 1, point))
        return "error";
    int32_t followed = -1;
    const bool follow = g_Playstate->GetFollowedPlayer(nullptr, &followed) && followed == int32_t(playerId);
    g_Playstate->RequestUnitSpawn(int32_t(playerId), atPoint ? 0 : 1, 0, follow ? 1 : 0, atPoint ? &point : nullptr,
                                  uint32_t(spawnValue), 0);
    return "ok";
}

std::string CPlayer::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    bool wait = false;
    const int32_t n = CountCommandArguments(arguments, &wait);
    CKeltoUnit* unit = GetUnit();
    const std::string first = n >= 1 ? ScriptArgument(arguments, 0) : std::string();
    int32_t whole = 0;
    Rgba colour;

    switch (methodId) {
        // Queries answer "false" without a unit.
        case kIsAlive: return Truth(unit && !unit->dead);
        case kIsDashing: return Truth(unit && unit->dashing);
        case kIsShooting: return Truth(unit && unit->abilityActivity[kAbilityShoot]);
        case kIsMoving: return Truth(unit && unit->IsMoving());
        case kIsShielded: return Truth(unit && unit->IsShielded());
        case kIsSwinging: return Truth(unit && unit->IsSwinging());
        case kIsTeleporting: return Truth(unit && unit->IsWarping());

        case kGetScore: return std::to_string(GetScore());
        case kGetMultiplier: return FindRecord(playerId) ? std::to_string(multiplier) : "error";
        case kAddScore:
        case kSetScore: {
            CPlayerRecord* record = ScoreRecord(playerId);
            if (!record || n < 1 || !ReadWholeNumber(first, whole))
                return "error";
            if (methodId == kAddScore) {
                record->AddScore(whole);
                return "ok";
            }
            if (whole < 0 || whole > kMaxScore)
                return "error";
            record->SetScore(whole);
            return "ok";
        }
        case kGetSteamName: {
            const CPlayerRecord* record = FindRecord(playerId);
            return record ? Quote(record->name) : "error";
        }
        case kGetTeam: return team ? Quote(team->scriptName) : "error";
        case kSetTeam: {
            CTeam* found = g_Playstate && n >= 1 ? g_Playstate->FindTeamByName(StringArgument(first)) : nullptr;
            if (!found)
                return "error";
            SetTeam(found);
            return "ok";
        }

        case kAllowDroneInactivity:
            if (first != "true" && first != "false")
                return "error";
            rules.droneInactivityAllowed = first == "true" ? 1 : 0;
            if (!rules.droneInactivityAllowed && unit)
                unit->WakeDrones();
            return "ok";
        case kDash:
        case kShoot:
            if (unit && unit->dashing)
                return "error";
            rules.requested[methodId == kDash ? kAbilityDash : kAbilityShoot] = 1;
            return "ok";
        case kSetDash:
        case kSetShoot: {
            if (first != "true" && first != "false")
                return "error";
            const uint32_t kind = methodId == kSetDash ? kAbilityDash : kAbilityShoot;
            rules.blocked[kind] = first == "false" ? 1 : 0;
            CAbility* ability = !unit ? nullptr
                                : kind == kAbilityDash ? static_cast<CAbility*>(unit->dashAbility)
                                                       : static_cast<CAbility*>(unit->shootAbility);
            if (ability) {
                if (rules.blocked[kind])
                    ability->Disable();
                else
                    ability->Enable();
            }
            return "ok";
        }
        case kGetInput: return AnswerInput(arguments, n);
        case kSetPlayerControl:
            if (first == "true")
                ReleaseControl();
            else if (first == "false")
                TakeControl();
            else
                return "error";
            return "ok";
        case kSetSmoothStop:
            if (first != "true" && first != "false")
                return "error";
            rules.smoothStop = first == "true" ? 1 : 0;
            return "ok";
        case kSetDroneLimit:
            if (first == "false") {
                rules.droneLimit = -1;
                return "ok";
            }
            if (n < 1 || !ReadWholeNumber(first, whole))
                return "error";
            rules.droneLimit = whole < 0 ? 0 : (whole > kMaxDroneLimit ? kMaxDroneLimit : whole);
            return "ok";
        case kSetInvincibility:
            if (first == "true")
                rules.invincibility = -1;
            else if (first == "false")
                rules.invincibility = 0;
            else if (n >= 1 && ReadWholeNumber(first, whole))
                rules.invincibility = whole < 0 ? 0 : whole;
            else
                return "error";
            return "ok";
        case kSetDeathHandling: {
            if (!g_Playstate || n < 1)
                return "error";
            const std::string handling = StringArgument(first);
            // Loading a checkpoint or ending the level is for one player alone.
            const bool alone = !g_Playstate->IsMultiplayer() && g_Playstate->levelHeader.maxPlayers <= 1;
            if (handling == "loadCheckpoint" && alone)
                rules.deathHandling = kDeathLoadCheckpoint;
            else if (handling == "endLevel" && alone)
                rules.deathHandling = kDeathEndLevel;
            else if (handling == "respawn")
                rules.deathHandling = kDeathRespawn;
            else if (handling == "off")
                rules.deathHandling = kDeathOff;
            else
                return "error";
            return "ok";
        }
        case kSpawnKelto: return SpawnUnit(arguments, n);
        default: break;
    }

    // The rest needs the unit.
    if (!unit)
        return "error";
    switch (methodId) {
        case kAddMarker:
            return ReadMarker(arguments, n, colour) && unit->AddBoostColor(colour) ? "ok" : "error";
        case kRemoveMarker:
            if (!ReadMarker(arguments, n, colour) || !MayRemoveMarker(*unit, colour))
                return "error";
            return unit->RemoveBoostColor(colour) ? "ok" : "error";
        case kRemoveAllMarkers: {
            bool removed = false;
            for (int32_t i = unit->boostColorCount - 1; i >= 0; --i) {
                const Rgba held = unit->boostColors[i];
                if (MayRemoveMarker(*unit, held) && unit->RemoveBoostColor(held))
                    removed = true;
            }
            return removed ? "ok" : "error";
        }
        case kHasMarker:
            if (!ReadMarker(arguments, n, colour))
                return "error";
            return Truth(unit->HasBoostColor(colour));
        case kDamage:
            if (n >= 1 && !ReadWholeNumber(first, whole))
                return "error";
            // A damage below 1 would heal the shell.
            if (n < 1)
                whole = 1;
            if (whole < 1)
                return "error";
            unit->Hit(whole);
            return "ok";
        case kKill:
            unit->Die();
            return "ok";
        case kGetAverageDronePos: {
            float dx = 0.0f, dy = 0.0f;
            const int32_t count = unit->droneGroup ? unit->droneGroup->drones.GetCount() : 0;
            if (count == 0 || !ReadOffsets(arguments, n, dx, dy))
                return "error";
            double x = 0.0, y = 0.0;
            for (int32_t i = 0; i < count; ++i) {
                const Vec3& at = unit->droneGroup->drones.Get<CDrone>(i)->renderObject->position;
                x += at.x;
                y += at.y;
            }
            return FormatHundredthsPair(float(x / count) + dx, float(y / count) + dy);
        }
        case kGetPos: {
            float dx = 0.0f, dy = 0.0f;
            if (!ReadOffsets(arguments, n, dx, dy))
                return "error";
            return FormatHundredthsPair(unit->body->position.x + dx, unit->body->position.y + dy);
        }
        case kGetLevel: return std::to_string(unit->shellLevel);
        case kSetLevel:
            if (n < 1 || !ReadWholeNumber(first, whole) || whole < 0 || whole > kMaxShellLevel)
                return "error";
            unit->SetLevel(whole, 0);
            return "ok";
        case kMoveTo: {
            float xy[2];
            if (n < 2 || !ReadNumbers(arguments, 0, 2, xy))
                return "error";
            if (!rules.scripted)
                TakeControl();
            unit->SetMoveTarget({xy[0], xy[1], 0.0f});
            if (wait && scriptEngine)
                scriptEngine->QueueStatements("wait(" + scriptName + ".isMoving())");
            return "ok";
        }
        case kTeleportTo:
        case kSetPos: {
            Vec3 point;
            if (n < 2 || !ReadLevelPoint(arguments, 0, point))
                return "error";
            if (methodId == kSetPos) {
                unit->PlaceAt(point);
                return "ok";
            }
            unit->WarpTo(point);
            if (wait && scriptEngine)
                scriptEngine->QueueStatements("wait(" + scriptName + ".isTeleporting())");
            return "ok";
        }
        case kScatterDrones:
            if (!g_Playstate || !g_Playstate->IsSpecialNetworkMode() || !unit->droneGroup)
                return "error";
            for (int32_t i = 0; i < unit->droneGroup->drones.GetCount(); ++i) {
                CDrone* drone = unit->droneGroup->drones.Get<CDrone>(i);
                drone->state = kDroneStray;
                drone->outOfRange = 0;
                drone->strayTimer = 0;
            }
            return "ok";
        default: return "error";
    }
}
