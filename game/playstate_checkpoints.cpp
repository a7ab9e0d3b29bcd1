#include "game/playstate.h"

// provisional until built
int32_t CPlaystate::SaveCheckpoint(const Vec3& position) {
    (void)position;
    return 1;
}

// provisional until built
void CPlaystate::RestartLevel(uint32_t blockInput) { (void)blockInput; }

// provisional until built
void CPlaystate::EndLevel(uint32_t kind, uint32_t outcome, const Vec3* position) {
    (void)kind, (void)outcome, (void)position;
    if (phase == kPhaseLevelOver)
        return;
    phaseFrames = 0;
    phase = kPhaseLevelOver;
}

// provisional until built
void CPlaystate::RequestLeaderboards() {}

// provisional until built
void CPlaystate::PollLeaderboardTasks() {}

// provisional until built
void CPlaystate::DeleteSavedBotStates() { savedBotStates.RemoveAll(); }
