/*
 * Synthesises the sound effects as mono wave data, gathers the music tracks and appends them all
 * to the builder's list. An effect starts as a recipe, a file name with a list of Note layers;
 * RenderEffect sums the layers in a Mix, scales the result to a common peak and encodes it. The
 * menu click is computed sample by sample without a Mix. AppendSoundFiles fixes the order: the
 * click, the recipes in table order, then the songs by number.
 */
#include "tools/databuild/sound_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "game/sound_table.h"
#include "tools/databuild/music_files.h"
#include "tools/databuild/sound_file.h"
#include "tools/databuild/synth.h"

namespace {

// The highest pitch in the recipes, 3600 Hz, stays below half of this rate, 11025 Hz, above which
// a tone folds back to a wrong pitch.
constexpr int32_t kEffectRate = 22050;
// The loudest sample of a rendered recipe reaches this share of full scale, 0.8 x 32767 or about
// 26214. Since each recipe is scaled to it, layer gains only set the balance inside one effect;
// another gain in a single-layer recipe does not make it louder.
constexpr float kEffectPeak = 0.8f;

struct EffectRecipe {
    const char* file;          // entry name of the sound slots
    std::vector<Note> layers;  // summed; each layer's seed is made unique from its place
};

// MIDI note numbers of the chimes.
constexpr float kC5 = 72.0f;

// The arguments are absolute MIDI notes, not intervals above the root. The three triangles enter
// 0.07 s apart and ring over each other; a quiet sine two octaves above the root joins together
// with the fifth. Root 72 gives 523 Hz for the first note and 2093 Hz for the sine.
std::vector<Note> Chime(float root, float third, float fifth) {
    std::vector<Note> notes;
    const float steps[3] = {root, third, fifth};
    for (int i = 0; i < 3; ++i)
        notes.push_back({.wave = Wave::Triangle, .start = 0.07 * i, .length = 0.5, .startHz = NoteHz(steps[i]),
                         .attack = 0.004f, .decay = 4.5f, .gain = 0.5f});
    notes.push_back({.wave = Wave::Sine, .start = 0.14, .length = 0.4, .startHz = NoteHz(root + 24.0f),
                     .attack = 0.004f, .decay = 7.0f, .gain = 0.2f});
    return notes;
}

// Short syllables of a voice-like buzz through changing filters.
std::vector<Note> Babble() {
    std::vector<Note> notes;
    const float pitches[7] = {180, 205, 160, 220, 190, 150, 175};
    // Cut-off frequencies paired by index with the pitches; a new syllable needs an entry in both
    // arrays and a higher loop limit.
    const float formants[7] = {900, 1400, 700, 1600, 1100, 800, 1250};
    // A syllable lasts 0.12 s and the next starts after 0.13 s, which leaves a gap of 10 ms, and
    // the seventh ends at 0.78 + 0.12 = 0.9 s. Each drops 8 percent in pitch, the first from 180
    // to 165.6 Hz.
    for (int i = 0; i < 7; ++i)
        notes.push_back({.wave = Wave::Saw, .start = 0.13 * i, .length = 0.12, .startHz = pitches[i],
                         .endHz = pitches[i] * 0.92f, .attack = 0.012f, .decay = 3.0f, .release = 0.03f,
                         .gain = 0.7f, .lowPassHz = formants[i], .vibratoHz = 6.0f, .vibratoDepth = 0.02f});
    return notes;
}

// Spacing is the time between note starts, so a length above it makes the notes overlap. A layer
// that is to follow the run in rhythm has to start at spacing x count: menuWin has three notes
// 0.12 s apart, and its joined sine begins at 0.36 s. A lowPassHz of 0 leaves the notes
// unfiltered.
std::vector<Note> Arpeggio(const std::vector<float>& midiNotes, double spacing, double length, Wave wave,
                           float decay, float lowPassHz) {
    std::vector<Note> notes;
    for (size_t i = 0; i < midiNotes.size(); ++i)
        notes.push_back({.wave = wave, .start = spacing * double(i), .length = length,
                         .startHz = NoteHz(midiNotes[i]), .attack = 0.004f, .decay = decay, .gain = 0.5f,
                         .lowPassHz = lowPassHz});
    return notes;
}

// Filtered noise and a gliding sine start together. The sine gets 70 percent of the length and
// decays 1.3 times as fast, so the noise is what remains at the end. For enemyExplosion01 that is
// 0.6 s of noise with decay 6, and a sine of 0.42 s from 160 to 50 Hz with decay 7.8.
std::vector<Note> Explosion(float lowPassHz, float decay, float boomHz, float boomEndHz, double length) {
    return {
        {.wave = Wave::Noise, .length = length, .attack = 0.002f, .decay = decay, .lowPassHz = lowPassHz},
        {.wave = Wave::Sine, .length = length * 0.7, .startHz = boomHz, .endHz = boomEndHz, .attack = 0.002f,
         .decay = decay * 1.3f, .gain = 0.6f},
    };
}

// Start times in b stay as they are, measured from the start of the effect and not from the end of
// a, so a caller that wants b to follow a writes the offset into b.
std::vector<Note> Join(std::vector<Note> a, const std::vector<Note>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The index of an entry seeds its noise, so inserting or moving one changes the bytes of later
// effects that use Noise or Crackle; adding at the end leaves the others alone. Fields that a
// layer leaves out take the Note defaults: no decay is a held level, no endHz a steady pitch.
// Named fields must follow the order in which Note declares them.
std::vector<EffectRecipe> EffectRecipes() {
    return {
        {"sounds\\MenuFlash.wav",
         {{.wave = Wave::Sine, .length = 0.35, .startHz = 1200, .endHz = 2400, .attack = 0.005f, .decay = 8, .gain = 0.6f},
          {.wave = Wave::Triangle, .length = 0.35, .startHz = 1800, .endHz = 3600, .attack = 0.005f, .decay = 10,
           .gain = 0.3f},
          {.wave = Wave::Noise, .length = 0.2, .attack = 0.001f, .decay = 25, .gain = 0.15f, .lowPassHz = 6000}}},
        {"sounds\\menuWin.wav",
         Join(Arpeggio({72, 76, 79}, 0.12, 0.45, Wave::Triangle, 5.0f, 0.0f),
              {{.wave = Wave::Sine, .start = 0.36, .length = 0.9, .startHz = NoteHz(84), .attack = 0.005f,
                .decay = 3, .gain = 0.6f}})},
        {"sounds\\menuLose.wav",
         Join(Arpeggio({67, 63}, 0.18, 0.3, Wave::Square, 4.0f, 1800.0f),
              {{.wave = Wave::Square, .start = 0.36, .length = 0.8, .startHz = NoteHz(60), .endHz = NoteHz(59),
                .attack = 0.005f, .decay = 2.5f, .gain = 0.5f, .lowPassHz = 1500, .vibratoHz = 5,
                .vibratoDepth = 0.01f}})},
        {"sounds\\menuLobbyCountdown.wav",
         {{.wave = Wave::Sine, .length = 0.18, .startHz = 880, .attack = 0.003f, .decay = 12, .gain = 0.8f},
          {.wave = Wave::Sine, .length = 0.18, .startHz = 1760, .attack = 0.003f, .decay = 18, .gain = 0.2f}}},
        {"sounds\\keltoExplosion.wav",
         {{.wave = Wave::Noise, .length = 1.3, .attack = 0.003f, .decay = 3.5f, .lowPassHz = 900},
          {.wave = Wave::Sine, .length = 1.0, .startHz = 110, .endHz = 35, .attack = 0.002f, .decay = 4, .gain = 0.9f},
          {.wave = Wave::Noise, .length = 0.25, .attack = 0.001f, .decay = 14, .gain = 0.4f, .lowPassHz = 5000}}},
        {"sounds\\emergencyLose01.wav",
         {{.wave = Wave::Square, .length = 0.45, .startHz = 700, .endHz = 350, .attack = 0.005f, .decay = 4,
           .gain = 0.5f, .lowPassHz = 2500}}},
        {"sounds\\emergencyLose02.wav",
         {{.wave = Wave::Square, .length = 0.45, .startHz = 600, .endHz = 300, .attack = 0.005f, .decay = 4,
           .gain = 0.5f, .lowPassHz = 2200, .vibratoHz = 9, .vibratoDepth = 0.03f}}},
        {"sounds\\emergencyLose03.wav",
         {{.wave = Wave::Square, .length = 0.5, .startHz = 500, .endHz = 250, .attack = 0.005f, .decay = 3.5f,
           .gain = 0.5f, .lowPassHz = 2000, .vibratoHz = 14, .vibratoDepth = 0.05f}}},
        {"sounds\\emergencyLoseBG.wav",
         {{.wave = Wave::Saw, .length = 1.6, .startHz = 90, .endHz = 85, .attack = 0.2f, .release = 0.3f,
           .gain = 0.6f, .lowPassHz = 400, .detune = 0.15f, .vibratoHz = 4, .vibratoDepth = 0.03f},
          {.wave = Wave::Sine, .length = 1.6, .startHz = 45, .attack = 0.2f, .release = 0.3f, .gain = 0.5f}}},
        {"sounds\\emergencyGain.wav",
         {{.wave = Wave::Triangle, .length = 0.6, .startHz = 400, .endHz = 1200, .attack = 0.01f, .decay = 3,
           .gain = 0.6f},
          {.wave = Wave::Sine, .start = 0.1, .length = 0.5, .startHz = 800, .endHz = 2400, .attack = 0.01f,
           .decay = 4, .gain = 0.3f}}},
        {"sounds\\droneHitsDrone01.wav",
         {{.wave = Wave::Square, .length = 0.07, .startHz = 2400, .endHz = 1800, .attack = 0.001f, .decay = 60,
           .gain = 0.5f, .lowPassHz = 6000},
          {.wave = Wave::Noise, .length = 0.03, .attack = 0.001f, .decay = 120, .gain = 0.4f, .lowPassHz = 8000}}},
        {"sounds\\droneHitsDrone02.wav",
         {{.wave = Wave::Square, .length = 0.08, .startHz = 1900, .endHz = 1500, .attack = 0.001f, .decay = 55,
           .gain = 0.5f, .lowPassHz = 5000},
          {.wave = Wave::Noise, .length = 0.04, .attack = 0.001f, .decay = 100, .gain = 0.4f, .lowPassHz = 7000}}},
        {"sounds\\droneHitsLeg.wav",
         {{.wave = Wave::Sine, .length = 0.12, .startHz = 180, .endHz = 70, .attack = 0.001f, .decay = 30},
          {.wave = Wave::Noise, .length = 0.05, .attack = 0.001f, .decay = 80, .gain = 0.3f, .lowPassHz = 1500}}},
        {"sounds\\DoorOpen.wav",
         {{.wave = Wave::Saw, .length = 0.7, .startHz = 80, .endHz = 220, .attack = 0.05f, .decay = 1.5f,
           .gain = 0.7f, .lowPassHz = 900, .detune = 0.2f},
          {.wave = Wave::Noise, .length = 0.7, .attack = 0.05f, .decay = 3, .gain = 0.2f, .lowPassHz = 1200}}},
        {"sounds\\DoorClose.wav",
         {{.wave = Wave::Saw, .length = 0.5, .startHz = 220, .endHz = 80, .attack = 0.02f, .decay = 2,
           .gain = 0.7f, .lowPassHz = 900, .detune = 0.2f},
          {.wave = Wave::Sine, .start = 0.45, .length = 0.25, .startHz = 90, .endHz = 40, .attack = 0.002f,
           .decay = 20}}},
        {"sounds\\keltoDash.wav",
         {{.wave = Wave::Noise, .length = 0.4, .attack = 0.03f, .decay = 7, .lowPassHz = 3000},
          {.wave = Wave::Sine, .length = 0.3, .startHz = 300, .endHz = 900, .attack = 0.01f, .decay = 9,
           .gain = 0.4f}}},
        {"sounds\\keltoBlink.wav",
         {{.wave = Wave::Sine, .length = 0.2, .startHz = 600, .endHz = 2400, .attack = 0.002f, .decay = 12,
           .gain = 0.7f},
          {.wave = Wave::Triangle, .start = 0.05, .length = 0.15, .startHz = 1200, .endHz = 3000, .attack = 0.002f,
           .decay = 15, .gain = 0.3f}}},
        {"sounds\\EnemySpawn.wav",
         {{.wave = Wave::Triangle, .length = 0.7, .startHz = 200, .endHz = 600, .attack = 0.05f, .decay = 2,
           .gain = 0.6f, .vibratoHz = 12, .vibratoDepth = 0.08f},
          {.wave = Wave::Noise, .length = 0.5, .attack = 0.05f, .decay = 5, .gain = 0.15f, .lowPassHz = 2000}}},
        {"sounds\\enemyExplosion01.wav", Explosion(2200, 6, 160, 50, 0.6)},
        {"sounds\\enemyExplosion02.wav", Explosion(1500, 5, 130, 40, 0.7)},
        {"sounds\\enemyExplosion03.wav",
         Join(Explosion(3200, 8, 200, 60, 0.5),
              {{.wave = Wave::Square, .length = 0.3, .startHz = 200, .endHz = 60, .attack = 0.002f, .decay = 10,
                .gain = 0.3f, .lowPassHz = 600}})},
        {"sounds\\shotExplosion01.wav", Explosion(4000, 20, 400, 120, 0.2)},
        {"sounds\\shotExplosion02.wav", Explosion(2500, 18, 350, 100, 0.22)},
        {"sounds\\shotExplosion03.wav", Explosion(5500, 22, 500, 150, 0.18)},
        {"sounds\\fireworkExplosion01.wav",
         Join(Explosion(1800, 4, 90, 40, 1.1),
              {{.wave = Wave::Crackle, .start = 0.15, .length = 0.9, .startHz = 180, .attack = 0.01f, .decay = 2,
                .gain = 0.5f, .lowPassHz = 7000}})},
        {"sounds\\fireworkExplosion02.wav",
         Join(Explosion(1400, 3.5f, 75, 35, 1.2),
              {{.wave = Wave::Crackle, .start = 0.2, .length = 1.0, .startHz = 120, .attack = 0.01f, .decay = 1.8f,
                .gain = 0.5f, .lowPassHz = 6000}})},
        {"sounds\\fireworkCrackle01.wav",
         {{.wave = Wave::Crackle, .length = 0.7, .startHz = 250, .attack = 0.01f, .decay = 3, .lowPassHz = 7000}}},
        {"sounds\\fireworkCrackle02.wav",
         {{.wave = Wave::Crackle, .length = 0.7, .startHz = 160, .attack = 0.01f, .decay = 2.5f, .lowPassHz = 5000}}},
        {"sounds\\itemSpeed.wav", Arpeggio({76, 80, 83, 88}, 0.06, 0.25, Wave::Square, 8.0f, 3500.0f)},
        {"sounds\\itemDroneRage.wav",
         {{.wave = Wave::Saw, .length = 0.6, .startHz = 110, .attack = 0.01f, .decay = 3, .gain = 0.6f,
           .lowPassHz = 1500, .detune = 0.3f},
          {.wave = Wave::Saw, .length = 0.6, .startHz = 165, .attack = 0.01f, .decay = 3, .gain = 0.5f,
           .lowPassHz = 1500, .detune = -0.3f},
          {.wave = Wave::Noise, .length = 0.2, .attack = 0.001f, .decay = 15, .gain = 0.3f, .lowPassHz = 3000}}},
        {"sounds\\itemRecharge.wav",
         {{.wave = Wave::Sine, .length = 0.6, .startHz = 300, .endHz = 1500, .attack = 0.02f, .decay = 2.5f,
           .gain = 0.6f},
          {.wave = Wave::Triangle, .length = 0.6, .startHz = 600, .endHz = 3000, .attack = 0.02f, .decay = 3,
           .gain = 0.25f}}},
        {"sounds\\noDashChargeLeft.wav",
         {{.wave = Wave::Square, .length = 0.15, .startHz = 140, .endHz = 120, .attack = 0.002f, .decay = 10,
           .gain = 0.5f, .lowPassHz = 1200}}},
        {"sounds\\dashChargeReady.wav",
         {{.wave = Wave::Sine, .length = 0.12, .startHz = 1320, .attack = 0.002f, .decay = 14, .gain = 0.6f},
          {.wave = Wave::Sine, .start = 0.08, .length = 0.25, .startHz = 1760, .attack = 0.002f, .decay = 10,
           .gain = 0.6f}}},
        {"sounds\\powerLevelRaise01.wav", Chime(kC5, kC5 + 4, kC5 + 7)},
        {"sounds\\powerLevelRaise02.wav", Chime(kC5 + 2, kC5 + 6, kC5 + 9)},
        {"sounds\\powerLevelRaise03.wav", Chime(kC5 + 4, kC5 + 8, kC5 + 11)},
        {"sounds\\powerLevelRaise04.wav", Chime(kC5 + 5, kC5 + 9, kC5 + 12)},
        {"sounds\\powerLevelRaise05.wav", Chime(kC5 + 7, kC5 + 11, kC5 + 14)},
        {"sounds\\multiplierCollected.wav",
         {{.wave = Wave::Square, .length = 0.08, .startHz = NoteHz(83), .attack = 0.002f, .gain = 0.5f,
           .lowPassHz = 4000},
          {.wave = Wave::Square, .start = 0.08, .length = 0.3, .startHz = NoteHz(88), .attack = 0.002f, .decay = 6,
           .gain = 0.5f, .lowPassHz = 4000}}},
        {"sounds\\static.wav",
         {{.wave = Wave::Noise, .length = 1.0, .attack = 0.02f, .release = 0.05f, .gain = 0.6f, .lowPassHz = 7000},
          {.wave = Wave::Crackle, .length = 1.0, .startHz = 90, .attack = 0.02f, .gain = 0.5f}}},
        {"sounds\\EndLogo.wav",
         {{.wave = Wave::Saw, .length = 2.4, .startHz = NoteHz(48), .attack = 0.6f, .decay = 0.8f, .release = 0.4f,
           .gain = 0.4f, .lowPassHz = 1500, .detune = 0.12f},
          {.wave = Wave::Saw, .length = 2.4, .startHz = NoteHz(55), .attack = 0.6f, .decay = 0.8f, .release = 0.4f,
           .gain = 0.35f, .lowPassHz = 1500, .detune = 0.12f},
          {.wave = Wave::Saw, .length = 2.4, .startHz = NoteHz(64), .attack = 0.6f, .decay = 0.8f, .release = 0.4f,
           .gain = 0.3f, .lowPassHz = 1500, .detune = 0.12f},
          {.wave = Wave::Sine, .length = 2.4, .startHz = NoteHz(36), .attack = 0.6f, .decay = 0.8f, .release = 0.4f,
           .gain = 0.5f}}},
        {"sounds\\emailNotification.wav",
         {{.wave = Wave::Sine, .length = 0.25, .startHz = NoteHz(81), .attack = 0.003f, .decay = 8, .gain = 0.6f},
          {.wave = Wave::Sine, .start = 0.15, .length = 0.4, .startHz = NoteHz(88), .attack = 0.003f, .decay = 6,
           .gain = 0.6f}}},
        {"sounds\\ping.wav",
         {{.wave = Wave::Sine, .length = 0.9, .startHz = 1250, .endHz = 1200, .attack = 0.002f, .decay = 4,
           .gain = 0.8f},
          {.wave = Wave::Sine, .length = 0.9, .startHz = 2500, .endHz = 2400, .attack = 0.002f, .decay = 7,
           .gain = 0.2f}}},
        {"sounds\\speech1aN.wav", Babble()},
        {"sounds\\flash.wav",
         {{.wave = Wave::Noise, .length = 0.45, .attack = 0.001f, .decay = 6, .gain = 0.7f, .lowPassHz = 9000},
          {.wave = Wave::Sine, .length = 0.4, .startHz = 3000, .endHz = 1500, .attack = 0.001f, .decay = 7,
           .gain = 0.4f}}},
    };
}

std::vector<uint8_t> RenderEffect(const EffectRecipe& recipe, uint32_t seed) {
    // The effect lasts until the latest end of a layer, which need not be the last one listed: in
    // Chime the third layer ends at 0.64 s, the fourth at 0.54 s.
    double length = 0.0;
    for (const Note& note : recipe.layers)
        length = std::max(length, note.start + note.length);
    // The extra 0.02 s, 441 frames, keeps the end of the longest layer clear of the end of the
    // mix, where Add would cut it, and leaves a short silence after the fade.
    Mix mix(kEffectRate, 1, length + 0.02);
    for (size_t i = 0; i < recipe.layers.size(); ++i) {
        Note note = recipe.layers[i];
        // Sixteen seeds are set aside for each recipe: recipe 1 has 17 to 32 and recipe 2 starts
        // at 33. With more than 16 layers a recipe would share seeds with the next one, and equal
        // seeds give equal noise.
        note.seed = seed * 16 + uint32_t(i) + 1;
        mix.Add(note);
    }
    return EncodeWav(kEffectRate, 1, ToPcm16(mix, kEffectPeak));
}

// The menu click: 40 ms of a falling tone with a sharp start.
std::vector<uint8_t> MakeMenuClick() {
    constexpr int32_t kLength = kEffectRate * 40 / 1000;
    const double pi = std::acos(-1.0);
    std::vector<int16_t> samples(kLength);
    double phase = 0.0;
    for (int32_t i = 0; i < kLength; ++i) {
        const double t = double(i) / kEffectRate;
        const double frequency = 2400.0 - 20000.0 * t;
        // The phase is summed step by step because the frequency falls, from 2400 to about 1600
        // Hz: sin(2 pi f(t) t) would fall twice as fast, to 800 Hz. Adding before the sine also
        // makes the first sample about 7600 instead of 0, which gives the click its hard edge.
        phase += 2.0 * pi * frequency / kEffectRate;
        // Falls to about exp(-3.6), under 3 percent, by the last sample, so the tone has nearly
        // died away where the data stops.
        const double envelope = std::exp(-t * 90.0);
        // At most 12000, about 37 percent of full scale, so the value fits without a clamp. The
        // click does not pass through ToPcm16, and kEffectPeak has no effect on it.
        samples[size_t(i)] = int16_t(std::lround(std::sin(phase) * envelope * 12000.0));
    }
    return EncodeWav(kEffectRate, 1, samples);
}

}  // namespace

void AppendSoundFiles(std::vector<GeneratedFile>& files) {
    files.push_back({"sounds\\menuclick.wav", MakeMenuClick()});
    const std::vector<EffectRecipe> recipes = EffectRecipes();
    for (size_t i = 0; i < recipes.size(); ++i)
        files.push_back({recipes[i].file, RenderEffect(recipes[i], uint32_t(i))});
    // The tracks take most of the builder's time; each encodes on a thread of its own.
    std::vector<std::vector<uint8_t>> tracks(kMusicSongCount);
    // The vector of tracks has its full size before a thread starts and is not resized while they
    // run, so its elements stay in place and each thread writes its own without a lock.
    std::vector<std::thread> workers;
    // The song number is captured by value since the loop changes it. MakeMusicTrack runs on
    // several threads at once, so it must not change shared state without a lock. Song 1 fills
    // slot 0.
    for (int32_t song = 1; song <= kMusicSongCount; ++song)
        workers.emplace_back([&tracks, song] { tracks[size_t(song - 1)] = MakeMusicTrack(song); });
    // The threads must be joined before their results are read and before the vector is destroyed:
    // a std::thread that is still joinable ends the program in its destructor.
    for (std::thread& worker : workers)
        worker.join();
    // Only the calling thread touches files, and going by song number keeps the order the same
    // whichever thread finishes first.
    for (int32_t song = 1; song <= kMusicSongCount; ++song)
        files.push_back({MusicTrackFileName(song), std::move(tracks[size_t(song - 1)])});
}
