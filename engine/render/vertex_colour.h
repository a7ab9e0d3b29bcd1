#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// PackVertexColour of the lanes (blue, green, red, alpha), each channel made
// as VertexColourByte makes it, without a branch: the drawing of many
// vertices a frame packs colours whose channels sit on either side of 0 and
// 1 at random.
inline uint32_t PackVertexColourLanes(__m128 blueGreenRedAlpha) {
    const __m128 v = blueGreenRedAlpha;
    const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps()));  // false for NaN
    const __m128i full = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(1.0f)));
    const __m128i bytes = _mm_or_si128(_mm_andnot_si128(full, _mm_and_si128(rounded, above)),
                                       _mm_and_si128(full, _mm_set1_epi32(255)));
    const __m128i words = _mm_packs_epi32(bytes, bytes);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif
