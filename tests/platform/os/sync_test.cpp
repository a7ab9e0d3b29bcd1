// Label: threads (named mutexes, semaphores and events between threads); ThreadSanitizer runs these tests.
#include "platform/os/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(NamedMutex, OpenByNameGivesTheSameMutex) {
    OsMutex* a = OsCreateMutex("TestMutexSame");
    OsMutex* b = OsCreateMutex("TestMutexSame");
    OsMutex* other = OsCreateMutex("TestMutexOther");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    // Handles are counted by opens: with b closed and the name opened once more, two opens are
    // outstanding, which is why a is closed twice below.
    OsCloseMutex(b);
    EXPECT_EQ(OsCreateMutex("TestMutexSame"), a) << "still open through another handle";
    OsCloseMutex(a);
    OsCloseMutex(a);
    OsCloseMutex(other);
}

TEST(NamedMutex, ReentrantForOwnerExclusiveForOthers) {
    OsMutex* m = OsCreateMutex("TestMutexReentrant");
    OsWaitMutex(m);
    OsWaitMutex(m);  // must not deadlock
    // Starts as true, so the check for false can pass only through the wait's own answer. The join
    // makes the plain bool readable here without a lock.
    bool takenByOther = true;
    std::thread([&] { takenByOther = OsWaitMutexFor(m, 20); }).join();
    EXPECT_FALSE(takenByOther);
    OsReleaseMutex(m);
    std::thread([&] { takenByOther = OsWaitMutexFor(m, 20); }).join();
    EXPECT_FALSE(takenByOther) << "one release of two leaves it owned";
    OsReleaseMutex(m);
    // Two takes have now met two releases, so the wait should succeed. The release sits in the
    // same thread because a mutex belongs to the thread that took it, and this thread ends right
    // after.
    std::thread([&] {
        takenByOther = OsWaitMutexFor(m, 1000);
        OsReleaseMutex(m);
    }).join();
    EXPECT_TRUE(takenByOther);
    OsCloseMutex(m);
}

TEST(NamedMutex, ReleaseNotOwnedIsHarmless) {
    OsMutex* m = OsCreateMutex("TestMutexNotOwned");
    // Must neither fail nor leave the mutex in a state that blocks the wait on the next line.
    OsReleaseMutex(m);  // never taken
    OsWaitMutex(m);
    std::thread([&] { OsReleaseMutex(m); }).join();  // other thread's release
    bool takenByOther = true;
    std::thread([&] { takenByOther = OsWaitMutexFor(m, 20); }).join();
    EXPECT_FALSE(takenByOther) << "a stranger's release must not free it";
    OsReleaseMutex(m);
    OsCloseMutex(m);
}

TEST(NamedMutex, ExcludesConcurrentIncrements) {
    OsMutex* m = OsCreateMutex("");
    // A plain int on purpose: the mutex alone orders the increments. If it let both threads in,
    // updates would be lost and the sum would fall short of 2 * 20000 = 40000.
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            OsMutexLock lock(m);
            counter++;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
    OsCloseMutex(m);
}

TEST(Semaphore, ReleasesBeyondMaximumDoNothing) {
    // Starts at 0 with a maximum of 1. The count goes 0, then 1, stays 1 on the refused release,
    // and returns to 0 with the first successful wait.
    OsSemaphore* s = OsCreateSemaphore("TestSema", 0, 1);
    EXPECT_FALSE(OsWaitSemaphoreFor(s, 0));
    EXPECT_TRUE(OsReleaseSemaphore(s));
    EXPECT_FALSE(OsReleaseSemaphore(s)) << "already at its maximum";
    EXPECT_TRUE(OsWaitSemaphoreFor(s, 0));
    EXPECT_FALSE(OsWaitSemaphoreFor(s, 0)) << "the extra release was dropped";
    OsCloseSemaphore(s);
}

TEST(Semaphore, WakesAWaiter) {
    OsSemaphore* s = OsCreateSemaphore("", 0, 4);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        OsWaitSemaphore(s);
        woke = true;
    });
    // May run before or after the waiter blocks. Both orders must end, because a release with
    // nobody waiting stays in the count.
    OsReleaseSemaphore(s);
    waiter.join();
    EXPECT_TRUE(woke);
    OsCloseSemaphore(s);
}

// The present hand-off's pattern, many times over: a lost wake-up hangs here.
TEST(Semaphore, ManyHandOffsBetweenTwoThreadsLoseNoWakeUp) {
    constexpr int kHandOffs = 20000;
    OsSemaphore* ping = OsCreateSemaphore("", 0, 1);
    OsSemaphore* pong = OsCreateSemaphore("", 0, 1);
    int handled = 0;  // ordered by the semaphores alone
    std::thread other([&] {
        for (int i = 0; i < kHandOffs; ++i) {
            OsWaitSemaphore(ping);
            ++handled;
            OsReleaseSemaphore(pong);
        }
    });
    for (int i = 0; i < kHandOffs; ++i) {
        // With a maximum of 1, this release succeeds only if the other thread has taken the
        // previous one. The pong wait of the round before guarantees that, so a refusal means a
        // broken count.
        ASSERT_TRUE(OsReleaseSemaphore(ping)) << i;
        OsWaitSemaphore(pong);
        ASSERT_EQ(handled, i + 1);
    }
    other.join();
    OsCloseSemaphore(ping);
    OsCloseSemaphore(pong);
}

TEST(Semaphore, TimedWaitEndsOnReleaseOrGivesUp) {
    OsSemaphore* s = OsCreateSemaphore("", 0, 1);
    EXPECT_FALSE(OsWaitSemaphoreFor(s, 20)) << "nothing released";
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        OsReleaseSemaphore(s);
    });
    // The long limit is a bound for slow machines, not the expected time: the wait should end soon
    // after the releaser's 20 ms sleep.
    EXPECT_TRUE(OsWaitSemaphoreFor(s, 60000)) << "released while waiting";
    releaser.join();
    EXPECT_FALSE(OsWaitSemaphoreFor(s, 0)) << "the one release was taken";
    OsCloseSemaphore(s);
}

TEST(Event, AutoAndManualReset) {
    // The first argument picks manual reset, the second the starting state. An automatic event is
    // used up by one successful wait, while a manual one stays set until OsResetEvent.
    OsEvent* automatic = OsCreateEvent(false, true);
    EXPECT_TRUE(OsWaitEventFor(automatic, 0));
    EXPECT_FALSE(OsWaitEventFor(automatic, 0));
    OsEvent* manual = OsCreateEvent(true, false);
    OsSetEvent(manual);
    EXPECT_TRUE(OsWaitEventFor(manual, 0));
    EXPECT_TRUE(OsWaitEventFor(manual, 0));
    OsResetEvent(manual);
    EXPECT_FALSE(OsWaitEventFor(manual, 0));
    OsCloseEvent(automatic);
    OsCloseEvent(manual);
}
