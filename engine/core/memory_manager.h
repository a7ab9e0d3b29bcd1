#pragma once
#include <cstddef>
#include <cstdint>

struct OsMutex;

// The game's pool for the many small records that come and go during play: one
// area cut into fixed-size blocks, and a byte map that marks where each
// allocated run starts and how many blocks it holds. First fit from a hint that
// only moves down on a free and up to the first free block a search meets.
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
    size_t GetFirstFreeHint() const { return firstFreeHint; }

private:
    uint8_t* pool = nullptr;     // poolSize bytes, zero-filled at construction
    uint8_t* map = nullptr;      // one byte per block: 0 free or inside a run, n > 0 a run of n starts here
    size_t poolSize;             // bytes
    uint32_t blockSize;          // bytes per block; the game uses 64
    size_t blockCount;           // poolSize / blockSize
    size_t firstFreeHint = 0;    // block index where searches start
    OsMutex* lock = nullptr;     // private mutex, never entered: the pool belongs to the main thread
};

// The game's pool while it exists; null otherwise.
extern CMemoryManager* g_MemoryManager;
