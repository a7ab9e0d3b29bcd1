// Frame pacing accuracy: over 600 headless frames, how far frame starts fall
// from the 16.666 ms slots, and the CPU time the pacing costs per frame; once
// with the engine's wait (sleep until about a millisecond before the slot,
// then spin) and once with a pure busy wait for comparison.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/os/clock.h"

namespace {

constexpr int kFrames = 600;

// The wait as first written: read the counter in a tight loop.
class BusyWaitClock final : public OsClock {
public:
    int64_t PerformanceCounter() override { return OsSystemClock().PerformanceCounter(); }
    uint32_t Milliseconds() override { return OsSystemClock().Milliseconds(); }
    void SleepMilliseconds(uint32_t ms) override { OsSystemClock().SleepMilliseconds(ms); }
    void WaitUntil(int64_t ticks) override {
        while (PerformanceCounter() < ticks) {
        }
    }
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void Measure(const char* name, OsClock& clock) {
    CEngine engine(clock);
    g_Engine = &engine;
    if (!EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "1")) {
        std::printf("%s: engine start-up failed\n", name);
        EngineShutdown();
        g_Engine = nullptr;
        return;
    }
    const int64_t step = TimerTicks(engine.drawingSlot, kLogicStepSeconds);
    // A drawn frame waits for the slot the frame before it set, then sets the
    // next one a step after its own wait ended: the wait's lateness is
    // (new slot - step) - old slot.
    std::vector<double> lateness, intervals;
    lateness.reserve(kFrames);
    intervals.reserve(kFrames);
    double cpu = 0;
    int dropped = 0;
    EngineFrame();  // settles the clock
    int64_t previousStart = clock.PerformanceCounter();
    const int64_t first = previousStart;
    for (int i = 0; i < kFrames; i++) {
        const int64_t slot = engine.drawingSlot.value;
        const double before = ThreadCpuSeconds();
        EngineFrame();
        cpu += ThreadCpuSeconds() - before;
        const int64_t start = clock.PerformanceCounter();
        if (engine.drawingSlot.value == slot)
            dropped++;
        else
            lateness.push_back(double(engine.drawingSlot.value - step - slot) / 1e6);
        intervals.push_back(std::fabs(double(start - previousStart - step)) / 1e6);
        previousStart = start;
    }
    const double drift = (double(previousStart - first) - double(kFrames) * double(step)) / 1e6;
    EngineShutdown();
    g_Engine = nullptr;

    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("%-10s %d frames (%d drawings dropped)\n", name, kFrames, dropped);
    std::printf("  frame start after its slot:       mean %.3f ms, worst %.3f ms\n", mean(lateness), worst(lateness));
    std::printf("  frame interval off 16.666 ms:     mean %.3f ms, worst %.3f ms\n", mean(intervals), worst(intervals));
    std::printf("  drift over the run:               %.3f ms\n", drift);
    std::printf("  CPU time per frame:               %.3f ms (%.1f%% of a step)\n", cpu * 1e3 / kFrames,
                cpu * 1e3 / kFrames / (double(step) / 1e6) * 100.0);
}

}  // namespace

int main() {
    const std::string home = (std::filesystem::temp_directory_path() / "kelto-bench-XXXXXX").string();
    std::vector<char> pattern(home.begin(), home.end());
    pattern.push_back(0);
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::string folder(pattern.data());
    setenv("KELTO_HEADLESS", "1", 1);
    setenv("XDG_DOCUMENTS_DIR", (folder + "/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);

    Measure("sleep+spin", OsSystemClock());
    BusyWaitClock busy;
    Measure("busy wait", busy);

    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}
