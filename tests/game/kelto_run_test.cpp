// Runs the real program headless, as end-to-end tests and CI do.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "platform/store/local_profile.h"
#include "tests/support/engine_devices.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kelto_run {

// Runs the real program; its standard error goes to errorFile when one is given.
int RunKelto(const std::vector<std::string>& arguments, const std::string& errorFile = "") {
    std::vector<char*> argv;
    std::string binary = KELTO_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The real program as it starts for the user: the logo, the loading screen,
// the managers and the main menu, then 300 frames. It takes about ten
// seconds of frames paced in real time (a second and a half of them the logo's).
TEST(KeltoRun, AHeadlessRunOfThreeHundredFramesReachesTheMainMenuAndLeavesItsFilesInOrder) {
    TempDir home;
    ScopedEnv documents("XDG_DOCUMENTS_DIR", home / "Documents");
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    ScopedEnv headless("KELTO_HEADLESS", "1");
    ScopedEnv frames("KELTO_QUIT_AFTER_FRAMES", "300");
    ScopedEnv profileName("KELTO_STORE_PROFILE", "endtoend");

    ASSERT_EQ(RunKelto({"+connect_lobby", "12345"}), 0);

    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(profile, error)) << error;
    SetEngineFolders(home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profile.userId)),
                     home / "data/Halvorigen/Kelto Pardovel");
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_TRUE(InOrder(log, {"Norvaxel Engine Version 3", "NX initialized", "Kelto Pardovel Version 1.0.0",
                                      "Creating game class...", "RM initialized", "ICs initialized",
                                      "Game class created", "Shutdown complete"}))
        << ::testing::PrintToString(log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Norvaxel Engine Version 3");
    EXPECT_EQ(log.back(), "Shutdown complete");
    for (const std::string& line : log)
        EXPECT_EQ(line.find("fail"), std::string::npos) << "every texture, sound and font of the data set loads: " << line;
    EXPECT_FALSE(OsFileExists(DataFilePath("launched.bin")));
    CSettings settings;
    EXPECT_TRUE(LoadSettings(settings)) << "settings.bin passes its version and checksum tests";
    EXPECT_EQ(settings.settingsWord, 3u);

    // What the game object leaves: the user's progress, controls and mod
    // folder; none of its run files.
    EXPECT_EQ(ReadAll(UserFilePath("progress.bin")).size(), 4u + 51u + 4u);
    EXPECT_EQ(ReadAll(UserFilePath("controls.bin")).size(), 4u + 8u * 28u) << "the game's 28 actions";
    EXPECT_TRUE(OsDirectoryExists(UserFilePath("Modding")));
    // Containers are unpacked and extracted only into the process's runtime
    // folder, under this one: with it gone, no extracted file is left.
    EXPECT_FALSE(OsDirectoryExists(DataFilePath("GameRuntime")));
}

// A headless run with its own folders and store profile.
class KeltoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreLocalProfile profile;
        std::string error;
        ASSERT_TRUE(StoreLoadLocalProfile(profile, error)) << error;
        userFolder = home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(profile.userId));
        dataFolder = home / "data/Halvorigen/Kelto Pardovel";
    }
    TempDir home;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", home / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    ScopedEnv headless{"KELTO_HEADLESS", "1"};
    ScopedEnv frames{"KELTO_QUIT_AFTER_FRAMES", "5"};
    ScopedEnv profileName{"KELTO_STORE_PROFILE", "inputscript"};
    std::string userFolder, dataFolder;
};

TEST_F(KeltoRunTest, AnInputScriptThatCannotBeReadLeavesEveryUserFileAsItWas) {
    const std::string good = home / "good.txt";
    const std::string text = "kelto-input 1\n0 key 57 down\n2 key 57 up\n";
    ASSERT_TRUE(OsWriteFile(good, text.data(), text.size()));
    {
        ScopedEnv script("KELTO_INPUT_SCRIPT", good);
        ASSERT_EQ(RunKelto({}), 0);
    }
    const Bytes settings = ReadAll(userFolder + "/settings.bin");
    const Bytes tables = ReadAll(dataFolder + "/mt.bin");
    const Bytes controls = ReadAll(userFolder + "/controls.bin");
    ASSERT_EQ(settings.size(), 64u);
    ASSERT_FALSE(controls.empty()) << "the game's actions are saved at the end of a run";

    // The reader's other refusals are the unit tests' (input_script_test.cpp).
    ASSERT_EQ(mkfifo((home / "fifo").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), home / "fifo"}) {
        SCOPED_TRACE(path);
        ScopedEnv script("KELTO_INPUT_SCRIPT", path);
        const std::string errors = home / "refused.txt";
        EXPECT_EQ(RunKelto({}, errors), 1);
        EXPECT_NE(ReadText(errors).find("Input devices: cannot read " + path), std::string::npos)
            << ReadText(errors);
        EXPECT_EQ(ReadAll(userFolder + "/settings.bin"), settings) << "settings.bin byte for byte";
        EXPECT_EQ(ReadAll(dataFolder + "/mt.bin"), tables);
        EXPECT_FALSE(OsFileExists(dataFolder + "/launched.bin")) << "the next start keeps its display";
        EXPECT_EQ(ReadAll(userFolder + "/controls.bin"), controls);
        SetEngineFolders(userFolder, dataFolder);
        const std::vector<std::string> log = ReadLogLines();
        EXPECT_TRUE(InOrder(log, {"Norvaxel Engine Version 3", "DI initialization error (code 1)",
                                          "Shutdown complete"}))
            << ::testing::PrintToString(log);
    }
}

TEST_F(KeltoRunTest, WithoutAnyUserFolderNothingIsWrittenAndTheProgramSaysWhy) {
    ScopedEnv noHome("HOME", "");
    ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", "");
    ScopedEnv noData("XDG_DATA_HOME", "");
    const std::string executableFolder = std::string(KELTO_BINARY).substr(0, std::string(KELTO_BINARY).rfind('/'));
    const bool hadLog = OsFileExists(executableFolder + "/log.txt");
    const std::string errors = home / "stderr.txt";
    EXPECT_EQ(RunKelto({}, errors), 1);
    const std::string said = ReadText(errors);
    // The store profile has no folder either: the online start fails first, and says so.
    EXPECT_NE(said.find("neither XDG_DATA_HOME nor HOME"), std::string::npos) << said;
    EXPECT_FALSE(OsDirectoryExists(executableFolder + "/Halvorigen"));
    EXPECT_FALSE(OsDirectoryExists(executableFolder + "/.local"));
    EXPECT_EQ(OsFileExists(executableFolder + "/log.txt"), hadLog);
}

// A built-in level played twice from the same (empty) input: the two hash
// logs agree line by line. Two runs of 600 frames paced in real time take
// about thirty seconds; the comparison needs them whole.
TEST_F(KeltoRunTest, ALevelPlayedTwiceFromTheSameInputGivesTheSameHashLog) {
    ScopedEnv level("KELTO_PLAY_LEVEL", "Basics/Lesson 2");
    ScopedEnv playFrames("KELTO_QUIT_AFTER_FRAMES", "600");
    std::string logs[2];
    for (int32_t run = 0; run < 2; ++run) {
        const std::string path = home / ("hashes" + std::to_string(run) + ".txt");
        ScopedEnv hashLog("KELTO_HASH_LOG", path);
        ASSERT_EQ(RunKelto({}), 0);
        logs[run] = ReadText(path);
    }
    int32_t lines = 0;
    for (char c : logs[0])
        lines += c == '\n';
    EXPECT_GT(lines, 500) << "nearly every frame of the run is a frame of play";
    EXPECT_EQ(logs[0], logs[1]);
}

// The value's format is the parser's test (playstate_test.cpp).
TEST_F(KeltoRunTest, ALevelThatCannotBePlayedIsReportedAndTheMainMenuStarts) {
    const std::string errors = home / "errors.txt";
    ScopedEnv level("KELTO_PLAY_LEVEL", "Basics/No Such Level");
    ASSERT_EQ(RunKelto({}, errors), 0);
    EXPECT_NE(ReadText(errors).find("Basics/No Such Level could not be played: result code 52"), std::string::npos)
        << ReadText(errors);
}

// A damaged profile or key stops no start: the profile is kept aside and
// made anew, the key is left as it is and the game runs without the lobby
// service; either way the message names the file and what to do.
TEST_F(KeltoRunTest, ADamagedProfileOrKeyIsNamedAndTheGameStillStarts) {
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(profile, error)) << error;
    const std::string key = ReadText(profile.keyPath);
    const struct {
        const char* what;
        std::string path, bytes, said;
    } cases[] = {
        {"a profile cut short", profile.path, "id 12", profile.path + " was damaged; it was kept as " + profile.path},
        {"a key cut short", profile.keyPath, key.substr(0, key.size() / 2),
         "The store key " + profile.keyPath + " cannot be used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(OsWriteFile(c.path, c.bytes.data(), c.bytes.size()));
        const std::string errors = home / "errors.txt";
        EXPECT_EQ(RunKelto({}, errors), 0) << ReadText(errors);
        EXPECT_NE(ReadText(errors).find(c.said), std::string::npos) << ReadText(errors);
        if (c.path == profile.keyPath) {
            EXPECT_EQ(ReadText(c.path), c.bytes) << "never replaced";
        } else {
            EXPECT_EQ(ReadText(c.path + ".bad"), c.bytes) << "kept aside whole";
        }
    }
}

}  // namespace kelto_run
