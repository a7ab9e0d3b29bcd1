#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

// The identity text of a level in the lobby data: "%04d%s%s%08x" (the first
// text's length, the first text, the second, the number).
std::string BuildLevelIdString(std::string_view first, std::string_view second, uint32_t number);
constexpr size_t kLevelIdFirstMax = 255;   // characters of the first text (a sequence's identity)
constexpr size_t kLevelIdSecondMax = 31;   // characters of the second (a level name)
// Splits an identity text, which comes from other players: false (outputs
// empty) unless it is four decimal digits of a length that fits, texts
// within their limits and eight hexadecimal digits.
bool ParseLevelIdString(std::string_view text, std::string* first, std::string* second, uint32_t* number);

class CInput;
// The text that names what the player presses for a control word ("shoot",
// "dash", "menuOk", "menuBack", "move", "moveMenu"): the bound pad controls
// while a pad is the current device, else the keys, with " on your
// gamepad" or " on your keyboard" unless shortForm; "" for any other word.
std::string ReplaceControlHints(const CInput* input, std::string_view word, bool shortForm);

// The music labels of the track details: names of tracks 0 ("None") to 10,
// their authors (1 to 10), the credits' shop line and the transition names
// (1 to 4); "" for any other index.
std::string GetMusicTrackName(int32_t index);
std::string GetMusicAuthorName(int32_t index);
std::string GetMusicShopAddress();
std::string GetMusicTransitionName(int32_t index);
