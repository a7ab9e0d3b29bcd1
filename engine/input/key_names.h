#pragma once
#include <cstdint>

// The one buffer both name functions fill; the next call overwrites it.
extern char KeyNameBuffer[256];

// Display name of a key code: "ENTER", "L SHIFT", "ENTER (NUM)"; "UNDEFINED"
// for 0 and "UNKNOWN" for codes without a name (every code from 222 on).
const char* GetKeyName(uint32_t code);
// Display name of a pad code 1..44: "A", "LS UP", "D-PAD RIGHT"; "UNDEFINED"
// for 0 and an empty name above 44.
const char* GetPadButtonName(uint32_t code);
