#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The engine's one growable list of pointers. It owns its block of slots, never
// the entries: whoever fills a list deletes its entries before the list goes.
class NX_CPtrArray {
public:
    explicit NX_CPtrArray(int32_t growStep);
    ~NX_CPtrArray();
    NX_CPtrArray(const NX_CPtrArray&) = delete;
    NX_CPtrArray& operator=(const NX_CPtrArray&) = delete;

    // Appends; grows when full, by the grow step or by half the capacity,
    // whichever is more, so long lists grow in few steps. Answers the
    // pointer, or null when the list could not grow (the entry is then not
    // stored, "fatal: realloc+ failed" is logged, and the old block stays).
    // Inline: the level map files every body into its cells each frame.
    void* Add(void* pointer) {
        if (count == capacity && !Grow())
            return nullptr;
        block[count++] = pointer;
        return pointer;
    }
    // Stores at index, shifting index..count-1 up; index = count appends.
    // Answers false when the list could not grow.
    bool InsertAt(void* pointer, int32_t index);

    int32_t GetCount() const { return count; }
    int32_t GetCapacity() const { return capacity; }
    // No bounds test: 0 <= index < count.
    void* GetAt(int32_t index) const { return block[index]; }
    void SetAt(int32_t index, void* pointer) { block[index] = pointer; }
    // Null on an empty list; otherwise index taken modulo count (-1 is the last).
    void* GetAtWrapped(int32_t index) const;

    // Keeps order.
    void RemoveAt(int32_t index);
    // Moves the last entry into the hole; constant time.
    void RemoveAtUnordered(int32_t index);
    void Swap(int32_t indexA, int32_t indexB);
    // Count to 0; the block stays for reuse.
    void RemoveAll() { count = 0; }
    // Gives the block back; the list is empty with capacity 0 afterwards.
    void FreeData();
    // Room for at least slots entries at once; false (the list as it was)
    // when the block could not grow.
    bool Reserve(int32_t slots);
    // Keeps the entries in a block another owns (slots >= count; the level
    // map lends its lists blocks of a frame's pool): the list neither frees
    // nor reallocates it, and one that must grow past it copies its entries
    // into a block of its own. Null with 0 slots leaves an empty list no block.
    // Inline: the level map lends and takes back many lists a frame.
    void Borrow(void** lent, int32_t slots) {
        if (!lent)
            count = 0;
        else if (lent != block && count > 0)
            std::memcpy(lent, block, sizeof(void*) * size_t(count));
        if (!borrowed && block && block != lent)
            std::free(block);
        block = lent;
        capacity = lent ? slots : 0;
        borrowed = lent != nullptr;
    }
    // Appends every entry of another list, in order; false when the list
    // could not grow (the entries that fit are stored).
    bool Append(const NX_CPtrArray& from) {
        if (count + from.count <= capacity) {
            // The level map's lists hold a few entries: a call to memcpy
            // costs more than the copy.
            for (int32_t i = 0; i < from.count; ++i)
                block[count + i] = from.block[i];
            count += from.count;
            return true;
        }
        for (int32_t i = 0; i < from.count; ++i) {
            if (!Add(from.block[i]))
                return false;
        }
        return true;
    }

    // Typed read for callers that know what they stored.
    template <typename T>
    T* Get(int32_t index) const { return static_cast<T*>(block[index]); }

private:
    bool Grow();
    // The block reallocated to slots, or null (the list as it was).
    void** Resized(int32_t slots);

    int32_t capacity = 0;   // slots in block
    int32_t count = 0;      // entries in use, slots 0..count-1
    int32_t growStep;       // slots added at each growth
    bool borrowed = false;  // block belongs to another (Borrow)
    void** block = nullptr; // null until the first addition
};

// How every list's block is (re)allocated: realloc unless a test puts another
// in place (null restores realloc), so that a failed growth can be tested.
using PtrArrayReallocFn = void* (*)(void* block, size_t bytes);
void SetPtrArrayRealloc(PtrArrayReallocFn reallocate);
