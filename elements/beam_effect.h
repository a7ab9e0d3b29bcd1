#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/particle_manager.h"

// A beam's life when nothing sets it, frames.
constexpr int32_t kBeamLife = 60;

// One short-lived drifting light quad of a closed door's barrier: it fades in
// and out over its life and is turned about the door's direction so that it
// faces the camera. Records live in the game's block pool (NewBeamEffect).
class CBeamEffect {
public:
    // Life kBeamLife, size 20 to 80 from the table random, corners zero.
    CBeamEffect();

    // Life and maximum life.
    void SetLife(int32_t frames);
    // The corners of the unit quad turned about the axis by a quarter turn
    // and a little (0.1 to 0.3 radians) more, either way: the way whose
    // turned (0, 0, 10) ends nearer to the camera, the second on a tie. The
    // position must be set first.
    void Init(const Vec3& axis, const Vec3& camera);
    // One frame: moves, damps the velocity and ages by one.
    void Update();
    // Positions and colours of the two triangles (the owner keeps the
    // texture coordinates): dark at birth and death, full at half life.
    void Write(ParticleVertex out[6]) const;

    float damping = 1.0f;                          // velocity factor per frame
    float colour[4] = {0.16f, 0.3f, 0.36f, 1.0f};  // RGBA at full strength
    Vec3 corners[4] = {};                          // the quad around the position, before the size
    Vec3 position;                                 // centre, world units
    Vec3 velocity;                                 // world units per frame
    int32_t maxLife = kBeamLife;                   // frames
    int32_t life = kBeamLife;                      // frames left; the owner frees it below 1
    float size;                                    // half side of the quad, world units
};

// A beam from the game's block pool, constructed; null without a pool or
// when it is full.
CBeamEffect* NewBeamEffect();
// Gives a beam back to the block pool.
void FreeBeamEffect(CBeamEffect* beam);
