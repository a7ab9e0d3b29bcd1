/*
 * Keeps a list of 64-bit ids in memory and mirrors it to a small binary file. Read bounds the file
 * and hands its bytes to Parse, which fills the list and sets the damaged flag; Add and Remove
 * change the list and then save all of it through Write. The flag lives from the read to the next
 * successful Write step that sets the old file aside, so a damaged file is not simply overwritten.
 */
#include "menus/favourites.h"

#include <cstdio>
#include <vector>

#include "engine/core/little_endian.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "platform/os/files.h"

void CFavourites::Clear() {
    for (int32_t i = 0; i < ids.GetCount(); ++i)
        delete ids.Get<uint64_t>(i);
    ids.RemoveAll();
}

void CFavourites::Parse(std::span<const uint8_t> bytes, bool overCap) {
    Clear();
    // The size test comes before the subtraction and the version read, which both need 4 bytes.
    // For example, 20 bytes are two whole ids; 23 bytes give the same two ids but count as
    // damaged.
    damaged = overCap || bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 ||
              ReadLittleU32(bytes.data()) != kFavouritesVersion;
    // Past its bound the file is no list of ours: nothing of it is taken.
    if (bytes.size() < 4 || overCap)
        return;
    for (size_t at = 4; at + 8 <= bytes.size() && ids.GetCount() < kMaxFavourites; at += 8) {
        const uint64_t id = uint64_t(ReadLittleU32(bytes.data() + at)) | uint64_t(ReadLittleU32(bytes.data() + at + 4)) << 32;
        // A repeated id is dropped without marking the file damaged.
        if (!Contains(id))
            ids.Add(new uint64_t(id));
    }
}

void CFavourites::Read(const std::string& path) {
    Clear();
    damaged = false;
    // Only a regular file: opening a FIFO would wait for a writer.
    if (path.empty() || OsGetPathKind(path) != OsPathKind::File)
        return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    // One byte more than the bound, so that a file over it can be told from one that fills it
    // exactly.
    std::vector<uint8_t> bytes(kFavouritesMaxFileBytes + 1);
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    const bool overCap = read > kFavouritesMaxFileBytes;
    bytes.resize(overCap ? kFavouritesMaxFileBytes : read);
    Parse(bytes, overCap);
    if (damaged)
        LogMessagef("Favourites: \"%s\" is damaged; its %d whole ids are kept", path.c_str(), int(ids.GetCount()));
}

bool CFavourites::Write(const std::string& path) {
    if (path.empty())
        return false;
    // The flag falls once the old file is aside or missing, so later writes do not move the new
    // file away too.
    if (damaged) {
        if (OsGetPathKind(path) != OsPathKind::Missing && !KeepFileAside(path, "damaged favourites")) {
            LogMessagef("Favourites: \"%s\" not written, the damaged file could not be kept aside", path.c_str());
            return false;
        }
        damaged = false;
    }
    std::vector<uint8_t> bytes(4 + 8 * size_t(ids.GetCount()));
    WriteLittleU32(bytes.data(), kFavouritesVersion);
    for (int32_t i = 0; i < ids.GetCount(); ++i) {
        const uint64_t id = At(i);
        // Low half first, as Parse joins them.
        WriteLittleU32(bytes.data() + 4 + 8 * size_t(i), uint32_t(id));
        WriteLittleU32(bytes.data() + 8 + 8 * size_t(i), uint32_t(id >> 32));
    }
    if (!SaveUserFile(path, bytes.data(), bytes.size())) {
        LogMessagef("Favourites: \"%s\" could not be saved", path.c_str());
        return false;
    }
    return true;
}

bool CFavourites::Contains(uint64_t id) const {
    for (int32_t i = 0; i < ids.GetCount(); ++i)
        if (At(i) == id)
            return true;
    return false;
}

void CFavourites::Add(uint64_t id, const std::string& path) {
    if (Contains(id))
        return;
    if (ids.GetCount() >= kMaxFavourites) {
        LogMessagef("Favourites: the list is full (%d ids)", int(kMaxFavourites));
        return;
    }
    ids.Add(new uint64_t(id));
    // The id stays in the list even when saving fails; Write logs that.
    Write(path);
}

void CFavourites::Remove(uint64_t id, const std::string& path) {
    for (int32_t i = 0; i < ids.GetCount(); ++i)
        if (At(i) == id) {
            // Deleted before RemoveAt, while the index still leads to this record.
            delete ids.Get<uint64_t>(i);
            ids.RemoveAt(i);
            Write(path);
            return;
        }
}
