/*
 * Packs files into one scrambled container and reads them back. AddFile appends scrambled data and
 * a plain index record to two temporary files, whose lengths are tracked in dataLength and
 * indexLength; WriteContainer then joins them, adds the checksum and saves the result.
 * ReadContainer, HasEntry and UnpackToFolder go through LoadIndex first, which keeps the last
 * index read in the entry list, and CopyEntry unscrambles the data into numbered part files. The
 * methods share one work buffer, one key and the temporary file names, so an object serves one
 * call at a time.
 */
#include "engine/core/container.h"

#include <cstring>
#include <filesystem>

#include "engine/core/crc32.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/user_files.h"
#include "platform/os/files.h"

namespace {

// Containers can only be read with the key they were written with.
constexpr uint8_t kContainerKey[kScrambleKeyLength] = {0x5A, 0x13, 0xD9, 0x84, 0x2E,
                                                       0xB0, 0x67, 0xF5, 0x39, 0xCB};
constexpr char kEndName[] = "LASTENTRY";
constexpr size_t kChecksumLength = 4;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Folds only A to Z, so bytes above 127 must match exactly and the result does not depend on the
// locale.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The word is its own scrambling block, starting at key position 0, so it has to be read alone and
// not together with its neighbour.
bool ReadScrambledWord(const uint8_t (&key)[kScrambleKeyLength], FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    UnscrambleBlock(key, bytes, 4);
    value = ReadLittleU32(bytes);
    return true;
}

bool WriteScrambledWord(const uint8_t (&key)[kScrambleKeyLength], FILE* file, uint32_t value) {
    uint8_t bytes[4];
    WriteLittleU32(bytes, value);
    ScrambleBlock(key, bytes, 4);
    return std::fwrite(bytes, 1, 4, file) == 4;
}

// Scrambles a copy, so the caller's record stays plain and its offset and size can still be read.
bool WriteScrambledName(const uint8_t (&key)[kScrambleKeyLength], FILE* file, const uint8_t* name) {
    uint8_t block[kContainerNameLength];
    std::memcpy(block, name, sizeof block);
    ScrambleBlock(key, block, sizeof block);
    return std::fwrite(block, 1, sizeof block, file) == sizeof block;
}

// Closes both and reports whether every write reached the file.
bool CloseAll(FILE* a, FILE* b) {
    // The fclose call stands left of && so that the second file is closed even when the first one
    // failed. Buffered bytes may be written only here, which is why the result counts.
    bool ok = true;
    if (a)
        ok = std::fclose(a) == 0 && ok;
    if (b)
        ok = std::fclose(b) == 0 && ok;
    return ok;
}

}  // namespace

// Cuts the name at both kinds of separator and tests each part whole. "a\..\b" gives "a", ".." and
// "b" and is refused, while "a..b" is a single part and passes. Doubled separators inside the name
// give an empty part, which is accepted.
bool IsSafeContainerEntryName(const std::string& name) {
    if (name.empty() || IsSeparator(name.front()) || IsSeparator(name.back()))
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            end++;
        const std::string part = name.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        // Steps over the separator. After the last part, end equals the size, so start becomes
        // size + 1 and the loop stops.
        start = end + 1;
    }
    return true;
}

CContainer::CContainer(const std::string& folder)
    : buffer(new uint8_t[kContainerBlockLength]), entries(256) {
    std::memcpy(key, kContainerKey, sizeof key);
    if (folder.size() < kContainerWorkFolderLimit) {
        workFolder = OsDiskPath(folder);
        // Part and temporary names are appended directly.
        if (!workFolder.empty() && workFolder.back() != '/')
            workFolder += '/';
    }
    // Must follow the choice of work folder: this call also forms the two temporary paths from it.
    DeleteTempFiles();
}

CContainer::~CContainer() {
    ClearEntries();
    DeleteTempFiles();
    DeleteParts();
    delete[] buffer;
}

// The array holds bare pointers, so the entries are deleted before it is emptied.
void CContainer::ClearEntries() {
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        delete entries.Get<Entry>(i);
    entries.RemoveAll();
}

// Also the reset to "no files added": both lengths return to 0 together with the files, since
// AddFile takes its next offset from dataLength.
void CContainer::DeleteTempFiles() {
    dataLength = 0;
    indexLength = 0;
    tempDataPath = workFolder + "temp.dat";
    tempIndexPath = workFolder + "temp.idx";
    OsDeleteFile(tempDataPath);
    OsDeleteFile(tempIndexPath);
}

void CContainer::RollBackTempFiles() {
    // Later offsets count on the data file holding exactly the added files.
    if (indexLength == 0) {
        OsDeleteFile(tempDataPath);
        OsDeleteFile(tempIndexPath);
        return;
    }
    // The error_code overloads do not throw when the file cannot be resized.
    std::error_code error;
    std::filesystem::resize_file(tempDataPath, dataLength, error);
    std::filesystem::resize_file(tempIndexPath, indexLength, error);
}

// The number is used up even if the caller never manages to create the file; DeleteParts walks the
// same numbers from 0.
std::string CContainer::NextPartPath() {
    char name[32];
    std::snprintf(name, sizeof name, "data%u.tmp", partCount);
    partCount++;
    return workFolder + name;
}

void CContainer::DeleteParts() {
    for (uint32_t n = 0; n < partCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "data%u.tmp", n);
        OsDeleteFile(workFolder + name);
    }
    partCount = 0;
}

// Appends one file in three steps: scrambled data, then its index record, then the two lengths.
// The lengths move only after both files closed without error, so until then they mark the point
// to which a failure is rolled back.
int CContainer::AddFile(const std::string& folder, const char* name) {
    if (!name)
        return 0;
    // Looks at no more than 1024 bytes; a result of 1024 means no end zero was found, and the name
    // is refused. Name and folder together may reach 1022 bytes.
    const size_t nameLength = strnlen(name, kContainerNameLength);
    if (nameLength >= kContainerNameLength || nameLength + folder.size() > kContainerPathLength - 2)
        return 0;
    const std::string entryName(name, nameLength);
    if (!IsSafeContainerEntryName(entryName)) {
        LogMessagef("Container entry refused: %s", entryName.c_str());
        return 0;
    }
    const std::string source = OsJoinPath(folder, ToWide(entryName));

    FILE* index = std::fopen(tempIndexPath.c_str(), "ab");
    FILE* data = index ? std::fopen(tempDataPath.c_str(), "ab") : nullptr;
    FILE* input = data ? std::fopen(source.c_str(), "rb") : nullptr;
    // Each open depends on the one before, so a null input stands for a failure of any of the
    // three.
    if (!input) {
        CloseAll(index, data);
        // Opening for append may have created empty files. With nothing added yet they are
        // removed, so that WriteContainer still finds no index and answers 0.
        if (indexLength == 0)
            RollBackTempFiles();
        return 0;
    }

    // Offsets are u32: the whole container, index and checksum included, must
    // stay below 4 GiB.
    const int64_t room = int64_t(UINT32_MAX) - dataLength - indexLength -
                         int64_t(2 * kContainerRecordLength + kChecksumLength);
    uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, kContainerBlockLength, input);
        if (got == 0 && room >= 0)
            break;
        // The room leaves out this file's record, the end block of the same 1032 bytes and the
        // checksum. For the first file it is 4294967295 - 2064 - 4 = 4294965227 bytes. Negative
        // room refuses even an empty file, which is why the end test above asks for room too.
        if (room < 0 || copied + got > uint64_t(room)) {
            LogMessagef("Container too large: %s", entryName.c_str());
            ok = false;
            break;
        }
        // Each full buffer is one scrambling block starting again at position 0. CopyEntry has to
        // cut the data at the same places, so the block length is part of the format.
        ScrambleBlock(key, buffer, got);
        if (std::fwrite(buffer, 1, got, data) != got) {
            ok = false;
            break;
        }
        copied += got;
    }
    // fread answers 0 at the end of the file and on an error alike; only ferror tells them apart.
    ok = !std::ferror(input) && ok;
    std::fclose(input);

    // Zero filling ends the name and clears the rest of its field. The offset counts from the
    // start of the temporary data file, because the final index length is not known yet.
    uint8_t record[kContainerRecordLength] = {};
    std::memcpy(record, entryName.data(), nameLength);
    WriteLittleU32(record + kContainerNameLength, dataLength);
    WriteLittleU32(record + kContainerNameLength + 4, uint32_t(copied));
    if (ok)
        ok = std::fwrite(record, 1, sizeof record, index) == sizeof record;
    // Closing comes before the rollback, so no buffered bytes can be written after the files have
    // been cut back.
    ok = CloseAll(index, data) && ok;
    if (!ok) {
        RollBackTempFiles();
        return 0;
    }
    dataLength += uint32_t(copied);
    indexLength += uint32_t(kContainerRecordLength);
    return 1;
}

// Joins index, end block, data and checksum in "temp.rcf", then saves that over the target. The
// temporary files are deleted only after the save, so every failure on the way leaves them for
// another call.
int CContainer::WriteContainer(const std::string& path) {
    // Built whole in the work folder first; only a finished container goes
    // over the target, through the one save path.
    const std::string built = workFolder + "temp.rcf";
    FILE* index = std::fopen(tempIndexPath.c_str(), "rb");
    FILE* output = index ? std::fopen(built.c_str(), "wb") : nullptr;
    if (!output) {
        CloseAll(index, nullptr);
        return 0;
    }
    // Deletes the half-built file after closing it and answers 0, so callers can return its result
    // directly.
    auto fail = [&built](FILE* a, FILE* b) {
        CloseAll(a, b);
        OsDeleteFile(built);
        return 0;
    };

    // Kept local: a failed write must leave the added files ready for another try.
    const uint32_t totalIndexLength = indexLength + uint32_t(kContainerRecordLength);
    for (uint32_t at = 0; at < indexLength; at += uint32_t(kContainerRecordLength)) {
        uint8_t record[kContainerRecordLength];
        if (std::fread(record, 1, sizeof record, index) != sizeof record)
            return fail(index, output);
        // Turns the data offset into a file offset. With two files, the first of 10 bytes, the
        // index with its end block takes 3 * 1032 = 3096 bytes, so the offsets 0 and 10 become
        // 3096 and 3106.
        const uint32_t offset = ReadLittleU32(record + kContainerNameLength) + totalIndexLength;
        const uint32_t size = ReadLittleU32(record + kContainerNameLength + 4);
        if (!WriteScrambledName(key, output, record) || !WriteScrambledWord(key, output, offset) ||
            !WriteScrambledWord(key, output, size))
            return fail(index, output);
    }
    std::fclose(index);

    uint8_t endName[kContainerNameLength] = {};
    // The array's size includes its end zero, so the name is terminated inside the block.
    std::memcpy(endName, kEndName, sizeof kEndName);
    const uint8_t zeros[8] = {};
    if (!WriteScrambledName(key, output, endName) || std::fwrite(zeros, 1, 8, output) != 8)
        return fail(output, nullptr);

    FILE* data = std::fopen(tempDataPath.c_str(), "rb");
    if (!data)
        return fail(output, nullptr);
    // The bytes were scrambled by AddFile and are copied as they are; a second pass would add the
    // key twice.
    for (;;) {
        const size_t got = std::fread(buffer, 1, kContainerBlockLength, data);
        if (got == 0)
            break;
        if (std::fwrite(buffer, 1, got, output) != got)
            return fail(data, output);
    }
    if (std::ferror(data) || !CloseAll(data, output)) {
        OsDeleteFile(built);
        return 0;
    }

    // The checksum covers the file as it lies on disk.
    FILE* written = std::fopen(built.c_str(), "rb");
    if (!written) {
        OsDeleteFile(built);
        return 0;
    }
    CCrc32 crc;
    for (;;) {
        const size_t got = std::fread(buffer, 1, kContainerBlockLength, written);
        if (got == 0)
            break;
        crc.Update(buffer, got);
    }
    const bool readBack = !std::ferror(written);
    std::fclose(written);
    uint8_t stored[kChecksumLength];
    WriteLittleU32(stored, crc.GetValue());
    // Opened for append only after the reading handle is closed, so the four bytes land right
    // behind the data they cover.
    FILE* tail = readBack ? std::fopen(built.c_str(), "ab") : nullptr;
    if (!tail || std::fwrite(stored, 1, sizeof stored, tail) != sizeof stored) {
        CloseAll(tail, nullptr);
        OsDeleteFile(built);
        return 0;
    }
    if (std::fclose(tail) != 0) {
        OsDeleteFile(built);
        return 0;
    }

    const bool saved = SaveUserFileFrom(path, built);
    OsDeleteFile(built);
    if (!saved)
        return 0;
    DeleteTempFiles();
    return 1;
}

// Reads the file twice when it is not the cached one: once whole for the checksum, once for the
// index. Callers must seek before reading data, since the position left behind differs between the
// two ways out.
bool CContainer::LoadIndex(FILE* container, const std::string& path) {
    const int64_t fileSize = OsFileSize(path);
    const int64_t modified = OsFileModificationTime(path);
    // The stored checksum tells apart two files written at one path within the
    // clock's granularity (numbered temporary files are reused).
    uint8_t trailer[kChecksumLength] = {};
    // Read before the cache test, so a repeated call on an unchanged file costs four bytes instead
    // of a full checksum pass.
    const bool hasTrailer = fileSize >= int64_t(kChecksumLength) &&
                            std::fseek(container, long(fileSize - int64_t(kChecksumLength)), SEEK_SET) == 0 &&
                            std::fread(trailer, 1, sizeof trailer, container) == sizeof trailer;
    const uint32_t storedChecksum = ReadLittleU32(trailer);
    if (hasTrailer && path == cachedPath && fileSize == cachedSize && modified == cachedModified &&
        storedChecksum == cachedChecksum)
        return true;

    // The checksum first; a mismatch keeps whatever index was loaded before.
    bool match = fileSize >= int64_t(kChecksumLength) && std::fseek(container, 0, SEEK_SET) == 0;
    CCrc32 crc;
    // Stops short of the trailer, which is not part of its own checksum.
    for (int64_t left = fileSize - int64_t(kChecksumLength); match && left > 0;) {
        const size_t want = size_t(left < int64_t(kContainerBlockLength) ? left : int64_t(kContainerBlockLength));
        const size_t got = std::fread(buffer, 1, want, container);
        if (got != want)
            match = false;
        crc.Update(buffer, got);
        left -= int64_t(got);
    }
    match = match && hasTrailer && storedChecksum == crc.GetValue();
    if (!match) {
        LogMessage("Container hash mismatch");
        return false;
    }

    // The path is cleared along with the entries, so an index that turns out damaged cannot match
    // the cache on the next call.
    ClearEntries();
    cachedPath.clear();
    // Entries may not reach into the checksum. The later sum is taken in 64 bits: offset
    // 4294967295 with size 2 gives 4294967297 and is refused, where 32 bits would wrap to 1.
    const uint64_t dataEnd = uint64_t(fileSize) - kChecksumLength;
    bool complete = false;
    bool damaged = std::fseek(container, 0, SEEK_SET) != 0;
    while (!damaged) {
        uint8_t name[kContainerNameLength];
        if (std::fread(name, 1, sizeof name, container) != sizeof name)
            break;
        UnscrambleBlock(key, name, sizeof name);
        // Forces an end zero, so strcmp and the string made from the name stay within the block
        // even if all 1024 bytes are filled.
        name[kContainerNameLength - 1] = 0;
        const char* text = reinterpret_cast<const char*>(name);
        if (std::strcmp(text, kEndName) == 0) {
            complete = true;
            break;
        }
        uint32_t offset = 0, size = 0;
        // A file that ends before the end name leaves complete false and is rejected below like a
        // damaged one.
        if (!ReadScrambledWord(key, container, offset) || !ReadScrambledWord(key, container, size))
            break;
        // A checksum is easy to forge: entries must still lie inside the data.
        if (uint64_t(offset) + size > dataEnd) {
            damaged = true;
            break;
        }
        Entry* entry = new Entry{text, offset, size};
        // The array takes ownership only when Add succeeds; otherwise the entry is deleted here.
        if (!entries.Add(entry)) {
            delete entry;
            damaged = true;
        }
    }
    if (!complete || damaged) {
        LogMessagef("Container index damaged: %s", path.c_str());
        ClearEntries();
        return false;
    }
    cachedPath = path;
    cachedSize = fileSize;
    cachedModified = modified;
    cachedChecksum = storedChecksum;
    return true;
}

// Reads in the block sizes AddFile wrote: 2500000 bytes come as 1048576, 1048576 and 402848, each
// unscrambled from position 0. An empty entry copies nothing and succeeds.
bool CContainer::CopyEntry(FILE* container, const Entry& entry, FILE* output) {
    if (std::fseek(container, long(entry.offset), SEEK_SET) != 0)
        return false;
    uint32_t left = entry.size;
    while (left > 0) {
        const size_t want = left < kContainerBlockLength ? left : kContainerBlockLength;
        const size_t got = std::fread(buffer, 1, want, container);
        if (got == 0)
            return false;
        UnscrambleBlock(key, buffer, got);
        if (std::fwrite(buffer, 1, got, output) != got)
            return false;
        left -= uint32_t(got);
        // A short read would shift every later block against its key.
        if (got < want)
            return false;
    }
    return true;
}

// Always answers a path, so the result alone does not show success. The output is created before
// the index is checked, which gives a missing entry its empty file.
std::string CContainer::ReadContainer(const std::string& containerPath, const char* entryName) {
    const std::string part = NextPartPath();
    FILE* container = std::fopen(containerPath.c_str(), "rb");
    if (!container)
        return part;
    FILE* output = std::fopen(part.c_str(), "wb");
    if (!output) {
        std::fclose(container);
        return part;
    }

    // A null name is treated as an empty one.
    const std::string wanted = entryName ? entryName : "";
    bool ok = true;
    if (LoadIndex(container, containerPath)) {
        for (int32_t i = 0; i < entries.GetCount(); ++i) {
            const Entry* entry = entries.Get<Entry>(i);
            if (EqualsIgnoringCase(entry->name, wanted)) {
                // The first match in stored order wins when names differ only in letter case.
                ok = CopyEntry(container, *entry, output);
                break;
            }
        }
    }
    ok = CloseAll(container, output) && ok;
    if (!ok) {
        // Half an entry would pass for a whole one; the reader finds no file.
        LogMessagef("Container entry could not be extracted: %s", wanted.c_str());
        OsDeleteFile(part);
    }
    return part;
}

// Needs no part file and no data read; a following ReadContainer of the unchanged container finds
// the index already loaded.
uint32_t CContainer::HasEntry(const std::string& containerPath, const char* entryName) {
    FILE* container = std::fopen(containerPath.c_str(), "rb");
    if (!container)
        return 0;
    const std::string wanted = entryName ? entryName : "";
    uint32_t found = 0;
    if (LoadIndex(container, containerPath))
        for (int32_t i = 0; i < entries.GetCount() && !found; ++i)
            found = EqualsIgnoringCase(entries.Get<Entry>(i)->name, wanted) ? 1 : 0;
    std::fclose(container);
    return found;
}

// Works in two passes: all names are checked, then each entry is extracted to a part file and
// saved to its place. A failure in the second pass stops there, and files already saved stay.
int CContainer::UnpackToFolder(const std::string& containerPath, const std::string& folder) {
    FILE* container = std::fopen(containerPath.c_str(), "rb");
    if (!container)
        return 0;
    if (!LoadIndex(container, containerPath)) {
        std::fclose(container);
        return 0;
    }
    // Packages come from other users: every name is checked before anything is
    // written, so a hostile one leaves the folder untouched.
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
        const std::string& name = entries.Get<Entry>(i)->name;
        if (!IsSafeContainerEntryName(name) ||
            OsJoinPath(folder, ToWide(name)).size() >= kContainerPathLength) {
            LogMessagef("Container entry refused: %s", name.c_str());
            std::fclose(container);
            return 0;
        }
    }
    if (OsCreateDirectory(folder) == OsCreateResult::Failed) {
        std::fclose(container);
        return 0;
    }

    int result = 1;
    for (int32_t i = 0; i < entries.GetCount() && result == 1; ++i) {
        const Entry& entry = *entries.Get<Entry>(i);
        const std::string part = NextPartPath();
        FILE* output = std::fopen(part.c_str(), "wb");
        if (!output) {
            result = 0;
            break;
        }
        const bool copied = CopyEntry(container, entry, output);
        // CloseAll stands first so the part is closed even when the copy failed.
        if (!CloseAll(output, nullptr) || !copied) {
            LogMessagef("Container entry could not be extracted: %s", entry.name.c_str());
            result = 0;
            break;
        }
        // Makes each parent folder from the top down: for "a\b\c.txt" the separators at 1 and 3
        // give "a" and then "a\b". OsCreateDirectory makes one level per call, so the order
        // matters.
        for (size_t at = 0; at < entry.name.size(); ++at) {
            if (IsSeparator(entry.name[at]) &&
                OsCreateDirectory(OsJoinPath(folder, ToWide(entry.name.substr(0, at)))) ==
                    OsCreateResult::Failed) {
                result = 0;
                break;
            }
        }
        // A file the package replaces holds its old bytes or the new ones, never a mix.
        if (result == 1 && !SaveUserFileFrom(OsJoinPath(folder, ToWide(entry.name)), part))
            result = 0;
    }
    std::fclose(container);
    // Deletes every part so far, including those of earlier ReadContainer calls, and numbering
    // starts again at 0. Callers must be done with such paths before unpacking.
    DeleteParts();
    return result;
}
