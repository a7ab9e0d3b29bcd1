#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The resource container ("kelto.rcf") holds every data file that ships with
// the game. Readers never open data files directly: they extract an entry by
// its relative name ("textures\\GUI\\cursor.tga") into a temporary file of the
// data folder, read that file and delete it again.
//
// Layout, little-endian:
//   directory  records of 264 bytes: name (256 bytes, zero-terminated, "\"
//              separators), u32 absolute offset of the data, u32 size; each of
//              the three fields scrambled as a block of its own. A record named
//              "LASTENTRY" ends the directory; at most 999 entries precede it.
//   data       the entries' bytes, scrambled in 2048-byte blocks counted from
//              the entry's start, except entries named "*wav" or "*tga", which
//              are stored plain.

constexpr size_t kResourceNameLength = 256;          // bytes of a directory name field
constexpr size_t kResourceRecordLength = 264;        // name, offset, size
constexpr size_t kResourceBlockLength = 2048;        // scrambling block of entry data
constexpr int32_t kResourceMaxEntries = 999;         // entries before the end record
constexpr int32_t kResourceLastNumberedFile = 300;   // "extract0.tmp" .. "extract300.tmp"

// The container file that extraction reads, opened by this name relative to the
// working directory. The engine object owns the name and hands it over here
// whenever it changes (CEngine::SetContainerName); empty until then.
void SetResourceContainerName(const std::string& name);
std::string GetResourceContainerName();

// True when the named container opens and its whole directory reads: the end
// record within the table, at least one entry, every entry inside the file.
bool CheckResourceContainer();

// Copies the entry's content to a temporary file of the process's runtime
// folder: "data.tmp" when path is null, otherwise the next of "extract0.tmp" ..
// "extract300.tmp", whose
// path is written into *path. "data.tmp" is held by the calling thread until
// it calls DeleteExtractedFile() (whatever the extraction answered); another
// thread asking for it meanwhile waits, so no two callers ever share it. The name is matched without regard to letter
// case. The file is created (empty) even when the entry is not found; when the
// container cannot be opened no file is made. Runs under "workerMutex".
// Answers true when the entry was found and copied whole.
bool ExtractResourceFile(const char* name, std::string* path = nullptr);
// Deletes the given path, or "data.tmp" of the runtime folder when path is null
// and this thread holds it (then lets the next caller have it).
void DeleteExtractedFile(const std::string* path = nullptr);

// Builds a resource container; the data tools use it to make "kelto.rcf".
class CResourceContainerWriter {
public:
    // Adds an entry. Refused (false, nothing added) when the name is empty,
    // does not fit its field, holds '/' (names use "\"), is "LASTENTRY",
    // equals an added name without regard to case, or when 999 entries exist.
    bool AddEntry(const std::string& name, std::vector<uint8_t> bytes);
    // Adds the content of a file; false also when the file cannot be read.
    bool AddFile(const std::string& name, const std::string& sourcePath);
    int32_t GetCount() const { return int32_t(entries.size()); }
    // Writes the container, replacing the file; false (and no file left) when
    // it cannot be written whole or would pass the 4 GiB that u32 offsets reach.
    bool Write(const std::string& path) const;

private:
    struct Entry {
        std::string name;            // as the readers ask for it, "\" separators
        std::vector<uint8_t> bytes;  // plain content
    };
    std::vector<Entry> entries;      // in the order added; the directory keeps it
};
