/*
 * Chooses between sound card output and a silent, clock-driven mixer.
 */
#include "platform/audio/audio_device.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/audio/sdl/sdl_audio_device.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

std::unique_ptr<IAudioDevice> CreateAudioDevice(std::string& fallbackReason) {
    fallbackReason.clear();
    if (!OsIsHeadless()) {
        if (std::unique_ptr<SdlAudioDevice> output = SdlAudioDevice::Open(fallbackReason))
            return output;
    }
    // Headless runs get here with an empty reason, failed opens with SDL's error text.
    return std::make_unique<NullAudioDevice>(OsSystemClock());
}
