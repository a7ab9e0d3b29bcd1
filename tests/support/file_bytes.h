#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/files.h"

using Bytes = std::vector<uint8_t>;

// Bytes that differ from entry to entry and from seed to seed.
inline Bytes Pattern(size_t length, uint32_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = uint8_t(seed >> 24);
    }
    return bytes;
}

// A whole file's bytes; empty when it cannot be read.
inline Bytes ReadAll(const std::string& path) {
    Bytes bytes;
    OsReadFile(path, bytes);
    return bytes;
}

// A whole text file (a log, say); empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
