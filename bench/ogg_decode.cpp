// Ogg Vorbis decode speed: a 3-minute stereo music track of the data
// builder, loaded the way the game loads music (extracted from a resource
// container and decoded whole by CSound into a sound buffer), timed against
// the track's own length; beside it, in the same run, the bare vorbisfile
// decode of the same bytes from memory, the floor the loader can reach.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/resource_container.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_device.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tools/databuild/music_files.h"

namespace {

using Clock = ThreadClock;
const double kTrackSeconds = BenchSize(180, 5);
const int kRuns = BenchSize(3, 1);

struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t ReadMemory(void* to, size_t size, size_t count, void* source) {
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    const size_t wanted = std::min(size * count, file.bytes->size() - file.at);
    std::memcpy(to, file.bytes->data() + file.at, wanted);
    file.at += wanted;
    return size ? wanted / size : 0;
}

// Seconds to decode the whole stream from memory; frames decoded in frames.
double BareDecode(const std::vector<uint8_t>& bytes, double& seconds) {
    MemoryFile file{&bytes};
    const ov_callbacks callbacks = {ReadMemory, nullptr, nullptr, nullptr};
    const auto start = Clock::now();
    OggVorbis_File decoder;
    if (ov_open_callbacks(&file, &decoder, nullptr, 0, callbacks) != 0)
        return 0.0;
    const vorbis_info* info = ov_info(&decoder, -1);
    static char buffer[65536];
    int section = 0;
    size_t total = 0;
    long got = 0;
    while ((got = ov_read(&decoder, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
        total += size_t(got);
    seconds = double(total) / (2.0 * info->channels * double(info->rate));
    ov_clear(&decoder);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const auto made = Clock::now();
    const std::vector<uint8_t> track = MakeMusicTrack(1, kTrackSeconds);
    std::printf("%.0f-second track made in %.1f s (%zu bytes)\n", kTrackSeconds,
                std::chrono::duration<double>(Clock::now() - made).count(), track.size());

    BenchHome home;
    const std::string folder = home.dir.path();
    SetEngineFolders(folder, folder);
    CResourceContainerWriter writer;
    writer.AddEntry("music\\bench.ogg", track);
    writer.Write(folder + "/bench.rcf");
    SetResourceContainerName(folder + "/bench.rcf");
    OsManualClock clock;
    CEngine engine(clock);
    g_Engine = &engine;
    engine.soundDevice = new CSoundDevice(std::make_unique<NullAudioDevice>(clock));

    double bestBare = 1e9, bestLoad = 1e9, trackSeconds = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        bestBare = std::min(bestBare, BareDecode(track, trackSeconds));
        const auto start = Clock::now();
        CSound sound("music\\bench.ogg");
        bestLoad = std::min(bestLoad, std::chrono::duration<double>(Clock::now() - start).count());
        if (!sound.IsLoaded()) {
            std::printf("the track did not load\n");
            return 1;
        }
    }
    std::printf("Ogg Vorbis decode of a %.1f s stereo track at %d Hz (best of %d)\n", trackSeconds, kMusicRate,
                kRuns);
    std::printf("  bare vorbisfile from memory: %7.1f ms  (%6.1f x real time)\n", bestBare * 1e3,
                trackSeconds / bestBare);
    std::printf("  game loader (CSound):        %7.1f ms  (%6.1f x real time, %.2f x the bare decode)\n",
                bestLoad * 1e3, trackSeconds / bestLoad, bestLoad / bestBare);

    delete engine.soundDevice;
    engine.soundDevice = nullptr;
    g_Engine = nullptr;
    SetResourceContainerName("");
    return 0;
}
