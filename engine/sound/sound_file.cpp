#include "engine/sound/sound_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/core/little_endian.h"

namespace {

constexpr uint32_t kWaveFormatChunkMax = 18;  // bytes of the format record
constexpr int kOggReadChunk = 65536;          // bytes asked of the decoder per read
constexpr int kOggHolesMax = 64;              // gaps in a row before a stream counts as broken

uint16_t ReadLittleU16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

AudioFormat ParseFormat(const uint8_t (&record)[kWaveFormatChunkMax]) {
    AudioFormat format;
    format.formatTag = ReadLittleU16(record + 0);
    format.channels = ReadLittleU16(record + 2);
    format.samplesPerSecond = ReadLittleU32(record + 4);
    format.averageBytesPerSecond = ReadLittleU32(record + 8);
    format.blockAlign = ReadLittleU16(record + 12);
    format.bitsPerSample = ReadLittleU16(record + 14);
    format.extraSize = ReadLittleU16(record + 16);
    return format;
}

bool IsTag(const uint8_t* bytes, const char* tag) {
    return strncasecmp(reinterpret_cast<const char*>(bytes), tag, 4) == 0;
}

}  // namespace

SoundSamples::~SoundSamples() { std::free(bytes); }

bool SoundSamples::Allocate(size_t length) {
    std::free(bytes);
    size = 0;
    bytes = static_cast<uint8_t*>(std::malloc(std::max<size_t>(length, 1)));
    if (!bytes)
        return false;
    size = length;
    return true;
}

WaveReadResult ReadWaveFile(FILE* file, SoundSamples& wave) {
    std::fseek(file, 0, SEEK_END);
    const long fileSize = std::ftell(file);
    std::rewind(file);

    uint8_t header[12];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || !IsTag(header, "RIFF") ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return WaveReadResult::FormatError;

    uint8_t chunk[8];
    while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
        const uint32_t length = ReadLittleU32(chunk + 4);
        if (IsTag(chunk, "fmt ")) {
            if (length > kWaveFormatChunkMax)
                return WaveReadResult::FormatError;
            uint8_t record[kWaveFormatChunkMax] = {};
            // A format cut short by the end of the file describes nothing.
            if (std::fread(record, 1, length, file) != length)
                std::memset(record, 0, sizeof record);
            wave.format = ParseFormat(record);
        } else if (IsTag(chunk, "data")) {
            const long at = std::ftell(file);
            const size_t left = at < 0 || fileSize < at ? 0 : size_t(fileSize - at);
            if (!wave.Allocate(std::min<size_t>(length, left)))
                return WaveReadResult::MemoryError;
            // Sized to what was read, so no sample is left unwritten.
            wave.size = std::fread(wave.bytes, 1, wave.size, file);
        } else if (std::fseek(file, long(length), SEEK_CUR) != 0) {
            break;
        }
        // A chunk of odd length is followed by a zero pad byte. Some writers
        // leave it out; a chunk id never starts with a zero, so only a zero
        // is taken for the pad.
        if (length % 2 == 1) {
            const int next = std::fgetc(file);
            if (next != 0 && next != EOF)
                std::ungetc(next, file);
        }
    }
    return WaveReadResult::Read;
}

bool DecodeOggFile(FILE* file, SoundSamples& sound, size_t limit, bool* mixedLinks) {
    OggVorbis_File decoder;
    if (ov_open(file, &decoder, nullptr, 0) != 0) {
        // A refused stream stays the caller's to close.
        std::fclose(file);
        return false;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    if (!info || limit == 0) {
        ov_clear(&decoder);
        return false;
    }
    // Chained links that differ in rate or channels cannot share one buffer
    // format; played as one they would run at the wrong speed.
    for (long link = 1; link < ov_streams(&decoder); ++link) {
        const vorbis_info* other = ov_info(&decoder, int(link));
        if (!other || other->rate != info->rate || other->channels != info->channels) {
            ov_clear(&decoder);
            if (mixedLinks)
                *mixedLinks = true;
            return false;
        }
    }
    sound.format = AudioFormat();
    sound.format.formatTag = kAudioFormatPcm;
    sound.format.channels = uint16_t(info->channels);
    sound.format.samplesPerSecond = uint32_t(info->rate);
    sound.format.bitsPerSample = 16;
    sound.format.blockAlign = uint16_t(sound.format.channels * 2);
    sound.format.averageBytesPerSecond = sound.format.blockAlign * sound.format.samplesPerSecond;

    // The stream's stated length only sizes the first guess; the decoded
    // bytes decide.
    const ogg_int64_t frames = ov_pcm_total(&decoder, -1);
    const uint64_t expected = frames > 0 ? uint64_t(frames) * uint64_t(info->channels) * 2 : 0;
    size_t capacity = size_t(std::clamp<uint64_t>(expected + kOggReadChunk, 1, limit));
    bool complete = sound.Allocate(capacity);
    size_t length = 0;
    int holes = 0;
    while (complete) {
        if (length == capacity) {
            const size_t grown = std::min(capacity * 2, limit);
            uint8_t* larger = grown > capacity ? static_cast<uint8_t*>(std::realloc(sound.bytes, grown)) : nullptr;
            if (!larger) {
                complete = false;
                break;
            }
            sound.bytes = larger;
            capacity = grown;
        }
        int section = 0;
        const int want = int(std::min<size_t>(capacity - length, kOggReadChunk));
        const long got = ov_read(&decoder, reinterpret_cast<char*>(sound.bytes + length), want, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got == OV_HOLE && ++holes <= kOggHolesMax)
            continue;
        if (got < 0)
            break;
        holes = 0;
        length += size_t(got);
    }
    ov_clear(&decoder);
    sound.size = length;
    // What reaches the limit may have been cut off.
    return complete && length < limit;
}
