#pragma once
#include <cstdint>

// Time sources of the engine. The engine reads time only through an OsClock so
// that frame pacing can be driven by hand in tests.
class OsClock {
public:
    virtual ~OsClock() = default;
    // Monotonic performance counter in ticks of OsPerformanceFrequency().
    virtual int64_t PerformanceCounter() = 0;
    // Millisecond clock; wraps after about 49 days like the multimedia timer.
    virtual uint32_t Milliseconds() = 0;
    virtual void SleepMilliseconds(uint32_t ms) = 0;
    // Returns once PerformanceCounter() has reached ticks: sleeps until
    // kOsSpinTicks before it, then reads the counter in a tight loop, so the
    // wait ends on time without spinning for long.
    virtual void WaitUntil(int64_t ticks);

protected:
    // Sleeps until about ticks, never much past it. This one sleeps whole
    // milliseconds; the system clock sleeps to the absolute time.
    virtual void SleepUntil(int64_t ticks);
};

// Ticks per second of every OsClock's performance counter (nanoseconds).
constexpr int64_t OsPerformanceFrequency() { return 1000000000; }
// How long before its end a wait stops sleeping and spins: enough for a quiet
// machine to wake a sleeping thread, 0.2 ms.
constexpr int64_t kOsSpinTicks = OsPerformanceFrequency() / 5000;

// The real monotonic clock; one process-wide instance.
OsClock& OsSystemClock();

// A clock that moves only when told to; sleeping advances it.
class OsManualClock final : public OsClock {
public:
    int64_t PerformanceCounter() override { return nowTicks; }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(nowTicks / 1000000); }
    void SleepMilliseconds(uint32_t ms) override { nowTicks += int64_t(ms) * 1000000; }
    void WaitUntil(int64_t ticks) override {
        if (nowTicks < ticks)
            nowTicks = ticks;
    }
    void Advance(int64_t ticks) { nowTicks += ticks; }
    void Set(int64_t ticks) { nowTicks = ticks; }

private:
    int64_t nowTicks = 0;  // nanoseconds since the clock was made
};

// Shorthands on the system clock.
int64_t OsQueryPerformanceCounter();
uint32_t OsTimeMilliseconds();
void OsSleep(uint32_t ms);

// The multimedia timer period: the system clock is always this precise here.
inline void OsTimeBeginPeriod(uint32_t) {}
inline void OsTimeEndPeriod(uint32_t) {}
