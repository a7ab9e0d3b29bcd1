/*
 * Follows the editor's runtime folder through its life on disk. An editor claims the folder, is
 * told which left-over step to restore, writes numbered steps and settings into it, and deletes it
 * on release. A left-over from another level is moved aside, and a folder whose owner still runs
 * is not touched. The claim belongs to the process and is recorded in a lock file, so the tests
 * have to release it, and one of them forks a second process to act as another editor.
 */
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "tests/files/folder_fixture.h"
#include "tests/files/record_bytes.h"

using EditorRuntimeFilesTest = FolderTest;

namespace {

std::string SettingsBytes(const std::string& sequence, const std::string& level) {
    // The layout is a version word of 1 followed by two texts, each stored as a count and then its
    // characters.
    const Bytes bytes = RecordBytes().U(1).Text(sequence).Text(level).bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// No case leaves its claim to the next.
class EditorRuntimeClaimTest : public EditorRuntimeFilesTest {
protected:
    void TearDown() override {
        // The claim is not a member that would end with the fixture, so it is given up by hand,
        // before the base class tears down.
        ReleaseEditorRuntimeFolder();
        EditorRuntimeFilesTest::TearDown();
    }
    std::string Shared() const { return dataFolder() + "/EditorRuntime/"; }
};

TEST_F(EditorRuntimeFilesTest, FindFreeEditorStateIndexFindsTheNewestOfTheRun) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;
        uint32_t answer;
        int32_t last;  // -1: the out path is left alone
    };
    // The answer is the last step of the unbroken run from 0, not the highest number present: with
    // 0, 1 and 3 it is step 1. Without step 0 there is no run.
    const Case cases[] = {
        {"steps 0 to 4", {0, 1, 2, 3, 4}, 1, 4},
        {"a gap ends the run", {0, 1, 3}, 1, 1},
        {"only step 0", {0}, 1, 0},
        {"no step 0", {1, 2}, 0, -1},
        {"no step at all", {}, 0, -1},
        {"all hundred", [] {
             std::vector<int32_t> all;
             for (int32_t n = 0; n < 100; ++n)
                 all.push_back(n);
             return all;
         }(), 1, 99},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, or steps of a longer run before it would extend
        // this one.
        std::filesystem::remove_all(dataFolder() + "/EditorRuntime");
        std::filesystem::create_directories(dataFolder() + "/EditorRuntime");
        for (const int32_t n : c.states)
            Write(EditorStateFilePath(n, 0, 0));
        Write(EditorStateFilePath(static_cast<int32_t>(c.states.size()) + 7, 1, 0));  // transform steps do not count
        std::string last = "untouched";
        EXPECT_EQ(FindFreeEditorStateIndex(&last), c.answer) << c.what;
        EXPECT_EQ(last, c.last < 0 ? "untouched" : EditorStateFilePath(c.last, 0, 0)) << c.what;
        EXPECT_EQ(FindFreeEditorStateIndex(nullptr), c.answer) << c.what;
    }
    std::filesystem::remove_all(dataFolder() + "/EditorRuntime");
    EXPECT_EQ(FindFreeEditorStateIndex(nullptr), 0u);
    EXPECT_TRUE(OsDirectoryExists(dataFolder() + "/EditorRuntime")) << "the search makes the folder";
}

TEST_F(EditorRuntimeFilesTest, DeleteEditorRuntimeFolderTakesEverything) {
    Write(EditorStateFilePath(0, 0, 1));
    Write(EditorSettingsPath(0));
    Write(dataFolder() + "/EditorRuntime/inner/more");
    Write(dataFolder() + "/ppc.bin");
    DeleteEditorRuntimeFolder();
    EXPECT_FALSE(Exists(dataFolder() + "/EditorRuntime"));
    EXPECT_TRUE(Exists(dataFolder() + "/ppc.bin"));
    // A second call finds no folder and has to pass quietly.
    DeleteEditorRuntimeFolder();
}

TEST_F(EditorRuntimeFilesTest, ReadEditorSettingsTable) {
    // The name fields hold 31 characters and a terminator. Forty characters are well over that,
    // and 32 are the edge where the text would fit but its terminator would not.
    const std::string name40(40, 'c');
    const std::string name32(32, 'l');
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t answer;
        std::string collection;
        std::string level;
    };
    // Long names are shortened but still skipped in full, so the level after a 40-character
    // collection name is read correctly. The version word is not checked. A file that ends early
    // clears both names, even when the collection name had already been read.
    const Case cases[] = {
        {"as the editor writes it", RecordBytes().U(1).Text("MySeq").Text("Intro").bytes(), 1, "MySeq", "Intro"},
        {"no level open", RecordBytes().U(1).Text("MySeq").Text("").bytes(), 1, "MySeq", ""},
        {"another version word", RecordBytes().U(7).Text("A").Text("B").bytes(), 1, "A", "B"},
        {"a collection name longer than its field", RecordBytes().U(1).Text(name40).Text("Intro").bytes(), 1,
         std::string(31, 'c'), "Intro"},
        {"a level name filling its field", RecordBytes().U(1).Text("MySeq").Text(name32).bytes(), 1, "MySeq",
         std::string(31, 'l')},
        {"a name count past the file", RecordBytes().U(1).U(0x7FFFFFFF).bytes(), 0, "", ""},
        {"no level name count", RecordBytes().U(1).Text("MySeq").bytes(), 0, "", ""},
        {"a level name cut short", RecordBytes().U(1).Text("MySeq").U(5).B('I').bytes(), 0, "", ""},
        {"empty", Bytes{}, 0, "", ""},
    };
    for (const Case& c : cases) {
        Write(EditorSettingsPath(1), std::string(c.bytes.begin(), c.bytes.end()));
        EditorSettingsRecord record;
        // The record is filled with non-zero bytes first, so a missing terminator or a name left
        // uncleared shows up.
        std::memset(&record, 'z', sizeof record);
        EXPECT_EQ(ReadEditorSettings(record), c.answer) << c.what;
        EXPECT_EQ(record.collectionName[kEditorSettingsNameSize - 1], 0) << c.what;
        EXPECT_EQ(record.levelName[kEditorSettingsNameSize - 1], 0) << c.what;
        EXPECT_EQ(std::string(record.collectionName), c.collection) << c.what;
        EXPECT_EQ(std::string(record.levelName), c.level) << c.what;
    }
}

TEST_F(EditorRuntimeFilesTest, ReadEditorSettingsWithoutAUsableFile) {
    EditorSettingsRecord record;
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "no file";
    // One byte over the limit is enough for the file to be refused.
    Write(EditorSettingsPath(1), std::string(kMaxEditorSettingsBytes + 1, 'x'));
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "too large";
    std::filesystem::remove(EditorSettingsPath(0));
    std::filesystem::create_directories(EditorSettingsPath(0));
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "a folder";
    EXPECT_EQ(record.collectionName[0], 0);
}

TEST_F(EditorRuntimeClaimTest, OnlyTheSameLevelsLeftOverIsRestoredAnyOtherIsKeptAside) {
    struct Case {
        const char* what;
        int32_t steps;           // EditorState0..steps-1 left over
        const char* settings;    // "sequence/level" in EditorSettings.bin; "" none; "?" damaged
        bool olderKeptAside;     // an EditorRuntime.bad is there already
        uint32_t answer;
        const char* keptAs;      // where the left-over goes; "" nowhere
    };
    // Both the sequence and the level have to match before steps are restored. The answer is then
    // the newest one, so three left-over steps give EditorState2. Without a step 0 there is
    // nothing to restore or to keep, even if the settings match.
    const Case cases[] = {
        {"the same level", 3, "Mine/Cave", false, 1, ""},
        {"another level of the sequence", 2, "Mine/Hill", false, 0, "EditorRuntime.bad"},
        {"the level's name in another sequence", 1, "Other/Cave", false, 0, "EditorRuntime.bad"},
        {"no settings", 1, "", false, 0, "EditorRuntime.bad"},
        {"damaged settings", 1, "?", false, 0, "EditorRuntime.bad"},
        {"an older one kept aside already", 1, "Mine/Hill", true, 0, "EditorRuntime.bad.2"},
        {"settings but no step 0", 0, "Mine/Cave", false, 0, ""},
    };
    for (const Case& c : cases) {
        // The folders kept aside are cleared too, since one left from an earlier case would push
        // this one's to the next free name.
        for (const char* name : {"EditorRuntime", "EditorRuntime.bad", "EditorRuntime.bad.2"})
            std::filesystem::remove_all(dataFolder() + "/" + name);
        for (int32_t n = 0; n < c.steps; ++n)
            Write(Shared() + "EditorState" + std::to_string(n) + ".lvl", "step " + std::to_string(n));
        const std::string settings = c.settings;
        // The damaged file is shorter than the version word, so not even the first field can be
        // read.
        if (settings == "?")
            Write(Shared() + "EditorSettings.bin", "\1\0");
        else if (!settings.empty())
            Write(Shared() + "EditorSettings.bin", SettingsBytes(settings.substr(0, settings.find('/')),
                                                                 settings.substr(settings.find('/') + 1)));
        if (c.olderKeptAside)
            Write(dataFolder() + "/EditorRuntime.bad/EditorState0.lvl", "older");

        std::string step = "untouched";
        EXPECT_EQ(ClaimEditorRuntimeFolder("Mine", "Cave", &step), c.answer) << c.what;
        EXPECT_EQ(EditorRuntimeFolder(0), Shared()) << c.what << ": the claim is the shared folder";
        EXPECT_TRUE(EditorRuntimeFolderInUse()) << c.what;
        // The out path is written only when there is something to restore; otherwise the caller's
        // string keeps its value.
        if (c.answer) {
            EXPECT_EQ(step, Shared() + "EditorState" + std::to_string(c.steps - 1) + ".lvl") << c.what;
            EXPECT_EQ(Read(step), "step " + std::to_string(c.steps - 1)) << c.what;
        } else {
            EXPECT_EQ(step, "untouched") << c.what;
            EXPECT_FALSE(Exists(Shared() + "EditorState0.lvl")) << c.what << ": the level loads as saved";
        }
        // The folder is moved as a whole, so the settings go along with the steps if there were
        // any, and even the damaged ones are kept.
        if (c.keptAs[0] != 0) {
            EXPECT_EQ(Read(dataFolder() + "/" + c.keptAs + "/EditorState0.lvl"), "step 0") << c.what;
            EXPECT_EQ(Exists(dataFolder() + "/" + c.keptAs + "/EditorSettings.bin"), !settings.empty()) << c.what;
        }
        // The older copy keeps its name and contents, and the new one takes the suffix .2.
        if (c.olderKeptAside) {
            EXPECT_EQ(Read(dataFolder() + "/EditorRuntime.bad/EditorState0.lvl"), "older") << c.what;
        }

        // The release has to delete this editor's own step while leaving alone what the claim had
        // moved aside.
        Write(EditorStateFilePath(0, 0, 1), "this editor's step");
        ReleaseEditorRuntimeFolder();
        EXPECT_FALSE(Exists(Shared())) << c.what << ": a clean end leaves nothing";
        EXPECT_FALSE(EditorRuntimeFolderInUse()) << c.what;
        if (c.keptAs[0] != 0) {
            EXPECT_TRUE(Exists(dataFolder() + "/" + c.keptAs + "/EditorState0.lvl")) << c.what;
        }
    }
}

TEST_F(EditorRuntimeClaimTest, WithoutAClaimTheEndTouchesNoLeftOver) {
    Write(Shared() + "EditorState0.lvl");
    ReleaseEditorRuntimeFolder();
    EXPECT_TRUE(Exists(Shared() + "EditorState0.lvl"));
}

TEST_F(EditorRuntimeClaimTest, AFolderWhoseOwnerRunsIsLeftAloneAndRestoredOnceItDied) {
    // The pipe is how the child tells that its claim and files are in place, so the parent does
    // not look too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        // An editor of another process, killed later as a crash would end it.
        const uint32_t restored = ClaimEditorRuntimeFolder("Mine", "Cave", nullptr);
        const std::string settings = SettingsBytes("Mine", "Cave");
        const bool wrote = OsWriteFile(EditorStateFilePath(0, 0, 1), "owner's step", 12) &&
                           OsWriteFile(EditorSettingsPath(1), settings.data(), settings.size());
        // The child cannot report a failed expectation to the parent's test run, so it folds its
        // checks into one character for the parent to compare. Nothing was there to restore, hence
        // 0.
        const char answer = restored == 0 && wrote ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        // The child keeps its claim by staying alive until it is killed. Every exit from this
        // branch uses _exit, so the copied process does not go on to run the rest of the tests.
        pause();
        _exit(0);
    }
    // The parent closes its copy of the writing end first; otherwise a child that died before
    // answering would leave the read below waiting forever instead of returning 0.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    const std::string ownersStep = Shared() + "EditorState0.lvl";
    ASSERT_EQ(answer, 'y');

    EXPECT_TRUE(EditorRuntimeFolderInUse());
    // The lock file names the owner by its process number followed by a newline.
    EXPECT_EQ(Read(EditorRuntimeLockPath()), std::to_string(owner) + "\n");
    DeleteEditorRuntimeFolder();
    EXPECT_EQ(Read(ownersStep), "owner's step") << "the main menu's clean-up leaves it";
    // The same level and a different one are both tried: while the owner runs, its steps are
    // neither a left-over to restore nor one to move aside.
    for (const char* level : {"Cave", "Hill"}) {
        std::string step = "untouched";
        EXPECT_EQ(ClaimEditorRuntimeFolder("Mine", level, &step), 0u) << level;
        EXPECT_EQ(step, "untouched") << level;
        // The second editor falls back to a folder below its own game runtime folder, and its
        // release deletes only that one.
        const std::string own = GameRuntimeFolder(0) + "EditorRuntime/";
        EXPECT_EQ(EditorRuntimeFolder(0), own) << level << ": a second editor keeps its steps apart";
        Write(EditorStateFilePath(0, 0, 1), "second editor's step");
        EXPECT_EQ(Read(own + "EditorState0.lvl"), "second editor's step") << level;
        ReleaseEditorRuntimeFolder();
        EXPECT_FALSE(Exists(own)) << level;
        EXPECT_EQ(Read(ownersStep), "owner's step") << level << ": neither restored, kept aside nor deleted";
        EXPECT_FALSE(Exists(dataFolder() + "/EditorRuntime.bad")) << level;
    }

    // SIGKILL cannot be caught, so the child does no clean-up and its steps and lock file stay
    // behind, as after a crash.
    kill(owner, SIGKILL);
    int status = 0;
    // waitpid returns once the child has ended, so the checks that follow do not race with its
    // death.
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    EXPECT_FALSE(EditorRuntimeFolderInUse());
    std::string step;
    EXPECT_EQ(ClaimEditorRuntimeFolder("Mine", "Cave", &step), 1u);
    EXPECT_EQ(step, ownersStep) << "the dead owner's steps are a left-over now";
    // The lock file left by the dead owner is taken over and now names this process.
    EXPECT_EQ(Read(EditorRuntimeLockPath()), std::to_string(getpid()) + "\n");
}

// The history's index is read from a file a crash may have cut or another
// program replaced: whatever stands there, the claim opens the step the
// index names only when that is whole and in range, else the newest step.
TEST_F(EditorRuntimeClaimTest, AHistoryIndexThatCannotBeReadOpensTheNewestStep) {
    // What stands at the path of the history index: plain bytes, a file the editor's own code
    // wrote, or something other than a regular file.
    enum class Stand : uint8_t { Bytes, Written, Folder, Fifo, DanglingLink, LinkToGood };
    struct Case {
        const char* what;
        Stand stand;
        Bytes bytes;       // the file's bytes (Bytes; LinkToGood: what the link names)
        int32_t opened;    // the step the claim answers
    };
    // A usable index is exactly eight bytes, a version word of 1 and a step from 0 to 99 whose
    // file exists. Anything else opens step 3, the newest of the four. Index 50 is in range but
    // has no file, and index 100 has one but is out of range, so each check is tested apart from
    // the other. A link is judged by the file it leads to.
    const Case cases[] = {
        {"as the editor writes it", Stand::Written, {}, 1},
        {"step 0", Stand::Bytes, RecordBytes().U(1).U(0).bytes(), 0},
        {"step 2", Stand::Bytes, RecordBytes().U(1).U(2).bytes(), 2},
        {"empty", Stand::Bytes, {}, 3},
        {"the version word only", Stand::Bytes, RecordBytes().U(1).bytes(), 3},
        {"cut in the index", Stand::Bytes, RecordBytes().U(1).B(1).B(0).B(0).bytes(), 3},
        {"a byte too many", Stand::Bytes, RecordBytes().U(1).U(1).B(0).bytes(), 3},
        {"huge", Stand::Bytes, RecordBytes().U(1).U(1).Raw(Bytes(1 << 20, 0)).bytes(), 3},
        {"version 0", Stand::Bytes, RecordBytes().U(0).U(1).bytes(), 3},
        {"version 2", Stand::Bytes, RecordBytes().U(2).U(1).bytes(), 3},
        {"a flipped version byte", Stand::Bytes, RecordBytes().U(0x01000001).U(1).bytes(), 3},
        {"index 100, past the last step there can be", Stand::Bytes, RecordBytes().U(1).U(100).bytes(), 3},
        {"index -1", Stand::Bytes, RecordBytes().U(1).I(-1).bytes(), 3},
        {"an index with its top bit set", Stand::Bytes, RecordBytes().U(1).U(0x80000001u).bytes(), 3},
        {"a step that is not there", Stand::Bytes, RecordBytes().U(1).U(50).bytes(), 3},
        {"a folder", Stand::Folder, {}, 3},
        {"a FIFO no one writes", Stand::Fifo, {}, 3},
        {"a link to nowhere", Stand::DanglingLink, {}, 3},
        {"a link to a good index", Stand::LinkToGood, RecordBytes().U(1).U(2).bytes(), 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Shared());
        for (int32_t n = 0; n < 4; ++n)
            Write(Shared() + "EditorState" + std::to_string(n) + ".lvl", "step " + std::to_string(n));
        Write(Shared() + "EditorSettings.bin", SettingsBytes("Mine", "Cave"));
        // Past the history's end: found only by an index read without its bound.
        Write(Shared() + "EditorState100.lvl", "stray");
        const std::string history = Shared() + "EditorHistory.bin";
        const std::string elsewhere = dataFolder() + "/history-elsewhere";
        // This file lies outside the shared folder, so clearing that folder does not remove it,
        // and the dangling link needs it gone.
        std::filesystem::remove(elsewhere);
        switch (c.stand) {
        case Stand::Bytes: Write(history, std::string(c.bytes.begin(), c.bytes.end())); break;
        case Stand::Written: {
            // An editor that was on step 1 of four and was killed there.
            ASSERT_EQ(ClaimEditorRuntimeFolder("Mine", "Cave", nullptr), 1u) << c.what;
            ASSERT_EQ(WriteEditorHistoryIndex(1), 1u) << c.what;
            // The argument 1 gives up the claim but leaves the files, unlike the plain release
            // that deletes the folder. The claim below then finds what a killed editor would have
            // left.
            ReleaseEditorRuntimeFolder(1);
            break;
        }
        case Stand::Folder: std::filesystem::create_directories(history); break;
        // As no one writes to the FIFO, a blocking open would hang the claim; it has to pass over
        // the FIFO and still answer.
        case Stand::Fifo: ASSERT_EQ(mkfifo(history.c_str(), 0600), 0) << c.what; break;
        case Stand::DanglingLink: std::filesystem::create_symlink(elsewhere, history); break;
        case Stand::LinkToGood:
            Write(elsewhere, std::string(c.bytes.begin(), c.bytes.end()));
            std::filesystem::create_symlink(elsewhere, history);
            break;
        }

        std::string step = "untouched";
        EXPECT_EQ(ClaimEditorRuntimeFolder("Mine", "Cave", &step), 1u) << c.what;
        EXPECT_EQ(step, Shared() + "EditorState" + std::to_string(c.opened) + ".lvl") << c.what;
        EXPECT_EQ(Read(step), "step " + std::to_string(c.opened)) << c.what;
        // The steps after the opened one have to survive as well: opening step 1 must leave steps
        // 2 and 3 with their contents.
        for (int32_t n = 0; n < 4; ++n)
            EXPECT_EQ(Read(Shared() + "EditorState" + std::to_string(n) + ".lvl"), "step " + std::to_string(n))
                << c.what << ": no step is lost";
        // The claim is dropped without deleting anything, and the next round clears the folder
        // itself before it sets up its own files.
        ReleaseEditorRuntimeFolder(1);
    }
}
