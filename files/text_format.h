#pragma once
#include <cstdint>
#include <string>

// Times and counts as the HUD, the score tables, the menus and the lobby
// show them.

// frames x 1000 / 60, truncated toward zero; held within the i32 range.
int32_t FramesToMilliseconds(int32_t frames);
// "%02d:%02d" (minutes, seconds) with ".%03d" milliseconds when asked; with
// the hours flag a whole hour leads ("%d:%02d:%02d") once there is one, and
// without it the minutes are not wrapped. Without separators the same digits
// follow each other, so the texts sort like the times.
std::string FormatTime(int32_t milliseconds, uint32_t withMilliseconds, uint32_t withSeparators, uint32_t withHours);
// FormatTime of the frames' milliseconds.
std::string FormatFrameTime(int32_t frames, uint32_t withMilliseconds, uint32_t withSeparators, uint32_t withHours);
// Decimal digits with "." between groups of three counted from the right:
// 1234567 gives "1.234.567", 0 gives "0"; a negative number keeps its sign.
std::string FormatGroupedNumber(int32_t number);
