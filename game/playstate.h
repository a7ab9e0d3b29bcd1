#pragma once
#include <cstdint>

#include "game/levelstate.h"
#include "game/state_request.h"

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

// The game state in which a level is played. Only what the level state, the
// player list and the game object use of it; its level set-up, frame,
// phases, contact rules, HUD and chat come with the play state's own change.
class CPlaystate : public CLevelstate {
public:
    CPlaystate() : CLevelstate("Game") { g_Playstate = this; }
    // The play state of the request's level (state requests 1 and 2).
    explicit CPlaystate(const CStateRequest& request);
    ~CPlaystate() override {
        if (g_Playstate == this)
            g_Playstate = nullptr;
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
};
