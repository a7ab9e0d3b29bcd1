/*
 * Walks the current level's units once and keeps the smallest distance so far. That distance
 * starts at the range limit, so one comparison tests both range and nearness.
 */
#include "files/nearest_unit.h"

#include <cstdint>
#include <cstring>

#include "engine/maths/transform.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"

float NearestUnitDistance(float dx, float dy) {
    const float squared = dx * dx + dy * dy;
    uint32_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    // Halving the bits halves the exponent, and the constant restores its bias: 4.0 is 0x40800000,
    // which becomes 0x40000000, or 2.0.
    bits = (bits >> 1) + 0x1FC00000u;
    float estimate;
    std::memcpy(&estimate, &bits, sizeof estimate);
    // For a zero distance the estimate is still above 0, so nothing is divided by zero and the
    // result is tiny, not exactly 0.
    return (squared / estimate + estimate) * 0.5f;
}

CKeltoUnit* FindNearestUnit(const Vec3* point, float* outDistance, bool livingOnly) {
    const CLevelstate* level = g_CurrentLevelstate;
    if (!point || !level)
        return nullptr;
    CKeltoUnit* nearest = nullptr;
    float best = kNearestUnitRange;
    for (int32_t i = 0; i < level->units.GetCount(); ++i) {
        CKeltoUnit* unit = level->units.Get<CKeltoUnit>(i);
        if (livingOnly && !unit->IsAlive())
            continue;
        const Vec3& at = unit->body->position;
        const float distance = NearestUnitDistance(point->x - at.x, point->y - at.y);
        if (distance < best) {
            best = distance;
            nearest = unit;
        }
    }
    if (nearest && outDistance)
        *outDistance = best;
    return nearest;
}
