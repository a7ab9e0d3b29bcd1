#pragma once
#include <cstdint>

#include "game/levelstate.h"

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

// The game state in which a level is played. Only what the level state and
// the player list read of it; the rest (made from the state request) comes
// with the play state's own change.
class CPlaystate : public CLevelstate {
public:
    CPlaystate() : CLevelstate("Game") { g_Playstate = this; }
    ~CPlaystate() override {
        if (g_Playstate == this)
            g_Playstate = nullptr;
    }

    int32_t phase = kPhaseStart;
    int32_t activeHostiles = 0;  // elements reporting activity this running frame; the multiplier decays only when not 0
    int32_t builtInCollection = kCampaignNone;  // 0 or 1 for the two built-in campaigns, 2 otherwise
    int32_t campaignLevelA = kCampaignLevelNone;  // level index 0..4 in the first campaign; 5 none
    int32_t campaignLevelB = kCampaignLevelNone;  // the same in the second

    char levelName[kLevelNameSize] = {};  // the level being played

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
};

// The level timer's cap: 99 minutes 59 seconds.
constexpr int32_t kLevelTimerCap = 359940;
constexpr float kBarHeightShown = 125.0f;
