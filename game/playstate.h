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
};
