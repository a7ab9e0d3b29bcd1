#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file_aside.h"

// The engine's side of the player's files: every save goes through the one
// save path (platform/os/user_file.h), and every failure leaves a log line.

// Saves the bytes; true when the file now holds them (written, or unchanged
// and left alone). On failure the old file stays and the reason is logged.
bool SaveUserFile(const std::string& path, const void* bytes, size_t size);
// Saves the bytes of another file (a work file made piece by piece) the same
// way; the source stays. On failure the old target stays and the reason is logged.
bool SaveUserFileFrom(const std::string& path, const std::string& sourcePath);

// Files kept aside per name: "<path>.bad", then "<path>.bad.2" and on.
constexpr int32_t kMaxFilesKeptAside = kOsMaxFilesKeptAside;

// Moves a damaged or unknown file aside as "<path>.bad", or the first free
// "<path>.bad.N" (an older one is never replaced), and logs why, so that the
// defaults written after it lose nothing. False (logged) when it could not be
// moved or every name is taken: the caller must then leave it.
bool KeepFileAside(const std::string& path, const std::string& reason);

// One process at a time writes a profile's progress, options and controls:
// each file is one whole record, so of two writers the later would undo the
// other's changes. The first process holds "profile.lock" in the user folder
// for its life; a second one is told at start and saves none of them.
// True when this process holds the lock, taken now or before; false (with the
// holder's process id in owner, -1 unknown) when another one does.
bool ClaimProfileFolder(int* owner = nullptr);
// True unless another process held the lock when this one asked for it.
bool MaySaveProfileFiles();
