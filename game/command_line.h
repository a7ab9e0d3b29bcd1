#pragma once
#include <cstdint>

// The lobby to join from the command line: the decimal digits right after the
// first "+connect_lobby " (with its blank), up to the first other character.
// 0 when the option is missing, has no digits, or its number does not fit in
// 64 bits.
uint64_t ParseConnectLobby(const char* commandLine);
