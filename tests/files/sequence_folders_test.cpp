// A local sequence's "Sequence.seq" kept in step with its level folders:
// the sync, renaming a level with its folder and files, free level names.
#include "files/sequence_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/result_code.h"
#include "platform/os/user_file.h"
#include "tests/files/folder_fixture.h"

namespace {

// Gives each test a sequence "Mine" with an existing folder and a collection in memory that starts
// without levels. The helpers look at the three things that must agree: Levels() at the
// collection, Saved() at "Sequence.seq", and Tree() at the folders and files.
class SequenceFoldersTest : public FolderTest {
protected:
    void SetUp() override {
        // The override hides the base class's set-up, so it has to be called by hand.
        FolderTest::SetUp();
        std::filesystem::create_directories(ModItemFolder("Mine"));
        sequence.fileName = "Mine";
    }
    // A level folder with its level file.
    void MakeLevel(const std::string& name) { Write(ModLevelFilePath("Mine", name), "level"); }
    std::vector<std::string> Levels(const CLevelCollection& of) const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < of.GetLevelCount(); ++i) {
            char name[kSequenceNameSize];
            of.GetLevelName(i, name, sizeof name);
            names.push_back(name);
        }
        return names;
    }
    // What "Sequence.seq" lists now.
    std::vector<std::string> Saved() const {
        // A second collection reads the file, so a change made only in memory cannot pass for a
        // saved one.
        CLevelCollection read("Mine");
        EXPECT_TRUE(read.ReadSequenceFile(SequenceFilePath("Mine"), "Mine"));
        return Levels(read);
    }

    // Every entry under the sequence's folder with what each file holds.
    std::map<std::string, std::string> Tree() const {
        // The map sorts by path, so two snapshots compare equal whatever order the directory walk
        // takes. Folders are entered as "/", which keeps empty ones in the comparison.
        std::map<std::string, std::string> tree;
        const std::filesystem::path root = ModItemFolder("Mine");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = std::filesystem::relative(entry.path(), root).string();
            tree[name] = entry.is_directory() ? "/" : Read(entry.path().string());
        }
        return tree;
    }

    CLevelCollection sequence{"Mine"};
};

using Names = std::vector<std::string>;

TEST_F(SequenceFoldersTest, TheSyncAddsUnlistedLevelFoldersAndDropsLevelsWhoseFolderOrFileIsGone) {
    // Of the three listed levels only the first will have both its folder and its level file;
    // "Gone" has neither, and "No File" has a bare folder.
    ASSERT_TRUE(sequence.AddLevel("Listed", -1, 1));
    ASSERT_TRUE(sequence.AddLevel("Gone", -1, 1));
    ASSERT_TRUE(sequence.AddLevel("No File", -1, 1));
    MakeLevel("Listed");
    std::filesystem::create_directories(ModItemFilePath("Mine", "No File"));
    // Created in reverse, so that the expected order shows the additions sorted by name.
    MakeLevel("B Added");
    MakeLevel("A Added");
    std::filesystem::create_directories(ModItemFilePath("Mine", "Without File"));
    // Cuts ".lvl" off the path and puts ".txt" there: the folder has a file of the right name but
    // the wrong kind.
    Write(ModLevelFilePath("Mine", "Wrong File").substr(0, ModLevelFilePath("Mine", "Wrong File").size() - 4) + ".txt");
    // One character over the 31 a level name may have. This folder and the non-ASCII one after it
    // are passed over, though both hold a level file.
    MakeLevel(std::string(32, 'L'));
    MakeLevel("Caf\xc3\xa9");
    // A level file directly in the sequence's folder belongs to no level folder and is not picked
    // up.
    Write(ModItemFolder("Mine") + "Loose.lvl");

    EXPECT_EQ(SyncLevelsWithFolders(sequence, 1), kResultSuccess);
    // Levels that stay keep their place at the front; new ones go behind them.
    const Names expected = {"Listed", "A Added", "B Added"};
    EXPECT_EQ(Levels(sequence), expected);
    EXPECT_EQ(Saved(), expected);
}

TEST_F(SequenceFoldersTest, TheSyncStopsAddingAtTheHundredthLevel) {
    // Lists 99 levels and so leaves one place. Each needs its folder and file too, or the sync
    // would drop it and make room for both extras.
    for (int32_t i = 0; i < kSequenceMaxLevels - 1; ++i) {
        const std::string name = "Listed " + std::to_string(100 + i);
        MakeLevel(name);
        ASSERT_TRUE(sequence.AddLevel(name.c_str(), -1, 0));
    }
    MakeLevel("Extra 1");
    MakeLevel("Extra 2");
    EXPECT_EQ(SyncLevelsWithFolders(sequence, 1), kResultSuccess);
    ASSERT_EQ(sequence.GetLevelCount(), kSequenceMaxLevels);
    // The last place goes to the first extra by name, and the other is left out without an error.
    EXPECT_EQ(Levels(sequence).back(), "Extra 1");
}

TEST_F(SequenceFoldersTest, TheSyncReportsProgressThatCannotBeRead) {
    Write(std::string(userFolder()) + "/progress.bin", "not a progress file at all");
    MakeLevel("One");
    // The code speaks of the progress file alone: a caller that gets it still has a synced
    // collection.
    EXPECT_EQ(SyncLevelsWithFolders(sequence, 0), kResultProgressUnreadable);
    EXPECT_EQ(Levels(sequence), Names{"One"}) << "the levels were synced first";
}

TEST_F(SequenceFoldersTest, RenamingNothingOrToTheSameOrAnUnsafeOrTakenNameTouchesNothing) {
    MakeLevel("Old");
    MakeLevel("Taken");
    // "Taken" has a folder but no entry, so its 17 shows that a folder by itself occupies a name.
    ASSERT_TRUE(sequence.AddLevel("Old", -1, 1));
    const std::string tooLong(32, 'x');
    // A null or empty name, or the level's present one, asks for no change and counts as success.
    // Names that could lead out of the folder, are not ASCII or run past 31 characters give 11.
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {
        {nullptr, kResultSuccess},  {"", kResultSuccess}, {"Old", kResultSuccess},
        {"Taken", 17},              {"..", 11},           {".", 11},
        {"a/b", 11},                {"a\\b", 11},         {"Caf\xc3\xa9", 11},
        {tooLong.c_str(), 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // A rename that succeeds writes the new name into this buffer; after all of these it must
        // still hold the old one.
        char selected[kSequenceNameSize] = "Old";
        EXPECT_EQ(RenameLevelFolder(sequence, selected, sizeof selected, c.name), c.code);
        EXPECT_STREQ(selected, "Old");
        EXPECT_EQ(Read(ModLevelFilePath("Mine", "Old")), "level");
        EXPECT_EQ(Read(ModLevelFilePath("Mine", "Taken")), "level");
        EXPECT_EQ(Saved(), Names{"Old"});
    }
}

TEST_F(SequenceFoldersTest, RenamingMovesTheFolderRenamesTheLevelFilesAndTheEntry) {
    MakeLevel("Old");
    // Only files named after the level follow the rename: "Old.lvl" becomes "New.lvl", while
    // "Startup.txt" moves with the folder and keeps its name.
    Write(ModItemFilePath("Mine", "Old") + "Startup.txt", "script");
    ASSERT_TRUE(sequence.AddLevel("First", -1, 1));
    ASSERT_TRUE(sequence.AddLevel("Old", -1, 1));
    char selected[kSequenceNameSize] = "Old";
    EXPECT_EQ(RenameLevelFolder(sequence, selected, sizeof selected, "New"), kResultSuccess);
    EXPECT_STREQ(selected, "New");
    EXPECT_FALSE(Exists(ModItemFilePath("Mine", "Old")));
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "New")), "level");
    EXPECT_EQ(Read(ModItemFilePath("Mine", "New") + "Startup.txt"), "script");
    // The entry is changed where it stands, so the level stays second in the sequence.
    EXPECT_EQ(Saved(), (Names{"First", "New"}));
}

// A level whose folder, files and entry disagree is dropped by the next
// sync: a rename that fails at any step puts back what it had done.
TEST_F(SequenceFoldersTest, ARenameThatFailsMidwayLeavesTheLevelAsItWas) {
    MakeLevel("First");
    MakeLevel("Old");
    // With this file renamed before the failure, there is something to put back, in a subfolder as
    // well.
    Write(ModItemFilePath("Mine", "Old") + "A/Old.lvl", "a backup, renamed first");
    Write(ModItemFilePath("Mine", "Old") + "Startup.txt", "script");
    ASSERT_TRUE(sequence.AddLevel("First", -1, 1));
    ASSERT_TRUE(sequence.AddLevel("Old", -1, 1));
    const struct {
        const char* what;
        bool folderInTheWay;  // a folder "New.lvl" where the level file's new name must go
        bool saveFails;       // "Sequence.seq" cannot be saved
        int32_t code;
    } cases[] = {
        {"a folder where the level file must go", true, false, 19},
        {"Sequence.seq cannot be saved", false, true, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the first case's obstacle, so that the second gets past the files and fails at
        // the save alone.
        std::filesystem::remove_all(ModItemFilePath("Mine", "Old") + "New.lvl");
        if (c.folderInTheWay)
            std::filesystem::create_directories(ModItemFilePath("Mine", "Old") + "New.lvl");
        // Taken after the obstacle is in place, so the comparison covers only what the rename did
        // and undid.
        const auto before = Tree();
        char selected[kSequenceNameSize] = "Old";
        if (c.saveFails)
            OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
        EXPECT_EQ(RenameLevelFolder(sequence, selected, sizeof selected, "New"), c.code);
        // The fault must be gone before the sync below, which may have to save.
        OsSetSaveFault(nullptr);
        EXPECT_STREQ(selected, "Old");
        EXPECT_EQ(Tree(), before);
        // The collection is checked apart from the disk: when the save fails, the entry in memory
        // must go back to "Old" too.
        EXPECT_EQ(Levels(sequence), (Names{"First", "Old"}));
        EXPECT_EQ(Saved(), (Names{"First", "Old"}));
        EXPECT_EQ(SyncLevelsWithFolders(sequence, 1), kResultSuccess);
        EXPECT_EQ(Levels(sequence), (Names{"First", "Old"})) << "the sync keeps the level";
    }
}

TEST_F(SequenceFoldersTest, ANewLevelGetsAFolderAndAnEmptyLevelFileOrReportsThatItCouldNot) {
    // With no level name in the buffer, the call makes a new level and hands its name back through
    // the same buffer.
    char selected[kSequenceNameSize] = "";
    EXPECT_EQ(RenameLevelFolder(sequence, selected, sizeof selected, "Fresh"), kResultSuccess);
    EXPECT_STREQ(selected, "Fresh");
    EXPECT_TRUE(Exists(ModLevelFilePath("Mine", "Fresh")));
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "Fresh")), "");


    CLevelCollection ghost("Ghost");  // its sequence folder is gone
    char none[kSequenceNameSize] = "";
    // The missing sequence folder is not created on the way: the call answers 7, leaves the buffer
    // alone and puts nothing on the disk.
    EXPECT_EQ(RenameLevelFolder(ghost, none, sizeof none, "Blocked"), 7);
    EXPECT_STREQ(none, "");
    EXPECT_FALSE(Exists(ModItemFilePath("Ghost", "Blocked")));
}

TEST_F(SequenceFoldersTest, UniqueNamesCountOnPastFoldersAndListedNames) {
    const std::string longName(31, 'x');
    // "Level 2" with a space and "Level3" without one are two different series, and each counts on
    // in its own style.
    for (const char* folder : {"Level", "Level 2", "Level3", "Level4", longName.c_str()})
        std::filesystem::create_directories(ModItemFilePath("Mine", folder));
    ASSERT_TRUE(sequence.AddLevel("Listed", -1, 0));
    // "Level" skips the taken "Level 2" and gets "Level 3"; "Level3" skips "Level4" and gets
    // "Level5". The 31-character name loses two characters so that " 2" fits. A number at the top
    // of the 32-bit range or beyond has no successor, so it is answered with 0, as are ".." and
    // null.
    const struct {
        const char* name;
        uint32_t answer;
        const char* expected;
    } cases[] = {
        {"Fresh", 1, "Fresh"},
        {"Level", 1, "Level 3"},
        {"Level3", 1, "Level5"},
        {"Level0", 1, "Level2"},  // count 1 is the bare name, taken here
        {longName.c_str(), 1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxx 2"},
        {"Listed", 1, "Listed 2"},
        {"Level99999999999", 0, ""},
        {"Level2147483647", 0, ""},
        {"..", 0, ""},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        char out[kSequenceNameSize] = "";
        std::string path;
        // "Listed" has no folder, so it is taken only because the sequence is passed along.
        EXPECT_EQ(MakeUniqueLevelName("Mine", c.name, out, sizeof out, &path, &sequence), c.answer);
        EXPECT_STREQ(out, c.expected);
        if (c.answer) {
            // The path is checked only for a name that was found; it must lead to that name's
            // folder and not to the one asked for.
            EXPECT_EQ(path, ModItemFilePath("Mine", c.expected));
        }
    }
    char out[kSequenceNameSize] = "";
    EXPECT_EQ(MakeUniqueLevelName("Mine", "Listed", out, sizeof out, nullptr), 1u);
    EXPECT_STREQ(out, "Listed") << "without the sequence only folders count";
}

}  // namespace
