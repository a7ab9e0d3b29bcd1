/*
 * Opens the audio output, sets its master volume to full and keeps an error code for what went
 * wrong; sounds reach the output through EngineAudioDevice.
 */
#include "engine/sound/sound_device.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

CSoundDevice::CSoundDevice() {
    std::string fallbackReason;
    device = CreateAudioDevice(fallbackReason);
    if (!fallbackReason.empty())
        LogMessagef("No sound output (%s); sound is silent", fallbackReason.c_str());
    Start();
}

CSoundDevice::CSoundDevice(std::unique_ptr<IAudioDevice> output) : device(std::move(output)) { Start(); }

void CSoundDevice::Start() {
    if (!device) {
        errorCode = 1;
        return;
    }
    // A refusal here leaves the output open, so GetAudioDevice still hands it out alongside error
    // code 2.
    if (!device->SetMasterVolume(kAudioVolumeMax)) {
        errorCode = 2;
        return;
    }
    LogMessage("DS initialized");
}

CSoundDevice::~CSoundDevice() { Release(); }

void CSoundDevice::Release() { device.reset(); }

IAudioDevice* EngineAudioDevice() {
    if (!g_Engine || !g_Engine->soundDevice)
        return nullptr;
    return g_Engine->soundDevice->GetAudioDevice();
}
