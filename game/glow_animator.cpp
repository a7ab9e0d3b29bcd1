/*
 * Animates a halo through two separate motions: a stepped fade that Start and Stop direct, and a
 * phase that swings back and forth. Step advances both, GetRing combines them with the owner's
 * current position, colour and alpha, and Draw queues the result. Without instant, Start and Stop
 * leave the fade to later Step calls, so the owner has to keep stepping after Stop too.
 */
#include "game/glow_animator.h"

#include "elements/enemy.h"
#include "engine/core/random.h"
#include "engine/maths/colour.h"
#include "engine/render/graphic_object.h"
#include "game/kelto_unit.h"
#include "game/shape_batch.h"

namespace {

constexpr float kIdleBrightness = 0.76f;
constexpr int32_t kFadeOutFrom = 6;  // a glow switched off at full drops to this step first
constexpr float kTopPhase = 0.905f;
constexpr float kBottomPhase = 0.095f;
constexpr uint32_t kRingSegments = 30;

}  // namespace

CGlowAnimator::CGlowAnimator(CKeltoUnit* glowOwner, float glowRadius)
    : radius(glowRadius), ownerUnit(glowOwner), phase(RandomFloat(1.0f)) {}

CGlowAnimator::CGlowAnimator(CEnemy* glowOwner, float glowRadius)
    : radius(glowRadius), ownerElement(glowOwner), phase(RandomFloat(1.0f)) {}

void CGlowAnimator::Start(uint32_t instant) {
    on = 1;
    // Only from step 0: a glow restarted in the middle of its fade-out keeps its phase, so its
    // size does not jump.
    if (step == 0)
        phase = 0.0f;
    if (instant) {
        // At full step too, or the next step would fall back to the first.
        step = kGlowSteps;
        level = 1.0f;
        brightness = 1.0f;
    }
}

void CGlowAnimator::Stop(uint32_t instant) {
    on = 0;
    if (instant) {
        // At step 0 too, or the next step would bring the glow back.
        step = 0;
        level = 0.0f;
        brightness = kIdleBrightness;
    }
}

void CGlowAnimator::Step() {
    if (on) {
        if (step < kGlowSteps) {
            step++;
            // Step 4 gives level 0.5 and brightness 0.88; step 8 gives 1.0 for both, which then
            // hold.
            level = float(step) * 0.125f;
            brightness = level * 0.24f + kIdleBrightness;
        }
    } else if (step >= 1) {
        // From full the steps run 8, 6, 5 and so on to 0, seven calls in all. Skipping 7 makes the
        // first level 6/7, about 0.857, so the dimming shows at once.
        step = step == kGlowSteps ? kFadeOutFrom : step - 1;
        level = float(step) / 7.0f;
        brightness = level * 0.12f + 0.88f;
    }
    if (rising) {
        // Each frame covers 8.5% of the remaining way to 1, while the fall below loses 6.5% of the
        // value. Both curves only approach their limits, so the direction turns at 0.905 and
        // 0.095. A rise takes about 26 frames, a fall about 34.
        phase = (phase * 9.15f + 0.85f) / 10.0f;
        if (phase >= kTopPhase)
            rising = 0;
    } else {
        phase = phase * 9.35f / 10.0f;
        if (phase <= kBottomPhase)
            rising = 1;
    }
}

const CGraphicObject* CGlowAnimator::GetShownObject() const {
    if (ownerUnit)
        return ownerUnit->body->visible ? ownerUnit->body : nullptr;
    if (ownerElement)
        return ownerElement->IsVisible(0) ? ownerElement->graphic : nullptr;
    return nullptr;
}

bool CGlowAnimator::GetRing(GlowRing& ring) const {
    // The negated comparison also turns away NaN.
    if (!(level > 0.0f))
        return false;
    const CGraphicObject* shown = GetShownObject();
    if (!shown || !(shown->alpha > 0.0f))
        return false;
    float h = 0.0f, s = 0.0f, v = 0.0f;
    RgbToHsv(shown->colorRed, shown->colorGreen, shown->colorBlue, h, s, v);
    HsvToRgb(h, s * 0.35f, v, ring.inner[0], ring.inner[1], ring.inner[2]);
    ring.inner[3] = level * 0.025f;
    HsvToRgb(h, s * 0.75f, v, ring.outer[0], ring.outer[1], ring.outer[2]);
    ring.outer[3] = ((1.0f - phase) * 0.425f + phase * 0.65f) * level;
    const float innerSize = (phase * 0.15f + 0.2f) * radius * brightness;
    const float outerSize = (phase * 0.135f + 1.05f) * radius * brightness;
    ring.centre = shown->position;
    // With radius 100, phase 0 and brightness 1 the sizes are 20 and 105: the middle line lies at
    // 95 and the band spans 85 to 105.
    ring.radius = outerSize - innerSize / 2.0f;
    ring.width = innerSize;
    return true;
}

void CGlowAnimator::Draw() {
    GlowRing ring;
    if (g_ShapeBatch && GetRing(ring))
        g_ShapeBatch->AddRing(ring.centre, ring.radius, ring.width, ring.inner, ring.outer, kRingSegments);
}
