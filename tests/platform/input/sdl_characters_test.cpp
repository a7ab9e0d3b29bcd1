/*
 * Feeds hand-made SDL events to SdlEventCharacters and compares the bytes it writes. Two helpers
 * build zeroed text and key events, and Characters wraps the call, so an event that types nothing
 * compares as an empty vector.
 */
#include "platform/input/sdl/sdl_characters.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Characters(const SDL_Event& event) {
    uint8_t out[32];
    const int32_t count = SdlEventCharacters(event, out, 32);
    return std::vector<uint8_t>(out, out + count);
}

SDL_Event Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the field holds; the event was zeroed, so the text stays
    // terminated even when cut.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

SDL_Event Key(SDL_Scancode scancode, uint16_t mod, uint8_t repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

}  // namespace

TEST(SdlCharacters, TypedTextAndTheTwoEditingKeys) {
    EXPECT_EQ(Characters(Text("hi")), (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(Characters(Text("\xC3\xA4\xE2\x82\xAC")), (std::vector<uint8_t>{0xE4})) << "Latin-1 only";
    // C2 85 decodes to 0x85, which fits in one byte but is a control code, so the Latin-1 range
    // alone does not let a character through.
    EXPECT_EQ(Characters(Text("\t\x7F" "a\xC2\x85")), (std::vector<uint8_t>{'a'})) << "no control codes as text";
    EXPECT_EQ(Characters(Key(SDL_SCANCODE_BACKSPACE, 0)), (std::vector<uint8_t>{8}));
    EXPECT_EQ(Characters(Key(SDL_SCANCODE_BACKSPACE, 0, 1)), (std::vector<uint8_t>{8})) << "repeats delete too";
    EXPECT_EQ(Characters(Key(SDL_SCANCODE_BACKSPACE, KMOD_LCTRL)), (std::vector<uint8_t>{127}));
    EXPECT_EQ(Characters(Key(SDL_SCANCODE_BACKSPACE, KMOD_RCTRL)), (std::vector<uint8_t>{127}));
    EXPECT_TRUE(Characters(Key(SDL_SCANCODE_RETURN, 0)).empty()) << "ENTER is read as a key, not a character";
    EXPECT_TRUE(Characters(Key(SDL_SCANCODE_A, 0)).empty()) << "letters come as text";
    SDL_Event up = Key(SDL_SCANCODE_BACKSPACE, 0);
    up.type = SDL_KEYUP;
    EXPECT_TRUE(Characters(up).empty());
}
