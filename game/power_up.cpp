/*
 * Ties a power-up to an optional owner, which is told through ForgetPowerUp on destruction.
 */
#include "game/power_up.h"

#include "elements/bonus_generator.h"

CPowerUp::CPowerUp(CEnPowerUpSpawner* powerUpOwner) : owner(powerUpOwner) {}

CPowerUp::~CPowerUp() {
    if (owner)
        owner->ForgetPowerUp(this);
}
