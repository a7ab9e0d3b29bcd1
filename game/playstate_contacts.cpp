// The game's contact rules: what a contact the physics reports does to
// drones, units, elements and walls, and the "collision" events that tell the
// scripts about it, once from each side.
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/core/random.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/playstate.h"
#include "game/projectile.h"
#include "game/sound_manager.h"
#include "script/game/game_event.h"
#include "script/game/game_script_module.h"

namespace {

constexpr int32_t kKindDroneEnd = 100;  // kinds below are drones
constexpr int32_t kKindUnitEnd = 200;   // kinds from kKindDroneEnd below this are units
constexpr int32_t kDroneClashSound = 48;
constexpr float kDroneClashVolume = 0.5f;
constexpr float kWallJitterScale = 0.75f;
// Wall jitter can pull a drone's strain back to this value, which sits just below the 1.0 that
// OnContact tests for.
constexpr float kWallValueCap = 0.995f;

bool IsDroneKind(int32_t kind) { return kind < kKindDroneEnd; }
// The ranges meet without overlap: 99 is still a drone, 100 is the first unit, 199 the last, and
// 200 is neither.
bool IsUnitKind(int32_t kind) { return kind >= kKindDroneEnd && kind < kKindUnitEnd; }

// Neither dead nor cut off from its unit.
bool IsDroneAlive(const CDrone& drone) { return drone.state != kDroneDead && drone.state != kDroneStray; }

// A unit's own drones and its team mates' never hurt it; without teams every
// player stands alone.
bool SameSide(const CKeltoUnit* a, const CKeltoUnit* b) {
    if (a == b)
        return true;
    // A missing unit and a unit without a player both give null here. Two such units therefore
    // count as the same side, while one of them against a player's unit falls through to false. A
    // null team never makes allies, because the last test needs playerA's team to be set.
    const CPlayer* playerA = a ? a->player : nullptr;
    const CPlayer* playerB = b ? b->player : nullptr;
    if (playerA == playerB)
        return true;
    return playerA && playerB && playerA->team && playerA->team == playerB->team;
}

const char* PresetName(int32_t presetId) {
    // The result is null when there is no play state or the id is unknown. Otherwise it points to
    // the name the preset refers to, so it is borrowed and must not be freed.
    const CPreset* preset = g_Playstate ? g_Playstate->FindPresetById(presetId) : nullptr;
    return preset ? preset->name : nullptr;
}

const char* PlayerName(const CKeltoUnit* unit) {
    return unit && unit->player ? unit->player->scriptName.c_str() : nullptr;
}

// What an event tells of one body: the position, preset and name of the
// object its kind says it is.
CollisionEventBody DescribeCollisionObject(int32_t kind, const void* object, uint32_t damaged, uint32_t destroyed) {
    // The kind alone decides the cast, so the caller must pass an object that really is of that
    // kind. A kind that matches no branch keeps the default position, preset and name.
    CollisionEventBody body;
    body.typeId = kind;
    // Callers pass counts as well as flags, such as the result of a unit's Hit, so any non-zero
    // value becomes true.
    body.damaged = damaged != 0;
    body.destroyed = destroyed != 0;
    if (IsDroneKind(kind)) {
        const CDrone* drone = static_cast<const CDrone*>(object);
        body.position = drone->renderObject->position;
        body.name = PlayerName(drone->owner);
    } else if (IsUnitKind(kind)) {
        const CKeltoUnit* unit = static_cast<const CKeltoUnit*>(object);
        body.position = unit->body->position;
        body.name = PlayerName(unit);
    } else if (kind == kCollisionKindElement) {
        const CEnemy* element = static_cast<const CEnemy*>(object);
        body.position = element->graphic->position;
        body.preset = PresetName(element->presetId);
        body.name = element->scriptName.c_str();
    } else if (kind == kCollisionKindShot) {
        const CProjectile* shot = static_cast<const CProjectile*>(object);
        body.position = shot->position;
        // A shot carries the preset id of the element that fired it.
        body.preset = PresetName(int32_t(shot->value));
        body.name = shot->name.c_str();
    }
    return body;
}

}  // namespace

void CPlaystate::FillCollisionObject(CGameEvent& event, char letter, int32_t kind, void* object, uint32_t damaged,
                                     uint32_t destroyed) {
    if (object)
        AppendCollisionObject(event, letter, DescribeCollisionObject(kind, object, damaged, destroyed));
}

CGameEvent* CPlaystate::BuildCollisionEvent(int32_t kindA, int32_t kindB, void* objectA, void* objectB,
                                            const uint32_t flags[4]) {
    // These checks come before NewGameEvent so that a refused pair leaves no event to free.
    if (!objectA || !objectB || !CollisionTypeName(kindA) || !CollisionTypeName(kindB))
        return nullptr;
    CGameEvent* event = NewGameEvent();
    if (!event)
        return nullptr;
    SetGameEventName(*event, "\"collision\"");
    // The array holds damaged A, damaged B, destroyed A, destroyed B, so body A takes entries 0
    // and 2 and body B entries 1 and 3.
    FillCollisionObject(*event, 'A', kindA, objectA, flags[0], flags[2]);
    FillCollisionObject(*event, 'B', kindB, objectB, flags[1], flags[3]);
    return event;
}

void CPlaystate::PostCollisionEvents(int32_t kindA, int32_t kindB, void* objectA, void* objectB, uint32_t damagedA,
                                     uint32_t damagedB, uint32_t destroyedA, uint32_t destroyedB) {
    if (!g_Game || !g_Game->gameModule)
        return;
    const uint32_t forwardFlags[4] = {damagedA, damagedB, destroyedA, destroyedB};
    // Swapping the bodies means swapping both flag pairs too. With forward flags {1, 1, 1, 0},
    // where A is destroyed and B only damaged, the mirrored set is {1, 1, 0, 1}.
    const uint32_t mirroredFlags[4] = {damagedB, damagedA, destroyedB, destroyedA};
    CGameEvent* forward = BuildCollisionEvent(kindA, kindB, objectA, objectB, forwardFlags);
    CGameEvent* mirrored = forward ? BuildCollisionEvent(kindB, kindA, objectB, objectA, mirroredFlags) : nullptr;
    // Both or neither: a script must never see one side of a contact alone.
    if (!mirrored) {
        FreeGameEvent(forward);
        return;
    }
    // Posting starts only after both events have been built. The forward one, with A and B as the
    // caller gave them, goes first.
    g_Game->gameModule->PostGameEvent(forward);
    g_Game->gameModule->PostGameEvent(mirrored);
}

// The kinds say what the two integers point to. Pairs of elements are settled first, then the pair
// is sorted by kind and tried against the wall rule, the rules between players and the element
// rules. Each rule that matches returns, so a contact is handled by one of them at most.
void CPlaystate::OnContact(int32_t kind1, uintptr_t object1, int32_t kind2, uintptr_t object2, float normalSpeedSum) {
    (void)normalSpeedSum;
    // Two elements do nothing to each other here, they are only reported, and only when the level
    // asks for it and both are alive. All flags are 0.
    if (kind1 == kCollisionKindElement && kind2 == kCollisionKindElement) {
        if (!hud.elementCollisionEvents)
            return;
        CEnemy* first = reinterpret_cast<CEnemy*>(object1);
        CEnemy* second = reinterpret_cast<CEnemy*>(object2);
        if (first && second && !first->dead && !second->dead)
            PostCollisionEvents(kind1, kind2, first, second, 0, 0, 0, 0);
        return;
    }
    // Sorting lets each rule be written for one order only. Kinds 150 and 20 swap, giving the
    // drone as low and the unit as high; equal kinds keep the order they came in.
    const bool swap = kind2 < kind1;
    const int32_t low = swap ? kind2 : kind1;
    const int32_t high = swap ? kind1 : kind2;
    const uintptr_t lowObject = swap ? object2 : object1;
    const uintptr_t highObject = swap ? object1 : object2;
    // Walls carry no object; every other body of a rule must.
    if (!lowObject && low != kCollisionKindHull)
        return;
    if (!highObject && high != kCollisionKindHull)
        return;

    if (IsDroneKind(low) && high == kCollisionKindHull) {
        CDrone* drone = reinterpret_cast<CDrone*>(lowObject);
        CKeltoUnit* unit = drone->owner;
        // The timer restarts for every drone that touches a wall, even one that is protected or
        // has no owner; the rest of the rule skips those.
        drone->wallTimer = 0;
        if (unit && !drone->protect) {
            unit->contactCount++;
            if (unit->activityHigh) {
                drone->strain += RandomFloat(kWallJitterScale * unit->activityLevel);
                // At 1.0 or more, a RandomInt(2) result of 0 pulls the strain back, so 1.2 becomes
                // 0.995. Otherwise it keeps its value.
                if (drone->strain >= 1.0f && RandomInt(2) == 0)
                    drone->strain = kWallValueCap;
            }
        }
        return;
    }

    // In a level for one player this block is skipped, and contacts among units and drones end at
    // the element test below without any effect.
    if (levelHeader.maxPlayers >= 2) {
        if (IsUnitKind(low) && IsUnitKind(high)) {
            PostCollisionEvents(low, high, reinterpret_cast<void*>(lowObject), reinterpret_cast<void*>(highObject), 0,
                                0, 0, 0);
            return;
        }
        if (IsDroneKind(low) && IsUnitKind(high)) {
            CDrone* drone = reinterpret_cast<CDrone*>(lowObject);
            CKeltoUnit* unit = reinterpret_cast<CKeltoUnit*>(highObject);
            CKeltoUnit* attacker = drone->owner;
            // The owner is tested first because its playerId is needed for the frag. Team mates,
            // dead units and drones already lost end here without an event.
            if (!attacker || SameSide(attacker, unit) || !IsDroneAlive(*drone) || unit->dead)
                return;
            ruleCounts.unitDroneContacts++;
            // Protection is read before the hit. Against an unprotected unit the drone is spent
            // whatever Hit returns, and the event then reports it as both damaged and destroyed.
            if (!unit->IsProtected())
                drone->state = kDroneStray;
            const uint32_t hit = unit->Hit(1);
            // The unit was alive on entry, so if it is dead now this hit killed it and the frag is
            // counted once.
            if (unit->dead)
                OnFrag(attacker->playerId, unit->playerId);
            const uint32_t droneGone = IsDroneAlive(*drone) ? 0u : 1u;
            PostCollisionEvents(low, high, drone, unit, droneGone, hit, droneGone, unit->dead);
            return;
        }
        if (IsDroneKind(low) && IsDroneKind(high)) {
            CDrone* first = reinterpret_cast<CDrone*>(lowObject);
            CDrone* second = reinterpret_cast<CDrone*>(highObject);
            // Two drones without owners count as the same side and pass through each other's rule;
            // a drone without an owner still clashes with one that belongs to a player.
            if (!IsDroneAlive(*first) || !IsDroneAlive(*second) || SameSide(first->owner, second->owner))
                return;
            ruleCounts.droneDroneContacts++;
            // Both drones survive the clash and fall back to idle. No collision event is posted
            // for this pair.
            first->state = kDroneIdle;
            second->state = kDroneIdle;
            if (g_SoundManager)
                g_SoundManager->PlaySound(kDroneClashSound, kDroneClashVolume, &first->renderObject->position, 0);
            return;
        }
    }

    if (high != kCollisionKindElement)
        return;
    CEnemy* element = reinterpret_cast<CEnemy*>(highObject);
    if (IsDroneKind(low)) {
        CDrone* drone = reinterpret_cast<CDrone*>(lowObject);
        if (!IsDroneAlive(*drone) || element->dead)
            return;
        // The flag is tested first, so an element that ignores hits never has Hit called on it.
        // When Hit succeeds the drone dies, and since the element was alive before, its death is
        // credited to this drone's owner.
        if (!(element->flags & kEnemyFlagIgnoresHits) && element->Hit()) {
            drone->state = kDroneDead;
            if (element->dead && drone->owner)
                drone->owner->CreditKill(element);
        } else if ((element->flags & kEnemyFlagKillsDronesShielded) && element->invincibleNow) {
            // Reached when the hit was ignored or had no effect: the element still kills the drone
            // if it carries the flag and is invincible at this moment.
            drone->state = kDroneDead;
        }
        const uint32_t droneGone = IsDroneAlive(*drone) ? 0u : 1u;
        // The element's death fills both of its flags, so a hit that it survives is reported with
        // neither set.
        PostCollisionEvents(low, high, drone, element, droneGone, element->dead, droneGone, element->dead);
    } else if (IsUnitKind(low)) {
        CKeltoUnit* unit = reinterpret_cast<CKeltoUnit*>(lowObject);
        // Unlike the drone rule, a dead unit or element does not end this one: the hit stays 0 and
        // the event is still posted.
        uint32_t hit = 0;
        if (!unit->dead && !element->dead)
            hit = unit->TakeHit(element, 1);
        PostCollisionEvents(low, high, unit, element, hit, element->dead, unit->dead, element->dead);
    } else if (low == kCollisionKindHull) {
        element->OnWallContact();
    }
}
