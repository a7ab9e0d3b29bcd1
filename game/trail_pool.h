#pragma once

// The pool of trail ribbons that units, drones and sparks leave behind; the
// game object owns the one pool.
//
// Skeleton: only what the game object calls; the ribbons come with the trail
// pool's own change.
class CTrailPool {
public:
    CTrailPool() = default;
    CTrailPool(const CTrailPool&) = delete;
    CTrailPool& operator=(const CTrailPool&) = delete;

    // Every frame: queues the ribbons for drawing.
    void Draw() {}
    // Every frame that is not paused: ages the ribbons.
    void Update() {}
    // State switches: every ribbon goes.
    void Clear() {}
};
