#pragma once
#include <cstdint>
#include <vector>

// Encodes interleaved 16-bit PCM as an Ogg Vorbis file (variable bit rate of
// the quality, -0.1 to 1.0), the form the game's music reader takes. The same
// samples give the same bytes on every run. Empty when the encoder refuses.
// Files joined one after the other make a chained stream when their serial
// numbers differ.
std::vector<uint8_t> EncodeOggVorbis(int32_t samplesPerSecond, int32_t channels, const std::vector<int16_t>& samples,
                                     float quality, int32_t serialNumber = 0);
