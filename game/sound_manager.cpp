/*
 * Starts sound effects with a limit on repeats, and switches between music tracks. PlayMusic and
 * RestoreCheckpointSong write the request into music and call SwitchToRequestedSong, which finds
 * or makes the song's handler. ApplyTransition acts at once if that track is loaded, otherwise
 * later from UpdateMusic, and sets music.handled. Where the old song has to fade out first,
 * FinishFadeOut starts the new one. UpdateMusic also counts down the effect limits and eases fade
 * and duck, so both halves depend on steady calls to it.
 */
#include "game/sound_manager.h"

#include "engine/core/ptr_array.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_placement.h"
#include "game/song_handler.h"

CSoundManager* g_SoundManager = nullptr;

namespace {

constexpr int32_t kSpeechSoundId = 31;
constexpr int32_t kSideCentre = 1;
constexpr float kQuietAttenuation = 0.225f;  // below it a sound does not count toward the start limit
// The highest pan of each side, left to right. The search in PlaySound stops at the last side, so
// a pan above 1 lands there too.
constexpr float kSideBounds[kSoundSides] = {-0.16f, 0.16f, 1.0f};
constexpr int32_t kStartLimit = 3;

// Ids 48..53: the ids they choose among, equally likely.
struct RandomSoundChoice {
    int32_t count;
    int32_t ids[3];
};
// Where the count is 2, the third id only fills the array.
constexpr RandomSoundChoice kRandomSounds[6] = {
    {2, {7, 8, 0}}, {3, {1, 2, 3}}, {2, {4, 5, 0}}, {2, {38, 39, 0}}, {2, {40, 41, 0}}, {3, {12, 13, 14}},
};
constexpr int32_t kFirstRandomSound = 48;

bool IsVolume(float value) { return value >= 0.0f && value <= 1.0f; }

}  // namespace

// Evens out the loudness of the tracks; a song not listed, such as 0 for silence, gets 1.
float SongLevel(int32_t song) {
    switch (song) {
    case 1: return 0.77f;
    case 2: return 0.645f;
    case 3:
    case 9: return 0.735f;
    case 4:
    case 8: return 0.69f;
    case 5: return 0.71f;
    case 6: return 0.6254f;
    case 7: return 0.6125f;
    case 10: return 0.745f;
    default: return 1.0f;
    }
}

CSoundManager::CSoundManager(const ISoundManagerGame& gameView)
    : songHandlers(new NX_CPtrArray(3)), game(gameView) {
    LoadSettings(g_Settings);
    effectsVolume = g_Settings.effectsVolume;
    musicVolume = g_Settings.musicVolume;
    masterVolume = g_Settings.masterVolume;
    g_SoundManager = this;
}

CSoundManager::~CSoundManager() {
    // Deleting a handler joins its loader thread, so this waits for tracks still loading. The
    // handlers refer to this manager and have to go before it does.
    for (int32_t i = 0; i < songHandlers->GetCount(); ++i)
        delete songHandlers->Get<CSongHandler>(i);
    delete songHandlers;
    if (g_SoundManager == this)
        g_SoundManager = nullptr;
}

IAudioBuffer* CSoundManager::PlaySound(int32_t id, float volume, const Vec3* position, uint32_t menuHalving) {
    if (id == kSoundIdSilence)
        return nullptr;
    // Replaced before the range check and the start counters, so a random id shares the limit of
    // the sound it picks.
    if (id >= kFirstRandomSound && id < kFirstRandomSound + 6) {
        const RandomSoundChoice& choice = kRandomSounds[id - kFirstRandomSound];
        id = choice.ids[TableRandomInt(choice.count)];
    }
    if (id < 0 || id >= kSoundIdCount)
        return nullptr;
    CSound* sound = game.GetSoundSlot(kSoundIdSlots[size_t(id)]);
    if (!sound)
        return nullptr;

    float level = masterVolume * volume * effectsVolume;
    if (menuHalving && game.IsMainMenuActive())
        level *= 0.5f;

    float pan = 0.0f;
    int32_t side = kSideCentre;
    bool quiet = false;
    if (position) {
        const SoundPlacement placement =
            PlaceSound(*position, id == kSpeechSoundId ? kSpeechDistanceFactor : kSoundDistanceFactor);
        quiet = placement.attenuation < kQuietAttenuation;
        level *= placement.attenuation;
        pan = placement.pan;
        side = 0;
        // Pan -0.5 gives side 0, pan 0 passes the first bound and gives 1, pan 0.5 gives 2. A
        // sound without a position stays in the centre.
        while (side < kSoundSides - 1 && kSideBounds[side] < pan)
            side++;
    }

    int32_t& counter = startCounters[id][side];
    // Each sound has one counter per side, and UpdateMusic takes 1 off per call. A first start
    // sets it to 3, which blocks repeats until the next update; a start at 2 then raises it to 7
    // plus a random part, which blocks for at least five updates. Quiet sounds obey the limit but
    // do not raise the counter.
    if (counter >= kStartLimit)
        return nullptr;
    if (!quiet)
        counter = counter == 0 ? kStartLimit : counter + 5 + TableRandomInt(4);
    return sound->Play(level, pan, 0, 0);
}

float CSoundManager::GetMusicVolume(uint32_t scaled) const {
    return scaled ? musicVolume * musicFade * musicDuck : musicVolume;
}

void CSoundManager::SaveVolumes() {
    // Loaded again first, so that the save changes the three volumes and writes the other settings
    // as they were stored.
    LoadSettings(g_Settings);
    g_Settings.effectsVolume = effectsVolume;
    g_Settings.musicVolume = musicVolume;
    g_Settings.masterVolume = masterVolume;
    SaveSettings(g_Settings);
}

void CSoundManager::ApplyHandlerVolumes() {
    for (int32_t i = 0; i < songHandlers->GetCount(); ++i)
        songHandlers->Get<CSongHandler>(i)->ApplyVolume();
}

void CSoundManager::SetMasterVolume(float value) {
    // A NaN fails both comparisons in IsVolume and is ignored like a value out of range. An
    // unchanged value writes no settings.
    if (!IsVolume(value) || value == masterVolume)
        return;
    masterVolume = value;
    SaveVolumes();
    ApplyHandlerVolumes();
}

void CSoundManager::SetMusicVolume(float value) {
    if (!IsVolume(value) || value == musicVolume)
        return;
    musicVolume = value;
    SaveVolumes();
    ApplyHandlerVolumes();
}

void CSoundManager::SetEffectsVolume(float value) {
    if (!IsVolume(value) || value == effectsVolume)
        return;
    // Read by the next PlaySound; effects already playing keep their level.
    effectsVolume = value;
    SaveVolumes();
}

void CSoundManager::SetMusicFade(float value) {
    // Moves only the target; UpdateMusic brings musicFade towards it step by step.
    if (IsVolume(value) && value != musicFadeTarget)
        musicFadeTarget = value;
}

void CSoundManager::SetMusicDuck(float value) {
    // Unlike the fade, the duck drops at once; UpdateMusic applies it to the handlers and lets it
    // climb back to 1.
    if (IsVolume(value) && value != musicDuck)
        musicDuck = value;
}

// Null for song 0, which stands for silence and gets no handler.
CSongHandler* CSoundManager::FindHandler(int32_t song) const {
    for (int32_t i = 0; i < songHandlers->GetCount(); ++i) {
        CSongHandler* handler = songHandlers->Get<CSongHandler>(i);
        if (handler->song == song)
            return handler;
    }
    return nullptr;
}

// Settled means the previous song is silent and the current one at full level. A current song
// still loading has level 0 and so counts as unsettled; no current song counts as settled.
uint32_t CSoundManager::IsMusicSettled() const {
    const CSongHandler* previous = FindHandler(music.previousSong);
    if (previous && previous->level > 0.0f)
        return 0;
    const CSongHandler* current = FindHandler(music.currentSong);
    return !current || current->level >= 1.0f ? 1 : 0;
}

void CSoundManager::ApplyTransition(CSongHandler* handler) {
    CSongHandler* outgoing = FindHandler(music.previousSong);
    // A fade over 0 ticks is a cut. kMusicHard keeps its own meaning, as it stops every handler
    // and not just the previous song's.
    if (music.ticks == 0 && music.transition != kMusicHard)
        music.transition = kMusicCut;
    // One handler cannot fade out and in at the same time, so a song restarted by crossfade goes
    // down first and comes up afterwards.
    if (outgoing && music.currentSong == music.previousSong && music.transition == kMusicCrossfade)
        music.transition = kMusicFadeOutFadeIn;

    switch (music.transition) {
    case kMusicCut:
        if (outgoing)
            outgoing->Stop();
        break;
    case kMusicHard:
        for (int32_t i = 0; i < songHandlers->GetCount(); ++i)
            songHandlers->Get<CSongHandler>(i)->Stop();
        break;
    case kMusicFadeOutHardIn:
    case kMusicCrossfade:
    case kMusicFadeOutFadeIn:
        // With silence on one side there is only one fade to run. It gets half the ticks, as it
        // would have as one of two: 120 ticks become a single fade of 60.
        if (music.transition == kMusicFadeOutFadeIn && (music.currentSong == 0 || music.previousSong == 0)) {
            music.transition = kMusicCrossfade;
            music.ticks /= 2;
        }
        if (outgoing)
            outgoing->FadeOut(music.transition == kMusicFadeOutFadeIn ? music.ticks / 2 : music.ticks);
        // A previous song that is gone or never became audible (its track was
        // still loading) has no fade to wait for; waiting would keep the new
        // song silent for good.
        if (music.transition != kMusicCrossfade && (!outgoing || outgoing->level <= 0.0f)) {
            // Does now what UpdateMusic would have done at the end of the fade.
            music.handled = 1;
            FinishFadeOut();
            return;
        }
        break;
    default:
        break;
    }

    // The two transitions left out here start the new song later, from FinishFadeOut.
    if (handler && music.transition != kMusicFadeOutHardIn && music.transition != kMusicFadeOutFadeIn) {
        // The same track continuing needs no new start, unless it is asked to
        // start again from its beginning.
        if (outgoing && music.currentSong == music.previousSong && !music.restart) {
            music.handled = 1;
            return;
        }
        handler->Start(music.ticks, music.restart, music.songLevel);
        // Settled already while a crossfade still runs: when the old song reaches 0, FinishFadeOut
        // then clears previousSong without starting this one a second time.
        music.transition = kMusicSettled;
    }
    music.handled = 1;
}

void CSoundManager::SwitchToRequestedSong() {
    const int32_t song = music.currentSong;
    for (int32_t i = 0; i < songHandlers->GetCount(); ++i) {
        CSongHandler* handler = songHandlers->Get<CSongHandler>(i);
        if (handler->song != song)
            continue;
        // A handler still loading gets its transition from UpdateMusic once
        // loaded; its sound is the loader's until then.
        if (handler->loaded)
            ApplyTransition(handler);
        // Moved to the end, so the array runs from the song asked for longest ago to the latest,
        // and UpdateMusic drops from the front. The return that follows keeps the loop from going
        // on with shifted indices.
        songHandlers->RemoveAt(i);
        songHandlers->Add(handler);
        return;
    }
    if (song == 0) {
        ApplyTransition(nullptr);
        return;
    }
    // The old song plays on until this track is loaded and UpdateMusic applies the transition.
    songHandlers->Add(new CSongHandler(song, *this));
}

void CSoundManager::PlayMusic(int32_t song, int32_t transition, int32_t ticks, uint32_t restart) {
    if (transition == kMusicSettled)
        return;
    if (song == music.currentSong && !restart)
        return;
    requestedSong = song;
    if (transition == kMusicCut || transition == kMusicHard) {
        ticks = 0;
    } else if (transition == kMusicFadeOutHardIn && music.currentSong == 0) {
        // Nothing is playing that could fade out, so the new song starts at once.
        transition = kMusicCut;
        ticks = 0;
    }
    // A song still fading out from an earlier switch is now neither current nor previous, unless
    // it is the one asked for, and UpdateMusic stops it at once.
    music.previousSong = music.currentSong;
    music.currentSong = song;
    music.transition = transition;
    music.ticks = ticks < 0 ? 0 : ticks;
    music.songLevel = SongLevel(song);
    // Has to be cleared before the switch: a track still loading gets its transition from
    // UpdateMusic only while this is 0.
    music.handled = 0;
    music.restart = restart;
    SwitchToRequestedSong();
}

void CSoundManager::RestoreCheckpointSong() {
    if (music.currentSong == checkpointSong)
        return;
    requestedSong = checkpointSong;
    music.previousSong = music.currentSong;
    music.handled = 0;
    music.restart = 0;
    music.currentSong = checkpointSong;
    // Follows PlayMusic with a fixed choice: the playing song fades over 120 updates before the
    // checkpoint's starts at full level; from silence it is a cut.
    if (music.previousSong != 0) {
        music.transition = kMusicFadeOutHardIn;
        music.ticks = 120;
    } else {
        music.transition = kMusicCut;
        music.ticks = 0;
    }
    music.songLevel = SongLevel(checkpointSong);
    SwitchToRequestedSong();
}

void CSoundManager::UpdateMusic() {
    for (auto& counters : startCounters) {
        for (int32_t& counter : counters) {
            if (counter != 0)
                counter--;
        }
    }

    // Drops the oldest handlers down to three, but only when all are loaded, because deleting one
    // that still loads would hold up the game until its thread ends. With songs 1, 5, 7, 9 in the
    // array, 9 current and 7 previous, song 5 goes.
    if (songHandlers->GetCount() > 3) {
        bool allLoaded = true;
        for (int32_t i = 0; i < songHandlers->GetCount(); ++i)
            allLoaded = allLoaded && songHandlers->Get<CSongHandler>(i)->loaded;
        // Song 1 stays once loaded.
        for (int32_t i = 0; allLoaded && songHandlers->GetCount() > 3 && i < songHandlers->GetCount();) {
            CSongHandler* handler = songHandlers->Get<CSongHandler>(i);
            if (handler->song == 1 || handler->song == music.currentSong || handler->song == music.previousSong) {
                ++i;
                continue;
            }
            // The next handler moves into index i, so i is not advanced.
            songHandlers->RemoveAt(i);
            delete handler;
        }
    }

    bool changed = false;
    if (musicFade != musicFadeTarget) {
        // Closes a fifteenth of the gap per update: from 1 towards 0 the first step gives 0.933.
        musicFade = (musicFade * 14.0f + musicFadeTarget) / 15.0f;
        changed = true;
    }
    if (musicDuck < 1.0f) {
        // Recovers more slowly, by a 65th of the gap: 0.35 becomes 23.4 / 65 = 0.36.
        musicDuck = (musicDuck * 64.0f + 1.0f) / 65.0f;
        changed = true;
    }
    if (changed)
        ApplyHandlerVolumes();

    for (int32_t i = 0; i < songHandlers->GetCount(); ++i) {
        CSongHandler* handler = songHandlers->Get<CSongHandler>(i);
        // loaded is set by UpdateFade further down, so a track gets its transition one update
        // after its end of loading is noticed.
        if (handler->song == music.currentSong && !music.handled && handler->loaded)
            ApplyTransition(handler);
        if (handler->song != music.currentSong && handler->song != music.previousSong)
            handler->Stop();
        if (!handler->UpdateFade())
            continue;
        // A new song has finished fading in. When the same song is both current and previous, the
        // end belongs to its fade-out and goes to the branch below.
        if (handler->song == music.currentSong && handler->song != music.previousSong) {
            music.transition = kMusicSettled;
        } else if (handler->song == music.previousSong) {
            FinishFadeOut();
        }
    }
}

void CSoundManager::FinishFadeOut() {
    CSongHandler* next = FindHandler(music.currentSong);
    // Silence was asked for, so only the old song is forgotten.
    if (!next) {
        music.previousSong = 0;
        return;
    }
    // The second half of the ticks, the first having gone to the fade-out: 120 ticks are 60 down
    // and 60 up.
    if (music.currentSong != 0 && music.transition == kMusicFadeOutFadeIn)
        next->Start(music.ticks / 2, music.restart, music.songLevel);
    else if (music.currentSong != 0 && music.transition == kMusicFadeOutHardIn)
        next->Start(0, music.restart, music.songLevel);
    // Cleared after the start, so a later call finds no transition that would start the song
    // again.
    music.transition = kMusicSettled;
    music.previousSong = 0;
}
