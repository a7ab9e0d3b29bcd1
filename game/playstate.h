#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "game/levelstate.h"
#include "game/state_request.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/player_spawn_point.h"
#include "game/team.h"

class CKeltoUnit;
class CPlaystate;

// The live play state; null outside play.
inline CPlaystate* g_Playstate = nullptr;

// Phases of a level in play.
constexpr int32_t kPhaseStart = 0;
constexpr int32_t kPhaseRunning = 1;
constexpr int32_t kPhaseDead = 2;
constexpr int32_t kPhaseLevelOver = 3;  // score upload and wait: scores no longer change
constexpr int32_t kPhaseReset = 4;

// Built-in campaign collections, and "none of them".
constexpr int32_t kCampaignFirst = 0;
constexpr int32_t kCampaignSecond = 1;
constexpr int32_t kCampaignNone = 2;
constexpr int32_t kCampaignLevelNone = 5;

// A network-mode word of this value puts the play state in its special mode.
constexpr uint32_t kNetworkModeSpecial = 4;
constexpr int32_t kMaxSpawnPoints = 100;

// Body kinds of collision events besides drones (below 100) and units (100..199).
constexpr int32_t kCollisionKindUnit = 199;
constexpr int32_t kCollisionKindElement = 502;
constexpr int32_t kCollisionKindShot = 503;

// A spawn of one player that waits (a style choice, a respawn delay).
struct PendingSpawn {
    int32_t pending = 0;
    int32_t countdown = 0;      // frames until the spawn is due; 0 = not counting
    int32_t useSpawnPoint = 0;  // 1: a spawn point of the player's team; 0: position
    Vec3 position;
    uint32_t spawnValue = 0;    // handed to the unit's creation
    int32_t cameraFollows = 0;
    int32_t delayed = 0;        // a respawn after a loss
    int32_t dashStyle = 0;
};

// The game state in which a level is played. Only what the level state, the
// player list, players, teams, abilities, power-ups and projectiles read of
// it; the rest (made from the state request: loading, phases, spawning, the
// contact rules, the HUD) comes with the play state's own change.
class CPlaystate : public CLevelstate {
public:
    CPlaystate() : CLevelstate("Game") { g_Playstate = this; }
    // The play state of the request's level (state requests 1 and 2).
    explicit CPlaystate(const CStateRequest& request);
    ~CPlaystate() override {
        if (g_Playstate == this)
            g_Playstate = nullptr;
        for (int32_t i = 0; i < spawnPoints.GetCount(); ++i)
            delete spawnPoints.Get<CPlayerSpawnPoint>(i);
        for (int32_t i = 0; i < players.GetCount(); ++i)
            delete players.Get<CPlayer>(i);
        delete botPlayer;
        for (int32_t i = 0; i < teams.GetCount(); ++i)
            delete teams.Get<CTeam>(i);
    }

    // The player of the player list with that id, or null.
    CPlayer* FindPlayer(int32_t playerId) const {
        for (int32_t i = 0; i < players.GetCount(); ++i) {
            CPlayer* player = players.Get<CPlayer>(i);
            if (int32_t(player->playerId) == playerId)
                return player;
        }
        return nullptr;
    }
    // The first team with that number, or null.
    CTeam* FindTeam(uint32_t number) const {
        for (int32_t i = 0; i < teams.GetCount(); ++i) {
            CTeam* team = teams.Get<CTeam>(i);
            if (team->teamNumber == number)
                return team;
        }
        return nullptr;
    }
    // The first team whose script name is exactly the text, or null.
    CTeam* FindTeamByName(const std::string& name) const {
        for (int32_t i = 0; i < teams.GetCount(); ++i) {
            CTeam* team = teams.Get<CTeam>(i);
            if (team->scriptName == name)
                return team;
        }
        return nullptr;
    }
    // 1 while the player's spawn waits in its pending record; 0 for other ids.
    int32_t GetPendingSpawnFlag(int32_t playerId) const {
        return playerId >= 0 && playerId < kPlayerSlots ? pendingSpawns[playerId].pending : 0;
    }
    // 1 while either network-mode word is the special mode.
    uint32_t IsSpecialNetworkMode() const {
        return networkModes[0] == kNetworkModeSpecial || networkModes[1] == kNetworkModeSpecial ? 1u : 0u;
    }

    // Spawns the player's unit at once or fills its pending record (style 0
    // or 1 spawns at once). Stand-in until the play state's spawning exists:
    // spawns nothing and answers the player's unit, or null.
    virtual CKeltoUnit* RequestUnitSpawn(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle,
                                         uint32_t cameraFollows, const Vec3* position, uint32_t spawnValue,
                                         uint32_t delayed) {
        (void)useSpawnPoint, (void)dashStyle, (void)cameraFollows, (void)position, (void)spawnValue, (void)delayed;
        return FindUnitByPlayer(playerId);
    }
    // Posts the two mirrored "collision" events of a contact between object A
    // of kind A and object B of kind B. Stand-in until the play state's
    // contact rules exist: posts nothing.
    virtual void PostCollisionEvents(int32_t kindA, int32_t kindB, void* objectA, void* objectB, uint32_t damagedA,
                                     uint32_t damagedB, uint32_t destroyedA, uint32_t destroyedB) {
        (void)kindA, (void)kindB, (void)objectA, (void)objectB, (void)damagedA, (void)damagedB, (void)destroyedA,
            (void)destroyedB;
    }

    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override;

    // Loads the level and sets up players, teams and units; restart is 1 when
    // the state restarts in place. A ResultCode: the level file's result
    // until the set-up comes with the play state's own change.
    int32_t LoadAndSetUp(uint32_t restart);
    // A contact the physics reported during play: the game's contact rules.
    virtual void OnContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum) {
        (void)typeIdA, (void)userA, (void)typeIdB, (void)userB, (void)normalSpeedSum;
    }
    // The chat box's input line is open.
    bool IsChatOpen() const { return false; }

    char levelName[kRequestNameSize] = {};  // the level being played
    int32_t phase = kPhaseStart;
    int32_t activeHostiles = 0;  // elements reporting activity this running frame; the multiplier decays only when not 0
    int32_t builtInCollection = kCampaignNone;  // 0 or 1 for the two built-in campaigns, 2 otherwise
    int32_t campaignLevelA = kCampaignLevelNone;  // level index 0..4 in the first campaign; 5 none
    int32_t campaignLevelB = kCampaignLevelNone;  // the same in the second

    // Switches and requests that level scripts set through the "game" module.
    int32_t levelTimer = 0;              // frames of play; stops growing at kLevelTimerCap
    uint32_t timerStopped = 0;           // 1: the level timer stands still
    uint32_t noPause = 0;                // 1: the pause menu may not open
    uint32_t barsOn = 0;                 // 1: the two letterbox bars are shown
    float barHeight = 0.0f;              // current height of the bars; kBarHeightShown when fully shown
    uint32_t scoreShown = 1;             // HUD switches
    uint32_t timeShown = 1;
    uint32_t pveScore = 0;               // scoring against enemies
    uint32_t pvpScore = 0;               // scoring against players
    uint32_t elementCollisionEvents = 0; // 1: contacts between two elements post "collision" events
    uint32_t skipAllowed = 0;            // 1: the player may ask to skip
    uint32_t skipRequested = 0;          // 1: the player asked to skip
    uint32_t completedBeforeForTesting = 0;  // in modding mode, what "getCompletedBefore" answers
    uint32_t freeForAll = 0;             // 1: every player forms a team alone
    uint32_t checkpointRequested = 0;    // 1: save a checkpoint at checkpointPosition in the next update
    Vec3 checkpointPosition;
    uint32_t restartRequested = 0;       // 1: return to the last checkpoint in the next update
    uint32_t localPlayerScripted = 0;   // 1 while a script steers the local player's unit
    uint32_t networkModes[2] = {};      // kNetworkModeSpecial in either: the special mode
    NX_CPtrArray players{8};            // owned CPlayer, in player-id order of the player list
    CPlayer* botPlayer = nullptr;       // owned; the scripted guide's player; null none
    NX_CPtrArray teams{8};              // owned CTeam, numbered from 1
    NX_CPtrArray spawnPoints{8};        // owned CPlayerSpawnPoint, at most kMaxSpawnPoints
    PendingSpawn pendingSpawns[kPlayerSlots];  // by player id

    // Kelto unit: provisional until the play state's own declarations land.
    struct UnitHud {
        uint32_t multiplierDecay = 1;
        uint32_t timerStopped = 0;
    } hud;
    int32_t frameCounter = 0;
    NX_CPtrArray popupTexts{16};
    void AddMultiplier(uint32_t kind, const Vec3& at, uint32_t playerId, const float* rgba);
};

// The level timer's cap: 99 minutes 59 seconds.
constexpr int32_t kLevelTimerCap = 359940;
constexpr float kBarHeightShown = 125.0f;
