/*
 * Passing a clock makes the mixer advance by time, without output.
 */
#include "platform/audio/null/null_audio_device.h"

NullAudioDevice::NullAudioDevice(OsClock& clock) : AudioMixer(kDefaultRate, &clock) {}
