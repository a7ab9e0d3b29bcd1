#pragma once

// The game object's pool of trailing sparks (firework bursts, sparks of
// effects).
//
// Skeleton: only what the game object calls; the sparks come with the
// particle pool's own change.
class CParticlePool {
public:
    CParticlePool() = default;
    CParticlePool(const CParticlePool&) = delete;
    CParticlePool& operator=(const CParticlePool&) = delete;

    // Once per game frame.
    void Update() {}
    // State switches and checkpoint restores: every spark goes.
    void Clear() {}
};
