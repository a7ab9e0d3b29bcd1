#pragma once
// "progress.bin" as bytes: the version word, what follows it, the checksum.

#include <cstdint>
#include <string>

#include "engine/core/crc32.h"
#include "tests/support/file_bytes.h"

inline void AppendWord(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(value >> shift));
}

// The version word, the bytes after it, then their checksum.
inline Bytes ProgressBytes(uint32_t version, const Bytes& rest) {
    Bytes file;
    AppendWord(file, version);
    file.insert(file.end(), rest.begin(), rest.end());
    AppendWord(file, CCrc32::Compute(file.data(), file.size()));
    return file;
}

// One sequence's record: identity, level count, the completed names, end mark 10.
inline Bytes ProgressRecord(const std::string& identity, uint32_t levelCount,
                            std::initializer_list<std::string> names) {
    Bytes record;
    AppendWord(record, uint32_t(identity.size()));
    record.insert(record.end(), identity.begin(), identity.end());
    AppendWord(record, levelCount);
    AppendWord(record, uint32_t(names.size()));
    for (const std::string& name : names) {
        AppendWord(record, uint32_t(name.size()));
        record.insert(record.end(), name.begin(), name.end());
    }
    record.push_back(10);
    return record;
}

inline Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
