#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The sound output as the engine's sounds use it: a device that makes sound
// buffers, and buffers that play their samples once or looped, with a volume,
// a pan, a frequency and a play position of their own. Every call may come from
// any thread (the music loader makes its buffers while the main thread plays
// others); the output is mixed on a thread of the back-end.

// The PCM format of a buffer, laid out as the wave header's "fmt " chunk.
struct AudioFormat {
    uint16_t formatTag = 0;              // 1 = PCM, the only one played
    uint16_t channels = 0;               // 1 mono, 2 stereo (left first)
    uint32_t samplesPerSecond = 0;       // kAudioFrequencyMin..kAudioFrequencyMax
    uint32_t averageBytesPerSecond = 0;  // not used for playing
    uint16_t blockAlign = 0;             // bytes of one frame: channels x bits / 8
    uint16_t bitsPerSample = 0;          // 8 (unsigned) or 16 (signed, little-endian)
    uint16_t extraSize = 0;              // bytes of format extension; none for PCM
};

constexpr uint16_t kAudioFormatPcm = 1;

// Buffer description flags. A setter whose control flag the buffer was not
// made with is refused.
constexpr uint32_t kAudioCtrlFrequency = 0x20;
constexpr uint32_t kAudioCtrlPan = 0x40;
constexpr uint32_t kAudioCtrlVolume = 0x80;
// Keeps playing while the window is inactive; every buffer does here.
constexpr uint32_t kAudioGlobalFocus = 0x8000;
// Placed in hardware or software at play time; every buffer is mixed in software here.
constexpr uint32_t kAudioDeferredLocation = 0x40000;

// Volume in hundredths of a decibel: 0 is the recorded level, -10000 silence;
// the gain is 10^(volume / 2000).
constexpr int32_t kAudioVolumeMax = 0;
constexpr int32_t kAudioVolumeMin = -10000;
// Pan in hundredths of a decibel taken off the opposite channel: +10000 is the
// right channel only, -10000 the left only, 0 both at full level.
constexpr int32_t kAudioPanLeft = -10000;
constexpr int32_t kAudioPanRight = 10000;
// Play frequency in Hz; kAudioFrequencyOriginal plays at the format's rate.
constexpr uint32_t kAudioFrequencyOriginal = 0;
constexpr uint32_t kAudioFrequencyMin = 100;
constexpr uint32_t kAudioFrequencyMax = 200000;
// Buffer sizes in bytes that a device accepts.
constexpr uint32_t kAudioBufferSizeMin = 4;
constexpr uint32_t kAudioBufferSizeMax = 0x0FFFFFFF;
// Buffers a device holds at once, duplicates included.
constexpr int32_t kAudioMaxBuffers = 8192;

// Status bits.
constexpr uint32_t kAudioStatusPlaying = 0x1;
constexpr uint32_t kAudioStatusLooping = 0x4;

class IAudioBuffer {
public:
    // The whole sample memory for writing; duplicates share it. False when
    // the buffer has none.
    virtual bool Lock(void** data, uint32_t* size) = 0;
    virtual void Unlock() = 0;
    // Plays from the current position; a playing buffer only takes the new
    // loop flag. A buffer played once stops at its end with its position back at 0.
    virtual bool Play(bool loop) = 0;
    // Keeps the position.
    virtual void Stop() = 0;
    virtual uint32_t GetStatus() = 0;
    virtual bool SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool SetPan(int32_t pan) = 0;
    virtual int32_t GetPan() = 0;
    virtual bool SetFrequency(uint32_t frequency) = 0;
    // The frequency it plays at (the format's rate unless set).
    virtual uint32_t GetFrequency() = 0;
    // Byte offset of the next frame to play; refused past the end.
    virtual bool SetCurrentPosition(uint32_t byteOffset) = 0;
    virtual uint32_t GetCurrentPosition() = 0;
    virtual uint32_t GetSize() const = 0;
    virtual const AudioFormat& GetFormat() const = 0;
    // Stops it and gives it back to its device; the pointer is invalid afterwards.
    // The samples live on while a duplicate uses them.
    virtual void Release() = 0;

protected:
    ~IAudioBuffer() = default;
};

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // A stopped buffer of size bytes of silence; null when the format or the
    // size cannot be played, kAudioMaxBuffers exist, or memory is short.
    virtual IAudioBuffer* CreateBuffer(const AudioFormat& format, uint32_t size, uint32_t flags) = 0;
    // A stopped buffer playing the original's samples with the original's
    // flags, volume, pan and frequency; null when no buffer can be made.
    virtual IAudioBuffer* DuplicateBuffer(IAudioBuffer* original) = 0;
    // The level of the whole output, in hundredths of a decibel.
    virtual bool SetMasterVolume(int32_t volume) = 0;
    virtual int32_t GetPlayingCount() = 0;
    virtual int32_t GetBufferCount() = 0;
};

// The output of this run: the null back-end when KELTO_HEADLESS=1, otherwise
// the SDL audio device. When the SDL device cannot be opened (no sound card)
// the null back-end stands in and why is written to fallbackReason, so the game
// runs on, silent.
std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string& fallbackReason);
