#pragma once
#include <cstdint>

// A projectile in flight. The level state only owns and deletes it; the
// projectile itself comes with its own change.
class CProjectile {
public:
    virtual ~CProjectile() = default;

    int32_t life = -1;  // frames left; -1 unlimited, 0 ended (removed at the end of the frame)
};
