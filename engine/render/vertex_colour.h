#pragma once
#include <cstdint>

// One channel of a vertex colour: 255 at 1.0 or more, 0 at 0.0 or less (NaN
// too), else value x 255 + 0.5 truncated.
inline uint32_t VertexColourByte(float value) {
    if (value >= 1.0f)
        return 255;
    if (!(value > 0.0f))
        return 0;
    return uint32_t(value * 255.0f + 0.5f);
}

// A vertex colour as the vertex formats hold it: 0xAARRGGBB.
inline uint32_t PackVertexColour(float red, float green, float blue, float alpha) {
    return VertexColourByte(alpha) << 24 | VertexColourByte(red) << 16 | VertexColourByte(green) << 8 |
           VertexColourByte(blue);
}
