// Sound files: whatever the bytes, the wave reader and the Ogg Vorbis decoder
// answer without reading or writing outside what they hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/sound/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    void* bytes = const_cast<uint8_t*>(data);
    if (FILE* file = fmemopen(bytes, size, "rb")) {
        SoundSamples wave;
        ReadWaveFile(file, wave);
        std::fclose(file);
    }
    if (FILE* file = fmemopen(bytes, size, "rb")) {
        SoundSamples pcm;
        DecodeOggFile(file, pcm, size_t(16) << 20);
    }
    return 0;
}
