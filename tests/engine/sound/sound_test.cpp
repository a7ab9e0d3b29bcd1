/*
 * Runs CSound and its helpers against a null audio device and a manual clock. Tests that need a
 * sound pack generated wave or Ogg bytes into a resource container, construct the sound from its
 * entry name, and then look at its buffers, the captured standard error and the log. A refused
 * file has to leave an empty sound and no extracted temporary file. The listener test builds a
 * renderer by hand, and the device test at the end sets up its own folders because it does not use
 * the fixture.
 */
#include "engine/sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/ptr_array.h"
#include "engine/render/renderer.h"
#include "engine/sound/sound_placement.h"
#include "platform/gfx/null/null_device.h"
#include "tests/support/sound_fixture.h"
#include "tools/databuild/ogg_file.h"

namespace {

using wave::Chunk;
using wave::Format;
using wave::Riff;
using wave::Samples16;

// One millisecond in nanoseconds, the unit in which the tests advance the manual clock.
constexpr int64_t kMs = 1000000;

std::vector<int16_t> Tone(size_t count, int16_t level = 8000) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(level * std::sin(double(i) * 0.3));
    return samples;
}

// The samples a buffer holds.
Bytes BufferBytes(IAudioBuffer* buffer) {
    void* data = nullptr;
    uint32_t size = 0;
    // A missing buffer and a failed lock both give empty bytes, so a table can describe a refused
    // file by an empty expectation.
    if (!buffer || !buffer->Lock(&data, &size))
        return {};
    // The bytes are copied while the lock is held, because the pointer belongs to the buffer and
    // is not used after Unlock.
    Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    buffer->Unlock();
    return bytes;
}

using SoundLoadTest = SoundTest;

TEST_F(SoundLoadTest, WaveFilesLoadOrAreRefusedWithTheirMessage) {
    const Bytes samples = Samples16(Tone(100));
    const Bytes half(samples.begin(), samples.begin() + 100);
    struct Case {
        const char* name;
        Bytes file;
        const char* message;   // on standard error (headless message box), "" for none
        bool logsFailure;      // "Loading sound failed"
        Bytes expected;        // the buffer's samples when it loads
    };
    // Refusals come in two kinds. A bad header or format size prints the format error and logs
    // nothing, while a well-formed file lacking a usable format or data prints nothing and logs
    // the failure. An odd-length chunk may be followed by a padding byte or not, and the data has
    // to be found either way. With two data chunks the later one wins, so the expected bytes are
    // the 100 of half and not the 200 of samples.
    const Case cases[] = {
        {"16-bit mono", wave::Mono16(Tone(100)), "", false, samples},
        {"tags in any case", Riff({Format(1, 22050, 16, 16, "FMT "), Chunk("Data", samples)}, "riff"), "", false,
         samples},
        {"18-byte format", Riff({Format(2, 44100, 16, 18), Chunk("data", samples)}), "", false, samples},
        {"odd-length chunk before the data", Riff({Format(1, 22050, 16), Chunk("LIST", {1, 2, 3}), Chunk("data", samples)}),
         "", false, samples},
        {"padded odd-length chunk before the data",
         Riff({Format(1, 22050, 16), Chunk("LIST", {1, 2, 3, 0}, 3), Chunk("data", samples)}), "", false, samples},
        {"data cut short of its length", Riff({Format(1, 22050, 16), Chunk("data", half, 200)}), "", false, half},
        {"second data chunk", Riff({Format(1, 22050, 16), Chunk("data", samples), Chunk("data", half)}), "", false,
         half},
        {"40-byte format", Riff({Format(1, 22050, 16, 40), Chunk("data", samples)}), "Error: Sound format error\n",
         false, {}},
        {"not RIFF", Riff({Format(1, 22050, 16), Chunk("data", samples)}, "RIFX"), "Error: Sound format error\n",
         false, {}},
        {"not WAVE", Riff({Format(1, 22050, 16), Chunk("data", samples)}, "RIFF", "wave"),
         "Error: Sound format error\n", false, {}},
        {"shorter than its header", Bytes{'R', 'I', 'F', 'F', 0, 0}, "Error: Sound format error\n", false, {}},
        {"no data chunk", Riff({Format(1, 22050, 16)}), "", true, {}},
        {"no format chunk", Riff({Chunk("data", samples)}), "", true, {}},
        {"three channels", Riff({Format(3, 22050, 16), Chunk("data", samples)}), "", true, {}},
    };
    // The entry names are kept next to the bytes so that the second loop can open case i by the
    // same name it was packed under.
    std::vector<std::pair<std::string, Bytes>> files;
    for (size_t i = 0; i < std::size(cases); ++i)
        files.push_back({"sounds\\case" + std::to_string(i) + ".wav", cases[i].file});
    WriteContainer(files);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The log keeps growing over the cases, so only the difference in the count tells whether
        // this load added a failure.
        const int failuresBefore = CountInLog("Loading sound failed");
        testing::internal::CaptureStderr();
        CSound sound(files[i].first.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(CountInLog("Loading sound failed") - failuresBefore, c.logsFailure ? 1 : 0) << c.name;
        EXPECT_EQ(sound.IsLoaded(), !c.expected.empty()) << c.name;
        EXPECT_EQ(BufferBytes(sound.buffers[0]), c.expected) << c.name;
        EXPECT_EQ(CountExtractedFiles(), 0) << c.name << ": the temporary file is gone";
    }
    // Each sound went out of scope at the end of its round, so a buffer still counted here would
    // be one its destructor did not release.
    EXPECT_EQ(Device().GetBufferCount(), 0);
}

// The two failures are told apart by their message: a missing entry extracts as an empty file and
// fails on its format, while a missing container fails at the opening.
TEST_F(SoundLoadTest, MissingEntriesAndContainersGiveEmptySounds) {
    WriteContainer({{"sounds\\present.wav", wave::Mono16(Tone(10))}});
    testing::internal::CaptureStderr();
    CSound absent("sounds\\absent.wav");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Sound format error\n") << "an empty extracted file";
    EXPECT_FALSE(absent.IsLoaded());
    // Playing an empty sound gives null and does not fail, so a caller may play a sound without
    // checking that it loaded.
    EXPECT_EQ(absent.Play(1.0f, 0.0f, 0, 0), nullptr);

    SetResourceContainerName(temp / "nothing.rcf");
    testing::internal::CaptureStderr();
    CSound noContainer("sounds\\present.wav");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Sound open error\n");
    EXPECT_FALSE(noContainer.IsLoaded());
    EXPECT_EQ(CountExtractedFiles(), 0);
}

TEST_F(SoundLoadTest, AWaveSoundOverlapsOneHundredTimes) {
    WriteContainer({{"sounds\\shot.wav", wave::Mono16(Tone(2205))}});  // 0.1 s
    CSound sound("sounds\\shot.wav");
    ASSERT_TRUE(sound.IsLoaded());
    std::set<IAudioBuffer*> playing;
    for (int i = 0; i < 100; ++i)
        playing.insert(sound.Play(1.0f, 0.0f, 0, 0));
    // A set drops repeats, so 100 entries prove that the plays went to 100 different buffers and
    // none restarted one already playing.
    EXPECT_EQ(playing.size(), 100u);
    EXPECT_EQ(playing.count(nullptr), 0u);
    EXPECT_EQ(sound.Play(1.0f, 0.0f, 0, 0), nullptr) << "the 101st play finds no free buffer";
    EXPECT_EQ(Device().GetPlayingCount(), 100);

    // Duplicates share one copy of the samples.
    void* first = nullptr;
    void* last = nullptr;
    uint32_t size = 0;
    sound.buffers[0]->Lock(&first, &size);
    sound.buffers[99]->Lock(&last, &size);
    EXPECT_EQ(first, last);

    // 150 ms is past the 100 ms length of the sound, so all hundred plays have ended, and the next
    // play takes the lowest free slot.
    clock.Advance(150 * kMs);
    EXPECT_EQ(sound.Play(1.0f, 0.0f, 0, 0), sound.buffers[0]) << "ended plays free their buffers";
    sound.StopAll();
    EXPECT_EQ(Device().GetPlayingCount(), 0);
    // Releasing the instances empties the sound for good: the device holds no buffer afterwards
    // and IsLoaded turns false, even though the object still exists.
    sound.ReleaseInstances();
    EXPECT_EQ(Device().GetBufferCount(), 0);
    EXPECT_FALSE(sound.IsLoaded());
}

TEST_F(SoundLoadTest, VolumesBecomeHundredthsOfADecibel) {
    struct Case {
        float volume;
        int32_t hundredths;
    };
    // The scale runs from -10000 for silence to 0 for full volume, and volumes outside 0 to 1 are
    // clamped to those ends. The curve is steeper than a plain amplitude ratio: 0.5 gives -1483,
    // where 20 * log10(0.5) would give about -602.
    const Case cases[] = {{1.0f, 0}, {0.0f, -10000}, {0.5f, -1483}, {0.1f, -4812}, {2.0f, 0}, {-1.0f, -10000}};
    WriteContainer({{"sounds\\a.wav", wave::Mono16(Tone(100))}});
    CSound sound("sounds\\a.wav");
    for (const Case& c : cases) {
        IAudioBuffer* buffer = sound.Play(c.volume, 0.0f, 0, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetVolume(), c.hundredths) << c.volume;
        // The second argument is a buffer slot. Slot 3 is not the one playing, which shows that a
        // volume can be set on an idle buffer too.
        sound.SetVolume(c.volume, 3);
        EXPECT_EQ(sound.buffers[3]->GetVolume(), c.hundredths) << c.volume;
        // Stopping frees the buffer, so the next round plays in it again and does not move on to
        // another slot.
        buffer->Stop();
    }
    EXPECT_EQ(SoundVolumeToHundredths(1.0f), 0);
    EXPECT_EQ(SoundVolumeToHundredths(0.0f), -10000);
    // Slots outside the table are left alone.
    sound.SetVolume(0.5f, kSoundBufferSlots);
    sound.SetVolume(0.5f, -1);
}

TEST_F(SoundLoadTest, PositionalSoundsArePannedAndFadedFromTheListener) {
    WriteContainer({{"sounds\\a.wav", wave::Mono16(Tone(100))}});
    CSound sound("sounds\\a.wav");
    // Plays at full volume from the given place and returns pan and volume. The pan of 0.7 is
    // passed to show that a positional sound ignores it: at the camera the result is 0, not 7000.
    auto play = [&](float x, float y) {
        IAudioBuffer* buffer = sound.Play(1.0f, 0.7f, 0, 1, Vec3{x, y, 0.0f});
        EXPECT_NE(buffer, nullptr);
        const std::pair<int32_t, int32_t> heard{buffer->GetPan(), buffer->GetVolume()};
        buffer->Stop();
        return heard;
    };
    // No renderer: the listener is at (0, 0).
    EXPECT_EQ(play(0, 0), std::make_pair(0, 0)) << "at the camera: centred, full volume";
    const auto right = play(3000, 0);
    const auto farRight = play(6000, 0);
    const auto left = play(-3000, 0);
    EXPECT_GT(right.first, 8000);
    EXPECT_LT(right.second, -1000);
    EXPECT_GT(farRight.first, right.first) << "further right pans further";
    EXPECT_LT(farRight.second, right.second) << "and fades";
    // One hundredth of slack allows for rounding that need not be symmetric around zero.
    EXPECT_NEAR(left.first, -right.first, 1);
    EXPECT_EQ(left.second, right.second);
    EXPECT_EQ(play(0, 3000).first, 0) << "above the camera stays centred";
    // Not positional: the given pan stands.
    IAudioBuffer* panned = sound.Play(1.0f, -0.25f, 0, 0);
    EXPECT_EQ(panned->GetPan(), -2500);
}

TEST_F(SoundLoadTest, TheListenerFollowsTheRendererCamera) {
    GfxNullResetConfig();
    // The object list is in place before the renderer is constructed and is deleted after it, so
    // it exists for the renderer's whole life.
    engine->objectList = new NX_CPtrArray(5000);
    CRenderer* renderer = new CRenderer(*engine);
    engine->renderer = renderer;
    // This is an expectation followed by a check, not an ASSERT, because an ASSERT would return
    // from the test and skip the deletes and resets at the end.
    EXPECT_NE(renderer->GetCamera(), nullptr);
    if (renderer->GetCamera()) {
        renderer->GetCamera()->eye = {1000.0f, -400.0f, -900.0f};
        EXPECT_EQ(SoundListenerPosition().x, 1000.0f);
        EXPECT_EQ(SoundListenerPosition().y, -400.0f);
        EXPECT_EQ(SoundListenerPosition().z, -600.0f) << "the depth is fixed";
        // The listener's depth is -600 and this point's is 0, yet the sound is centred at full
        // volume: 600 units of depth alone do not weaken it.
        const SoundPlacement atCamera = PlaceSound({1000.0f, -400.0f, 0.0f}, kSoundDistanceFactor);
        EXPECT_EQ(atCamera.pan, 0.0f);
        EXPECT_EQ(atCamera.attenuation, 1.0f);
        // 1,000 units away in the plane: about 1 / 1.5 of the volume.
        const SoundPlacement away = PlaceSound({1000.0f, 600.0f, -600.0f}, kSoundDistanceFactor);
        EXPECT_NEAR(away.attenuation, 1.0f / 1.5f, 1e-4f);
    }
    delete renderer;
    engine->renderer = nullptr;
    delete engine->objectList;
    engine->objectList = nullptr;
    GfxNullResetConfig();
}

// A short Ogg Vorbis tone.
Bytes OggTone(int32_t channels, int32_t rate, double seconds, int32_t serial = 0) {
    // The length counts samples over all channels. Half a second of stereo at 22,050 Hz is 11,025
    // frames and so 22,050 samples.
    std::vector<int16_t> samples(size_t(seconds * rate) * size_t(channels));
    // Dividing the index by the channel count gives the frame, so all channels of a frame carry
    // the same value: in stereo, samples 6 and 7 both belong to frame 3.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(6000 * std::sin(double(i / size_t(channels)) * 0.05));
    return EncodeOggVorbis(rate, channels, samples, 0.2f, serial);
}

// Links joined one after the other: alike they play as one, unlike they would
// play at the wrong speed and are refused.
TEST_F(SoundLoadTest, ChainedOggLinksMustShareRateAndChannels) {
    auto chain = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The second link gets serial 1 because the links of an Ogg chain need different stream serial
    // numbers; the first keeps the default 0.
    WriteContainer({{"music\\alike.ogg", chain(OggTone(2, 22050, 0.25), OggTone(2, 22050, 0.25, 1))},
                    {"music\\rates.ogg", chain(OggTone(2, 22050, 0.25), OggTone(2, 44100, 0.25, 1))},
                    {"music\\channels.ogg", chain(OggTone(2, 22050, 0.25), OggTone(1, 22050, 0.25, 1))}});
    struct Case {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"music\\alike.ogg", true}, Case{"music\\rates.ogg", false},
                          Case{"music\\channels.ogg", false}}) {
        testing::internal::CaptureStderr();
        CSound sound(c.name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.loads ? "" : "Error: Sound format error\n") << c.name;
        EXPECT_EQ(sound.IsLoaded(), c.loads) << c.name;
    }
    EXPECT_EQ(CountExtractedFiles(), 0);
}

TEST_F(SoundLoadTest, OggSoundsAreDecodedWholeIntoOneBuffer) {
    WriteContainer({{"music\\stereo.ogg", OggTone(2, 22050, 0.5)}, {"music\\mono.ogg", OggTone(1, 44100, 0.25)}});
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint32_t bytes;
    };
    // The sizes are frames times bytes per frame. Both tones have 11,025 frames, from 22,050 Hz
    // for 0.5 s and from 44,100 Hz for 0.25 s, at four bytes in stereo and two in mono.
    const Case cases[] = {{"music\\stereo.ogg", 2, 22050, 11025 * 4}, {"music\\mono.ogg", 1, 44100, 11025 * 2}};
    for (const Case& c : cases) {
        CSound sound(c.name);
        ASSERT_TRUE(sound.IsLoaded()) << c.name;
        EXPECT_EQ(sound.format.formatTag, kAudioFormatPcm);
        EXPECT_EQ(sound.format.channels, c.channels);
        EXPECT_EQ(sound.format.samplesPerSecond, c.rate);
        EXPECT_EQ(sound.format.bitsPerSample, 16);
        EXPECT_EQ(sound.format.blockAlign, c.channels * 2);
        EXPECT_EQ(sound.format.averageBytesPerSecond, c.rate * c.channels * 2);
        EXPECT_EQ(sound.buffers[0]->GetSize(), c.bytes) << c.name;
        EXPECT_EQ(sound.buffers[1], nullptr) << "no duplicates";
        EXPECT_TRUE(sound.buffers[0]->SetFrequency(c.rate / 2)) << "made with frequency control";

        IAudioBuffer* music = sound.Play(1.0f, 0.0f, 1, 0);
        ASSERT_EQ(music, sound.buffers[0]);
        EXPECT_EQ(music->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
        // The looping play still holds the only buffer, so a second play finds none free and
        // returns null.
        EXPECT_EQ(sound.Play(1.0f, 0.0f, 0, 0), nullptr) << "an Ogg sound plays once at a time";
    }
    EXPECT_EQ(CountExtractedFiles(), 0);
}

TEST_F(SoundLoadTest, BrokenOggFilesLeaveEmptySoundsAndNoTemporaryFile) {
    // Noise fills many pages, so a cut leaves whole pages before it.
    const Bytes noiseBytes = Pattern(2 * 22050 * 2, 3);
    std::vector<int16_t> noise(noiseBytes.size() / 2);
    std::memcpy(noise.data(), noiseBytes.data(), noiseBytes.size());
    const Bytes good = EncodeOggVorbis(22050, 1, noise, 0.2f);
    const Bytes cut(good.begin(), good.begin() + long(good.size() * 3 / 4));
    const Bytes garbage = Pattern(4000, 7);
    // 40 bytes end inside the first Ogg page, before the stream has described itself.
    const Bytes headerOnly(good.begin(), good.begin() + 40);
    WriteContainer({{"music\\cut.ogg", cut}, {"music\\garbage.ogg", garbage}, {"music\\header.ogg", headerOnly}});
    CSound garbled("music\\garbage.ogg");
    EXPECT_FALSE(garbled.IsLoaded());
    CSound header("music\\header.ogg");
    EXPECT_FALSE(header.IsLoaded());
    CSound absent("music\\absent.ogg");
    EXPECT_FALSE(absent.IsLoaded());
    EXPECT_EQ(CountExtractedFiles(), 0) << "a refused file is deleted too";
    // A stream cut short plays as far as it decodes.
    CSound shortened("music\\cut.ogg");
    ASSERT_TRUE(shortened.IsLoaded());
    // The bounds are loose because the cut falls at three quarters of the compressed bytes, which
    // does not fix an exact sample count: more than a quarter of a second and less than the whole
    // two.
    EXPECT_GT(shortened.buffers[0]->GetSize(), 22050u);
    EXPECT_LT(shortened.buffers[0]->GetSize(), 2u * 22050 * 2);
    EXPECT_EQ(CountExtractedFiles(), 0);
}

TEST(SoundDevice, StartsOnTheOutputItIsGivenAndLogsIt) {
    TempDir temp;
    // The folders are set before the log is cleared, since the log is found through the user
    // folder.
    SetEngineFolders(temp.path(), temp.path());
    ClearLogFile();
    OsManualClock clock;
    {
        CSoundDevice device(std::make_unique<NullAudioDevice>(clock));
        EXPECT_EQ(device.GetErrorCode(), 0u);
        EXPECT_NE(device.GetAudioDevice(), nullptr);
        // Release gives up the output early, and the destructor at the end of the block then has
        // to cope with a device already released.
        device.Release();
        EXPECT_EQ(device.GetAudioDevice(), nullptr);
    }
    CSoundDevice none(nullptr);
    EXPECT_EQ(none.GetErrorCode(), 1u);
    CSoundDevice headless;  // tests run with KELTO_HEADLESS=1
    EXPECT_EQ(headless.GetErrorCode(), 0u);
    EXPECT_NE(dynamic_cast<NullAudioDevice*>(headless.GetAudioDevice()), nullptr);
    // Only the two devices that started wrote a line; the one given no output reported error 1 and
    // logged nothing.
    EXPECT_EQ(ReadText(UserFilePath("log.txt")), "DS initialized\nDS initialized\n");
    // The folders are process-wide, so they are reset for the tests that run afterwards.
    SetEngineFolders("", "");
}

}  // namespace
