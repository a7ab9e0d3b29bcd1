#include "game/playstate.h"

// provisional until built
void CPlaystate::OnContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum) {
    (void)typeIdA, (void)userA, (void)typeIdB, (void)userB, (void)normalSpeedSum;
}

// provisional until built
void CPlaystate::PostCollisionEvents(int32_t kindA, int32_t kindB, void* objectA, void* objectB, uint32_t damagedA,
                                     uint32_t damagedB, uint32_t destroyedA, uint32_t destroyedB) {
    (void)kindA, (void)kindB, (void)objectA, (void)objectB, (void)damagedA, (void)damagedB, (void)destroyedA,
        (void)destroyedB;
}

// provisional until built
CGameEvent* CPlaystate::BuildCollisionEvent(int32_t kindA, int32_t kindB, void* objectA, void* objectB,
                                            const uint32_t flags[4]) {
    (void)kindA, (void)kindB, (void)objectA, (void)objectB, (void)flags;
    return nullptr;
}

// provisional until built
void CPlaystate::FillCollisionObject(CGameEvent& event, char letter, int32_t kind, void* object, uint32_t damaged,
                                     uint32_t destroyed) {
    (void)event, (void)letter, (void)kind, (void)object, (void)damaged, (void)destroyed;
}
