/*
 * Computes sines, tangents, arc tangents, exponentials, logarithms and powers in double with fixed
 * steps. Each function first settles NaN, infinities and other special inputs, then reduces the
 * argument to a small range, evaluates a polynomial there and undoes the reduction. Sine, Cosine
 * and Tangent share Reduce and the two kernels, both arc tangents share one kernel, and Power is
 * built from NaturalLog and Exponential. The order of operations decides the last bits, so
 * regrouping a formula changes results.
 */
#include "engine/maths/transcendental.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The polynomials are the classic minimax fits of the freely distributable
// 1993 maths library; only +, -, *, / and exact steps (floor, frexp, ldexp,
// fmod) touch the values, and the build forbids contraction into fused
// multiply-adds, so every result is fixed by IEEE-754 alone.

namespace {

constexpr double kPiDouble = 3.14159265358979311600e+00;
constexpr double kPiLow = 1.22464679914735317720e-16;  // pi - kPiDouble
constexpr double kHalfPiDouble = 1.57079632679489655800e+00;
constexpr double kTwoPiDouble = 6.28318530717958623200e+00;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// pi / 2 in three parts; the first two have 33 bits, so k times them is
// exact while |k| < 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;
// Up to this size k stays near 2^19, inside the range where its products with the first two parts
// are exact.
constexpr double kLargestReduced = 823549.6;  // 2^19 x pi / 2

constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInverseLn2 = 1.44269504088896338700e+00;

// sin(x) for |x| <= pi / 4.
double SineKernel(double x) {
    if (std::fabs(x) < 7.450580596923828125e-09)  // 2^-27: sin(x) rounds to x, and -0 stays -0
        return x;
    const double z = x * x;
    const double r = 8.33333333332248946124e-03 +
                     z * (-1.98412698298579493134e-04 +
                          z * (2.75573137070700676789e-06 +
                               z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    return x + x * z * (-1.66666666666666324348e-01 + z * r);
}

// cos(x) for |x| <= pi / 4; 1 - x^2 / 2 is split so its rounding is kept.
double CosineKernel(double x) {
    const double z = x * x;
    const double r =
        z * (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double half = 0.5 * z;
    const double w = 1.0 - half;
    // (1 - w) - half is what rounding lost when w was formed; it is added back together with the
    // small terms.
    return w + (((1.0 - w) - half) + z * r);
}

struct Reduced {
    double r;          // in [-pi / 4, pi / 4], up to rounding
    int32_t quadrant;  // 0..3: how many quarter turns were taken off
};

Reduced Reduce(double x) {
    if (std::fabs(x) <= 0.78539816339744830962)
        return {x, 0};
    // Larger values are first brought within one turn of the double nearest 2 pi, which keeps k
    // small; the sign stays.
    if (std::fabs(x) > kLargestReduced)
        x = std::fmod(x, kTwoPiDouble);
    // k is the nearest count of quarter turns. For x = 2 it is floor(1.27 + 0.5) = 1, leaving r =
    // 0.4292 in quadrant 1, so Sine(2) is the cosine of 0.4292, or 0.9093.
    const double k = std::floor(x * kTwoOverPi + 0.5);
    const double r = (x - k * kHalfPi1) - k * kHalfPi2 - k * kHalfPi3;
    // The mask also handles negative counts: k = -1 gives quadrant 3.
    return {r, int32_t(int64_t(k) & 3)};
}

// Beyond 0.4375 the argument is moved near zero with atan(a) = atan(c) + atan((a - c) / (1 + a
// c)), where c is 0.5, 1, 1.5 or infinity. kHigh holds atan(c) and kLow the part that does not fit
// in it. For a = 1 the reduced value is 0 and the result is kHigh[1], pi / 4.
double ArcTangentKernel(double x) {
    static constexpr double kHigh[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                       9.82793723247329054082e-01, 1.57079632679489655800e+00};
    static constexpr double kLow[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                      1.39033110312309984516e-17, 6.12323399573676603587e-17};
    const bool negative = std::signbit(x);
    double a = std::fabs(x);
    if (a >= 7.3786976294838206464e+19)  // 2^66: the answer is pi / 2 to the last bit
        return negative ? -kHalfPiDouble : kHalfPiDouble;
    int32_t id = -1;
    if (a < 0.4375) {
        if (a < 3.7252902984e-09)  // 2^-28: atan(x) rounds to x
            return x;
    } else if (a < 0.6875) {
        id = 0;
        a = (2.0 * a - 1.0) / (2.0 + a);
    } else if (a < 1.1875) {
        id = 1;
        a = (a - 1.0) / (a + 1.0);
    } else if (a < 2.4375) {
        id = 2;
        a = (a - 1.5) / (1.0 + 1.5 * a);
    } else {
        id = 3;
        a = -1.0 / a;
    }
    const double z = a * a;
    const double w = z * z;
    const double s1 =
        z * (3.33333333333329318027e-01 +
             w * (1.42857142725034663711e-01 +
                  w * (9.09088713343650656196e-02 +
                       w * (6.66107313738753120669e-02 + w * (4.97687799461593236017e-02 + w * 1.62858201153657823623e-02)))));
    const double s2 = w * (-1.99999999998764832476e-01 +
                           w * (-1.11111104054623557880e-01 +
                                w * (-7.69187620504482999495e-02 +
                                     w * (-5.83357013379057348645e-02 + w * -3.65315727442169155270e-02))));
    // This branch works on the signed x, so the sign needs no restoring; the others work on the
    // absolute value.
    if (id < 0)
        return x - x * (s1 + s2);
    // The small parts are combined first and the large kHigh last, so that kLow is not lost to
    // rounding.
    const double result = kHigh[id] - ((a * (s1 + s2) - kLow[id]) - a);
    return negative ? -result : result;
}

// From 2^53 on every double is an even integer, so the size test answers false there, and for
// infinity too.
bool IsOddInteger(double y) { return std::floor(y) == y && std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0.0; }

}  // namespace

double Sine(double x) {
    if (!std::isfinite(x))
        return x - x;
    const Reduced reduced = Reduce(x);
    switch (reduced.quadrant) {
    case 0: return SineKernel(reduced.r);
    case 1: return CosineKernel(reduced.r);
    case 2: return -SineKernel(reduced.r);
    default: return -CosineKernel(reduced.r);
    }
}

double Cosine(double x) {
    if (!std::isfinite(x))
        return x - x;
    const Reduced reduced = Reduce(x);
    // Each quarter turn swaps the kernels: cos(r + pi / 2) = -sin(r), and two quarters only flip
    // the sign.
    switch (reduced.quadrant) {
    case 0: return CosineKernel(reduced.r);
    case 1: return -SineKernel(reduced.r);
    case 2: return -CosineKernel(reduced.r);
    default: return SineKernel(reduced.r);
    }
}

double Tangent(double x) {
    if (!std::isfinite(x))
        return x - x;
    const Reduced reduced = Reduce(x);
    const double s = SineKernel(reduced.r);
    const double c = CosineKernel(reduced.r);
    // The tangent repeats every half turn, so only the lowest quadrant bit matters; an odd quarter
    // gives -1 / tan(r).
    return (reduced.quadrant & 1) ? -c / s : s / c;
}

double ArcTangent(double x) {
    if (std::isnan(x))
        return x;
    // Infinities need no case of their own: the kernel's cut-off at 2^66 answers them with plus or
    // minus pi / 2.
    return ArcTangentKernel(x);
}

double ArcTangent2(double y, double x) {
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const bool yNegative = std::signbit(y);
    const double halfPi = yNegative ? -kHalfPiDouble : kHalfPiDouble;
    // The sign bit is read, not the value, so x = -0 counts as negative and gives plus or minus
    // pi, while x = +0 returns y with its own zero sign.
    if (y == 0.0) {
        if (std::signbit(x))
            return yNegative ? -kPiDouble : kPiDouble;
        return y;
    }
    if (x == 0.0)
        return halfPi;
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            // Two infinities are treated as equal in size, giving 45 or 135 degrees.
            const double quarter = x > 0.0 ? kPiDouble / 4.0 : 3.0 * kPiDouble / 4.0;
            return yNegative ? -quarter : quarter;
        }
        if (x > 0.0)
            return yNegative ? -0.0 : 0.0;
        return yNegative ? -kPiDouble : kPiDouble;
    }
    if (std::isinf(y))
        return halfPi;
    // Comparing exponents first keeps y / x from overflowing: past a ratio of about 2^60 the angle
    // is taken as pi / 2.
    int32_t ey = 0, ex = 0;
    std::frexp(y, &ey);
    std::frexp(x, &ex);
    double z;
    if (ey - ex > 60)
        z = kHalfPiDouble;
    else if (x < 0.0 && ey - ex < -60)
        z = 0.0;
    else
        z = ArcTangentKernel(std::fabs(y / x));
    if (x > 0.0)
        return yNegative ? -z : z;
    // In the left half-plane the angle is measured back from pi, with kPiLow making up for the
    // rounded constant. y = 1, x = -1 has z = pi / 4 and gives 3 pi / 4; y = -1 gives the
    // negative.
    return yNegative ? (z - kPiLow) - kPiDouble : kPiDouble - (z - kPiLow);
}

double Exponential(double x) {
    if (std::isnan(x))
        return x;
    // Above this bound the result exceeds the largest double; below the next one it rounds to
    // zero.
    if (x > 7.09782712893383973096e+02)
        return HUGE_VAL;
    if (x < -7.45133219101941108420e+02)
        return 0.0;
    if (std::fabs(x) < 3.7252902984e-09)
        return 1.0 + x;
    // Splits x into k ln 2 + r with r at most about 0.35 in size. For x = 1, k = 1 and r = 0.3069,
    // whose exponential 1.3591 is doubled by ldexp to 2.7183.
    const double k = std::floor(x * kInverseLn2 + 0.5);
    const double high = x - k * kLn2High;  // exact: kLn2High has 32 bits
    const double low = k * kLn2Low;
    const double r = high - low;
    const double z = r * r;
    const double c =
        r - z * (1.66666666666666019037e-01 +
                 z * (-2.77777777770155933842e-03 +
                      z * (6.61375632143793436117e-05 + z * (-1.65339022054652515390e-06 + z * 4.13813679705723846039e-08))));
    const double y = 1.0 - ((low - (r * c) / (2.0 - c)) - high);
    return std::ldexp(y, int32_t(k));
}

double NaturalLog(double x) {
    if (std::isnan(x) || x < 0.0)
        return std::isnan(x) ? x : std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -HUGE_VAL;
    if (std::isinf(x))
        return x;
    int32_t e = 0;
    double m = std::frexp(x, &e);  // [0.5, 1)
    // Keeps m between about 0.707 and 1.414, so that x near 1 gets e = 0 and no large terms
    // cancel. For x = 8, frexp gives 0.5 and 4, which become 1 and 3; f is 0 and the result is 3
    // ln 2.
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        e -= 1;
    }
    const double f = m - 1.0;  // exact
    const double k = double(e);
    // log(1 + f) equals log((1 + s) / (1 - s)), whose series has only odd powers of s and so
    // converges quickly.
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
    const double t2 =
        z * (6.666666666666735130e-01 +
             w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
    const double half = 0.5 * f * f;
    return k * kLn2High - ((half - (s * (half + t1 + t2) + k * kLn2Low)) - f);
}

double Power(double x, double y) {
    // Tested before NaN on purpose: an exponent of 0 or a base of 1 gives 1 even when the other
    // argument is NaN.
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const bool oddInteger = IsOddInteger(y);
    // Only an odd integer exponent keeps the base's sign. The sign bit covers -0 as well, so
    // Power(-0, -3) is minus infinity.
    const bool negative = std::signbit(x) && oddInteger;
    const double a = std::fabs(x);
    if (std::isinf(y)) {
        if (a == 1.0)
            return 1.0;
        // A base below 1 grows without limit for y = -infinity and shrinks to 0 for +infinity; a
        // base above 1 does the reverse.
        return (a < 1.0) == (y < 0.0) ? HUGE_VAL : 0.0;
    }
    if (a == 0.0 || std::isinf(a)) {
        const double magnitude = (a == 0.0) == (y < 0.0) ? HUGE_VAL : 0.0;
        return negative ? -magnitude : magnitude;
    }
    // A negative base has no real power for a fractional exponent.
    if (x < 0.0 && std::floor(y) != y)
        return std::numeric_limits<double>::quiet_NaN();
    // Rounding in the logarithm is multiplied by y, so even whole-number powers may be off in
    // their last bits.
    const double magnitude = Exponential(y * NaturalLog(a));
    return negative ? -magnitude : magnitude;
}

// The casts to double select the overloads above; without them each function would call itself.
// The result is rounded to float once, at the end.
[[gnu::noinline]] float Sine(float x) { return float(Sine(double(x))); }
[[gnu::noinline]] float Cosine(float x) { return float(Cosine(double(x))); }
[[gnu::noinline]] float ArcTangent2(float y, float x) { return float(ArcTangent2(double(y), double(x))); }
