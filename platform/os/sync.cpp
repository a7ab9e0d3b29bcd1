/*
 * Implements mutexes and events over the standard library, and semaphores over the Linux futex
 * call. Mutexes and semaphores have name tables and handle counts guarded by g_registryLock; the
 * state that a wait depends on is guarded per object, by its own lock or by atomics. Each kind has
 * one Take function that serves both the endless wait (null timeout) and the timed one. A thread
 * must keep its handle open for as long as it waits on or releases an object, since the last close
 * deletes it.
 */
#include "platform/os/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

struct OsMutex {
    std::string name;                // empty for a private mutex
    // Changed under g_registryLock, not under lock.
    int32_t handles = 1;             // open handles; the object goes with the last
    std::mutex lock;                 // guards owner and depth
    std::condition_variable freed;
    std::thread::id owner;           // default id when free
    int32_t depth = 0;               // takes by the owner not yet released
};

// A futex over the count itself: a release wakes a sleeper with one call and
// the sleeper wakes straight to the count, where a condition variable's
// waiter would first take and release a lock marked as contended (a wasted
// wake-up call on every hand-off of a frame).
struct OsSemaphore {
    std::string name;
    int32_t handles = 1;
    std::atomic<int32_t> count{0};
    // Threads in the futex wait or about to enter it; at zero a release skips the system call.
    std::atomic<int32_t> sleepers{0};
    int32_t maximum = 1;
};
// The kernel is handed the address of count as a plain 32-bit integer, so the atomic must have
// that size and no hidden lock.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free);

struct OsEvent {
    std::mutex lock;
    std::condition_variable signalled;
    bool manualReset = false;
    bool set = false;
};

namespace {

// Process-wide tables of named objects.
std::mutex g_registryLock;
std::map<std::string, OsMutex*>& NamedMutexes() {
    static std::map<std::string, OsMutex*> table;
    return table;
}
std::map<std::string, OsSemaphore*>& NamedSemaphores() {
    static std::map<std::string, OsSemaphore*> table;
    return table;
}

template <typename T>
T* CreateOrOpen(std::map<std::string, T*>& table, const std::string& name, bool& created) {
    // The caller holds g_registryLock, so two threads asking for one name cannot both create it.
    // created tells the caller whether the object still needs its initial values.
    created = false;
    if (!name.empty()) {
        auto found = table.find(name);
        if (found != table.end()) {
            found->second->handles++;
            return found->second;
        }
    }
    T* object = new T;
    object->name = name;
    if (!name.empty())
        table[name] = object;
    created = true;
    return object;
}

template <typename T>
void CloseHandle(std::map<std::string, T*>& table, T* object) {
    if (!object)
        return;
    // Lookup and deletion share this lock: no thread can open a name between its count reaching
    // zero and its entry leaving the table.
    std::lock_guard<std::mutex> guard(g_registryLock);
    if (--object->handles > 0)
        return;
    if (!object->name.empty())
        table.erase(object->name);
    delete object;
}

bool TakeMutex(OsMutex* mutex, const std::chrono::milliseconds* timeout) {
    std::unique_lock<std::mutex> guard(mutex->lock);
    const auto self = std::this_thread::get_id();
    // A repeat take by the owner must not wait for itself: three takes give depth 3, and the third
    // release frees the mutex.
    if (mutex->depth > 0 && mutex->owner == self) {
        mutex->depth++;
        return true;
    }
    auto isFree = [mutex] { return mutex->depth == 0; };
    if (timeout) {
        // The predicate is tested before sleeping and again at the time-out, so a time-out of 0 is
        // a plain try and spurious wake-ups are absorbed.
        if (!mutex->freed.wait_for(guard, *timeout, isFree))
            return false;
    } else {
        mutex->freed.wait(guard, isFree);
    }
    mutex->owner = self;
    mutex->depth = 1;
    return true;
}

// Sleeps while *word still holds expected, at most timeout (none: no limit).
void FutexWait(std::atomic<int32_t>& word, int32_t expected, const timespec* timeout) {
    // The result is ignored: a wake, a signal, a time-out or a count that no longer equals
    // expected all just return, and the caller looks again.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWakeOne(std::atomic<int32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool TakeSemaphore(OsSemaphore* semaphore, const std::chrono::milliseconds* timeout) {
    using Clock = std::chrono::steady_clock;
    // A fixed deadline, so that wake-ups which win nothing do not stretch the total wait.
    const Clock::time_point deadline = timeout ? Clock::now() + *timeout : Clock::time_point();
    for (;;) {
        // A failed exchange reloads count, so the inner loop goes on until it takes one or sees
        // zero. Trying before checking the time lets a zero time-out still take a free count.
        int32_t count = semaphore->count.load(std::memory_order_relaxed);
        while (count > 0)
            if (semaphore->count.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst,
                                                       std::memory_order_relaxed))
                return true;
        timespec left{};
        if (timeout) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (ns <= 0)
                return false;
            // FUTEX_WAIT takes a relative time: 1500 ms left gives 1 s and 500000000 ns.
            left.tv_sec = time_t(ns / 1000000000);
            left.tv_nsec = long(ns % 1000000000);
        }
        // Counted before the kernel looks at the count: a release either
        // sees the sleeper or has raised the count the kernel then finds.
        semaphore->sleepers.fetch_add(1, std::memory_order_seq_cst);
        FutexWait(semaphore->count, 0, timeout ? &left : nullptr);
        semaphore->sleepers.fetch_sub(1, std::memory_order_relaxed);
    }
}

bool TakeEvent(OsEvent* event, const std::chrono::milliseconds* timeout) {
    std::unique_lock<std::mutex> guard(event->lock);
    auto isSet = [event] { return event->set; };
    if (timeout) {
        if (!event->signalled.wait_for(guard, *timeout, isSet))
            return false;
    } else {
        event->signalled.wait(guard, isSet);
    }
    // An auto-reset event is consumed under the lock, so one set lets one waiter through; a manual
    // one stays set until OsResetEvent.
    if (!event->manualReset)
        event->set = false;
    return true;
}

}  // namespace

OsMutex* OsCreateMutex(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_registryLock);
    bool created;
    return CreateOrOpen(NamedMutexes(), name, created);
}

void OsWaitMutex(OsMutex* mutex) {
    if (mutex)
        TakeMutex(mutex, nullptr);
}

bool OsWaitMutexFor(OsMutex* mutex, uint32_t timeoutMs) {
    if (!mutex)
        return false;
    const std::chrono::milliseconds timeout(timeoutMs);
    return TakeMutex(mutex, &timeout);
}

void OsReleaseMutex(OsMutex* mutex) {
    if (!mutex)
        return;
    std::lock_guard<std::mutex> guard(mutex->lock);
    if (mutex->depth == 0 || mutex->owner != std::this_thread::get_id())
        return;
    if (--mutex->depth == 0) {
        mutex->owner = std::thread::id();
        mutex->freed.notify_one();
    }
}

void OsCloseMutex(OsMutex* mutex) { CloseHandle(NamedMutexes(), mutex); }

OsSemaphore* OsCreateSemaphore(const std::string& name, int32_t initialCount, int32_t maximumCount) {
    std::lock_guard<std::mutex> guard(g_registryLock);
    bool created;
    OsSemaphore* semaphore = CreateOrOpen(NamedSemaphores(), name, created);
    // An existing semaphore ignores both counts. For a new one the maximum is settled first, as
    // the initial count is clamped against it: initial 9 with maximum 4 starts at 4. No other
    // thread can open it by name until the registry lock goes.
    if (created) {
        semaphore->maximum = maximumCount < 1 ? 1 : maximumCount;
        semaphore->count.store(initialCount < 0 ? 0 : (initialCount > semaphore->maximum ? semaphore->maximum : initialCount));
    }
    return semaphore;
}

void OsWaitSemaphore(OsSemaphore* semaphore) {
    if (semaphore)
        TakeSemaphore(semaphore, nullptr);
}

bool OsWaitSemaphoreFor(OsSemaphore* semaphore, uint32_t timeoutMs) {
    if (!semaphore)
        return false;
    const std::chrono::milliseconds timeout(timeoutMs);
    return TakeSemaphore(semaphore, &timeout);
}

bool OsReleaseSemaphore(OsSemaphore* semaphore) {
    if (!semaphore)
        return false;
    int32_t count = semaphore->count.load(std::memory_order_relaxed);
    do {
        // Tested inside the loop, as a failed exchange reloads count: at 4 of 4 a release is
        // refused with nothing changed.
        if (count >= semaphore->maximum)
            return false;
    } while (!semaphore->count.compare_exchange_weak(count, count + 1, std::memory_order_seq_cst,
                                                     std::memory_order_relaxed));
    // The caller's handle keeps the object alive meanwhile.
    if (semaphore->sleepers.load(std::memory_order_seq_cst) > 0)
        FutexWakeOne(semaphore->count);
    return true;
}

void OsCloseSemaphore(OsSemaphore* semaphore) { CloseHandle(NamedSemaphores(), semaphore); }

OsEvent* OsCreateEvent(bool manualReset, bool initiallySet) {
    OsEvent* event = new OsEvent;
    event->manualReset = manualReset;
    event->set = initiallySet;
    return event;
}

void OsSetEvent(OsEvent* event) {
    if (!event)
        return;
    std::lock_guard<std::mutex> guard(event->lock);
    event->set = true;
    if (event->manualReset)
        event->signalled.notify_all();
    else
        event->signalled.notify_one();
}

void OsResetEvent(OsEvent* event) {
    if (!event)
        return;
    std::lock_guard<std::mutex> guard(event->lock);
    event->set = false;
}

bool OsWaitEventFor(OsEvent* event, uint32_t timeoutMs) {
    if (!event)
        return false;
    const std::chrono::milliseconds timeout(timeoutMs);
    return TakeEvent(event, &timeout);
}

void OsWaitEvent(OsEvent* event) {
    if (event)
        TakeEvent(event, nullptr);
}

// Events have no name or handle count, so this ends the event at once; no thread may still be
// waiting on it.
void OsCloseEvent(OsEvent* event) { delete event; }
