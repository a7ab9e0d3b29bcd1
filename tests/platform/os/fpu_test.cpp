/*
 * Checks OsControlFp, which changes the mode bits picked by its mask and returns the mode then in
 * force. A call with a zero mask therefore just reads it. The mode outlives a test, so the fixture
 * reads it beforehand and writes precision and rounding back afterwards.
 */
#include "platform/os/fpu.h"

#include <cfenv>
#include <gtest/gtest.h>

namespace {

// Leaves the process's floating-point mode as it found it.
class FpuTest : public ::testing::Test {
protected:
    void SetUp() override { saved = OsControlFp(0, 0); }
    void TearDown() override { OsControlFp(saved, kOsFpPrecisionMask | kOsFpRoundingMask); }
    uint32_t saved = 0;
};

TEST_F(FpuTest, RoundingIsSetAndReadBack) {
    for (uint32_t rounding : {kOsFpRoundDown, kOsFpRoundUp, kOsFpRoundTowardZero, kOsFpRoundNearest}) {
        EXPECT_EQ(OsControlFp(rounding, kOsFpRoundingMask) & kOsFpRoundingMask, rounding);
        EXPECT_EQ(OsControlFp(0, 0) & kOsFpRoundingMask, rounding);
    }
    // The mode really applies to float arithmetic.
    volatile float one = 1.0f, three = 3.0f;
    // A third has no exact binary form, so rounding up and rounding down must give different
    // floats. The volatile operands keep the divisions from being folded at build time.
    OsControlFp(kOsFpRoundUp, kOsFpRoundingMask);
    const float up = one / three;
    OsControlFp(kOsFpRoundDown, kOsFpRoundingMask);
    const float down = one / three;
    EXPECT_GT(up, down);
}

TEST_F(FpuTest, ALibraryChangeOfRoundingIsSeen) {
    OsControlFp(kOsFpRoundNearest, kOsFpRoundingMask);
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(OsControlFp(0, 0) & kOsFpRoundingMask, kOsFpRoundUp);
}

#if defined(__x86_64__) || defined(__i386__)
TEST_F(FpuTest, X87PrecisionIsSetAndReadBack) {
    for (uint32_t precision : {kOsFpPrecision24, kOsFpPrecision53, kOsFpPrecision64}) {
        EXPECT_EQ(OsControlFp(precision, kOsFpPrecisionMask) & kOsFpPrecisionMask, precision);
        EXPECT_EQ(OsControlFp(0, 0) & kOsFpRoundingMask, saved & kOsFpRoundingMask) << "rounding untouched";
    }
}
#endif

}  // namespace
