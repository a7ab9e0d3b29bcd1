#pragma once
#include <cstdint>

class NX_CPtrArray;

// The base of the small collectable objects of the play state's power-up
// list: the play state updates and draws each one every frame and deletes
// those that are finished.
class CPowerUp {
public:
    // owner: the list that holds it (null: none).
    explicit CPowerUp(NX_CPtrArray* owner);
    // Takes the power-up out of its owner list.
    virtual ~CPowerUp();
    CPowerUp(const CPowerUp&) = delete;
    CPowerUp& operator=(const CPowerUp&) = delete;

    virtual void Draw() {}
    virtual void Update() {}

    uint32_t finished = 0;  // 1 once it is done and its owner may remove it
    NX_CPtrArray* owner;    // not owned; null = none
};
