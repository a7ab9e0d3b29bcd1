/*
 * Builds five render objects around a unit's body and keeps them in step with the unit. Update
 * advances the shared phase and compares the level and ready charges with those of the update
 * before, which decides between a white flash and easing back to the unit's colour. Draw turns the
 * phase into angles, copies place and visibility from the body and picks meshes from the unit's
 * present values. Both read the owner directly, so the unit and its body must exist at each call,
 * the constructor's own Draw included.
 */
#include "game/unit_ring.h"

#include "engine/maths/angle.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/kelto_unit.h"
#include "game/resource_manager.h"

namespace {

constexpr float kPhaseStep = 1.0f / 480.0f;
// A white flash fades geometrically: after 10 updates 0.85^10, about a fifth, of the distance to
// the unit's colour is left.
constexpr float kEase = 0.85f;            // share of the old colour kept per frame
constexpr float kRingAlpha = 0.85f;       // of the unit's alpha
constexpr float kPipSpin = -8.0f;         // pip turns per ring turn
constexpr int32_t kDeadBlinkFrames = 10;

// The ring's meshes are the resource manager's last thirteen slots in order:
// the auras, then the markers as the pips.
static_assert(int32_t(kMeshAura0) + int32_t(kRingMeshCount) == int32_t(kMeshSlotCount));
// The argument is a UnitRingMesh, used as an offset from kMeshAura0, so the enum's order has to
// match the order of the resource slots.
CRenderMesh* RingMesh(int32_t which) { return GetResourceMesh(ResourceMesh(int32_t(kMeshAura0) + which)); }

CGraphicObject* MakeRingObject(CRenderMesh* mesh, float size) {
    CGraphicObject* object = new CGraphicObject(mesh);
    object->scale = {size, size, 1.0f};
    // Without a renderer the object is still made, just without the effect.
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(object, "shader\\colorize.fx", kEffectIdColorize);
    return object;
}

// White on the frame the value rose; else easing toward the unit's colour.
void TintRing(CGraphicObject& ring, bool rose, const CKeltoUnit& unit) {
    if (rose) {
        ring.colorRed = ring.colorGreen = ring.colorBlue = 1.0f;
    } else {
        ring.colorRed = ring.colorRed * kEase + unit.colour[0] * (1.0f - kEase);
        ring.colorGreen = ring.colorGreen * kEase + unit.colour[1] * (1.0f - kEase);
        ring.colorBlue = ring.colorBlue * kEase + unit.colour[2] * (1.0f - kEase);
    }
    ring.alpha = unit.body->alpha * kRingAlpha;
}

void PlaceTurned(CGraphicObject& object, const CGraphicObject& at, float angle) {
    object.position = at.position;
    object.SetTransform(0.0f, 0.0f, angle);
}

}  // namespace

CUnitRing::CUnitRing(CKeltoUnit* ringOwner)
    : levelRing(MakeRingObject(RingMesh(kRingMeshLevel0 + 1), kRingSize)),
      chargeRing(MakeRingObject(RingMesh(kRingMeshDashCharged), kRingSize)),
      owner(ringOwner) {
    for (CGraphicObject*& pip : pips) {
        pip = MakeRingObject(RingMesh(kRingMeshPip), kRingPipSize);
        pip->visible = 0;
    }
    // Clear until the first Update, where TintRing takes the alpha from the body.
    levelRing->alpha = 0.0f;
    chargeRing->alpha = 0.0f;
    Draw();
}

CUnitRing::~CUnitRing() {
    delete levelRing;
    delete chargeRing;
    for (CGraphicObject* pip : pips)
        delete pip;
}

int32_t CUnitRing::CountCharges() const {
    const CAbDash* dash = owner->dashAbility;
    // A unit without the ability counts as having no ready charge.
    if (!dash)
        return 0;
    // A charge is ready at 1: the charges never go above it.
    int32_t count = 0;
    for (float charge : dash->charges)
        count += charge >= 1.0f ? 1 : 0;
    return count;
}

void CUnitRing::Update() {
    phase += kPhaseStep;
    if (phase > 1.0f)
        phase -= 1.0f;
    const int32_t charges = CountCharges();
    const bool alive = owner->IsAlive();
    // The -1 of a new ring keeps the first update from flashing for values that were there from
    // the start.
    TintRing(*levelRing, lastLevel != -1 && alive && owner->shellLevel > lastLevel, *owner);
    TintRing(*chargeRing, lastChargeCount != -1 && alive && charges > lastChargeCount, *owner);
    // Stored for a dead unit too, so charges regained while dead do not flash when it is alive
    // again.
    lastChargeCount = charges;
    // Death records level 0: a unit coming back at level 2 flashes, since 2 > 0, while one at
    // level 0 does not.
    lastLevel = alive ? owner->shellLevel : 0;
}

void CUnitRing::Draw() {
    const CGraphicObject& body = *owner->body;
    const float angle = phase * kTwoPi;
    for (CGraphicObject* ring : {levelRing, chargeRing}) {
        PlaceTurned(*ring, body, angle);
        ring->visible = body.visible;
    }

    const int32_t level = owner->shellLevel;
    // Levels 0 to 3 are offsets from the first level mesh; a level below 0 or above 3 takes the
    // fifth mesh.
    levelRing->mesh = RingMesh(level >= 0 && level <= 3 ? kRingMeshLevel0 + level : kRingMeshLevelOther);
    const int32_t charges = CountCharges();
    if (owner->dashStyle == kDashStyleCharge)
        chargeRing->mesh = RingMesh(charges > 0 ? kRingMeshDashCharged : kRingMeshDash);
    else if (owner->dashStyle == kDashStyleBlink)
        chargeRing->mesh = RingMesh(kRingMeshShot0 + (charges < 3 ? charges : 3));
    // Runs after the level's mesh is chosen, to override it: ticks 0 to 9 show the level 0 ring,
    // 10 to 19 the unit's own, and so on while it is dead.
    if (!owner->IsAlive() && (owner->tick / kDeadBlinkFrames) % 2 == 0)
        levelRing->mesh = RingMesh(kRingMeshLevel0);

    // All pips are hidden first, so that a smaller count than in the last frame leaves none over.
    for (CGraphicObject* pip : pips) {
        pip->visible = 0;
        pip->position = body.position;
    }
    const int32_t count = owner->boostColorCount < kRingPips ? owner->boostColorCount : kRingPips;
    // The factor is a whole number, so the pips do not jump when the phase wraps from 1 to 0. They
    // turn against the rings, once in 480 / 8 = 60 frames.
    const float start = phase * kPipSpin * kTwoPi;
    auto show = [&](int32_t index, int32_t colourOf, float at) {
        CGraphicObject& pip = *pips[index];
        const Rgba& colour = owner->boostColors[colourOf];
        pip.visible = body.visible;
        pip.alpha = body.alpha;
        pip.colorRed = colour.r, pip.colorGreen = colour.g, pip.colorBlue = colour.b;
        pip.mesh = RingMesh(count < kRingPips ? kRingMeshPip : kRingMeshPips);
        PlaceTurned(pip, body, at);
    };
    if (count == 1) {
        // One pip shows as two opposite ones of its colour.
        show(0, 0, start);
        show(1, 0, start + kPi);
    } else if (count == 2) {
        show(0, 0, start);
        show(1, 1, start + kPi);
    } else if (count == 3) {
        show(0, 0, start);
        // Three pips stand a third of a turn apart, 2 pi / 3 and 4 pi / 3 after the first.
        show(1, 1, start + 2.0943952f);
        show(2, 2, start + 4.1887903f);
    }
}
