#include "engine/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/core/little_endian.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/sound/sound_device.h"
#include "engine/sound/sound_placement.h"
#include "platform/os/system.h"

namespace {

constexpr uint32_t kWaveBufferFlags = kAudioDeferredLocation | kAudioGlobalFocus | kAudioCtrlVolume | kAudioCtrlPan;
constexpr uint32_t kOggBufferFlags = kWaveBufferFlags | kAudioCtrlFrequency;
constexpr uint32_t kWaveFormatChunkMax = 18;  // bytes of the format record
constexpr int kOggReadChunk = 65536;          // bytes asked of the decoder per read
constexpr int kOggHolesMax = 64;              // gaps in a row before a stream counts as broken

void ShowSoundError(const char* text) { OsMessageBox("Error", text); }

bool EndsWithOgg(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 3 && std::strcmp(name + length - 3, "ogg") == 0;
}

// The extracted file goes on every path out of a loader, so the numbered
// temporary files never run out.
class ExtractedFile {
public:
    explicit ExtractedFile(const char* name) { ExtractResourceFile(name, &path); }
    ~ExtractedFile() {
        if (!path.empty())
            DeleteExtractedFile(&path);
    }
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;
    FILE* Open() const { return path.empty() ? nullptr : std::fopen(path.c_str(), "rb"); }

private:
    std::string path;  // empty when no temporary file was made
};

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

int64_t BytesLeft(FILE* file, int64_t fileSize) {
    const long at = std::ftell(file);
    return at < 0 ? 0 : std::max<int64_t>(0, fileSize - at);
}

}  // namespace

int32_t SoundVolumeToHundredths(float volume) {
    const double hundredths = 5000.0 * std::log10(0.99 * double(volume) + 0.01);
    return int32_t(std::clamp(hundredths, double(kAudioVolumeMin), double(kAudioVolumeMax)));
}

CSound::CSound(const char* fileName) {
    if (!fileName)
        return;
    if (EndsWithOgg(fileName))
        LoadOgg(fileName);
    else
        LoadWave(fileName);
}

CSound::~CSound() { ReleaseInstances(); }

bool CSound::MakeBuffer(const uint8_t* samples, uint32_t size, uint32_t flags) {
    IAudioDevice* device = EngineAudioDevice();
    IAudioBuffer* buffer = device ? device->CreateBuffer(format, size, flags) : nullptr;
    void* memory = nullptr;
    uint32_t memorySize = 0;
    if (!buffer || !buffer->Lock(&memory, &memorySize)) {
        if (buffer)
            buffer->Release();
        LogMessage("Loading sound failed");
        return false;
    }
    std::memcpy(memory, samples, std::min(size, memorySize));
    buffer->Unlock();
    buffers[0] = buffer;
    return true;
}

void CSound::LoadWave(const char* fileName) {
    const ExtractedFile extracted(fileName);
    FILE* file = extracted.Open();
    if (!file) {
        ShowSoundError("Sound open error");
        return;
    }
    std::fseek(file, 0, SEEK_END);
    const int64_t fileSize = std::ftell(file);
    std::rewind(file);

    uint8_t header[12];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || strncasecmp(reinterpret_cast<char*>(header), "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        std::fclose(file);
        ShowSoundError("Sound format error");
        return;
    }

    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint8_t chunk[8];
    // Chunks follow each other without padding to even lengths.
    while (std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
        const uint32_t length = ReadLittleU32(chunk + 4);
        if (strncasecmp(reinterpret_cast<char*>(chunk), "fmt ", 4) == 0) {
            if (length > kWaveFormatChunkMax) {
                std::fclose(file);
                std::free(data);
                ShowSoundError("Sound format error");
                return;
            }
            uint8_t record[kWaveFormatChunkMax] = {};
            if (std::fread(record, 1, length, file) != length) {
                // A format cut short by the end of the file describes nothing.
                std::memset(record, 0, sizeof record);
            }
            format = ParseFormat(record);
        } else if (strncasecmp(reinterpret_cast<char*>(chunk), "data", 4) == 0) {
            // A later data chunk replaces an earlier one, which must not leak;
            // a chunk claiming more than the file holds gets what is there.
            std::free(data);
            const uint32_t wanted = uint32_t(std::min<int64_t>(length, BytesLeft(file, fileSize)));
            data = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(wanted, 1)));
            if (!data) {
                std::fclose(file);
                ShowSoundError("Sound memory error");
                return;
            }
            dataSize = uint32_t(std::fread(data, 1, wanted, file));
        } else if (std::fseek(file, long(length), SEEK_CUR) != 0) {
            break;
        }
    }
    std::fclose(file);

    if (MakeBuffer(data, dataSize, kWaveBufferFlags)) {
        IAudioDevice* device = EngineAudioDevice();
        for (int32_t slot = 1; slot < kSoundBufferSlots; ++slot) {
            buffers[slot] = device->DuplicateBuffer(buffers[0]);
            if (!buffers[slot])
                break;
        }
    }
    std::free(data);
}

void CSound::LoadOgg(const char* fileName) {
    const ExtractedFile extracted(fileName);
    FILE* file = extracted.Open();
    if (!file)
        return;
    OggVorbis_File decoder;
    if (ov_open(file, &decoder, nullptr, 0) != 0) {
        // A refused stream stays the caller's to close.
        std::fclose(file);
        return;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    if (!info) {
        ov_clear(&decoder);
        return;
    }

    // Decoded into memory of this sound's own: two tracks may load at once.
    const ogg_int64_t frames = ov_pcm_total(&decoder, -1);
    const uint64_t expected = frames > 0 ? uint64_t(frames) * uint64_t(info->channels) * 2 : 0;
    size_t capacity = size_t(std::clamp<uint64_t>(expected + kOggReadChunk, kOggReadChunk, kOggDecodeLimit));
    uint8_t* pcm = static_cast<uint8_t*>(std::malloc(capacity));
    size_t length = 0;
    int holes = 0;
    bool failed = pcm == nullptr;
    while (!failed) {
        if (length == capacity) {
            if (capacity == kOggDecodeLimit) {
                failed = true;
                break;
            }
            const size_t grown = std::min<size_t>(capacity * 2, kOggDecodeLimit);
            uint8_t* larger = static_cast<uint8_t*>(std::realloc(pcm, grown));
            if (!larger) {
                failed = true;
                break;
            }
            pcm = larger;
            capacity = grown;
        }
        int section = 0;
        const int want = int(std::min<size_t>(capacity - length, kOggReadChunk));
        const long got = ov_read(&decoder, reinterpret_cast<char*>(pcm + length), want, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got == OV_HOLE && ++holes <= kOggHolesMax)
            continue;
        if (got < 0)
            break;  // a damaged stream plays as far as it decoded
        holes = 0;
        length += size_t(got);
    }
    // What fills the whole limit may have been cut off.
    if (length >= kOggDecodeLimit)
        failed = true;

    format = AudioFormat();
    format.formatTag = kAudioFormatPcm;
    format.channels = uint16_t(info->channels);
    format.samplesPerSecond = uint32_t(info->rate);
    format.bitsPerSample = 16;
    format.blockAlign = uint16_t(format.channels * 2);
    format.averageBytesPerSecond = format.blockAlign * format.samplesPerSecond;
    if (!failed)
        MakeBuffer(pcm, uint32_t(length), kOggBufferFlags);
    else
        LogMessage("Loading sound failed");
    std::free(pcm);
    ov_clear(&decoder);
}

IAudioBuffer* CSound::Play(float volume, float pan, uint32_t loop, uint32_t positional, const Vec3& position) {
    IAudioBuffer* chosen = nullptr;
    for (IAudioBuffer* buffer : buffers) {
        if (!buffer)
            return nullptr;
        if (!(buffer->GetStatus() & kAudioStatusPlaying)) {
            chosen = buffer;
            break;
        }
    }
    if (!chosen)
        return nullptr;
    if (positional) {
        const SoundPlacement placement = PlaceSound(position, kSoundDistanceFactor);
        volume *= placement.attenuation;
        pan = placement.pan;
    }
    volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    chosen->Stop();
    chosen->SetCurrentPosition(0);
    chosen->SetPan(int32_t(pan * 10000.0f));
    chosen->SetVolume(SoundVolumeToHundredths(volume));
    chosen->Play(loop != 0);
    return chosen;
}

void CSound::SetVolume(float volume, int32_t slot) {
    if (slot < 0 || slot >= kSoundBufferSlots || !buffers[slot])
        return;
    volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    buffers[slot]->SetVolume(SoundVolumeToHundredths(volume));
}

void CSound::StopAll() {
    for (IAudioBuffer* buffer : buffers) {
        if (buffer)
            buffer->Stop();
    }
}

void CSound::ReleaseInstances() {
    for (IAudioBuffer*& buffer : buffers) {
        if (!buffer)
            break;
        buffer->Stop();
        buffer->Release();
        buffer = nullptr;
    }
}
