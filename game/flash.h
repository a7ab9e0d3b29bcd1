#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CGraphicObject;

// Flash kinds.
constexpr uint32_t kFlashMenu = 1;   // shown: the menu flock's roaming lights
constexpr uint32_t kFlashTrail = 2;  // not shown: points left behind by drones and units

constexpr int32_t kFlashListCapacity = 512;
// Finished flashes a list keeps for reuse: more than the few that finish in
// one frame of the largest swarms.
constexpr int32_t kMaxSpareFlashes = 64;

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
    // Ends the render object as deleting it would, keeping its storage;
    // Remake builds a new flash in this record as the constructor does.
    void Retire();
    void Remake(uint32_t flashKind, const Vec3& position);

    CGraphicObject* renderObject;  // owned; its position is the flash's
    uint32_t kind;                 // kFlash*
    float value;                   // fades from the start value
    float startValue;
    float decay;                   // value factor per frame
    uint32_t finished = 0;

private:
    void SetUp(const Vec3& position);
    void UpdateLook();

    bool retired = false;  // renderObject is the storage of an ended object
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
    // Adds a new flash, made in the record of a finished one when one is kept.
    void AddFlash(uint32_t kind, const Vec3& position);
    // Once per frame: steps every flash from the last to the first and
    // ends each finished one.
    void Update();
    int32_t GetCount() const { return flashes.GetCount(); }
    CFlash* Get(int32_t index) const { return flashes.Get<CFlash>(index); }

    NX_CPtrArray flashes{kFlashListCapacity};  // owned CFlash
    // Owned retired CFlash, at most kMaxSpareFlashes. A flash is ended where
    // it finishes and made anew where it is added, as when it was deleted and
    // allocated: the engine's object list, which the physics follows, and the
    // generator's draws stay as they were; only the heap is spared.
    NX_CPtrArray spareFlashes{16};
};
