// Label: threads (the music loader and the audio callback's threads); ThreadSanitizer runs these tests.
// The sound path end to end: the engine starts its sound device on SDL's
// audio (the dummy driver, which consumes output in real time), the sound
// manager loads the data set's effects and music, and 300 frames play.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/settings.h"
#include "platform/audio/sdl/sdl_audio_device.h"
#include "tests/game/sound_manager_fixture.h"
#include "tests/support/engine_devices.h"

namespace sound_run {

TEST(SoundRun, MusicAndEffectsPlayThroughTheSdlOutputForThreeHundredFrames) {
    TempDir home;
    ScopedEnv documents("XDG_DOCUMENTS_DIR", home / "Documents");
    ScopedEnv data("XDG_DATA_HOME", home / "data");
    ScopedEnv headless("KELTO_HEADLESS", "0");
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    TestDevices().Reset();
    OsManualClock clock;
    CEngine engine(clock);
    // The real sound device beside recording stand-ins for the others.
    const CEngineDevices devices = {test_devices::MakeRenderer, DefaultEngineDevices().makeSoundDevice,
                                    test_devices::MakeInput, test_devices::MakePhysics};
    engine.devices = &devices;
    g_Engine = &engine;
    ASSERT_EQ(EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "7"), 1);
    engine.SetContainerName(KELTO_DATA_SET);
    auto* output = dynamic_cast<SdlAudioDevice*>(engine.soundDevice->GetAudioDevice());
    ASSERT_NE(output, nullptr);

    const int32_t effects[10] = {17, 32, 48, 50, 51, 52, 21, 35, 0, 29};
    int32_t effectsPlayed = 0;
    {
        TestSoundGame game;
        game.Load();
        for (CSound* sound : game.slots)
            ASSERT_TRUE(sound && sound->IsLoaded());
        CSoundManager manager(game);
        for (int32_t frame = 0; frame < 300; ++frame) {
            if (frame == 0) {
                manager.PlayMusic(1, kMusicHard, 0, 0);
                WaitForSongLoaders(manager);
            }
            if (frame == 100) {
                manager.PlayMusic(2, kMusicCrossfade, 60, 0);
                WaitForSongLoaders(manager);
            }
            if (frame % 10 == 0) {
                const Vec3 position{float(frame * 10 - 1500), 0.0f, 0.0f};
                if (manager.PlaySound(effects[(frame / 10) % 10], 0.8f, &position, 0))
                    effectsPlayed++;
            }
            manager.UpdateMusic();
            clock.Advance(16666667);
            EngineFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(effectsPlayed, 30);
        EXPECT_EQ(manager.GetCurrentSong(), 2);
        EXPECT_EQ(manager.IsMusicSettled(), 1u);
        ASSERT_NE(manager.FindHandler(2), nullptr);
        ASSERT_NE(manager.FindHandler(2)->sound, nullptr);
        EXPECT_EQ(manager.FindHandler(2)->sound->buffers[0]->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
        EXPECT_EQ(manager.FindHandler(1)->sound->buffers[0]->GetStatus(), 0u);
        EXPECT_GT(output->GetMixedFrames(), 4096u) << "SDL's thread took mixed output";
    }
    EngineShutdown();
    g_Engine = nullptr;
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "DS initialized"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Loading sound failed"), log.end());
}

}  // namespace sound_run
