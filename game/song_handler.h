#pragma once
#include <cstdint>
#include <thread>

struct OsMutex;
class CSound;
class CSoundManager;

// What a song handler hands its loader thread. The loader writes the sound
// and the status while it holds "SongHandlerLoader"; the main thread reads
// them only after taking that mutex.
struct SongLoaderBlock {
    CSound** sound = nullptr;  // the handler's sound field
    int32_t song = 0;          // 1..10
    int32_t status = 0;        // 0 nothing, 1 loading, 2 loaded
    uint32_t finished = 0;     // 1 once the loader is done, whether or not the track loaded
};

// One music track in use: its sound, decoded whole by a loader thread of its
// own, and its fade level, which the sound manager moves up and down.
class CSongHandler {
public:
    // Starts the loader thread at once.
    CSongHandler(int32_t songNumber, const CSoundManager& owner);
    // Waits for the loader thread, then frees the sound.
    ~CSongHandler();
    CSongHandler(const CSongHandler&) = delete;
    CSongHandler& operator=(const CSongHandler&) = delete;

    // One music update of the fade; 1 when a fade finished in it.
    uint32_t UpdateFade();
    // Fades from the current level to 0 over ticks updates.
    void FadeOut(int32_t ticks);
    // Fades up to 1 over ticks updates (at once with 0) and plays the track looped;
    // restart plays it again from its beginning.
    void Start(int32_t ticks, uint32_t restart, float trackLevel);
    void Stop();
    // music volume x music fade x music duck x master volume x level x song level.
    void ApplyVolume();
    float GetVolume() const;

    int32_t song;               // 1..10
    uint32_t loaded = 0;        // the loader has finished (the sound may still be null)
    float fadeRate = 0.0f;      // level change per music update; 0 = steady
    CSound* sound = nullptr;    // owned; null until loaded, and when the track could not be loaded
    uint32_t playing = 0;
    float level = 0.0f;         // fade level 0..1
    float songLevel = 1.0f;     // the track's own loudness
    std::thread loader;         // the loader thread; joined by the destructor
    OsMutex* mutex = nullptr;   // "SongHandlerLoader", shared by every handler and loader
    SongLoaderBlock loaderBlock;

private:
    static void LoadSong(SongLoaderBlock* block);

    const CSoundManager& manager;
};
