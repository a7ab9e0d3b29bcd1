#include "game/glow_animator.h"

#include "engine/core/random.h"

namespace {

constexpr float kIdleBrightness = 0.76f;
constexpr int32_t kFadeOutFrom = 6;  // a glow switched off at full drops to this step first
constexpr float kTopPhase = 0.905f;
constexpr float kBottomPhase = 0.095f;

}  // namespace

CGlowAnimator::CGlowAnimator(CKeltoUnit* glowOwner, float glowRadius)
    : radius(glowRadius), ownerUnit(glowOwner), phase(RandomFloat(1.0f)) {}

CGlowAnimator::CGlowAnimator(CEnemy* glowOwner, float glowRadius)
    : radius(glowRadius), ownerElement(glowOwner), phase(RandomFloat(1.0f)) {}

void CGlowAnimator::Start(uint32_t instant) {
    on = 1;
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
            level = float(step) * 0.125f;
            brightness = level * 0.24f + kIdleBrightness;
        }
    } else if (step >= 1) {
        step = step == kGlowSteps ? kFadeOutFrom : step - 1;
        level = float(step) / 7.0f;
        brightness = level * 0.12f + 0.88f;
    }
    if (rising) {
        phase = (phase * 9.15f + 0.85f) / 10.0f;
        if (phase >= kTopPhase)
            rising = 0;
    } else {
        phase = phase * 9.35f / 10.0f;
        if (phase <= kBottomPhase)
            rising = 1;
    }
}

void CGlowAnimator::Draw() {}
