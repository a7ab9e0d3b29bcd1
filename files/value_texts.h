#pragma once
#include <cstdint>
#include <string>

// Times and numbers as the HUD, the menus and the score tables show them.

// Milliseconds as a time: minutes and seconds ("%02d:%02d"), with hours in
// front when asked and not 0 ("%d:%02d:%02d"), with ".%03d" milliseconds when
// asked; without separators the same digits run together, so the texts sort
// like the times. Without the hours flag the minutes are not wrapped.
std::string FormatTime(int32_t milliseconds, uint32_t withMilliseconds, uint32_t withSeparators,
                       uint32_t withHours);
// frames x 1000 / 60, truncated toward zero.
int32_t FramesToMilliseconds(int32_t frames);
std::string FormatFrameTime(int32_t frames, uint32_t withMilliseconds, uint32_t withSeparators,
                            uint32_t withHours);
// The decimal digits with "." between groups of three, counted from the
// right: 1234567 "1.234.567", 999 "999", 0 "0"; a negative number keeps its sign.
std::string FormatGroupedNumber(int64_t value);
