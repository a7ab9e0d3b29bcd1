// Loading levels: the script list of a packed level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/level_file.h"

namespace {

// Copies the characters as they are and adds no terminating zero, so the parser sees just the line
// ends written in the table.
std::vector<uint8_t> BytesOfText(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

TEST(ScriptListTest, EveryLineFeedEndsANameAndACarriageReturnBeforeItToo) {
    // A name may have 1023 characters, not counting a carriage return at its end. A longer line
    // makes the result false and ends the reading: the names before it stay and b.txt after it is
    // not reached. Text without a final line feed is left out, yet the result stays true.
    const struct {
        const char* name;
        std::string list;
        bool whole;
        std::vector<std::string> names;
    } cases[] = {
        {"two lines", "a.txt\nb.txt\n", true, {"a.txt", "b.txt"}},
        {"no final line feed", "a.txt\nb.txt", true, {"a.txt"}},
        {"CR LF", "Startup.txt\r\nx.txt\r\n", true, {"Startup.txt", "x.txt"}},
        {"a lone CR stays in the name", "a\rb.txt\n", true, {"a\rb.txt"}},
        {"only one CR belongs to the line end", "u\r\r\n", true, {"u\r"}},
        {"empty line", "\n", true, {""}},
        {"empty list", "", true, {}},
        {"a line too long for an entry", "a.txt\n" + std::string(1024, 'n') + "\nb.txt\n", false, {"a.txt"}},
        {"the longest line", std::string(1023, 'n') + "\r\n", true, {std::string(1023, 'n')}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(ParseScriptList(BytesOfText(c.list), names), c.whole) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
    }
}
