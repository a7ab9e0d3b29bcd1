#pragma once
#include <cstdint>
#include <cstdlib>

#include "engine/core/ptr_array.h"

// Selection lists of objects that carry a u32 id (corners, doors): the
// operations the category tools share on them.

// The entry's place in the list; -1 when absent.
inline int32_t FindListEntry(const NX_CPtrArray& list, const void* entry) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == entry)
            return i;
    return -1;
}

// Frees saved's records first, then one malloc'd id per entry.
template <class T>
void SaveEntryIds(NX_CPtrArray& saved, const NX_CPtrArray& list) {
    for (int32_t i = 0; i < saved.GetCount(); ++i)
        std::free(saved.GetAt(i));
    saved.RemoveAll();
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        auto* id = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
        if (!id)
            continue;
        *id = list.Get<T>(i)->id;
        if (!saved.Add(id))
            std::free(id);
    }
}

// Drops the first entry with the id.
template <class T>
void RemoveEntryWithId(NX_CPtrArray& list, uint32_t id) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        if (list.Get<T>(i)->id == id) {
            list.RemoveAt(i);
            return;
        }
    }
}

// Keeps only the last keep entries.
inline void KeepLastEntries(NX_CPtrArray& list, uint32_t keep) {
    const int32_t count = list.GetCount();
    const int32_t kept = count < int32_t(keep) ? count : int32_t(keep);
    for (int32_t i = 0; i < count - kept; ++i)
        list.RemoveAt(0);
}
