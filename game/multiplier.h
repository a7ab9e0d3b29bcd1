#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/power_up.h"

// Frames a multiplier of kind 0, the only kind made, lives.
constexpr int32_t kMultiplierLife = 180;
// Frames in a row the unit must stay within reach to collect it.
constexpr int8_t kMultiplierCollectFrames = 6;

// The score-multiplier orb: it bursts out where it was spawned, fades in,
// homes on the unit of the player it belongs to and is collected once that
// unit stays close for six frames; uncollected, it blinks and fades away.
class CMultiplier : public CPowerUp {
public:
    // Base colour: the given one, else the target unit's, else (1, 1, 1, 0.5).
    // Velocity: the given one, else none.
    CMultiplier(uint32_t multiplierKind, const Vec3& at, uint32_t playerId, const float* rgba,
                const Vec3* startVelocity);

    // A circle of the shape batch at the position, radius and drawn colour.
    void Draw() override;
    // Once per frame; nothing without a play state or once finished.
    void Update() override;

    uint32_t kind;              // index of the life table
    int32_t life;               // frames left
    int8_t closeness = 0;       // recent frames the target unit was within reach, 0..6
    Vec3 position;
    Vec3 velocity;              // world units per frame
    float radius = 0.0f;        // drawn
    float colour[4];            // drawn RGBA
    float baseColour[4];        // the target's colour
    uint32_t target;            // player id of the unit it belongs to
    int32_t startLife;
    float alpha = 0.0f;         // fade in and out

private:
    void TakeTargetColour();
};
