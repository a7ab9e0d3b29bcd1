#pragma once
#include <cstddef>
#include <cstdint>

struct OsMutex;

// The game's pool for the many small records that come and go during play: one
// area cut into fixed-size blocks, and a byte map that marks where each
// allocated run starts and how many blocks it holds. First fit: a run starts
// at the first free stretch long enough for it. The hint is the first free
// block as the last search met it; it only moves down on a free.
// The fit is found through an index over the free blocks (a bit per block and
// a tree over 64-block words holding the longest free stretch of each part),
// so a request costs the same whatever the number of live records.
// Main thread only; no lock is taken.
class CMemoryManager {
public:
    // Free stretches in the index saturate at the longest run a request may take.
    struct FreeSpan {
        uint8_t prefix = 0;   // free blocks from the part's start
        uint8_t suffix = 0;   // free blocks up to the part's end
        uint8_t longest = 0;  // longest free stretch inside the part
    };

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
    size_t GetFirstFreeHint() const { return firstFreeHint; }

private:
    // First block of the first free stretch of at least need blocks, or
    // blockCount when there is none.
    size_t FindFit(size_t need) const;
    // Marks blocks [first, first + count) free or taken in the index.
    void MarkBlocks(size_t first, size_t count, bool free);

    uint8_t* pool = nullptr;     // poolSize bytes, zero-filled at construction
    uint8_t* map = nullptr;      // one byte per block: 0 free or inside a run, n > 0 a run of n starts here
    size_t poolSize;             // bytes
    uint32_t blockSize;          // bytes per block; the game uses 64
    size_t blockCount;           // poolSize / blockSize
    size_t firstFreeHint = 0;    // block index where searches start
    OsMutex* lock = nullptr;     // private mutex, never entered: the pool belongs to the main thread

    // The index: bit i of freeBits[i / 64] set while block i is free (blocks
    // past the pool's end stay taken); spans[leafBase + w] sums word w, and
    // spans[n] sums spans[2n] and spans[2n + 1].
    uint64_t* freeBits = nullptr;
    FreeSpan* spans = nullptr;
    size_t leafBase = 1;         // leaf count, a power of two >= the word count
};

// The game's pool while it exists; null otherwise.
extern CMemoryManager* g_MemoryManager;
