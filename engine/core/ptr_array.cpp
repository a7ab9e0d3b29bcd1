/*
 * Keeps entries in slots 0 to count-1 of one block and shifts them as entries are inserted or
 * removed. InsertAt calls Grow only when the list is full; Grow and Reserve both get a larger
 * block from Resized and store block and capacity only on success. The borrowed flag decides
 * whether the block may be reallocated or freed.
 */
#include "engine/core/ptr_array.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

namespace {

void* SystemRealloc(void* block, size_t bytes) {
    return std::realloc(block, bytes);
}

// Blocks are released with std::free, so a replacement must return memory that free accepts.
PtrArrayReallocFn s_reallocate = SystemRealloc;

}  // namespace

void SetPtrArrayRealloc(PtrArrayReallocFn reallocate) {
    s_reallocate = reallocate ? reallocate : SystemRealloc;
}

NX_CPtrArray::NX_CPtrArray(int32_t step) : growStep(step > 0 ? step : 1) {}

NX_CPtrArray::~NX_CPtrArray() {
    if (!borrowed)
        std::free(block);
}

void NX_CPtrArray::FreeData() {
    Borrow(nullptr, 0);
}

// A borrowed block is never handed to realloc: the entries move to a block
// of the list's own.
void** NX_CPtrArray::Resized(int32_t slots) {
    if (!borrowed)
        return static_cast<void**>(s_reallocate(block, sizeof(void*) * size_t(slots)));
    void** own = static_cast<void**>(s_reallocate(nullptr, sizeof(void*) * size_t(slots)));
    if (own) {
        if (count > 0)
            std::memcpy(own, block, sizeof(void*) * size_t(count));
        borrowed = false;
    }
    return own;
}

bool NX_CPtrArray::Grow() {
    // Growing by a fixed step would copy a long list once per step: quadratic.
    const int64_t added = growStep > capacity / 2 ? growStep : capacity / 2;
    // Added in 64 bits so the sum cannot overflow: 100 slots with a step of 16 become 150, and a
    // list already at INT32_MAX fails to grow.
    const int64_t wanted = int64_t(capacity) + added;
    const int32_t newCapacity = wanted > INT32_MAX ? INT32_MAX : int32_t(wanted);
    void** grown = newCapacity > capacity ? Resized(newCapacity) : nullptr;
    if (!grown) {
        // The old block is still valid: keep it, so the list stays usable.
        LogMessage("fatal: realloc+ failed");
        return false;
    }
    block = grown;
    capacity = newCapacity;
    return true;
}

bool NX_CPtrArray::Reserve(int32_t slots) {
    if (slots <= capacity)
        return true;
    void** grown = Resized(slots);
    if (!grown)
        return false;
    block = grown;
    capacity = slots;
    return true;
}

bool NX_CPtrArray::InsertAt(void* pointer, int32_t index) {
    if (count == capacity && !Grow())
        return false;
    // Runs from the back, so each entry is copied before its slot is overwritten.
    for (int32_t i = count; i > index; --i)
        block[i] = block[i - 1];
    block[index] = pointer;
    count++;
    return true;
}

void* NX_CPtrArray::GetAtWrapped(int32_t index) const {
    if (count == 0)
        return nullptr;
    // The remainder keeps the index's sign: with 5 entries, -7 gives -2, then 3.
    int32_t wrapped = index % count;
    if (wrapped < 0)
        wrapped += count;
    return block[wrapped];
}

void NX_CPtrArray::RemoveAt(int32_t index) {
    count--;
    // The count is already lowered: removing index 1 of 5 moves 3 entries.
    if (index < count)
        std::memmove(&block[index], &block[index + 1], sizeof(void*) * size_t(count - index));
}

void NX_CPtrArray::RemoveAtUnordered(int32_t index) {
    count--;
    // Removing the last entry copies it onto itself.
    block[index] = block[count];
}

void NX_CPtrArray::Swap(int32_t indexA, int32_t indexB) {
    void* held = block[indexA];
    block[indexA] = block[indexB];
    block[indexB] = held;
}
