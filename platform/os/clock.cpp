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

OsClock& OsSystemClock() {
    static SteadyClock clock;
    return clock;
}

int64_t OsQueryPerformanceCounter() { return OsSystemClock().PerformanceCounter(); }
uint32_t OsTimeMilliseconds() { return OsSystemClock().Milliseconds(); }
void OsSleep(uint32_t ms) { OsSystemClock().SleepMilliseconds(ms); }
