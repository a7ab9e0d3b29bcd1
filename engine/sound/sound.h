#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "platform/audio/audio_device.h"

constexpr int32_t kSoundBufferSlots = 100;  // a wave sound's own buffer and 99 duplicates
// Decoded Ogg Vorbis sounds are at most this long; one that reaches it stays empty.
constexpr uint32_t kOggDecodeLimit = 104857600;

// One loaded sound of the resource container: a ".wav" file as a buffer and
// 99 duplicates that share its samples, so up to 100 plays overlap; or an
// ".ogg" file decoded whole into one buffer. A sound that failed to load has
// no buffer and plays nothing. Sounds are made on the main thread and, for
// music, on the music loader thread; each must be deleted before the engine's
// sound device.
class CSound {
public:
    // A name ending in "ogg" is read as Ogg Vorbis, any other as a RIFF wave.
    explicit CSound(const char* fileName);
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Plays on the first buffer that is not playing (null when all play or the
    // sound is empty). Positional: volume and pan follow the position's place
    // from the listener (the given pan is replaced). Answers the buffer, which
    // the caller may hold to stop a looping sound.
    IAudioBuffer* Play(float volume, float pan, uint32_t loop, uint32_t positional, const Vec3& position = Vec3());
    // Volume 0..1 of one slot's buffer, when it exists.
    void SetVolume(float volume, int32_t slot);
    void StopAll();
    // Stops and releases the buffers from slot 0 up to the first empty slot.
    void ReleaseInstances();
    bool IsLoaded() const { return buffers[0] != nullptr; }

    AudioFormat format;                               // of the file, or 16-bit PCM for Ogg Vorbis
    IAudioBuffer* buffers[kSoundBufferSlots] = {};    // slot 0 the own buffer; null = empty

private:
    void LoadWave(const char* fileName);
    void LoadOgg(const char* fileName);
    // Creates slot 0 with the samples; logs "Loading sound failed" when it cannot.
    bool MakeBuffer(const uint8_t* samples, uint32_t size, uint32_t flags);
};

// Volume 0..1 in hundredths of a decibel: trunc(5000 x log10(0.99 v + 0.01));
// 1 gives 0, 0 gives -10000.
int32_t SoundVolumeToHundredths(float volume);
