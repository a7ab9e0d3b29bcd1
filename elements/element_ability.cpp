/*
 * Runs two timed behaviours of an element: its arrival and a shield around it. The arrival's
 * constructor saves the owner's scale, physics switch and visibility before changing them, Step
 * counts frames and moves the state on, and End puts the saved values back. Draw shows what Step
 * left; in grow mode it also writes the computed scale to an owner without a head. The aura's
 * Update marks nearby elements afresh on each call, so it has to keep being called while frames
 * remain.
 */
#include "elements/element_ability.h"

#include <algorithm>
#include <cmath>

#include "elements/body_segment.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/ping.h"
#include "elements/segment_batch.h"
#include "engine/maths/angle.h"
#include "engine/maths/vector.h"
#include "files/game_colours.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"

namespace {

// Step raises the frame before comparing, so its first call sees frame 1. The marks depend on each
// other: the ring's fade starts after frame 35 and takes 15 frames, so it would reach zero at 50,
// just where Draw stops drawing the ring.
constexpr int32_t kFlyInFrames = 62;
constexpr int32_t kFlyInEffectFrame = 35;
constexpr int32_t kFlyInLandingFrame = 49;
constexpr int32_t kFlyInHeadFrame = 51;
constexpr int32_t kFlyInRingFrames = 50;
constexpr float kFlyInCloseFrames = 30.0f;
constexpr float kFlyInFadeFrames = 15.0f;
constexpr float kLandingReach = 5.5f;        // beyond a unit's size
constexpr uint32_t kRingSegments = 60;
constexpr float kAuraWidth = 3.0f;
constexpr uint32_t kAuraSegments = 30;
constexpr float kAuraDarkening = -0.3f;

uint32_t HasHead(const CEnemy& owner) { return owner.headSegmentKind != kNoSegmentKind ? 1 : 0; }

void SetScale(CEnemy& owner, float scale) { owner.graphic->scale = {scale, scale, 0.0f}; }

// Acts only on a change, so in a normal fly-in End can ask again for the state Land already
// restored.
void SwitchPhysics(CEnemy& owner, uint32_t on) {
    if (on && !owner.graphic->physicsEnabled)
        owner.graphic->EnablePhysics();
    else if (!on && owner.graphic->physicsEnabled)
        owner.graphic->DisablePhysics();
}

// The head segment as a sprite of the given size at the owner.
void DrawHead(const CEnemy& owner, float size) {
    if (!g_SegmentBatch || !owner.headSegment)
        return;
    const CBodySegment& head = *owner.headSegment;
    const float rgba[4] = {head.colour.r, head.colour.g, head.colour.b, head.colour.a};
    g_SegmentBatch->AddQuad(head.layer, rgba, owner.graphic->position, owner.angle - kHalfPi, size, size, head.frame);
}

}  // namespace

CEaSpawnAnimation::CEaSpawnAnimation(CEnemy* abilityOwner, uint32_t animationMode, uint32_t sound, float startScale,
                                     int32_t extra)
    : CEnAbility(abilityOwner) {
    if (g_EditMode || !owner)
        return;
    mode = animationMode;
    startSound = sound;
    startValue = startScale;
    extraFrames = extra;
    // Scale and size have to be read before the code below overwrites the scale; read later, End
    // would restore the start value or 0.
    endValue = owner->graphic->scale.x;
    targetSize = owner->GetSize();
    physicsFlag = owner->graphic->physicsEnabled;
    colour[0] = owner->colour.r;
    colour[1] = owner->colour.g;
    colour[2] = owner->colour.b;
    colour[3] = owner->colour.a;
    if (mode == kSpawnFlyIn) {
        extraFrames = kFlyInFrames;
        // Only the ring reads it: the local view may differ between peers.
        startDistance = FarthestScreenCornerDistance(owner->graphic->position);
    }
    pendingVisibility = owner->IsVisible(0);
    // In grow mode an owner with a head keeps its scale and is hidden instead; Draw then shows the
    // head alone at the animated size.
    if (!HasHead(*owner))
        SetScale(*owner, startValue);
    else
        owner->SetVisibility(0);
    if (mode == kSpawnFlyIn) {
        SwitchPhysics(*owner, 0);
        // Until it lands it has no size, so nothing meets it.
        SetScale(*owner, 0.0f);
    }
    // A running invincibility is not used up by the arrival: 30 frames left become 92 in a fly-in.
    // A timer at 0 stays 0.
    if (owner->invincibilityTimer > 0)
        owner->invincibilityTimer += extraFrames;
}

uint32_t CEaSpawnAnimation::IsFinished() const {
    // The frame counter moves only in a fly-in, so a grow gets past this test through done alone.
    // A fly-in passes it 13 frames before Step ends it at 62.
    if (frame >= kFlyInLandingFrame || done)
        return 1;
    return owner && (owner->flags & kEnemyFlagNoSpawnAnimation) ? 1 : 0;
}

float CEaSpawnAnimation::FlyInShare(int32_t at) {
    static constexpr float kShares[] = {0.1f, 0.45f, 0.7f, 0.9f, 1.0f};
    if (at < kFlyInLandingFrame)
        return 0.0f;
    return kShares[std::min(at - kFlyInLandingFrame, 4)];
}

void CEaSpawnAnimation::Land() {
    SwitchPhysics(*owner, physicsFlag);
    if (CLevelstate* level = g_CurrentLevelstate) {
        const Vec3& at = owner->graphic->position;
        for (int32_t i = 0; i < level->units.GetCount(); ++i) {
            CKeltoUnit* unit = level->units.Get<CKeltoUnit>(i);
            if (unit->dead || !unit->body)
                continue;
            const float dx = unit->body->position.x - at.x, dy = unit->body->position.y - at.y;
            const float reach = unit->body->radius + kLandingReach;
            // A unit for which TakeHit answers 0 does not stop the search, so the next one in
            // reach is tried. With a body radius of 10 the reach is 15.5, and a distance of
            // exactly 15.5 is a miss.
            if (dx * dx + dy * dy < reach * reach && unit->TakeHit(owner, 1))
                break;
        }
    }
    if (!soundPlayed && startSound && g_SoundManager) {
        g_SoundManager->PlaySound(int32_t(startSound), 1.0f, &owner->graphic->position, 0);
        soundPlayed = 1;
    }
}

void CEaSpawnAnimation::End() {
    done = 1;
    SetScale(*owner, endValue);
    SwitchPhysics(*owner, physicsFlag);
    owner->SetVisibility(pendingVisibility);
    if (extraFrames == 0)
        extraFrames = -1;
}

uint32_t CEaSpawnAnimation::Step() {
    if (done || !owner)
        return 1;
    // Setting the count to the duration lets the test below fall through to End in this same call,
    // without passing through Land.
    if (owner->flags & kEnemyFlagNoSpawnAnimation) {
        totalFrames = extraFrames;
    } else {
        ++totalFrames;
        if (mode == kSpawnFlyIn) {
            ++frame;
            if (frame == kFlyInEffectFrame && g_Game && g_Game->particleManager)
                g_Game->particleManager->SpawnEffect(owner->graphic, kEffectFlash, colour, 1.0f);
            if (frame == kFlyInLandingFrame)
                Land();
            if (frame >= kFlyInLandingFrame)
                SetScale(*owner, targetSize * FlyInShare(frame));
        } else if (extraFrames > 0) {
            // Linear in the frame count: from 0.2 to 1.0 over 40 frames, step 10 gives 0.2 + 0.25
            // * 0.8 = 0.4.
            targetSize = startValue + float(totalFrames) / float(extraFrames) * (endValue - startValue);
        }
    }
    // A duration of 0 ends on the first step. A positive one is met exactly, because the count
    // rises by one per call.
    if (extraFrames != 0 && totalFrames != extraFrames)
        return 0;
    End();
    return 1;
}

void CEaSpawnAnimation::Draw() {
    // Before the first step targetSize still holds the owner's size rather than an animated scale,
    // and after the end a draw must not overwrite the scale End restored.
    if (!owner || (owner->flags & kEnemyFlagNoSpawnAnimation) || totalFrames == 0 || done)
        return;
    if (mode == kSpawnGrow) {
        if (!HasHead(*owner))
            SetScale(*owner, targetSize);
        else if (pendingVisibility)
            DrawHead(*owner, targetSize);
        return;
    }
    if (frame >= kFlyInHeadFrame && pendingVisibility)
        DrawHead(*owner, owner->GetSize());
    if (frame >= kFlyInRingFrames || !g_ShapeBatch)
        return;
    // Drawing only: the library's turns are fine here.
    const float p = std::min(float(frame) / kFlyInCloseFrames, 1.0f);
    // Root and sine make the ring close fast at first and slowly at the end. At frame 30 both p
    // and s are 1: the radius has gone from startDistance to 1.5 times targetSize, the width from
    // 75 to 17.5.
    const float s = std::sin(std::sqrt(p) * kHalfPi);
    float alpha = 0.2f + 0.2f * p;
    if (frame > kFlyInEffectFrame)
        alpha *= 1.0f - float(frame - kFlyInEffectFrame) / kFlyInFadeFrames;
    const float inner[4] = {colour[0], colour[1], colour[2], alpha};
    const float outer[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    g_ShapeBatch->AddRing(owner->graphic->position, startDistance - (startDistance - 1.5f * targetSize) * s,
                          75.0f - 57.5f * s, inner, outer, kRingSegments);
}

CEaShieldAura::CEaShieldAura(CEnemy* abilityOwner, float auraRadius, uint32_t frames)
    : CEnAbility(abilityOwner), radius(auraRadius), framesLeft(frames) {}

// With 3 frames, three calls mark elements and the fourth returns at once; without a level the
// count stands still. The null test on the parent matters: two elements without a parent would
// otherwise pass for one composite and go unshielded.
void CEaShieldAura::Update() {
    CLevelstate* level = g_CurrentLevelstate;
    if (!level || framesLeft == 0 || !owner)
        return;
    --framesLeft;
    const Vec3& centre = owner->graphic->position;
    for (int32_t i = 0; i < level->elements.GetCount(); ++i) {
        CEnemy* element = level->elements.Get<CEnemy>(i);
        if (element == owner || element->IsCompositeRoot() || !(element->flags & kEnemyFlagShieldable))
            continue;
        // The owner's own composite is not shielded by it.
        if (element->parent && element->parent == owner->parent)
            continue;
        const float dx = element->graphic->position.x - centre.x, dy = element->graphic->position.y - centre.y;
        if (dx * dx + dy * dy <= radius * radius)
            element->oneFrameInvincibility = 1;
    }
}

void CEaShieldAura::Draw() {
    if (!owner || !owner->spawned || framesLeft == 0 || !g_ShapeBatch)
        return;
    const Rgba dark = ShiftColorValue(owner->colour.r, owner->colour.g, owner->colour.b, owner->colour.a,
                                      kAuraDarkening);
    const float rgba[4] = {dark.r, dark.g, dark.b, dark.a};
    g_ShapeBatch->AddRing(owner->graphic->position, radius, kAuraWidth, rgba, rgba, kAuraSegments);
}
