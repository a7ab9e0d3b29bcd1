#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_device.h"

class OsClock;
class AudioMixer;

// Sample memory shared by a buffer and its duplicates; freed with the last of them.
struct AudioSamples {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int32_t users = 0;  // buffers that play it
};

class MixerBuffer final : public IAudioBuffer {
public:
    bool Lock(void** data, uint32_t* size) override;
    void Unlock() override {}
    bool Play(bool loop) override;
    void Stop() override;
    uint32_t GetStatus() override;
    bool SetVolume(int32_t volume) override;
    int32_t GetVolume() override;
    bool SetPan(int32_t pan) override;
    int32_t GetPan() override;
    bool SetFrequency(uint32_t frequency) override;
    uint32_t GetFrequency() override;
    bool SetCurrentPosition(uint32_t byteOffset) override;
    uint32_t GetCurrentPosition() override;
    uint32_t GetSize() const override { return samples->size; }
    const AudioFormat& GetFormat() const override { return format; }
    void Release() override;

private:
    friend class AudioMixer;
    MixerBuffer(AudioMixer& owner, AudioSamples* shared, const AudioFormat& bufferFormat, uint32_t bufferFlags);
    ~MixerBuffer() = default;
    void UpdateGains();

    AudioMixer& mixer;
    AudioSamples* samples;        // shared with duplicates
    AudioFormat format;
    uint32_t flags;               // kAudioCtrl* and placement flags as made
    uint32_t frameCount;          // whole frames in the samples
    uint64_t position = 0;        // next frame, 32.32 fixed point
    uint32_t frequency;           // Hz it plays at
    int32_t volume = kAudioVolumeMax;  // hundredths of a decibel
    int32_t pan = 0;                   // hundredths of a decibel off the opposite side
    float gainLeft = 1.0f;        // volume and pan as factors
    float gainRight = 1.0f;
    bool playing = false;
    bool looping = false;
    int32_t bufferIndex = -1;     // slot in the mixer's buffer list
    int32_t playingIndex = -1;    // slot in the playing list; -1 when stopped
};

// Our own software mixer: holds every buffer and sums the playing ones into a
// stereo 16-bit output, resampled to the output rate with linear
// interpolation. Mixing allocates nothing: its lists are reserved for
// kAudioMaxBuffers and its sums use a fixed block. One lock guards it, taken by
// every buffer call and by each mix.
//
// Driven either by an output (Mix from the back-end's audio thread) or, with a
// clock, by time: every call first advances the playing buffers by the frames
// that the clock says have been heard, without computing any output.
class AudioMixer : public IAudioDevice {
public:
    static constexpr uint32_t kDefaultRate = 44100;  // output frames per second
    static constexpr uint32_t kChunkFrames = 1024;   // frames summed per pass

    explicit AudioMixer(uint32_t outputRate = kDefaultRate, OsClock* timeSource = nullptr);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    IAudioBuffer* CreateBuffer(const AudioFormat& format, uint32_t size, uint32_t flags) override;
    IAudioBuffer* DuplicateBuffer(IAudioBuffer* original) override;
    bool SetMasterVolume(int32_t volume) override;
    int32_t GetPlayingCount() override;
    int32_t GetBufferCount() override;

    // Writes frames of interleaved stereo (left first) and advances the
    // playing buffers by them.
    void Mix(int16_t* output, uint32_t frames);
    uint32_t GetOutputRate() const { return rate; }
    // Output frames mixed or advanced since the mixer was made.
    uint64_t GetMixedFrames();

    // True when a format can be played (the checks of CreateBuffer).
    static bool IsPlayableFormat(const AudioFormat& format);
    // 10^(volume / 2000).
    static float VolumeGain(int32_t volume);

private:
    friend class MixerBuffer;
    void CatchUpLocked();
    void MixLocked(int16_t* output, uint32_t frames);
    void StartLocked(MixerBuffer& buffer);
    void StopLocked(MixerBuffer& buffer);
    void ReleaseLocked(MixerBuffer& buffer);
    MixerBuffer* AddLocked(AudioSamples* samples, const AudioFormat& format, uint32_t flags);
    // Sums frames of one playing buffer into the block and advances it.
    void MixBuffer(MixerBuffer& buffer, float* block, uint32_t frames);
    uint64_t StepOf(const MixerBuffer& buffer) const;

    std::mutex mutex;
    const uint32_t rate;                 // output frames per second
    OsClock* clock;                      // null when an output drives the mixer
    int64_t clockStart = 0;              // counter value when the mixer was made
    uint64_t mixedFrames = 0;            // frames mixed or advanced
    float masterGain = 1.0f;
    int32_t masterVolume = kAudioVolumeMax;
    std::vector<MixerBuffer*> buffers;   // every live buffer; reserved for kAudioMaxBuffers
    std::vector<MixerBuffer*> playing;   // the playing ones; reserved likewise
    float block[2 * kChunkFrames] = {};  // stereo sums of one pass
};
