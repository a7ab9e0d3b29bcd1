/*
 * Tests saving and reading a user's files with the aim that a failed or killed save leaves either
 * the old content or the new, not a mixture. A fault hook, called before a save step is carried
 * out, lets a test make that step fail with a chosen errno or kill the process there. Failing
 * steps are tried in the test's own process under a scope that clears the hook again. Kills happen
 * in a forked child, and the parent then looks at what is on disk. Helpers compare inodes and list
 * stray names to show whether a file was replaced and whether temporary files were left behind.
 */
#include "platform/os/user_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives 0 when stat fails, so a missing file does not compare equal to a real one's inode.
uint64_t InodeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

// Names in the folder other than the expected ones: left-over temporary files.
std::vector<std::string> Strays(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> strays;
    for (const OsFoundFile& found : OsFindFiles(folder + "/*")) {
        bool known = false;
        for (const std::string& name : expected)
            known = known || found.name == name;
        if (!known)
            strays.push_back(found.name);
    }
    return strays;
}

// A fault that answers one errno at one step (at its nth call).
struct FaultPlan {
    // The step to hit; calls of other steps pass through and are not counted.
    OsSaveStep step;
    int callNumber;  // 1 = the first call of that step
    int error;       // errno to fail with; 0 = kill the process there
    int calls = 0;
};

// The hook given to OsSetSaveFault; 0 lets the step go on. With {Write, 3, ENOSPC} the create
// passes uncounted, writes one and two return 0, the third returns ENOSPC, and a fourth would pass
// again because the count must match exactly.
int PlannedFault(OsSaveStep step, void* context) {
    FaultPlan& plan = *static_cast<FaultPlan*>(context);
    if (step != plan.step || ++plan.calls != plan.callNumber)
        return 0;
    // SIGKILL cannot be caught, so no clean-up code of the save runs, just as when a process is
    // killed from outside.
    if (plan.error == 0)
        raise(SIGKILL);
    return plan.error;
}

// Keeps the hook set for one block. The hook holds the plan's address, so the plan must be
// declared before the scope and outlive it.
class SaveFaultScope {
public:
    explicit SaveFaultScope(FaultPlan& plan) { OsSetSaveFault(PlannedFault, &plan); }
    ~SaveFaultScope() { OsSetSaveFault(nullptr); }
};

}  // namespace

TEST(UserFile, SavesReplacesAndLeavesUnchangedFilesAlone) {
    TempDir dir;
    const std::string path = dir / "settings.bin";
    const Bytes first = Pattern(100, 1);
    const Bytes second = Pattern(100, 2);

    EXPECT_EQ(OsSaveFile(path, first.data(), first.size()), OsSaveResult::Written);
    EXPECT_EQ(ReadAll(path), first);
    // A save that replaced the file would bring in a new inode, because the temporary file and the
    // old one exist side by side until the rename. Equal inodes therefore show that no replacement
    // took place.
    const uint64_t inode = InodeOf(path);
    EXPECT_EQ(OsSaveFile(path, first.data(), first.size()), OsSaveResult::Unchanged);
    EXPECT_EQ(InodeOf(path), inode) << "the same bytes are not written again";

    EXPECT_EQ(OsSaveFile(path, second.data(), second.size()), OsSaveResult::Written);
    EXPECT_EQ(ReadAll(path), second);
    // Empty content is a real save: it replaces the 100 bytes, and repeating it is recognised as
    // unchanged.
    EXPECT_EQ(OsSaveFile(path, "", 0), OsSaveResult::Written);
    EXPECT_EQ(OsFileSize(path), 0);
    EXPECT_EQ(OsSaveFile(path, "", 0), OsSaveResult::Unchanged);
    EXPECT_TRUE(Strays(dir.path(), {"settings.bin"}).empty());
}

TEST(UserFile, AFailedStepKeepsTheOldFileAndSaysWhy) {
    TempDir dir;
    const std::string path = dir / "controls.bin";
    const Bytes old = Pattern(3000, 3);
    const Bytes fresh = Pattern(200000, 4);  // several write calls
    const struct {
        const char* name;
        FaultPlan plan;
        const char* reason;
    } cases[] = {
        {"no space at the first write", {OsSaveStep::Write, 1, ENOSPC}, "write: No space left on device"},
        {"no space at a later write", {OsSaveStep::Write, 3, ENOSPC}, "write: No space left on device"},
        {"cannot create", {OsSaveStep::Create, 1, EACCES}, "create: Permission denied"},
        {"sync fails", {OsSaveStep::Sync, 1, EIO}, "sync: Input/output error"},
        {"close fails", {OsSaveStep::Close, 1, EIO}, "close: Input/output error"},
        {"rename fails", {OsSaveStep::Rename, 1, EXDEV}, "rename: Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepts both other results: the first round writes the file, while later rounds find the
        // old bytes still there and get Unchanged.
        ASSERT_NE(OsSaveFile(path, old.data(), old.size()), OsSaveResult::Failed);
        // A copy, because the table is const and the hook counts calls in the plan.
        FaultPlan plan = c.plan;
        std::string error;
        {
            SaveFaultScope fault(plan);
            EXPECT_EQ(OsSaveFile(path, fresh.data(), fresh.size(), &error), OsSaveResult::Failed);
        }
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_TRUE(Strays(dir.path(), {"controls.bin"}).empty()) << "the temporary file is removed";
    }

    // The folder sync comes after the rename: the new file stands, the failure is told.
    FaultPlan plan{OsSaveStep::SyncFolder, 1, EIO};
    std::string error;
    {
        SaveFaultScope fault(plan);
        EXPECT_EQ(OsSaveFile(path, fresh.data(), fresh.size(), &error), OsSaveResult::Written);
    }
    EXPECT_EQ(error, "sync folder: Input/output error");
    EXPECT_EQ(ReadAll(path), fresh);

    std::string missing;
    // A real failure with no hook set: the save does not make missing folders, and the error names
    // the step and the system's reason.
    EXPECT_EQ(OsSaveFile(dir / "no/such/folder.bin", old.data(), old.size(), &missing), OsSaveResult::Failed);
    EXPECT_EQ(missing, "create: No such file or directory");
}

TEST(UserFile, AProcessKilledAtAnyStepLeavesTheOldFileOrTheNewOne) {
    const Bytes old = Pattern(150000, 5);
    const Bytes fresh = Pattern(250000, 6);  // four write calls
    const struct {
        const char* name;
        OsSaveStep step;
        int callNumber;
        bool expectNew;
    } cases[] = {
        {"before the temporary file is made", OsSaveStep::Create, 1, false},
        {"before the first write", OsSaveStep::Write, 1, false},
        {"in the middle of the writes", OsSaveStep::Write, 3, false},
        {"before the sync", OsSaveStep::Sync, 1, false},
        {"before the close", OsSaveStep::Close, 1, false},
        {"before the rename", OsSaveStep::Rename, 1, false},
        {"after the rename, before the folder sync", OsSaveStep::SyncFolder, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each round, so the first save must answer Written and leftovers of an
        // earlier kill cannot affect this one.
        TempDir dir;
        const std::string path = dir / "settings.bin";
        ASSERT_EQ(OsSaveFile(path, old.data(), old.size()), OsSaveResult::Written);
        // The child has its own copy of memory, so the hook it sets does not exist in the parent,
        // whose later save runs without faults.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan{c.step, c.callNumber, 0};
            OsSetSaveFault(PlannedFault, &plan);
            OsSaveFile(path, fresh.data(), fresh.size());
            // Reached only if the kill did not happen; the parent's signal check then fails. _exit
            // runs no destructors, so the child does not tear down objects such as the TempDir
            // that the parent still uses.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was killed";
        // The rename is the turning point: a kill before it keeps the old bytes, a kill after it
        // shows the new ones even though the folder was not yet synced.
        EXPECT_EQ(ReadAll(path), c.expectNew ? fresh : old);
        // What the killed save left beside it is never the user's file, and
        // the next save still works.
        ASSERT_EQ(OsSaveFile(path, fresh.data(), fresh.size()), c.expectNew ? OsSaveResult::Unchanged
                                                                             : OsSaveResult::Written);
        EXPECT_EQ(ReadAll(path), fresh);
    }
}

// A save killed before its rename leaves its temporary file; the next start's
// first save into that folder removes it, and leaves those of live savers.
TEST(UserFile, TheNextStartRemovesAKilledSavesTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "settings.bin";
    const Bytes old = Pattern(1000, 5);
    const Bytes fresh = Pattern(2000, 6);
    // Written with OsWriteFile because forked children inherit this process's memory. The
    // OsSaveFile in a child is then the first save into this folder by either process.
    ASSERT_TRUE(OsWriteFile(path, old.data(), old.size()));
    const std::string live = "settings.bin.tmp.1.0";  // the first process never ends
    ASSERT_TRUE(OsWriteFile(dir / live, old.data(), old.size()));
    // True if the child was started and ended as asked: by a signal when killed is true, by a
    // normal exit otherwise. A failed fork gives -1 and so false.
    auto runChild = [&](bool killed) {
        const pid_t child = fork();
        if (child == 0) {
            // Killing at the first write comes after the create step, so a temporary file already
            // exists and is left behind.
            FaultPlan plan{OsSaveStep::Write, 1, 0};
            if (killed)
                OsSetSaveFault(PlannedFault, &plan);
            OsSaveFile(path, fresh.data(), fresh.size());
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) == killed;
    };
    ASSERT_TRUE(runChild(true));
    ASSERT_EQ(Strays(dir.path(), {"settings.bin", live}).size(), 1u) << "the killed save's file";
    ASSERT_TRUE(runChild(false));
    EXPECT_EQ(Strays(dir.path(), {"settings.bin", live}), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(path), fresh);
    EXPECT_EQ(ReadAll(dir / live), old) << "a running process's file stays";
}

TEST(UserFile, CreateOnlyLeavesAnExistingFileAlone) {
    TempDir dir;
    const std::string path = dir / "profile";
    EXPECT_EQ(OsSaveFile(path, "first", 5, nullptr, OsSaveMode::CreateOnly), OsSaveResult::Written);
    // The bytes differ, yet the answer is Unchanged: in this mode it means that a file was already
    // there and was kept.
    EXPECT_EQ(OsSaveFile(path, "second", 6, nullptr, OsSaveMode::CreateOnly), OsSaveResult::Unchanged);
    const Bytes kept = ReadAll(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "first");
    EXPECT_TRUE(Strays(dir.path(), {"profile"}).empty());
}

TEST(UserFile, ReadsOnlyRegularFilesBelowTheCap) {
    TempDir dir;
    const Bytes ten = Pattern(10, 7);
    ASSERT_TRUE(OsWriteFile(dir / "ten", ten.data(), ten.size()));
    ASSERT_TRUE(OsWriteFile(dir / "empty", "", 0));
    ASSERT_TRUE(OsCreateDirectory(dir / "folder") == OsCreateResult::Created);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The cap is inclusive: ten bytes pass with a cap of 10 and are TooLarge with 9. A path that
    // runs through a regular file, such as ten/below, counts as Missing. The device is refused by
    // its kind, since reading it would not come to an end.
    const struct {
        std::string path;
        size_t cap;
        OsReadResult result;
        size_t size;
    } cases[] = {
        {dir / "ten", 10, OsReadResult::Ok, 10},
        {dir / "ten", 9, OsReadResult::TooLarge, 0},
        {dir / "empty", 10, OsReadResult::Ok, 0},
        {dir / "missing", 10, OsReadResult::Missing, 0},
        {dir / "ten/below", 10, OsReadResult::Missing, 0},
        {dir / "folder", 10, OsReadResult::NotRegular, 0},
        {dir / "fifo", 10, OsReadResult::NotRegular, 0},  // answers at once: no writer is waited for
        {"/dev/zero", 1 << 20, OsReadResult::NotRegular, 0},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a size of 0 proves that the read cleared the old content on
        // failure and for an empty file.
        Bytes bytes = {1, 2, 3};
        EXPECT_EQ(OsReadUserFile(c.path, c.cap, bytes), c.result) << c.path << " cap " << c.cap;
        EXPECT_EQ(bytes.size(), c.size) << c.path;
    }
    Bytes bytes;
    ASSERT_EQ(OsReadUserFile(dir / "ten", 10, bytes), OsReadResult::Ok);
    EXPECT_EQ(bytes, ten);
    EXPECT_STREQ(OsReadResultText(OsReadResult::NotRegular), "not a regular file");
}
