/*
 * Hands out fixed-size slots from 64-byte aligned chunks and falls back to malloc when the pool
 * cannot serve a request. Allocate asks Take for the lowest free slot, and Take adds a chunk
 * through NewChunk when the existing ones are full. The pointer stored before each record leads
 * Release back to its chunk, or to the heap when it is null. Take and Release must keep a chunk's
 * free bits and used count in step with the owner's live count and firstFree.
 */
#include "engine/core/object_pool.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#if !defined(ASAN_POISON_MEMORY_REGION)
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace object_pool {

constexpr size_t kLine = 64;
constexpr size_t kMaskWords = CObjectPool::kSlotsPerChunk / 64;

// RoundUp(116, 64) is 179 / 64 * 64 = 128; a multiple of step stays as it is.
size_t RoundUp(size_t bytes, size_t step) {
    return (bytes + step - 1) / step * step;
}

}  // namespace object_pool

static_assert(CObjectPool::kSlotsPerChunk % 64 == 0, "a chunk's free slots are the bits of whole words");

struct CObjectPool::Chunk {
    CObjectPool* owner;        // null once the pool is destroyed: the last record released frees the chunk
    size_t index;              // place in the owner's chunks
    size_t slotBytes;
    size_t used;               // slots holding a record
    uint64_t freeSlots[object_pool::kMaskWords];  // bit s % 64 of word s / 64 set: slot s is free
    static constexpr size_t kHeaderBytes = 2 * object_pool::kLine;  // the slots start on a cache line

    uint8_t* Slot(size_t s) { return reinterpret_cast<uint8_t*>(this) + kHeaderBytes + s * slotBytes; }
};

CObjectPool::Chunk* CObjectPool::TagOf(const void* record) {
    static_assert(sizeof(Chunk) <= Chunk::kHeaderBytes);
    Chunk* chunk;
    std::memcpy(&chunk, static_cast<const uint8_t*>(record) - kTagBytes, sizeof chunk);
    return chunk;
}

// A maxRecords of 1000 gives (1000 + 511) / 512 = 2 chunks, so 1024 slots.
CObjectPool::CObjectPool(size_t bytes, size_t maxRecords)
    : recordBytes(bytes),
      // A record starts right after its tag; whole lines keep every slot's
      // fields at the same place in their lines.
      slotBytes(object_pool::RoundUp(kTagBytes + bytes, object_pool::kLine)),
      maxChunks((maxRecords + kSlotsPerChunk - 1) / kSlotsPerChunk) {}

CObjectPool::~CObjectPool() {
    for (Chunk* chunk : chunks) {
        if (chunk->used == 0)
            std::free(chunk);
        else
            chunk->owner = nullptr;
    }
}

CObjectPool::Chunk* CObjectPool::NewChunk() {
    const size_t bytes = Chunk::kHeaderBytes + kSlotsPerChunk * slotBytes;
    // The alignment puts every record 16 bytes into a cache line, right behind its tag.
    void* memory = std::aligned_alloc(object_pool::kLine, object_pool::RoundUp(bytes, object_pool::kLine));
    if (!memory)
        return nullptr;
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->owner = this;
    chunk->used = 0;
    std::fill(std::begin(chunk->freeSlots), std::end(chunk->freeSlots), ~uint64_t(0));
    chunk->index = chunks.size();
    chunk->slotBytes = slotBytes;
    // A slot's tag never changes; its record is unreadable while free.
    for (size_t s = 0; s < kSlotsPerChunk; ++s) {
        std::memcpy(chunk->Slot(s), &chunk, sizeof chunk);
        ASAN_POISON_MEMORY_REGION(chunk->Slot(s) + kTagBytes, slotBytes - kTagBytes);
    }
    chunks.push_back(chunk);
    return chunk;
}

void* CObjectPool::Take() {
    // Full chunks passed here are not looked at again until a Release lowers firstFree.
    while (firstFree < chunks.size() && chunks[firstFree]->used == kSlotsPerChunk)
        ++firstFree;
    // NewChunk appends, so the chunk it makes lands exactly at index firstFree.
    if (firstFree == chunks.size() && (chunks.size() >= maxChunks || !NewChunk()))
        return nullptr;
    Chunk* chunk = chunks[firstFree];
    size_t w = 0;
    // Needs no bound: used is below kSlotsPerChunk here, so some word has a bit set.
    while (chunk->freeSlots[w] == 0)
        ++w;
    const size_t s = w * 64 + size_t(std::countr_zero(chunk->freeSlots[w]));
    // Clears the lowest set bit, the slot just chosen: a first word of 0b1100 gives s = 2 and
    // leaves 0b1000.
    chunk->freeSlots[w] &= chunk->freeSlots[w] - 1;
    ++chunk->used;
    ++live;
    return chunk->Slot(s) + kTagBytes;
}

void* CObjectPool::Allocate(CObjectPool* pool, size_t bytes) {
    if (pool && bytes <= pool->recordBytes) {
        if (void* record = pool->Take()) {
            // Only the requested bytes become readable; under the address sanitizer the rest of
            // the slot stays poisoned.
            ASAN_UNPOISON_MEMORY_REGION(record, bytes);
            return record;
        }
    }
    uint8_t* block = static_cast<uint8_t*>(std::malloc(kTagBytes + bytes));
    if (!block)
        return nullptr;
    const Chunk* none = nullptr;
    std::memcpy(block, &none, sizeof none);
    return block + kTagBytes;
}

void CObjectPool::Release(void* record) {
    if (!record)
        return;
    Chunk* chunk = TagOf(record);
    if (!chunk) {
        std::free(static_cast<uint8_t*>(record) - kTagBytes);
        return;
    }
    uint8_t* slot = static_cast<uint8_t*>(record) - kTagBytes;
    // The distance from slot 0 gives the slot number; slot 130 is bit 2 of word 2. The size is
    // read from the chunk because the pool may already be gone.
    const size_t s = size_t(slot - chunk->Slot(0)) / chunk->slotBytes;
    ASAN_POISON_MEMORY_REGION(record, chunk->slotBytes - kTagBytes);
    chunk->freeSlots[s / 64] |= uint64_t(1) << (s % 64);
    --chunk->used;
    if (CObjectPool* owner = chunk->owner) {
        --owner->live;
        // Keeps every chunk before firstFree full, which Take relies on to find the lowest free
        // slot.
        owner->firstFree = std::min(owner->firstFree, chunk->index);
    } else if (chunk->used == 0) {
        std::free(chunk);
    }
}

bool CObjectPool::Holds(const void* record) const {
    const Chunk* chunk = record ? TagOf(record) : nullptr;
    // A chunk that outlived its pool has a null owner, so no pool claims its records.
    return chunk && chunk->owner == this;
}
