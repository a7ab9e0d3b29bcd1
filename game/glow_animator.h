#pragma once
#include <cstdint>

class CEnemy;

// The soft halo ring of a unit or an element. Only its switch, which the
// element base turns; the eight-step fade, the breathing phase and the
// drawing come with the glow animator's own change.
class CGlowAnimator {
public:
    CGlowAnimator(CEnemy* glowOwner, float glowRadius) : owner(glowOwner), radius(glowRadius) {}

    void Start() { on = 1; }
    void Stop() { on = 0; }
    // One tick of the fade.
    void Step() {}
    void Draw() {}

    CEnemy* owner;       // not owned
    float radius;        // world units
    uint32_t on = 0;     // 1 while it fades in or shows
};
