/*
 * Checks the text-field helpers on plain character buffers, with no menu or input device involved.
 * One part asks AcceptsCharacter which characters an input class lets in after a given text; the
 * rest edits a zero-terminated buffer in place and follows the caret, an index into it that the
 * editing calls update by reference. Most checks are tables of cases run through one loop.
 */
#include "engine/gui/text_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Every character 1..255 that a class takes into the text, as a string.
std::string Accepted(uint32_t inputClass, const char* text) {
    std::string taken;
    // Starts at 1 because 0 ends a string. The counter is an int since a uint8_t would wrap from
    // 255 to 0 and the loop would not end.
    for (int c = 1; c < 256; ++c)
        if (AcceptsCharacter(inputClass, uint8_t(c), text))
            taken.push_back(char(c));
    return taken;
}

const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";

std::string Sorted(std::string s) {
    // Accepted collects in ascending unsigned order, so the expected text must be sorted the same
    // way. Where char is signed, a plain comparison would put 0xB0 (176, read as -80) before the
    // letters instead of last.
    std::sort(s.begin(), s.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); });
    return s;
}

}  // namespace

TEST(TextInput, EachClassTakesExactlyItsCharacters) {
    // The text already typed matters for some classes: class 2 takes a minus on empty text but not
    // after "4", and class 9 drops the point once "-1.5" holds one.
    struct Case {
        uint32_t inputClass;
        const char* text;        // already typed
        std::string accepted;
    } cases[] = {
        {0, "", kLetters + kDigits + " !\"#$%&'()*+,-./" + ":;<=>?" + "[\\]^_`" + "{|}~" + "\xB0"},
        {1, "", kDigits},
        {2, "", kDigits + "-"},
        {2, "4", kDigits},
        {3, "", kLetters},
        {4, "", kLetters + kDigits + ".-_(),"},
        {4, "a", kLetters + kDigits + ".-_(), "},
        {5, "", kDigits + "."},
        {6, "x", kLetters + kDigits},
        {7, "", kLetters + kDigits + " "},
        // Numbers of fractional ranges: one point; 9 also a leading minus.
        {8, "", kDigits + "."},
        {8, "0.2", kDigits},
        {9, "", kDigits + "-."},
        {9, "-1", kDigits + "."},
        {9, "-1.5", kDigits},
        {10, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Accepted(c.inputClass, c.text), Sorted(c.accepted))
            << "class " << c.inputClass << " after \"" << c.text << "\"";
    EXPECT_FALSE(AcceptsCharacter(0, '@', "")) << "64 is not among the marks of class 0";
    EXPECT_FALSE(AcceptsCharacter(0, 0xE9, "")) << "letters are A-Z and a-z only";
}

TEST(TextInput, InsertingStopsAtTheMaximumLength) {
    // 16 bytes leave room for 15 characters and the terminator, so 5 of the 20 insertions must be
    // refused.
    char text[16] = "";
    int32_t caret = 0;
    int inserted = 0;
    for (int i = 0; i < 20; ++i)
        inserted += InsertAtCaret(text, 15, caret, 'a' + char(i % 26)) ? 1 : 0;
    EXPECT_EQ(inserted, 15);
    EXPECT_EQ(std::strlen(text), 15u);
    EXPECT_EQ(caret, 15);
    // A full text refuses an insertion in its middle too, and the refusal must leave the caret
    // where it was.
    caret = 3;
    EXPECT_FALSE(InsertAtCaret(text, 15, caret, 'z'));
    EXPECT_EQ(caret, 3);
}

TEST(TextInput, CaretAndWordOperations) {
    struct Case {
        const char* name;
        const char* text;
        int32_t caret;
        std::string wantText;
        int32_t wantCaret;
        bool (*op)(char*, int32_t&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. The
    // limit 63 is one less than the 64-byte buffer in the loop below.
    auto insertX = [](char* t, int32_t& c) { return InsertAtCaret(t, 63, c, 'X'); };
    auto deleteBefore = [](char* t, int32_t& c) { return DeleteBeforeCaret(t, c); };
    auto deleteWordBefore = [](char* t, int32_t& c) { return DeleteWordBeforeCaret(t, c); };
    auto deleteAt = [](char* t, int32_t& c) { return DeleteAtCaret(t, c); };
    auto deleteWordAt = [](char* t, int32_t& c) { return DeleteWordAtCaret(t, c); };
    auto wordLeft = [](char* t, int32_t& c) { c = PreviousWordStart(t, c); return true; };
    auto wordRight = [](char* t, int32_t& c) { c = NextWordStop(t, c); return true; };
    // Traced by index: word backspace in "one two  " from 9 skips the blanks to 7, then the word
    // to 4. Word right in "one   two" goes from 1 past the word's end at 3 and over one blank to
    // 4, but from 3, already on blanks, it runs to 6.
    const Case cases[] = {
        {"insert in the middle", "abcd", 2, "abXcd", 3, insertX},
        {"backspace", "abcd", 2, "acd", 1, deleteBefore},
        {"backspace at the start", "abcd", 0, "abcd", 0, deleteBefore},
        {"word backspace: blanks then the word", "one two  ", 9, "one ", 4, deleteWordBefore},
        {"word backspace inside a word", "one two", 6, "one o", 4, deleteWordBefore},
        {"delete", "abcd", 1, "acd", 1, deleteAt},
        {"delete at the end", "abcd", 4, "abcd", 4, deleteAt},
        {"word delete up to the next word", "one two three", 1, "otwo three", 1, deleteWordAt},
        {"word delete from blanks", "one   two", 3, "onetwo", 3, deleteWordAt},
        {"word left from a word's end", "one two", 7, "one two", 4, wordLeft},
        {"word left over blanks", "one   two", 6, "one   two", 0, wordLeft},
        {"word right from blanks", "one   two", 3, "one   two", 6, wordRight},
        {"word right from inside a word: past its end and one blank", "one   two", 1, "one   two", 4, wordRight},
        {"word right at the end", "one", 3, "one", 3, wordRight},
        {"new lines part words", "one\ntwo", 7, "one\ntwo", 4, wordLeft},
    };
    for (const Case& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        int32_t caret = c.caret;
        // The operation's own answer is not checked; a case is judged by the text and the caret
        // alone.
        c.op(text, caret);
        EXPECT_EQ(std::string(text), c.wantText) << c.name;
        EXPECT_EQ(caret, c.wantCaret) << c.name;
    }
}

TEST(TextInput, LeadingBlanksGo) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {{"  ab c", "ab c"}, {"ab ", "ab "}, {"   ", ""}, {"", ""}};
    for (const Case& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.text);
        // Only the front is trimmed: the blank inside "ab c" and the one ending "ab " stay, and a
        // text of blanks becomes empty.
        RemoveLeadingBlanks(text);
        EXPECT_STREQ(text, c.want) << '"' << c.text << '"';
    }
}
