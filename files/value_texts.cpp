/*
 * Builds the short texts shown for times, numbers, controls and music, and packs and unpacks the
 * level identity text. Frame times pass through FramesToMilliseconds into FormatTime.
 * BuildLevelIdString and ParseLevelIdString must agree on one layout, so a change to either needs
 * the same change in the other. ReplaceControlHints sends the two movement words to MoveHint and
 * looks the other words up in a table, preferring a bound pad control and falling back to the
 * keyboard. The functions hold no state of their own; bindings are read from the input object on
 * each call.
 */
#include "files/value_texts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "engine/input/input.h"
#include "engine/input/key_names.h"
#include "game/music_tracks.h"

namespace {

constexpr int64_t kMillisecondsPerHour = 3600000;
constexpr int64_t kMillisecondsPerMinute = 60000;

}  // namespace

std::string FormatTime(int32_t milliseconds, uint32_t withMilliseconds, uint32_t withSeparators,
                       uint32_t withHours) {
    // 64 bits: the sums below stay exact for every 32-bit input.
    const int64_t ms = milliseconds;
    // With the hours flag 5,025,678 ms splits into 1, 23, 45 and 678, giving "1:23:45.678";
    // without it hours stay 0 and the minutes become 83.
    const int64_t hours = withHours ? ms / kMillisecondsPerHour : 0;
    const int64_t minutes = (ms - hours * kMillisecondsPerHour) / kMillisecondsPerMinute;
    // Taken from the full time, not from what the minutes leave: whole hours and minutes are
    // multiples of 60 seconds, so the remainder is the same.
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

int32_t FramesToMilliseconds(int32_t frames) {
    // Held within the i32 range: beyond 2,147,483 frames the product would not fit.
    const int64_t milliseconds = int64_t(frames) * 1000 / 60;
    // The clamp must come before the cast, since the quotient itself leaves the 32-bit range from
    // 128,849,019 frames on.
    return int32_t(std::clamp<int64_t>(milliseconds, INT32_MIN, INT32_MAX));
}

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
        // The digits still to come. For 1234 it is 3 after the 1, which gives "1.234"; the test
        // for more than 0 keeps a dot from ending the text.
        const int right = length - 1 - i;
        if (right > 0 && right % 3 == 0)
            text.push_back('.');
    }
    return text;
}

std::string BuildLevelIdString(std::string_view first, std::string_view second, uint32_t number) {
    char length[8];
    char checksum[16];
    // The cap keeps the length field at four digits, which is the width the parser reads. "abc",
    // "Level" and 255 give "0003abcLevel000000ff".
    std::snprintf(length, sizeof length, "%04d", int(std::min<size_t>(first.size(), 9999)));
    std::snprintf(checksum, sizeof checksum, "%08x", unsigned(number));
    return std::string(length).append(first).append(second).append(checksum);
}

bool ParseLevelIdString(std::string_view text, std::string* first, std::string* second, uint32_t* number) {
    // The outputs are emptied before text is read, so text must not be a view into either output
    // string. They are filled only after the last check, which keeps them empty on each failure.
    if (first)
        first->clear();
    if (second)
        second->clear();
    if (number)
        *number = 0;
    constexpr size_t kFrame = 12;  // the length field and the number
    if (text.size() < kFrame)
        return false;
    // In "0003abcLevel000000ff" the length is 3; of the 20 characters 12 are frame, so 8 remain
    // and the second text gets 5.
    size_t length = 0;
    for (size_t i = 0; i < 4; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        length = length * 10 + size_t(text[i] - '0');
    }
    // The order matters with unsigned sizes: the frame check above keeps the first subtraction
    // from wrapping, and the first test here does the same for the last one.
    if (length > text.size() - kFrame || length > kLevelIdFirstMax || text.size() - kFrame - length > kLevelIdSecondMax)
        return false;
    uint32_t value = 0;
    for (char c : text.substr(text.size() - 8)) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        // Eight digits of four bits fill the 32 bits exactly, so no digit is shifted out.
        value = value << 4 | digit;
    }
    if (first)
        first->assign(text.substr(4, length));
    if (second)
        second->assign(text.substr(4 + length, text.size() - kFrame - length));
    if (number)
        *number = value;
    return true;
}

namespace {

// Both suffixes begin with a space because WithSuffix appends them directly to the name.
constexpr const char* kKeyboardSuffix = " on your keyboard";
constexpr const char* kPadSuffix = " on your gamepad";

// Key codes of the keyboard hints.
constexpr uint32_t kKeyEnter = 28;
// The order has no meaning here; the codes are only searched and counted.
constexpr uint32_t kArrowKeys[4] = {200, 205, 208, 203};

// The bound code of the action; 0 when unbound or there is no such action.
uint32_t BoundCode(const CInput* input, uint32_t action) {
    // A missing input object counts as unbound too, so the hint functions still give their
    // fallback texts without one.
    const CInputAction* found = input ? input->FindAction(action) : nullptr;
    return found ? found->boundCode : 0;
}

std::string WithSuffix(std::string text, bool shortForm, const char* suffix) {
    return shortForm ? text : text.append(suffix);
}

// "up, left, down and right" from codes given as right, left, up, down.
std::string JoinDirections(const uint32_t (&codes)[4], const char* (*name)(uint32_t)) {
    // Puts the codes into reading order; callers must fill their arrays as right, left, up, down
    // or the names come out swapped.
    const uint32_t order[4] = {codes[2], codes[1], codes[3], codes[0]};
    std::string text;
    for (int i = 0; i < 4; i++) {
        text += i == 0 ? "" : i == 3 ? " and " : ", ";
        text += name(order[i]);
    }
    return text;
}

// Pad sticks and the D-pad: four codes all within one group's range.
const char* PadGroupName(const uint32_t (&codes)[4], bool shortForm) {
    static const struct {
        uint32_t low, high;
        const char* name;
        const char* shortName;
    } groups[] = {
        {17, 20, "the left stick", "LS"}, {23, 26, "the right stick", "RS"}, {29, 32, "Stick 3", "Stick 3"},
        {35, 38, "Stick 4", "Stick 4"},   {41, 44, "the D-Pad", "D-PAD"},
    };
    for (const auto& group : groups) {
        // The ranges include both ends, and the order within a group is not looked at. Codes 17 to
        // 20 give the left stick, while 17, 18, 19 and 41 match no group and the caller lists the
        // four names instead.
        bool all = true;
        for (uint32_t code : codes)
            all = all && code >= group.low && code <= group.high;
        if (all)
            return shortForm ? group.shortName : group.name;
    }
    return nullptr;
}

// Tries the pad first, then the keyboard. A pad with even one direction unbound is passed over, so
// the hint never mixes devices.
std::string MoveHint(const CInput* input, bool menu, bool padActive, bool shortForm) {
    uint32_t codes[4];
    if (padActive) {
        // Right, left, up, down, as JoinDirections expects; the keyboard list further down keeps
        // the same order.
        const uint32_t actions[4] = {menu ? 16u : 5u, menu ? 18u : 7u, menu ? 15u : 1u, menu ? 17u : 3u};
        bool allBound = true;
        // The assignment stands left of the && so that each code is fetched even after an unbound
        // one.
        for (int i = 0; i < 4; i++)
            allBound = (codes[i] = BoundCode(input, actions[i])) != 0 && allBound;
        if (allBound) {
            const char* group = PadGroupName(codes, shortForm);
            return WithSuffix(group ? group : JoinDirections(codes, GetPadButtonName), shortForm, kPadSuffix);
        }
    }
    // Menu movement on the keyboard is a fixed text; no key binding is consulted for it.
    if (menu)
        return shortForm ? "ARROW KEYS" : "the arrow keys on your keyboard";
    const uint32_t actions[4] = {4, 6, 0, 2};
    bool allArrows = true;
    for (int i = 0; i < 4; i++) {
        codes[i] = BoundCode(input, actions[i]);
        // One unbound key is enough for the generic text, which is the same in the short and the
        // long form and names no device.
        if (codes[i] == 0)
            return "Up, Down, Left and Right";
        allArrows = allArrows && std::find(std::begin(kArrowKeys), std::end(kArrowKeys), codes[i]) != std::end(kArrowKeys);
    }
    // Each arrow once, in any arrangement.
    for (uint32_t arrow : kArrowKeys)
        allArrows = allArrows && std::count(std::begin(codes), std::end(codes), arrow) == 1;
    // Four codes with a repeated arrow, such as 200, 200, 208 and 203, fail the count above and
    // are listed by name instead.
    if (allArrows)
        return shortForm ? "ARROW KEYS" : "the arrow keys on your keyboard";
    return WithSuffix(JoinDirections(codes, GetKeyName), shortForm, kKeyboardSuffix);
}

}  // namespace

std::string ReplaceControlHints(const CInput* input, std::string_view word, bool shortForm) {
    const bool padActive = input && input->openPadCount > 0;
    if (word == "move" || word == "moveMenu")
        return MoveHint(input, word == "moveMenu", padActive, shortForm);
    static const struct {
        const char* word;
        uint32_t padAction;
        uint32_t keyAction;  // 0: a fixed key
        uint32_t fixedKey;
        const char* unbound;
    } controls[] = {
        {"shoot", 9, 8, 0, "Shoot"},
        {"dash", 11, 10, 0, "Dash"},
        {"menuOk", 13, 0, kKeyEnter, ""},
        {"menuBack", 14, 0, kKeyEscape, ""},
    };
    for (const auto& control : controls) {
        if (word != control.word)
            continue;
        // Code 0 stands for both "no pad in use" and "not bound on the pad"; either way the
        // keyboard answer below is used.
        const uint32_t padCode = padActive ? BoundCode(input, control.padAction) : 0;
        if (padCode != 0)
            return WithSuffix(GetPadButtonName(padCode), shortForm, kPadSuffix);
        const uint32_t key = control.keyAction ? BoundCode(input, control.keyAction) : control.fixedKey;
        // Only a row with a key action can be unbound in practice of the table's Enter row; the
        // fallback word is returned without a device suffix, in the long form too.
        if (key == 0)
            return control.unbound;
        return WithSuffix(GetKeyName(key), shortForm, kKeyboardSuffix);
    }
    return std::string();
}

namespace {

// The synthesised soundtrack's credits: the game's own, one for every track.
constexpr const char* kMusicAuthor = "Kelto Pardovel sound team";
constexpr const char* kMusicShopLine = "Synthesised for Kelto Pardovel; the soundtrack comes with the game";
// Entry 0 is a filler that lets the index be used directly; GetMusicTransitionName answers for 1
// to 4 only.
constexpr const char* kTransitionNames[5] = {"", "Hard", "Fade Out, Hard In", "Crossfade", "Fade Out, Fade In"};

}  // namespace

std::string GetMusicTrackName(int32_t index) {
    // The upper bound is included because entry 0 is a title as well, so the title table needs
    // kMusicSongCount + 1 entries.
    return index >= 0 && index <= kMusicSongCount ? kMusicTrackTitles[index] : "";
}

// Starts at 1, unlike the titles: track 0 has a name but no author.
std::string GetMusicAuthorName(int32_t index) { return index >= 1 && index <= kMusicSongCount ? kMusicAuthor : ""; }

std::string GetMusicShopAddress() { return kMusicShopLine; }

std::string GetMusicTransitionName(int32_t index) { return index >= 1 && index <= 4 ? kTransitionNames[index] : ""; }
