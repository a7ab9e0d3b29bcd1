#pragma once
#include <cstdint>

#include "platform/os/clock.h"

// A point on the performance counter with the counter's frequency.
struct CTimer {
    int64_t value = 0;      // counter ticks; 0 = not set
    int64_t frequency = 0;  // ticks per second, read when the engine is made
};

// Seconds to counter ticks: the frequency times the seconds in floating point,
// truncated toward zero.
inline int64_t TimerTicks(const CTimer& timer, double seconds) {
    return int64_t(double(timer.frequency) * seconds);
}

// One named stopwatch of the engine's list (nothing adds any: profiling is off).
struct CNamedStopwatch {
    char name[64];     // the stopwatch's name
    uint32_t startMs;  // millisecond clock at its start
};

// One of the engine's numbered stopwatches.
struct CStopwatchEntry {
    uint32_t startMs;  // millisecond clock at the last mark; 0 = never marked
    uint32_t totalMs;  // time summed between marks
};

constexpr int kStopwatchCount = 14;

// Numbered profiling marks of the main loop, game frame, input poll, physics
// step and frame render. They measure nothing; the calls stay as hooks.
inline void ProfileMark(int32_t) {}
inline void ProfileMarkEnd(int32_t) {}
