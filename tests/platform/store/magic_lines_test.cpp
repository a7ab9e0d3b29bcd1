// The store's text files read line by line after their magic line: whatever
// is cut short, empty or of another kind is refused with why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/local/magic_lines.h"

namespace {

TEST(MagicLines, WholeFilesGiveTheirLinesAndOthersSayWhy) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> lines;
        const char* problem;
    };
    const Case cases[] = {
        {"kelto-test 1\nab c\nd\n", true, {"ab c", "d"}, ""},
        {"kelto-test 1\n", true, {}, ""},
        {"kelto-test 1\n\n", true, {""}, ""},  // an empty record is the caller's to judge
        {"", false, {}, "empty"},
        {"kelto-test 1", false, {}, "cut short"},
        {"kelto-test 1\nab", false, {}, "cut short"},
        {"kelto-test 2\nab\n", false, {}, "not a test file"},
        {"kelto-test 1\r\nab\n", false, {}, "not a test file"},
        {"\nkelto-test 1\n", false, {}, "not a test file"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        std::vector<std::string> lines = {"left from before"};
        std::string problem;
        EXPECT_EQ(ReadMagicLines(bytes, "kelto-test 1", "not a test file", lines, problem), c.ok) << text;
        EXPECT_EQ(problem, c.problem) << text;
        if (c.ok) {
            EXPECT_EQ(lines, c.lines) << text;
        }
    }
}

TEST(MagicLines, ANulByteStaysInItsLine) {
    const std::vector<uint8_t> bytes = {'m', '\n', 'a', 0, 'b', '\n'};
    std::vector<std::string> lines;
    std::string problem;
    ASSERT_TRUE(ReadMagicLines(bytes, "m", "other", lines, problem)) << problem;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("a\0b", 3));
}

}  // namespace
