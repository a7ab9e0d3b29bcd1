#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/devices.h"
#include "platform/audio/audio_device.h"

// The engine's sound device: the output that every sound's buffers play on.
// The whole output's level (what a primary buffer's volume would be) is the
// output's master volume, set to full at start.
class CSoundDevice final : public NX_ISoundDevice {
public:
    // Opens the output of this run (CreateAudioDevice) and logs "DS initialized".
    CSoundDevice();
    // Takes the given output; tests hand in a null back-end with a clock of
    // their own. A null output gives error code 1.
    explicit CSoundDevice(std::unique_ptr<IAudioDevice> output);
    ~CSoundDevice() override;
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    uint32_t GetErrorCode() const override { return errorCode; }
    // Nothing to do each frame: the output mixes on its own thread.
    void Frame() override {}
    IAudioDevice* GetAudioDevice() override { return device.get(); }
    // Closes the output. Every sound's buffers must be gone before.
    void Release();

    std::unique_ptr<IAudioDevice> device;  // null after Release or when none could be made
    uint32_t errorCode = 0;  // 0 ready, 1 no output could be made, 2 its master level could not be set

private:
    void Start();
};

// The engine's output, or null when no engine or no sound device exists.
IAudioDevice* EngineAudioDevice();
