#pragma once
#include <cstdint>
#include <string>

// The user and data folders need this much free space: 250 MiB.
constexpr int64_t kRequiredFreeBytes = 262144000;

// True when freeBytes (-1 = could not be read) is at least kRequiredFreeBytes.
bool IsEnoughFreeSpace(int64_t freeBytes);

// The start-up check of one folder, given the bytes free to the user there.
// On failure it logs "Not enough free disk space on partition <mount point>"
// and shows the message that asks for 250 MB, then answers false.
bool CheckFreeSpace(const std::string& folder, int64_t freeBytes);
