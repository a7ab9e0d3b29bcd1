/*
 * Checks the free space limit, first as a plain comparison and then with the log line that a
 * failed check writes.
 */
#include "game/free_space.h"

#include <gtest/gtest.h>

#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "tests/support/engine_devices.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FreeSpace, ExactlyTwoHundredFiftyMebibytesPass) {
    // The limit itself passes: 250 * 1024 * 1024 = 262144000 bytes, and one byte less fails.
    EXPECT_TRUE(IsEnoughFreeSpace(262144000));
    EXPECT_TRUE(IsEnoughFreeSpace(INT64_MAX));
    EXPECT_FALSE(IsEnoughFreeSpace(262144000 - 1));
    EXPECT_FALSE(IsEnoughFreeSpace(0));
    EXPECT_FALSE(IsEnoughFreeSpace(-1)) << "free space that cannot be read fails";
}

TEST(FreeSpace, AFailedCheckLogsTheMountPoint) {
    TempDir home;
    ScopedEnv headless("KELTO_HEADLESS", "1");  // the message goes to standard error
    SetEngineFolders(home.path(), home.path());
    EXPECT_TRUE(CheckFreeSpace(home.path(), 262144000));
    // A check that passes must leave the log empty.
    EXPECT_TRUE(ReadLogLines().empty());
    EXPECT_FALSE(CheckFreeSpace(home.path(), 262144000 - 1));
    EXPECT_EQ(ReadLogLines(),
              (std::vector<std::string>{"Not enough free disk space on partition " + OsMountPoint(home.path())}));
}

}  // namespace
