#pragma once
// The calling thread's own CPU time as a std::chrono clock: on the shared
// machine a timed stretch is often cut by another process's turn, which wall
// time would count as the work's.
#include <time.h>

#include <chrono>

struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec at{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return time_point(duration(rep(at.tv_sec) * 1000000000 + rep(at.tv_nsec)));
    }
};
