// Label: threads (SDL's audio callback runs on its own thread); ThreadSanitizer runs these tests.
#include "platform/audio/sdl/sdl_audio_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/null/null_audio_device.h"
#include "tests/support/temp_dir.h"

namespace {

// Polls until the condition holds; false after two seconds.
template <typename Condition>
bool Within2s(Condition condition) {
    // The steady clock never runs backwards, so a change of the system time cannot cut the wait
    // short or stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SdlAudioDevice, TheDummyDriverPlaysBuffersToTheirEnd) {
    // Set before Open, so that SDL picks its dummy driver and the test needs no sound card.
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string error;
    std::unique_ptr<SdlAudioDevice> device = SdlAudioDevice::Open(error);
    ASSERT_NE(device, nullptr) << error;

    AudioFormat format;
    format.formatTag = kAudioFormatPcm;
    format.channels = 1;
    format.samplesPerSecond = 22050;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    // 50 ms of sound.
    IAudioBuffer* buffer = device->CreateBuffer(format, 2205, kAudioCtrlVolume | kAudioCtrlPan);
    ASSERT_NE(buffer, nullptr);
    buffer->Play(false);
    // Waiting on a count of mixed frames avoids a fixed sleep, as the callback thread runs at its
    // own pace.
    EXPECT_TRUE(Within2s([&] { return device->GetMixedFrames() > 4096; })) << "SDL's thread asks for output";
    EXPECT_TRUE(Within2s([&] { return buffer->GetStatus() == 0; })) << "played to its end";
    buffer->Release();
}

TEST(CreateAudioDevice, HeadlessRunsAndMissingCardsGetTheNullBackEnd) {
    std::string reason;
    {
        ScopedEnv headless("KELTO_HEADLESS", "1");
        std::unique_ptr<IAudioDevice> device = CreateAudioDevice(reason);
        EXPECT_NE(dynamic_cast<NullAudioDevice*>(device.get()), nullptr);
        // The silent device was asked for here, so there is no failure to explain.
        EXPECT_EQ(reason, "");
    }
    {
        // Headless is turned off explicitly, so the null device below comes from the failed SDL
        // driver and not from the surrounding environment.
        ScopedEnv headless("KELTO_HEADLESS", "0");
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        std::unique_ptr<IAudioDevice> device = CreateAudioDevice(reason);
        EXPECT_NE(dynamic_cast<NullAudioDevice*>(device.get()), nullptr);
        EXPECT_NE(reason, "") << "why the output is silent";
    }
    {
        ScopedEnv headless("KELTO_HEADLESS", "0");
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        std::unique_ptr<IAudioDevice> device = CreateAudioDevice(reason);
        EXPECT_NE(dynamic_cast<SdlAudioDevice*>(device.get()), nullptr) << reason;
    }
}

}  // namespace
