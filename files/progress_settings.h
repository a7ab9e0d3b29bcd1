#pragma once
#include <cstddef>
#include <cstdint>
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

// Reads the block of "progress.bin" into the record (cleared first; reset 0).
// A file that fails its checksum, has an unknown version or cannot be read is
// moved aside first (one that cannot be moved is left alone: answer 0); then,
// and when there is no file, the defaults are written (sequence 0 open,
// version 6, reset 1) and the answer is whether that write worked. 1 for a
// file read whole.
uint32_t LoadProgressSettings(ProgressSettings* settings, uint32_t* reset);
// Writes the block in the current layout, keeping the progress records of
// the file there; 1 when written.
uint32_t RewriteProgressSettings(const ProgressSettings& settings);
// Renames "progress.bin" to the first of progress2.bin, progress3.bin, ...
// that does not exist; earlier copies are never overwritten. False (logged)
// when it could not be moved.
bool MoveProgressAside();
