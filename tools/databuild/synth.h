#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The small synthesiser behind the data set's sound effects and music:
// oscillators, a noise source, a low-pass filter and note rendering into a
// float mix. Everything is computed from the arguments alone, so a file comes
// out with the same bytes on every run.

enum class Wave { Sine, Square, Saw, Triangle, Noise, Crackle };

// Uniform noise from a seed of its own.
class NoiseSource {
public:
    explicit NoiseSource(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    // -1..1
    float Next();
    // 0..1
    float NextUnit();

private:
    uint32_t state;
};

// One-pole low-pass filter.
class LowPass {
public:
    LowPass(float cutoffHz, int32_t rate);
    float Run(float input);

private:
    float alpha;          // share of the step taken per sample
    float state = 0.0f;
};

// One note or sound layer.
struct Note {
    Wave wave = Wave::Sine;
    double start = 0.0;       // seconds from the mix start
    double length = 0.1;      // seconds
    float startHz = 440.0f;   // pitch at the start; for Crackle, clicks per second
    float endHz = 0.0f;       // pitch at the end (exponential glide); 0 = startHz
    float attack = 0.002f;    // seconds to full level
    float decay = 0.0f;       // exponential fall per second after the attack; 0 = held
    float release = 0.01f;    // seconds of fade at the end
    float gain = 1.0f;
    float pan = 0.0f;         // -1 left .. 1 right (stereo mixes)
    float lowPassHz = 0.0f;   // 0 = unfiltered
    float detune = 0.0f;      // second voice this many semitones apart; 0 = one voice
    float vibratoHz = 0.0f;
    float vibratoDepth = 0.0f;  // relative pitch swing
    uint32_t seed = 1;        // noise of this note
};

// A float mix of interleaved channels at a rate.
struct Mix {
    int32_t rate;
    int32_t channels;
    std::vector<float> samples;  // frames x channels
    bool wrap = false;           // notes past the end continue at the start (seamless loops)

    Mix(int32_t sampleRate, int32_t channelCount, double seconds);
    size_t Frames() const { return samples.size() / size_t(channels); }
    void Add(const Note& note);
};

// The frequency of a MIDI note number (69 = 440 Hz).
float NoteHz(float midiNote);
// The mix scaled so that its loudest sample reaches peak (0..1), as 16-bit PCM.
std::vector<int16_t> ToPcm16(const Mix& mix, float peak);
