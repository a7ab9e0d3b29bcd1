#pragma once
#include <cstdint>
#include <string>

// Synchronisation objects as the engine's threads expect them: named mutexes
// that are re-entrant for their owner, counting semaphores with a maximum, and
// events. Handles stay valid until closed; a named object lives while any
// handle to it is open.

struct OsMutex;
struct OsSemaphore;
struct OsEvent;

// Creates the mutex of that name or opens the existing one. An empty name makes
// a private mutex.
OsMutex* OsCreateMutex(const std::string& name);
// Waits without time-out. The owning thread may take it again; each take needs
// its own release.
void OsWaitMutex(OsMutex* mutex);
// Waits at most timeoutMs; true when taken.
bool OsWaitMutexFor(OsMutex* mutex, uint32_t timeoutMs);
// Releasing a mutex that this thread does not own does nothing.
void OsReleaseMutex(OsMutex* mutex);
void OsCloseMutex(OsMutex* mutex);

OsSemaphore* OsCreateSemaphore(const std::string& name, int32_t initialCount, int32_t maximumCount);
void OsWaitSemaphore(OsSemaphore* semaphore);
bool OsWaitSemaphoreFor(OsSemaphore* semaphore, uint32_t timeoutMs);
// Raises the count by one; a release past the maximum does nothing and answers false.
bool OsReleaseSemaphore(OsSemaphore* semaphore);
void OsCloseSemaphore(OsSemaphore* semaphore);

OsEvent* OsCreateEvent(bool manualReset, bool initiallySet);
void OsSetEvent(OsEvent* event);
void OsResetEvent(OsEvent* event);
bool OsWaitEventFor(OsEvent* event, uint32_t timeoutMs);
void OsWaitEvent(OsEvent* event);
void OsCloseEvent(OsEvent* event);

// Takes a mutex for one scope.
class OsMutexLock {
public:
    explicit OsMutexLock(OsMutex* m) : mutex(m) { OsWaitMutex(mutex); }
    ~OsMutexLock() { OsReleaseMutex(mutex); }
    OsMutexLock(const OsMutexLock&) = delete;
    OsMutexLock& operator=(const OsMutexLock&) = delete;

private:
    OsMutex* mutex;
};
