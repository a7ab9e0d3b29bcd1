/*
 * Edits a zero-terminated byte text in the caller's buffer: a filter tells which characters a
 * field takes, and the caret operations open or close gaps in the text with memmove. Nothing is
 * kept between calls, as text and caret belong to the caller. InsertAtCaret does not consult
 * AcceptsCharacter, so a class is enforced only where the caller asks first.
 */
#include "engine/gui/text_input.h"

#include <cstring>

namespace {

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The ranges leave out digits and letters, which have their own tests; 64, the at sign, is in none
// of them, so class 0 refuses it.
bool IsMark(uint8_t c) {
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 63) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126) ||
           c == 176;
}

int32_t Length(const char* text) { return int32_t(std::strlen(text)); }

}  // namespace

bool AcceptsCharacter(uint32_t inputClass, uint8_t c, const char* text) {
    const bool empty = text == nullptr || text[0] == 0;
    switch (inputClass) {
    case 0: return IsLetter(c) || IsDigit(c) || IsMark(c);
    case 1: return IsDigit(c);
    // No caret is passed, so the whole text decides: a minus goes into "" but not into "5",
    // wherever the caret stands.
    case 2: return IsDigit(c) || (c == '-' && empty);
    case 3: return IsLetter(c);
    case 4:
        return IsLetter(c) || IsDigit(c) || c == '.' || c == '-' || c == '_' || c == '(' || c == ')' || c == ',' ||
               (c == ' ' && !empty);
    case 5: return IsDigit(c) || c == '.';
    case 6: return IsLetter(c) || IsDigit(c);
    case 7: return IsLetter(c) || IsDigit(c) || c == ' ';
    // Numbers of a fractional range: one decimal point; 9 also a leading minus.
    case 8: return IsDigit(c) || (c == '.' && !(text && std::strchr(text, '.')));
    case 9: return IsDigit(c) || (c == '-' && empty) || (c == '.' && !(text && std::strchr(text, '.')));
    default: return false;
    }
}

bool IsWordGap(char c) { return c == ' ' || c == '\n'; }

bool InsertAtCaret(char* text, int32_t maxLength, int32_t& caret, char c) {
    const int32_t length = Length(text);
    if (length >= maxLength)
        return false;
    if (caret < 0 || caret > length)
        caret = length;
    // The tail moves up with its terminating zero: for "abd" and caret 2 that is two bytes. The
    // buffer must therefore hold maxLength + 1 bytes.
    std::memmove(text + caret + 1, text + caret, size_t(length - caret + 1));
    text[caret++] = c;
    return true;
}

bool DeleteBeforeCaret(char* text, int32_t& caret) {
    const int32_t length = Length(text);
    if (caret > length)
        caret = length;
    if (caret <= 0)
        return false;
    std::memmove(text + caret - 1, text + caret, size_t(length - caret + 1));
    --caret;
    return true;
}

bool DeleteWordBeforeCaret(char* text, int32_t& caret) {
    const int32_t length = Length(text);
    if (caret > length)
        caret = length;
    // For "ab cd " and caret 6 this gives 3, so "cd " goes and the caret ends at 3.
    const int32_t from = PreviousWordStart(text, caret);
    if (from >= caret)
        return false;
    std::memmove(text + from, text + caret, size_t(length - caret + 1));
    caret = from;
    return true;
}

bool DeleteAtCaret(char* text, int32_t caret) {
    const int32_t length = Length(text);
    if (caret < 0 || caret >= length)
        return false;
    std::memmove(text + caret, text + caret + 1, size_t(length - caret));
    return true;
}

bool DeleteWordAtCaret(char* text, int32_t caret) {
    const int32_t length = Length(text);
    if (caret < 0 || caret >= length)
        return false;
    // "ab  cd" at 0 runs to 4 and leaves "cd". On a blank the first loop stops at once and only
    // the gap goes.
    int32_t to = caret;
    while (to < length && !IsWordGap(text[to]))
        ++to;
    while (to < length && IsWordGap(text[to]))
        ++to;
    std::memmove(text + caret, text + to, size_t(length - to + 1));
    return true;
}

// The caret is not limited here, so it must not lie beyond the text's end; at 0 or below it comes
// back unchanged.
int32_t PreviousWordStart(const char* text, int32_t caret) {
    int32_t at = caret;
    while (at > 0 && IsWordGap(text[at - 1]))
        --at;
    while (at > 0 && !IsWordGap(text[at - 1]))
        --at;
    return at;
}

int32_t NextWordStop(const char* text, int32_t caret) {
    const int32_t length = Length(text);
    int32_t at = caret;
    if (at >= length)
        return length;
    if (IsWordGap(text[at])) {
        while (at < length && IsWordGap(text[at]))
            ++at;
        return at;
    }
    while (at < length && !IsWordGap(text[at]))
        ++at;
    // Just one blank is passed: in "ab  cd" the stop from 0 is 3, on the second blank.
    if (at < length)
        ++at;
    return at;
}

void RemoveLeadingBlanks(char* text) {
    int32_t first = 0;
    while (text[first] == ' ')
        ++first;
    if (first > 0)
        std::memmove(text, text + first, std::strlen(text + first) + 1);
}
