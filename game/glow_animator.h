#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CEnemy;
class CGraphicObject;
class CKeltoUnit;

constexpr int32_t kGlowSteps = 8;

// What the glow draws of a frame: one ring of the shape batch.
struct GlowRing {
    Vec3 centre;
    float radius = 0.0f;  // of the ring's middle line
    float width = 0.0f;
    float inner[4] = {};  // RGBA at the inside
    float outer[4] = {};  // RGBA at the outside
};

// A soft halo ring around a unit or an element: it fades in and out in eight
// steps and breathes with an eased phase. Its owner steps it once per frame
// and draws it with its own drawing.
class CGlowAnimator {
public:
    CGlowAnimator(CKeltoUnit* glowOwner, float glowRadius);
    CGlowAnimator(CEnemy* glowOwner, float glowRadius);

    // Fades in; from step 0 the breathing starts at its low point. Instant:
    // at full level at once.
    void Start(uint32_t instant = 0);
    // Fades out. Instant: gone at once.
    void Stop(uint32_t instant = 0);
    // One frame of the fade and of the breathing.
    void Step();
    // A ring of the shape batch around the owner, in the owner's colour;
    // nothing while the level is 0 or the owner is hidden or transparent.
    void Draw();
    // The ring Draw queues; false when nothing shows.
    bool GetRing(GlowRing& ring) const;

    float radius;                     // world units
    CKeltoUnit* ownerUnit = nullptr;  // exactly one owner is set
    CEnemy* ownerElement = nullptr;
    uint32_t on = 0;
    int32_t step = 0;                 // 0..8
    float brightness = 0.76f;         // 0.76 when idle
    float level = 0.0f;               // 0..1
    float phase;                      // 0..1 of the breathing
    uint32_t rising = 0;              // the breathing's direction

private:
    // The owner's render object while it is shown; null otherwise.
    const CGraphicObject* GetShownObject() const;
};
