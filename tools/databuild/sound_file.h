#pragma once
#include <cstdint>
#include <vector>

// Writes RIFF wave files of 16-bit PCM samples with a 16-byte "fmt " chunk,
// the form the game's sound reader takes.
std::vector<uint8_t> EncodeWav(int32_t samplesPerSecond, int32_t channels, const std::vector<int16_t>& samples);
