#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_mixer.h"

// The sound card through SDL's audio device: SDL's audio thread asks for
// stereo 16-bit frames at 44.1 kHz and the mixer fills them (SDL converts when
// the card wants another format). SDL_AUDIODRIVER selects SDL's driver;
// "dummy" consumes the output in real time without a card.
class SdlAudioDevice final : public AudioMixer {
public:
    // Opens the default output and starts it; null, with SDL's reason in
    // error, when it cannot.
    static std::unique_ptr<SdlAudioDevice> Open(std::string& error);
    ~SdlAudioDevice() override;

private:
    SdlAudioDevice() = default;
    static void FillOutput(void* self, uint8_t* stream, int length);

    uint32_t device = 0;  // SDL's device id; 0 while none is open
};
