/*
 * Feeds the two sound file readers from memory streams instead of real files. The Ogg test moves
 * the decoder's byte limit around the exact decoded size, and the wave test gives chunk lengths
 * that disagree with the bytes present.
 */
#include "engine/sound/sound_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/sound_fixture.h"
#include "tools/databuild/ogg_file.h"

namespace {

// An open read-only stream over the bytes; they must outlive it.
FILE* OpenBytes(Bytes& bytes) { return fmemopen(bytes.data(), bytes.size(), "rb"); }

TEST(SoundFile, OggDecodingStopsAtItsLimit) {
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(7000 * std::sin(double(i) * 0.07));
    Bytes ogg = EncodeOggVorbis(22050, 1, samples, 0.3f);
    const size_t whole = samples.size() * 2;
    struct Case {
        size_t limit;
        bool decoded;
    };
    // The limit is exclusive: 22,050 mono samples of two bytes make 44,100 bytes, which are
    // refused at a limit of 44,100 and decoded at 44,101.
    const Case cases[] = {{whole + 1, true}, {whole, false}, {whole / 3, false}, {64 << 20, true}, {0, false}};
    for (const Case& c : cases) {
        SoundSamples pcm;
        EXPECT_EQ(DecodeOggFile(OpenBytes(ogg), pcm, c.limit), c.decoded) << c.limit;
        if (c.decoded) {
            EXPECT_EQ(pcm.size, whole);
            EXPECT_EQ(pcm.format.channels, 1);
            EXPECT_EQ(pcm.format.samplesPerSecond, 22050u);
        }
    }
}

TEST(SoundFile, WaveChunksAreReadWithinTheFile) {
    struct Case {
        const char* name;
        Bytes file;
        WaveReadResult result;
        size_t size;
        uint16_t channels;
    };
    const Bytes samples(100, 7);
    // A data length beyond the file is cut to the 100 bytes that are there. A truncated format
    // chunk still counts as read but leaves zero channels, so a caller has to check the format as
    // well as the result; only the 19-byte format is an error here.
    const Case cases[] = {
        {"plain", wave::Riff({wave::Format(2, 8000, 8), wave::Chunk("data", samples)}), WaveReadResult::Read, 100, 2},
        {"data claiming 4 GiB", wave::Riff({wave::Format(1, 8000, 8), wave::Chunk("data", samples, 0xFFFFFFFF)}),
         WaveReadResult::Read, 100, 1},
        {"format cut off by the end", wave::Riff({wave::Chunk("data", samples), wave::Chunk("fmt ", {1, 0, 1}, 16)}),
         WaveReadResult::Read, 100, 0},
        {"chunk skipping past the end", wave::Riff({wave::Format(1, 8000, 8), wave::Chunk("junk", {}, 0x7FFFFFFF)}),
         WaveReadResult::Read, 0, 1},
        {"19-byte format", wave::Riff({wave::Format(1, 8000, 8, 19)}), WaveReadResult::FormatError, 0, 0},
    };
    for (const Case& c : cases) {
        // The table is const and fmemopen takes a writable buffer, so each case opens its own
        // copy, which has to live until fclose.
        Bytes bytes = c.file;
        FILE* file = OpenBytes(bytes);
        ASSERT_NE(file, nullptr);
        SoundSamples wave;
        EXPECT_EQ(ReadWaveFile(file, wave), c.result) << c.name;
        std::fclose(file);
        EXPECT_EQ(wave.size, c.size) << c.name;
        if (c.result == WaveReadResult::Read) {
            EXPECT_EQ(wave.format.channels, c.channels) << c.name;
        }
    }
}

}  // namespace
