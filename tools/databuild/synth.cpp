/*
 * Renders notes into a float mix and turns the mix into 16-bit samples. Mix::Add takes a note
 * frame by frame through a wave or noise source, an envelope and an optional low-pass filter, and
 * adds it to what the mix already holds. Oscillator phases are counted in cycles from 0 to 1, not
 * in radians. ToPcm16 comes last, since it needs the loudest sample of the finished mix.
 */
#include "tools/databuild/synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPiDouble = 6.283185307179586;

float Oscillator(Wave wave, double phase) {
    switch (wave) {
    case Wave::Sine: return float(std::sin(kTwoPiDouble * phase));
    case Wave::Square: return phase < 0.5 ? 1.0f : -1.0f;
    case Wave::Saw: return float(2.0 * phase - 1.0);
    case Wave::Triangle: return float(4.0 * std::fabs(phase - 0.5) - 1.0);
    default: return 0.0f;
    }
}

double Wrap(double phase) { return phase - std::floor(phase); }

}  // namespace

float NoiseSource::Next() { return NextUnit() * 2.0f - 1.0f; }

float NoiseSource::NextUnit() {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the result can be 0 but stays below 1.
    return float(state >> 8) / float(1u << 24);
}

LowPass::LowPass(float cutoffHz, int32_t rate)
    : alpha(float(1.0 - std::exp(-kTwoPiDouble * double(cutoffHz) / double(rate)))) {}

float LowPass::Run(float input) {
    state += alpha * (input - state);
    return state;
}

Mix::Mix(int32_t sampleRate, int32_t channelCount, double seconds)
    : rate(sampleRate), channels(channelCount),
      samples(size_t(seconds * sampleRate) * size_t(channelCount), 0.0f) {}

void Mix::Add(const Note& note) {
    const size_t frames = Frames();
    const size_t first = size_t(note.start * rate);
    const size_t count = size_t(note.length * rate);
    if (frames == 0 || count == 0)
        return;
    const float endHz = note.endHz > 0.0f ? note.endHz : note.startHz;
    // The factor per frame is the count-th root of the whole ratio, so startHz must be above 0. A
    // glide from 600 to 2400 Hz passes 1200 Hz halfway.
    const double glide = std::exp(std::log(double(endHz) / note.startHz) / double(count));
    const double fall = std::exp(-double(note.decay) / rate);
    // A detune of 0.3 semitones gives 1.0175, so a 110 Hz voice beats against one of 111.9 Hz.
    const double detuneRatio = std::pow(2.0, double(note.detune) / 12.0);
    // A centred note plays on both sides at full gain; pan 0.5 halves the left and keeps the
    // right.
    const float gainLeft = note.gain * std::min(1.0f, 1.0f - note.pan);
    const float gainRight = note.gain * std::min(1.0f, 1.0f + note.pan);
    const size_t attackFrames = size_t(note.attack * rate);
    const size_t releaseFrames = std::max<size_t>(1, size_t(note.release * rate));
    NoiseSource noise(note.seed);
    LowPass filter(note.lowPassHz > 0.0f ? note.lowPassHz : 1.0f, rate);
    double hz = note.startHz;
    double phase = 0.0;
    double phase2 = 0.25;  // the second voice starts out of step, so they do not cancel
    double decayLevel = 1.0;
    float impulse = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        double pitch = hz;
        if (note.vibratoDepth > 0.0f)
            pitch *= 1.0 + note.vibratoDepth * std::sin(kTwoPiDouble * note.vibratoHz * double(i) / rate);
        float value = 0.0f;
        if (note.wave == Wave::Noise) {
            value = noise.Next();
        } else if (note.wave == Wave::Crackle) {
            // The chance of a new click in a frame is pitch / rate, for 250 Hz at 22050 about 1.1
            // percent; between clicks the last one fades by a fifth per frame.
            if (noise.NextUnit() < pitch / rate)
                impulse = noise.Next();
            value = impulse;
            impulse *= 0.8f;
        } else {
            value = Oscillator(note.wave, phase);
            if (note.detune != 0.0f) {
                value = 0.5f * (value + Oscillator(note.wave, phase2));
                phase2 = Wrap(phase2 + pitch * detuneRatio / rate);
            }
            phase = Wrap(phase + pitch / rate);
        }
        hz *= glide;

        double envelope = 1.0;
        if (i < attackFrames) {
            envelope = double(i) / double(attackFrames);
        } else if (note.decay > 0.0f) {
            // The level falls only once the attack is over, so the decay starts from 1.
            envelope = decayLevel;
            decayLevel *= fall;
        }
        const size_t left = count - i;
        if (left < releaseFrames)
            envelope *= double(left) / double(releaseFrames);
        value *= float(envelope);
        if (note.lowPassHz > 0.0f)
            value = filter.Run(value);

        size_t at = first + i;
        // The position only grows, so without wrap the first frame past the end finishes the note.
        if (at >= frames) {
            if (!wrap)
                break;
            at %= frames;
        }
        if (channels == 2) {
            samples[2 * at] += value * gainLeft;
            samples[2 * at + 1] += value * gainRight;
        } else {
            samples[at] += value * note.gain;
        }
    }
}

float NoteHz(float midiNote) { return float(440.0 * std::pow(2.0, (double(midiNote) - 69.0) / 12.0)); }

std::vector<int16_t> ToPcm16(const Mix& mix, float peak) {
    float loudest = 0.0f;
    for (float sample : mix.samples)
        loudest = std::max(loudest, std::fabs(sample));
    // A silent mix gets scale 0, which avoids a division by zero.
    const float scale = loudest > 0.0f ? peak / loudest : 0.0f;
    std::vector<int16_t> pcm(mix.samples.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::clamp(std::lround(mix.samples[i] * scale * 32767.0f), -32767l, 32767l));
    return pcm;
}
