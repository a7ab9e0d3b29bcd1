/*
 * Pins down how paths below the user folder and the data folder are spelled, which builders also
 * make folders, and when they refuse. The builders take no root: they work from the two folders
 * the fixture sets in SetUp, and a test may unset them again. An empty string is the answer to a
 * bad name, an unset root or a folder that could not be made. The last test uses real process ids
 * to check which runtime folders a cleanup removes.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "tests/files/folder_fixture.h"

using FolderTreeTest = FolderTest;

TEST_F(FolderTreeTest, EveryPathOfTheTrees) {
    const std::string u = userFolder();
    const std::string d = dataFolder();
    struct Case {
        std::string path;
        std::string expected;
    };
    // In a pattern name the group is written as it is and the slot counts from one: group 2, slot
    // 0 gives 21, and group 0, slot 8 gives 09. The second argument of EditorStateFilePath
    // switches to the transform name.
    const Case cases[] = {
        {ModdingFolder(), u + "/Modding/"},
        {ModItemFolder("MySeq"), u + "/Modding/MySeq/"},
        {SequenceFilePath("MySeq"), u + "/Modding/MySeq/Sequence.seq"},
        {WorkshopIdFilePath("MySeq"), u + "/Modding/MySeq/WorkshopItem.txt"},
        {PreviewImagePath("MySeq"), u + "/Modding/MySeq/preview.png"},
        {ModItemFilePath("MySeq", "Backup"), u + "/Modding/MySeq/Backup/"},
        {ModLevelFilePath("MySeq", "Intro"), u + "/Modding/MySeq/Intro/Intro.lvl"},
        {PresetLibraryPath(), u + "/Modding/PresetLibrary.bin"},
        {FavoritesFilePath(), u + "/favorites.bin"},
        {GameRuntimeFolder(0), d + "/GameRuntime/" + std::to_string(OsProcessId()) + "/"},
        {WseFolder(0), d + "/GameRuntime/" + std::to_string(OsProcessId()) + "/WSE/"},
        {WslFolder(0), d + "/GameRuntime/" + std::to_string(OsProcessId()) + "/WSL/"},
        {EditorRuntimeFolder(0), d + "/EditorRuntime/"},
        {EditorSettingsPath(0), d + "/EditorRuntime/EditorSettings.bin"},
        {EditorStateFilePath(0, 0, 0), d + "/EditorRuntime/EditorState0.lvl"},
        {EditorStateFilePath(99, 0, 0), d + "/EditorRuntime/EditorState99.lvl"},
        {EditorStateFilePath(7, 1, 0), d + "/EditorRuntime/EditorTransformState7.lvl"},
        {ClipboardFilePath(), d + "/ppc.bin"},
        {PatternFilePath(2, 0, 0), d + "/Patterns/Pattern21.bin"},
        {PatternFilePath(0, 8, 0), d + "/Patterns/Pattern09.bin"},
        {PatternFilePath(9, 8, 0), d + "/Patterns/Pattern99.bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, c.expected);
    // GameRuntime is not checked here, because WseFolder and WslFolder make the process's runtime
    // folder even with create 0.
    EXPECT_FALSE(OsDirectoryExists(d + "/EditorRuntime")) << "nothing is made without the create flag";
    EXPECT_FALSE(OsDirectoryExists(d + "/Patterns"));
}

TEST_F(FolderTreeTest, BuildersMakeTheFoldersTheyAreAskedFor) {
    const std::string d = dataFolder();
    struct Case {
        const char* what;
        // A function, not a finished path: the folder must be made inside the loop, after the data
        // folder was emptied, and not while the table is being built.
        std::function<std::string()> build;
        std::string made;     // relative to the data folder
        std::string notMade;  // "" none
    };
    const std::string own = "GameRuntime/" + std::to_string(OsProcessId());
    const Case cases[] = {
        {"runtime folder", [] { return GameRuntimeFolder(1); }, own, ""},
        {"upload staging, runtime folder always", [] { return WseFolder(0); }, own, own + "/WSE"},
        {"upload staging", [] { return WseFolder(1); }, own + "/WSE", ""},
        {"Workshop copy", [] { return WslFolder(1); }, own + "/WSL", ""},
        {"editor settings", [] { return EditorSettingsPath(1); }, "EditorRuntime", ""},
        {"editor state", [] { return EditorStateFilePath(3, 0, 1); }, "EditorRuntime", ""},
        {"patterns", [] { return PatternFilePath(1, 1, 1); }, "Patterns", ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d);
        EXPECT_FALSE(c.build().empty()) << c.what;
        EXPECT_TRUE(OsDirectoryExists(d + "/" + c.made)) << c.what;
        if (!c.notMade.empty()) {
            EXPECT_FALSE(OsDirectoryExists(d + "/" + c.notMade)) << c.what;
        }
    }
}

TEST_F(FolderTreeTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file where a folder is needed makes creation fail for root too, which permission
    // bits would not.
    Write(dataFolder() + "/GameRuntime", "a file in the folder's place");
    Write(dataFolder() + "/Patterns", "");
    EXPECT_EQ(GameRuntimeFolder(1), "");
    EXPECT_EQ(WseFolder(1), "");
    EXPECT_EQ(WslFolder(0), "") << "the runtime folder is always made first";
    EXPECT_EQ(PatternFilePath(0, 0, 1), "");
    EXPECT_EQ(Read(dataFolder() + "/GameRuntime"), "a file in the folder's place") << "the file is left alone";
    EXPECT_EQ(GameRuntimeFolder(0), dataFolder() + "/GameRuntime/" + std::to_string(OsProcessId()) + "/")
        << "without create nothing is tried";
}

TEST_F(FolderTreeTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    const char* refused[] = {"", ".", "..", "../Other", "a/b", "a\\b", "/abs"};
    for (const char* name : refused) {
        EXPECT_FALSE(IsSafePathName(name)) << name;
        EXPECT_EQ(ModItemFolder(name), "") << name;
        EXPECT_EQ(SequenceFilePath(name), "") << name;
        EXPECT_EQ(ModItemFilePath("MySeq", name), "") << name;
        EXPECT_EQ(ModLevelFilePath("MySeq", name), "") << name;
        EXPECT_EQ(ModLevelFilePath(name, "Intro"), "") << name;
    }
    // The length of 3 keeps the zero byte in the string; a plain literal would end at the a and
    // test nothing.
    EXPECT_FALSE(IsSafePathName(std::string("a\0b", 3)));
    const char* accepted[] = {"...", "a.b", "Level 1", "(x)", "ä"};
    for (const char* name : accepted)
        EXPECT_TRUE(IsSafePathName(name)) << name;
    // The group runs from 0 to 9 and the slot from 0 to 8, since the slot is written plus one and
    // must stay a single digit: slot 9 would become 10.
    EXPECT_EQ(PatternFilePath(10, 0, 0), "") << "a group of two digits";
    EXPECT_EQ(PatternFilePath(0, 9, 0), "") << "a slot of two digits";
    EXPECT_EQ(PatternFilePath(-1, 0, 0), "");
    EXPECT_EQ(PatternFilePath(0, -1, 0), "");
}

TEST_F(FolderTreeTest, NoPathWhileTheRootsAreUnset) {
    // If an empty root were simply joined on, the paths would start at the top of the file system,
    // as in "/Modding/". The calls with create 1 must not make folders there.
    SetEngineFolders("", "");
    EXPECT_EQ(ModdingFolder(), "");
    EXPECT_EQ(ModLevelFilePath("MySeq", "Intro"), "");
    EXPECT_EQ(FavoritesFilePath(), "");
    EXPECT_EQ(GameRuntimeFolder(1), "");
    EXPECT_EQ(WslFolder(1), "");
    EXPECT_EQ(EditorStateFilePath(0, 0, 1), "");
    EXPECT_EQ(ClipboardFilePath(), "");
    EXPECT_EQ(PatternFilePath(0, 0, 1), "");
}

TEST_F(FolderTreeTest, ModItemExistsOnlyForAFolder) {
    std::filesystem::create_directories(userFolder() + "/Modding/Mine");
    Write(userFolder() + "/Modding/File");
    EXPECT_EQ(ModItemExists("Mine"), 1u);
    EXPECT_EQ(ModItemExists("File"), 0u);
    EXPECT_EQ(ModItemExists("Missing"), 0u);
    EXPECT_EQ(ModItemExists(""), 0u) << "not the modding folder itself";
    EXPECT_EQ(ModItemExists(".."), 0u);
    // Stored names are Latin-1; folders on disk are UTF-8.
    std::filesystem::create_directories(userFolder() + "/Modding/R\xC3\xA4tsel");
    // The letter is the single byte E4 in the stored name and the two bytes C3 A4 on disk, so the
    // lookup has to convert it first.
    EXPECT_EQ(ModItemExists("R\xE4tsel"), 1u);
}

namespace {

// Game processes sharing the data folder: each clears its own runtime folder
// and those of processes that ended, never one of a process that runs.
TEST_F(FolderTreeTest, OnlyTheRuntimeFoldersOfEndedProcessesAreRemoved) {
    // Gives the id of a process that has really ended. waitpid matters: until it is collected, an
    // ended child still holds its id. _exit leaves the child without running the test program's
    // exit handlers.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string shared = dataFolder() + "/GameRuntime/";
    const std::string own = GameRuntimeFolder(1);
    // The parent of the test process serves as another process that is still running.
    const std::string running = shared + std::to_string(getppid()) + "/";
    const std::string ended = shared + std::to_string(child) + "/";
    // The name is not a process id, so the cleanup must leave the folder alone.
    const std::string notOurs = shared + "notes/";
    for (const std::string& folder : {running, ended, notOurs})
        std::filesystem::create_directories(folder + "WSL");
    Write(own + "data.tmp", "mine");
    Write(running + "data.tmp", "another process's");
    Write(ended + "data0.tmp", "left behind");
    RemoveStaleRuntimeFolders();
    EXPECT_EQ(Read(own + "data.tmp"), "mine");
    EXPECT_EQ(Read(running + "data.tmp"), "another process's");
    EXPECT_FALSE(OsDirectoryExists(ended));
    EXPECT_TRUE(OsDirectoryExists(notOurs));
    EXPECT_EQ(ProcessRuntimeFilePath("data.tmp"), own + "data.tmp") << "extraction files are the process's own";
}

}  // namespace
