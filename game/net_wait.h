#pragma once
#include <cstdint>

#include "online/net_task.h"
#include "platform/os/clock.h"

// The blocking waits of a level load: every 10 ms the online layer is pumped
// once and the request asked again. A store that never answers must not hang
// the load, so a wait gives up after limitMs and counts as failed.
constexpr uint32_t kNetWaitSleepMs = 10;
constexpr uint32_t kLoadWaitLimitMs = 20000;

// state() answers kNetTask*; pump() runs one pass of the online layer. The
// request's final state, or kNetTaskFailed when the time ran out.
template <typename State, typename Pump>
uint32_t WaitWhileTaskPending(OsClock& clock, uint32_t limitMs, State state, Pump pump) {
    const uint32_t start = clock.Milliseconds();
    for (;;) {
        const uint32_t now = state();
        if (now != kNetTaskPending)
            return now;
        if (clock.Milliseconds() - start >= limitMs)
            return kNetTaskFailed;
        clock.SleepMilliseconds(kNetWaitSleepMs);
        pump();
    }
}
