#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/sound_table.h"

class CSound;
class CSongHandler;
class IAudioBuffer;
class NX_CPtrArray;

// What the sound manager reads of the game around it: the resource manager's
// sound slots and whether the main menu exists. The game object answers it;
// tests answer it with sounds of their own.
class ISoundManagerGame {
public:
    // The sound of slot 0..45, or null when it could not be loaded.
    virtual CSound* GetSoundSlot(int32_t slot) const = 0;
    virtual bool IsMainMenuActive() const = 0;

protected:
    ~ISoundManagerGame() = default;
};

// Music transitions.
constexpr int32_t kMusicCut = 0;              // internal: the old song stops, the new one starts at once
constexpr int32_t kMusicHard = 1;             // "Hard"
constexpr int32_t kMusicFadeOutHardIn = 2;    // "Fade Out, Hard In"
constexpr int32_t kMusicCrossfade = 3;        // "Crossfade"
constexpr int32_t kMusicFadeOutFadeIn = 4;    // "Fade Out, Fade In"
constexpr int32_t kMusicSettled = 5;          // the change is over

// Sound ids beyond the files: 48 to 53 choose among others, 54 is silence.
constexpr int32_t kSoundIdSilence = 54;
constexpr int32_t kSoundSides = 3;  // pan sides of the start limits: left, centre, right

// The music change under way.
struct MusicRequest {
    int32_t currentSong = 0;              // 0 = silence
    int32_t previousSong = 0;             // the song being left; 0 = none
    int32_t transition = kMusicSettled;
    int32_t ticks = 0;                    // music updates the change takes
    uint32_t handled = 0;                 // 1 once the transition has been applied
    uint32_t restart = 0;                 // the song starts again from its beginning
    float songLevel = 0.0f;               // the current song's own loudness
};

// The one place that plays sound: effects by sound id, scaled by the effects
// and master volumes, attenuated and panned by their place from the camera and
// limited in how often one id may start from one side; and the music, ten
// Ogg Vorbis tracks switched with four transitions. Cosmetic only: its random
// choices come from the random table, never from the gameplay generator.
class CSoundManager {
public:
    // Reads the three volumes from "settings.bin"; publishes g_SoundManager.
    explicit CSoundManager(const ISoundManagerGame& gameView);
    // Destroys every song handler (waiting for their loaders); clears g_SoundManager.
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Plays sound id 0..53 at volume (0..1 before the mixer's volumes) from the
    // position, or centred without one; menuHalving halves it while the main
    // menu exists. Answers the playing buffer, or null when nothing starts.
    IAudioBuffer* PlaySound(int32_t id, float volume, const Vec3* position, uint32_t menuHalving);

    float GetMasterVolume() const { return masterVolume; }
    float GetEffectsVolume() const { return effectsVolume; }
    // The music volume; with scaled, times the music fade and the music duck.
    float GetMusicVolume(uint32_t scaled) const;
    // Each ignores values outside 0..1 and unchanged ones; otherwise stores
    // the value and saves the three volumes in "settings.bin" at once.
    void SetMasterVolume(float value);
    void SetMusicVolume(float value);
    void SetEffectsVolume(float value);
    // The level the music fade moves to (menus and pauses lower it).
    void SetMusicFade(float value);
    // Lowers the music at once; it recovers by itself.
    void SetMusicDuck(float value);

    // Switches to song 0..10 (0 silence) with a transition over ticks music updates.
    void PlayMusic(int32_t song, int32_t transition, int32_t ticks, uint32_t restart);
    // Once per frame: start limits, handler trimming, fade and duck, transitions.
    void UpdateMusic();
    int32_t GetCurrentSong() const { return music.currentSong; }
    // 0 while the old song still sounds or the new one has not reached its level.
    uint32_t IsMusicSettled() const;
    void SaveCheckpointSong() { checkpointSong = requestedSong; }
    // Back to the song of the last checkpoint, when another one plays.
    void RestoreCheckpointSong();

    // The handler of a song, or null.
    CSongHandler* FindHandler(int32_t song) const;

    int32_t checkpointSong = 0;       // requested song when the last checkpoint was taken
    float effectsVolume = 1.0f;       // 0..1
    float musicVolume = 1.0f;         // 0..1
    float masterVolume = 1.0f;        // 0..1
    float musicFadeTarget = 1.0f;     // 0..1
    float musicFade = 1.0f;           // follows the target smoothly
    float musicDuck = 1.0f;           // recovers toward 1
    int32_t startCounters[kSoundIdCount][kSoundSides] = {};  // frames until the id may start again from that side
    int32_t requestedSong = 0;        // the last song asked for
    NX_CPtrArray* songHandlers;       // owned CSongHandler*, oldest request first
    MusicRequest music;

private:
    void SaveVolumes();
    void ApplyHandlerVolumes();
    // Applies the request's transition with the new song's handler, or none.
    void ApplyTransition(CSongHandler* handler);
    // The request's song: its handler takes the transition, or a new handler loads it.
    void SwitchToRequestedSong();
    // The previous song's fade-out is over: the current song starts where its
    // transition waited for that.
    void FinishFadeOut();

    const ISoundManagerGame& game;
};

// The sound manager while it exists; null otherwise.
extern CSoundManager* g_SoundManager;

// The loudness of a song's track: 1: 0.77, 2: 0.645, 3 and 9: 0.735, 4 and 8:
// 0.69, 5: 0.71, 6: 0.6254, 7: 0.6125, 10: 0.745, any other 1.0.
float SongLevel(int32_t song);
