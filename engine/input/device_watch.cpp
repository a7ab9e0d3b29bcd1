/*
 * Runs the background thread that keeps storing the device's pad count in an atomic, which the
 * input poll compares with its open pads; waking and stopping both cut its wait short through one
 * event.
 */
#include "engine/input/device_watch.h"

#include "engine/input/input.h"
#include "platform/os/sync.h"

namespace {

void DeviceWatchThread(CDeviceWatch* watch) {
    while (!watch->stop.load()) {
        watch->padCount.store(watch->owner->device->CountPads(kInputMaxPads));
        // An event rather than a plain sleep, so that stopping does not wait out the interval.
        OsWaitEventFor(watch->wake, CDeviceWatch::kDeviceWatchIntervalMs);
    }
}

}  // namespace

void StartDeviceWatch(CDeviceWatch& watch, CInput* owner, int32_t padCount) {
    if (watch.owner)
        return;
    watch.padCount.store(padCount);
    watch.stop.store(0);
    watch.owner = owner;
    watch.wake = OsCreateEvent(false, false);
    // Started last, because the thread reads stop, owner and wake as soon as it runs.
    watch.thread = std::thread(DeviceWatchThread, &watch);
}

void WakeDeviceWatch(CDeviceWatch& watch) {
    if (watch.wake)
        OsSetEvent(watch.wake);
}

void StopDeviceWatch(CDeviceWatch& watch) {
    if (!watch.owner)
        return;
    watch.stop.store(1);
    OsSetEvent(watch.wake);
    watch.thread.join();
    // Only after the join, since the thread may be waiting on it until then.
    OsCloseEvent(watch.wake);
    watch.wake = nullptr;
    watch.owner = nullptr;
}
