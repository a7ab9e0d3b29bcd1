/*
 * Turns frame counts, milliseconds and whole numbers into display text, without keeping any state.
 * Frame times are first converted to milliseconds and then take the same path as other times, so
 * both share one layout.
 */
#include "files/text_format.h"

#include <cstdio>
#include <limits>

namespace {
constexpr int32_t kMillisecondsPerHour = 3600000;
constexpr int32_t kMillisecondsPerMinute = 60000;
}  // namespace

int32_t FramesToMilliseconds(int32_t frames) {
    // 64 bits: a frame count beyond 2,147,483 would overflow the product.
    const int64_t milliseconds = int64_t(frames) * 1000 / 60;
    // Taken from 128,849,019 frames on, where the 64-bit quotient first exceeds the 32-bit result.
    if (milliseconds > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (milliseconds < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(milliseconds);
}

std::string FormatTime(int32_t milliseconds, uint32_t withMilliseconds, uint32_t withSeparators, uint32_t withHours) {
    const int32_t ms = milliseconds;
    // Zero hours leave the whole time to the minutes: 3,725,000 ms gives "1:02:05" with the hours
    // flag and "62:05" without it.
    const int32_t hours = withHours ? ms / kMillisecondsPerHour : 0;
    const int32_t minutes = (ms - hours * kMillisecondsPerHour) / kMillisecondsPerMinute;
    const int32_t seconds = (ms / 1000) % 60;
    const int32_t fraction = ms - (ms / 1000) * 1000;
    char text[64];
    if (hours != 0) {
        if (withMilliseconds)
            std::snprintf(text, sizeof text, withSeparators ? "%d:%02d:%02d.%03d" : "%d%02d%02d%03d", hours, minutes,
                          seconds, fraction);
        else
            std::snprintf(text, sizeof text, withSeparators ? "%d:%02d:%02d" : "%d%02d%02d", hours, minutes, seconds);
    } else if (withMilliseconds) {
        std::snprintf(text, sizeof text, withSeparators ? "%02d:%02d.%03d" : "%02d%02d%03d", minutes, seconds,
                      fraction);
    } else {
        std::snprintf(text, sizeof text, withSeparators ? "%02d:%02d" : "%02d%02d", minutes, seconds);
    }
    return text;
}

std::string FormatFrameTime(int32_t frames, uint32_t withMilliseconds, uint32_t withSeparators, uint32_t withHours) {
    return FormatTime(FramesToMilliseconds(frames), withMilliseconds, withSeparators, withHours);
}

std::string FormatGroupedNumber(int32_t number) {
    // 64 bits, so that the smallest i32 has a magnitude too.
    const int64_t value = number;
    char digits[24];
    const int32_t count =
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
    std::string text;
    // Room for the digits, the dots and a sign: the smallest number has 10 digits and needs 10 + 3
    // + 1 = 14 characters.
    text.reserve(size_t(count) + size_t(count) / 3 + 1);
    if (value < 0)
        text += '-';
    for (int32_t i = 0; i < count; ++i) {
        text += digits[i];
        // The digits still to come; a dot follows when they form whole groups. In 1234567 that is
        // after the 1 (6 left) and the 4 (3 left).
        const int32_t right = count - 1 - i;
        if (right > 0 && right % 3 == 0)
            text += '.';
    }
    return text;
}
