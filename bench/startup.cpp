// Start-up time, headless with the real devices. The whole start: the real
// program from its entry until the first frame of play of a built-in level
// has run (engine, data container, game object, menus, the level's load and
// its first frame). First on a manual clock, which lets paced frames pass at
// once: in fresh folders (cold: "mt.bin" and "settings.bin" are made), then
// warm. Then as a player's start runs, on the system clock: the maker logo
// and the loading screen's fade-in shown and paced as a first start shows
// them, and without them, as every later start in the process is; the
// difference is the splash's time, given apart. Then the engine's own
// start-up alone, warm, and as its reference starts that must rebuild
// "mt.bin" each time as every start once did. Times are wall time (a paced
// start waits) and, for the real starts, also the main thread's CPU time.
// Writes only into a temporary folder that it deletes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "bench/thread_clock.h"
#include "game/game.h"
#include "game/playstate.h"
#include "platform/os/files.h"

namespace {

constexpr const char* kLevel = "Basics/Lesson 1";
const int kWarmStarts = BenchSize(20, 1);
const int kWholeStarts = BenchSize(7, 1);
const int kRealStarts = BenchSize(5, 1);

using Clock = std::chrono::steady_clock;
Clock::time_point g_programStart;
ThreadClock::time_point g_programCpuStart;
double g_firstPlayMs = -1.0;  // of the run under way; -1 until its first frame of play
double g_firstPlayCpuMs = -1.0;

// After each pass of the program's loop: the first pass that ran a frame of
// play ends the start.
void StopAtFirstPlay(uint32_t, uint32_t) {
    const CPlaystate* play = g_Playstate;
    if (g_firstPlayMs >= 0.0 || !play || play->phase != kPhaseRunning || play->frameNumber == 0)
        return;
    g_firstPlayMs = std::chrono::duration<double, std::milli>(Clock::now() - g_programStart).count();
    g_firstPlayCpuMs = std::chrono::duration<double, std::milli>(ThreadClock::now() - g_programCpuStart).count();
    g_Engine->quit = 1;
}

// Milliseconds from the program's entry to its first frame of play, or -1;
// with cpuMs, the main thread's CPU milliseconds of it. On the system clock
// the program's frames are paced as a player's are; splash: whether the
// maker logo and the loading screen's fade-in show, as on a first start.
double OneWholeStart(bool systemClock = false, bool splash = true, double* cpuMs = nullptr) {
    g_firstPlayMs = g_firstPlayCpuMs = -1.0;
    g_FirstStart = splash ? 1 : 0;
    g_programStart = Clock::now();
    g_programCpuStart = ThreadClock::now();
    const int code = RunBenchProgram(StopAtFirstPlay, systemClock);
    g_FirstStart = 1;
    if (code != 0)
        return -1.0;
    if (cpuMs)
        *cpuMs = g_firstPlayCpuMs;
    return g_firstPlayMs;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one EngineStartup; the shutdown after it is not counted.
double OneStart() {
    CEngine engine;
    const auto start = Clock::now();
    if (!StartBenchEngine(engine, "start-up"))
        return -1.0;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    StopBenchEngine();
    return ms;
}

void Print(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%-44s mean %7.2f ms, median %7.2f ms, min %7.2f ms (%zu starts)\n", name, sum / double(times.size()),
                times[times.size() / 2], times.front(), times.size());
}

bool Failed(const std::vector<double>& times) { return std::find(times.begin(), times.end(), -1.0) != times.end(); }

}  // namespace

int main() {
    std::vector<double> whole;
    {
        BenchHome home;
        ScopedEnv level("KELTO_PLAY_LEVEL", kLevel);
        ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
        ScopedEnv hashLog("KELTO_HASH_LOG", "");
        // Ends a run whose level never reaches its running phase.
        ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "2000");
        const double cold = OneWholeStart();
        if (cold < 0.0) {
            std::printf("%s: the program could not play it (is kelto.rcf built?)\n", kLevel);
            return 1;
        }
        std::printf("whole start to the first frame of play of %s, cold (fresh folders) %7.2f ms\n", kLevel, cold);
        for (int i = 0; i < kWholeStarts; i++)
            whole.push_back(OneWholeStart());
    }
    if (Failed(whole)) {
        std::printf("a warm start of the program failed\n");
        return 1;
    }
    Print("whole start to the first frame of play, warm", whole);

    // As a player's start runs: paced frames take their time. The splash's
    // share is the difference of the starts with and without it, in turns.
    std::vector<double> withSplash, withoutSplash, splashCpu, plainCpu, splash;
    {
        BenchHome home;
        ScopedEnv level("KELTO_PLAY_LEVEL", kLevel);
        ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
        ScopedEnv hashLog("KELTO_HASH_LOG", "");
        ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "2000");
        for (int i = 0; i < kRealStarts; i++) {
            double cpu = 0.0;
            withSplash.push_back(OneWholeStart(true, true, &cpu));
            splashCpu.push_back(cpu);
            withoutSplash.push_back(OneWholeStart(true, false, &cpu));
            plainCpu.push_back(cpu);
            splash.push_back(withSplash.back() - withoutSplash.back());
        }
    }
    if (Failed(withSplash) || Failed(withoutSplash)) {
        std::printf("a real start of the program failed\n");
        return 1;
    }
    Print("real start (system clock), with the splash", withSplash);
    Print("real start (system clock), without it", withoutSplash);
    Print("of it the splash (logo and fade-in), paired", splash);
    std::printf("%-44s median %7.2f ms with the splash, %7.2f ms without\n", "main thread CPU of a real start",
                Median(splashCpu), Median(plainCpu));

    BenchHome home;
    const std::string tables = home.dir / "data/Halvorigen/Kelto Pardovel/mt.bin";
    std::printf("engine start-up alone, cold (fresh folders)  %7.2f ms\n", OneStart());
    std::vector<double> warm, rebuilt;
    for (int i = 0; i < kWarmStarts; i++)
        warm.push_back(OneStart());
    for (int i = 0; i < kWarmStarts; i++) {
        OsDeleteFile(tables);
        rebuilt.push_back(OneStart());
    }
    if (Failed(warm)) {
        std::printf("engine start-up failed\n");
        return 1;
    }
    Print("engine start-up alone, warm (goal: under 50 ms)", warm);
    Print("reference: mt.bin rebuilt each time", rebuilt);

    return 0;
}
