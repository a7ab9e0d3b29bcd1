#pragma once
#include "platform/audio/audio_mixer.h"

class OsClock;

// Plays without output: every buffer keeps its volume, pan, frequency and
// status, and playing buffers move on by the time that the clock says has
// passed (buffers played once end, looped ones wrap), as if heard at 44.1 kHz.
// Headless runs and tests use it; a test hands in a clock it moves by hand.
class NullAudioDevice final : public AudioMixer {
public:
    explicit NullAudioDevice(OsClock& clock);
};
