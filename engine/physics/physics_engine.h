#pragma once
#include <cstdint>

class CTransform;
class NX_IPhysicsLevel;

// Reports one contact to the game: (type id of A, user word of A, type id of B,
// user word of B, normal speed sum). The user words are the bodies' userData,
// which may hold a pointer, so they travel at full width.
using ContactCallback = void (*)(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB,
                                 float normalSpeedSum);

// The engine's physics device. The engine makes one at start-up, steps it at
// the end of every engine frame and deletes it at shutdown; graphic objects
// enter and leave it as their physics switch changes.
class NX_IPhysicsEngine {
public:
    virtual ~NX_IPhysicsEngine() = default;
    // One physics frame; does nothing while the physics is switched off.
    virtual void Step() = 0;
    // Logs what the last Step could not do, once; the engine frame calls it
    // right after Step, so the step's own time holds no file writes.
    virtual void ReportStep() {}
    virtual void AddBody(CTransform* body) = 0;
    virtual void RemoveBody(CTransform* body) = 0;
    // Null switches contact reports off.
    virtual void SetContactCallback(ContactCallback callback) = 0;
    // The level whose bodies and walls the physics files into the level map;
    // null while none runs. Kept by the physics, not owned.
    virtual void SetLevel(NX_IPhysicsLevel*) {}
    // Enters the running level's walls into the level map (the level map's
    // creation calls it).
    virtual void InsertLevelWalls() {}
    // 0 makes Step do nothing (a paused or stalled frame), 1 lets it run; the
    // lockstep step and the level state's frame write it from outside.
    virtual void SetEnabled(uint32_t) {}
};
