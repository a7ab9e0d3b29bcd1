#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/little_endian.h"

// What the two container formats (the resource container and container
// files) share. Both scramble their stored bytes additively: within one block
// the byte at position p is stored as
//   plain + key[p % 10] + key[(p / 10) % 10] + key[(p / 100) % 10]   (mod 256)
// so the added sum repeats every 1000 positions. Each format scrambles its own
// blocks (name fields, offset and size words, data blocks) from position 0.
constexpr size_t kScrambleKeyLength = 10;

void ScrambleBlock(const uint8_t (&key)[kScrambleKeyLength], uint8_t* bytes, size_t length);
void UnscrambleBlock(const uint8_t (&key)[kScrambleKeyLength], uint8_t* bytes, size_t length);

