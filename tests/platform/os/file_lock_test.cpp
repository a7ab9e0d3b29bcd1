/*
 * Tests the lock between real processes, since what it must keep apart is separate programs.
 * Forked children either compete for a shared counter file or hold the lock until killed, while
 * the parent waits, tries the lock itself and checks the result. The last tests stay in one
 * process and look at lock paths that cannot be opened or are already taken by something else.
 */
#include "platform/os/file_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace {

// A counter file changed by read, change, write: without the lock two processes lose increments.
bool BumpCounterUnderLock(const std::string& lockPath, const std::string& counterPath) {
    // Lives until the function returns, so the new value is closed and written out before the lock
    // object goes.
    OsFileLock lock;
    if (!lock.Lock(lockPath, 10000))
        return false;
    // A missing file counts as zero, which is how the first round starts.
    long value = 0;
    if (FILE* in = std::fopen(counterPath.c_str(), "r")) {
        // Opening for writing below empties the file, so a reader that slipped in would find no
        // number. The large negative value keeps the final total far from the expected one instead
        // of restarting quietly at zero.
        if (std::fscanf(in, "%ld", &value) != 1)
            value = -1000000;
        std::fclose(in);
    }
    usleep(50);  // widens the window another process would slip into
    FILE* out = std::fopen(counterPath.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "%ld\n", value + 1);
    // The number may still be buffered until fclose, so its result is what tells of a failed
    // write.
    return std::fclose(out) == 0;
}

int WaitForChild(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    // A child ended by a signal gives 128 plus its number, as shells do (SIGKILL, 9, gives 137),
    // so it cannot pass for a clean exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OsFileLock, TwoProcessesChangingOneFileLoseNoChange) {
    TempDir dir;
    const std::string lockPath = dir / "counter.lock", counterPath = dir / "counter";
    constexpr int kRounds = 200;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kRounds; ++i)
                if (!BumpCounterUnderLock(lockPath, counterPath))
                    _exit(1);
            // The child must leave here: returning would run the parent's checks and the
            // destructor of dir in a second process.
            _exit(0);
        }
    }
    for (pid_t child : children)
        EXPECT_EQ(WaitForChild(child), 0);
    FILE* in = std::fopen(counterPath.c_str(), "r");
    ASSERT_NE(in, nullptr);
    long value = 0;
    EXPECT_EQ(std::fscanf(in, "%ld", &value), 1);
    std::fclose(in);
    EXPECT_EQ(value, 2 * kRounds);
}

TEST(OsFileLock, AWaitRunsOutWhileAnotherProcessHoldsItAndEndsWhenTheHolderDies) {
    TempDir dir;
    const std::string lockPath = dir / "board.lock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        OsFileLock lock;
        const char held = lock.Lock(lockPath, 1000) ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        pause();  // killed while holding it, as a crashed process would be
        _exit(0);
    }
    char held = 0;
    // Blocks until the holder has reported, so the parent does not try the lock before the child
    // has it.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(held, 'y');

    OsFileLock lock;
    std::string error;
    EXPECT_FALSE(lock.Lock(lockPath, 50, &error));
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_NE(error.find("locked by another process"), std::string::npos) << error;

    kill(holder, SIGKILL);
    // Waits until the holder is really gone; kill only sends the signal, and the lock could still
    // be held just after it.
    WaitForChild(holder);
    EXPECT_TRUE(lock.Lock(lockPath, 1000, &error)) << error;
    EXPECT_TRUE(lock.IsHeld());
    lock.Unlock();
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(OsFileExists(lockPath)) << "the lock file stays for the next holder";
}

TEST(OsFileLock, AFileThatCannotBeOpenedIsAClearFailure) {
    TempDir dir;
    OsFileLock lock;
    std::string error;
    EXPECT_FALSE(lock.Lock(dir / "missing/folder.lock", 10, &error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

// A folder or a link where the lock file belongs would stop every change the
// lock guards (board uploads, achievements, installs): it is kept aside and
// the lock taken, and a link is never followed.
TEST(OsFileLock, AFolderOrALinkInTheLockFilesPlaceIsKeptAsideAndTheLockTaken) {
    TempDir dir;
    const std::string target = dir / "target.txt";
    ASSERT_TRUE(OsWriteFile(target, "keep", 4));
    const struct {
        const char* what;
        std::string linkTo;  // "" a folder
    } cases[] = {{"a folder", ""}, {"a link to a file", target}, {"a dangling link", dir / "gone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "place.lock";
        // Clears the last case's lock file and the copy kept aside, so the checks below speak for
        // this case alone. remove_all takes away a link itself, not its target.
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(path + ".bad");
        if (c.linkTo.empty())
            std::filesystem::create_directories(path + "/inside");
        else
            std::filesystem::create_symlink(c.linkTo, path);
        OsFileLock lock;
        std::string error;
        EXPECT_TRUE(lock.Lock(path, 10, &error)) << error;
        EXPECT_EQ(OsGetPathKind(path), OsPathKind::File);
        EXPECT_NE(OsGetPathKind(path + ".bad"), OsPathKind::Missing) << "kept aside";
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(OsReadFile(target, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep") << "the link's target is untouched";
    }
}

}  // namespace
