#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One output file of the test instruments (hash logs, menu trace), bounded
// to a size; the first failure closes it with a line on standard error
// naming the environment variable that asked for it.
struct CBoundedLogFile {
    const char* variable;       // the environment variable that names it
    uint64_t limit;             // bytes
    std::FILE* file = nullptr;  // null: closed or never opened
    uint64_t written = 0;       // bytes
    uint32_t failed = 0;        // 1: nothing more is written

    // Writes one formed line (snprintf's answer as length); false once the
    // file is closed or this line closed it.
    bool Put(const char* line, int length, size_t capacity);
    bool Flush();
    void Fail(const char* why);
    void Close();
};
