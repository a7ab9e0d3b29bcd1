/*
 * Builds a complete wave file in memory as little-endian bytes: Put writes the numbers, PutTag the
 * four-letter names, and EncodeWav calls them in the order the header requires.
 */
#include "tools/databuild/sound_file.h"

#include <cstring>

namespace {

void Put(std::vector<uint8_t>& file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        file.push_back(uint8_t(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& file, const char* tag) {
    for (int i = 0; i < 4; ++i)
        file.push_back(uint8_t(tag[i]));
}

}  // namespace

std::vector<uint8_t> EncodeWav(int32_t samplesPerSecond, int32_t channels, const std::vector<int16_t>& samples) {
    const uint32_t dataLength = uint32_t(samples.size() * 2);
    const uint32_t blockAlign = uint32_t(channels) * 2;
    std::vector<uint8_t> file;
    PutTag(file, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 36 bytes of tags and fields plus the
    // samples, so 100 samples give 236.
    Put(file, 4 + 8 + 16 + 8 + dataLength, 4);
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    Put(file, 16, 4);
    Put(file, 1, 2);  // PCM
    Put(file, uint32_t(channels), 2);
    Put(file, uint32_t(samplesPerSecond), 4);
    Put(file, uint32_t(samplesPerSecond) * blockAlign, 4);
    Put(file, blockAlign, 2);
    Put(file, 16, 2);
    PutTag(file, "data");
    Put(file, dataLength, 4);
    for (int16_t sample : samples)
        Put(file, uint16_t(sample), 2);
    return file;
}
