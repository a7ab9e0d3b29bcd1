#include "engine/core/memory_manager.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"

CMemoryManager* g_MemoryManager = nullptr;

CMemoryManager::CMemoryManager(uint32_t blockBytes, size_t poolBytes)
    : poolSize(poolBytes), blockSize(blockBytes), blockCount(blockBytes ? poolBytes / blockBytes : 0) {
    lock = OsCreateMutex("");
    // A pool without a single block is as unusable as one that could not be allocated.
    if (blockCount > 0) {
        pool = static_cast<uint8_t*>(std::calloc(poolSize, 1));
        map = static_cast<uint8_t*>(std::calloc(blockCount, 1));
    }
    if (!pool || !map) {
        LogMessage("Fatal Error: Memory manager allocation failed");
        OsMessageBox("Error", "Please restart Kelto Pardovel manually.", OsMessageIcon::Warning);
        OsExitProcess(1);
    }
    g_MemoryManager = this;
}

CMemoryManager::~CMemoryManager() {
    OsCloseMutex(lock);
    if (g_MemoryManager == this)
        g_MemoryManager = nullptr;
    std::free(pool);
    std::free(map);
}

void* CMemoryManager::Alloc(size_t bytes) {
    const size_t need = bytes / blockSize + 1;
    // A longer run would wrap its one-byte length and corrupt the map.
    if (need > kMaxRunBlocks) {
        LogMessagef("Memory Manager refused %zu bytes: more than %u blocks", bytes, kMaxRunBlocks);
        return nullptr;
    }
    size_t run = 0;
    size_t start = 0;
    bool metFree = false;
    for (size_t i = firstFreeHint; i < blockCount;) {
        const uint8_t length = map[i];
        if (length > 0) {
            i += length;
            run = 0;
            continue;
        }
        if (run == 0) {
            start = i;
            if (!metFree) {
                firstFreeHint = i;
                metFree = true;
            }
        }
        if (++run == need) {
            map[start] = static_cast<uint8_t>(need);
            return pool + start * blockSize;
        }
        ++i;
    }
    LogMessage("Fatal Error: Memory Manager out of memory");
    return nullptr;
}

void CMemoryManager::Free(void* pointer) {
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    // Compared as addresses, so a foreign pointer is never turned into an index.
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool);
    if (!p || address < base || address - base >= blockCount * size_t(blockSize))
        return;
    const size_t i = (address - base) / blockSize;
    const uint8_t length = map[i];
    // Only a run's first block can be freed; anything else would clear a
    // neighbour's length or, with length 0, run off the map.
    if (length == 0)
        return;
    if (i < firstFreeHint)
        firstFreeHint = i;
    for (size_t j = 0; j < length; ++j)
        map[i + j] = 0;
}
