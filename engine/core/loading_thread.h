#pragma once
#include <cstdint>

class CCamera;
class NX_CPtrArray;
struct OsMutex;

// Shared by the main thread and the loading thread; stop and done are read and
// written only while "BLOCKTHREADMUTEX" is held.
struct LoadingRecord {
    CCamera* camera;       // camera of the loading screen; null = the view in force (never the level camera)
    NX_CPtrArray* objects; // the loading screen's draw list
    uint32_t clearTarget;  // 1 clears colour and depth, 0 depth only
    uint32_t stop;         // set by StopLoadingThread
    uint32_t done;         // set by the thread when it has drawn its last frame
};

// Starts the thread that redraws the loading screen every 30 ms while the main
// thread loads; ignored while one runs. It draws holding "BLOCKTHREADMUTEX",
// which an engine frame on the main thread also holds around its drawing, so
// the two never draw through the renderer at once.
void StartLoadingThread(NX_CPtrArray* objects, CCamera* camera, uint32_t clearTarget);
// Stops the thread, waits for it and resets the frame clock; nothing when none runs.
void StopLoadingThread();

// While a loading thread runs, holds "BLOCKTHREADMUTEX" for its lifetime, so
// that the main thread may change what the thread draws with (meshes, their
// device buffers, renderer settings); nothing otherwise. Re-entrant, so it
// may stand inside an engine frame's drawing.
class LoadingScreenLock {
public:
    LoadingScreenLock();
    ~LoadingScreenLock();
    LoadingScreenLock(const LoadingScreenLock&) = delete;
    LoadingScreenLock& operator=(const LoadingScreenLock&) = delete;

private:
    OsMutex* mutex;
};
