/*
 * Converts between stored Latin-1 and UTF-8, and reads single words from a stream. ToNarrow undoes
 * what ToWide does for every Latin-1 byte, but the way back loses characters above 0xFF.
 */
#include "engine/core/text.h"

std::string ToWide(const std::string& narrow, unsigned codePage) {
    if (codePage == kCodePageUtf8)
        return narrow;
    std::string wide;
    wide.reserve(narrow.size());
    for (unsigned char c : narrow) {
        if (c < 0x80) {
            wide.push_back(char(c));
        } else {
            // Latin-1 codes equal the Unicode code points, so two bytes suffice: 0xE9 gives 0xC0 |
            // 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            wide.push_back(char(0xC0 | (c >> 6)));
            wide.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return wide;
}

std::string ToNarrow(const std::string& wide, unsigned codePage) {
    if (codePage == kCodePageUtf8)
        return wide;
    std::string narrow;
    narrow.reserve(wide.size());
    for (size_t i = 0; i < wide.size();) {
        const unsigned char lead = static_cast<unsigned char>(wide[i]);
        if (lead < 0x80) {
            narrow.push_back(char(lead));
            i++;
            continue;
        }
        // A stray continuation byte (0x80 to 0xBF) gets length 1, which the next test rejects.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        unsigned codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        bool valid = length > 1 && i + length <= wide.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(wide[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!valid) {
            narrow.push_back('?');
            // Only the lead byte is dropped, so reading resumes at the very next byte and a good
            // character after a cut sequence survives.
            i++;
            continue;
        }
        narrow.push_back(codePoint < 0x100 ? char(codePoint) : '?');
        i += length;
    }
    return narrow;
}

bool IsAsciiOnly(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 128)
            return false;
    return true;
}

size_t ReadTextWord(char* buffer, size_t size, FILE* file) {
    if (!buffer || size == 0)
        return 0;
    size_t length = 0;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF || c == 255) {
            // A last word without a separator after it stays in the buffer, though the answer is
            // 0.
            buffer[length] = 0;
            return 0;
        }
        if (c == '\n' || c == ' ')
            break;
        if (c == '\r')
            continue;
        if (length + 1 < size)
            buffer[length++] = char(c);
    }
    buffer[length] = 0;
    return length;
}
