// Label: threads (the mixer is fed from one thread and read from another); ThreadSanitizer runs these tests.
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/null/null_audio_device.h"
#include "platform/os/clock.h"

namespace {

// A buffer accepts pan and frequency changes only if it was created with the matching flag, so
// MakeBuffer asks for all three by default.
constexpr uint32_t kAllControls = kAudioCtrlVolume | kAudioCtrlPan | kAudioCtrlFrequency;
constexpr int64_t kMs = 1000000;  // clock ticks per millisecond

AudioFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    AudioFormat format;
    format.formatTag = kAudioFormatPcm;
    format.channels = channels;
    format.samplesPerSecond = rate;
    format.bitsPerSample = bits;
    // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4. Unplayable inputs such as 12
    // bits pass through unchecked, which the refusal test relies on.
    format.blockAlign = uint16_t(channels * bits / 8);
    format.averageBytesPerSecond = format.blockAlign * rate;
    return format;
}

// A buffer of 16-bit samples (interleaved when stereo), filled through Lock.
IAudioBuffer* MakeBuffer(IAudioDevice& device, const std::vector<int16_t>& samples, uint16_t channels = 1,
                         uint32_t rate = AudioMixer::kDefaultRate, uint32_t flags = kAllControls) {
    // The size is in bytes, two per sample over all channels. A refused buffer is handed back as
    // null before Lock could be called on it.
    IAudioBuffer* buffer = device.CreateBuffer(Pcm(channels, rate, 16), uint32_t(samples.size() * 2), flags);
    if (!buffer)
        return nullptr;
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(buffer->Lock(&data, &size));
    std::memcpy(data, samples.data(), size);
    buffer->Unlock();
    return buffer;
}

std::vector<int16_t> MixFrames(AudioMixer& mixer, uint32_t frames) {
    // Output is interleaved 16-bit stereo: the left sample of frame n is at index 2n, the right
    // one at 2n + 1.
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(AudioMixer, VolumeAndPanFollowTheDecibelLaws) {
    struct Case {
        int32_t volume, pan;
        double left, right;  // expected gains
    };
    // Volume and pan are in hundredths of a decibel, and the losses add up. In the last case both
    // channels lose 20 dB by volume and the right one 40 dB more by pan: 60 dB, a gain of 0.001,
    // so 16384 becomes about 16.
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {-2000, 0, 0.1, 0.1},
        {0, 2000, 0.1, 1.0},      // right: the left channel loses 20 dB
        {0, -2000, 1.0, 0.1},
        {0, 10000, 0.0, 1.0},     // only the right channel
        {-10000, 0, 0.0, 0.0},    // silence
        {-2000, -4000, 0.1, 0.001},
    };
    for (const Case& c : cases) {
        AudioMixer mixer;
        // A constant signal at half scale, so an output frame shows the gain directly, whatever
        // its position.
        IAudioBuffer* buffer = MakeBuffer(mixer, std::vector<int16_t>(64, 16384));
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->SetVolume(c.volume));
        ASSERT_TRUE(buffer->SetPan(c.pan));
        EXPECT_EQ(buffer->GetVolume(), c.volume);
        EXPECT_EQ(buffer->GetPan(), c.pan);
        buffer->Play(true);
        const std::vector<int16_t> out = MixFrames(mixer, 32);
        EXPECT_NEAR(out[20], 16384.0 * c.left, 2.0) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR(out[21], 16384.0 * c.right, 2.0) << "volume " << c.volume << " pan " << c.pan;
    }
}

TEST(AudioMixer, EightBitStereoAndSumsAreReadAndClamped) {
    AudioMixer mixer;
    // 8-bit samples are unsigned around 128.
    IAudioBuffer* eight = mixer.CreateBuffer(Pcm(1, AudioMixer::kDefaultRate, 8), 16, kAllControls);
    ASSERT_NE(eight, nullptr);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(eight->Lock(&data, &size));
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 0x80) << "a new 8-bit buffer holds silence";
    // (192 - 128) * 256 = 16384, and a mono buffer puts that value in both output channels.
    std::memset(data, 192, size);
    eight->Play(true);
    std::vector<int16_t> out = MixFrames(mixer, 8);
    EXPECT_EQ(out[4], 16384);
    EXPECT_EQ(out[5], 16384);
    eight->Stop();

    // Eight samples are four frames, so mixing eight frames takes the loop round twice.
    IAudioBuffer* stereo = MakeBuffer(mixer, {8192, -8192, 8192, -8192, 8192, -8192, 8192, -8192}, 2);
    ASSERT_NE(stereo, nullptr);
    stereo->Play(true);
    out = MixFrames(mixer, 8);
    EXPECT_EQ(out[2], 8192);
    EXPECT_EQ(out[3], -8192);

    // Plays on top of the stereo buffer: left 30000 + 8192 = 38192 exceeds 32767 and is clamped,
    // right 30000 - 8192 = 21808 fits.
    IAudioBuffer* loud = MakeBuffer(mixer, std::vector<int16_t>(16, 30000), 2);
    loud->Play(true);
    out = MixFrames(mixer, 8);
    EXPECT_EQ(out[2], 32767) << "the sum is clamped";
    EXPECT_EQ(out[3], 21808);
}

TEST(AudioMixer, SlowerBuffersAreInterpolatedAndFrequencyChangesSpeed) {
    AudioMixer mixer;
    // At 22050 Hz the read position moves half a source frame per output frame of the 44100 Hz
    // mixer, so the outputs fall on 0, halfway to 1000, on 1000 and halfway to 2000.
    IAudioBuffer* ramp = MakeBuffer(mixer, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, 1, 22050);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetFrequency(), 22050u);
    ramp->Play(false);
    std::vector<int16_t> out = MixFrames(mixer, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 500);
    EXPECT_EQ(out[4], 1000);
    EXPECT_EQ(out[6], 1500);

    ASSERT_TRUE(ramp->SetFrequency(44100));
    // Back to the first sample, since the mix above has already moved the read position on.
    ASSERT_TRUE(ramp->SetCurrentPosition(0));
    out = MixFrames(mixer, 2);
    EXPECT_EQ(out[2], 1000) << "twice the frequency steps a whole frame per output frame";
    EXPECT_TRUE(ramp->SetFrequency(kAudioFrequencyOriginal));
    EXPECT_EQ(ramp->GetFrequency(), 22050u);
}

TEST(AudioMixer, RefusesWhatCannotBePlayed) {
    AudioMixer mixer;
    struct Case {
        const char* name;
        AudioFormat format;
        uint32_t size;
    };
    AudioFormat tag = Pcm(1, 22050, 16);
    tag.formatTag = 3;
    AudioFormat align = Pcm(2, 22050, 16);
    // Two channels of 16 bits need 4 bytes per frame, so 2 contradicts the other fields.
    align.blockAlign = 2;
    const Case cases[] = {
        {"not PCM", tag, 64},
        {"no channels", Pcm(0, 22050, 16), 64},
        {"three channels", Pcm(3, 22050, 16), 60},
        {"12 bits", Pcm(1, 22050, 12), 64},
        {"wrong block alignment", align, 64},
        {"rate below 100 Hz", Pcm(1, 50, 16), 64},
        {"rate above 200 kHz", Pcm(1, 300000, 16), 64},
        {"under four bytes", Pcm(1, 22050, 8), 3},
        {"less than one frame", Pcm(2, 22050, 16), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mixer.CreateBuffer(c.format, c.size, kAllControls), nullptr) << c.name;
    EXPECT_EQ(mixer.GetBufferCount(), 0);

    IAudioBuffer* plain = MakeBuffer(mixer, std::vector<int16_t>(8, 100), 1, 22050, kAudioCtrlVolume);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->SetPan(100)) << "made without pan control";
    EXPECT_FALSE(plain->SetFrequency(11025)) << "made without frequency control";
    EXPECT_FALSE(plain->SetVolume(1));
    EXPECT_FALSE(plain->SetVolume(-10001));
    EXPECT_TRUE(plain->SetVolume(-10000));
    // Positions are in bytes: eight 16-bit samples take 16, so 16 is just past the end and 14 is
    // the start of the last sample.
    EXPECT_FALSE(plain->SetCurrentPosition(16)) << "past the end";
    EXPECT_TRUE(plain->SetCurrentPosition(14));
    EXPECT_EQ(plain->GetCurrentPosition(), 14u);

    IAudioBuffer* full = MakeBuffer(mixer, std::vector<int16_t>(8, 100), 1, 22050, kAllControls);
    EXPECT_FALSE(full->SetPan(10001));
    EXPECT_FALSE(full->SetPan(-10001));
    // One step outside both ends of the 100 Hz to 200 kHz range that also limits creation.
    EXPECT_FALSE(full->SetFrequency(99));
    EXPECT_FALSE(full->SetFrequency(200001));
    EXPECT_FALSE(mixer.SetMasterVolume(10));
}

TEST(AudioMixer, MasterVolumeScalesTheWholeOutput) {
    AudioMixer mixer;
    IAudioBuffer* buffer = MakeBuffer(mixer, std::vector<int16_t>(16, 20000));
    buffer->Play(true);
    ASSERT_TRUE(mixer.SetMasterVolume(-2000));
    // -2000 is 20 dB down, a tenth: 20000 comes out as 2000. Index 2 is the left sample of frame
    // 1.
    EXPECT_NEAR(MixFrames(mixer, 4)[2], 2000, 1);
}

TEST(AudioMixer, DuplicatesShareSamplesAndOutliveTheOriginal) {
    AudioMixer mixer;
    IAudioBuffer* original = MakeBuffer(mixer, std::vector<int16_t>(32, 1000));
    ASSERT_TRUE(original->SetVolume(-600));
    // The copy takes over the settings as they are now, but starts out stopped and counts as a
    // buffer of its own.
    IAudioBuffer* copy = mixer.DuplicateBuffer(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVolume(), -600) << "the duplicate starts with the original's settings";
    EXPECT_EQ(copy->GetStatus(), 0u);
    EXPECT_EQ(mixer.GetBufferCount(), 2);

    // Writing through the original changes what the duplicate plays.
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(original->Lock(&data, &size));
    for (uint32_t i = 0; i < size / 2; ++i)
        static_cast<int16_t*>(data)[i] = 8000;
    original->Unlock();
    // Undoes the copied -600, so 8000 comes out unscaled.
    ASSERT_TRUE(copy->SetVolume(0));
    original->Release();
    EXPECT_EQ(mixer.GetBufferCount(), 1);
    copy->Play(true);
    EXPECT_EQ(MixFrames(mixer, 4)[0], 8000);
}

TEST(AudioMixer, HoldsAtMostItsBufferLimit) {
    AudioMixer mixer;
    IAudioBuffer* first = MakeBuffer(mixer, std::vector<int16_t>(4, 1));
    IAudioBuffer* second = mixer.DuplicateBuffer(first);
    // Starts at 2 because first and second already fill two places; duplicates count against the
    // limit like created buffers.
    for (int32_t i = 2; i < kAudioMaxBuffers; ++i)
        ASSERT_NE(mixer.DuplicateBuffer(first), nullptr) << i;
    EXPECT_EQ(mixer.DuplicateBuffer(first), nullptr);
    EXPECT_EQ(mixer.CreateBuffer(Pcm(1, 22050, 16), 8, kAllControls), nullptr);
    second->Release();
    EXPECT_NE(mixer.DuplicateBuffer(first), nullptr) << "a released buffer makes room";
}

TEST(NullAudioDevice, PlayPositionsMoveWithTheClock) {
    OsManualClock clock;
    NullAudioDevice device(clock);
    // 0.1 s at 22050 Hz.
    IAudioBuffer* once = MakeBuffer(device, std::vector<int16_t>(2205, 500), 1, 22050);
    IAudioBuffer* looped = MakeBuffer(device, std::vector<int16_t>(2205, 500), 1, 22050);
    once->Play(false);
    looped->Play(true);
    EXPECT_EQ(once->GetStatus(), kAudioStatusPlaying);
    EXPECT_EQ(looped->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);

    clock.Advance(50 * kMs);
    EXPECT_EQ(once->GetStatus(), kAudioStatusPlaying);
    // 0.05 s * 22050 = 1102.5 frames of 2 bytes; the margin of 4 bytes covers rounding to a whole
    // frame.
    EXPECT_NEAR(double(once->GetCurrentPosition()), 1102.0 * 2, 4.0);
    EXPECT_EQ(device.GetPlayingCount(), 2);

    // Now 110 ms in: 2425 frames, past the 2205 of the buffer. The looped one is 220 frames, or
    // 440 bytes, into its second round.
    clock.Advance(60 * kMs);
    EXPECT_EQ(once->GetStatus(), 0u) << "a buffer played once ends";
    EXPECT_EQ(once->GetCurrentPosition(), 0u);
    EXPECT_EQ(looped->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
    EXPECT_NEAR(double(looped->GetCurrentPosition()), (2425 - 2205) * 2.0, 4.0) << "a looped buffer wraps";

    looped->Stop();
    const uint32_t stoppedAt = looped->GetCurrentPosition();
    clock.Advance(500 * kMs);
    EXPECT_EQ(looped->GetCurrentPosition(), stoppedAt) << "a stopped buffer keeps its place";
    EXPECT_EQ(device.GetPlayingCount(), 0);

    // A long silence of the clock is caught up in one step.
    looped->Play(true);
    // One hour is 36000 rounds of a 0.1 s buffer; the position must still land inside it.
    clock.Advance(int64_t(3600) * 1000 * kMs);
    EXPECT_EQ(looped->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
    EXPECT_LT(looped->GetCurrentPosition(), looped->GetSize());
}

// Creates, duplicates, plays and releases buffers on one thread while another mixes, so the set of
// buffers changes in the middle of mixing.
TEST(AudioMixer, BuffersComeAndGoWhileItMixes) {
    AudioMixer mixer;
    IAudioBuffer* steady = MakeBuffer(mixer, std::vector<int16_t>(441, 300));
    steady->Play(true);
    // Atomic because the loader writes it while the mixing loop reads it; a plain bool would be a
    // data race.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 400; ++i) {
            IAudioBuffer* buffer = MakeBuffer(mixer, std::vector<int16_t>(512, int16_t(i)), 2, 22050);
            IAudioBuffer* copy = mixer.DuplicateBuffer(buffer);
            buffer->Play(false);
            copy->Play(true);
            buffer->Release();
            copy->SetPan(i % 2 ? 3000 : -3000);
            copy->Release();
        }
        done = true;
    });
    std::vector<int16_t> out(2 * 256);
    while (!done)
        mixer.Mix(out.data(), 256);
    // Joined before counting, so the loader is finished; only the steady buffer remains, and it
    // still plays because it loops.
    loader.join();
    EXPECT_EQ(mixer.GetBufferCount(), 1);
    EXPECT_EQ(mixer.GetPlayingCount(), 1);
}

}  // namespace
