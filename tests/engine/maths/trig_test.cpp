#include "engine/maths/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/engine/maths/cos_table.h"

namespace {

// With the index table, FastCos answers the entry it read.
TEST(FastCos, ReadsTheTruncatedWrappedEntry) {
    ScopedCosTable table(ScopedCosTable::kIndex);
    struct Case {
        const char* name;
        float angle;
        float entry;
    };
    const Case cases[] = {
        {"zero", 0.0f, 0},
        {"just below one step", 7.8e-5f, 0},  // 0.993 steps
        {"one step", 7.9e-5f, 1},             // 1.006 steps
        {"one radian", 1.0f, 12732},
        {"pi", std::numbers::pi_v<float>, 40000},
        {"negative truncates toward zero", -7.8e-5f, 0},
        {"minus one radian wraps", -1.0f, 80000 - 12732},
        {"beyond a turn wraps", 7.0f, 89126 - 80000},
        {"many turns", 1000.0f, 12732395 % 80000},
        {"huge angle stays in the table", 1e12f, 60608},
        {"huge negative angle", -1e12f, 80000 - 60608},
        // The whole step count wraps exactly on both sides of 2^62 steps.
        {"10^14 radians", 1e14f, 24064},
        {"minus 10^14 radians", -1e14f, 55936},
        {"just below 2^62 steps", 3.6e14f, 56704},
        {"beyond 2^62 steps", 1e15f, 11008},
        {"beyond 2^62 steps, negative", -1e15f, 68992},
        {"10^30 radians", 1e30f, 78080},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FastCos(c.angle), c.entry) << c.name;
    }
    // No entry fits a non-finite angle; entry 0 is read instead of memory
    // outside the table.
    EXPECT_EQ(FastCos(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(FastCos(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(FastCos(-std::numeric_limits<float>::infinity()), 0.0f);
}

TEST(FastCos, FollowsTheCosineWithinTheTableStep) {
    ScopedCosTable table;
    for (float angle = -20.0f; angle <= 20.0f; angle += 0.0137f) {
        ASSERT_NEAR(FastCos(angle), std::cos(angle), 1e-4f) << angle;
    }
}

}  // namespace
