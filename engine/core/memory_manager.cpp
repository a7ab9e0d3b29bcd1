#include "engine/core/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/core/log.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"

CMemoryManager* g_MemoryManager = nullptr;

namespace {

constexpr size_t kWordBlocks = 64;

uint8_t Saturate(size_t blocks) {
    return uint8_t(std::min<size_t>(blocks, CMemoryManager::kMaxRunBlocks));
}

CMemoryManager::FreeSpan SpanOfWord(uint64_t free) {
    CMemoryManager::FreeSpan span;
    span.prefix = uint8_t(std::countr_one(free));
    span.suffix = uint8_t(std::countl_one(free));
    int longest = 0;
    while (free) {
        free >>= std::countr_zero(free);
        const int run = std::countr_one(free);
        longest = std::max(longest, run);
        if (run == 64)
            break;
        free >>= run;
    }
    span.longest = uint8_t(longest);
    return span;
}

// Two neighbouring parts of half blocks each. A saturated prefix or suffix
// reads as "whole part free" only where that is all it can mean; either way
// the sum saturates alike.
CMemoryManager::FreeSpan Combine(const CMemoryManager::FreeSpan& left, const CMemoryManager::FreeSpan& right,
                                 size_t half) {
    const size_t whole = Saturate(half);
    CMemoryManager::FreeSpan span;
    span.prefix = left.prefix >= whole ? Saturate(size_t(left.prefix) + right.prefix) : left.prefix;
    span.suffix = right.suffix >= whole ? Saturate(size_t(right.suffix) + left.suffix) : right.suffix;
    span.longest = std::max({left.longest, right.longest, Saturate(size_t(left.suffix) + right.prefix)});
    return span;
}

}  // namespace

CMemoryManager::CMemoryManager(uint32_t blockBytes, size_t poolBytes)
    : poolSize(poolBytes), blockSize(blockBytes), blockCount(blockBytes ? poolBytes / blockBytes : 0) {
    lock = OsCreateMutex("");
    // A pool without a single block is as unusable as one that could not be allocated.
    const size_t words = (blockCount + kWordBlocks - 1) / kWordBlocks;
    while (leafBase < words)
        leafBase *= 2;
    if (blockCount > 0) {
        pool = static_cast<uint8_t*>(std::calloc(poolSize, 1));
        map = static_cast<uint8_t*>(std::calloc(blockCount, 1));
        freeBits = static_cast<uint64_t*>(std::calloc(leafBase, sizeof(uint64_t)));
        spans = static_cast<FreeSpan*>(std::calloc(2 * leafBase, sizeof(FreeSpan)));
    }
    if (!pool || !map || !freeBits || !spans) {
        LogMessage("Fatal Error: Memory manager allocation failed");
        OsMessageBox("Error", "Please restart Kelto Pardovel manually.", OsMessageIcon::Warning);
        OsExitProcess(1);
    }
    MarkBlocks(0, blockCount, true);
    g_MemoryManager = this;
}

CMemoryManager::~CMemoryManager() {
    OsCloseMutex(lock);
    if (g_MemoryManager == this)
        g_MemoryManager = nullptr;
    std::free(pool);
    std::free(map);
    std::free(freeBits);
    std::free(spans);
}

size_t CMemoryManager::FindFit(size_t need) const {
    if (spans[1].longest < need)
        return blockCount;
    size_t node = 1;
    size_t start = 0;
    size_t size = leafBase * kWordBlocks;
    while (node < leafBase) {
        size /= 2;
        const FreeSpan& left = spans[2 * node];
        const FreeSpan& right = spans[2 * node + 1];
        if (left.longest >= need) {
            node = 2 * node;
        } else if (size_t(left.suffix) + right.prefix >= need) {
            // The left part's longest stretch is shorter than need, so its
            // suffix is not saturated.
            return start + size - left.suffix;
        } else {
            node = 2 * node + 1;
            start += size;
        }
    }
    uint64_t free = freeBits[node - leafBase];
    size_t offset = 0;
    while (free) {
        const int skip = std::countr_zero(free);
        free >>= skip;
        offset += size_t(skip);
        const int run = std::countr_one(free);
        if (size_t(run) >= need)
            return start + offset;
        free >>= run;  // below 64: a whole free word meets every need that reaches a leaf
        offset += size_t(run);
    }
    return blockCount;  // not reached: the leaf holds a long enough stretch
}

void CMemoryManager::MarkBlocks(size_t first, size_t count, bool free) {
    if (count == 0)
        return;
    const size_t end = first + count;
    const size_t firstWord = first / kWordBlocks;
    const size_t lastWord = (end - 1) / kWordBlocks;
    for (size_t word = firstWord; word <= lastWord; ++word) {
        const size_t from = word == firstWord ? first % kWordBlocks : 0;
        const size_t to = word == lastWord ? (end - 1) % kWordBlocks + 1 : kWordBlocks;
        const uint64_t bits = (to - from == 64 ? ~uint64_t(0) : ((uint64_t(1) << (to - from)) - 1)) << from;
        freeBits[word] = free ? freeBits[word] | bits : freeBits[word] & ~bits;
        spans[leafBase + word] = SpanOfWord(freeBits[word]);
    }
    // Climbs while a sum changes: above the first level that stays the same,
    // nothing can change (most requests stop a few levels up).
    size_t low = (leafBase + firstWord) / 2;
    size_t high = (leafBase + lastWord) / 2;
    for (size_t half = kWordBlocks; low >= 1; half *= 2, low /= 2, high /= 2) {
        bool changed = false;
        for (size_t node = low; node <= high; ++node) {
            const FreeSpan span = Combine(spans[2 * node], spans[2 * node + 1], half);
            FreeSpan& kept = spans[node];
            changed |= span.prefix != kept.prefix || span.suffix != kept.suffix || span.longest != kept.longest;
            kept = span;
        }
        if (!changed)
            break;
    }
}

void* CMemoryManager::Alloc(size_t bytes) {
    const size_t need = bytes / blockSize + 1;
    // A longer run would wrap its one-byte length and corrupt the map.
    if (need > kMaxRunBlocks) {
        LogMessagef("Memory Manager refused %zu bytes: more than %u blocks", bytes, kMaxRunBlocks);
        return nullptr;
    }
    // The first free block is where a search from the hint meets free space first.
    const size_t firstFree = FindFit(1);
    if (firstFree < blockCount)
        firstFreeHint = firstFree;
    const size_t start = need == 1 ? firstFree : FindFit(need);
    if (start < blockCount) {
        map[start] = static_cast<uint8_t>(need);
        MarkBlocks(start, need, false);
        return pool + start * blockSize;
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
    MarkBlocks(i, length, true);
}
