/*
 * Builds the next mip level by averaging blocks of source pixels, one colour channel at a time.
 * The source must have at least one pixel, because the edge clamps subtract 1 from its unsigned
 * sides.
 */
#include "engine/render/image.h"

#include <algorithm>

CImage HalveImage(const CImage& source) {
    CImage out;
    out.width = std::max(source.width / 2, 1u);
    out.height = std::max(source.height / 2, 1u);
    out.hasAlpha = source.hasAlpha;
    out.pixels.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; y++) {
        // The clamp acts only when a side is 1: a 1 x 4 source becomes 1 x 2, and each result
        // pixel averages two source pixels instead of four.
        const uint32_t y0 = std::min(y * 2, source.height - 1);
        const uint32_t y1 = std::min(y * 2 + 1, source.height - 1);
        for (uint32_t x = 0; x < out.width; x++) {
            const uint32_t x0 = std::min(x * 2, source.width - 1);
            const uint32_t x1 = std::min(x * 2 + 1, source.width - 1);
            // A clamped coordinate repeats its pixel; count each source pixel once.
            const uint32_t xs[2] = {x0, x1};
            const uint32_t ys[2] = {y0, y1};
            const int xCount = x1 != x0 ? 2 : 1;
            const int yCount = y1 != y0 ? 2 : 1;
            uint32_t sum[4] = {};
            for (int j = 0; j < yCount; j++)
                for (int i = 0; i < xCount; i++) {
                    const uint32_t p = source.pixels[size_t(ys[j]) * source.width + xs[i]];
                    for (int c = 0; c < 4; c++)
                        sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const uint32_t n = uint32_t(xCount * yCount);
            uint32_t p = 0;
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. The
            // largest sum, 1020, gives 255, so no channel spills into the next.
            for (int c = 0; c < 4; c++)
                p |= ((sum[c] + n / 2) / n) << (8 * c);
            out.pixels[size_t(y) * out.width + x] = p;
        }
    }
    return out;
}
