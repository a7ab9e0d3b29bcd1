#pragma once
#include <cstdint>

// The game's short-lived effects. Only the pause switch that the level
// state's pause uses; the effects and what a pause freezes of them come with
// the effects manager's own change.
class CParticleManager {
public:
    void Pause() { paused = 1; }
    void Resume() { paused = 0; }

    uint32_t paused = 0;  // 1: particles neither move nor age
};
