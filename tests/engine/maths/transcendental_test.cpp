/*
 * Checks the engine's scalar maths in four ways: against recorded bit patterns, against the C
 * library within a few ulps, rounded to float, and on special arguments. A Function value picks
 * the routine, and Call and Library run the engine's and the C library's version of it on the same
 * pair of arguments. The pinned bits guard agreement between builds, while the library comparisons
 * guard accuracy, so a change to a routine can pass one group and fail the other.
 */
#include "engine/maths/transcendental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The values index kNames, so both lists must keep the same order.
enum Function { kSine, kCosine, kTangent, kArcTangent, kArcTangent2, kExponential, kNaturalLog, kPower };

const char* const kNames[] = {"Sine", "Cosine", "Tangent", "ArcTangent", "ArcTangent2", "Exponential", "NaturalLog",
                              "Power"};

// The one-argument functions ignore y. For kArcTangent2, x is passed first and so takes the place
// of the ordinate: the pair (1, -1) asks for the angle of the point (-1, 1), which is 3π/4.
double Call(Function f, double x, double y) {
    switch (f) {
    case kSine: return Sine(x);
    case kCosine: return Cosine(x);
    case kTangent: return Tangent(x);
    case kArcTangent: return ArcTangent(x);
    case kArcTangent2: return ArcTangent2(x, y);
    case kExponential: return Exponential(x);
    case kNaturalLog: return NaturalLog(x);
    case kPower: return Power(x, y);
    }
    return 0.0;
}

double Library(Function f, double x, double y) {
    switch (f) {
    case kSine: return std::sin(x);
    case kCosine: return std::cos(x);
    case kTangent: return std::tan(x);
    case kArcTangent: return std::atan(x);
    case kArcTangent2: return std::atan2(x, y);
    case kExponential: return std::exp(x);
    case kNaturalLog: return std::log(x);
    case kPower: return std::pow(x, y);
    }
    return 0.0;
}

// Distance in representable doubles; both finite and of one sign.
double UlpsApart(double a, double b) {
    // Covers +0 against -0, which are equal although their bits differ.
    if (a == b)
        return 0.0;
    // Maps a double to an integer that rises with its value. Negative doubles have integer
    // patterns that run the wrong way, so they are mirrored: -0.0 becomes 0, like +0.0, and the
    // next double below it becomes -1.
    const auto order = [](double d) {
        const int64_t i = std::bit_cast<int64_t>(d);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    // Two finite values of one sign keep this difference within int64_t. Large values of opposite
    // signs could overflow it, hence the precondition above.
    const int64_t apart = order(a) - order(b);
    return double(apart < 0 ? -apart : apart);
}

// The bits every machine must give: recorded once from g++ and clang at -O0
// and -O2. A changed bit here is a lockstep break between builds.
struct Pinned {
    Function function;
    double x, y;
    // Held as an integer so that the last bit and the sign of a zero count too.
    uint64_t bits;
};

// Arguments are hexadecimal floats, which name one exact double. The bits are the engine's own
// results, not the correctly rounded ones: Power(2, 3) is pinned at 0x401ffffffffffffe, two
// doubles below 8. Library values can therefore not stand in for them.
const Pinned kPinned[] = {
        {kSine, 0x1.b7cdfd9d7bdbbp-34, 0x0p+0, 0x3ddb7cdfd9d7bdbbull},
        {kSine, 0x1p-1, 0x0p+0, 0x3fdeaee8744b05f0ull},
        {kSine, -0x1.8p-1, 0x0p+0, 0xbfe5cffc16bf8f0dull},
        {kSine, 0x1p+1, 0x0p+0, 0x3fed18f6ead1b446ull},
        {kSine, -0x1.921fb54442d11p+1, 0x0p+0, 0xbced1a62633145c0ull},
        {kSine, 0x1.edd2f1a9fbe77p+6, 0x0p+0, 0xbfe9b9dadc41aeb5ull},
        {kSine, -0x1.f42p+9, 0x0p+0, 0xbfee1702343c0531ull},
        {kSine, 0x1.65a0bcp+31, 0x0p+0, 0x3fef958b3b760a12ull},
        {kCosine, 0x1.b7cdfd9d7bdbbp-34, 0x0p+0, 0x3ff0000000000000ull},
        {kCosine, 0x1p-1, 0x0p+0, 0x3fec1528065b7d50ull},
        {kCosine, -0x1.8p-1, 0x0p+0, 0x3fe769fec655211full},
        {kCosine, 0x1p+1, 0x0p+0, 0xbfdaa22657537205ull},
        {kCosine, -0x1.921fb54442d11p+1, 0x0p+0, 0xbff0000000000000ull},
        {kCosine, 0x1.edd2f1a9fbe77p+6, 0x0p+0, 0xbfe307e5980a1559ull},
        {kCosine, -0x1.f42p+9, 0x0p+0, 0x3fd5c7d948a31cf2ull},
        {kCosine, 0x1.65a0bcp+31, 0x0p+0, 0xbfc491806c4f7336ull},
        {kTangent, 0x1.3333333333333p-2, 0x0p+0, 0x3fd3cc2a44e29997ull},
        {kTangent, -0x1.3333333333333p+0, 0x0p+0, 0xc00493c43acb164cull},
        {kTangent, 0x1.9219652bd3c36p+0, 0x0p+0, 0x40c446a9e8d1a52full},
        {kTangent, 0x1.36ccccccccccdp+6, 0x0p+0, 0xbff1d7f11e46b836ull},
        {kArcTangent, 0x1.999999999999ap-4, 0x0p+0, 0x3fb983e282e2cc4dull},
        {kArcTangent, -0x1.3333333333333p-1, 0x0p+0, 0xbfe14b1dd5f90ce1ull},
        {kArcTangent, 0x1p+0, 0x0p+0, 0x3fe921fb54442d18ull},
        {kArcTangent, 0x1p+1, 0x0p+0, 0x3ff1b6e192ebbe44ull},
        {kArcTangent, -0x1.4p+5, 0x0p+0, 0xbff8bb9a63718f45ull},
        {kArcTangent, 0x1.5af1d78b58c4p+66, 0x0p+0, 0x3ff921fb54442d18ull},
        {kArcTangent2, 0x1p+0, 0x1p+0, 0x3fe921fb54442d18ull},
        {kArcTangent2, 0x1p+0, -0x1p+0, 0x4002d97c7f3321d2ull},
        {kArcTangent2, -0x1p+0, -0x1p+0, 0xc002d97c7f3321d2ull},
        {kArcTangent2, -0x1p-1, 0x1p+1, 0xbfcf5b75f92c80ddull},
        {kArcTangent2, 0x1.8p+1, 0x0p+0, 0x3ff921fb54442d18ull},
        {kArcTangent2, 0x0p+0, -0x1p+1, 0x400921fb54442d18ull},
        {kArcTangent2, 0x1.4484bfeebc2ap-100, -0x1p+0, 0x400921fb54442d18ull},
        {kArcTangent2, -0x1.dp+2, 0x1.0624dd2f1a9fcp-10, 0xbff9216ab2afb890ull},
        {kExponential, -0x1.5ep+9, 0x0p+0, 0x00d14f2b0fb9307full},
        {kExponential, -0x1.8p+0, 0x0p+0, 0x3fcc8f87724b5c1dull},
        {kExponential, 0x1.0624dd2f1a9fcp-10, 0x0p+0, 0x3ff0041919b7ee34ull},
        {kExponential, 0x1.62e42fefa39efp-1, 0x0p+0, 0x4000000000000000ull},
        {kExponential, 0x1p+0, 0x0p+0, 0x4005bf0a8b14576aull},
        {kExponential, 0x1.48p+4, 0x0p+0, 0x41c7d6c4f0bcdd5cull},
        {kExponential, 0x1.5ep+9, 0x0p+0, 0x7f0d945df4f8ec8eull},
        {kNaturalLog, 0x1.56e1fc2f8f359p-997, 0x0p+0, 0xc085963447f87fb5ull},
        {kNaturalLog, 0x1.47ae147ae147bp-7, 0x0p+0, 0xc0126bb1bbb55516ull},
        {kNaturalLog, 0x1.fff2e48e8a71ep-1, 0x0p+0, 0xbf1a3738d2cf1cc2ull},
        {kNaturalLog, 0x1p+0, 0x0p+0, 0x0000000000000000ull},
        {kNaturalLog, 0x1p+1, 0x0p+0, 0x3fe62e42fefa39efull},
        {kNaturalLog, 0x1.4p+3, 0x0p+0, 0x40026bb1bbb55516ull},
        {kNaturalLog, 0x1.7e43c8800759cp+996, 0x0p+0, 0x4085963447f87fb5ull},
        {kPower, 0x1p+1, 0x1.8p+1, 0x401ffffffffffffeull},
        {kPower, 0x1.4p+3, -0x1p+1, 0x3f847ae147ae1478ull},
        {kPower, -0x1p+1, 0x1.8p+1, 0xc01ffffffffffffeull},
        {kPower, 0x1p-1, 0x1.8p+0, 0x3fd6a09e667f3bcdull},
        {kPower, 0x1.8p-1, 0x1.3333333333333p+1, 0x3fe00b1db650994bull},
        {kPower, 0x1.ecp+6, 0x1p-2, 0x400aa457dd3ab3c6ull},
        {kPower, -0x1p+3, 0x1p+1, 0x404ffffffffffffdull},
        {kPower, 0x1.2a05f2p+33, 0x1p-1, 0x40f86a0000000001ull},
};

TEST(TranscendentalDeterminism, GivesThePinnedBits) {
    for (const Pinned& p : kPinned)
        EXPECT_EQ(std::bit_cast<uint64_t>(Call(p.function, p.x, p.y)), p.bits)
            << kNames[p.function] << "(" << p.x << ", " << p.y << ")";
}

// Against the C library over a spread of arguments: within the stated ulps
// of it. The library itself is within 1 ulp of the truth, so this bounds ours
// by one more.
TEST(Transcendental, StaysWithinAFewUlpsOfTheLibrary) {
    struct Bound {
        Function function;
        double ulps;
    };
    // kPower is absent because no single bound fits it; its own loop below scales the allowance.
    const Bound bounds[] = {{kSine, 2}, {kCosine, 2},      {kTangent, 3},    {kArcTangent, 2},
                            {kArcTangent2, 2}, {kExponential, 2}, {kNaturalLog, 2}};
    // A fixed seed makes a failure repeatable from run to run.
    uint64_t seed = 1;
    const auto unit = [&seed] {
        // A linear congruential step, wrapping modulo 2^64. Its low bits have short periods, so
        // the shift drops 11 of them. The remaining 53 fit a double exactly, and dividing by 2^53
        // gives a value from 0 up to but not including 1.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) / 9007199254740992.0;
    };
    // Magnitudes from 1e-4 to 1e4: angles and distances gameplay and scripts use.
    const auto spread = [&unit] { return (unit() * 2.0 - 1.0) * std::pow(10.0, unit() * 8.0 - 4.0); };
    for (const Bound& bound : bounds) {
        // Only the largest distance is kept, so a bad function reports once with its worst
        // argument rather than up to 20000 times.
        double worst = 0.0, at = 0.0;
        for (int32_t i = 0; i < 20000; ++i) {
            double x = spread();
            const double y = spread();
            // The wide spread would overflow, since exp(1e4) is infinite. Within ±700 the results
            // stay finite and normal, where an ulp keeps its usual relative size.
            if (bound.function == kExponential)
                x = (unit() * 2.0 - 1.0) * 700.0;
            // Negative arguments have no real logarithm, and a distance to NaN would mean nothing.
            if (bound.function == kNaturalLog)
                x = std::fabs(x);
            const double ulps = UlpsApart(Call(bound.function, x, y), Library(bound.function, x, y));
            if (ulps > worst)
                worst = ulps, at = x;
        }
        EXPECT_LE(worst, bound.ulps) << kNames[bound.function] << " at " << at;
    }
    // The power's error grows with its exponent's size: y ln x carries the
    // logarithm's rounding into the exponential.
    for (int32_t i = 0; i < 20000; ++i) {
        // The base is never negative, because y is rarely whole and a negative base would then
        // give NaN.
        const double x = unit() * 100.0, y = (unit() * 2.0 - 1.0) * 5.0;
        // Near x = 1 the logarithm vanishes and 3 ulps are allowed. For x near 100 and y near 5, y
        // ln x is about 23, so about 49 are.
        EXPECT_LE(UlpsApart(Power(x, y), std::pow(x, y)), 3.0 + 2.0 * std::fabs(y * std::log(x)))
            << "Power(" << x << ", " << y << ")";
    }
}

// Rounded to float, as gameplay uses them, the results are the library's
// double results rounded once.
TEST(Transcendental, FloatOverloadsRoundTheDoubleResultOnce) {
    for (int32_t i = -4000; i <= 4000; ++i) {
        // x runs from -148.4 to 148.4 while y falls from 70.4 to -20, so the pairs reach three of
        // the four quadrants.
        const float x = float(i) * 0.0371f, y = float(4000 - i) * 0.0113f - 20.0f;
        // The float argument selects the float overload. Equality is exact because a float keeps
        // 29 fewer bits than a double: an error of a few double ulps shows only when the result
        // lies almost midway between two floats.
        EXPECT_EQ(Sine(x), float(std::sin(double(x)))) << x;
        EXPECT_EQ(Cosine(x), float(std::cos(double(x)))) << x;
        EXPECT_EQ(ArcTangent2(y, x), float(std::atan2(double(y), double(x)))) << y << ", " << x;
    }
}

TEST(Transcendental, SpecialArgumentsGiveTheUsualAnswers) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Function function;
        double x, y;
    };
    // One-argument functions carry a y of 0. The pair 1e300, 1e-300 has a quotient that overflows
    // and -1e-300, -1e300 one that underflows, yet the angles must come out as π/2 and -π. Power
    // must answer 1 for a zero exponent or a base of 1 even when the other argument is NaN.
    const Case cases[] = {
        {kSine, 0.0, 0},      {kSine, -0.0, 0},    {kCosine, 0.0, 0},      {kArcTangent, inf, 0},
        {kArcTangent, -inf, 0}, {kArcTangent2, 0.0, -1.0}, {kArcTangent2, -0.0, -1.0}, {kArcTangent2, 1.0, 0.0},
        {kArcTangent2, -1.0, 0.0}, {kArcTangent2, inf, inf}, {kArcTangent2, -inf, -inf}, {kArcTangent2, 2.0, -inf},
        {kArcTangent2, 1e300, 1e-300}, {kArcTangent2, -1e-300, -1e300}, {kExponential, 0.0, 0}, {kExponential, 1000.0, 0},
        {kExponential, -1000.0, 0}, {kExponential, -inf, 0}, {kNaturalLog, 1.0, 0}, {kNaturalLog, 0.0, 0},
        {kNaturalLog, inf, 0}, {kPower, 0.0, -1.0}, {kPower, -0.0, 3.0}, {kPower, -2.0, 2.0}, {kPower, 5.0, 0.0},
        {kPower, nan, 0.0}, {kPower, 1.0, nan}, {kPower, 0.5, inf}, {kPower, 2.0, -inf}, {kPower, -1.0, inf},
        {kPower, -inf, 3.0}, {kPower, 4.0, 0.5},
    };
    for (const Case& c : cases) {
        const double ours = Call(c.function, c.x, c.y), theirs = Library(c.function, c.x, c.y);
        // Comparing bits tells -0 from +0. No case in this list yields NaN, whose bits may differ
        // between implementations.
        EXPECT_EQ(std::bit_cast<uint64_t>(ours), std::bit_cast<uint64_t>(theirs))
            << kNames[c.function] << "(" << c.x << ", " << c.y << "): " << ours << " against " << theirs;
    }
    // Arguments with no answer give a NaN, not a number that looks real.
    const Case undefined[] = {{kSine, inf, 0}, {kCosine, nan, 0}, {kTangent, -inf, 0}, {kNaturalLog, -1.0, 0},
                              {kPower, -2.0, 0.5}, {kArcTangent2, nan, 1.0}};
    // NaN equals nothing, itself included, so the result is classified instead of compared.
    for (const Case& c : undefined)
        EXPECT_TRUE(std::isnan(Call(c.function, c.x, c.y))) << kNames[c.function] << "(" << c.x << ", " << c.y << ")";
}

}  // namespace
