// Label: threads (the music loader threads); ThreadSanitizer runs these tests.
#include "game/sound_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/settings.h"
#include "tests/game/sound_manager_fixture.h"

namespace {

constexpr int64_t kMs = 1000000;

class SoundManagerTest : public SoundTest {
protected:
    // The order matters: the container must be written before the game loads its slots from it,
    // and the random numbers are seeded before their table is filled, so that a run repeats the
    // same picks. The manager comes last, on top of a game that is ready.
    void SetUp() override {
        SoundTest::SetUp();
        std::vector<std::pair<std::string, Bytes>> files;
        for (int32_t slot = 0; slot < kSoundSlotCount; ++slot)
            files.push_back({kSoundSlotFiles[slot], wave::Mono16(std::vector<int16_t>(2205 + slot, 3000))});
        // Song 6 has no file: a track that cannot be loaded.
        for (int32_t song = 1; song <= kMusicSongCount; ++song)
            if (song != 6)
                files.push_back({MusicTrackFileName(song), OggTrack(song, 1.0)});
        WriteContainer(files);
        game.Load();
        SeedRand(1);
        FillRandomTable();
        manager = std::make_unique<CSoundManager>(game);
    }

    // Undoes SetUp backwards, so the manager is gone before the sounds it plays are deleted.
    void TearDown() override {
        manager.reset();
        game.Unload();
        SoundTest::TearDown();
    }

    // A start leaves a count behind for its id and side, which blocks the same id there until
    // UpdateMusic has counted it down. Tests that start one id repeatedly clear the counts instead
    // of running updates.
    void ClearStartCounters() { std::memset(manager->startCounters, 0, sizeof manager->startCounters); }

    // Waits for the loaders, then runs the two music updates after which a
    // loaded track takes its transition.
    void LoadAndSettle() {
        // The loaders are real threads, so this waits in real time; the updates after it are plain
        // calls and can be counted exactly.
        WaitForSongLoaders(*manager);
        manager->UpdateMusic();
        manager->UpdateMusic();
    }

    // Looks the handler up afresh on each call, because a music update can remove the handlers of
    // songs no longer kept. The track helpers below go straight through its sound, so they need a
    // song whose track has loaded.
    CSongHandler* Handler(int32_t song) const { return manager->FindHandler(song); }

    // The volume the track's buffer plays at, in hundredths of a decibel.
    int32_t TrackVolume(int32_t song) const { return Handler(song)->sound->buffers[0]->GetVolume(); }
    bool TrackPlays(int32_t song) const {
        return Handler(song)->sound->buffers[0]->GetStatus() & kAudioStatusPlaying;
    }

    // Starts a song with a hard cut and waits until it plays.
    void StartSong(int32_t song) {
        manager->PlayMusic(song, kMusicHard, 0, 0);
        LoadAndSettle();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(Handler(song) && Handler(song)->playing) << song;
    }

    // Declared before the manager, so it is destroyed after it; the manager holds on to this game.
    TestSoundGame game;
    std::unique_ptr<CSoundManager> manager;
};

TEST_F(SoundManagerTest, EffectsPlayBySoundId) {
    EXPECT_EQ(g_SoundManager, manager.get());
    struct Case {
        int32_t id;
        std::set<int32_t> slots;  // slots it may play; empty = nothing plays
    };
    const Case cases[] = {
        {0, {5}},        {35, {0}},           {29, {45}},         {46, {43}},      {42, {24}},
        {31, {44}},      {48, {11, 12}},      {49, {19, 20, 21}}, {50, {22, 23}},  {51, {25, 26}},
        {52, {27, 28}},  {53, {6, 7, 8}},     {47, {}},           {54, {}},        {55, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        std::set<int32_t> heard;
        // Ids with several slots pick one at random. If three slots are equally likely, the chance
        // of missing a given one in 40 rounds is (2/3)^40, about one in ten million.
        for (int round = 0; round < 40; ++round) {
            ClearStartCounters();
            IAudioBuffer* buffer = manager->PlaySound(c.id, 1.0f, nullptr, 0);
            // With no buffer nothing is inserted, so the ids that play nothing end with an empty
            // set. A buffer that belongs to no slot would add -1 and fail the comparison.
            if (buffer)
                heard.insert(game.SlotOf(buffer));
            if (buffer)
                buffer->Stop();
        }
        EXPECT_EQ(heard, c.slots) << "id " << c.id;
    }
    // A slot that could not be loaded plays nothing.
    delete game.slots[5];
    // The pointer is cleared because TearDown deletes the slots again through Unload, and deleting
    // null does nothing.
    game.slots[5] = nullptr;
    EXPECT_EQ(manager->PlaySound(0, 1.0f, nullptr, 0), nullptr);
}

TEST_F(SoundManagerTest, EffectVolumesMultiplyAndHalveInTheMenu) {
    struct Case {
        float master, effects, volume;
        bool halving, menu;
        float heard;
    };
    // The heard volume is the product of the three, halved if both the flag and the menu are on,
    // and at most 1: 0.5 x 0.5 x 0.8 = 0.2, 0.8 / 2 = 0.4, and 1.5 is cut to 1.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, false, false, 1.0f},   {0.5f, 1.0f, 1.0f, false, false, 0.5f},
        {0.5f, 0.5f, 0.8f, false, false, 0.2f},   {1.0f, 1.0f, 0.8f, true, true, 0.4f},
        {1.0f, 1.0f, 0.8f, true, false, 0.8f},    {1.0f, 1.0f, 0.8f, false, true, 0.8f},
        {1.0f, 1.0f, 1.5f, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        manager->SetMasterVolume(c.master);
        manager->SetEffectsVolume(c.effects);
        game.mainMenu = c.menu;
        ClearStartCounters();
        IAudioBuffer* buffer = manager->PlaySound(35, c.volume, nullptr, c.halving);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetVolume(), SoundVolumeToHundredths(c.heard)) << c.master << " " << c.effects << " "
                                                                           << c.volume << " " << c.halving;
        EXPECT_EQ(buffer->GetPan(), 0);
        buffer->Stop();
    }
}

TEST_F(SoundManagerTest, PositionsAttenuatePanAndPickTheSide) {
    // No renderer: the listener is at (0, 0, -600), so a sound at depth 0 is
    // at least 600 units away.
    struct Case {
        int32_t id;
        Vec3 position;
        // Distance from the listener, with its 600 units of depth: for x 800 it is the root of
        // 800² + 600², which is 1000.
        float distance;
        int32_t side;      // start counter touched: 0 left, 1 centre, 2 right; -1 none (quiet)
        int32_t panSign;   // -1, 0, 1
    };
    const Case cases[] = {
        {35, {0, 0, 0}, 600, 1, 0},         // full volume
        {35, {0, 800, 0}, 1000, 1, 0},      // about 1 / 1.5 of the volume
        {35, {800, 0, 0}, 1000, 2, 1},
        {35, {-800, 0, 0}, 1000, 0, -1},
        {35, {0, 2940, 0}, 3000.6f, -1, 0}, // beyond about 2963 units: quiet, not counted
        {31, {0, 2940, 0}, 3000.6f, 1, 0},  // speech carries further
        {35, {100, 0, 0}, 608.3f, 1, 1},    // a little right is still the centre
    };
    for (const Case& c : cases) {
        ClearStartCounters();
        IAudioBuffer* buffer = manager->PlaySound(c.id, 1.0f, &c.position, 0);
        ASSERT_NE(buffer, nullptr) << c.position.x;
        const float factor = c.id == 31 ? 0.00125f : 0.0015f;
        // At 600 units the quotient is 1 / 0.9, cut to full volume. At 3000.6 units an ordinary
        // effect falls to about 0.222 and speech to about 0.267, which is why id 35 is quiet there
        // and id 31 still counts.
        const float attenuation = std::min(1.0f, 1.0f / (c.distance * factor));
        // The tolerance covers the distances, which the table gives rounded.
        EXPECT_NEAR(buffer->GetVolume(), SoundVolumeToHundredths(attenuation), 2) << c.position.x;
        EXPECT_EQ(buffer->GetPan() > 0 ? 1 : buffer->GetPan() < 0 ? -1 : 0, c.panSign) << c.position.x;
        // An audible start sets the count of its own side to 3 and leaves the other two at 0. A
        // quiet sound returns a buffer but touches no count.
        for (int32_t side = 0; side < kSoundSides; ++side)
            EXPECT_EQ(manager->startCounters[c.id][side], side == c.side ? 3 : 0) << c.position.x << " side " << side;
        buffer->Stop();
    }
}

TEST_F(SoundManagerTest, OneIdStartsAFewTimesPerSide) {
    EXPECT_NE(manager->PlaySound(17, 1.0f, nullptr, 0), nullptr);
    EXPECT_EQ(manager->PlaySound(17, 1.0f, nullptr, 0), nullptr) << "the same frame, the same side";
    const Vec3 left{-2000, 0, 0};
    EXPECT_NE(manager->PlaySound(17, 1.0f, &left, 0), nullptr) << "another side";
    EXPECT_NE(manager->PlaySound(18, 1.0f, nullptr, 0), nullptr) << "another id";

    // One update is enough to free the id after its first start. The second start follows so soon
    // that the counts add up, and the next one has to wait several updates.
    manager->UpdateMusic();
    EXPECT_NE(manager->PlaySound(17, 1.0f, nullptr, 0), nullptr) << "one frame later";
    int frames = 0;
    // Tries again after each update. The refused tries in between do not push the next start back
    // without end, and the limit of 20 ends the loop if the id stays blocked.
    do {
        manager->UpdateMusic();
        frames++;
    } while (manager->PlaySound(17, 1.0f, nullptr, 0) == nullptr && frames < 20);
    EXPECT_GE(frames, 5);
    EXPECT_LE(frames, 8);
}

TEST_F(SoundManagerTest, VolumeSettersKeepTheirRangeAndSaveAtOnce) {
    manager->SetMusicVolume(1.5f);
    EXPECT_EQ(manager->GetMusicVolume(0), 1.0f);
    manager->SetMusicVolume(0.3f);
    manager->SetEffectsVolume(0.6f);
    manager->SetMasterVolume(-0.1f);
    manager->SetMasterVolume(0.9f);
    CSettings saved;
    // Read while the manager still exists, so the values must have been saved by the setters and
    // not when it is destroyed.
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(saved.musicVolume, 0.3f);
    EXPECT_EQ(saved.effectsVolume, 0.6f);
    EXPECT_EQ(saved.masterVolume, 0.9f);

    // A new manager starts with the saved volumes.
    manager.reset();
    // The old manager is reset first. Assigning straight away would build the new one while the
    // old one still lived, and destroying a manager clears g_SoundManager.
    manager = std::make_unique<CSoundManager>(game);
    EXPECT_EQ(manager->GetMusicVolume(0), 0.3f);
    EXPECT_EQ(manager->GetEffectsVolume(), 0.6f);
    EXPECT_EQ(manager->GetMasterVolume(), 0.9f);
}

TEST_F(SoundManagerTest, MusicVolumeFadeAndDuckReachThePlayingTrack) {
    StartSong(1);
    // Each song has a level of its own, which is multiplied into the volume its track plays at.
    EXPECT_EQ(TrackVolume(1), SoundVolumeToHundredths(SongLevel(1)));
    manager->SetMusicVolume(0.5f);
    EXPECT_EQ(TrackVolume(1), SoundVolumeToHundredths(0.5f * SongLevel(1))) << "at once";
    manager->SetMasterVolume(0.5f);
    EXPECT_EQ(TrackVolume(1), SoundVolumeToHundredths(0.25f * SongLevel(1)));

    // The fade moves towards its target with the updates and does not jump: from 1 towards 0, the
    // first update leaves 14/15.
    manager->SetMusicFade(0.0f);
    manager->UpdateMusic();
    EXPECT_FLOAT_EQ(manager->musicFade, 14.0f / 15.0f);
    manager->SetMusicDuck(0.2f);
    manager->SetMusicDuck(1.2f);
    manager->UpdateMusic();
    // A lower duck takes hold at once, and the 1.2 after it does not lift it. The update then
    // closes 1/65 of the gap to 1, from 0.2 to 13.8 / 65, about 0.212.
    EXPECT_FLOAT_EQ(manager->musicDuck, (0.2f * 64.0f + 1.0f) / 65.0f);
    EXPECT_FLOAT_EQ(manager->GetMusicVolume(1), 0.5f * manager->musicFade * manager->musicDuck);
    // GetMusicVolume(1) holds the music volume, fade and duck; the master volume of 0.5 and the
    // song's level come on top.
    EXPECT_EQ(TrackVolume(1), SoundVolumeToHundredths(manager->GetMusicVolume(1) * 0.5f * SongLevel(1)));
    // The duck recovers slowly: a gap of 0.79 shrinks by 64/65 an update and is about 0.0075 after
    // 300 of them, just enough for the 0.99 below.
    for (int i = 0; i < 300; ++i)
        manager->UpdateMusic();
    EXPECT_LT(manager->musicFade, 0.001f);
    EXPECT_GT(manager->musicDuck, 0.99f);
}

TEST_F(SoundManagerTest, TheSameSongPlaysOnUnlessRestarted) {
    StartSong(3);
    const int32_t handlers = manager->songHandlers->GetCount();
    // The playing position follows the test's clock, which stands still between calls. Any later
    // change of position therefore comes from the manager.
    clock.Advance(300 * kMs);
    const uint32_t position = Handler(3)->sound->buffers[0]->GetCurrentPosition();
    EXPECT_GT(position, 0u);
    manager->PlayMusic(3, kMusicHard, 0, 0);
    EXPECT_EQ(manager->songHandlers->GetCount(), handlers);
    EXPECT_EQ(Handler(3)->sound->buffers[0]->GetCurrentPosition(), position) << "nothing changed";

    // The last argument asks for a restart. It reuses the song's handler, so the number of
    // handlers stays the same and nothing has to load.
    manager->PlayMusic(3, kMusicHard, 0, 1);
    EXPECT_TRUE(TrackPlays(3));
    EXPECT_EQ(Handler(3)->sound->buffers[0]->GetCurrentPosition(), 0u) << "from its beginning";
    EXPECT_EQ(Handler(3)->level, 1.0f);
    EXPECT_EQ(manager->songHandlers->GetCount(), handlers);
}

TEST_F(SoundManagerTest, ACrossfadeMovesBothVolumesStepByStep) {
    StartSong(1);
    manager->PlayMusic(2, kMusicCrossfade, 60, 0);
    EXPECT_TRUE(TrackPlays(1)) << "the old song plays on while the new one loads";
    WaitForSongLoaders(*manager);
    manager->UpdateMusic();  // song 2 finishes loading
    EXPECT_EQ(Handler(1)->level, 1.0f);
    // The new song's handler takes the transition after the old one's update,
    // so the old song starts falling one update later.
    for (int tick = 1; tick <= 59; ++tick) {
        manager->UpdateMusic();
        // At tick 30 the old song is at 1 - 29/60, about 0.517, and the new one at 30/60 = 0.5.
        EXPECT_NEAR(Handler(1)->level, 1.0f - (tick - 1) / 60.0f, 1e-4f) << tick;
        EXPECT_NEAR(Handler(2)->level, tick / 60.0f, 1e-4f) << tick;
        EXPECT_EQ(TrackVolume(1), SoundVolumeToHundredths(Handler(1)->GetVolume())) << tick;
        EXPECT_EQ(TrackVolume(2), SoundVolumeToHundredths(Handler(2)->GetVolume())) << tick;
        EXPECT_TRUE(TrackPlays(1)) << tick;
        EXPECT_EQ(manager->IsMusicSettled(), 0u) << tick;
    }
    int extra = 0;
    // After tick 59 the old song still has 2/60 of its level, so it needs a few more updates.
    // previousSong goes back to 0 once it is gone, and the limit ends the loop if that does not
    // happen.
    while (manager->music.previousSong != 0 && extra < 4) {
        manager->UpdateMusic();
        extra++;
    }
    EXPECT_LE(extra, 3);
    EXPECT_FALSE(TrackPlays(1)) << "faded out and stopped";
    EXPECT_TRUE(TrackPlays(2));
    EXPECT_EQ(Handler(2)->level, 1.0f);
    EXPECT_EQ(TrackVolume(2), SoundVolumeToHundredths(SongLevel(2)));
    EXPECT_EQ(manager->music.transition, kMusicSettled);
    EXPECT_EQ(manager->IsMusicSettled(), 1u);
}

TEST_F(SoundManagerTest, FadeOutHardInStartsTheNewSongWhenTheOldIsGone) {
    StartSong(1);
    manager->PlayMusic(2, kMusicFadeOutHardIn, 40, 0);
    LoadAndSettle();
    int updates = 0;
    // The new track is loaded by now but waits silently until the old one has faded over its 40
    // ticks. The few updates allowed beyond 40 cover the handover.
    while (!Handler(2)->playing && updates < 45) {
        EXPECT_TRUE(TrackPlays(1)) << updates;
        manager->UpdateMusic();
        updates++;
    }
    EXPECT_GE(updates, 40);
    EXPECT_LE(updates, 42);
    EXPECT_FALSE(TrackPlays(1));
    EXPECT_TRUE(TrackPlays(2));
    EXPECT_EQ(Handler(2)->level, 1.0f) << "hard in";
    EXPECT_EQ(manager->music.transition, kMusicSettled);
}

TEST_F(SoundManagerTest, TransitionsThatTurnIntoOthers) {
    // "Fade Out, Fade In" from silence: a crossfade over half the ticks.
    manager->PlayMusic(4, kMusicFadeOutFadeIn, 60, 0);
    LoadAndSettle();
    // With no song to fade out only the second half of the 60 ticks is left, so the fade in takes
    // 30 at a rate of 1/30 an update.
    EXPECT_EQ(manager->music.ticks, 30);
    EXPECT_TRUE(Handler(4)->playing);
    EXPECT_NEAR(Handler(4)->fadeRate, 1.0f / 30.0f, 1e-6f);
    for (int i = 0; i < 40; ++i)
        manager->UpdateMusic();
    ASSERT_EQ(Handler(4)->level, 1.0f);

    // A crossfade to the same song: out over half the ticks, then in again
    // from the track's beginning.
    clock.Advance(500 * kMs);
    manager->PlayMusic(4, kMusicCrossfade, 60, 1);
    // One handler cannot fade out and in at the same time, so the crossfade becomes a fade out
    // over 30 updates and a fade in over 30 more. After 15 updates the level is therefore 0.5, and
    // the lowest point comes around update 30.
    EXPECT_EQ(manager->music.transition, kMusicFadeOutFadeIn);
    float lowest = 1.0f;
    int lowestAt = 0;
    for (int i = 1; i <= 70; ++i) {
        manager->UpdateMusic();
        if (Handler(4)->level < lowest) {
            lowest = Handler(4)->level;
            lowestAt = i;
        }
        if (i == 15) {
            EXPECT_NEAR(Handler(4)->level, 0.5f, 1e-3f);
        }
    }
    EXPECT_LE(lowest, 1.0f / 30.0f);
    EXPECT_GE(lowestAt, 30);
    EXPECT_LE(lowestAt, 32);
    EXPECT_EQ(Handler(4)->level, 1.0f);
    EXPECT_TRUE(TrackPlays(4));
    // A stereo frame of 16-bit samples takes 4 bytes, so this is a quarter of a second. The clock
    // was half a second into the track before the switch, and a track that had simply played on
    // would be past the limit.
    EXPECT_LT(Handler(4)->sound->buffers[0]->GetCurrentPosition(), 22050u * 4 / 4) << "started again";

    // "Fade Out, Hard In" with nothing playing switches at once.
    manager->PlayMusic(0, kMusicHard, 0, 0);
    // This update completes the stop, so that song 5 is asked for in real silence.
    manager->UpdateMusic();
    manager->PlayMusic(5, kMusicFadeOutHardIn, 60, 0);
    EXPECT_EQ(manager->music.transition, kMusicCut);
    LoadAndSettle();
    EXPECT_EQ(Handler(5)->level, 1.0f);
    EXPECT_TRUE(TrackPlays(5));
}

// The song being left never became audible (it was still loading when the next
// one was asked for): whatever the transition, the new song plays.
TEST_F(SoundManagerTest, EveryTransitionStartsTheNewSongAfterANeverStartedOne) {
    // Walks the transitions by their numeric values, so those to be covered must lie between these
    // two constants.
    for (int32_t transition = kMusicCut; transition <= kMusicFadeOutFadeIn; ++transition) {
        manager->PlayMusic(1, kMusicCrossfade, 60, 0);
        // No update runs between the two calls, so song 1 is replaced before it can start.
        manager->PlayMusic(2, transition, 60, 0);
        WaitForSongLoaders(*manager);
        // 70 updates are enough for the 60 ticks and the few extra ones a handover takes.
        for (int i = 0; i < 70; ++i)
            manager->UpdateMusic();
        ASSERT_NE(Handler(2), nullptr) << transition;
        EXPECT_TRUE(TrackPlays(2)) << transition;
        EXPECT_EQ(Handler(2)->level, 1.0f) << transition;
        EXPECT_FALSE(TrackPlays(1)) << transition;
        EXPECT_EQ(manager->IsMusicSettled(), 1u) << transition;
        // A fresh manager gives the next transition the same start, with no song playing and no
        // track kept from this round.
        manager.reset();
        manager = std::make_unique<CSoundManager>(game);
    }
}

TEST_F(SoundManagerTest, SilenceFadesTheSongOut) {
    StartSong(2);
    manager->PlayMusic(0, kMusicFadeOutHardIn, 30, 0);
    // Song 0 stands for silence and is current at once, while the song that is fading out remains
    // as previousSong.
    EXPECT_EQ(manager->GetCurrentSong(), 0);
    int updates = 0;
    while (manager->music.previousSong != 0 && updates < 35) {
        manager->UpdateMusic();
        updates++;
    }
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 32);
    EXPECT_FALSE(TrackPlays(2));
    EXPECT_EQ(manager->IsMusicSettled(), 1u);
}

TEST_F(SoundManagerTest, ATrackThatCannotLoadLetsTheSwitchCarryOn) {
    StartSong(1);
    manager->PlayMusic(6, kMusicCrossfade, 20, 0);
    LoadAndSettle();
    ASSERT_NE(Handler(6), nullptr);
    // The switch waits for the new track to be loaded, so a failed load has to count as done or
    // the old song would not be let go.
    EXPECT_EQ(Handler(6)->loaded, 1u) << "counts as loaded";
    EXPECT_EQ(Handler(6)->sound, nullptr);
    EXPECT_EQ(Handler(6)->level, 1.0f) << "its fade ended at once";
    int updates = 0;
    // The missing track has no fade left, so the time until the music is settled is the old song's
    // 20 ticks.
    while (manager->IsMusicSettled() == 0 && updates < 25) {
        manager->UpdateMusic();
        updates++;
    }
    EXPECT_GE(updates, 20) << "the old song still fades out";
    EXPECT_LE(updates, 22);
    EXPECT_FALSE(TrackPlays(1));

    // Songs outside 1..10 have no track either.
    manager->PlayMusic(11, kMusicHard, 0, 0);
    LoadAndSettle();
    EXPECT_EQ(Handler(11)->sound, nullptr);
    EXPECT_EQ(manager->GetCurrentSong(), 11);
}

TEST_F(SoundManagerTest, OnlyThreeLoadedSongsAreKeptAndTheFirstStays) {
    for (int32_t song = 1; song <= 5; ++song)
        StartSong(song);
    manager->UpdateMusic();
    std::vector<int32_t> songs;
    for (int32_t i = 0; i < manager->songHandlers->GetCount(); ++i)
        songs.push_back(manager->songHandlers->Get<CSongHandler>(i)->song);
    // Songs 2 and 3 were dropped as later ones arrived. Song 1 stays as the first in the list,
    // next to the two latest.
    EXPECT_EQ(songs, (std::vector<int32_t>{1, 4, 5}));
    // A kept song switched to again moves to the end of the list.
    StartSong(1);
    // With song 1 moved to the end the order is 4, 5, 1, so it is found at index 2.
    EXPECT_EQ(manager->songHandlers->Get<CSongHandler>(2)->song, 1);
}

TEST_F(SoundManagerTest, ACheckpointRestoresItsSong) {
    StartSong(7);
    manager->SaveCheckpointSong();
    EXPECT_EQ(manager->checkpointSong, 7);
    StartSong(8);
    manager->RestoreCheckpointSong();
    EXPECT_EQ(manager->GetCurrentSong(), 7);
    EXPECT_EQ(manager->music.transition, kMusicFadeOutHardIn);
    EXPECT_EQ(manager->music.ticks, 120);
    int updates = 0;
    // No wait for a loader is needed here, since song 7 is among the songs still kept. The count
    // is the old song's fade of 120 ticks.
    while (!Handler(7)->playing && updates < 125) {
        manager->UpdateMusic();
        updates++;
    }
    EXPECT_GE(updates, 120);
    EXPECT_FALSE(TrackPlays(8));
    EXPECT_TRUE(TrackPlays(7));
    EXPECT_EQ(Handler(7)->level, 1.0f);

    // From silence the checkpoint's song cuts in.
    manager->PlayMusic(0, kMusicHard, 0, 0);
    manager->UpdateMusic();
    manager->RestoreCheckpointSong();
    // Settled without a single update: nothing has to fade out and the track is already loaded.
    EXPECT_EQ(manager->music.transition, kMusicSettled);
    EXPECT_TRUE(TrackPlays(7));
}

TEST_F(SoundManagerTest, HandlersGoSafelyWhileTheirTracksLoad) {
    for (int round = 0; round < 5; ++round) {
        // Neither song gets time to load, so the manager is destroyed while loader threads may
        // still be at work. The last round asks for songs 5 and 6, which also covers the track
        // without a file.
        manager->PlayMusic(1 + round, kMusicHard, 0, 0);
        manager->PlayMusic(2 + round, kMusicCrossfade, 30, 0);
        manager.reset();
        EXPECT_EQ(g_SoundManager, nullptr);
        manager = std::make_unique<CSoundManager>(game);
    }
    // What remains are the buffers of the effect slots, kSoundBufferSlots for each; a track that
    // outlived its handler would raise the number.
    EXPECT_EQ(Device().GetBufferCount(), kSoundSlotCount * kSoundBufferSlots) << "no track's buffer is left";
}

}  // namespace
