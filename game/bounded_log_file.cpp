/*
 * Writes whole lines up to a byte limit; any failure goes through Fail, whose null file pointer
 * makes later Put and Flush calls return false without another message.
 */
#include "game/bounded_log_file.h"

bool CBoundedLogFile::Put(const char* line, int length, size_t capacity) {
    if (!file)
        return false;
    // snprintf returns a negative number on error and the untruncated length otherwise, so a
    // length equal to capacity already means a cut line.
    if (length <= 0 || size_t(length) >= capacity) {
        Fail("a line could not be formed");
        return false;
    }
    if (written + uint64_t(length) > limit) {
        Fail("the log reached its size limit");
        return false;
    }
    if (std::fwrite(line, 1, size_t(length), file) != size_t(length)) {
        Fail("a write failed");
        return false;
    }
    written += uint64_t(length);
    return true;
}

bool CBoundedLogFile::Flush() {
    if (!file)
        return false;
    if (std::fflush(file) != 0) {
        Fail("a write failed");
        return false;
    }
    return true;
}

void CBoundedLogFile::Fail(const char* why) {
    failed = 1;
    std::fprintf(stderr, "%s: %s; nothing further is written\n", variable, why);
    Close();
}

void CBoundedLogFile::Close() {
    if (file)
        std::fclose(file);
    file = nullptr;
}
