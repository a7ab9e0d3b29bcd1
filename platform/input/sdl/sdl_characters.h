#pragma once
#include <cstdint>

union SDL_Event;

// The characters an SDL event types, as the engine's text fields take them:
// the Latin-1 characters of text input, and from key presses (repeats
// included) 8 for BACKSPACE and 127 for CTRL+BACKSPACE. Answers how many were
// written to out, at most max.
int32_t SdlEventCharacters(const SDL_Event& event, uint8_t* out, int32_t max);
