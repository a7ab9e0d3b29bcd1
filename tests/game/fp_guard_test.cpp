/*
 * Checks that GuardFloatingPointMode puts changed rounding and precision fields of the
 * floating-point control word back to nearest and 24 bits, and logs a line for each one it
 * repairs. Each case spoils the word, runs the guard, then compares the log and the word.
 */
#include "game/fp_guard.h"

#include <gtest/gtest.h>

#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "platform/os/fpu.h"
#include "tests/support/engine_devices.h"
#include "tests/support/temp_dir.h"

namespace {

class FpGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A mask of zero changes nothing, so this only reads the word; TearDown writes it back so
        // that later tests keep their mode.
        saved = OsControlFp(0, 0);
        SetEngineFolders(home.path(), home.path());
        SetFloatingPointMode();
    }
    void TearDown() override { OsControlFp(saved, kOsFpPrecisionMask | kOsFpRoundingMask); }
    TempDir home;
    uint32_t saved = 0;
};

TEST_F(FpGuardTest, RepairsAndLogsEachChangedField) {
    struct Case {
        const char* name;
        uint32_t value, mask;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases = {
        {"untouched", 0, 0, {}},
        {"rounding up", kOsFpRoundUp, kOsFpRoundingMask, {"Bad thing 2"}},
        {"toward zero", kOsFpRoundTowardZero, kOsFpRoundingMask, {"Bad thing 2"}},
    };
#if defined(__x86_64__) || defined(__i386__)
    cases.push_back({"64-bit precision", kOsFpPrecision64, kOsFpPrecisionMask, {"Bad thing 1"}});
    cases.push_back({"both", kOsFpPrecision53 | kOsFpRoundDown, kOsFpPrecisionMask | kOsFpRoundingMask,
                     {"Bad thing 1", "Bad thing 2"}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case, so that only this case's lines are compared.
        ClearLogFile();
        OsControlFp(c.value, c.mask);
        GuardFloatingPointMode();
        EXPECT_EQ(ReadLogLines(), c.lines);
        const uint32_t now = OsControlFp(0, 0);
        EXPECT_EQ(now & kOsFpPrecisionMask, kOsFpPrecision24);
        EXPECT_EQ(now & kOsFpRoundingMask, kOsFpRoundNearest);
    }
}

}  // namespace
