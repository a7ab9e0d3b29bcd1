/*
 * Composes short looping songs from a style table and encodes them as Ogg Vorbis. SynthesizeSong
 * picks the song's table row, adds pad, bass, arpeggio and drums bar by bar as notes of one Mix,
 * and converts the finished mix to 16-bit PCM. Scale degrees become semitones above the key and
 * then frequencies on the way. MakeMusicTrack passes those samples on to the encoder.
 */
#include "tools/databuild/music_files.h"

#include <cmath>

#include "tools/databuild/ogg_file.h"
#include "tools/databuild/synth.h"

namespace {

constexpr float kMusicPeak = 0.7f;
constexpr float kMusicQuality = 0.1f;

// How one song sounds: a key, a tempo, four bar chords repeated, and its voices.
struct SongStyle {
    float tempo;              // beats per minute
    int32_t key;              // MIDI note of the key's root, around middle C
    bool minor;
    int32_t chords[4];        // scale degree (0-based) of each bar's triad
    Wave lead;                // the arpeggio's voice
    Wave bass;
    int32_t arpeggioPerBeat;  // notes per beat; 0 = no arpeggio
    bool drums;
    float padCutoffHz;        // brightness of the chord pad
};

constexpr SongStyle kSongStyles[kMusicSongCount] = {
    {112, 62, false, {0, 4, 5, 3}, Wave::Triangle, Wave::Sine, 4, true, 1400},
    {128, 57, true, {0, 5, 2, 6}, Wave::Square, Wave::Square, 4, true, 1800},
    {136, 52, true, {0, 0, 5, 4}, Wave::Saw, Wave::Saw, 4, true, 2200},
    {84, 53, false, {0, 3, 5, 4}, Wave::Sine, Wave::Sine, 2, false, 900},
    {120, 60, true, {0, 6, 5, 4}, Wave::Square, Wave::Triangle, 4, true, 2000},
    {100, 55, false, {0, 3, 0, 4}, Wave::Triangle, Wave::Square, 2, true, 1300},
    {92, 59, true, {0, 2, 6, 5}, Wave::Sine, Wave::Triangle, 3, false, 1000},
    {124, 58, false, {0, 5, 3, 4}, Wave::Saw, Wave::Sine, 4, true, 1600},
    {140, 61, true, {0, 5, 6, 4}, Wave::Square, Wave::Saw, 4, true, 2400},
    {96, 63, false, {0, 5, 3, 4}, Wave::Triangle, Wave::Sine, 2, true, 1200},
};

constexpr int32_t kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// The semitone of a scale degree above the key, octaves included.
int32_t DegreeSemitone(const SongStyle& style, int32_t degree) {
    // Degrees count from 0 and must not be negative. Past 6 they go on an octave higher: degree 8
    // in major is scale[1] + 12 = 14.
    const int32_t* scale = style.minor ? kMinor : kMajor;
    return scale[degree % 7] + 12 * (degree / 7);
}

// Adds one bar of four beats. Each noise burst takes the next seed, ten per bar (one on each odd
// beat, two half-beat ticks on every beat), and the seed is passed by reference so that the
// following bar goes on with fresh values.
void AddDrums(Mix& mix, double barStart, double beat, uint32_t& seed) {
    for (int32_t b = 0; b < 4; ++b) {
        const double at = barStart + beat * b;
        if (b % 2 == 0) {
            mix.Add({.wave = Wave::Sine, .start = at, .length = 0.25, .startHz = 120, .endHz = 45, .attack = 0.001f,
                     .decay = 14, .gain = 0.6f});
        } else {
            mix.Add({.wave = Wave::Noise, .start = at, .length = 0.15, .attack = 0.001f, .decay = 25, .gain = 0.22f,
                     .pan = -0.1f, .lowPassHz = 4500, .seed = seed++});
            mix.Add({.wave = Wave::Sine, .start = at, .length = 0.1, .startHz = 190, .attack = 0.001f, .decay = 30,
                     .gain = 0.15f});
        }
        for (int32_t half = 0; half < 2; ++half)
            mix.Add({.wave = Wave::Noise, .start = at + half * beat / 2, .length = 0.04, .attack = 0.001f,
                     .decay = 80, .gain = 0.08f, .pan = 0.3f, .lowPassHz = 9000, .seed = seed++});
    }
}

}  // namespace

std::vector<int16_t> SynthesizeSong(int32_t song, double seconds) {
    // Songs count from 1, so song 1 takes row 0 and song 10 row 9. Adding the count before the
    // remainder keeps song 0 from a negative index; it takes row 9.
    const SongStyle& style = kSongStyles[(song - 1 + kMusicSongCount) % kMusicSongCount];
    const double beat = 60.0 / style.tempo;
    // At tempo 112 a bar lasts about 2.14 s and a round 8.57 s, so 12 s is 1.4 rounds and gives 4
    // bars. At 140 it is 1.75 rounds, which gives 8 bars or about 13.7 s.
    const double bar = 4.0 * beat;
    // Whole rounds of the four chords, as many as come nearest to the length asked.
    const int32_t bars = 4 * std::max<int32_t>(1, int32_t(std::lround(seconds / (4.0 * bar))));
    Mix mix(kMusicRate, kMusicChannels, bars * bar);
    // The last bar's pads sound 0.15 s past the end of the mix; wrapping carries such tails into
    // the start.
    mix.wrap = true;
    uint32_t seed = uint32_t(song) * 100000u;

    for (int32_t b = 0; b < bars; ++b) {
        const double start = b * bar;
        const int32_t degree = style.chords[b % 4];
        // Every second degree from the chord's root makes the triad. In major, degree 4 takes
        // degrees 4, 6 and 8, which are 7, 11 and 14 semitones above the key.
        const int32_t triad[3] = {DegreeSemitone(style, degree), DegreeSemitone(style, degree + 2),
                                  DegreeSemitone(style, degree + 4)};
        for (int32_t t = 0; t < 3; ++t)
            mix.Add({.wave = Wave::Saw, .start = start, .length = bar + 0.15, .startHz = NoteHz(float(style.key - 12 + triad[t])),
                     .attack = 0.25f, .release = 0.3f, .gain = 0.12f, .pan = 0.3f * float(t - 1),
                     .lowPassHz = style.padCutoffHz, .detune = 0.1f});
        for (int32_t k = 0; k < 4; ++k)
            mix.Add({.wave = style.bass, .start = start + k * beat, .length = beat * 0.9,
                     .startHz = NoteHz(float(style.key - 24 + triad[0])), .attack = 0.005f, .decay = 3,
                     .gain = 0.35f, .lowPassHz = 700});
        if (style.arpeggioPerBeat > 0) {
            const double step = beat / style.arpeggioPerBeat;
            // The second half of the track lifts the arpeggio an octave.
            const int32_t lift = b >= bars / 2 ? 12 : 0;
            // The notes climb the triad and repeat it an octave up in turn: k = 0..2 plays it low,
            // 3..5 twelve semitones higher, 6..8 low again.
            for (int32_t k = 0; k < 4 * style.arpeggioPerBeat; ++k)
                mix.Add({.wave = style.lead, .start = start + k * step, .length = step * 0.9,
                         .startHz = NoteHz(float(style.key + lift + triad[k % 3] + 12 * ((k / 3) % 2))),
                         .attack = 0.003f, .decay = 6, .gain = 0.12f, .pan = k % 2 ? 0.4f : -0.4f,
                         .lowPassHz = 3500});
        }
        if (style.drums)
            AddDrums(mix, start, beat, seed);
    }
    return ToPcm16(mix, kMusicPeak);
}

std::vector<uint8_t> MakeMusicTrack(int32_t song, double seconds) {
    return EncodeOggVorbis(kMusicRate, kMusicChannels, SynthesizeSong(song, seconds), kMusicQuality);
}
