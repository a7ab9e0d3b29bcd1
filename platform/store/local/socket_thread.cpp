/*
 * Wakes a socket thread through an eventfd and shuts it down in an order that keeps its
 * descriptors valid.
 */
#include "platform/store/local/socket_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

int OpenWakeEvent() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void WakeSocketThread(int wakeFd) {
    if (wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

void StopSocketThread(std::mutex& lock, bool& stopping, std::thread& thread, int& socketFd, int& wakeFd) {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    WakeSocketThread(wakeFd);
    if (thread.joinable())
        thread.join();
    // Closed only after the join, because the thread may be waiting on both until then.
    for (int* fd : {&socketFd, &wakeFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
