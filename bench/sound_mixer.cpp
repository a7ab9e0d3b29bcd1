// Mixer cost: microseconds to mix 10 ms of stereo output (441 frames at
// 44.1 kHz) with 32 voices playing, as a share of those 10 ms of real time;
// beside it, in the same run, the cost with no voice and with one, so the
// per-voice cost shows. The voices are what the game plays at once: 16 mono
// effects at 22,050 Hz (resampled), 8 stereo music-like buffers at 22,050 Hz
// and 8 mono buffers at 44,100 Hz, all looped with their own volume and pan.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "platform/audio/audio_mixer.h"

namespace {

constexpr uint32_t kFrames10Ms = 441;
const int kPasses = BenchSize(20000, 20);
constexpr uint32_t kControls = kAudioCtrlVolume | kAudioCtrlPan | kAudioCtrlFrequency;

IAudioBuffer* AddVoice(AudioMixer& mixer, uint16_t channels, uint32_t rate, int index) {
    AudioFormat format;
    format.formatTag = kAudioFormatPcm;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.bitsPerSample = 16;
    format.blockAlign = uint16_t(channels * 2);
    const uint32_t frames = rate;  // one second
    IAudioBuffer* buffer = mixer.CreateBuffer(format, frames * format.blockAlign, kControls);
    void* data = nullptr;
    uint32_t size = 0;
    buffer->Lock(&data, &size);
    int16_t* samples = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < size / 2; ++i)
        samples[i] = int16_t((i * (97 + index * 13)) % 20000 - 10000);
    buffer->Unlock();
    buffer->SetVolume(-200 * (index % 10));
    buffer->SetPan(-5000 + 330 * index);
    buffer->SetCurrentPosition(uint32_t(index) * 400 * format.blockAlign);
    buffer->Play(true);
    return buffer;
}

// Mean microseconds per 10 ms of output.
double MixCost(int voices) {
    AudioMixer mixer;
    for (int v = 0; v < voices; ++v) {
        if (v < 16)
            AddVoice(mixer, 1, 22050, v);
        else if (v < 24)
            AddVoice(mixer, 2, 22050, v);
        else
            AddVoice(mixer, 1, 44100, v);
    }
    std::vector<int16_t> output(kFrames10Ms * 2);
    for (int i = 0; i < 200; ++i)  // warm up
        mixer.Mix(output.data(), kFrames10Ms);
    const auto start = ThreadClock::now();
    for (int i = 0; i < kPasses; ++i)
        mixer.Mix(output.data(), kFrames10Ms);
    const double seconds = std::chrono::duration<double>(ThreadClock::now() - start).count();
    return seconds * 1e6 / kPasses;
}

}  // namespace

int main() {
    const double none = MixCost(0);
    const double one = MixCost(1);
    const double full = MixCost(32);
    std::printf("mixer, 10 ms of 44.1 kHz stereo output (%d passes each)\n", kPasses);
    std::printf("  no voice:   %8.2f us  (%.3f%% of 10 ms)\n", none, none / 100.0);
    std::printf("  1 voice:    %8.2f us  (%.3f%% of 10 ms)\n", one, one / 100.0);
    std::printf("  32 voices:  %8.2f us  (%.3f%% of 10 ms), %.2f us per voice\n", full, full / 100.0,
                (full - none) / 32.0);
    return 0;
}
