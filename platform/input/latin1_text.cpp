#include "platform/input/latin1_text.h"

namespace {

// Length of the sequence a lead byte starts; 0 for a byte that cannot lead.
int SequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;  // continuation byte, overlong two-byte lead (C0, C1) or out of range
}

}  // namespace

int32_t Utf8ToLatin1(const char* text, uint8_t* out, int32_t max, bool* allLatin1) {
    bool all = true;
    int32_t written = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (p && *p) {
        const int length = SequenceLength(*p);
        int valid = length;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                valid = 0;
                break;
            }
        }
        if (valid == 0) {
            all = false;
            ++p;  // resynchronise on the next byte
            continue;
        }
        // Three- and four-byte forms are always above 255.
        uint32_t code = length == 1 ? *p : length == 2 ? ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu) : 0x100;
        p += length;
        if (code > 0xFF) {
            all = false;
            continue;
        }
        if (written < max)
            out[written++] = static_cast<uint8_t>(code);
        else
            all = false;
    }
    if (allLatin1)
        *allLatin1 = all;
    return written;
}
