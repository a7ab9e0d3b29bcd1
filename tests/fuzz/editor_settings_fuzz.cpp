// Reads arbitrary bytes as the editor's "EditorSettings.bin" and as its
// "EditorHistory.bin". Settings: whatever the counts claim, both names must
// end inside their fields, and a file that is not read leaves the record
// empty. History, read from its file as a start reads it: an index is either
// none or a step there can be, and one that is read is what the editor would
// have written for it, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/core/folders.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

void Settings(const uint8_t* data, size_t size) {
    EditorSettingsRecord record;
    std::memset(&record, 0x7F, sizeof record);
    const bool read = ParseEditorSettings(std::span<const uint8_t>(data, size), record);
    if (!memchr(record.collectionName, 0, sizeof record.collectionName) ||
        !memchr(record.levelName, 0, sizeof record.levelName))
        std::abort();
    if (!read && (record.collectionName[0] != 0 || record.levelName[0] != 0))
        std::abort();
}

void History(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("kelto-editor-history-fuzz");
    static const bool placed = [] {
        SetEngineFolders(folder.path + "/user", folder.path + "/data");
        return !folder.path.empty() && OsCreateDirectories(folder.path + "/data") &&
               !EditorRuntimeFolder(1).empty();
    }();
    if (!placed)
        std::abort();
    const std::string path = EditorRuntimeFolder(0) + "EditorHistory.bin";
    if (!OsWriteFile(path, data, size))
        std::abort();
    const int32_t index = ReadEditorHistoryIndex();
    if (index < -1 || index >= kEditorStateFileCount)
        std::abort();
    if (index < 0)
        return;
    std::vector<uint8_t> written;
    if (WriteEditorHistoryIndex(index) != 1 || !OsReadFile(path, written) ||
        written != std::vector<uint8_t>(data, data + size))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Settings(data, size);
    History(data, size);
    return 0;
}
