#pragma once
#include <cstdint>

class CProfiler;
struct OsMutex;

// Made first thing at start-up and deleted last. It holds the named mutex
// "NX_MemMutex" (never taken) and the profiler.
class CAllocator {
public:
    CAllocator();
    ~CAllocator();
    CAllocator(const CAllocator&) = delete;
    CAllocator& operator=(const CAllocator&) = delete;

    // Called once per main-loop pass; does nothing.
    void Frame() {}

    CProfiler* GetProfiler() const { return profiler; }

private:
    [[maybe_unused]] uint32_t reserved[3] = {0, 0, 0};   // zeroed, never used
    OsMutex* memMutex;                                  // "NX_MemMutex", not owned at creation
    CProfiler* profiler;                                // owned
};

// The allocator object between its construction and destruction; null otherwise.
extern CAllocator* g_Allocator;
