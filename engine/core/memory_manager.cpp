#include "engine/core/memory_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"

CMemoryManager* g_MemoryManager = nullptr;
CMemoryManager* g_GameplayPool = nullptr;

namespace {
CMemoryManager*& Published(PoolUse use) { return use == PoolUse::Gameplay ? g_GameplayPool : g_MemoryManager; }
}  // namespace

CMemoryManager::CMemoryManager(uint32_t blockBytes, size_t poolBytes, PoolUse poolUse)
    : poolSize(poolBytes), blockSize(blockBytes), blockCount(blockBytes ? poolBytes / blockBytes : 0), use(poolUse) {
    lock = OsCreateMutex("");
    std::fill(std::begin(heads), std::end(heads), kNone);
    // A pool without a single block is as unusable as one that could not be
    // allocated; block numbers must leave kNone free.
    if (blockCount > 0 && blockCount < kNone) {
        pool = static_cast<uint8_t*>(std::calloc(poolSize, 1));
        map = static_cast<uint8_t*>(std::calloc(blockCount, 1));
        next = static_cast<uint32_t*>(std::calloc(blockCount, sizeof(uint32_t)));
    }
    if (!pool || !map || !next) {
        LogMessage("Fatal Error: Memory manager allocation failed");
        OsMessageBox("Error", "Please restart Kelto Pardovel manually.", OsMessageIcon::Warning);
        OsExitProcess(1);
    }
    Published(use) = this;
}

CMemoryManager::~CMemoryManager() {
    OsCloseMutex(lock);
    if (Published(use) == this)
        Published(use) = nullptr;
    std::free(pool);
    std::free(map);
    std::free(next);
}

void* CMemoryManager::Alloc(size_t bytes) {
    const size_t need = bytes / blockSize + 1;
    // A longer run would wrap its one-byte length and corrupt the map.
    if (need > kMaxRunBlocks) {
        LogMessagef("Memory Manager refused %zu bytes: more than %u blocks", bytes, kMaxRunBlocks);
        return nullptr;
    }
    uint32_t start = heads[need];
    if (start != kNone) {
        heads[need] = next[start];
    } else {
        start = TakeFresh(need);
        if (start == kNone && freedSinceMerge) {
            MergeFreeRuns();
            start = heads[need];
            if (start != kNone)
                heads[need] = next[start];
            else
                start = TakeFresh(need);
        }
        if (start == kNone) {
            LogMessage("Fatal Error: Memory Manager out of memory");
            return nullptr;
        }
    }
    map[start] = static_cast<uint8_t>(need);
    return pool + size_t(start) * blockSize;
}

uint32_t CMemoryManager::TakeFresh(size_t need) {
    if (blockCount - untouched >= need) {
        const size_t start = untouched;
        untouched += need;
        return uint32_t(start);
    }
    // The shortest longer run, so long ones stay for long requests.
    for (size_t length = need + 1; length <= kMaxRunBlocks; ++length) {
        const uint32_t start = heads[length];
        if (start == kNone)
            continue;
        heads[length] = next[start];
        Push(uint32_t(start + need), length - need);
        return start;
    }
    return kNone;
}

void CMemoryManager::MergeFreeRuns() {
    // Appended in block order, so each list hands out its lowest run first.
    uint32_t tails[kMaxRunBlocks + 1];
    std::fill(std::begin(heads), std::end(heads), kNone);
    const auto append = [&](size_t block, size_t length) {
        next[block] = kNone;
        if (heads[length] == kNone)
            heads[length] = uint32_t(block);
        else
            next[tails[length]] = uint32_t(block);
        tails[length] = uint32_t(block);
    };
    size_t stretch = 0;  // start of the free stretch being walked
    for (size_t i = 0; i < untouched;) {
        if (map[i] > 0) {
            for (size_t b = stretch; b < i; b += kMaxRunBlocks)
                append(b, std::min<size_t>(kMaxRunBlocks, i - b));
            i += map[i];
            stretch = i;
        } else {
            ++i;
        }
    }
    untouched = stretch;
    freedSinceMerge = false;
}

size_t CMemoryManager::GetFirstFreeHint() const {
    size_t i = 0;
    while (i < blockCount && map[i] > 0)
        i += map[i];
    return i;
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
    // neighbour's length or, with length 0, run off the map. The run's other
    // map bytes are already 0.
    if (length == 0)
        return;
    map[i] = 0;
    Push(uint32_t(i), length);
    freedSinceMerge = true;
}
