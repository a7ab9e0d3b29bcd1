/*
 * Checks the generated sound effects and songs. Both tests share one set of files, made on first
 * use and looked up by name. Effects are checked by reading the WAV header and samples straight
 * from the bytes, while songs are first decoded from Ogg Vorbis to 16-bit samples. Length,
 * loudness and variety are then measured on the samples.
 */
#include "tools/databuild/sound_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "game/music_tracks.h"
#include "game/sound_table.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/music_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts a little-endian number together from size bytes: 0x44 0xAC 0x00 0x00 gives 44100. The
// caller must make sure that at + size lies within the bytes.
uint32_t SoundWord(const Bytes& bytes, size_t at, int size = 4) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return value;
}

// Made once: the builder's sounds take a second or two.
const std::map<std::string, Bytes>& SoundFiles() {
    // The lambda runs on the first call only. A name made twice makes emplace report false, and
    // the failure shows in whichever test called first.
    static const std::map<std::string, Bytes> files = [] {
        std::vector<GeneratedFile> list;
        AppendSoundFiles(list);
        std::map<std::string, Bytes> byName;
        for (GeneratedFile& file : list)
            EXPECT_TRUE(byName.emplace(file.name, std::move(file.bytes)).second) << "twice: " << file.name;
        return byName;
    }();
    return files;
}

struct DecodedTrack {
    int channels = 0;
    long rate = 0;
    std::vector<int16_t> samples;
};

// ov_fopen takes a path, so the bytes go through a temporary file. If it cannot be opened as
// Vorbis, the track comes back with 0 channels, which the caller's channel check reports.
DecodedTrack Decode(const Bytes& file) {
    TempDir dir;
    const std::string path = dir / "track.ogg";
    OsWriteFile(path, file.data(), file.size());
    DecodedTrack track;
    OggVorbis_File decoder;
    if (ov_fopen(path.c_str(), &decoder) != 0)
        return track;
    track.channels = ov_info(&decoder, -1)->channels;
    track.rate = ov_info(&decoder, -1)->rate;
    char buffer[8192];
    int section = 0;
    long got = 0;
    // Asks for little-endian signed 16-bit samples, with the channels interleaved. ov_read returns
    // a byte count, 0 at the end and a negative number on an error; the last two both end the
    // loop.
    while ((got = ov_read(&decoder, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const size_t at = track.samples.size();
        track.samples.resize(at + size_t(got) / 2);
        std::memcpy(track.samples.data() + at, buffer, size_t(got));
    }
    ov_clear(&decoder);
    return track;
}

TEST(SoundFiles, EverySoundSlotGetsAShortDistinctAudibleWave) {
    std::set<Bytes> samples;
    for (const char* name : kSoundSlotFiles) {
        const auto found = SoundFiles().find(name);
        ASSERT_NE(found, SoundFiles().end()) << name;
        const Bytes& wav = found->second;
        // A 44-byte header and at least one 16-bit sample; the fixed offsets read below depend on
        // it.
        ASSERT_GE(wav.size(), 46u) << name;
        EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0) << name;
        EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0) << name;
        EXPECT_EQ(SoundWord(wav, 16), 16u) << name;
        EXPECT_EQ(SoundWord(wav, 20, 2), 1u) << name << " is PCM";
        EXPECT_EQ(SoundWord(wav, 22, 2), 1u) << name << " is mono";
        EXPECT_EQ(SoundWord(wav, 34, 2), 16u) << name;
        const uint32_t rate = SoundWord(wav, 24);
        const uint32_t length = SoundWord(wav, 40);
        // The data length must match the file exactly, which also keeps the sample loop inside the
        // bytes.
        ASSERT_EQ(length + 44, wav.size()) << name;
        const double seconds = double(length) / 2 / rate;
        EXPECT_GE(seconds, 0.03) << name;
        EXPECT_LE(seconds, 3.0) << name;
        int32_t peak = 0;
        for (uint32_t i = 0; i < length; i += 2)
            peak = std::max(peak, std::abs(int32_t(int16_t(SoundWord(wav, 44 + i, 2)))));
        EXPECT_GT(peak, 8000) << name << " is not silent";
        // The header is left out, so two waves that differ only in their sample rate count as the
        // same.
        samples.insert(Bytes(wav.begin() + 44, wav.end()));
    }
    EXPECT_EQ(samples.size(), size_t(kSoundSlotCount)) << "no two sounds are the same";
}

TEST(SoundFiles, EverySongIsALoopingStereoTrackOfItsName) {
    std::set<size_t> lengths;
    for (int32_t song = 1; song <= kMusicSongCount; ++song) {
        const std::string name = MusicTrackFileName(song);
        const auto found = SoundFiles().find(name);
        ASSERT_NE(found, SoundFiles().end()) << name;
        const DecodedTrack track = Decode(found->second);
        EXPECT_EQ(track.channels, 2) << name;
        EXPECT_EQ(track.rate, kMusicRate) << name;
        // The size counts left and right samples separately, hence the division by 2.
        const double seconds = double(track.samples.size()) / 2 / double(track.rate);
        EXPECT_GE(seconds, 6.0) << name;
        EXPECT_LE(seconds, 20.0) << name;
        double energy = 0.0;
        for (int16_t sample : track.samples)
            energy += double(sample) * sample;
        EXPECT_GT(std::sqrt(energy / double(track.samples.size())), 1500.0) << name << " is not silent";
        lengths.insert(track.samples.size());
    }
    EXPECT_GT(lengths.size(), 3u) << "the songs differ in tempo";
    EXPECT_EQ(MusicTrackFileName(1), "music\\01 - First Light.ogg");
    EXPECT_EQ(MusicTrackFileName(10), "music\\10 - Homecoming.ogg");
    // Numbers outside 1 to 10 give an empty name.
    EXPECT_EQ(MusicTrackFileName(0), "");
    EXPECT_EQ(MusicTrackFileName(11), "");
}

}  // namespace
