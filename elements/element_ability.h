#pragma once
#include <cstdint>

class CEnemy;

// A timed behaviour attached to one element.
class CEnAbility {
public:
    explicit CEnAbility(CEnemy* abilityOwner) : owner(abilityOwner) {}
    virtual ~CEnAbility() = default;
    CEnAbility(const CEnAbility&) = delete;
    CEnAbility& operator=(const CEnAbility&) = delete;

    // Per frame: drawing and effects.
    virtual void Draw() {}

    CEnemy* owner;  // not owned
};

// The spawn-in effect of a new enemy. Only what the element base uses: the
// end test and the visibility it applies at its end. Its fly-in and grow
// modes, steps and drawing come with the element abilities' own change, so
// here it is finished from the start.
class CEaSpawnAnimation : public CEnAbility {
public:
    explicit CEaSpawnAnimation(CEnemy* abilityOwner);

    // 1 from frame 49 on, when the owner has no spawn animation (flag 0x40),
    // or once done.
    uint32_t IsFinished() const;

    uint32_t pendingVisibility = 1;  // the owner's visibility to apply at the end
    uint32_t done = 1;               // 1 once the animation has ended
    int32_t frame = 0;               // frames of the fly-in run, from 0
};
