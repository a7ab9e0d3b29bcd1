/*
 * Decides once per frame whether an ability fires. Update reads the button from the input records,
 * adds sustained activity and script requests, lets CanActivate refuse, takes the cost from the
 * owner's energy and calls Step last, so a subclass sees the finished decision in active and the
 * counters. Subclasses change the outcome only through the virtual calls and holdMode.
 */
#include "game/ability.h"

#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/sound_manager.h"
#include "online/action_sync.h"
#include "online/net_interface.h"

namespace {

constexpr int32_t kAchievementShotEmpty = 11;

// This frame's input records hold the button of the player.
bool IsButtonHeld(int32_t playerId, int32_t subKind) {
    if (!g_ActionSync || playerId < 0 || subKind < 0)
        return false;
    // The search below stops at the first match and leaves the iteration midway, so each search
    // rewinds it first.
    g_ActionSync->ResetIteration();
    while (const CQueuedAction* action = g_ActionSync->NextAction())
        if (action->kind == kActionButton && action->player == uint32_t(playerId) &&
            action->subKind == uint32_t(subKind))
            return true;
    return false;
}

}  // namespace

bool IsLocalUnit(const CKeltoUnit& unit) {
    return g_PlayerList && int32_t(g_PlayerList->localRecord->playerId) == unit.playerId;
}

void PlayUnitSound(int32_t id, float volume, const CKeltoUnit* unit) {
    if (g_SoundManager)
        g_SoundManager->PlaySound(id, volume, unit ? &unit->body->position : nullptr, 0);
}

CAbility::CAbility(CKeltoUnit* abilityOwner) : owner(abilityOwner) {}

void CAbility::SetKind(uint32_t abilityKind) {
    kind = abilityKind;
    if (kind == kAbilityShoot)
        buttonSubKind = int32_t(kButtonShoot);
    else if (kind == kAbilityDash)
        buttonSubKind = int32_t(kButtonDash);
}

void CAbility::Update() {
    activeLastFrame = active;
    buttonDownLastFrame = buttonDown;
    active = 0;
    buttonDown = 0;

    CPlayer* player = owner ? owner->player : nullptr;
    if (!player || kind >= uint32_t(kAbilityKinds))
        return;
    if (!player->rules.scripted && owner->IsAlive())
        buttonDown = IsButtonHeld(owner->playerId, buttonSubKind) ? 1 : 0;
    if (!buttonDown)
        released = 1;

    uint32_t sustained = IsSustained();
    // A request is used up here even when the kind is blocked or CanActivate refuses, so it never
    // waits for a later frame.
    if (player->rules.requested[kind]) {
        player->rules.requested[kind] = 0;
        sustained = 1;
    }
    // A held kHoldOnce button passes while the ability was active last frame, then stays shut out
    // until released is 1 again.
    if (!(activeLastFrame == 0 && released == 0 && holdMode == kHoldOnce) || sustained) {
        const uint32_t wanted = (buttonDown || sustained) && !player->rules.blocked[kind] ? 1 : 0;
        if (CanActivate(wanted) && wanted) {
            const float energy = owner->energy - GetCost();
            // Energy of 0.5 less a cost of 1.1 becomes 0, not -0.6; the achievement test below
            // relies on that exact 0.
            owner->energy = energy < 0.0f ? 0.0f : energy;
            active = 1;
            owner->abilityActivity[kind] = 1;
            released = 0;
            if (kind == kAbilityShoot && owner->energy == 0.0f && IsLocalUnit(*owner))
                UnlockGameAchievement(kAchievementShotEmpty);
        }
    }

    if (!active) {
        activeFrames = 0;
        // One more step from kFramesNever would wrap to 0, which means active.
        if (framesSinceActivation != kFramesNever)
            framesSinceActivation++;
    } else {
        activeFrames++;
        framesSinceActivation = 0;
    }
    Step();
}
