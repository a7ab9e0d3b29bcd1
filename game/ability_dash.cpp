/*
 * Moves a unit and its drones through a dash and manages the charges that pay for it. The
 * inherited Update settles active and then calls Step, which starts, continues or ends the dash,
 * refills charges and fades a blinked unit back in. IsSustained keeps a dash going without the
 * button until dashFrame reaches the style's length. StartDash and EndDash change dashFrame and
 * owner->dashing together, and the shot also reads owner->dashing, so a dash has to end through
 * EndDash or Cancel.
 */
#include "game/ability_dash.h"

#include <iterator>

#include "engine/maths/angle.h"
#include "files/game_values.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"
#include "game/line_of_sight.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/trail_pool.h"

namespace {

constexpr int32_t kChargeDashLength = 23;
constexpr int32_t kBlinkDashLength = 11;
constexpr int32_t kOtherDashLength = 15;
constexpr float kSteeringToDash = 0.25f;  // a shorter steering vector never dashes
constexpr float kLargestTurn = 0.20420352f;  // radians per frame at the end of a dash
constexpr float kDroneTurnShare = 0.75f;
constexpr float kChargeDronePush = 1.14f;
constexpr float kDronePushStart = 4.25f;
constexpr float kDronePushEnd = 1.0f;
constexpr float kOtherDronePush = 10.0f;
constexpr float kCarriedDroneKeep = 0.2f;  // share of its own velocity a carried drone keeps
constexpr float kBlinkSpeed = 2.15f;
constexpr float kBlinkDamping = 0.165f;    // the unit slides further while it blinks
constexpr float kBodyDamping = 0.2735f;
constexpr int32_t kBlinkTrailPoints = 20;
constexpr float kSlowestRecharge = 1.0f / 240.0f;  // per frame, at power level 0
constexpr float kFastestRecharge = 1.0f / 90.0f;   // at power level 4
constexpr float kBoostedRecharge = 1.5f;

constexpr int32_t kSoundDash = 17;
constexpr int32_t kSoundBlink = 18;
constexpr int32_t kSoundNoCharge = 19;
constexpr int32_t kSoundChargeReady = 20;

// The blink fades out over its first frames and back in after it.
constexpr float kBlinkFadeOut[] = {1.0f, 0.75f, 0.5f, 0.25f};  // by dash frame; later frames 0
constexpr float kBlinkFadeIn[] = {0.35f, 0.75f, 0.9f, 1.0f};   // frames 1..4 after the dash

// The blink leaves no trail; the unit takes a new one when it reappears.
void ReleaseTrail(CKeltoUnit& unit) {
    if (g_TrailPool && unit.trailHandle >= 0)
        g_TrailPool->Release(uint32_t(unit.trailHandle));
    // The handle is cleared even without a pool, because TakeTrail allocates only when it is
    // negative.
    unit.trailHandle = -1;
}
void TakeTrail(CKeltoUnit& unit, int32_t points) {
    if (unit.trailHandle < 0 && g_TrailPool && !unit.IsHiddenBot())
        unit.trailHandle = int32_t(g_TrailPool->Allocate(points));
}

}  // namespace

CAbDash::CAbDash(CKeltoUnit* abilityOwner) : CAbility(abilityOwner) {
    SetKind(kAbilityDash);
    holdMode = kHoldOnce;
}

int32_t CAbDash::GetDashLength() const {
    switch (owner->dashStyle) {
        case kDashStyleCharge: return kChargeDashLength;
        case kDashStyleBlink: return kBlinkDashLength;
        default: return kOtherDashLength;
    }
}

void CAbDash::SetChargeMode(int32_t mode) {
    chargeCount = mode == 1 ? 3 : 1;
    const bool blocked = owner->player && owner->player->rules.blocked[kAbilityDash];
    for (int32_t i = 0; i < kMaxDashCharges; ++i)
        charges[i] = !blocked && i < chargeCount ? 1.0f : 0.0f;
}

// Only the charges go. A running dash continues, since CanActivate does not look at them while the
// unit dashes.
void CAbDash::Disable() {
    for (float& charge : charges)
        charge = 0.0f;
}

void CAbDash::Enable() {
    bool refilled = false;
    for (int32_t i = 0; i < chargeCount; ++i) {
        // Notes whether any charge was short before it is filled, so that a full set makes no
        // sound.
        refilled = refilled || charges[i] < 1.0f;
        charges[i] = 1.0f;
    }
    if (refilled && IsLocalUnit(*owner))
        PlayUnitSound(kSoundChargeReady, 0.55f, owner);
}

void CAbDash::OnUnitFrame() {
    if (owner->dashing)
        styleFrameCounter++;
}

float CAbDash::GetCost() { return 0.0f; }

uint32_t CAbDash::IsSustained() { return dashFrame != 0 && dashFrame < GetDashLength() ? 1 : 0; }

uint32_t CAbDash::CanActivate(uint32_t wanted) {
    // Update calls this even when nothing is wanted, hence the test of wanted. Comparing with last
    // frame's button limits the sound to the moment of the press instead of every held frame.
    if (wanted && charges[0] < 1.0f && !buttonDownLastFrame && buttonDown && IsLocalUnit(*owner))
        PlayUnitSound(kSoundNoCharge, 0.3f, nullptr);
    // The running dash paid its charge at the start. Asking for charge or steering again would
    // clear active and make Step end the dash early.
    if (owner->dashing)
        return 1;
    return FastLength2D(owner->steering.x, owner->steering.y) >= kSteeringToDash && charges[0] >= 1.0f ? 1 : 0;
}

uint32_t CAbDash::ApplyToDrone(CDrone* drone) {
    if (!owner->dashing || !drone->dashCarried)
        return 0;
    switch (owner->dashStyle) {
        case kDashStyleCharge: {
            // For a steeringStrength of 1 the push falls from about 4.68 at dashFrame 1 to 1.14 at
            // dashFrame 23.
            const float push = drone->steeringStrength * kChargeDronePush *
                               Lerp(kDronePushStart, kDronePushEnd, float(dashFrame) / float(kChargeDashLength));
            Vec3AddAssign(drone->renderObject->velocity, Vec3Scale(droneDirection, push));
            return 1;
        }
        case kDashStyleBlink:
            return 0;
        default:
            return 1;
    }
}

void CAbDash::Step() {
    const int32_t length = GetDashLength();
    if (!owner->dashing) {
        // The first frame only sets the dash up; the body gets its first push in the next frame's
        // Step.
        if (active)
            StartDash();
    } else if (owner->IsAlive() && active) {
        CGraphicObject& body = *owner->body;
        const Vec3& steering = owner->steering;
        // A blink keeps its starting direction. Zero steering has no angle to turn towards, so the
        // last direction stays.
        if (owner->dashStyle != kDashStyleBlink && (steering.x != 0.0f || steering.y != 0.0f)) {
            // The allowed turn grows with the dash: a charge dash may turn about 0.009 radians at
            // dashFrame 1 and the full 0.204, or 11.7 degrees, at dashFrame 23.
            const float largest = float(dashFrame) / float(length) * kLargestTurn;
            float turn = AngleDifference(Angle2D(body.velocity.x, body.velocity.y), Angle2D(steering.x, steering.y));
            turn = turn > largest ? largest : (turn < -largest ? -largest : turn);
            if (turn != 0.0f) {
                Vec2Rotate(pushDirection, turn);
                Vec2Rotate(droneDirection, turn * kDroneTurnShare);
            }
        }
        float speed = 1.0f;
        if (owner->dashStyle == kDashStyleCharge) {
            const float t = float(dashFrame) / float(kChargeDashLength);
            // The cube holds the speed up until late in the dash: before the division the factor
            // is about 3.2 at dashFrame 1, 2.96 at 11 and 1.0 at 23.
            speed = (1.0f + 2.2f * (1.0f - t * t * t)) / owner->speedFactor;
        } else if (owner->dashStyle == kDashStyleBlink) {
            speed = kBlinkSpeed / owner->speedFactor;
        }
        Vec3AddAssign(body.velocity, Vec3Scale(pushDirection, owner->GetSpeed() * speed));
        // Once dashFrame equals length IsSustained returns 0, so only a held button or a script
        // request still leads here; otherwise active is 0 and the branch below ends the dash.
        if (dashFrame < length)
            DashStep();
        else
            EndDash();
    } else {
        // Also reached when the unit is no longer alive or the dash gets blocked midway, since a
        // blocked kind is never activated.
        EndDash();
    }
    Recharge();
    ShowBlinkReturn();
}

void CAbDash::StartDash() {
    if (charges[0] < 1.0f)
        return;
    owner->dashing = 1;
    dashFrame = 1;
    // Charges move forward so that a partly filled one keeps its progress: {1, 1, 0.4} becomes {1,
    // 0.4, 0}. Full charges thus stay in front, and testing charges[0] is enough to know whether a
    // dash is ready.
    for (int32_t i = 0; i + 1 < chargeCount; ++i)
        charges[i] = charges[i + 1];
    charges[chargeCount - 1] = 0.0f;
    PlayUnitSound(owner->dashStyle == kDashStyleBlink ? kSoundBlink : kSoundDash, 0.8f, owner);
    if (CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(owner->playerId) : nullptr)
        record->counters[kDashCounter]++;

    const Vec3& steering = owner->steering;
    const float steeringLength = FastLength2D(steering.x, steering.y);
    // CanActivate demanded a steering of at least 0.25 for this start, so the length is not zero.
    pushDirection = {steering.x / steeringLength, steering.y / steeringLength, 0.0f};
    droneDirection = pushDirection;
    startDirection = pushDirection;

    float push = 0.0f;
    if (owner->dashStyle == kDashStyleCharge)
        push = Lerp(kDronePushStart, kDronePushEnd, float(dashFrame) / float(kChargeDashLength));
    else if (owner->dashStyle != kDashStyleBlink)
        push = kOtherDronePush;
    if (push != 0.0f && owner->droneGroup) {
        const Vec3& at = owner->body->position;
        const NX_CPtrArray& drones = owner->droneGroup->drones;
        for (int32_t i = 0; i < drones.GetCount(); ++i) {
            CDrone* drone = drones.Get<CDrone>(i);
            const Vec3& position = drone->renderObject->position;
            // The carried drones are picked once, at the start: a drone that comes into the radius
            // later is not added by the dash.
            if (drone->state != kDroneActive ||
                FastLength2D(position.x - at.x, position.y - at.y) > owner->attractionRadius)
                continue;
            drone->dashCarried = 1;
            Vec3& velocity = drone->renderObject->velocity;
            // With the push of 10, a drone already moving at 5 along the dash ends up at 0.2 * 5 +
            // 10 = 11.
            velocity = Vec3Add(Vec3Scale(velocity, kCarriedDroneKeep), Vec3Scale(droneDirection, push));
        }
    }
    // EndDash undoes these changes only if the style is still blink, so dashStyle must not change
    // while a blink runs.
    if (owner->dashStyle == kDashStyleBlink) {
        owner->body->linearDamping = kBlinkDamping;
        owner->body->collisionMode = 0;
        ReleaseTrail(*owner);
    }
}

void CAbDash::DashStep() {
    if (owner->dashStyle == kDashStyleBlink) {
        const Vec3& at = owner->body->position;
        // Step has already added this frame's push, so the tested line is the move the body is
        // about to make.
        if (!CNavMap::IsLineClear(g_CurrentLevelstate, at, Vec3Add(at, owner->body->velocity), 0)) {
            EndDash();
            // Going on would read entry 0 of the fade with the reset dashFrame and make the unit
            // fully opaque at once, ahead of the fade-in.
            return;
        }
        // dashFrame is 1 at the first call, so alpha runs 0.75, 0.5, 0.25 and then stays 0.
        owner->body->alpha = dashFrame < int32_t(std::size(kBlinkFadeOut)) ? kBlinkFadeOut[dashFrame] : 0.0f;
    }
    if (active)
        dashFrame++;
}

void CAbDash::Cancel() {
    // Without a running dash, EndDash would still reset a blink unit's body settings and could
    // give it a trail.
    if (owner->dashing)
        EndDash();
}

void CAbDash::EndDash() {
    dashFrame = 0;
    owner->dashing = 0;
    // Next frame's activeLastFrame is then 0, so a button still held cannot start another dash
    // before it is released.
    active = 0;
    if (owner->dashStyle == kDashStyleCharge)
        styleFrameCounter = 0;
    if (owner->dashStyle == kDashStyleBlink) {
        owner->body->linearDamping = kBodyDamping;
        owner->body->collisionMode = 1;
        TakeTrail(*owner, kBlinkTrailPoints);
    }
    if (owner->droneGroup) {
        const NX_CPtrArray& drones = owner->droneGroup->drones;
        for (int32_t i = 0; i < drones.GetCount(); ++i)
            drones.Get<CDrone>(i)->dashCarried = 0;
    }
}

void CAbDash::Recharge() {
    const CPlayer* player = owner->player;
    if (player && player->rules.blocked[kAbilityDash])
        return;
    // From empty, a charge takes 240 frames at shellLevel 0, about 131 at level 2 and 90 at level
    // 4; the boost shortens the last to 60.
    float rate = Lerp(kSlowestRecharge, kFastestRecharge, player ? float(owner->shellLevel) * 0.25f : 1.0f);
    if (owner->IsBoostActive(kBoostDash))
        rate *= kBoostedRecharge;
    for (int32_t i = 0; i < chargeCount; ++i) {
        if (charges[i] >= 1.0f)
            continue;
        charges[i] += rate;
        if (charges[i] >= 1.0f) {
            // The excess is dropped, not passed on to the next charge.
            charges[i] = 1.0f;
            if (IsLocalUnit(*owner))
                PlayUnitSound(kSoundChargeReady, 0.55f, owner);
        }
        // Only the first charge that is not full grows in a frame, which keeps the array ordered
        // from full to empty.
        break;
    }
}

void CAbDash::ShowBlinkReturn() {
    if (owner->dashing || owner->IsWarping() || owner->state != kUnitAlive || owner->dashStyle != kDashStyleBlink)
        return;
    // Counts 1 to 4 read entries 0 to 3, and the last leaves alpha at 1. If the button is up when
    // the blink runs out, Update has already counted this frame as inactive, so the fade starts in
    // the same Step.
    if (framesSinceActivation >= 1 && framesSinceActivation <= std::size(kBlinkFadeIn))
        owner->body->alpha = kBlinkFadeIn[framesSinceActivation - 1];
}
