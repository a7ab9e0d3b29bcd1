#pragma once
#include <cstddef>
#include <cstdint>

struct OsMutex;

// The game's pool for the many small records that come and go during play: one
// area cut into fixed-size blocks, and a byte map that marks where each
// allocated run starts and how many blocks it holds. First fit: a run starts
// at the first free stretch long enough for it. The hint is the first free
// block as the last search met it; it only moves down on a free.
// The fit is found through an index over the free blocks: a bit per block,
// and per 64-block word the longest free run that starts in it, with a
// 64-way tree of maxima above; a request or a free touches a few words and
// one path up a tree four levels high for the game's pool, whatever the
// number of live records.
// Main thread only; no lock is taken.
class CMemoryManager {
public:
    static constexpr size_t kDefaultPoolSize = 268435456;  // 256 MiB
    // A run length is one map byte.
    static constexpr uint32_t kMaxRunBlocks = 255;

    // Allocates the zero-filled pool and its map and publishes g_MemoryManager.
    // When either cannot be had, logs, asks the user to restart and ends the
    // process with exit code 1.
    explicit CMemoryManager(uint32_t blockSize, size_t poolSize = kDefaultPoolSize);
    ~CMemoryManager();
    CMemoryManager(const CMemoryManager&) = delete;
    CMemoryManager& operator=(const CMemoryManager&) = delete;

    // bytes / block size + 1 blocks, so an exact multiple of the block size takes
    // one block more than it fills. Null when the pool has no such free run, or
    // when the run would exceed kMaxRunBlocks. Blocks are not zeroed on reuse.
    void* Alloc(size_t bytes);
    // Frees the run that starts in the pointer's block. Null, pointers outside
    // the pool and pointers whose block starts no run are ignored.
    void Free(void* pointer);

    uint32_t GetBlockSize() const { return blockSize; }
    size_t GetBlockCount() const { return blockCount; }
    size_t GetFirstFreeHint() const;

private:
    static constexpr size_t kFanOut = 64;  // words per leaf group, entries per tree node
    static constexpr size_t kMaxLevels = 12;  // 64^11 words pass any size_t

    // First block of the first free run of at least need blocks, or
    // blockCount when there is none.
    size_t FindFit(size_t need) const;
    // Marks blocks [first, first + count) free or taken and brings the
    // longest runs of the words whose runs changed up to date. Blocks are
    // taken only from the start of a free run.
    void MarkBlocks(size_t first, size_t count, bool free);
    // The longest free run (saturated at kMaxRunBlocks) starting in word w.
    uint8_t LongestRunFrom(size_t word) const;
    // The length of the free run starting at block b, counted up to cap.
    size_t RunLength(size_t block, size_t cap) const;
    // The same for a run that fills its word up to the end: length blocks so far.
    size_t RunLengthOnward(size_t word, size_t length, size_t cap) const;
    void SetWordLongest(size_t word, uint8_t longest);

    uint8_t* pool = nullptr;     // poolSize bytes, zero-filled at construction
    uint8_t* map = nullptr;      // one byte per block: 0 free or inside a run, n > 0 a run of n starts here
    size_t poolSize;             // bytes
    uint32_t blockSize;          // bytes per block; the game uses 64
    size_t blockCount;           // poolSize / blockSize
    // The first free block as the last search met it, which only moves down
    // on a free. A search no longer walks from it, so it is kept as "the
    // lower of firstFreeHint and the first free block now" while
    // hintFollowsPool is set: a free cannot change that, and a request sets it
    // anew, so neither has to look for the first free block.
    size_t firstFreeHint = 0;
    bool hintFollowsPool = false;
    OsMutex* lock = nullptr;     // private mutex, never entered: the pool belongs to the main thread

    // The index: bit i of freeBits[i / 64] set while block i is free (bits
    // past the pool's end stay clear). levels[0][w] is the longest free run
    // starting in word w; levels[k][n] is the largest of levels[k - 1][64n ..
    // 64n + 63]; the last level has one entry. Every level is padded with
    // zeros to whole groups of 64.
    uint64_t* freeBits = nullptr;
    size_t wordCount = 0;
    uint8_t* levelStore = nullptr;
    uint8_t* levels[kMaxLevels] = {};
    size_t levelCount = 0;
};

// The game's pool while it exists; null otherwise.
extern CMemoryManager* g_MemoryManager;
