/*
 * Reduces names to ASCII and reads numbers from text, with bad input giving a fixed result instead
 * of an error. ToAsciiName decodes UTF-8 through NextCodePoint into a separate buffer and only
 * then overwrites the caller's text, while ConvertToAscii works byte by byte without decoding. The
 * functions share no state and can be called in any order.
 */
#include "online/online_text.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxNameUnits = 1024;

// UTF-16 units of the code point that starts at p (1 for ASCII, 2 beyond the
// basic plane), and how many bytes it takes. A sequence cut short is one
// replacement unit; any other invalid byte is one on its own.
void NextCodePoint(const unsigned char* p, size_t& bytes, size_t& units, bool& ascii) {
    ascii = false;
    units = 1;
    bytes = 1;
    const unsigned char c = p[0];
    if (c < 0x80) {
        ascii = true;
        return;
    }
    size_t length = 0;
    uint32_t value = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        value = c & 0x07;
    } else {
        return;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            bytes = i;  // the terminator ends a sequence here too
            return;
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Smallest value each length may encode. C0 80 decodes to 0, below 0x80, so it is refused with
    // bytes still 1, and each of its two bytes becomes its own '*'.
    static constexpr uint32_t kLowest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLowest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return;
    bytes = length;
    units = value >= 0x10000 ? 2 : 1;
}

}  // namespace

void ToAsciiName(char* text, size_t size) {
    if (!text || size == 0)
        return;
    // The text as UTF-16 would hold it, one byte per unit.
    std::vector<char> units;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool terminated = false;
    while (units.size() < kMaxNameUnits) {
        if (*p == 0) {
            terminated = true;
            break;
        }
        size_t bytes, count;
        bool ascii;
        NextCodePoint(p, bytes, count, ascii);
        for (size_t i = 0; i < count; ++i)
            units.push_back(ascii ? char(*p) : '*');
        p += bytes;
    }
    if (!terminated)
        return;
    const size_t length = units.size();
    // Counts the terminator when it fits. Four units with size 4 give min(3, 5) = 3 characters,
    // and the loop's text[i + 1] then ends the text at index 3, the last byte.
    const size_t written = size - 1 < length + 1 ? size - 1 : length + 1;
    for (size_t i = 0; i < written; ++i) {
        text[i] = i < length ? units[i] : 0;
        text[i + 1] = 0;
    }
    if (written == 0)
        text[0] = 0;
}

int32_t ParseDecimal(const char* text) {
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Held at 2147483648, one past INT32_MAX, so that -2147483648 stays reachable and a long
        // run of digits cannot overflow the 64-bit value.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(value);
}

uint64_t ParseUserId(const char* text) {
    if (!text || !*text || std::strlen(text) > 20)
        return 0;
    uint64_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
        const uint64_t next = value * 10 + uint64_t(*text - '0');
        // A wrapped product no longer divides back: 18446744073709551616 wraps to 0, and 0 / 10 is
        // not 1844674407370955161.
        if (next / 10 != value)
            return 0;
        value = next;
    }
    return value;
}

void ConvertToAscii(char* text, size_t size) {
    if (!text || size == 0)
        return;
    size_t i = 0;
    // Stops at size - 1 to leave room for the terminator. A two-byte character becomes two '*'
    // here, but one in ToAsciiName.
    for (; i < size - 1 && text[i] != 0; ++i)
        if (static_cast<unsigned char>(text[i]) >= 128)
            text[i] = '*';
    text[i] = 0;
}

// strnlen stops at size, so a field filled to its last byte needs no terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
