/*
 * Flings the drones of a unit for as long as its shot stays active. The inherited Update uses
 * CanActivate and GetCost to set active, and ApplyToDrone acts on that flag for each drone it is
 * given.
 */
#include "game/ability_shoot.h"

#include "engine/maths/vector.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"

namespace {

constexpr float kShotCost = 1.1f;
constexpr float kShotPush = 0.85f;
constexpr float kSlowestFlung = 0.01f;  // per frame; slower drones have no course to push along
constexpr float kFastestFlung = 11.0f;

}  // namespace

CAbShoot::CAbShoot(CKeltoUnit* abilityOwner) : CAbility(abilityOwner) {
    SetKind(kAbilityShoot);
    holdMode = kHoldRepeat;
}

float CAbShoot::GetCost() { return kShotCost; }

uint32_t CAbShoot::CanActivate(uint32_t wanted) {
    (void)wanted;
    if (owner->dashing || !owner->droneGroup)
        return 0;
    const NX_CPtrArray& drones = owner->droneGroup->drones;
    for (int32_t i = 0; i < drones.GetCount(); ++i)
        if (drones.Get<CDrone>(i)->state == kDroneActive)
            return 1;
    return 0;
}

uint32_t CAbShoot::ApplyToDrone(CDrone* drone) {
    if (!active)
        return 0;
    Vec3& velocity = drone->renderObject->velocity;
    const float length = FastLength2D(velocity.x, velocity.y);
    // The lower bound also keeps the division away from zero. A velocity of (3, 4) has length 5
    // and gains (0.51, 0.68), giving 5.85.
    if (length >= kSlowestFlung && length <= kFastestFlung) {
        velocity.x += velocity.x / length * kShotPush;
        velocity.y += velocity.y / length * kShotPush;
    }
    return 1;
}
