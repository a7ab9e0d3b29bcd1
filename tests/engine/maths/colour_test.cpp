/*
 * Checks the conversions between RGB and the two hue models against tables of known values, then
 * over a round trip, with inputs that are not finite, and finally checks two constant colour
 * tables. Hue is measured in turns, so 1/3 is green and 1 is red again; saturation and lightness
 * run from 0 to 1. Results come back through reference parameters.
 */
#include "engine/maths/colour.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
    float r, g, b;
};

// Room for float rounding: sixths and thirds of a turn have no exact binary form.
constexpr float kTolerance = 1e-5f;

}  // namespace

TEST(Colour, HsvToRgb) {
    struct Case {
        float h, s, v;
        Rgb expected;
    };
    // A turn has six sextants. Hue 1/12 is half way through the first, where red is full and green
    // is rising, so green is 0.5. The lowest channel is v (1 - s): with both at 0.5 that is 0.25.
    // Hue 1.25 wraps to 0.25, half way through the second sextant, where red is falling.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, {1, 0, 0}},
        {1.0f / 6, 1.0f, 1.0f, {1, 1, 0}},
        {1.0f / 3, 1.0f, 1.0f, {0, 1, 0}},
        {0.5f, 1.0f, 1.0f, {0, 1, 1}},
        {2.0f / 3, 1.0f, 1.0f, {0, 0, 1}},
        {5.0f / 6, 1.0f, 1.0f, {1, 0, 1}},
        {1.0f / 12, 1.0f, 1.0f, {1, 0.5f, 0}},
        {0.0f, 0.5f, 0.5f, {0.5f, 0.25f, 0.25f}},
        {1.25f, 1.0f, 1.0f, {0.5f, 1, 0}},       // a hue past one turn wraps
        {-0.25f, 1.0f, 1.0f, {0.5f, 0, 1}},      // and so does a negative one
        {0.7f, 0.0f, 0.4f, {0.4f, 0.4f, 0.4f}},  // no saturation: grey of the value
        {0.0f, 2.0f, 3.0f, {1, 0, 0}},           // s and v clamped to 1
        {0.0f, -1.0f, -1.0f, {0, 0, 0}},         // and to 0
        {0.999999f, 1.0f, 1.0f, {1, 0, 0.000006f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " s " << c.s << " v " << c.v);
        // Preset to -1, which no case expects, so a channel left unwritten fails.
        Rgb out{-1, -1, -1};
        HsvToRgb(c.h, c.s, c.v, out.r, out.g, out.b);
        EXPECT_NEAR(out.r, c.expected.r, kTolerance);
        EXPECT_NEAR(out.g, c.expected.g, kTolerance);
        EXPECT_NEAR(out.b, c.expected.b, kTolerance);
    }
}

TEST(Colour, RgbToHsv) {
    struct Case {
        Rgb in;
        float h, s, v;
    };
    // Magenta gives (0 - 1) / 1 = -1 sextant, and adding 6 makes 5, or 5/6 of a turn. Greys have
    // no spread between channels to divide by, so hue and saturation are 0. For the unclamped 1.5,
    // the saturation is 0.75 / 1.5 = 0.5.
    const Case cases[] = {
        {{1, 0, 0}, 0.0f, 1.0f, 1.0f},
        {{0, 1, 0}, 1.0f / 3, 1.0f, 1.0f},
        {{0, 0, 1}, 2.0f / 3, 1.0f, 1.0f},
        {{1, 0, 1}, 5.0f / 6, 1.0f, 1.0f},     // negative sextant hue + 360 degrees
        {{1, 0.5f, 0}, 1.0f / 12, 1.0f, 1.0f},
        {{0.5f, 0.5f, 0.5f}, 0.0f, 0.0f, 0.5f},
        {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
        {{0.2f, 0.25f, 1.0f}, 0.65625f, 0.8f, 1.0f},   // (4 - 0.05 / 0.8) * 60 degrees
        {{1.5f, 0.75f, 0.75f}, 0.0f, 0.5f, 1.5f},   // inputs are not clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rgb " << c.in.r << " " << c.in.g << " " << c.in.b);
        float h = -1, s = -1, v = -1;
        RgbToHsv(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_NEAR(h, c.h, kTolerance);
        EXPECT_NEAR(s, c.s, kTolerance);
        EXPECT_NEAR(v, c.v, kTolerance);
    }
}

TEST(Colour, HsvRoundTrip) {
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b) {
                // Quarters are exact in a float, so any difference comes from the conversions. The
                // grid's 125 colours include the greys, where the hue is 0.
                const Rgb in{r / 4.0f, g / 4.0f, b / 4.0f};
                float h, s, v;
                RgbToHsv(in.r, in.g, in.b, h, s, v);
                EXPECT_GE(h, 0.0f);
                // The hue stays below a full turn, so red is 0 and not 1.
                EXPECT_LT(h, 1.0f);
                Rgb out;
                HsvToRgb(h, s, v, out.r, out.g, out.b);
                EXPECT_NEAR(out.r, in.r, kTolerance) << r << g << b;
                EXPECT_NEAR(out.g, in.g, kTolerance) << r << g << b;
                EXPECT_NEAR(out.b, in.b, kTolerance) << r << g << b;
            }
}

TEST(Colour, HslToRgb) {
    struct Case {
        float h, s, l;
        Rgb expected;
    };
    // Channels run between p = 2 l - q and q. At lightness 0.75 and full saturation, q = 0.75 + 1
    // - 0.75 = 1 and p = 0.5. In the last row, blue sits at 0.8833 - 1/3 = 0.55 of a turn, on the
    // falling side: 6 x (2/3 - 0.55) = 0.7.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, {1, 0, 0}},
        {1.0f / 3, 1.0f, 0.5f, {0, 1, 0}},
        {2.0f / 3, 1.0f, 0.5f, {0, 0, 1}},
        {1.0f / 12, 1.0f, 0.5f, {1, 0.5f, 0}},
        {0.5f, 1.0f, 0.25f, {0, 0.5f, 0.5f}},       // q = l (1 + s) below one half
        {0.0f, 1.0f, 0.75f, {1, 0.5f, 0.5f}},       // q = l + s - l s above it
        {0.0f, 0.5f, 0.5f, {0.75f, 0.25f, 0.25f}},
        {0.3f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f}},     // no saturation: grey of the lightness
        {0.6f, 1.0f, 0.0f, {0, 0, 0}},              // q = 0: black
        {1.0f, 1.0f, 0.5f, {1, 0, 0}},              // h = 1 is reduced to 0
        {1.5f, 1.0f, 0.5f, {0, 1, 1}},
        {-0.5f, 1.0f, 0.5f, {0, 1, 1}},
        {5.0f / 6 + 0.05f, 1.0f, 0.5f, {1, 0, 0.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " s " << c.s << " l " << c.l);
        Rgb out{-1, -1, -1};
        HslToRgb(c.h, c.s, c.l, out.r, out.g, out.b);
        EXPECT_NEAR(out.r, c.expected.r, kTolerance);
        EXPECT_NEAR(out.g, c.expected.g, kTolerance);
        EXPECT_NEAR(out.b, c.expected.b, kTolerance);
    }
}

TEST(Colour, BadNumbersGiveAColourNotGarbage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Rgb out{-1, -1, -1};
    // A hue that is not finite gives full red, as hue 0 does.
    HsvToRgb(nan, 1.0f, 1.0f, out.r, out.g, out.b);
    EXPECT_EQ(out.r, 1.0f);
    HsvToRgb(inf, 1.0f, 1.0f, out.r, out.g, out.b);
    EXPECT_EQ(out.r, 1.0f);
    HslToRgb(nan, 1.0f, 0.5f, out.r, out.g, out.b);
    EXPECT_EQ(out.r, 1.0f);
    // A lightness that is not a number gives no red, as lightness 0 does.
    HslToRgb(0.0f, 1.0f, nan, out.r, out.g, out.b);
    EXPECT_EQ(out.r, 0.0f);
}

TEST(Colour, FixedTables) {
    // Compared without a tolerance: these are stored constants, not computed values, so even a
    // small edit to a table shows up here.
    const float a[3][4] = {{0.2f, 0.25f, 1.0f, 1.0f}, {0, 0, 0, 0}, {1.0f, 0.75f, 0.33f, 1.0f}};
    const float b[4][4] = {
        {0.3f, 1.0f, 0.25f, 1.0f}, {0.2f, 0.25f, 1.0f, 1.0f}, {1.0f, 0.1f, 0.1f, 1.0f}, {1.0f, 0.75f, 0.33f, 1.0f}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(g_ColourTableA[i][k], a[i][k]) << i << "," << k;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(g_ColourTableB[i][k], b[i][k]) << i << "," << k;
}
