#pragma once
#include <cstdint>

// The game's short-lived effects: particles, shock rings, flashes, loose body
// segments and fog.
//
// Skeleton: only what the level state and the game object call; the effects
// come with the effects manager's own change.
class CParticleManager {
public:
    // Once per game frame, after the current state's frame.
    void Update() {}
    // State switches and level restarts: every effect goes.
    void Clear() {}
    void Pause() { paused = 1; }
    void Resume() { paused = 0; }

    uint32_t paused = 0;  // 1: particles neither move nor age
};
