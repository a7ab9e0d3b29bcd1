/*
 * Sets up a ball's physics body, exposes its settings as numbered property rows and runs its frame
 * logic. DescribeProperty, SetProperty and GetPropertyId share one row numbering and must change
 * together. While editing is set, a new body graphic or weight is merely stored, and EndChange
 * brings the head, body and mass up to date. UpdateClass finishes the fly-in and steers toward the
 * move target; LateUpdate plays the leaving effects.
 */
#include "elements/ball.h"

#include <algorithm>
#include <utility>

#include "elements/element_ability.h"
#include "elements/element_types.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "engine/maths/vector.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/glow_animator.h"
#include "game/particle_manager.h"
#include "game/sound_manager.h"

namespace {

constexpr uint32_t kBallHeadKind = 3;     // graphic 0, "Circle"
constexpr float kBallSize = 10.0f;
constexpr float kMinSize = 8.0f;
constexpr float kMaxSize = 20.0f;
constexpr float kMassPerWeight = 5.0f;
constexpr float kFrictionScale = 0.085f;
constexpr float kBallBounce = 0.65f;
constexpr float kBallArrival = 5.0f;
constexpr float kThrust = 0.05f;          // toward the move target, per frame
constexpr float kGlowFactor = 1.475f;     // of the body size
constexpr uint32_t kFlyInSound = 30;
constexpr int32_t kDeathSound = 49;
constexpr uint32_t kFilterDrones = 0x2;
constexpr uint32_t kFilterEnemies = 0x4;
constexpr float kPercent = 100.0f;
constexpr int32_t kLastPalette = 97;
constexpr int32_t kLastGraphic = 10;

// Grows with the square of friction: the default 0.35 gives about 0.0104, and 1 gives 0.085.
float Damping(float friction) { return kFrictionScale * friction * friction; }

// Fills the shared descriptor and reports the row as applicable. The unit mark is written after
// the row and also when it is zero, so a row without a unit does not show another row's mark.
// Callers whose row can be greyed out ignore the result and return their own.
uint32_t Row(uint32_t kind, float value, uint32_t labelWanted, int32_t indents, const char* text, float minimum = 0.0f,
             float maximum = 0.0f, char unit = 0) {
    DescribeIndentedRow(kind, value, labelWanted, indents, text, minimum, maximum);
    if (labelWanted)
        g_PropertyDescriptor.unitMark = unit;
    return kPropertyApplies;
}

float Truth(uint32_t on) { return on ? 1.0f : 0.0f; }

}  // namespace

CEnBall::CEnBall(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                 const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementBall;
    // The ignores-hits flag is what the "Friendly" row shows, so a new ball starts friendly.
    flags |= kEnemyFlagScriptMovable | kEnemyFlagScriptKillable | kEnemyFlagIgnoresHits;
    headSegmentKind = kBallHeadKind;
    SetSize(kBallSize);
    graphic->isStatic = 0;
    graphic->mass = weight * kMassPerWeight;
    graphic->linearDamping = Damping(friction);
    graphic->bounceLoss = kBallBounce;
    arrivalRadius = kBallArrival;
    CreateHeadSegment();
    if (presetHolder)
        MakePresetHolder();
    // In the editor a ball counts as spawned at once and gets neither the collision mode nor the
    // fly-in below.
    if (g_EditMode) {
        spawned = 1;
        return;
    }
    // Solid, so that drones destroy it, it hits units and walls stop it.
    if (!(flags & kEnemyFlagPresetHolder))
        graphic->collisionMode = 1;
    if (!(flags & kEnemyFlagPresetHolder))
        spawnAnimation = new CEaSpawnAnimation(this, kSpawnFlyIn, kFlyInSound, 0.0f, 0);
}

void CEnBall::SetSize(float size) {
    graphic->scale = {size, size, size};
    graphic->radius = size;
}

// During the fly-in this is the size the animation ends on, which is also what SetProperty writes
// then, so a size just set reads back unchanged.
float CEnBall::BodySize() const {
    return spawnAnimation && !spawnAnimation->done ? spawnAnimation->endValue : graphic->scale.x;
}

void CEnBall::SetFixed(uint32_t fixed) {
    graphic->isStatic = fixed ? 1 : 0;
    // Drops the motion it had, so that it does not resume when the ball is freed again.
    if (fixed)
        graphic->velocity = {};
}

void CEnBall::SetFilterBit(uint32_t bit, uint32_t on) {
    graphic->filterFlags = on ? graphic->filterFlags | bit : graphic->filterFlags & ~bit;
}

// A row that another setting makes pointless is still described in full; the return value alone
// tells that it does not apply. Weight and Friction need a ball that is not fixed, Invincible one
// that is not friendly.
uint32_t CEnBall::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    const uint32_t friendly = flags & kEnemyFlagIgnoresHits ? 1 : 0;
    const uint32_t fixed = graphic->isStatic;
    switch (index) {
    case 0:
        return Row(kPropertyPaletteColour, float(colourIndex), labelWanted, 0, "Color", 0.0f, float(kLastPalette));
    case 1:
        return Row(kPropertyBodyGraphic, float(bodyGraphic), labelWanted, 1, "Body Graphic", 0.0f,
                   float(kLastGraphic));
    case 2:
        return Row(kPropertyNumber, BodySize(), labelWanted, 1, "Body Size", kMinSize, kMaxSize);
    case 3:
        return Row(kPropertyCheckBox, Truth(fixed), labelWanted, 0, "Fixed");
    case 4:
        Row(kPropertyNumber, weight * kPercent, labelWanted, 1, "Weight", 1.0f, kPercent, '%');
        return fixed ? kPropertyNotApplicable : kPropertyApplies;
    case 5:
        Row(kPropertyNumber, friction * kPercent, labelWanted, 1, "Friction", 0.0f, kPercent, '%');
        return fixed ? kPropertyNotApplicable : kPropertyApplies;
    case 6:
        return Row(kPropertyCheckBox, Truth(friendly), labelWanted, 0, "Friendly");
    case 7:
        Row(kPropertyCheckBox, Truth(invincible), labelWanted, 1, "Invincible");
        return friendly ? kPropertyNotApplicable : kPropertyApplies;
    case 8:
        Row(kPropertyCheckBox, Truth(showShield), labelWanted, 2, "Show Shield");
        // The shield row applies just to a ball that is both unfriendly and invincible.
        return friendly || !invincible ? kPropertyNotApplicable : kPropertyApplies;
    case 9:
        return Row(kPropertyCheckBox, Truth(passThroughDrones), labelWanted, 0, "Pass Through Drones");
    case 10:
        return Row(kPropertyCheckBox, Truth(passThroughEnemies), labelWanted, 0, "Pass Through Enemies");
    default:
        return kPropertyAbsent;
    }
}

// Returns 1 when the row was set, 0 for a null value or an unknown row. Each value is read as a
// number, with nonzero meaning on. Whether the row currently applies is not checked, so a fixed
// ball still stores a new weight for later.
uint32_t CEnBall::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value)
        return 0;
    const float number = PropertyNumber(value);
    const uint32_t on = number != 0.0f ? 1 : 0;
    switch (index) {
    case 0:
        SetColourIndex(TruncateToInt(number));
        return 1;
    case 1:
        bodyGraphic = uint32_t(std::clamp(TruncateToInt(number), 0, kLastGraphic));
        // Rebuilding is left to EndChange during an edit. The rebuild passes the checksum already
        // held, or 0 when there is none.
        if (!editing) {
            SetHeadGraphic(int32_t(bodyGraphic), 0.0f);
            RebuildBody(bodyChecksum.value_or(0));
        }
        return 1;
    case 2: {
        const float size = std::clamp(number, kMinSize, kMaxSize);
        // While it flies in, the size is what it lands with.
        if (spawnAnimation && !spawnAnimation->done) {
            spawnAnimation->targetSize = size;
            spawnAnimation->endValue = size;
        } else {
            SetSize(size);
        }
        return 1;
    }
    case 3:
        SetFixed(on);
        return 1;
    case 4:
        // The lower bound keeps the mass above zero: an input of 0 becomes weight 0.01 and mass
        // 0.05.
        weight = std::clamp(number / kPercent, 0.01f, 1.0f);
        if (!editing)
            graphic->mass = weight * kMassPerWeight;
        return 1;
    case 5:
        friction = std::clamp(number / kPercent, 0.0f, 1.0f);
        // Unlike the mass, the damping is applied at once even during an edit, and EndChange does
        // not set it.
        graphic->linearDamping = Damping(friction);
        return 1;
    case 6:
        flags = on ? flags | kEnemyFlagIgnoresHits : flags & ~kEnemyFlagIgnoresHits;
        return 1;
    case 7:
        // Takes effect in UpdateClass, which copies it to invincibleNow.
        invincible = on;
        return 1;
    case 8:
        // Stored here; EndChange creates or removes the glow.
        showShield = on;
        return 1;
    case 9:
        // The field serves the property row and the state hash, the filter bit the graphic, so
        // both are set together.
        passThroughDrones = on;
        SetFilterBit(kFilterDrones, on);
        return 1;
    case 10:
        passThroughEnemies = on;
        SetFilterBit(kFilterEnemies, on);
        return 1;
    default:
        return 0;
    }
}

int32_t CEnBall::GetPropertyId(int32_t index) {
    // The ids differ from the row order: Weight, row 4, has id 9, and Friendly, row 6, has id 4. A
    // row moved in the switches must take its id along.
    static constexpr int32_t kIds[] = {0, 1, 2, 3, 9, 10, 4, 5, 6, 7, 8};
    return index >= 0 && index <= 10 ? kIds[index] : -1;
}

void CEnBall::EndChange() {
    SetHeadGraphic(int32_t(bodyGraphic), 0.0f);
    RebuildBody(bodyChecksum.value_or(0));
    graphic->mass = weight * kMassPerWeight;
    editing = 0;
    if (showShield) {
        // An existing glow is resized rather than replaced. A body of size 10 gets a radius of
        // 14.75.
        const float radius = BodySize() * kGlowFactor;
        if (shieldGlow)
            shieldGlow->radius = radius;
        else
            shieldGlow = new CGlowAnimator(this, radius);
    } else {
        delete shieldGlow;
        shieldGlow = nullptr;
    }
}

void CEnBall::UpdateClass() {
    if (g_EditMode)
        return;
    if (invincible)
        invincibleNow = 1;
    // Without an animation the ball is spawned on its first update; otherwise Step runs once per
    // update until it reports the end. Clearing the pointer afterwards makes BodySize read the
    // graphic's scale.
    if (!spawned && (!spawnAnimation || spawnAnimation->Step())) {
        spawned = 2;
        delete spawnAnimation;
        spawnAnimation = nullptr;
    }
    if (!moveTarget)
        return;
    const float dx = moveTarget->x - graphic->position.x, dy = moveTarget->y - graphic->position.y;
    const float length = FastLength2D(dx, dy);
    // The push has the same strength at any distance and adds to the present velocity, so motion
    // from contacts is kept. An offset of (30, 40) adds about (0.03, 0.04).
    graphic->velocity.x += dx / length * kThrust;
    graphic->velocity.y += dy / length * kThrust;
}

// The 12 is the span from kMinSize to kMaxSize, so both must change together. Size 14 gives 1.45.
float CEnBall::DeathSoundValue(float size) { return (size - kMinSize) / 12.0f * 0.5f + 1.2f; }

void CEnBall::LateUpdate() {
    // Any leaving other than the quiet one bursts, but the sound below is kept for a kill.
    if (classState != kLeaveQuietly && g_Game && g_Game->particleManager) {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        g_Game->particleManager->SpawnEffect(graphic, kEffectBurst, rgba, graphic->scale.x);
    }
    if (classState == kLeaveKilled && g_SoundManager)
        g_SoundManager->PlaySound(kDeathSound, DeathSoundValue(graphic->scale.x), &graphic->position, 0);
}

// Leaves out the shield setting, which only shows the glow. "Fixed" lives
// on the graphic alone, so it is taken from there.
void CEnBall::HashOwnState(StateHasher& hasher) const {
    hasher.U32(graphic->isStatic);
    hasher.U32(bodyGraphic);
    hasher.U32(invincible);
    hasher.U32(passThroughDrones);
    hasher.U32(passThroughEnemies);
    // The settings are hashed, not the mass and damping derived from them.
    hasher.F32(weight);
    hasher.F32(friction);
}
