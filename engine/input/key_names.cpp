/*
 * Turns key codes and pad codes into display names. Both lookups pick a constant string and copy
 * it through Fill into one shared buffer, whose address they return, so a result holds only until
 * the next call of either. Codes without a name get a fallback text rather than null.
 */
#include "engine/input/key_names.h"

#include <array>
#include <cstdio>

#include "engine/input/input_action.h"

char KeyNameBuffer[256];

namespace {

struct KeyName {
    uint32_t code;
    const char* name;
};

// Order is free, since GetKeyName places each entry by its code, and a name may serve two codes,
// as with 43 and 86. Each code must stay below 256: it indexes the table unchecked, and of two
// entries with the same code the later one would win.
constexpr KeyName kKeyNames[] = {
    {0, "UNDEFINED"}, {1, "ESC"},
    {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"}, {11, "0"},
    {12, "-"}, {13, "="}, {14, "BACKSPACE"}, {15, "TAB"},
    {16, "Q"}, {17, "W"}, {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"},
    {26, "["}, {27, "]"}, {28, "ENTER"}, {29, "L CTRL"},
    {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"},
    {39, ";"}, {40, "'"}, {41, "`"}, {42, "L SHIFT"}, {43, "\\"}, {86, "\\"},
    {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"},
    {51, ","}, {52, "."}, {53, "/"}, {54, "R SHIFT"}, {55, "* (NUM)"}, {56, "L ALT"}, {57, "SPACE"},
    {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"},
    {67, "F9"}, {68, "F10"},
    {71, "7 (NUM)"}, {72, "8 (NUM)"}, {73, "9 (NUM)"}, {74, "- (NUM)"}, {75, "4 (NUM)"}, {76, "5 (NUM)"},
    {77, "6 (NUM)"}, {78, "+ (NUM)"}, {79, "1 (NUM)"}, {80, "2 (NUM)"}, {81, "3 (NUM)"}, {82, "0 (NUM)"},
    {83, ". (NUM)"}, {179, ". (NUM)"},
    {87, "F11"}, {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"},
    {141, "= (NUM)"}, {145, "@"}, {146, ":"}, {147, "_"}, {156, "ENTER (NUM)"}, {157, "R CTRL"},
    {181, "/ (NUM)"}, {184, "R ALT"}, {197, "PAUSE"},
    {199, "HOME"}, {200, "UP"}, {201, "PG UP"}, {203, "LEFT"}, {205, "RIGHT"}, {207, "END"},
    {208, "DOWN"}, {209, "PG DOWN"}, {210, "INS"}, {211, "DEL"},
    {219, "WINDOWS"}, {220, "WINDOWS"}, {221, "MENU"},
};

// Pad codes 1..44 in order.
constexpr const char* kPadNames[kPadCodeCount] = {
    "A", "B", "X", "Y", "LB", "RB", "SELECT", "START", "LS IN", "RS IN",
    "BUTTON 11", "BUTTON 12", "BUTTON 13", "BUTTON 14", "BUTTON 15", "BUTTON 16",
    "LS RIGHT", "LS LEFT", "LS DOWN", "LS UP", "LT", "RT", "RS RIGHT", "RS LEFT", "RS DOWN", "RS UP",
    "AXIS Z2 +", "AXIS Z2 -",
    "AXIS X3 +", "AXIS X3 -", "AXIS Y3 +", "AXIS Y3 -", "AXIS Z3 +", "AXIS Z3 -",
    "AXIS X4 +", "AXIS X4 -", "AXIS Y4 +", "AXIS Y4 -", "AXIS Z4 +", "AXIS Z4 -",
    "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT",
};

const char* Fill(const char* name) {
    std::snprintf(KeyNameBuffer, sizeof KeyNameBuffer, "%s", name);
    return KeyNameBuffer;
}

}  // namespace

const char* GetKeyName(uint32_t code) {
    // Built once, on the first call. Slots without an entry stay null, so code 58 inside the table
    // and code 300 beyond it both come out as UNKNOWN.
    static const std::array<const char*, 256> table = [] {
        std::array<const char*, 256> names{};
        for (const KeyName& key : kKeyNames)
            names[key.code] = key.name;
        return names;
    }();
    const char* name = code < table.size() ? table[code] : nullptr;
    return Fill(name ? name : "UNKNOWN");
}

const char* GetPadButtonName(uint32_t code) {
    // Handled first because code 0 would pass the bound below, and code - 1 would wrap round to a
    // huge index.
    if (code == 0)
        return Fill("UNDEFINED");
    // Above the table the name is empty rather than whatever the buffer held.
    return Fill(code <= kPadCodeCount ? kPadNames[code - 1] : "");
}
