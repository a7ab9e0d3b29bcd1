/*
 * Pins the display names of key and pad codes with tables taken from the ends and gaps of the code
 * ranges, then checks that both functions answer in one shared buffer. Since the next call
 * overwrites that text, a caller has to use or copy a name before asking for another.
 */
#include "engine/input/key_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(KeyNames, KeyCodes) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // Code 0 is UNDEFINED, while gaps such as 58 and codes past 255 are UNKNOWN. Two codes may
    // share a name, as 43 and 86 do.
    const Case cases[] = {
        {0, "UNDEFINED"},     {1, "ESC"},         {2, "1"},           {11, "0"},
        {14, "BACKSPACE"},    {16, "Q"},          {28, "ENTER"},      {29, "L CTRL"},
        {38, "L"},            {41, "`"},          {42, "L SHIFT"},    {43, "\\"},
        {86, "\\"},           {50, "M"},          {54, "R SHIFT"},    {55, "* (NUM)"},
        {56, "L ALT"},        {57, "SPACE"},      {58, "UNKNOWN"},    {59, "F1"},
        {68, "F10"},          {69, "UNKNOWN"},    {71, "7 (NUM)"},    {83, ". (NUM)"},
        {179, ". (NUM)"},     {87, "F11"},        {102, "F15"},       {141, "= (NUM)"},
        {145, "@"},           {147, "_"},         {156, "ENTER (NUM)"}, {157, "R CTRL"},
        {181, "/ (NUM)"},     {184, "R ALT"},     {197, "PAUSE"},     {199, "HOME"},
        {200, "UP"},          {201, "PG UP"},     {203, "LEFT"},      {205, "RIGHT"},
        {207, "END"},         {208, "DOWN"},      {209, "PG DOWN"},   {210, "INS"},
        {211, "DEL"},         {219, "WINDOWS"},   {220, "WINDOWS"},   {221, "MENU"},
        {222, "UNKNOWN"},     {255, "UNKNOWN"},   {256, "UNKNOWN"},   {0xFFFFFFFFu, "UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetKeyName(c.code), c.name) << c.code;
}

TEST(KeyNames, PadCodes) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // A button without a name of its own falls back to its number, as 11 does. Axis halves fill 17
    // to 40 and the D-pad 41 to 44.
    const Case cases[] = {
        {0, "UNDEFINED"},  {1, "A"},          {4, "Y"},          {7, "SELECT"},      {9, "LS IN"},
        {11, "BUTTON 11"}, {16, "BUTTON 16"}, {17, "LS RIGHT"},  {20, "LS UP"},      {21, "LT"},
        {22, "RT"},        {26, "RS UP"},     {28, "AXIS Z2 -"}, {29, "AXIS X3 +"},  {40, "AXIS Z4 -"},
        {41, "D-PAD UP"},  {44, "D-PAD RIGHT"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetPadButtonName(c.code), c.name) << c.code;
}

TEST(KeyNames, BothFillTheSharedBufferAndPadCodesAbove44AreNamedEmpty) {
    const char* name = GetKeyName(28);
    // Compares addresses, not text.
    EXPECT_EQ(name, KeyNameBuffer);
    EXPECT_EQ(GetPadButtonName(41), KeyNameBuffer);
    // The buffer still holds "D-PAD UP" at this point, so a code out of range has to empty it.
    EXPECT_STREQ(GetPadButtonName(45), "") << "not the name of the call before";
    EXPECT_STREQ(GetPadButtonName(1000), "");
}
