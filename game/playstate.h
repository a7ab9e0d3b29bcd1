#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "game/levelstate.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/player_spawn_point.h"
#include "game/state_request.h"
#include "game/team.h"

class CStateHash;

class CCrc32;
class CChatBox;
struct CGameEvent;
class CGraphicObject;
class CKeltoUnit;
class CMenuPanel;
class CPlaystate;
class CPopupText;
class CRespawnMenu;
class CScoreboard;

// The live play state; null outside play.
inline CPlaystate* g_Playstate = nullptr;

// Phases of a level in play.
constexpr int32_t kPhaseStart = 0;
constexpr int32_t kPhaseRunning = 1;
constexpr int32_t kPhaseDead = 2;       // the local unit is lost; the player chooses how to go on
constexpr int32_t kPhaseLevelOver = 3;  // score upload and wait: scores no longer change
constexpr int32_t kPhaseReset = 4;      // between a reset and the next set-up; no phase runs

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
constexpr int32_t kCollisionKindHull = 501;
constexpr int32_t kCollisionKindElement = 502;
constexpr int32_t kCollisionKindShot = 503;

// The level timer's cap: 99 minutes 59 seconds.
constexpr int32_t kLevelTimerCap = 359940;
constexpr float kBarHeightShown = 125.0f;
constexpr int32_t kLeaderboardSlots = 8;      // leaderboard download task slots
constexpr size_t kLeaderboardNameSize = 256;  // bytes of a leaderboard name, terminator included
constexpr int32_t kMultiplierPulseFrames = 15;  // frames the HUD multiplier pulses after it grows
constexpr int32_t kHudBlockWords = 13;        // words of the HUD block a checkpoint copies
constexpr int32_t kCameraBlockWords = 8;      // words of the camera block a checkpoint copies

// Level results of the local player's record.
constexpr uint32_t kOutcomePointsLimit = 1;
constexpr uint32_t kOutcomeTimeLimit = 2;
constexpr uint32_t kOutcomeConnectionLost = 3;
constexpr uint32_t kOutcomeOutOfSync = 4;
constexpr uint32_t kOutcomeLeftLobby = 5;  // set by the online layer; leaving the state leaves the lobby
constexpr uint32_t kOutcomeNone = 6;
// The player record's counter of whole multipliers lost to decay.
constexpr int32_t kMultiplierLostCounter = 7;
// The word of the player record's play words that holds the outcome (a reset sets it to kOutcomeNone).
constexpr int32_t kPlayWordOutcome = kPlayWordStartingAtSix;

// EndLevel kinds.
constexpr uint32_t kEndWin = 0;
constexpr uint32_t kEndLose = 1;
constexpr uint32_t kEndWinCondition = 2;

// A spawn of one player that waits (a style choice, a respawn delay); ten
// 32-bit words, copied whole at checkpoints.
struct PendingSpawn {
    int32_t pending = 0;
    int32_t countdown = 0;      // frames until the spawn is due; 0 = not counting
    int32_t useSpawnPoint = 0;  // 1: a spawn point of the player's team; 0: position
    Vec3 position;
    uint32_t spawnValue = 0;    // handed to the unit's creation
    int32_t cameraFollows = 0;
    int32_t delayed = 0;        // a respawn after a loss; cancelled when the death rule is no longer "respawn"
    int32_t dashStyle = 0;      // 0 "Charge", 1 "Blink", 2 chosen by the player, 3 random
};

// The switches of the HUD and of level scripts that a checkpoint copies as
// one block of kHudBlockWords words, in this order.
struct HudBlock {
    uint32_t barsOn = 0;                  // 1: the two letterbox bars are shown
    float barHeight = 0.0f;               // current height of the bars, 0..kBarHeightShown
    uint32_t scoreShown = 1;
    uint32_t timeShown = 1;
    uint32_t multiplierDecay = 1;         // 1: multipliers decay while elements are active (scoring against enemies)
    uint32_t fragsScore = 1;              // 1: a frag adds a point to the killer (scoring against players)
    float fadeValue = 0.0f;               // 0 clear .. 1 black
    float fadeStep = 0.0f;                // per frame, signed; 0 = not fading
    uint32_t noPause = 0;                 // 1: the pause request does nothing
    uint32_t timerStopped = 0;            // 1: neither timer grows and multipliers do not decay
    uint32_t elementCollisionEvents = 0;  // 1: contacts between two elements post "collision" events
    uint32_t skipAllowed = 0;             // 1: the player may ask to skip
    uint32_t flashMode = 0;               // 1: button actions flash the screen and raise the side overlay
};
static_assert(sizeof(HudBlock) == kHudBlockWords * 4, "a checkpoint copies the HUD block whole");

// The camera fields a checkpoint copies.
struct CameraBlock {
    uint32_t mode = 0;
    float targetHeight = 0.0f;
    float height = 0.0f;
    Vec3 target;
    float factor = 1.0f;
    uint32_t spare = 0;
};
static_assert(sizeof(CameraBlock) == kCameraBlockWords * 4, "a checkpoint copies the camera block whole");

// What a peer sends of its sync check on a frame. The record carries 24 bits,
// so a 32-bit check travels as two parts: its low 16 bits on frames whose bit
// 1 is clear (the check is then held), the held check's high 16 bits on the
// two frames after. Bit 16 tells the part, bits 17-23 number the check (the
// frame / 4), so peers pair the parts of one check and compare whole values.
uint32_t NextSyncCheckPart(uint32_t frame, uint32_t check, uint32_t& held);

// The game state in which a level is played (state requests 1 and 2, and the
// editor's test play). It loads the level, makes teams, players and the bot
// player, and runs every frame in a fixed order that every peer of a
// lockstep game repeats on the same input.
class CPlaystate : public CLevelstate {
public:
    // A play state of no level: the lists and switches of a reset, nothing
    // built from the game object (tests and benchmarks).
    CPlaystate();
    // The play state of the request's level.
    explicit CPlaystate(const CStateRequest& request);
    ~CPlaystate() override;

    // Game state.
    // ResetLevelState, then the message log is cleared; the state switch
    // then calls LoadAndSetUp(1).
    void RestartInPlace() override;
    uint32_t GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) override;
    // "Game".
    void GetStateName(char* text, size_t size) override;
    // Nothing while a script blocks pausing; else the level state's pause.
    void Pause() override;
    void FillPauseMenu(CMenuPanel* panel) override;
    void UpdateState() override;
    uint32_t IsHudMenuClosed() override;

    // Construction, reset, load and set-up.
    // Everything of the level's play back to its state before set-up.
    void ResetLevelState();
    // The results page's time: the lobby's time limit when it ended the
    // level, else the level timer; hours and milliseconds shown.
    std::string FormatPlayedTime() const;
    // Loads the level and sets up teams and players; restart is 1 for a
    // restart in place. A ResultCode: kResultSuccess on success.
    int32_t LoadAndSetUp(uint32_t restart);
    // The player of the play state's list with that id, or null.
    CPlayer* FindPlayer(int32_t playerId) const;
    // The first team with that number, or null.
    CTeam* FindTeam(uint32_t number) const;
    // The first team whose script name is exactly the text, or null.
    CTeam* FindTeamByName(const std::string& name) const;
    // The highest team score; -1 without teams.
    int32_t GetBestTeamScore() const;
    // 1 when listed (the state owns it); 0 for null or at kMaxSpawnPoints.
    uint32_t AddSpawnPoint(CPlayerSpawnPoint* point);
    // Appends the team numbered (team count + 1), "team%d", and answers it.
    CTeam* CreateTeams();
    // Toggles the scripted guide's player (id 7) in the first built-in
    // collection; 1 when toggled, 0 elsewhere.
    int32_t CreateBotPlayer();
    // A multiplier pickup of the player's moving off in a random direction;
    // rgba null: the target unit's colour.
    void AddMultiplier(uint32_t kind, const Vec3& at, uint32_t playerId, const float* rgba);
    // 1 while the HUD menu is closed and input is not blocked.
    uint32_t AcceptsStickInput();
    // The chat box exists and its input line is open.
    bool IsChatOpen() const;
    // 1 while the player's spawn waits in its pending record; 0 for other ids.
    int32_t GetPendingSpawnFlag(int32_t playerId) const {
        return playerId >= 0 && playerId < kPlayerSlots ? pendingSpawns[playerId].pending : 0;
    }
    // 1 while either network-mode word is the special mode.
    uint32_t IsSpecialNetworkMode() const {
        return networkModes[0] == kNetworkModeSpecial || networkModes[1] == kNetworkModeSpecial ? 1u : 0u;
    }

    // Per-frame update and phases.
    void WaitForPeers();
    void SetPhase(int32_t newPhase);
    void UpdateRunning();
    void UpdateDead();
    void UpdateLevelOver();
    void UpdateUnits();
    void UpdateWorld();
    void UpdatePowerUps();
    void UpdatePopupTexts();
    // Multiplayer: every peer's hash of the unit positions compared.
    void CheckSync();
    // Multiplayer: the full state hash told to the peers every few frames,
    // and a peer's that differed reported as out of sync.
    void ExchangeFrameHash();
    void CheckFrameHashes();
    // The seed of a level's first running frame: the lobby's in multiplayer;
    // in single-player play the millisecond clock, or fixedSeedValue when
    // fixedSeed is set (runs driven by recorded input).
    uint32_t GetLobbySeed() const;
    uint32_t GetSinglePlayerSeed() const;
    // Multiplayer points and time limits.
    void CheckLimits();
    // At most one unit, and every dead element, shot, power-up and pop-up text.
    void RemoveDeadObjects();

    // Checkpoints, restart, level end and score upload.
    // 1 when refused (several players, or the dead phase).
    int32_t SaveCheckpoint(const Vec3& position);
    void RestartLevel(uint32_t blockInput);
    // kind kEnd*; position null: the followed unit or the camera.
    void EndLevel(uint32_t kind, uint32_t outcome, const Vec3* position);
    void RequestLeaderboards();
    void PollLeaderboardTasks();

    // Pause menu, chat keys and leaving.
    void SwitchPlayer();
    void HandleChatKeys();
    // Fills the game object's state request with the state after the level.
    void LeaveLevel();

    // Spawning, respawn and frags.
    CPlayerSpawnPoint* ChooseSpawnPoint(uint32_t team, uint32_t preferFresh);
    CKeltoUnit* SpawnUnit(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle, uint32_t cameraFollows,
                          const Vec3* position, uint32_t spawnValue);
    // The level start's spawn of the first player-slot-count players; true
    // when the local player got a spawn point.
    bool SpawnInitialUnits();
    // Spawns the player's unit at once or fills its pending record (style 0
    // or 1 spawns at once); the script spawn command of players calls it.
    virtual CKeltoUnit* RequestUnitSpawn(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle,
                                         uint32_t cameraFollows, const Vec3* position, uint32_t spawnValue,
                                         uint32_t delayed);
    void SpawnPendingUnit(int32_t playerId, int32_t dashStyle);
    void ProcessRespawnChoices();
    void UpdateRespawns();
    void OnUnitLost(int32_t playerId);
    void OnFrag(int32_t attackerId, int32_t victimId);

    // Contact rules and collision events.
    // A contact the physics reported during play.
    virtual void OnContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum);
    // Posts the two mirrored "collision" events of a contact between object A
    // of kind A and object B of kind B.
    virtual void PostCollisionEvents(int32_t kindA, int32_t kindB, void* objectA, void* objectB, uint32_t damagedA,
                                     uint32_t damagedB, uint32_t destroyedA, uint32_t destroyedB);
    // The event for (A, B), or null when either object is missing; flags:
    // damaged A, damaged B, destroyed A, destroyed B.
    CGameEvent* BuildCollisionEvent(int32_t kindA, int32_t kindB, void* objectA, void* objectB,
                                    const uint32_t flags[4]);
    // One object's keys under the letter ('A' or 'B').
    void FillCollisionObject(CGameEvent& event, char letter, int32_t kind, void* object, uint32_t damaged,
                             uint32_t destroyed);

    // HUD texts, overlays, bars and fades.
    void DrawHud();
    void UpdateOverlays();
    void UpdateBarHeight();
    void UpdateBars();
    void FadeOut(float step);
    void FadeIn(float step);
    bool IsFading() const;
    void UpdateFade();
    void UpdateScoreTable();

    // Level fields are the level state's (levelName, levelHeader, camera).
    // The per-frame fields.
    int32_t phase = kPhaseReset;
    int32_t activeHostiles = 0;         // elements reporting activity this running frame; decay only when not 0
    int32_t levelTimer = 0;             // frames of play; stops growing at kLevelTimerCap
    int32_t checkpointTimer = 0;        // levelTimer at the last checkpoint
    int32_t framesSinceCheckpoint = 0;  // grows with the timer, also once it is capped
    // The frame counter (frames on which phase 1, 2 or 3 ran) is the level
    // state's frameNumber, which the lockstep queue reads as the game's frame.
    // HUD switches and script flags (copied whole by checkpoints).
    HudBlock hud;
    uint32_t skipRequested = 0;          // 1: the player asked to skip
    uint32_t completedBeforeForTesting = 0;  // in modding mode, what "getCompletedBefore" answers
    uint32_t localPlayerScripted = 0;    // 1 while a script steers the local player's unit
    uint32_t networkModes[2] = {};       // kNetworkModeSpecial in either: the special mode
    CRespawnMenu* hudMenu = nullptr;     // owned; the HUD menu (respawn and dash-style choice)
    int32_t hudBarCountdown = 0;         // frames left of the HUD menu's choice bar; 0 none
    int32_t hudBarTotal = 0;             // frames of the whole bar; 0 none
    int32_t builtInCollection = kCampaignNone;  // 0 or 1 for the two built-in campaigns, 2 otherwise
    int32_t campaignLevelA = kCampaignLevelNone;  // level index 0..4 in the first campaign; 5 none
    int32_t campaignLevelB = kCampaignLevelNone;  // the same in the second
    uint32_t checkpointRequested = 0;    // 1: save a checkpoint at checkpointPosition in the next update
    Vec3 checkpointPosition;
    uint32_t restartRequested = 0;       // 1: return to the last checkpoint in the next update
    // The overlays exist in a play state made from a request; null in one made without.
    CGraphicObject* flashOverlay = nullptr;  // owned; full screen, faded by UpdateOverlays
    CGraphicObject* sideOverlay = nullptr;   // owned; the HUD's side glow
    float sideOverlayValue = 0.0f;           // 0..1
    uint32_t freeForAll = 0;             // 1: every player forms a team alone
    int32_t playerSlotCount = 1;         // players set up for this level
    NX_CPtrArray players{8};             // owned CPlayer, in player-id order of the player list
    CPlayer* botPlayer = nullptr;        // owned; the scripted guide's player; null none
    NX_CPtrArray teams{8};               // owned CTeam, numbered from 1
    NX_CPtrArray spawnPoints{8};         // owned CPlayerSpawnPoint, at most kMaxSpawnPoints
    NX_CPtrArray popupTexts{16};         // owned CPopupText
    CChatBox* chatBox = nullptr;         // owned; null until built
    CScoreboard* scoreTable = nullptr;   // owned; multiplayer, or modding mode with several players
    char layoutText[kTeamLayoutSize] = {};  // the team layout in use; "" none
    int32_t checkpointCount = 0;         // 1 after the level start's checkpoint
    int32_t phaseFrames = 0;             // frames since the phase was entered
    int32_t multiplierPulse = 0;         // frames of the HUD multiplier's pulse
    NX_CPtrArray savedBotStates{2};      // owned records of the last checkpoint's bots
    uint32_t ranked = 0;                 // 1: this level's scores go to a leaderboard
    char leaderboardName[kLeaderboardNameSize] = {};  // "" none
    CCrc32* syncCheck = nullptr;         // owned; multiplayer only
    uint32_t syncHeldCheck = 0;          // the check whose high part goes out next
    CStateHash* exchangeHash = nullptr;  // owned; multiplayer only
    uint32_t syncLowParts[kPlayerSlots] = {};  // by player slot: its last low part, bit 31 set once one came
    int32_t restartCount = 0;            // restarts to a checkpoint other than the level start
    uint32_t uploadTask = 0;             // task id; 0 none
    uint32_t downloadTasks[kLeaderboardSlots] = {};  // task ids; 0 none
    uint32_t inputBlocked = 0;           // set by a restart for the rest of its frame
    NX_CPtrArray spawnCandidates{8};     // CPlayerSpawnPoint, not owned: the spawn choice's work list
    PendingSpawn pendingSpawns[kPlayerSlots];       // by player id
    PendingSpawn savedPendingSpawns[kPlayerSlots];  // at the last checkpoint
    // Checkpoint copies.
    std::string savedCameraTargetName;
    CameraBlock savedCamera;
    Vec3 savedCameraPosition;            // the engine camera's position
    Vec3 savedCheckpointPosition;
    uint32_t unitsExisted = 0;           // 1: the unit list was not empty at the checkpoint
    HudBlock savedHud;
    CGraphicObject* barOverlays[2] = {};  // owned; the letterbox bars, top and bottom
    CGraphicObject* fadeOverlay = nullptr;  // owned; black, full screen
    float cameraFactor = 1.0f;           // set to 1 by a reset
    uint32_t fixedSeed = 0;              // 1: single-player levels start from fixedSeedValue
    uint32_t fixedSeedValue = 1;
    uint32_t desyncDrawState = 1;        // the out-of-sync test's own draws, apart from the gameplay generator
    // How often the multiplayer-only rules ran, so that a run's log shows
    // that it met them. Out of the state hash: gameplay never reads them.
    struct MultiplayerRuleCounts {
        uint32_t frags = 0;
        uint32_t unitDroneContacts = 0;   // a drone of one side met a unit of another
        uint32_t droneDroneContacts = 0;  // drones of two sides met
        uint32_t respawns = 0;            // units back after a loss
        uint32_t respawnChoices = 0;      // queued choices that spawned a unit
        uint32_t syncChecks = 0;          // CheckSync compared the peers' values
    };
    MultiplayerRuleCounts ruleCounts;

private:
    uint32_t hudObjects = 0;  // 1 when built from a request: the overlays, HUD menu, chat box and score table exist
    // The flash, side, bar and fade overlays of the constructor.
    void BuildOverlays();
    // Frees every object the level's play made (players, teams, spawn points, texts).
    void DeletePlayObjects();
    void DeleteSavedBotStates();
    // The chat box's own per-frame update.
    void UpdateChatBox();
    // [0, n) from desyncDrawState.
    int32_t NextDesyncDraw(int32_t n);
    // The HUD menu deleted and made anew.
    void ResetHudMenu();
    void CreateScoreTable();
    // Ranking, the leaderboard name, find-or-create and the first downloads.
    // kResultSuccess, or the result that stops the load.
    int32_t PrepareLeaderboards(uint32_t restart);
    // Free-for-all, the player slot count and the layout from the session
    // (made here in modding mode); the number of teams to make.
    int32_t SetUpTeams();
    // One CPlayer per player-list record, each in its team.
    void SetUpPlayers(int32_t teamCount);
};
