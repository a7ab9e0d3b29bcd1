#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/audio/audio_device.h"

// The readers of the two sound file kinds, on a file already open. Every
// length comes from the file and is bounded by what the file holds.

// Samples taken with malloc, freed with the record.
struct SoundSamples {
    SoundSamples() = default;
    ~SoundSamples();
    SoundSamples(const SoundSamples&) = delete;
    SoundSamples& operator=(const SoundSamples&) = delete;
    // Frees what is held and takes size bytes; false when memory is short.
    bool Allocate(size_t size);

    AudioFormat format;       // as the file describes it
    uint8_t* bytes = nullptr;
    size_t size = 0;          // bytes held
};

enum class WaveReadResult {
    Read,          // format and samples as the file holds them (either may be empty)
    FormatError,   // not a RIFF "WAVE" file, or a "fmt " chunk above 18 bytes
    MemoryError,   // the samples could not be held
};

// RIFF wave: the 12-byte header, then chunks until none can be read; "fmt "
// and "data" ids in any letter case; the zero pad byte after a chunk of odd
// length is skipped where a writer put one, and not looked for otherwise.
// A data chunk claiming more than the file holds gives what it holds; a later
// data chunk replaces an earlier one.
WaveReadResult ReadWaveFile(FILE* file, SoundSamples& wave);

// Ogg Vorbis: the whole stream as 16-bit signed little-endian PCM with the
// channels and rate of its last link. Takes the file: it is closed in every
// case. False when the decoder refuses the file, its chained links differ in
// rate or channels (then *mixedLinks is set), or the decoded sound reaches
// limit bytes (it may have been cut off); a damaged stream gives what
// decoded before the damage.
bool DecodeOggFile(FILE* file, SoundSamples& sound, size_t limit, bool* mixedLinks = nullptr);
