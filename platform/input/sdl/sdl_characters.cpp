/*
 * Filters one SDL event into Latin-1 bytes: a key press can give a single control code, text input
 * is converted and stripped of control codes, and other events give nothing.
 */
#include "platform/input/sdl/sdl_characters.h"

#include <SDL.h>

#include "platform/input/latin1_text.h"

int32_t SdlEventCharacters(const SDL_Event& event, uint8_t* out, int32_t max) {
    if (max <= 0)
        return 0;
    if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.scancode != SDL_SCANCODE_BACKSPACE)
            return 0;
        out[0] = (event.key.keysym.mod & KMOD_CTRL) ? 127 : 8;
        return 1;
    }
    if (event.type != SDL_TEXTINPUT)
        return 0;
    uint8_t text[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const int32_t count = Utf8ToLatin1(event.text.text, text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    int32_t written = 0;
    // max counts kept characters, so the skipped ones take no room in out.
    for (int32_t i = 0; i < count && written < max; ++i) {
        // Control codes come only from key presses, never as typed text.
        if (text[i] < 32 || (text[i] >= 127 && text[i] < 160))
            continue;
        out[written++] = text[i];
    }
    return written;
}
