#pragma once
#include <cstdint>

#include "game/power_up.h"

// A bonus item of a bonus generator. Only what the unit reads and writes when
// it takes one; the item's look, motion and pick-up come with the bonus
// generator's own change.
class CKeltoItem : public CPowerUp {
public:
    explicit CKeltoItem(uint32_t bonusKind) : CPowerUp(nullptr), kind(bonusKind) {}

    uint32_t kind;           // BonusKind
    uint32_t taken = 0;      // the taking unit's answer
    int32_t shownValue = 0;  // filled by the taker: the new level, or the drones gained
};
