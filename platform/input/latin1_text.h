#pragma once
#include <cstdint>

// The engine's text fields hold one byte per character, Latin-1. Typed text
// arrives as UTF-8 and is narrowed here, in one place.

// Writes the Latin-1 codes of a UTF-8 text to out, at most max of them, and
// answers how many were written. Characters above 255 and malformed or
// overlong sequences are dropped (an overlong form could smuggle in control
// codes). allLatin1, when given, tells whether nothing was dropped.
int32_t Utf8ToLatin1(const char* text, uint8_t* out, int32_t max, bool* allLatin1 = nullptr);
