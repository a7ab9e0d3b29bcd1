#pragma once
#include <cstddef>
#include <string>

// The engine's side of the player's files: every save goes through the one
// save path (platform/os/user_file.h), and every failure leaves a log line.

// Saves the bytes; true when the file now holds them (written, or unchanged
// and left alone). On failure the old file stays and the reason is logged.
bool SaveUserFile(const std::string& path, const void* bytes, size_t size);

// Moves a damaged or unknown file aside as "<path>.bad" (replacing an older
// one) and logs why, so that the defaults written after it lose nothing.
// False (logged) when it could not be moved: the caller must then leave it.
bool KeepFileAside(const std::string& path, const std::string& reason);
