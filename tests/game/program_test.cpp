/*
 * Runs the whole program inside the test process, through `ProgramMain`, and checks what it leaves
 * behind. The fixture points the program at temporary folders, recording devices and a manual
 * clock, and a per-pass hook lets a test look at engine state while it still exists. Once a run
 * has returned, tests judge it by its exit code, the recorded passes, the log, the error stream
 * and the files on disk. The hook is a plain function pointer, so data it shares with a test lives
 * in static variables that have to be cleared by hand.
 */
#include "game/program.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/fpu.h"
#include "platform/store/local_profile.h"
#include "game/free_space.h"
#include "tests/support/engine_devices.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the program in this process, on its own folders and store profile.
class ProgramTest : public ::testing::Test {
protected:
    // The profile is loaded before the folder names are built because the user folder ends in its
    // `userId`. Calling `OsControlFp` with a zero mask changes nothing and returns the current
    // mode, which `TearDown` puts back.
    void SetUp() override {
        TestDevices().Reset();
        passes.clear();
        g_FirstStart = 1;  // as in a fresh process
        savedFp = OsControlFp(0, 0);
        std::string error;
        StoreLoadLocalProfile(profile, error);
        userFolder = home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profile.userId));
        dataFolder = home / "data/Halvorigen/Kelto Pardovel";
        // The program reads its data container from the working folder, as
        // the real one does beside its executable; ctest starts us elsewhere.
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(KELTO_DATA_SET).parent_path());
    }
    // The working folder and the floating-point mode outlive a test, so both are restored for
    // whichever test runs next in this process.
    void TearDown() override {
        std::filesystem::current_path(startFolder);
        OsControlFp(savedFp, kOsFpPrecisionMask | kOsFpRoundingMask);
    }

    // `passes` is not cleared here: a test that calls this twice sees the passes of both runs
    // added together. `afterPass` must be a lambda without captures, since it is stored as a plain
    // function pointer.
    int Run(const char* commandLine, void (*afterPass)(uint32_t, uint32_t) = nullptr) {
        ProgramHooks hooks;
        hooks.devices = &RecordingDevices();
        hooks.clock = &clock;
        hooks.afterPass = [](uint32_t cycle, uint32_t pass) {
            passes.push_back({cycle, pass});
            if (hook)
                hook(cycle, pass);
        };
        hook = afterPass;
        return ProgramMain(commandLine, &hooks);
    }
    // The log's lines; the test's sound device has no output, so the menu's
    // song, loaded on a thread of its own, may or may not have failed yet.
    std::vector<std::string> Log() const {
        SetEngineFolders(userFolder, dataFolder);
        std::vector<std::string> lines = ReadLogLines();
        std::erase(lines, std::string("Loading sound failed"));
        return lines;
    }

    // Static because the lambda given to `ProgramHooks` captures nothing and so can't reach
    // members of the test object.
    static inline std::vector<std::pair<uint32_t, uint32_t>> passes;  // (cycle, pass) of each pass
    static inline void (*hook)(uint32_t, uint32_t) = nullptr;
    static inline uint32_t joinRequestsSeen = 0;
    static inline std::vector<int32_t> framesBeforeFirstPass;

    OsManualClock clock;  // the logo, the loading screen and frame pacing pass at once
    // Must stay above the `ScopedEnv` members: members are built in declaration order, and the two
    // folder variables take their values from `home`.
    TempDir home;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", home / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    // Ends an ordinary run after three passes. A test that ends its run another way overrides this
    // with an empty value, which `QuitAfterFramesSetting` reads as 0.
    ScopedEnv frames{"KELTO_QUIT_AFTER_FRAMES", "3"};
    ScopedEnv headless{"KELTO_HEADLESS", "1"};  // failures write their message to standard error
    StoreLocalProfile profile;
    std::string userFolder, dataFolder;
    std::filesystem::path startFolder;
    uint32_t savedFp = 0;
};

TEST_F(ProgramTest, ARunStartsPlaysItsFramesAndShutsDown) {
    // Static so that the captureless hook can write to it. It is assigned separately on the next
    // line because a static initializer would run just once if the test were repeated in one
    // process.
    static bool reachedMenu;
    reachedMenu = false;
    EXPECT_EQ(Run("", [](uint32_t, uint32_t pass) {
                  // The first state, reached through the loading screen, which is gone again.
                  if (pass == 1)
                      reachedMenu = g_Game && dynamic_cast<CMainMenu*>(g_Game->currentState) &&
                                    TestDevices().loadingFrames.load() > 0 && g_Game->loadingNesting == 0 &&
                                    !g_Engine->loadingRecord;
              }),
              0);
    EXPECT_TRUE(reachedMenu);
    EXPECT_EQ(passes.size(), 3u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Norvaxel Engine Version 3", "NX initialized",
                                               "Kelto Pardovel Version 1.0.0", "Creating game class...",
                                               "RM initialized", "ICs initialized", "GUI initialized",
                                               "Game class created",
                                               "Shutdown complete"}));
    // A normal run leaves no `launched.bin`, whereas a renderer failure does; the later failure
    // tests rely on this difference.
    EXPECT_FALSE(OsFileExists(dataFolder + "/launched.bin"));
    EXPECT_TRUE(OsFileExists(userFolder + "/settings.bin"));
    EXPECT_EQ(g_Engine, nullptr);
    EXPECT_EQ(g_NetInterface, nullptr);
    EXPECT_EQ(TestDevices().live, 0);
}

TEST_F(ProgramTest, TheFirstPassRunsEvenWhenQuitWasSetDuringStartup) {
    ScopedEnv unlimited("KELTO_QUIT_AFTER_FRAMES", "");
    // Quit is already set before the loop starts, yet one pass is expected, so the loop has to
    // test for quit after a pass and not before it.
    TestDevices().quitWhenMade = true;
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(passes.size(), 1u);
}

TEST_F(ProgramTest, ARestartStartsTheEngineAgainAndRequestsTheLobbyAgain) {
    ScopedEnv unlimited("KELTO_QUIT_AFTER_FRAMES", "");
    joinRequestsSeen = 0;
    framesBeforeFirstPass.clear();
    // With no frame limit, this hook alone steers the run: it asks for a restart in pass 2 of the
    // first cycle and for quit in pass 2 of the second.
    auto afterPass = [](uint32_t cycle, uint32_t pass) {
        const auto& calls = TestDevices().calls;
        // The pass's own engine frame is the last draw.
        if (pass == 1)
            framesBeforeFirstPass.push_back(int32_t(std::count(calls.begin(), calls.end(), "draw")) - 1);
        // Clearing after each pass makes the next count start from zero. The first cycle's first
        // pass finds 273 draws, less its own gives 272 = 181 + 60 + 31; the second cycle's finds
        // 32, giving 31.
        TestDevices().calls.clear();
        // Copied out during the pass because `g_NetInterface` is null once the run has ended.
        joinRequestsSeen = g_NetInterface->GetJoinRequestCount();
        EXPECT_EQ(g_NetInterface->GetRequestedLobby(), 77u);
        if (pass == 2)
            (cycle == 1 ? g_Engine->restart : g_Engine->quit) = 1;
    };
    EXPECT_EQ(Run("+connect_lobby 77", afterPass), 0);
    // The pass number starts again at 1 after a restart while the cycle number goes up.
    EXPECT_EQ(passes, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    // One request per cycle: the count carries on across the restart instead of starting again.
    EXPECT_EQ(joinRequestsSeen, 2u);
    // Engine frames before each cycle's first pass: the logo (181), the
    // loading screen's fade-in (60) and fade-out (31) on the first start;
    // after the restart only the fade-out.
    EXPECT_EQ(framesBeforeFirstPass, (std::vector<int32_t>{272, 31}));
    // Only the last cycle's lines: every start-up deletes the log.
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Norvaxel Engine Version 3");
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("NX initialized")), 1);
}

TEST_F(ProgramTest, WithoutALobbyOptionNoJoinIsRequested) {
    // Starts at a value the test can't expect, so the final 0 proves that the hook ran.
    joinRequestsSeen = 99;
    EXPECT_EQ(Run("-windowed", [](uint32_t, uint32_t) { joinRequestsSeen = g_NetInterface->GetJoinRequestCount(); }),
              0);
    EXPECT_EQ(joinRequestsSeen, 0u);
}

TEST_F(ProgramTest, AFailedRendererResetsOnlyTheDisplayAndEndsWithAnError) {
    // A good run first, so that a `settings.bin` exists to be changed.
    ASSERT_EQ(Run(""), 0);
    SetEngineFolders(userFolder, dataFolder);
    CSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    settings.displayWidth = 1280;
    settings.displayHeight = 800;
    settings.displayMode = 1;
    // A setting unrelated to the display, used to show that the reset leaves the others alone.
    settings.musicVolume = 0.25f;
    SaveSettings(settings);

    TestDevices().rendererError = 3;
    EXPECT_EQ(Run(""), 1);
    // Still the three passes of the first run, as `passes` is cleared in `SetUp` and not between
    // runs.
    EXPECT_EQ(passes.size(), 3u) << "no pass ran the second time";
    EXPECT_TRUE(OsFileExists(dataFolder + "/launched.bin"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Norvaxel Engine Version 3", "D3D initialization error (code 3)",
                                               "Shutdown complete"}));
    CSettings after;
    ASSERT_TRUE(LoadSettings(after)) << "settings.bin is kept";
    EXPECT_EQ(after.displayWidth, 0u);
    EXPECT_EQ(after.displayHeight, 0u);
    EXPECT_EQ(after.displayMode, 0u);
    EXPECT_EQ(after.backupDisplayWidth, 1280u) << "the display that failed is the backup";
    EXPECT_EQ(after.backupDisplayHeight, 800u);
    EXPECT_EQ(after.backupDisplayMode, 1);
    EXPECT_EQ(after.musicVolume, 0.25f) << "nothing else changes";
}

TEST_F(ProgramTest, ASoundOrInputFailureChangesNoUserFile) {
    ASSERT_EQ(Run(""), 0);
    const Bytes settings = ReadAll(userFolder + "/settings.bin");
    ASSERT_FALSE(settings.empty());
    // Loops over pointers to members, so the same checks run once with a sound error and once with
    // an input error. The reset at the top of each round keeps the first error out of the second.
    for (uint32_t TestDeviceLog::*error : {&TestDeviceLog::soundError, &TestDeviceLog::inputError}) {
        TestDevices().Reset();
        TestDevices().*error = 1;
        EXPECT_EQ(Run(""), 1);
        EXPECT_EQ(ReadAll(userFolder + "/settings.bin"), settings);
        EXPECT_FALSE(OsFileExists(dataFolder + "/launched.bin")) << "the next start keeps the display";
    }
}

TEST_F(ProgramTest, TooLittleFreeSpaceEndsTheProgramBeforeAnythingIsWritten) {
    ASSERT_EQ(Run(""), 0);
    const Bytes settings = ReadAll(userFolder + "/settings.bin");
    const Bytes tables = ReadAll(dataFolder + "/mt.bin");
    ASSERT_FALSE(settings.empty());
    // One byte short on the data folder only.
    static std::string dataFolderSeen;
    dataFolderSeen = dataFolder;
    // Fills in its own hooks because `Run` offers no way to replace `freeBytes`.
    ProgramHooks hooks;
    hooks.devices = &RecordingDevices();
    hooks.freeBytes = [](const std::string& folder) -> int64_t {
        // `rfind` with position 0 matches only at the start, making this a prefix test that covers
        // the data folder and whatever lies below it. Other folders report exactly the required
        // amount, which must be enough.
        return folder.rfind(dataFolderSeen, 0) == 0 ? kRequiredFreeBytes - 1 : kRequiredFreeBytes;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(ProgramMain("", &hooks), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    // Looked up at run time, since the mount point depends on where the temporary folder lies on
    // the machine.
    const std::string partition = OsMountPoint(dataFolder);
    EXPECT_NE(said.find("Error: Not enough free disk space on partition " + partition +
                        ". Please ensure at least 250 MB are available and restart Kelto Pardovel manually."),
              std::string::npos)
        << said;
    EXPECT_EQ(Log(), (std::vector<std::string>{"Norvaxel Engine Version 3",
                                               "Not enough free disk space on partition " + partition,
                                               "Shutdown complete"}));
    EXPECT_EQ(ReadAll(userFolder + "/settings.bin"), settings) << "settings.bin is kept as it was";
    EXPECT_EQ(ReadAll(dataFolder + "/mt.bin"), tables);
    EXPECT_FALSE(OsFileExists(dataFolder + "/launched.bin"));
    EXPECT_EQ(TestDevices().live, 0);
}

TEST_F(ProgramTest, AUserFolderThatCannotBeMadeIsReportedAndEndsTheProgram) {
    // An ordinary file stands where a parent folder is needed, so creating `blocked/Documents` has
    // to fail.
    ASSERT_TRUE(OsWriteFile(home / "blocked", "x", 1));
    ScopedEnv blocked("XDG_DOCUMENTS_DIR", home / "blocked/Documents");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(""), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Error: The folder " + home / "blocked/Documents" + " cannot be created."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("disk space"), std::string::npos) << "not blamed on free space";
    EXPECT_TRUE(passes.empty());
    EXPECT_FALSE(OsDirectoryExists(home / "data/Halvorigen")) << "nothing else is made";
}

TEST_F(ProgramTest, AMissingOrDamagedDataContainerEndsTheProgramWithOneMessage) {
    const std::string before = std::filesystem::current_path().string();
    const std::string folder = home / "game";
    ASSERT_TRUE(OsCreateDirectories(folder));
    // The new folder is empty, so the first round finds no container. The order of the rounds
    // matters, because the second writes a damaged one into the same folder.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        passes.clear();
        const Bytes garbage = Pattern(5000, 9);
        if (damaged) {
            ASSERT_TRUE(OsWriteFile(folder + "/kelto.rcf", garbage.data(), garbage.size()));
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(""), 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(passes.empty()) << "no frame runs";
        const std::string message = "Error: \"kelto.rcf\" is missing or damaged (looked for at " + folder +
                                    "/kelto.rcf). Please reinstall Kelto Pardovel.\n";
        EXPECT_EQ(errors, message) << "one message, nothing else";
        const std::vector<std::string> log = Log();
        // The log holds the message without its prefix and line end: `substr` skips the 7
        // characters of "Error: " and the length drops 8, those 7 plus the newline.
        EXPECT_NE(std::find(log.begin(), log.end(), message.substr(7, message.size() - 8)), log.end());
        EXPECT_EQ(log.back(), "Shutdown complete");
    }
    // If an assertion above returns early, `TearDown` still restores the working folder.
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST_F(ProgramTest, AFailedOnlineStartMakesNoEngine) {
    ScopedEnv bad("KELTO_STORE_PROFILE", "no/such");
    EXPECT_EQ(Run(""), 1);
    EXPECT_TRUE(passes.empty());
    // The run stops before the user folder is made, and no device is left alive.
    EXPECT_FALSE(OsDirectoryExists(home / "Documents/Halvorigen"));
    EXPECT_EQ(TestDevices().live, 0);
}

TEST_F(ProgramTest, TheFloatingPointModeIsSetForTheRunAndGuardedEachPass) {
    EXPECT_EQ(Run("", [](uint32_t, uint32_t pass) {
                  const uint32_t mode = OsControlFp(0, 0);
                  EXPECT_EQ(mode & kOsFpRoundingMask, kOsFpRoundNearest);
                  EXPECT_EQ(mode & kOsFpPrecisionMask, kOsFpPrecision24);
                  // Spoils the rounding mode on purpose in pass 1. The checks above then pass in
                  // passes 2 and 3 only if the program put it back, and the single "Bad thing 2"
                  // line shows that it noticed once.
                  if (pass == 1)
                      OsControlFp(kOsFpRoundUp, kOsFpRoundingMask);
              }),
              0);
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Bad thing 2")), 1);
}

// Empty text gives 0, while text that is present but unusable gives -1. That covers zero,
// negatives, trailing letters as in "12x", and 99999999999, which doesn't fit in an `int32_t`.
TEST(QuitAfterFrames, OnlyAPositiveWholeNumberCounts) {
    struct Case {
        const char* text;
        int32_t frames;
    } cases[] = {{"", 0}, {"120", 120}, {"1", 1}, {"0", -1}, {"-5", -1}, {"12x", -1}, {"99999999999", -1}};
    for (const Case& c : cases) {
        ScopedEnv value("KELTO_QUIT_AFTER_FRAMES", c.text);
        EXPECT_EQ(QuitAfterFramesSetting(), c.frames) << c.text;
    }
}

}  // namespace
