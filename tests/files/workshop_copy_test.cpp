/*
 * Tests the private copy of a Workshop sequence's container in the "WSL/" runtime folder.
 * CopyCollectionToWsl fills the folder and g_WslCopyRecord, VerifyWslCopy checks the copy against
 * that record, FindWslCollection names the container found there, and DeleteWslFolder drops folder
 * and record together. The tests that copy install their items first and call GoOnline afterwards,
 * as the online object reads the installed items at its start.
 */
#include <fstream>
#include <string>

#include "files/collection_files.h"
#include "files/workshop_copy.h"
#include "platform/os/files.h"
#include "tests/files/workshop_fixture.h"

// The copy record is a global that outlives a test, so it is cleared on both sides: a leftover
// valid record would reach the next test.
class WorkshopCopyTest : public WorkshopTest {
protected:
    void SetUp() override {
        WorkshopTest::SetUp();
        g_WslCopyRecord = {};
    }
    void TearDown() override {
        g_WslCopyRecord = {};
        WorkshopTest::TearDown();
    }

    std::string Wsl() const { return GameRuntimeFolder(0) + "WSL/"; }
};

TEST_F(WorkshopCopyTest, ACopyIsVerifiedUntilItChanges) {
    const std::string installed = Install(123, "Caves", {{"Sequence.seq", "1123"}});
    GoOnline();
    const auto caves = Workshop("Caves", 123);

    EXPECT_EQ(CopyCollectionToWsl(caves.get()), 1u);
    uint32_t checksum = 0;
    ASSERT_EQ(ReadFileLastWord(installed, checksum), 4u);
    EXPECT_EQ(g_WslCopyRecord.valid, 1u);
    EXPECT_EQ(g_WslCopyRecord.checksum, checksum);
    EXPECT_EQ(g_WslCopyRecord.itemId, 123u);
    EXPECT_EQ(Read(Wsl() + "Caves.rcf"), Read(installed));
    EXPECT_EQ(FindWslCollection(), Wsl() + "Caves.rcf");

    std::string path = "untouched";
    EXPECT_EQ(VerifyWslCopy(&path), 1u);
    EXPECT_EQ(path, Wsl() + "Caves.rcf");
    EXPECT_EQ(PartsLeft(), 0);

    // The installed item is updated: the private copy stays what was copied.
    Write(installed, "another container entirely");
    EXPECT_EQ(VerifyWslCopy(), 1u);

    // The copy the levels are read from is changed: it no longer verifies.
    std::ofstream(Wsl() + "Caves.rcf", std::ios::binary | std::ios::app) << "tail";
    // The successful call above replaced the marker, so it is set again to show that a failed
    // verification leaves the caller's path alone.
    path = "untouched";
    EXPECT_EQ(VerifyWslCopy(&path), 0u);
    EXPECT_EQ(path, "untouched");
    EXPECT_EQ(PartsLeft(), 0);
}

TEST_F(WorkshopCopyTest, TheCopyMustNameTheRecordedItem) {
    Install(123, "Caves", {{"Sequence.seq", "1999"}});
    GoOnline();
    const auto caves = Workshop("Caves", 123);
    // Copying succeeds although the packed identity "1999" means item 999 and the collection is
    // item 123: the copy needs a sequence file to be there, and the mismatch shows only on
    // verifying.
    EXPECT_EQ(CopyCollectionToWsl(caves.get()), 1u);
    EXPECT_EQ(VerifyWslCopy(), 0u) << "its sequence file belongs to item 999";
    EXPECT_EQ(PartsLeft(), 0);
    game.container = nullptr;
    EXPECT_EQ(VerifyWslCopy(), 0u) << "no container reader";
}

TEST_F(WorkshopCopyTest, NothingIsCopiedForASequenceThatIsNotThere) {
    Install(124, "Empty", {{"Intro.lvl", "level"}});
    GoOnline();
    CLevelCollection local("Mine");
    std::filesystem::create_directories(userFolder() + "/Modding/Mine");
    CLevelCollection builtIn("Basics");
    builtIn.builtIn = 1;
    struct Case {
        const char* what;
        const CLevelCollection* collection;
    };
    const auto notInstalled = Workshop("Caves", 123);
    const auto noSequence = Workshop("Empty", 124);
    const Case cases[] = {
        {"an item not installed", notInstalled.get()},
        {"a container without its sequence file", noSequence.get()},
        {"a local sequence", &local},
        {"a built-in sequence", &builtIn},
        {"no sequence", nullptr},
    };
    for (const Case& c : cases) {
        // Starts from nonzero values, so the zeros below prove that a refused copy clears an
        // earlier record instead of leaving it.
        g_WslCopyRecord = {1, 5, 6};
        EXPECT_EQ(CopyCollectionToWsl(c.collection), 0u) << c.what;
        EXPECT_EQ(g_WslCopyRecord.valid, 0u) << c.what;
        EXPECT_EQ(g_WslCopyRecord.checksum, 0u) << c.what;
        EXPECT_EQ(g_WslCopyRecord.itemId, 0u) << c.what;
        EXPECT_EQ(VerifyWslCopy(), 0u) << c.what;
        EXPECT_EQ(FindWslCollection(), "") << c.what;
    }
}

TEST_F(WorkshopCopyTest, ANewCopyReplacesTheCopyOfAnotherSequence) {
    Install(123, "Caves", {{"Sequence.seq", "1123"}});
    Install(124, "Alps", {{"Sequence.seq", "1124"}});
    GoOnline();
    const auto caves = Workshop("Caves", 123);
    const auto alps = Workshop("Alps", 124);
    EXPECT_EQ(CopyCollectionToWsl(caves.get()), 1u);
    EXPECT_EQ(CopyCollectionToWsl(alps.get()), 1u);
    EXPECT_EQ(FindWslCollection(), Wsl() + "Alps.rcf");
    EXPECT_EQ(VerifyWslCopy(), 1u);
    // Going back to "Caves" is the telling step: "Alps.rcf" sorts before "Caves.rcf", so a
    // leftover would be the one FindWslCollection returns. The first switch could not show this,
    // as "Alps.rcf" comes first there either way.
    EXPECT_EQ(CopyCollectionToWsl(caves.get()), 1u);
    EXPECT_FALSE(OsFileExists(Wsl() + "Alps.rcf")) << "the loader would take it for the new one";
    EXPECT_EQ(VerifyWslCopy(), 1u);
}

TEST_F(WorkshopCopyTest, FindTakesTheFirstContainerByName) {
    EXPECT_EQ(FindWslCollection(), "");
    EXPECT_TRUE(OsDirectoryExists(Wsl())) << "made when missing";
    // A folder with a matching name that would sort first: the search must check the kind of entry
    // as well as the extension.
    std::filesystem::create_directories(Wsl() + "a.rcf");
    Write(Wsl() + "b.txt");
    Write(Wsl() + "\xC3\xA4.rcf");
    Write(Wsl() + "z.rcf");
    EXPECT_EQ(FindWslCollection(), Wsl() + "z.rcf") << "no folder, other file or non-ASCII name";
    Write(Wsl() + "m.rcf");
    EXPECT_EQ(FindWslCollection(), Wsl() + "m.rcf");
}

TEST_F(WorkshopCopyTest, DeleteWslFolderForgetsTheCopy) {
    Install(123, "Caves", {{"Sequence.seq", "1123"}});
    GoOnline();
    const auto caves = Workshop("Caves", 123);
    EXPECT_EQ(CopyCollectionToWsl(caves.get()), 1u);
    Write(Wsl() + "inner/file");
    EXPECT_EQ(DeleteWslFolder(), 1u);
    EXPECT_FALSE(OsDirectoryExists(Wsl()));
    EXPECT_TRUE(OsDirectoryExists(GameRuntimeFolder(0)));
    EXPECT_EQ(g_WslCopyRecord.valid, 0u);
    EXPECT_EQ(VerifyWslCopy(), 0u);
    // No FindWslCollection call may come before this check, because it makes the folder when
    // missing and there would be something to remove again.
    EXPECT_EQ(DeleteWslFolder(), 0u) << "there was nothing to remove";
}
