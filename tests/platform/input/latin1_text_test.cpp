/*
 * Runs Utf8ToLatin1 over a table of inputs, each with the bytes and the flag it must give, then
 * tries a full output buffer and a null input.
 */
#include "platform/input/latin1_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Latin1Text, Utf8IsNarrowedToLatin1) {
    struct Case {
        const char* what;
        const char* utf8;
        std::vector<uint8_t> codes;
        bool allLatin1;
    };
    const Case cases[] = {
        {"ascii", "Ab 1", {'A', 'b', ' ', '1'}, true},
        {"two-byte Latin-1", "\xC3\xA9\xC3\xBF\xC2\xA0", {0xE9, 0xFF, 0xA0}, true},
        {"euro sign dropped", "a\xE2\x82\xAC" "b", {'a', 'b'}, false},
        {"four-byte dropped", "\xF0\x9F\x98\x80x", {'x'}, false},
        {"overlong backspace dropped", "\xC0\x88z", {'z'}, false},
        {"stray continuation dropped", "\x80q", {'q'}, false},
        {"truncated sequence", "\xC3", {}, false},
        {"lead without continuation", "\xC3x", {'x'}, false},
        {"empty", "", {}, true},
    };
    for (const Case& c : cases) {
        uint8_t out[16];
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the check below.
        bool all = !c.allLatin1;
        const int32_t count = Utf8ToLatin1(c.utf8, out, 16, &all);
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.codes) << c.what;
        EXPECT_EQ(all, c.allLatin1) << c.what;
    }
}

TEST(Latin1Text, StopsAtTheOutputSize) {
    uint8_t out[3];
    bool all = true;
    EXPECT_EQ(Utf8ToLatin1("abcdef", out, 3, &all), 3);
    // Characters cut off by the size clear the flag too: "def" is Latin-1 but did not fit.
    EXPECT_FALSE(all);
    EXPECT_EQ(Utf8ToLatin1(nullptr, out, 3), 0);
}
