#include "engine/maths/trig.h"

#include <cmath>
#include <cstdint>

#include "engine/core/settings.h"

// 80,000 / 2 pi as the f32 the table index has always been computed with.
static constexpr double kTableStepsPerRadian = 12732.3955078125;

float FastCos(float angle) {
    const double steps = std::trunc(double(angle) * kTableStepsPerRadian);
    // A NaN or infinite angle has no entry; reading entry 0 beats reading out of bounds.
    if (!std::isfinite(steps)) {
        return g_CosTable[0];
    }
    // The step count is a whole number: below 2^62 an integer remainder is
    // exact and far cheaper than fmod; fmod (also exact) keeps huge angles
    // wrapping like small ones instead of overflowing the conversion.
    int index;
    if (std::fabs(steps) < 4611686018427387904.0)
        index = int(int64_t(steps) % kTrigTableSize);
    else
        index = int(std::fmod(steps, double(kTrigTableSize)));
    if (index < 0) {
        index += kTrigTableSize;
    }
    return g_CosTable[index];
}
