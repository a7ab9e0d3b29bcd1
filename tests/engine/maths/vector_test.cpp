/*
 * Checks the vector functions against results worked out by hand, from plain arithmetic through
 * length and normalising to rotation and a fast 2D length. Functions that write to their argument
 * are checked twice, through the returned value and through the argument itself. The tests share
 * only a comparison helper and no state, so they can run in any order.
 */
#include "engine/maths/angle.h"
#include "engine/maths/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {


// With the default tolerance of 0 a component passes only if it equals the expected value, and a
// NaN fails. Callers pass a tolerance where the result has to be rounded.
void ExpectVector(const Vec3& v, float x, float y, float z, float tolerance = 0.0f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Vector, ArithmeticAndInPlaceFormsAgree) {
    const Vec3 a{1.0f, -2.0f, 3.0f};
    const Vec3 b{0.5f, 4.0f, -1.0f};
    ExpectVector(Vec3Add(a, b), 1.5f, 2.0f, 2.0f);
    ExpectVector(Vec3Sub(a, b), 0.5f, -6.0f, 4.0f);
    ExpectVector(Vec3Scale(a, 2.0f), 2.0f, -4.0f, 6.0f);
    ExpectVector(Vec3Div(a, 4.0f), 0.25f, -0.5f, 0.75f);

    // Each in-place call starts from the result of the one before, so the order matters: adding b
    // and taking it away leads back to a, which is then scaled by -3 and divided by 3 to give -a.
    Vec3 v = a;
    ExpectVector(Vec3AddAssign(v, b), 1.5f, 2.0f, 2.0f);
    ExpectVector(v, 1.5f, 2.0f, 2.0f);
    ExpectVector(Vec3SubAssign(v, b), 1.0f, -2.0f, 3.0f);
    ExpectVector(v, 1.0f, -2.0f, 3.0f);
    ExpectVector(Vec3ScaleAssign(v, -3.0f), -3.0f, 6.0f, -9.0f);
    ExpectVector(v, -3.0f, 6.0f, -9.0f);
    ExpectVector(Vec3DivAssign(v, 3.0f), -1.0f, 2.0f, -3.0f);
    ExpectVector(v, -1.0f, 2.0f, -3.0f);
}

TEST(Vector, DotCrossAndLength) {
    const Vec3 a{1.0f, 2.0f, 3.0f};
    const Vec3 b{4.0f, 5.0f, 6.0f};
    EXPECT_EQ(Vec3Dot(a, b), 32.0f);
    EXPECT_EQ(a.Dot(b), 32.0f);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
    ExpectVector(Vec3Cross(a, b), -3.0f, 6.0f, -3.0f);
    // x cross y is z in either handedness; the handedness lies in the rotations.
    ExpectVector(Vec3Cross({1, 0, 0}, {0, 1, 0}), 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(Vec3Length({3.0f, 4.0f, 12.0f}), 13.0f);
    EXPECT_EQ(Vec3LengthSq({3.0f, 4.0f, 12.0f}), 169.0f);
}

// Sums and products are formed in double and rounded once; in plain f32 the
// first sum below would lose the 1 and answer 0.
TEST(Vector, IntermediatesKeepDoublePrecision) {
    EXPECT_EQ(Vec3Dot({1e8f, 1.0f, -1e8f}, {1.0f, 1.0f, 1.0f}), 1.0f);
    // 1e-30 squared underflows f32 but not double.
    EXPECT_EQ(Vec3Length({1e-30f, 0.0f, 0.0f}), 1e-30f);
    // The other end of the range: 3e30 squared is 9e60, past the f32 maximum of about 3.4e38 but
    // well within double.
    EXPECT_EQ(Vec3Length({3e30f, 4e30f, 0.0f}), 5e30f);
}

TEST(Vector, NormalizeGivesUnitLengthAndKeepsZero) {
    Vec3 v{3.0f, 0.0f, 4.0f};
    ExpectVector(Vec3Normalize(v), 0.6f, 0.0f, 0.8f, 1e-7f);
    ExpectVector(v, 0.6f, 0.0f, 0.8f, 1e-7f);

    Vec3 zero{};
    // Dividing by a zero length would give 0/0, which is NaN.
    const Vec3 copy = Vec3Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_FALSE(std::isnan(copy.x) || std::isnan(copy.y) || std::isnan(copy.z));

    // Vectors too short for an f32 length still normalise.
    Vec3 tiny{1e-30f, -1e-30f, 0.0f};
    Vec3Normalize(tiny);
    ExpectVector(tiny, 0.70710677f, -0.70710677f, 0.0f, 1e-7f);
    Vec3 smallest{0.0f, 1e-45f, 0.0f};
    Vec3Normalize(smallest);
    ExpectVector(smallest, 0.0f, 1.0f, 0.0f);
}

TEST(Vector, RotateTurnsCounterClockwiseAndLeavesZ) {
    struct Case {
        const char* name;
        Vec3 start;
        float angle;
        Vec3 expected;
    };
    const Case cases[] = {
        {"quarter turn of x", {1, 0, 5}, kPi / 2, {0, 1, 5}},
        {"quarter turn back", {1, 0, 5}, -kPi / 2, {0, -1, 5}},
        {"half turn", {2, 3, -1}, kPi, {-2, -3, -1}},
        {"zero angle", {2, 3, -1}, 0.0f, {2, 3, -1}},
        {"eighth turn", {1, 1, 0}, kPi / 4, {0, std::sqrt(2.0f), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = c.start;
        const Vec3 copy = Vec2Rotate(v, c.angle);
        // The tolerance is needed because kPi / 2 is rounded, so its cosine is not exactly 0.
        ExpectVector(v, c.expected.x, c.expected.y, c.expected.z, 1e-6f);
        EXPECT_EQ(copy.x, v.x);
        EXPECT_EQ(copy.y, v.y);
        EXPECT_EQ(v.z, c.start.z);

        // Takes the cosine and sine instead of the angle, and must undo the turn above.
        Vec2RotateInverse(v, std::cos(c.angle), std::sin(c.angle));
        ExpectVector(v, c.start.x, c.start.y, c.start.z, 1e-6f);
    }
}

TEST(Vector, FastLength2DIsCloseAndExactOnSquares) {
    EXPECT_EQ(FastLength2D(0.0f, 4.0f), 4.0f);
    EXPECT_EQ(FastLength2D(-4.0f, 0.0f), 4.0f);
    // Neither step lands on 0 from -300, so the grid misses both axes and the origin, which have
    // their own checks.
    for (float x = -300.0f; x <= 300.0f; x += 7.25f) {
        for (float y = -300.0f; y <= 300.0f; y += 11.5f) {
            const float exact = std::sqrt(x * x + y * y);
            // The error allowed grows with the length: 1.5 at a length of 300.
            ASSERT_NEAR(FastLength2D(x, y), exact, exact * 0.005f) << x << ", " << y;
        }
    }
    // A zero vector gets a tiny positive length, so dividing by it is safe.
    const float zero = FastLength2D(0.0f, 0.0f);
    EXPECT_GT(zero, 0.0f);
    EXPECT_LT(zero, 1e-19f);
    EXPECT_EQ(0.0f / zero, 0.0f);
}

}  // namespace
