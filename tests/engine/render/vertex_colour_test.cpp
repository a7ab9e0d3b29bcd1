/*
 * Checks how float colour channels become a packed 32-bit colour: a table fixes the rounding and
 * clamping of the scalar functions, and the SSE2 packer is then held to the scalar one, which
 * serves as its reference.
 */
#include "engine/render/vertex_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(VertexColourTest, ChannelsRoundAndClampAtTheEnds) {
    struct Case {
        float value;
        uint32_t byte;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Halves round up, so 0.5 becomes 127.5 and then 128, and 0.5 / 255 already counts as 1. NaN
    // has to land on 0, as the negative values do.
    const Case cases[] = {{0.0f, 0},         {-0.0f, 0},       {-0.5f, 0},          {nan, 0},
                          {-infinity, 0},    {1e-30f, 0},      {0.5f / 255.0f, 1},  {0.5f, 128},
                          {0.99999994f, 255}, {1.0f, 255},     {7.0f, 255},         {infinity, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(VertexColourByte(c.value), c.byte) << c.value;
        // The arguments run red, green, blue, alpha: the tested value fills bits 16 to 31 through
        // red and alpha, above a zero green and a full blue.
        EXPECT_EQ(PackVertexColour(c.value, 0.0f, 1.0f, c.value), c.byte << 24 | c.byte << 16 | 0xFFu) << c.value;
    }
}

#if defined(__SSE2__)
TEST(VertexColourTest, TheLanesPackAsTheChannelsDo) {
    // Every channel value on a fine grid across and beyond 0..1, the ends
    // and what has no order; each lane takes a different value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    float values[2600];
    int32_t n = 0;
    for (int32_t i = -300; i < 2200; ++i)
        values[n++] = float(i) / 2000.0f;
    for (const float special : {nan, -nan, infinity, -infinity, -0.0f, 0.99999994f, 1.0000001f, 1e-38f,
                                0.5f / 255.0f, std::nextafter(0.5f / 255.0f, 0.0f)})
        values[n++] = special;
    for (int32_t i = 0; i < n; ++i) {
        // With 2,500 grid values and ten specials n is 2510, which shares no factor with 7, 13 or
        // 31, so each lane meets the whole set once.
        const float blue = values[i], green = values[(i * 7 + 3) % n], red = values[(i * 13 + 5) % n],
                    alpha = values[(i * 31 + 11) % n];
        EXPECT_EQ(PackVertexColourLanes(_mm_setr_ps(blue, green, red, alpha)),
                  PackVertexColour(red, green, blue, alpha))
            << red << " " << green << " " << blue << " " << alpha;
    }
}
#endif
