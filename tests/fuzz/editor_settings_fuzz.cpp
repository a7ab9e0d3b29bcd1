// Reads arbitrary bytes as the editor's "EditorSettings.bin": whatever the
// counts claim, both names must end inside their fields, and a file that is
// not read leaves the record empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "files/editor_runtime_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EditorSettingsRecord record;
    std::memset(&record, 0x7F, sizeof record);
    const bool read = ParseEditorSettings(std::span<const uint8_t>(data, size), record);
    if (!memchr(record.collectionName, 0, sizeof record.collectionName) ||
        !memchr(record.levelName, 0, sizeof record.levelName))
        std::abort();
    if (!read && (record.collectionName[0] != 0 || record.levelName[0] != 0))
        std::abort();
    return 0;
}
