#include "platform/os/clock.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// CLOCK_MONOTONIC both for reading and for sleeping to an absolute time.
class SteadyClock final : public OsClock {
public:
    int64_t PerformanceCounter() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * OsPerformanceFrequency() + now.tv_nsec;
    }
    uint32_t Milliseconds() override {
        return static_cast<uint32_t>(PerformanceCounter() / 1000000);
    }
    void SleepMilliseconds(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

protected:
    // An absolute wake-up time does not drift by the time spent getting here.
    void SleepUntil(int64_t ticks) override {
        timespec until{};
        until.tv_sec = time_t(ticks / OsPerformanceFrequency());
        until.tv_nsec = long(ticks % OsPerformanceFrequency());
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
};

}  // namespace

void OsClock::WaitUntil(int64_t ticks) {
    // Sleeping is kinder than spinning, but a sleep can overshoot by the
    // scheduler's latency, so the last fraction of a millisecond is spun.
    const int64_t wake = ticks - kOsSpinTicks;
    if (PerformanceCounter() < wake)
        SleepUntil(wake);
    while (PerformanceCounter() < ticks) {
    }
}

void OsClock::SleepUntil(int64_t ticks) {
    constexpr int64_t kMillisecond = OsPerformanceFrequency() / 1000;
    for (int64_t remaining = ticks - PerformanceCounter(); remaining >= kMillisecond;
         remaining = ticks - PerformanceCounter())
        SleepMilliseconds(uint32_t(remaining / kMillisecond));
}

OsClock& OsSystemClock() {
    static SteadyClock clock;
    return clock;
}

int64_t OsQueryPerformanceCounter() { return OsSystemClock().PerformanceCounter(); }
uint32_t OsTimeMilliseconds() { return OsSystemClock().Milliseconds(); }
void OsSleep(uint32_t ms) { OsSystemClock().SleepMilliseconds(ms); }
