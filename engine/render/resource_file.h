#pragma once
#include <cstdint>
#include <vector>

// Reads a data file out of the resource container: extracts it into a
// numbered temporary file, reads that and deletes it. False when the entry is
// missing or cannot be read whole.
bool ReadResourceFile(const char* name, std::vector<uint8_t>& bytes);
