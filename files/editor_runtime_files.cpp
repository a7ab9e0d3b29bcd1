#include "files/editor_runtime_files.h"

#include <vector>

#include "engine/core/byte_reader.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

uint32_t FindFreeEditorStateIndex(std::string* lastStatePath) {
    std::string last;
    for (int32_t n = 0; n < kEditorStateFileCount; ++n) {
        const std::string path = EditorStateFilePath(n, 0, 1);
        if (path.empty() || !OsFileExists(path))
            break;
        if (!lastStatePath)
            return 1;
        last = path;
    }
    if (last.empty())
        return 0;
    *lastStatePath = last;
    return 1;
}

void DeleteEditorRuntimeFolder() {
    const std::string folder = EditorRuntimeFolder(0);
    DeleteFolderTree(folder, 1);
    OsRemoveDirectory(folder);
}

bool ParseEditorSettings(std::span<const uint8_t> bytes, EditorSettingsRecord& record) {
    record = {};
    ByteReader reader(bytes);
    uint32_t version;
    if (reader.ReadU32(version) && reader.ReadCountedText(record.collectionName) &&
        reader.ReadCountedText(record.levelName))
        return true;
    record = {};
    return false;
}

uint32_t ReadEditorSettings(EditorSettingsRecord& record) {
    record = {};
    std::vector<uint8_t> bytes;
    if (OsReadUserFile(EditorSettingsPath(1), kMaxEditorSettingsBytes, bytes) != OsReadResult::Ok)
        return 0;
    return ParseEditorSettings(bytes, record) ? 1u : 0u;
}
