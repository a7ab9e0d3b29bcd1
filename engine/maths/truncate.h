#pragma once
#include <cstdint>

// Float to int that saturates instead of overflowing (NaN gives 0), so that
// an absurd value from level data or a caller cannot make the conversion
// undefined.
inline int32_t TruncateToInt(float x) {
    if (!(x == x))
        return 0;
    if (x >= 2147483648.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}
