#pragma once

// A projectile in flight. The level state only owns and deletes it; the
// projectile itself comes with its own change.
class CProjectile {
public:
    virtual ~CProjectile() = default;
};
