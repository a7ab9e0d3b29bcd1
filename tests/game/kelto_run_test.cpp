// Runs the real program headless, as end-to-end tests and CI do.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "platform/store/local_profile.h"
#include "tests/support/engine_devices.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// True when every expected line occurs in the log, in this order (devices may
// log lines of their own in between).
bool HasLinesInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
    size_t next = 0;
    for (const std::string& line : log) {
        if (next < expected.size() && line == expected[next])
            next++;
    }
    return next == expected.size();
}

int RunKelto(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string binary = KELTO_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(KeltoRun, HeadlessRunOfOneHundredTwentyFramesLeavesItsFilesInOrder) {
    TempDir home;
    ScopedEnv documents("XDG_DOCUMENTS_DIR", home / "Documents");
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    ScopedEnv headless("KELTO_HEADLESS", "1");
    ScopedEnv frames("KELTO_QUIT_AFTER_FRAMES", "120");
    ScopedEnv profileName("KELTO_STORE_PROFILE", "endtoend");

    ASSERT_EQ(RunKelto({"+connect_lobby", "12345"}), 0);

    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(profile, error)) << error;
    SetEngineFolders(home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profile.userId)),
                     home / "data/Halvorigen/Kelto Pardovel");
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_TRUE(HasLinesInOrder(log, {"Norvaxel Engine Version 3", "NX initialized", "Kelto Pardovel Version 1.0.0",
                                      "Creating game class...", "Game class created", "Shutdown complete"}))
        << ::testing::PrintToString(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Norvaxel Engine Version 3");
    EXPECT_EQ(log.back(), "Shutdown complete");
    EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
    CSettings settings;
    EXPECT_TRUE(LoadSettings(settings)) << "settings.bin passes its version and checksum tests";
    EXPECT_EQ(settings.settingsWord, 3u);
}

}  // namespace
