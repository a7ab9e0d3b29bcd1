#include "files/value_texts.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr int64_t kMillisecondsPerHour = 3600000;
constexpr int64_t kMillisecondsPerMinute = 60000;

}  // namespace

std::string FormatTime(int32_t milliseconds, uint32_t withMilliseconds, uint32_t withSeparators,
                       uint32_t withHours) {
    // 64 bits: the sums below stay exact for every 32-bit input.
    const int64_t ms = milliseconds;
    const int64_t hours = withHours ? ms / kMillisecondsPerHour : 0;
    const int64_t minutes = (ms - hours * kMillisecondsPerHour) / kMillisecondsPerMinute;
    const int64_t seconds = (ms / 1000) % 60;
    const int64_t fraction = ms - (ms / 1000) * 1000;
    char text[64];
    const int64_t h = hours, m = minutes, s = seconds, f = fraction;
    if (hours != 0 && withMilliseconds)
        std::snprintf(text, sizeof text,
                      withSeparators ? "%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64
                                     : "%" PRId64 "%02" PRId64 "%02" PRId64 "%03" PRId64,
                      h, m, s, f);
    else if (hours != 0)
        std::snprintf(text, sizeof text,
                      withSeparators ? "%" PRId64 ":%02" PRId64 ":%02" PRId64 : "%" PRId64 "%02" PRId64 "%02" PRId64,
                      h, m, s);
    else if (withMilliseconds)
        std::snprintf(text, sizeof text,
                      withSeparators ? "%02" PRId64 ":%02" PRId64 ".%03" PRId64 : "%02" PRId64 "%02" PRId64 "%03" PRId64,
                      m, s, f);
    else
        std::snprintf(text, sizeof text, withSeparators ? "%02" PRId64 ":%02" PRId64 : "%02" PRId64 "%02" PRId64, m,
                      s);
    return text;
}

int32_t FramesToMilliseconds(int32_t frames) { return int32_t(int64_t(frames) * 1000 / 60); }

std::string FormatFrameTime(int32_t frames, uint32_t withMilliseconds, uint32_t withSeparators,
                            uint32_t withHours) {
    return FormatTime(FramesToMilliseconds(frames), withMilliseconds, withSeparators, withHours);
}

std::string FormatGroupedNumber(int64_t value) {
    char digits[32];
    // The magnitude as unsigned: the most negative value has no positive twin.
    const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    const int length = std::snprintf(digits, sizeof digits, "%" PRIu64, magnitude);
    std::string text;
    if (value < 0)
        text.push_back('-');
    for (int i = 0; i < length; ++i) {
        text.push_back(digits[i]);
        const int right = length - 1 - i;
        if (right > 0 && right % 3 == 0)
            text.push_back('.');
    }
    return text;
}
