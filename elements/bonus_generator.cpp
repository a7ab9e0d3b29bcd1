/*
 * Runs a two-phase cycle that puts power-ups into the play state's list and waits until they are
 * gone. Update counts down, places the items and switches to kBonusItemsOut; ForgetPowerUp empties
 * the item list, and the next running Update uses up a loop and sets a new delay. The list holds
 * plain pointers to items that point back through owner, so both ends must be cut when either
 * goes. Checkpoints store the loop count, countdown and phase, not the items.
 */
#include "elements/bonus_generator.h"

#include "elements/element_types.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/truncate.h"
#include "engine/render/effect.h"
#include "game/batch_object.h"
#include "game/edit_mode.h"
#include "game/kelto_item.h"
#include "game/playstate.h"
#include "game/resource_manager.h"

namespace {
constexpr float kMarkerSize = 30.0f;
constexpr float kMarkerRadius = 15.0f;
constexpr float kMaxLoops = 100.0f;
constexpr uint32_t kBonusKindCount = 4;
}  // namespace

CEnPowerUpSpawner::CEnPowerUpSpawner(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                                     const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementBonusGenerator;
    flags |= kEnemyFlagIgnoresHits | kEnemyFlagVisibilityOnGraphic;
    // Not hostile: it keeps its count through a restart instead of being made anew.
    flags &= ~kEnemyFlagRespawnsAtCheckpoint;
    graphic->scale = Vec3{kMarkerSize, kMarkerSize, graphic->scale.z};
    graphic->radius = kMarkerRadius;
    graphic->collisionMode = 0;
    if (g_EditMode)
        ApplyObjectEffect(graphic, "shader\\colorize.fx", kEffectIdColorize);
    SetBonusKind(0);
    SetVisibility(g_EditMode ? 1 : 0);
    // The countdown starts at 0, so the first running Update places an item without delay.
    spawned = kBonusCountingDown;
}

// Items can outlive the generator, so their owner pointers are cleared first; otherwise they would
// point at a destroyed object.
CEnPowerUpSpawner::~CEnPowerUpSpawner() {
    for (int32_t i = 0; i < items.GetCount(); ++i)
        items.Get<CPowerUp>(i)->owner = nullptr;
    items.RemoveAll();
}

uint32_t CEnPowerUpSpawner::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    switch (index) {
    case 0:
        DescribeValue(kPropertyBonus, 0, float(bonusKind), labelWanted, "Bonus", 0.0f, float(kBonusKindCount - 1));
        return kPropertyApplies;
    case 1:
        DescribeValue(kPropertyCheckBox, 0, runWithoutInput ? 1.0f : 0.0f, labelWanted, "Run Without Input");
        return kPropertyApplies;
    case 2:
        DescribeValue(kPropertyNumber, 0, float(loops), labelWanted, "Loops", 0.0f, kMaxLoops);
        return kPropertyApplies;
    default:
        return kPropertyAbsent;
    }
}

uint32_t CEnPowerUpSpawner::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value || index < 0 || index > 2)
        return 0;
    const int32_t whole = TruncateToInt(PropertyNumber(value));
    switch (index) {
    case 0: SetBonusKind(uint32_t(whole)); break;
    case 1: runWithoutInput = uint32_t(whole); break;
    default:
        loops = uint32_t(whole);
        // Counts the items still to be taken, the one that is out included. 0 is stored as -1
        // because a remaining count of 0 means used up.
        loopsRemaining = whole == 0 ? -1 : whole;
        break;
    }
    return 1;
}

void CEnPowerUpSpawner::SetBonusKind(uint32_t kind) {
    bonusKind = kind;
    // A kind from a file outside the table shows no texture from beyond it.
    if (kind >= kBonusKindCount)
        return;
    if (g_ResourceManager)
        graphic->mesh = g_ResourceManager->meshes[kMeshItemPowerLevel + int32_t(kind)];
    if (g_EditMode) {
        graphic->colorRed = kBonusItemColour[kind][0];
        graphic->colorGreen = kBonusItemColour[kind][1];
        graphic->colorBlue = kBonusItemColour[kind][2];
        graphic->alpha = kBonusItemColour[kind][3];
    }
}

void CEnPowerUpSpawner::Update() {
    if (dead || g_EditMode || !g_Playstate)
        return;
    // A missing or low input freezes the whole cycle: the countdown keeps its value, and a taken
    // item is not followed up until the input is high again.
    if (!runWithoutInput && (GetInputId() == 0 || !IsInputHigh(0)))
        return;
    if (spawned == kBonusCountingDown) {
        // A delay of 900 takes 900 running ticks to reach 0; the item appears on the tick after.
        if (countdown != 0) {
            --countdown;
            return;
        }
        if (bonusKind < kBonusKindCount) {
            for (uint32_t i = 0; i < itemsPerSpawn; ++i) {
                auto* item = new CKeltoItem(this, bonusKind, &graphic->position);
                // If the play state's list refuses the item, it is deleted here. If only the
                // generator's own list refuses, the item stays in play without an owner and is not
                // waited for.
                if (!g_Playstate->powerUps.Add(item))
                    delete item;
                else if (!items.Add(item))
                    item->owner = nullptr;
            }
        }
        spawned = kBonusItemsOut;
        return;
    }
    if (spawned != kBonusItemsOut || items.GetCount() != 0 || loopsRemaining == 0)
        return;
    // With Loops at 3, the first two items taken leave 2 and 1; the third leaves 0, and the phase
    // then stays at kBonusItemsOut for good. -1 skips the decrement.
    if (loopsRemaining > 0 && --loopsRemaining == 0)
        return;
    // A kind outside the table places nothing but still runs through the phases, with the delay of
    // kind 0.
    countdown = kBonusRespawnDelay[bonusKind < kBonusKindCount ? bonusKind : 0];
    spawned = kBonusCountingDown;
}

void CEnPowerUpSpawner::ForgetPowerUp(CPowerUp* item) {
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        if (items.GetAt(i) == item) {
            items.RemoveAt(i);
            return;
        }
    }
}

void CEnPowerUpSpawner::SaveCheckpoint() {
    savedLoopsRemaining = loopsRemaining;
    savedCountdown = countdown;
    savedState = spawned;
}

void CEnPowerUpSpawner::RestoreCheckpoint() {
    loopsRemaining = savedLoopsRemaining;
    countdown = savedCountdown;
    spawned = savedState;
    // The restart took the item that was out at the checkpoint: it comes back
    // at once, without using up a loop.
    if (spawned == kBonusItemsOut && items.GetCount() == 0) {
        spawned = kBonusCountingDown;
        countdown = 0;
    }
}

// Leaves out the items themselves, which the power-ups' entry covers: only
// their number is its own.
void CEnPowerUpSpawner::HashOwnState(StateHasher& hasher) const {
    hasher.U32(bonusKind);
    hasher.U32(runWithoutInput);
    hasher.U32(itemsPerSpawn);
    hasher.U32(loops);
    hasher.I32(items.GetCount());
    hasher.I32(loopsRemaining);
    hasher.I32(countdown);
    // The saved values become the live ones in RestoreCheckpoint, so a difference in them would
    // otherwise show only after a restart.
    hasher.I32(savedLoopsRemaining);
    hasher.I32(savedCountdown);
    hasher.U32(savedState);
}
