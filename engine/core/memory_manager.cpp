#include "engine/core/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/log.h"
#include "platform/os/sync.h"
#include "platform/os/system.h"

CMemoryManager* g_MemoryManager = nullptr;

namespace {

constexpr size_t kWordBlocks = 64;
constexpr size_t kNoHint = ~size_t(0);

// Index of the first of 64 entries that is at least need; one is.
size_t FirstAtLeast(const uint8_t* entries, uint8_t need) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(need));
    const __m128i* v = reinterpret_cast<const __m128i*>(entries);
    const auto atLeast = [&](int part) {
        const __m128i x = _mm_loadu_si128(v + part);
        return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, wanted), x))));
    };
    const uint64_t mask = atLeast(0) | atLeast(1) << 16 | atLeast(2) << 32 | atLeast(3) << 48;
    return size_t(std::countr_zero(mask));
#else
    size_t i = 0;
    while (entries[i] < need)
        ++i;
    return i;
#endif
}

uint8_t LargestOf(const uint8_t* entries) {
#if defined(__SSE2__)
    const __m128i* v = reinterpret_cast<const __m128i*>(entries);
    __m128i m = _mm_max_epu8(_mm_max_epu8(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                             _mm_max_epu8(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return uint8_t(_mm_cvtsi128_si32(m));
#else
    uint8_t largest = 0;
    for (size_t i = 0; i < 64; ++i)
        largest = std::max(largest, entries[i]);
    return largest;
#endif
}

}  // namespace

CMemoryManager::CMemoryManager(uint32_t blockBytes, size_t poolBytes)
    : poolSize(poolBytes), blockSize(blockBytes), blockCount(blockBytes ? poolBytes / blockBytes : 0) {
    lock = OsCreateMutex("");
    // A pool without a single block is as unusable as one that could not be allocated.
    wordCount = (blockCount + kWordBlocks - 1) / kWordBlocks;
    size_t levelSizes[kMaxLevels] = {};
    size_t levelBytes = 0;
    for (size_t entries = wordCount; entries > 0 && levelCount < kMaxLevels; entries = (entries + kFanOut - 1) / kFanOut) {
        levelSizes[levelCount] = (entries + kFanOut - 1) / kFanOut * kFanOut;
        levelBytes += levelSizes[levelCount++];
        if (entries == 1)
            break;
    }
    if (blockCount > 0) {
        pool = static_cast<uint8_t*>(std::calloc(poolSize, 1));
        map = static_cast<uint8_t*>(std::calloc(blockCount, 1));
        freeBits = static_cast<uint64_t*>(std::calloc(wordCount, sizeof(uint64_t)));
        levelStore = static_cast<uint8_t*>(std::calloc(levelBytes, 1));
    }
    if (!pool || !map || !freeBits || !levelStore) {
        LogMessage("Fatal Error: Memory manager allocation failed");
        OsMessageBox("Error", "Please restart Kelto Pardovel manually.", OsMessageIcon::Warning);
        OsExitProcess(1);
    }
    for (size_t k = 0, offset = 0; k < levelCount; offset += levelSizes[k++])
        levels[k] = levelStore + offset;
    for (size_t w = 0; w < wordCount; ++w)
        freeBits[w] = ~uint64_t(0);
    if (blockCount % kWordBlocks)
        freeBits[wordCount - 1] = (uint64_t(1) << (blockCount % kWordBlocks)) - 1;
    for (size_t w = 0; w < wordCount; ++w)
        levels[0][w] = LongestRunFrom(w);
    for (size_t k = 1; k < levelCount; ++k)
        for (size_t n = 0; n < levelSizes[k]; ++n)
            if (n * kFanOut < levelSizes[k - 1])
                levels[k][n] = LargestOf(levels[k - 1] + n * kFanOut);
    g_MemoryManager = this;
}

CMemoryManager::~CMemoryManager() {
    OsCloseMutex(lock);
    if (g_MemoryManager == this)
        g_MemoryManager = nullptr;
    std::free(pool);
    std::free(map);
    std::free(freeBits);
    std::free(levelStore);
}

// Most runs end inside their word; only those that reach its end read on.
[[gnu::always_inline]] inline size_t CMemoryManager::RunLength(size_t block, size_t cap) const {
    const size_t bit = block % kWordBlocks;
    const size_t inWord = size_t(std::countr_one(freeBits[block / kWordBlocks] >> bit));
    if (inWord < kWordBlocks - bit)
        return std::min(inWord, cap);
    return RunLengthOnward(block / kWordBlocks, inWord, cap);
}

size_t CMemoryManager::RunLengthOnward(size_t word, size_t length, size_t cap) const {
    while (length < cap && ++word < wordCount) {
        const size_t run = size_t(std::countr_one(freeBits[word]));
        length += run;
        if (run < kWordBlocks)
            break;
    }
    return std::min(length, cap);
}

uint8_t CMemoryManager::LongestRunFrom(size_t word) const {
    const uint64_t free = freeBits[word];
    if (free == 0)
        return 0;
    const uint64_t freeBefore = word > 0 ? freeBits[word - 1] >> 63 : 0;
    uint64_t starts = free & ~((free << 1) | freeBefore);
    size_t longest = 0;
    while (starts) {
        const size_t bit = size_t(std::countr_zero(starts));
        const size_t inWord = size_t(std::countr_one(free >> bit));
        if (bit + inWord == kWordBlocks)  // the word's last run, which may go on into the next words
            return uint8_t(std::max(longest, RunLength(word * kWordBlocks + bit, kMaxRunBlocks)));
        longest = std::max(longest, inWord);
        starts &= starts - 1;
    }
    return uint8_t(longest);
}

void CMemoryManager::SetWordLongest(size_t word, uint8_t longest) {
    uint8_t before = levels[0][word];
    if (before == longest)
        return;
    levels[0][word] = longest;
    size_t node = word;
    for (size_t k = 1; k < levelCount; ++k) {
        node /= kFanOut;
        uint8_t& largest = levels[k][node];
        uint8_t now = largest;
        if (longest > largest)
            now = longest;
        else if (before == largest && longest < before)
            now = LargestOf(levels[k - 1] + node * kFanOut);
        if (now == largest)
            return;
        before = largest;
        largest = now;
        longest = now;
    }
}

size_t CMemoryManager::FindFit(size_t need) const {
    // The lowest node of the left edge that holds a long enough run is where
    // the first one lies; requests mostly land low in the pool, so this
    // usually skips the upper levels.
    size_t top = 1;
    while (top < levelCount && levels[top][0] < need)
        ++top;
    if (top == levelCount) {
        if (levels[levelCount - 1][0] < need)
            return blockCount;
        top = levelCount - 1;
    }
    size_t word = 0;
    for (size_t k = top; k-- > 0;)
        word = word * kFanOut + FirstAtLeast(levels[k] + word * kFanOut, uint8_t(need));
    const uint64_t free = freeBits[word];
    const uint64_t freeBefore = word > 0 ? freeBits[word - 1] >> 63 : 0;
    for (uint64_t starts = free & ~((free << 1) | freeBefore); starts; starts &= starts - 1) {
        const size_t start = word * kWordBlocks + size_t(std::countr_zero(starts));
        if (RunLength(start, need) >= need)
            return start;
    }
    return blockCount;  // not reached: the word holds the start of a long enough run
}

void CMemoryManager::MarkBlocks(size_t first, size_t count, bool free) {
    if (count == 0)
        return;
    const size_t end = first + count;
    // A free run that ends right before freed blocks grows with them; its
    // word counts it unless it is long enough to be saturated. (Blocks are
    // only taken at the start of a run.)
    size_t fromWord = first / kWordBlocks;
    size_t back = 0;
    for (size_t b = first; free && b > 0 && back < kMaxRunBlocks;) {
        const size_t word = (b - 1) / kWordBlocks;
        const size_t bits = (b - 1) % kWordBlocks + 1;
        const size_t run = std::min(bits, size_t(std::countl_one(freeBits[word] << (kWordBlocks - bits))));
        back += run;
        if (run < bits)
            break;
        b -= bits;
    }
    if (back > 0 && back < kMaxRunBlocks)
        fromWord = (first - back) / kWordBlocks;

    const size_t firstWord = first / kWordBlocks;
    const size_t lastWord = (end - 1) / kWordBlocks;
    for (size_t word = firstWord; word <= lastWord; ++word) {
        const size_t from = word == firstWord ? first % kWordBlocks : 0;
        const size_t to = word == lastWord ? (end - 1) % kWordBlocks + 1 : kWordBlocks;
        const uint64_t bits = (to - from == kWordBlocks ? ~uint64_t(0) : ((uint64_t(1) << (to - from)) - 1)) << from;
        freeBits[word] = free ? freeBits[word] | bits : freeBits[word] & ~bits;
    }
    // The block after them may start a run now, or no longer.
    const size_t toWord = std::min(end, blockCount - 1) / kWordBlocks;
    for (size_t word = fromWord; word <= toWord; ++word)
        SetWordLongest(word, LongestRunFrom(word));
}

void* CMemoryManager::Alloc(size_t bytes) {
    const size_t need = bytes / blockSize + 1;
    // A longer run would wrap its one-byte length and corrupt the map.
    if (need > kMaxRunBlocks) {
        LogMessagef("Memory Manager refused %zu bytes: more than %u blocks", bytes, kMaxRunBlocks);
        return nullptr;
    }
    const size_t start = FindFit(need);
    if (start < blockCount) {
        map[start] = static_cast<uint8_t>(need);
        MarkBlocks(start, need, false);
        // The first free block before this request: this run's or an earlier one.
        firstFreeHint = start;
        hintFollowsPool = true;
        return pool + start * blockSize;
    }
    if (levels[levelCount - 1][0] > 0) {
        firstFreeHint = kNoHint;
        hintFollowsPool = true;
    }
    LogMessage("Fatal Error: Memory Manager out of memory");
    return nullptr;
}

size_t CMemoryManager::GetFirstFreeHint() const {
    return hintFollowsPool ? std::min(firstFreeHint, FindFit(1)) : firstFreeHint;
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
