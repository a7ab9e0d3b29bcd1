#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The player's files: one way to save them and one way to read them.
//
// OsSaveFile writes the bytes to a temporary file in the target's folder,
// checks every write, syncs the file, renames it over the target and syncs the
// folder. Whatever fails or is killed along the way, the target holds either
// its old bytes or the new ones, never a mix; a failure removes the temporary
// file and says why. A target that already holds the bytes is not rewritten.
//
// OsReadUserFile reads a file that the user or the environment named: only a
// regular file (no folder, FIFO or device) of at most maxBytes is read.

enum class OsSaveResult : uint8_t {
    Written,    // the target now holds the bytes
    Unchanged,  // it held them already; nothing was written
    Failed,     // the target is as it was; error says why
};

// Replace saves over an existing target; CreateOnly makes the target only
// when there is none (an existing one is left alone: Unchanged), so that of
// two processes making the same file at once the first one wins.
enum class OsSaveMode : uint8_t { Replace, CreateOnly };

OsSaveResult OsSaveFile(const std::string& path, const void* bytes, size_t size, std::string* error = nullptr,
                        OsSaveMode mode = OsSaveMode::Replace);

// The next bytes of a streamed save: puts at most room bytes at into and
// answers how many (0 at the end), or -1 when the source failed (reason says why).
using OsSaveSource = std::function<int64_t(uint8_t* into, size_t room, std::string& reason)>;
// OsSaveFile (Replace) for bytes too many to hold at once, given piece by
// piece: the same temporary file, checks, sync and rename. The target is
// always rewritten; a failing source leaves it as it was.
OsSaveResult OsSaveStream(const std::string& path, const OsSaveSource& source, std::string* error = nullptr);

enum class OsReadResult : uint8_t {
    Ok,
    Missing,     // no such file
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // more than maxBytes
    Failed,      // could not be opened or read
};

// bytes holds the whole file on Ok and is empty otherwise.
OsReadResult OsReadUserFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);
// "missing", "not a regular file", "too large", "unreadable" ("" for Ok).
const char* OsReadResultText(OsReadResult result);

// Test seam: the steps of a save, each of which can be made to fail.
// Change is a rename, link, deletion or new folder outside a save (files.h),
// the steps a change of several files is made of.
enum class OsSaveStep : uint8_t { Create, Write, Sync, Close, Rename, SyncFolder, Change };
// Called before each step (Write once per write call); answers 0 to let the
// step run, or an errno value that the step then fails with.
using OsSaveFault = int (*)(OsSaveStep step, void* context);
// Sets the process-wide seam; null removes it.
void OsSetSaveFault(OsSaveFault fault, void* context = nullptr);
// What the seam answers for a step: 0 to go on, else the errno to fail with.
int OsSaveFaultAt(OsSaveStep step);
// Bytes handed to one write call; a larger save takes several.
constexpr size_t kOsSaveChunkBytes = 65536;
