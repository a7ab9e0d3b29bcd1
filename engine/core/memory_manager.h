#pragma once
#include <cstddef>
#include <cstdint>

struct OsMutex;

// Which of the game's two pools one is. Play's records (element bodies,
// game events) come from a pool of their own, so that what this peer's view
// spends (particles, door beams, hair, hull caps) can never make an
// allocation of play fail here and not on another peer.
enum class PoolUse : uint8_t { Shared, Gameplay };

// The game's pool for the many small records that come and go during play: one
// area cut into fixed-size blocks, and a byte map that marks where each
// allocated run starts and how many blocks it holds.
// A request of n blocks pops the last freed run of exactly n blocks, or else
// takes the next untouched blocks, or else cuts a longer freed run; only a
// pool whose untouched blocks are all used merges neighbouring freed runs,
// once, by a walk of the map. So a request fails exactly when no free
// stretch of the map is long enough, and a request or a free costs a few
// loads and stores whatever the number of live records.
// Main thread only; no lock is taken.
class CMemoryManager {
public:
    static constexpr size_t kDefaultPoolSize = 268435456;  // 256 MiB
    // A run length is one map byte.
    static constexpr uint32_t kMaxRunBlocks = 255;

    // Allocates the zero-filled pool and its map and publishes it as
    // g_MemoryManager, or for gameplay as g_GameplayPool. When either cannot
    // be had, logs, asks the user to restart and ends the process with exit
    // code 1.
    explicit CMemoryManager(uint32_t blockSize, size_t poolSize = kDefaultPoolSize, PoolUse use = PoolUse::Shared);
    ~CMemoryManager();
    CMemoryManager(const CMemoryManager&) = delete;
    CMemoryManager& operator=(const CMemoryManager&) = delete;

    // bytes / block size + 1 blocks, so an exact multiple of the block size takes
    // one block more than it fills. Null when the pool has no such free run, or
    // when the run would exceed kMaxRunBlocks. Blocks are not zeroed on reuse.
    void* Alloc(size_t bytes);
    // Frees the run that starts in the pointer's block. Null, pointers outside
    // the pool and pointers whose block starts no run are ignored. The run's
    // bytes are left as they are.
    void Free(void* pointer);

    uint32_t GetBlockSize() const { return blockSize; }
    size_t GetBlockCount() const { return blockCount; }
    // The lowest free block (the block count when none is), by a walk of the
    // map: for checks, not for play.
    size_t GetFirstFreeHint() const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Takes need blocks from the untouched end or a longer freed run; kNone
    // when neither has them.
    uint32_t TakeFresh(size_t need);
    // Lists every free stretch of the map anew, neighbours merged; a stretch
    // that reaches the untouched end joins it.
    void MergeFreeRuns();
    void Push(uint32_t block, size_t length) {
        next[block] = heads[length];
        heads[length] = block;
    }

    uint8_t* pool = nullptr;     // poolSize bytes, zero-filled at construction
    uint8_t* map = nullptr;      // one byte per block: 0 free or inside a run, n > 0 a run of n starts here
    size_t poolSize;             // bytes
    uint32_t blockSize;          // bytes per block; the game uses 64
    size_t blockCount;           // poolSize / blockSize
    OsMutex* lock = nullptr;     // private mutex, never entered: the pool belongs to the main thread
    PoolUse use;

    // heads[n]: the first freed run of n blocks, kNone for none; next[b]: the
    // run after the one that starts at b. Kept beside the pool, so a freed
    // record's bytes stay as they were.
    uint32_t heads[kMaxRunBlocks + 1];
    uint32_t* next = nullptr;
    size_t untouched = 0;        // blocks from here on were never handed out (since the last merge)
    bool freedSinceMerge = false;
};

// The game's shared pool while it exists; null otherwise.
extern CMemoryManager* g_MemoryManager;
// Play's own pool while it exists; null otherwise.
extern CMemoryManager* g_GameplayPool;
