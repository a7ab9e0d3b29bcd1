// Memory of a long headless run: the real program (manual clock, the null
// graphics back-end, a clock that never waits) plays a built-in level with
// the local unit in it for 100,000 frames. Prints the resident and peak
// memory at 1,000 and at 100,000 frames of play (flat: nothing grows per
// frame), then, as the reference, the same run with the null device's test
// records kept. Writes only into a temporary folder that it deletes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "game/playstate.h"
#include "platform/gfx/null/null_device.h"

namespace {

constexpr const char* kLevel = "Basics/Lesson 1";

// A "VmHWM" (peak) or "VmRSS" (resident) line of /proc/self/status, in MB.
double StatusMegabytes(const char* key) {
    double kilobytes = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, key, length) == 0 && line[length] == ':')
                kilobytes = std::atof(line + length + 1);
        }
        std::fclose(file);
    }
    return kilobytes / 1024.0;
}

struct Run {
    std::vector<int32_t> marks;  // frames of play at which the figures are printed
    size_t next = 0;
    int32_t played = 0;          // frames of play so far
    bool ended = false;          // the level left its running phase
    ThreadClock::time_point start;
};
Run g_run;

// After each pass of the program's loop: counts the frames of play, prints
// the figures at each mark and ends the program after the last.
void CountPlay(uint32_t, uint32_t) {
    CPlaystate* play = g_Playstate;
    if (!play || play->phase != kPhaseRunning) {
        if (g_run.played > 0) {
            g_run.ended = true;
            g_Engine->quit = 1;
        }
        return;
    }
    // Without input the player's style choice would wait for ever: the unit comes at once.
    if (!play->FindUnitByPlayer(0))
        play->RequestUnitSpawn(0, 1, 0, 1, nullptr, 0, 0);
    if (g_run.played++ == 0)
        g_run.start = ThreadClock::now();
    if (g_run.played < g_run.marks[g_run.next])
        return;
    const double seconds = std::chrono::duration<double>(ThreadClock::now() - g_run.start).count();
    std::printf("  %7d frames of play: resident %7.1f MB, peak %7.1f MB, %.1f us a pass\n", g_run.played,
                StatusMegabytes("VmRSS"), StatusMegabytes("VmHWM"), seconds * 1e6 / g_run.played);
    if (++g_run.next == g_run.marks.size())
        g_Engine->quit = 1;
}

bool PlayLevel(const char* name) {
    BenchHome home;
    ScopedEnv level("KELTO_PLAY_LEVEL", kLevel);
    ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
    ScopedEnv hashLog("KELTO_HASH_LOG", "");
    g_run = Run{};
    g_run.marks = {BenchSize(1000, 10), BenchSize(100000, 100)};
    std::printf("%s, %s\n", name, kLevel);
    if (RunBenchProgram(CountPlay) != 0 || g_run.next != g_run.marks.size()) {
        std::printf("  %s after %d frames of play\n", g_run.ended ? "the level ended" : "the program could not play it",
                    g_run.played);
        return false;
    }
    return true;
}

}  // namespace

int main() {
    GfxNullResetConfig();
    bool played = PlayLevel("headless play (records off, as the program runs)");
    GfxNullConfig().keepRecords = true;
    played = PlayLevel("reference: the null device's test records kept") && played;
    GfxNullResetConfig();
    return played ? 0 : 1;
}
