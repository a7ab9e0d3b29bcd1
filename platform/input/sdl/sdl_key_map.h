#pragma once
#include <cstdint>

// The one table between SDL scancodes (physical key positions) and the
// engine's key numbering (see platform/input/input_device.h).

// The engine key code of an SDL scancode; 0 for a key the engine does not number.
uint8_t SdlScancodeToKeyCode(int32_t scancode);
// The SDL scancode that the key code is read from; 0 (unknown) when none.
int32_t KeyCodeToSdlScancode(uint8_t code);

struct SdlKeyPair {
    int32_t scancode;   // SDL_Scancode
    uint8_t code;       // engine key code
};
// Every pair of the table, for loops over the keys that are read.
const SdlKeyPair* SdlKeyPairs(int32_t& count);
