#pragma once
#include <cstdint>
#include <string>

class CLevelCollection;

// A Workshop sequence is played from a private copy of its container in the
// runtime folder's "WSL/": the menu copies it there before play, and the
// level loader takes the levels from that copy once it is verified as the
// one copied.

// The container last copied into WSL/.
struct WslCopyRecord {
    uint32_t valid;     // 1 while the fields below describe the copy
    uint32_t checksum;  // the container's last word (its checksum trailer)
    uint64_t itemId;    // the Workshop item the container belongs to
};
extern WslCopyRecord g_WslCopyRecord;

// Clears the record; for a Workshop sequence whose files are present, copies
// its container into WSL/ (any container copied there before is removed
// first, so the copy is the only one) and fills the record. The record's
// valid flag.
uint32_t CopyCollectionToWsl(const CLevelCollection* collection);
// The first container (by name) in WSL/: a regular file named "*.rcf" in
// ASCII; WSL/ is made when missing. "" when there is none.
std::string FindWslCollection();
// 1 when the container in WSL/ still ends with the recorded checksum and its
// "Sequence.seq" names the recorded Workshop item; its path then goes to
// containerPath, when given.
uint32_t VerifyWslCopy(std::string* containerPath = nullptr);
// Forgets the copy and deletes WSL/ with its content; 1 when the folder was
// removed (0 as well when there was none).
uint32_t DeleteWslFolder();
