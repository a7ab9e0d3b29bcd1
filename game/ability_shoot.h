#pragma once
#include <cstdint>

#include "game/ability.h"

// The shot: while its button is held (and some drone follows), every
// following drone is flung outward along its own course.
class CAbShoot : public CAbility {
public:
    explicit CAbShoot(CKeltoUnit* abilityOwner);

    // Only while the shot is active: a drone moving at 0.01..11 per frame
    // speeds up by 0.85 along its course. 1 whenever the shot is active.
    uint32_t ApplyToDrone(CDrone* drone) override;
    float GetCost() override;
    // Not while the unit dashes; only with at least one Active drone.
    uint32_t CanActivate(uint32_t wanted) override;
};
