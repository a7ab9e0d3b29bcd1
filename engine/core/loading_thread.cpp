/*
 * Redraws a loading screen on a second thread while the main thread works. One heap record carries
 * the draw arguments to the thread and the stop and done flags between the two. A non-null
 * loadingRecord marks a running thread, so it is set first and cleared only after the join.
 */
#include "engine/core/loading_thread.h"

#include "engine/core/engine.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"

namespace {

void DrawLoadingFrame(const LoadingRecord& record) {
    g_Engine->renderer->RenderObjects(record.camera, record.objects, record.clearTarget);
}

void LoadingThread(LoadingRecord* record) {
    OsMutex* mutex = OsCreateMutex("BLOCKTHREADMUTEX");
    OsWaitMutex(mutex);
    DrawLoadingFrame(*record);
    // Setting stop early still leaves one drawn frame. The mutex is free during the sleep, which
    // is when the main thread can get in to set it.
    while (record->stop == 0) {
        OsReleaseMutex(mutex);
        OsSleep(30);
        OsWaitMutex(mutex);
        DrawLoadingFrame(*record);
    }
    record->done = 1;
    OsReleaseMutex(mutex);
    OsCloseMutex(mutex);
}

}  // namespace

void StartLoadingThread(NX_CPtrArray* objects, CCamera* camera, uint32_t clearTarget) {
    CEngine& engine = *g_Engine;
    if (engine.loadingRecord)
        return;
    engine.loadingRecord = new LoadingRecord{camera, objects, clearTarget, 0, 0};
    engine.loadingMutex = OsCreateMutex("BLOCKTHREADMUTEX");
    engine.loadingThread = new std::thread(LoadingThread, engine.loadingRecord);
}

void StopLoadingThread() {
    CEngine& engine = *g_Engine;
    LoadingRecord* record = engine.loadingRecord;
    if (!record)
        return;
    OsMutex* mutex = engine.loadingMutex;
    OsWaitMutex(mutex);
    record->stop = 1;
    OsReleaseMutex(mutex);
    OsWaitMutex(mutex);
    // Sleeping with the mutex held would block the thread's last frame, and done would never
    // become 1.
    while (record->done == 0) {
        OsReleaseMutex(mutex);
        OsSleep(5);
        OsWaitMutex(mutex);
    }
    OsReleaseMutex(mutex);
    // After setting done the thread still releases and closes its mutex handle; deleting an
    // unjoined std::thread would also end the program.
    engine.loadingThread->join();
    delete engine.loadingThread;
    engine.loadingThread = nullptr;
    delete record;
    engine.loadingRecord = nullptr;
    // Each start opens the mutex anew, so each stop closes its handle.
    OsCloseMutex(mutex);
    engine.loadingMutex = nullptr;
    engine.ResetFrameClock();
}

// Only the main thread starts and stops the loading thread, so it reads the
// handle without the lock.
LoadingScreenLock::LoadingScreenLock() : mutex(g_Engine ? g_Engine->loadingMutex : nullptr) {
    if (mutex)
        OsWaitMutex(mutex);
}

LoadingScreenLock::~LoadingScreenLock() {
    if (mutex)
        OsReleaseMutex(mutex);
}
