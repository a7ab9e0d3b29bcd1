#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CGraphicObject;

// Flash kinds.
constexpr uint32_t kFlashMenu = 1;   // shown: the menu flock's roaming lights
constexpr uint32_t kFlashTrail = 2;  // not shown: points left behind by drones and units

constexpr int32_t kFlashListCapacity = 512;

// A short light flash that fades by its decay factor; also a point that the
// menu flock's drones chase.
class CFlash {
public:
    // A drifting flash at the position; its turn and drift come from the
    // gameplay generator, since flashes steer the flock.
    CFlash(uint32_t flashKind, const Vec3& position);
    ~CFlash();
    CFlash(const CFlash&) = delete;
    CFlash& operator=(const CFlash&) = delete;

    // One frame of fading; finished once the value falls below 0.01.
    void Step();

    CGraphicObject* renderObject;  // owned; its position is the flash's
    uint32_t kind;                 // kFlash*
    float value;                   // fades from the start value
    float startValue;
    float decay;                   // value factor per frame
    uint32_t finished = 0;

private:
    void UpdateLook();
};

// The level's flashes, owned by the level geometry; one per level state.
class CFlashList {
public:
    CFlashList() = default;
    ~CFlashList();
    CFlashList(const CFlashList&) = delete;
    CFlashList& operator=(const CFlashList&) = delete;

    // Takes the flash; a flash the list cannot hold is deleted.
    void Add(CFlash* flash);
    // Once per frame: steps every flash from the last to the first and
    // deletes each finished one.
    void Update();
    int32_t GetCount() const { return flashes.GetCount(); }
    CFlash* Get(int32_t index) const { return flashes.Get<CFlash>(index); }

    NX_CPtrArray flashes{kFlashListCapacity};  // owned CFlash
};
