/*
 * Compares the math module's answers, run as script statements through the engine, with expected
 * texts, and its hundredths formatter with the C library's "%.2f". Random results are checked by
 * seeding the generator twice alike: once for direct draws, once for the statements.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "script/script_math.h"
#include "tests/script/script_fixture.h"

TEST_F(ScriptFixture, MathTable) {
    // Wrong argument counts and quoted texts answer "error", except that pi ignores what it is
    // given. mod keeps the sign of its first argument, so -7 by 3 gives -1, and floor and trunc
    // part ways below zero: -3 against -2 for -2.7.
    const struct {
        std::string statement;
        std::string result;
    } cases[] = {
        {"math.rnd(1)", "0"},
        {"math.rnd(0)", "0"},
        {"math.rnd()", "error"},
        {"math.rnd(1, 2, 3)", "error"},
        {"math.rnd(\"a\")", "error"},
        {"math.trunc(-2.7)", "-2"},
        {"math.floor(-2.7)", "-3"},
        {"math.ceil(2.1)", "3"},
        {"math.abs(-3)", "3"},
        {"math.length(3, 4)", "5"},
        {"math.length(1, 2, 2)", "3"},
        {"math.length(1)", "error"},
        {"math.length(1, 2, 3, 4)", "error"},
        {"math.pi()", "3.14159"},
        {"math.pi(\"ignored\", 1)", "3.14159"},
        {"math.toDeg(math.pi())", "180"},
        {"math.toRad(180)", "3.14159"},
        {"math.atan2(1, 0)", "1.5708"},
        {"math.atan(1)", "0.785398"},
        {"math.pow(2, 10)", "1024"},
        {"math.sqrt(2)", "1.41421"},
        {"math.mod(7, 3)", "1"},
        {"math.mod(-7, 3)", "-1"},
        {"math.sin(0)", "0"},
        {"math.cos(0)", "1"},
        {"math.tan(0)", "0"},
        {"math.sqrt(\"a\")", "error"},
        {"math.sin(1, 2)", "error"},
        {"math.atan2(1)", "error"},
        {"math.log(1)", "error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.ExecuteStatement(c.statement), c.result) << c.statement;
}

TEST_F(ScriptFixture, MathRndDrawsFromTheGameGenerator) {
    SeedRand(77);
    // Order matters: the two statements below must use up the generator's draws exactly as these
    // lines do, one each, or the second comparison goes astray.
    const int32_t first = RandomInt(10);
    const int32_t second = 3 + RandomInt(4);
    SeedRand(77);
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(10)"), std::to_string(first));
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(3, 7)"), std::to_string(second));
    for (int i = 0; i < 200; ++i) {
        // The lower bound -2 plus a draw of 0 to 4 gives -2 to 2, so 3 itself must not appear.
        const int value = std::stoi(engine.ExecuteStatement("math.rnd(-2, 3.9)"));
        EXPECT_GE(value, -2);
        EXPECT_LT(value, 3) << "3.9 - -2 truncates to 5";
    }
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(1e30, 2e30)").find("error"), std::string::npos)
        << "huge bounds are held in range, not undefined";
}

// The positions scripts read are printed as the C library prints "%.2f":
// every rounding, tie, sign and size alike, including the values too large
// for the short way.
TEST(FormatHundredths, PrintsAsTheCLibraryDoes) {
    // 0.125, 0.375, -0.625 and 0.875 are exact ties, which go to the even digit, as 0.125 to
    // "0.12"; 1.005 and 2.675 only look like ties, having no exact f32.
    const float table[] = {0.0f, -0.0f, 0.004f, -0.004f, 0.005f, -0.005f, 0.125f, 0.375f, -0.625f, 0.875f,
                           1.005f, 2.675f, 0.01f, 0.1f, 0.5f, 99.995f, 99.994995f, -4000.0f, 250.0f, -75.5f,
                           12345.678f, 1e-30f, -1e-40f, 8388607.5f, 16777216.0f, 1e15f, 1e16f, 9.9e15f, 1e17f,
                           -1e20f, 3.4e38f, -3.4e38f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> values(std::begin(table), std::end(table));
    // Every exponent a float has, and every eighth up to 4,096: the only
    // hundredths' ties a float holds are its odd eighths.
    std::mt19937 bits(107);
    for (int32_t i = 0; i < 400000; ++i) {
        const uint32_t word = uint32_t(bits());
        float value;
        std::memcpy(&value, &word, sizeof value);
        values.push_back(value);
    }
    for (int32_t i = 0; i < 4096 * 8; ++i)
        values.push_back(float(i) / 8.0f);
    for (float value : values) {
        // The longest finite text is a sign, 39 digits, ".00" and the terminator, 44 bytes in all,
        // so 64 cuts nothing off.
        char expected[64], got[64];
        std::snprintf(expected, sizeof expected, "%.2f", double(value));
        const size_t length = FormatHundredths(value, got, sizeof got);
        ASSERT_STREQ(got, expected) << value;
        ASSERT_EQ(length, std::strlen(expected)) << value;
    }
    EXPECT_EQ(FormatHundredthsPair(-75.5f, 0.125f), "-75.50, 0.12");
    // A buffer too small for the short way still gets what fits.
    char small[8];
    // The whole text "-1234.50" needs 9 bytes with its terminator. Here 7 characters fit, and the
    // returned length counts those written, unlike snprintf, which would answer 8.
    EXPECT_EQ(FormatHundredths(-1234.5f, small, sizeof small), 7u);
    EXPECT_STREQ(small, "-1234.5");
}
