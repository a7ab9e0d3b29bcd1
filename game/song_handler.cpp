/*
 * Loads one track on a thread of its own and moves its fade level. The constructor starts
 * LoadSong; the main thread learns of its end through UpdateFade, which sets loaded under the
 * shared mutex, and until then the other methods leave the sound alone. FadeOut and Start set
 * fadeRate, and UpdateFade adds it once per call and reports the end of a fade, so both loading
 * and fading need it called regularly.
 */
#include "game/song_handler.h"

#include "engine/sound/sound.h"
#include "game/music_tracks.h"
#include "game/sound_manager.h"
#include "platform/os/sync.h"

namespace {

constexpr const char* kLoaderMutexName = "SongHandlerLoader";

}  // namespace

CSongHandler::CSongHandler(int32_t songNumber, const CSoundManager& owner) : song(songNumber), manager(owner) {
    mutex = OsCreateMutex(kLoaderMutexName);
    // The block must be complete before the thread starts, as LoadSong reads the song from it.
    loaderBlock.sound = &sound;
    loaderBlock.song = song;
    loader = std::thread(&CSongHandler::LoadSong, &loaderBlock);
}

CSongHandler::~CSongHandler() {
    // The loader writes into this handler until it ends; it must never outlive it.
    if (loader.joinable())
        loader.join();
    OsWaitMutex(mutex);
    OsReleaseMutex(mutex);
    OsCloseMutex(mutex);
    delete sound;
}

void CSongHandler::LoadSong(SongLoaderBlock* block) {
    // One track loads at a time.
    OsMutex* loading = OsCreateMutex(kLoaderMutexName);
    OsWaitMutex(loading);
    block->status = 1;
    CSound* track = nullptr;
    // A song number out of range leaves track null and ends like a file that failed to load.
    if (block->song >= 1 && block->song <= kMusicSongCount)
        track = new CSound(MusicTrackFileName(block->song).c_str());
    if (track && track->IsLoaded()) {
        *block->sound = track;
        block->status = 2;
    } else {
        delete track;
        block->status = 0;
    }
    block->finished = 1;
    OsReleaseMutex(loading);
    OsCloseMutex(loading);
}

float CSongHandler::GetVolume() const {
    return manager.GetMusicVolume(1) * manager.GetMasterVolume() * level * songLevel;
}

void CSongHandler::ApplyVolume() {
    if (loaded && sound)
        sound->SetVolume(GetVolume(), 0);
}

uint32_t CSongHandler::UpdateFade() {
    if (!loaded) {
        // A wait of 0: while a loader holds the mutex, the main thread goes on and asks again at
        // the next update.
        if (OsWaitMutexFor(mutex, 0)) {
            // A track that failed counts as loaded too, so the music switch carries on.
            if (loaderBlock.finished)
                loaded = 1;
            OsReleaseMutex(mutex);
        }
        if (!loaded)
            return 0;
    }
    if (fadeRate == 0.0f)
        return 0;
    if (!sound) {
        // Nothing to hear: a fade ends at once.
        level = fadeRate > 0.0f ? 1.0f : 0.0f;
        fadeRate = 0.0f;
        playing = 0;
        return 1;
    }
    uint32_t finished = 0;
    level += fadeRate;
    if (fadeRate > 0.0f && level >= 1.0f) {
        level = 1.0f;
        finished = 1;
    } else if (fadeRate < 0.0f && level <= 0.0f) {
        level = 0.0f;
        sound->StopAll();
        playing = 0;
        finished = 1;
    }
    ApplyVolume();
    if (finished)
        fadeRate = 0.0f;
    return finished;
}

void CSongHandler::FadeOut(int32_t ticks) {
    // No fade starts from silence, so UpdateFade will report no end for it;
    // CSoundManager::ApplyTransition tests for this case.
    if (level <= 0.0f)
        return;
    if (ticks == 0) {
        level = 0.0f;
        fadeRate = 0.0f;
        ApplyVolume();
    } else {
        // From level 0.5 over 50 ticks this is -0.01 per update.
        fadeRate = -level / float(ticks);
    }
    // A fade that would never move (or a cut to 0) still finishes on the next update.
    if (fadeRate == 0.0f)
        fadeRate = -0.1f;
}

void CSongHandler::Start(int32_t ticks, uint32_t restart, float trackLevel) {
    if (ticks == 0) {
        level = 1.0f;
        fadeRate = 0.0f;
    } else {
        fadeRate = (1.0f - level) / float(ticks);
    }
    if (restart)
        Stop();
    songLevel = trackLevel;
    // A track not loaded yet stays at playing 0 and needs another Start once it is loaded.
    if (!playing) {
        if (loaded && sound) {
            sound->Play(GetVolume(), 0.0f, 1, 0);
            playing = 1;
        }
    } else {
        ApplyVolume();
    }
}

void CSongHandler::Stop() {
    if (loaded && sound)
        sound->StopAll();
    playing = 0;
}
