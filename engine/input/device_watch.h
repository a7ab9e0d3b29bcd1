#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

class CInput;
struct OsEvent;

// The thread that notices pads being plugged in or pulled out: it counts the
// attached pads every kDeviceWatchIntervalMs and the poll re-detects the pads
// when the count differs from the open pads.
struct CDeviceWatch {
    static constexpr uint32_t kDeviceWatchIntervalMs = 3000;

    std::atomic<int32_t> padCount{0};   // attached pads as last counted (at most 4); read by the main thread
    std::atomic<uint32_t> stop{0};      // 1 ends the thread
    CInput* owner = nullptr;            // whose device is counted; null while no thread runs
    std::thread thread;
    OsEvent* wake = nullptr;            // cuts the wait short: to stop, or to count at once
};

// Starts the thread with the given count; does nothing when one runs.
void StartDeviceWatch(CDeviceWatch& watch, CInput* owner, int32_t padCount);
// Makes the thread count again now instead of at the end of its wait.
void WakeDeviceWatch(CDeviceWatch& watch);
// Stops the thread and waits for it; does nothing when none runs.
void StopDeviceWatch(CDeviceWatch& watch);
