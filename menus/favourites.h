#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/ptr_array.h"

// "favorites.bin" (user folder), little-endian: u32 version (1), then the
// 64-bit Workshop item ids of the favourite sequences, in the order added.
constexpr uint32_t kFavouritesVersion = 1;
// Ids the file may hold and the list may grow to; a longer file is damaged.
constexpr int32_t kMaxFavourites = 4096;
constexpr size_t kFavouritesMaxFileBytes = 4 + 8 * size_t(kMaxFavourites);

// The favourite Workshop sequences: owned 8-byte records, no id twice.
class CFavourites {
public:
    CFavourites() = default;
    ~CFavourites() { Clear(); }
    CFavourites(const CFavourites&) = delete;
    CFavourites& operator=(const CFavourites&) = delete;

    // Empties the list, then takes the ids of the file at the path. Only a
    // regular file is read, and at most its first kFavouritesMaxFileBytes;
    // a file that is not 4 + 8n bytes long or carries another version gives
    // its whole records, one longer gives none; each is marked damaged, so
    // that the next write first keeps it aside.
    void Read(const std::string& path);
    // The ids of the bytes of a file; damaged as Read says.
    void Parse(std::span<const uint8_t> bytes, bool overCap);
    // Saves version 1 and the ids through the one save path; a damaged file
    // is first kept aside ("favorites.bin.bad"), and when that fails nothing
    // is written. Failures are logged; true when the file holds the list.
    bool Write(const std::string& path);

    bool Contains(uint64_t id) const;
    // Appends an absent id (refused at kMaxFavourites) and writes; an id
    // already there changes nothing and writes nothing.
    void Add(uint64_t id, const std::string& path);
    // Removes a present id, keeping the order of the others, and writes.
    void Remove(uint64_t id, const std::string& path);
    void Clear();

    int32_t Count() const { return ids.GetCount(); }
    uint64_t At(int32_t index) const { return *ids.Get<uint64_t>(index); }
    bool Damaged() const { return damaged; }

private:
    NX_CPtrArray ids{8};        // owned uint64_t, in file order
    bool damaged = false;       // the file read last must be kept aside before it is replaced
};
