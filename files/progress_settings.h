#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The game-wide progress settings at the head of "progress.bin" in the user
// folder: which built-in sequences are open and the flags that scripts set.
// The file is u32 version, this block (its size by version), the sequences'
// progress records, and a CCrc32 of everything before it.

constexpr uint32_t kProgressVersion = 6;          // the version every write produces
constexpr size_t kProgressOpenFlagCount = 2;      // part A: one per built-in sequence
constexpr size_t kProgressScriptFlagCount = 49;   // part B
constexpr size_t kProgressMaxFileBytes = 16u << 20;  // larger files are not read

struct ProgressSettings {
    uint32_t version;                                  // of the file the block came from; 6 once written
    uint8_t openSequences[kProgressOpenFlagCount];     // built-in sequence 0 is open by default
    uint8_t scriptFlags[kProgressScriptFlagCount];     // flags 0..48, each 0 or 1
};
static_assert(sizeof(ProgressSettings) == 56, "the game object keeps the block as one 56-byte record");

// Bytes of the block in a file of the version (after its version word); 0 for
// a version no file has.
uint32_t ProgressSettingsSize(uint32_t version);
// Appends the block as every write stores it: u32 6, part A, part B.
void WriteProgressSettingsBlock(const ProgressSettings& settings, std::vector<uint8_t>& out);

// What "progress.bin" holds, as every reader and writer of it sees it.
enum class ProgressFileKind : uint8_t {
    Missing,
    Valid,    // checksum holds, version 1..6, long enough for its block
    Newer,    // checksum holds but a later version's: kept, never written over
    Damaged,  // anything else, also a file that could not be read
};
struct ProgressFile {
    ProgressFileKind kind = ProgressFileKind::Missing;
    uint32_t version = 0;
    std::vector<uint8_t> bytes;  // the whole file when Valid
    size_t recordsStart = 0;     // the record area of a Valid file: after the block ...
    size_t recordsEnd = 0;       // ... up to the checksum
};
ProgressFile ReadProgressFile();

// The defaults: built-in sequence 0 open, every flag clear, version 6.
ProgressSettings DefaultProgressSettings();

// Reads the block of "progress.bin" into the record (cleared first; reset 0).
// A damaged file is moved aside first (one that cannot be moved is left
// alone while the defaults serve in memory); then, and when there is no file, the defaults are written
// (sequence 0 open, version 6, reset 1). The answer is 0 for a damaged file,
// whose progress is lost to the defaults even when they were written, and
// without a file whether that write worked. 1 for a file read whole, and for
// a newer version's file, which is left as it is while the defaults serve in
// memory.
uint32_t LoadProgressSettings(ProgressSettings* settings, uint32_t* reset);
// Writes the block in the current layout, keeping the progress records of
// the file there; 1 when written. A damaged file is kept aside and the new
// one holds the block alone; a newer version's file, or a damaged one that
// cannot be kept aside, is never written over (0, logged).
uint32_t RewriteProgressSettings(const ProgressSettings& settings);

// The record area that a write of "progress.bin" keeps: that of a valid
// file, nothing for a missing one, nothing for a damaged one after it was
// moved aside. False (logged) when the file must not be written over.
bool TakeProgressRecordsForWrite(std::vector<uint8_t>& records);
// Writes the whole file anew through the user-file save path: the block in
// the current layout, the records, the checksum. 1 when written.
uint32_t WriteProgressFile(const ProgressSettings& settings, std::span<const uint8_t> records);
// Renames "progress.bin" to the first of progress2.bin, progress3.bin, ...
// that does not exist; earlier copies are never overwritten. False (logged)
// when it could not be moved.
bool MoveProgressAside();
