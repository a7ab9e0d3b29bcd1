/*
 * Holds the key table to its rules from both ends. The first test looks up chosen keys by scancode
 * and by code, and the second walks the whole table for duplicates and asks for keys and codes
 * that have no entry.
 */
#include "platform/input/sdl/sdl_key_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

TEST(SdlKeyMap, KeysLandOnTheEngineNumbering) {
    struct Case {
        SDL_Scancode scancode;
        uint8_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},      {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_U, 22},        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44},        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_LALT, 56},      {SDL_SCANCODE_SPACE, 57},    {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_NONUSBACKSLASH, 86},
        {SDL_SCANCODE_F12, 88},       {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 184},   {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UP, 200},      {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_END, 207},
        {SDL_SCANCODE_DOWN, 208},     {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_LGUI, 219},    {SDL_SCANCODE_APPLICATION, 221},
    };
    for (const Case& c : cases) {
        // Each pair is looked up both ways, so an entry that works in one direction only fails
        // here.
        EXPECT_EQ(SdlScancodeToKeyCode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(KeyCodeToSdlScancode(c.code), c.scancode) << int(c.code);
    }
}

TEST(SdlKeyMap, OneKeyPerCodeAndUnmappedKeysGiveZero) {
    int32_t count = 0;
    const SdlKeyPair* pairs = SdlKeyPairs(count);
    std::set<int32_t> scancodes;
    std::set<uint8_t> codes;
    for (int32_t i = 0; i < count; ++i) {
        // Zero is the answer for a key without a code, so a table entry using it would look
        // unmapped.
        EXPECT_NE(pairs[i].code, 0);
        // insert gives false in second when the value is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(scancodes.insert(pairs[i].scancode).second) << "scancode twice: " << pairs[i].scancode;
        EXPECT_TRUE(codes.insert(pairs[i].code).second) << "code twice: " << int(pairs[i].code);
    }
    EXPECT_EQ(SdlScancodeToKeyCode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(SdlScancodeToKeyCode(SDL_SCANCODE_F24), 0);
    // One below the first scancode and, next, one past the last: the lookup must check its range
    // on both sides before using the number as an index.
    EXPECT_EQ(SdlScancodeToKeyCode(-1), 0);
    EXPECT_EQ(SdlScancodeToKeyCode(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(KeyCodeToSdlScancode(89), 0) << "no key has that code";
}
