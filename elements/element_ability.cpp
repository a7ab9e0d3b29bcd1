#include "elements/element_ability.h"

#include "elements/enemy.h"

namespace {

constexpr int32_t kFlyInLandingFrame = 49;

}  // namespace

CEaSpawnAnimation::CEaSpawnAnimation(CEnemy* abilityOwner)
    : CEnAbility(abilityOwner), pendingVisibility(abilityOwner ? abilityOwner->IsVisible(0) : 1) {}

uint32_t CEaSpawnAnimation::IsFinished() const {
    if (frame >= kFlyInLandingFrame || done)
        return 1;
    return owner && (owner->flags & kEnemyFlagNoSpawnAnimation) ? 1 : 0;
}
