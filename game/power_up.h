#pragma once
#include <cstdint>

class CEnPowerUpSpawner;

// The base of the small collectable objects of the play state's power-up
// list: the play state updates and draws each one every frame, and deletes
// and unlists those that are finished.
class CPowerUp {
public:
    // owner: the bonus generator that placed it (null: none).
    explicit CPowerUp(CEnPowerUpSpawner* owner);
    // Takes the power-up out of its generator's item list.
    virtual ~CPowerUp();
    CPowerUp(const CPowerUp&) = delete;
    CPowerUp& operator=(const CPowerUp&) = delete;

    virtual void Draw() {}
    virtual void Update() {}

    uint32_t finished = 0;         // 1 once it is done and the play state may delete it
    CEnPowerUpSpawner* owner;      // not owned; null = none
};
