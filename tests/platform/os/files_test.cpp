/*
 * Exercises the file, folder, clock and system calls against the real file system, each file test
 * in a temporary folder of its own. Most cases pin down what a call does when something is in the
 * way or absent: links, pipes, missing parents, occupied targets and folders that refuse to be
 * read. The later tests set environment variables to steer the known folders and the message box,
 * and compare a manual clock with the real one.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "tests/support/temp_dir.h"

namespace {

// Creates the file or empties an existing one. The stream is a temporary, so it is closed, and its
// content written, when the statement ends.
void Touch(const std::string& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
}

// Keeps the order of the search, so comparing the names checks the sorting too.
std::vector<std::string> Names(const std::vector<OsFoundFile>& found) {
    std::vector<std::string> names;
    for (const auto& f : found)
        names.push_back(f.name);
    return names;
}

}  // namespace

TEST(Files, CreateDirectoryTellsAlreadyExists) {
    TempDir dir;
    EXPECT_EQ(OsCreateDirectory(dir / "a"), OsCreateResult::Created);
    EXPECT_EQ(OsCreateDirectory(dir / "a"), OsCreateResult::AlreadyExists);
    // Makes one level only, so a missing parent is a failure; OsCreateDirectories below makes the
    // whole chain.
    EXPECT_EQ(OsCreateDirectory(dir / "missing/b"), OsCreateResult::Failed);
    Touch(dir / "file");
    // A file of that name is a failure and not AlreadyExists, so a caller can take AlreadyExists
    // to mean that a folder is there.
    EXPECT_EQ(OsCreateDirectory(dir / "file"), OsCreateResult::Failed);
    EXPECT_TRUE(OsCreateDirectories(dir / "x/y/z"));
}

TEST(Files, PatternTable) {
    // The pattern must cover the whole name and case counts. A question mark stands for exactly
    // one character: "data?.tmp" takes data1.tmp but not data12.tmp. In "a*b*c" the name must
    // still end in c after the last star, so aXXbYY fails.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},       {"*.txt", "Startup.txt", true}, {"*.txt", "a.txt.bak", false},
        {"data*.tmp", "data12.tmp", true}, {"data?.tmp", "data1.tmp", true}, {"data?.tmp", "data12.tmp", false},
        {"*.TXT", "a.txt", false},     {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYY", false},
        {"", "", true},                {"", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsMatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Files, FindCopyMoveDelete) {
    TempDir dir;
    Touch(dir / "b.txt", "bee");
    Touch(dir / "a.txt");
    Touch(dir / "c.lvl");
    OsCreateDirectory(dir / "sub.txt");
    // The names come back sorted, although b.txt was made first, and a folder matches like a file.
    EXPECT_EQ(Names(OsFindFiles(dir / "*.txt")), (std::vector<std::string>{"a.txt", "b.txt", "sub.txt"}));
    EXPECT_TRUE(OsFindFiles(dir / "nothere/*").empty());

    EXPECT_TRUE(OsCopyFile(dir / "b.txt", dir / "a.txt"));
    // Three bytes are the "bee" of b.txt; the file held a single "x" before.
    EXPECT_EQ(OsFileSize(dir / "a.txt"), 3) << "copy replaces";
    EXPECT_FALSE(OsMoveFile(dir / "a.txt", dir / "b.txt")) << "move never replaces";
    EXPECT_TRUE(OsMoveFile(dir / "a.txt", dir / "d.txt"));
    EXPECT_FALSE(OsFileExists(dir / "a.txt"));
    EXPECT_TRUE(OsDeleteFile(dir / "d.txt"));
    // Deleting what is already gone is reported as a failure, not taken as done.
    EXPECT_FALSE(OsDeleteFile(dir / "d.txt"));
    EXPECT_FALSE(OsDeleteFile(dir / "sub.txt")) << "folders need OsDeleteTree";
}

TEST(Files, DeleteTreeDoesNotFollowLinks) {
    TempDir outside;
    Touch(outside / "precious");
    TempDir dir;
    OsCreateDirectories(dir / "tree/inner");
    Touch(dir / "tree/inner/f");
    // Deleting through this link would empty the other folder; only the link itself may go.
    std::filesystem::create_directory_symlink(outside.path(), dir / "tree/link");
    EXPECT_TRUE(OsDeleteTree(dir / "tree"));
    EXPECT_FALSE(OsDirectoryExists(dir / "tree"));
    EXPECT_TRUE(OsFileExists(outside / "precious"));
}

TEST(Files, ListFolderTellsLinksAndKeepsBackslashes) {
    TempDir dir;
    OsCreateDirectories(dir / "tree/sub");
    Touch(dir / "tree/b");
    Touch(dir / "tree/a\\b");  // one name on disk, not a path
    // A named pipe is neither file, folder nor link. Its kind has to be found without opening it,
    // as opening a pipe for reading can block until a writer comes.
    mkfifo((dir / "tree/pipe").c_str(), 0600);
    std::filesystem::create_directory_symlink(dir / "tree/sub", dir / "tree/link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "tree/dangling");

    struct Expected {
        const char* name;
        OsPathKind kind;
    };
    // In name order, which is the order the listing must give. Both links are reported as links,
    // whether their target is a folder or missing, so the kind is that of the entry and not of
    // what it points to.
    const Expected expected[] = {
        {"a\\b", OsPathKind::File},    {"b", OsPathKind::File},     {"dangling", OsPathKind::Link},
        {"link", OsPathKind::Link},     {"pipe", OsPathKind::Other}, {"sub", OsPathKind::Directory},
    };
    std::vector<OsFolderEntry> entries;
    EXPECT_TRUE(OsListFolder(dir / "tree", entries));
    // Stops the test on a different count, as the loop below would otherwise read past the end of
    // expected.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].name;
    }
    // A file, a missing path and an empty path all list as an empty folder with success. The
    // vector still holds the six entries from above on the first round, so the call must clear it.
    for (const std::string& empty : {dir / "tree/b", dir / "missing", std::string()}) {
        EXPECT_TRUE(OsListFolder(empty, entries)) << empty;
        EXPECT_TRUE(entries.empty()) << empty;
    }
    EXPECT_TRUE(OsListFolder(dir / "tree/link", entries)) << "a link to a folder is not listed";
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(OsGetPathKind(dir / "missing"), OsPathKind::Missing);
    EXPECT_EQ(OsGetPathKind(""), OsPathKind::Missing);
}

TEST(Files, AFolderThatCannotBeReadIsNoEmptyFolder) {
    TempDir dir;
    OsCreateDirectories(dir / "closed");
    Touch(dir / "closed/f");
    std::vector<OsFolderEntry> entries;
    struct Refuse {
        // Refuses whatever path it is given, yet the missing folder below must still list as
        // empty: absence is told apart from a refusal even while the fault is set.
        static int Fault(const std::string&, void*) { return EACCES; }
    };
    OsSetListFault(&Refuse::Fault);
    const bool listed = OsListFolder(dir / "closed", entries);
    const bool missingListed = OsListFolder(dir / "missing", entries);
    // The hook outlives the calls, so it is taken out before the listings further down, which must
    // meet the real file system.
    OsSetListFault(nullptr);
    EXPECT_FALSE(listed);
    EXPECT_TRUE(missingListed) << "a missing folder is still an empty one";

    // Root may read a folder whatever its permission bits say, so the real refusal can only be
    // seen as another user.
    if (geteuid() != 0) {
        chmod((dir / "closed").c_str(), 0);
        EXPECT_FALSE(OsListFolder(dir / "closed", entries));
        // Gives the permissions back, or the listing below would fail as well.
        chmod((dir / "closed").c_str(), 0700);
    }
    EXPECT_TRUE(OsListFolder(dir / "closed", entries));
    EXPECT_EQ(entries.size(), 1u);
}

TEST(Files, MoveNeverReplacesWhateverStandsAtTheTarget) {
    TempDir dir;
    Touch(dir / "from", "moved");
    OsCreateDirectories(dir / "folder");
    OsCreateDirectories(dir / "empty");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    // A plain POSIX rename would replace the link without a word, and likewise an empty folder
    // when a folder is moved onto it. The move has to refuse both, so testing whether the target's
    // own target exists is not enough.
    EXPECT_FALSE(OsMoveFile(dir / "from", dir / "dangling")) << "a link, even one to nothing";
    EXPECT_FALSE(OsMoveFile(dir / "folder", dir / "empty")) << "an empty folder";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_TRUE(OsDirectoryExists(dir / "folder"));
    EXPECT_FALSE(OsMoveFile(dir / "missing", dir / "new"));
    // The same call moves folders, provided the new name is free.
    EXPECT_TRUE(OsMoveFile(dir / "folder", dir / "renamed"));
    EXPECT_TRUE(OsDirectoryExists(dir / "renamed"));
}

TEST(Files, RemoveDirectoryOnlyRemovesEmptyFolders) {
    TempDir dir;
    OsCreateDirectories(dir / "full/inner");
    OsCreateDirectories(dir / "empty");
    Touch(dir / "file");
    std::filesystem::create_directory_symlink(dir / "empty", dir / "link");
    EXPECT_FALSE(OsRemoveDirectory(dir / "full"));
    EXPECT_FALSE(OsRemoveDirectory(dir / "file"));
    EXPECT_FALSE(OsRemoveDirectory(dir / "link"));
    // The system normally resolves a path ending in a slash through the link to its folder, so the
    // separator must be dropped before the path is used.
    EXPECT_FALSE(OsRemoveDirectory(dir / "link/")) << "a trailing separator does not follow the link";
    EXPECT_EQ(OsGetPathKind(dir / "link/"), OsPathKind::Link);
    // Shows that neither attempt through the link removed the folder behind it.
    EXPECT_TRUE(OsDirectoryExists(dir / "empty"));
    EXPECT_TRUE(OsRemoveDirectory(dir / "empty"));
    EXPECT_FALSE(OsDirectoryExists(dir / "empty"));
    EXPECT_FALSE(OsRemoveDirectory(dir / "empty"));
}

TEST(Files, FreeBytesAndMountPoint) {
    TempDir dir;
    EXPECT_GT(OsFreeBytes(dir.path()), 0);
    // An error gives -1, which keeps it apart from a full disk with 0 bytes free.
    EXPECT_EQ(OsFreeBytes(dir / "no/such/folder"), -1);
    EXPECT_FALSE(OsMountPoint(dir.path()).empty());
}

TEST(Files, WholeFileRoundTrip) {
    TempDir dir;
    const std::string text = "hello";
    EXPECT_TRUE(OsWriteFile(dir / "f", text.data(), text.size(), true));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(OsReadFile(dir / "f", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    EXPECT_FALSE(OsReadFile(dir / "missing", bytes));
}

TEST(KnownFolders, FollowXdgThenHome) {
    TempDir dir;
    {
        // The trailing slash is there on purpose: the answer must come back without it.
        ScopedEnv docs("XDG_DOCUMENTS_DIR", dir / "docs/");
        ScopedEnv data("XDG_DATA_HOME", dir / "share");
        EXPECT_EQ(OsDocumentsFolder(), dir / "docs");
        EXPECT_EQ(OsLocalAppDataFolder(), dir / "share");
    }
    ScopedEnv home("HOME", dir.path());
    ScopedEnv docs("XDG_DOCUMENTS_DIR", "");
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(OsDocumentsFolder(), dir / "Documents");
    EXPECT_EQ(OsLocalAppDataFolder(), dir / ".local/share");
}

TEST(KnownFolders, NeverRelativeAndEmptyWithoutAHome) {
    // Each case: HOME, XDG_DOCUMENTS_DIR, XDG_DATA_HOME, then the two folders.
    const struct {
        std::string home, documents, data;
        // A relative value is passed over: "relative/docs" with HOME "/h" gives "/h/Documents". An
        // absolute one is enough without a home, as "/x/docs" shows. HOME "/" gives "/Documents"
        // with one slash, and the last case's 601-character path falls back to the home folder
        // too.
        std::string wantDocuments, wantData;
    } cases[] = {
        {"/h", "relative/docs", "./share", "/h/Documents", "/h/.local/share"},
        {"", "", "", "", ""},
        {"relative", "", "", "", ""},
        {"", "/x/docs", "", "/x/docs", ""},
        {"/", "", "", "/Documents", "/.local/share"},
        {"/h", "/" + std::string(600, 'd'), "", "/h/Documents", "/h/.local/share"},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv docs("XDG_DOCUMENTS_DIR", c.documents);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        // Shortens the long path of the last case in a failure message.
        EXPECT_EQ(OsDocumentsFolder(), c.wantDocuments) << "HOME=" << c.home << " docs=" << c.documents.substr(0, 20);
        EXPECT_EQ(OsLocalAppDataFolder(), c.wantData) << "HOME=" << c.home << " data=" << c.data;
    }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    OsManualClock clock;
    EXPECT_EQ(clock.PerformanceCounter(), 0);
    clock.SleepMilliseconds(16);
    // Sleeping moves the clock by the time asked for without waiting: 16 ms become 16,000,000
    // counts, so one count is a nanosecond.
    EXPECT_EQ(clock.PerformanceCounter(), 16000000);
    EXPECT_EQ(clock.Milliseconds(), 16u);
    const int64_t a = OsQueryPerformanceCounter();
    OsSleep(2);
    // Only a lower bound for the real clock, 2 ms in nanoseconds, since the system may wake the
    // thread later than asked.
    EXPECT_GE(OsQueryPerformanceCounter() - a, 2000000);
}

TEST(MessageBox, HeadlessWritesOneLine) {
    // With this set, the title and text go to stderr as one line, so the test needs no display and
    // nobody to close a box.
    ScopedEnv headless("KELTO_HEADLESS", "1");
    testing::internal::CaptureStderr();
    OsMessageBox("Kelto Pardovel", "Please restart Kelto Pardovel manually.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelto Pardovel: Please restart Kelto Pardovel manually.\n");
}

TEST(ExecutableFolder, HoldsTheRunningTest) {
    const std::string folder = OsExecutableFolder();
    // Must stop here on an empty answer, or the pattern below would become "/test_platform" and
    // search the root folder.
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(OsDirectoryExists(folder));
    // A pattern without wildcards finds just that name, so this relies on the test program being
    // called test_platform.
    EXPECT_FALSE(OsFindFiles(folder + "/test_platform").empty());
}
