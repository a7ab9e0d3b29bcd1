#include "platform/audio/sdl/sdl_audio_device.h"

#include <SDL.h>

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> output(new SdlAudioDevice);
    SDL_AudioSpec wanted = {};
    wanted.freq = int(kDefaultRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 512;  // about 12 ms between fills
    wanted.callback = &SdlAudioDevice::FillOutput;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained = {};
    output->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output->device == 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_PauseAudioDevice(output->device, 0);
    return output;
}

SdlAudioDevice::~SdlAudioDevice() {
    // Closing waits for a fill in progress, so the mixer is idle before its
    // buffers go.
    if (device != 0)
        SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The last subsystem gone: SDL's own helpers go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

void SdlAudioDevice::FillOutput(void* self, uint8_t* stream, int length) {
    static_cast<SdlAudioDevice*>(self)->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
}
