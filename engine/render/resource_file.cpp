/*
 * Fetches a container entry into memory through a temporary file; a non-empty path means there is
 * a file to delete, even when reading it failed.
 */
#include "engine/render/resource_file.h"

#include <string>

#include "engine/core/resource_container.h"
#include "platform/os/files.h"

bool ReadResourceFile(const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::string path;
    const bool extracted = ExtractResourceFile(name, &path);
    const bool read = extracted && OsReadFile(path, bytes);
    if (!path.empty())
        DeleteExtractedFile(&path);
    if (!read)
        bytes.clear();
    return read;
}
