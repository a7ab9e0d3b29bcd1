/*
 * Ties a mutex and a profiler to the lifetime of one globally reachable object.
 */
#include "engine/core/allocator.h"

#include "engine/core/profiler.h"
#include "platform/os/sync.h"

CAllocator* g_Allocator = nullptr;

CAllocator::CAllocator() : memMutex(OsCreateMutex("NX_MemMutex")) {
    g_Allocator = this;
    profiler = new CProfiler();
}

CAllocator::~CAllocator() {
    delete profiler;
    OsCloseMutex(memMutex);
    // A pointer set by another allocator is left alone.
    if (g_Allocator == this)
        g_Allocator = nullptr;
}
