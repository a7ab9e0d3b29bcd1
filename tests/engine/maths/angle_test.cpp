#include "engine/maths/angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {


}  // namespace

TEST(AngleDifference, ShortestSignedTurn) {
    struct Case {
        float a, b, expected;
    };
    const Case cases[] = {
        {0.1f, kTwoPi - 0.1f, -0.2f},          // across zero, not 2 pi - 0.2
        {kTwoPi - 0.1f, 0.1f, 0.2f},
        {0.0f, kPi / 2, kPi / 2},
        {0.0f, 3 * kPi / 2, -kPi / 2},
        {1.0f, 1.0f, 0.0f},
        {0.0f, kPi, kPi},                      // a tie: b - a is tried first
        {-kPi / 2, kPi / 2, -kPi},             // -pi/2 becomes 3 pi / 2 first
        {7 * kTwoPi + 0.5f, 0.25f, -0.25f},    // many turns are stepped off
        {-3 * kTwoPi, 1.0f, 1.0f},
        {0.25f, 100 * kTwoPi + 0.5f, 0.25f},   // far-off angles fold at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b);
        const float d = AngleDifference(c.a, c.b);
        EXPECT_NEAR(d, c.expected, 1e-4f);
        EXPECT_LE(std::fabs(d), kPi);
    }
}

TEST(AngleDifference, NonFiniteAnglesReturn) {
    // Must not loop forever; the answer is not a number.
    EXPECT_TRUE(std::isnan(AngleDifference(std::numeric_limits<float>::infinity(), 0.0f)));
    EXPECT_TRUE(std::isnan(AngleDifference(0.0f, std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isfinite(AngleDifference(1e30f, -1e30f)));
}

// Angles within 64 turns come out bit for bit as a turn-at-a-time loop
// gives them (pinned results hang on that); far ones fold at once.
TEST(IntoOneTurn, NearAnglesStepAndFarOnesFold) {
    const auto stepped = [](float angle) {
        while (angle < 0.0f)
            angle += kTwoPi;
        while (angle >= kTwoPi)
            angle -= kTwoPi;
        return angle;
    };
    for (float angle = -63.0f * kTwoPi; angle < 63.0f * kTwoPi; angle += 0.37f) {
        EXPECT_EQ(FoldFarAngle(angle), angle);
        EXPECT_EQ(IntoOneTurn(angle), stepped(angle)) << angle;
    }
    for (const float far : {1e30f, -1e30f, 3e9f, -2e9f, 64.0f * kTwoPi, std::numeric_limits<float>::max()}) {
        const float turn = IntoOneTurn(far);
        EXPECT_GE(turn, 0.0f) << far;
        EXPECT_LT(turn, kTwoPi) << far;
        EXPECT_LT(std::fabs(FoldFarAngle(far)), kTwoPi) << far;
    }
    EXPECT_TRUE(std::isnan(IntoOneTurn(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(IntoOneTurn(std::numeric_limits<float>::quiet_NaN())));
}
