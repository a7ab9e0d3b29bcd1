#include "files/nearest_unit.h"

#include <cstdint>
#include <cstring>

#include "files/game_seams.h"

float NearestUnitDistance(float dx, float dy) {
    const float squared = dx * dx + dy * dy;
    uint32_t bits;
    std::memcpy(&bits, &squared, sizeof bits);
    bits = (bits >> 1) + 0x1FC00000u;
    float estimate;
    std::memcpy(&estimate, &bits, sizeof estimate);
    return (squared / estimate + estimate) * 0.5f;
}

CKeltoUnit* FindNearestUnit(const Vec3* point, float* outDistance, bool livingOnly) {
    const GameSeams& game = GetGameSeams();
    const int32_t count = point ? game.GetLevelUnitCount() : -1;
    if (count <= 0)
        return nullptr;
    CKeltoUnit* nearest = nullptr;
    float best = kNearestUnitRange;
    for (int32_t i = 0; i < count; ++i) {
        const LevelUnitView unit = game.GetLevelUnit(i);
        if (livingOnly && !unit.alive)
            continue;
        const float distance = NearestUnitDistance(point->x - unit.x, point->y - unit.y);
        if (distance < best) {
            best = distance;
            nearest = unit.unit;
        }
    }
    if (nearest && outDistance)
        *outDistance = best;
    return nearest;
}
