#include "platform/os/clock.h"

#include <chrono>
#include <thread>

namespace {

class SteadyClock final : public OsClock {
public:
    int64_t PerformanceCounter() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    uint32_t Milliseconds() override {
        return static_cast<uint32_t>(PerformanceCounter() / 1000000);
    }
    void SleepMilliseconds(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

}  // namespace

void OsClock::WaitUntil(int64_t ticks) {
    // Sleeping is kinder than spinning, but a sleep can overshoot by the
    // scheduler's latency, so the last millisecond is spent reading the counter.
    constexpr int64_t kSpinTicks = OsPerformanceFrequency() / 1000 + OsPerformanceFrequency() / 2000;
    for (;;) {
        const int64_t remaining = ticks - PerformanceCounter();
        if (remaining <= 0)
            return;
        if (remaining > kSpinTicks)
            SleepMilliseconds(uint32_t((remaining - kSpinTicks) / (OsPerformanceFrequency() / 1000)) + 1);
    }
}

OsClock& OsSystemClock() {
    static SteadyClock clock;
    return clock;
}

int64_t OsQueryPerformanceCounter() { return OsSystemClock().PerformanceCounter(); }
uint32_t OsTimeMilliseconds() { return OsSystemClock().Milliseconds(); }
void OsSleep(uint32_t ms) { OsSystemClock().SleepMilliseconds(ms); }
