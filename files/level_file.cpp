/*
 * Cuts the bytes at each line feed in one pass and appends to names, which is not cleared first; a
 * blank line gives an empty name.
 */
#include "files/level_file.h"

#include "engine/core/container.h"

bool ParseScriptList(std::span<const uint8_t> bytes, std::vector<std::string>& names) {
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        size_t end = i;
        // "a\r\n" moves end from 2 to 1, giving "a".
        if (end > start && bytes[end - 1] == '\r')
            --end;
        // The entry is "level\name": it must fit a container's name field.
        if (end - start >= kContainerNameLength)
            return false;
        names.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
        start = i + 1;
    }
    return true;
}
