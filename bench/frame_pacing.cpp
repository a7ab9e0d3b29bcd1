// Frame pacing accuracy and cost: over 600 headless frames of an idle engine,
// how late each drawn frame's wait ends after its 16.666 ms slot, and the CPU
// time a frame costs. Three waits in one run: the engine's (sleep to an
// absolute time shortly before the slot, then spin), the wait it replaced
// (relative millisecond sleeps, then up to 1.5 ms of spinning) and a pure busy
// wait. Everything it writes goes into a temporary folder that it deletes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "platform/os/clock.h"

namespace {

const int kFrames = BenchSize(600, 6);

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

// The wait the engine had before: relative millisecond sleeps until 0.5 to
// 1.5 ms remain, then spinning.
class PreviousWaitClock final : public OsClock {
public:
    int64_t PerformanceCounter() override { return OsSystemClock().PerformanceCounter(); }
    uint32_t Milliseconds() override { return OsSystemClock().Milliseconds(); }
    void SleepMilliseconds(uint32_t ms) override { OsSystemClock().SleepMilliseconds(ms); }
    void WaitUntil(int64_t ticks) override {
        constexpr int64_t kMs = OsPerformanceFrequency() / 1000;
        constexpr int64_t kSpin = kMs + kMs / 2;
        for (;;) {
            const int64_t remaining = ticks - PerformanceCounter();
            if (remaining <= 0)
                return;
            if (remaining > kSpin)
                SleepMilliseconds(uint32_t((remaining - kSpin) / kMs) + 1);
        }
    }
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Figures {
    double meanLateMs = 0;
    double worstLateMs = 0;
    double cpuPerFrameMs = 0;
    bool ok = false;
};

Figures Measure(const char* name, OsClock& clock) {
    Figures figures;
    CEngine engine(clock);
    if (!StartBenchEngine(engine, name))
        return figures;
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
    StopBenchEngine();

    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    figures.meanLateMs = mean(lateness);
    figures.worstLateMs = worst(lateness);
    figures.cpuPerFrameMs = cpu * 1e3 / kFrames;
    figures.ok = true;
    std::printf("%-14s %d frames (%d drawings dropped)\n", name, kFrames, dropped);
    std::printf("  wait end after its slot:       mean %.4f ms, worst %.3f ms\n", figures.meanLateMs,
                figures.worstLateMs);
    std::printf("  frame interval off 16.666 ms:  mean %.4f ms, worst %.3f ms\n", mean(intervals), worst(intervals));
    std::printf("  drift over the run:            %.3f ms\n", drift);
    std::printf("  CPU time per idle frame:       %.3f ms (%.1f%% of a step)\n", figures.cpuPerFrameMs,
                figures.cpuPerFrameMs / (double(step) / 1e6) * 100.0);
    return figures;
}

}  // namespace

int main() {
    BenchHome home;

    const Figures engineWait = Measure("engine wait", OsSystemClock());
    PreviousWaitClock previous;
    const Figures previousWait = Measure("previous wait", previous);
    BusyWaitClock busy;
    Measure("busy wait", busy);
    if (engineWait.ok && previousWait.ok && engineWait.cpuPerFrameMs > 0)
        std::printf("CPU per idle frame, previous wait / engine wait: %.1fx\n",
                    previousWait.cpuPerFrameMs / engineWait.cpuPerFrameMs);

    return 0;
}
