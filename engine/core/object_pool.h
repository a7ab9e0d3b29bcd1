#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Slots of one size for records made and deleted one at a time, so that
// records made one after another lie one after another in memory, whatever
// the program allocates between them; a pass over them in the order they
// were made then reads memory in a row rather than all over the heap.
// Slots come in chunks of 512 (about 160 kB for a graphic object), each
// one stretch of memory; a request takes the lowest free slot of the first
// chunk that has one. A record the pool cannot hold (too large, the
// pool full, no memory for a chunk) comes from the heap.
//
// Every record, from a chunk or from the heap, follows a tag naming its
// chunk (none for the heap), so Release needs no pool: a chunk that still
// holds records when its pool is destroyed stays until its last record is
// released. Records and pool may thus go in either order.
// Main thread only; no lock is taken.
class CObjectPool {
public:
    static constexpr size_t kSlotsPerChunk = 512;
    // The tag before each record, as large as the heap's alignment so that a
    // record is aligned as the heap's would be.
    static constexpr size_t kTagBytes = 16;

    // recordBytes: the largest record a slot holds; maxRecords: slots at
    // most, rounded up to whole chunks.
    CObjectPool(size_t recordBytes, size_t maxRecords);
    ~CObjectPool();
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // A record of bytes from this pool, or from the heap when it cannot hold
    // it (null pool included); null only when the heap has no room either.
    static void* Allocate(CObjectPool* pool, size_t bytes);
    // Gives a record of Allocate back to its chunk or the heap. Null is ignored.
    static void Release(void* record);

    size_t GetSlotBytes() const { return slotBytes; }
    size_t GetChunkCount() const { return chunks.size(); }
    // Records the pool's slots hold now.
    size_t GetLiveCount() const { return live; }
    // Whether the record lies in one of this pool's chunks.
    bool Holds(const void* record) const;

private:
    struct Chunk;
    // The chunk named by the tag before a record of Allocate; null for the heap.
    static Chunk* TagOf(const void* record);
    void* Take();
    Chunk* NewChunk();

    size_t recordBytes;         // largest record a slot holds
    size_t slotBytes;           // tag and record, rounded up to a cache line
    size_t maxChunks;
    std::vector<Chunk*> chunks;  // in the order they were made
    size_t firstFree = 0;       // every chunk before this one is full
    size_t live = 0;
};
