#pragma once
#include <mutex>
#include <thread>

// What the lobby connection and the UDP transport share of their socket
// threads: an eventfd the callers write to wake the thread early, and the
// owner's shutdown.

// A new non-blocking eventfd; -1 when none could be made.
int OpenWakeEvent();
// Wakes the thread waiting on the eventfd; nothing for -1.
void WakeSocketThread(int wakeFd);
// The stopping flag is set under the owner's lock, the thread woken and
// joined, then the socket and the eventfd are closed (both -1 after).
void StopSocketThread(std::mutex& lock, bool& stopping, std::thread& thread, int& socketFd, int& wakeFd);
