// Label: threads (log lines from several threads); ThreadSanitizer runs these tests.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/text.h"
#include "tests/support/temp_dir.h"

namespace {

// A file that can't be opened gives an empty list, so a missing log shows up as a failed
// comparison rather than as an error here. The line ends are dropped, and a last line without one
// still counts.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    // Points the user folder at this test's own directory, so log.txt starts out absent there and
    // no test reads another's lines.
    void SetUp() override { SetEngineFolders(dir.path(), dir / "data"); }
    // Runs before the fixture's members are destroyed, so the engine has let go of the folder by
    // the time TempDir goes.
    void TearDown() override { SetEngineFolders("", ""); }
    TempDir dir;
};

}  // namespace

TEST_F(LogTest, TwoThreadsWriteWholeLines) {
    auto writer = [](char tag) {
        for (int i = 0; i < 1000; ++i)
            LogMessagef("%c line %04d of a thread that logs", tag, i);
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();

    const auto lines = ReadLines(dir / "log.txt");
    ASSERT_EQ(lines.size(), 2000u);
    int perTag[2] = {0, 0};
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        // The tag is 1 character, " line " 6, the number 4 and " of a thread that logs" 22, which
        // makes 33. Two lines mixed together or one cut short would change the length. The four
        // digits start at column 7.
        ASSERT_EQ(line.size(), 33u) << line;
        const int t = line[0] == 'A' ? 0 : 1;
        // Each tag has its own counter, since the threads may interleave in any way but neither
        // may have its own lines swapped, lost or doubled.
        EXPECT_EQ(std::stoi(line.substr(7, 4)), next[t]++) << "each thread's lines in its order";
        perTag[t]++;
    }
    EXPECT_EQ(perTag[0], 1000);
    EXPECT_EQ(perTag[1], 1000);
}

TEST_F(LogTest, ALineLoggedSurvivesACrashRightAfter) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block: the signal ends it at once, so it can't run the parent's
    // checks below or report a second test result.
    if (child == 0) {
        LogMessage("first");
        LogMessagef("last words %d", 2);
        raise(SIGKILL);  // no exit handlers, no flushing
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Proves that the child died by the signal. A normal exit could have flushed buffered lines
    // and hidden a logger that holds them back.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadLines(dir / "log.txt"), (std::vector<std::string>{"first", "last words 2"}));
}

TEST_F(LogTest, ALogDeletedUnderItStartsAgainAndAMovedFolderIsFollowed) {
    LogMessage("one");
    // Deleted while the logger may still be using it: "two" has to land in a new file under the
    // same name, not in the one just unlinked.
    std::remove((dir / "log.txt").c_str());
    LogMessage("two");
    EXPECT_EQ(ReadLines(dir / "log.txt"), std::vector<std::string>{"two"});
    TempDir other;
    // The folder changes between two messages with no other call, so the next line must go to the
    // new place and leave the old file as it is.
    SetEngineFolders(other.path(), other.path());
    LogMessage("three");
    EXPECT_EQ(ReadLines(other / "log.txt"), std::vector<std::string>{"three"});
    EXPECT_EQ(ReadLines(dir / "log.txt"), std::vector<std::string>{"two"});
}

TEST_F(LogTest, WithoutAUserFolderLinesGoToStandardError) {
    SetEngineFolders("", "");
    testing::internal::CaptureStderr();
    LogMessage("nowhere to write");
    // With no user folder there is no file to delete, and the call must add nothing to the
    // captured text.
    ClearLogFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "nowhere to write\n");
}

TEST_F(LogTest, ClearDeletesTheFile) {
    LogMessage("first");
    ClearLogFile();
    LogMessage("second");
    EXPECT_EQ(ReadLines(dir / "log.txt"), std::vector<std::string>{"second"});
}

TEST_F(LogTest, FilePaths) {
    EXPECT_EQ(UserFilePath("settings.bin"), dir / "settings.bin");
    // An empty name still gets the separator, so the result is the folder ready to have a name
    // appended.
    EXPECT_EQ(UserFilePath(""), dir.path() + "/");
    // Backslashes in a stored name come out as forward slashes, in every part of the path.
    EXPECT_EQ(UserFilePath("Modding\\Levels\\a.lvl"), dir / "Modding/Levels/a.lvl");
    EXPECT_EQ(DataFilePath("mt.bin"), dir / "data/mt.bin");
}

TEST_F(LogTest, PathsFromThreadsDoNotOverwriteEachOther) {
    // A path held by one thread must survive other threads forming theirs.
    const std::string held = UserFilePath("held.bin");
    std::thread other([] {
        for (int i = 0; i < 1000; ++i)
            UserFilePath("other" + std::to_string(i));
    });
    // Joining first makes sure that all 1000 other paths have been formed before the held one is
    // compared.
    other.join();
    EXPECT_EQ(held, dir / "held.bin");
}

TEST(TextConversion, Table) {
    const struct {
        std::string narrow;  // stored Latin-1
        std::string wide;    // UTF-8
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xFF\x80", "\xC3\xBF\xC2\x80"},
    };
    // Each row is checked in both directions. Latin-1 bytes from 0x80 up take two bytes in UTF-8:
    // 0xE9 splits into its top two bits, giving 0xC3, and its low six, giving 0xA9.
    for (const auto& c : cases) {
        EXPECT_EQ(ToWide(c.narrow), c.wide) << c.wide;
        EXPECT_EQ(ToNarrow(c.wide), c.narrow) << c.wide;
    }
    // The three bytes of one character turn into a single question mark, not three.
    EXPECT_EQ(ToNarrow("\xE2\x82\xAC 5"), "? 5") << "the euro sign is not Latin-1";
    EXPECT_EQ(ToNarrow("bad \xC3"), "bad ?") << "a cut sequence";
    // With UTF-8 as the target nothing has to be replaced, so the same bytes come back.
    EXPECT_EQ(ToNarrow("\xE2\x82\xAC", kCodePageUtf8), "\xE2\x82\xAC");
    EXPECT_TRUE(IsAsciiOnly("Level 01.lvl"));
    EXPECT_FALSE(IsAsciiOnly("caf\xC3\xA9"));
}

TEST(TextConversion, ReadTextWord) {
    TempDir dir;
    const std::string path = dir / "words.txt";
    {
        // Binary mode keeps the \r\n as written, and the inner scope closes the stream so that the
        // bytes are in the file before fopen reads it.
        std::ofstream out(path, std::ios::binary);
        out << "vertex 1.5\r\nabcdefghijklmnop end";
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8];
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 6u);
    EXPECT_STREQ(buffer, "vertex");
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 3u);
    EXPECT_STREQ(buffer, "1.5");
    // Seven letters and the terminator fill the 8 bytes. The \n left after "1.5\r" is skipped and
    // does not count as an empty word.
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 7u) << "a long word is cut at the buffer";
    EXPECT_STREQ(buffer, "abcdefg");
    // The rest of the long word, "hijklmnop", is not handed out as a word of its own, and "end" is
    // dropped because no separator follows it.
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 0u) << "the file ends before a separator";
    std::fclose(file);

    // A byte 255 ends the text as the end of the file does, also mid-word.
    {
        std::ofstream out(path, std::ios::binary);
        out << "ok \xFFnever\n";
    }
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 2u);
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 0u);
    // The buffer is emptied along with the 0 result, so "ok" from the call before does not linger
    // in it.
    EXPECT_STREQ(buffer, "");
    std::fclose(file);
    {
        std::ofstream out(path, std::ios::binary);
        out << "ab\xFF cd\n";
    }
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadTextWord(buffer, sizeof buffer, file), 0u) << "the word before it is lost with it";
    std::fclose(file);
}
