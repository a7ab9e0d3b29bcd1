#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/container_format.h"
#include "engine/core/ptr_array.h"

// Container files (".rcf" level collections, level templates and Workshop
// packages) pack a set of files into one. Layout, little-endian:
//   index     records of 1032 bytes: name (1024 bytes, zero-terminated narrow
//             relative path with "\" separators), u32 absolute offset of the
//             entry's data, u32 size; each field scrambled as a block of its own
//   end       a 1024-byte name block holding "LASTENTRY" (scrambled), then 8
//             zero bytes stored plain
//   data      the entries' bytes in the order added, scrambled in blocks of
//             1 MiB counted from each entry's start
//   checksum  u32 CCrc32 of every byte before it, as stored, plain
// Entry names keep their backslashes inside the file; they become '/' only
// where a path on disk is formed.

constexpr size_t kContainerNameLength = 1024;       // bytes of an index name block
constexpr size_t kContainerRecordLength = 1032;     // name, offset, size
constexpr size_t kContainerBlockLength = 1048576;   // scrambling block of entry data
constexpr size_t kContainerPathLength = 1024;       // paths, counted with their end zero
// A work folder of this length or more is not taken (its file names would not fit).
constexpr size_t kContainerWorkFolderLimit = 1004;

// True when the name can become a path below a folder: not empty, not
// absolute, no "." or ".." part, not ending with a separator ("\" or '/').
bool IsSafeContainerEntryName(const std::string& name);

class CContainer {
public:
    // Keeps the work folder (where the temporary and part files go) unless it
    // has 1004 characters or more; deletes the temporary files left there.
    explicit CContainer(const std::string& workFolder);
    ~CContainer();
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // Appends folder + name (a narrow name of at most 1023 bytes, "\"
    // separators) to the files to pack under that name. Answers 1 when added,
    // 0 when the name does not fit, is absolute or holds a ".." part, or a
    // file cannot be read or written.
    int AddFile(const std::string& folder, const char* name);
    // Writes the container of every added file to the path, then deletes the
    // temporary files. Answers 1 when written whole, 0 otherwise (0 as well
    // before any AddFile).
    int WriteContainer(const std::string& path);
    // Copies the entry (matched without regard to letter case) into the next
    // part file "data%d.tmp" of the work folder and answers that file's path.
    // The part file is empty when the entry is missing or the container fails
    // its checksum ("Container hash mismatch" in the log), and does not exist
    // when the container cannot be opened. Part files stay until DeleteParts.
    std::string ReadContainer(const std::string& containerPath, const char* entryName);
    // 1 when the container opens, passes its checksum and holds the entry
    // (matched as ReadContainer matches), so that a caller can tell an empty
    // entry from a missing one; 0 otherwise.
    uint32_t HasEntry(const std::string& containerPath, const char* entryName);
    // Writes every entry under its name into the folder (created when
    // missing; its parent must exist). Answers 1 when every entry was written;
    // 0 without writing anything when the container cannot be read, fails its
    // checksum or holds a name that is absolute, holds a ".." part or makes a
    // path too long; 0 as well when a file or folder cannot be made.
    int UnpackToFolder(const std::string& containerPath, const std::string& folder);
    // Deletes the part files made so far.
    void DeleteParts();
    // Forgets the added files and deletes "temp.dat" and "temp.idx".
    void DeleteTempFiles();

private:
    struct Entry {
        std::string name;  // as stored (letter case kept; matched ignoring it)
        uint32_t offset;   // absolute file offset of the data
        uint32_t size;     // bytes
    };

    // Makes the entry list describe the open container: checks its checksum
    // and reads its index unless the same file (path, size, modification time
    // and stored checksum) was read last. False when it fails its checksum or
    // its index is damaged; the log says which.
    bool LoadIndex(FILE* container, const std::string& path);
    void ClearEntries();
    // Copies the entry's bytes, unscrambled; false when they cannot all be read or written.
    bool CopyEntry(FILE* container, const Entry& entry, FILE* output);
    std::string NextPartPath();
    // Cuts the temporary files back to the added files after a failed AddFile.
    void RollBackTempFiles();

    uint8_t key[kScrambleKeyLength];  // scrambling key of every container file
    std::string workFolder;           // ends with '/'; empty when the given one was too long
    std::string sparePath;            // kept clear; nothing uses it
    std::string tempDataPath;         // work folder + "temp.dat": scrambled data of added files
    std::string tempIndexPath;        // work folder + "temp.idx": plain index of added files
    uint8_t* buffer;                  // 1 MiB work buffer
    uint32_t dataLength = 0;          // bytes in the temporary data file
    uint32_t indexLength = 0;         // bytes in the temporary index file, 1032 per file
    uint32_t partCount = 0;           // part files made since the last DeleteParts
    std::string cachedPath;           // container the entry list describes; empty for none
    int64_t cachedSize = -1;          // its size when read, bytes
    int64_t cachedModified = 0;       // its modification time when read, ns
    uint32_t cachedChecksum = 0;      // its stored checksum
    NX_CPtrArray entries;             // Entry*, owned; the cached index in stored order
};
