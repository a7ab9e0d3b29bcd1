/*
 * Loads a sound from the resource container into device buffers and plays it on one that is free.
 * The constructor picks a loader by name; the loader extracts a temporary file, decodes it to
 * memory, sets format and has MakeBuffer fill slot 0, which the wave loader then duplicates.
 * Filled slots run from 0 without a gap, and Play and ReleaseInstances rely on this by stopping at
 * the first null. A load that fails before slot 0 is set leaves an empty sound.
 */
#include "engine/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "engine/sound/sound_device.h"
#include "engine/sound/sound_file.h"
#include "engine/sound/sound_placement.h"
#include "platform/os/system.h"

namespace {

constexpr uint32_t kWaveBufferFlags = kAudioDeferredLocation | kAudioGlobalFocus | kAudioCtrlVolume | kAudioCtrlPan;
constexpr uint32_t kOggBufferFlags = kWaveBufferFlags | kAudioCtrlFrequency;

void ShowSoundError(const char* text) { OsMessageBox("Error", text, OsMessageIcon::Warning); }

// Compares the last three characters, case included: "x.ogg" is checked from index 2, while
// "x.OGG" goes to the wave loader.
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

}  // namespace

// The 0.01 keeps the logarithm's argument above zero at silence. A volume of 0.5 gives 0.505,
// whose logarithm is about -0.2967, so the result is -1483. Callers replace NaN first, as clamp
// would pass it on to the integer conversion.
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

// The loader must have set format before this. Slot 0 is assigned only after the samples are
// copied, so a buffer that could not be locked does not count as loaded.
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
    SoundSamples wave;
    const WaveReadResult result = ReadWaveFile(file, wave);
    std::fclose(file);
    if (result == WaveReadResult::FormatError) {
        ShowSoundError("Sound format error");
        return;
    }
    if (result == WaveReadResult::MemoryError) {
        ShowSoundError("Sound memory error");
        return;
    }
    format = wave.format;
    if (!MakeBuffer(wave.bytes, uint32_t(wave.size), kWaveBufferFlags))
        return;
    IAudioDevice* device = EngineAudioDevice();
    // The first refusal ends the duplicating: the sound allows fewer overlapping plays, and the
    // filled slots stay contiguous.
    for (int32_t slot = 1; slot < kSoundBufferSlots; ++slot) {
        buffers[slot] = device->DuplicateBuffer(buffers[0]);
        if (!buffers[slot])
            break;
    }
}

void CSound::LoadOgg(const char* fileName) {
    const ExtractedFile extracted(fileName);
    FILE* file = extracted.Open();
    if (!file)
        return;
    // Decoded into memory of this sound's own: two tracks may load at once.
    SoundSamples pcm;
    bool mixedLinks = false;
    // DecodeOggFile closes the file on success and failure alike, so closing it here as well would
    // be a double close.
    if (!DecodeOggFile(file, pcm, kOggDecodeLimit, &mixedLinks)) {
        if (mixedLinks)
            ShowSoundError("Sound format error");
        return;
    }
    format = pcm.format;
    MakeBuffer(pcm.bytes, uint32_t(pcm.size), kOggBufferFlags);
}

IAudioBuffer* CSound::Play(float volume, float pan, uint32_t loop, uint32_t positional, const Vec3& position) {
    IAudioBuffer* chosen = nullptr;
    for (IAudioBuffer* buffer : buffers) {
        // An Ogg sound fills slot 0 only, so asking for it again while it still plays ends here
        // with null.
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
    // Clamped after placement so the attenuated volume is bounded too; NaN has its own test
    // because clamp returns it unchanged. A pan of -0.25 is sent as -2500.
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
        // Slots are nulled as they are released, so the destructor after an explicit call finds
        // slot 0 empty and releases nothing twice.
        if (!buffer)
            break;
        buffer->Stop();
        buffer->Release();
        buffer = nullptr;
    }
}
