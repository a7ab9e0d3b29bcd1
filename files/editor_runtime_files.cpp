#include "files/editor_runtime_files.h"

#include <cstring>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"

namespace {

constexpr size_t kMaxOwnerBytes = 32;
constexpr uint32_t kHistoryVersion = 1;
constexpr size_t kHistoryBytes = 8;
constexpr const char* kHistoryFileName = "EditorHistory.bin";

// The claim of this process's editor. The lock is held exactly while the
// editor uses the shared folder.
struct EditorRuntimeClaimState {
    OsFileLock lock;
    bool claimed = false;
};

EditorRuntimeClaimState& Claim() {
    static EditorRuntimeClaimState state;
    return state;
}

// The folder without its closing '/', as a path to rename.
std::string WithoutSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void DeleteFolderAndFiles(const std::string& folder) {
    if (folder.empty())
        return;
    DeleteFolderTree(folder, 1);
    OsRemoveDirectory(folder);
}

// The process id the lock file names, for the log; -1 when unreadable.
int ReadOwner() {
    std::vector<uint8_t> bytes;
    if (OsReadUserFile(EditorRuntimeLockPath(), kMaxOwnerBytes, bytes) != OsReadResult::Ok || bytes.empty())
        return -1;
    int owner = 0;
    for (const uint8_t c : bytes) {
        if (c == '\n')
            break;
        if (c < '0' || c > '9' || owner > 99999999)
            return -1;
        owner = owner * 10 + (c - '0');
    }
    return owner;
}

// Written in place: the lock belongs to this very file.
void WriteOwner() {
    const std::string text = std::to_string(OsProcessId()) + "\n";
    OsWriteFile(EditorRuntimeLockPath(), text.data(), text.size());
}

bool SameName(const char* stored, const char* wanted) {
    return std::strncmp(stored, wanted ? wanted : "", kEditorSettingsNameSize - 1) == 0 &&
           std::strlen(wanted ? wanted : "") < kEditorSettingsNameSize;
}

// This process's editor keeps its steps in its own runtime folder.
void UseOwnFolder() {
    const std::string own = GameRuntimeFolder(1);
    SetEditorRuntimeFolder(own.empty() ? std::string() : own + "EditorRuntime/");
}

}  // namespace

std::string EditorRuntimeLockPath() {
    const std::string shared = WithoutSlash(SharedEditorRuntimeFolder(0));
    return shared.empty() ? std::string() : shared + ".lock";
}

uint32_t ClaimEditorRuntimeFolder(const char* sequence, const char* level, std::string* stepPath) {
    EditorRuntimeClaimState& claim = Claim();
    if (claim.claimed)
        ReleaseEditorRuntimeFolder();
    claim.claimed = true;
    SetEditorRuntimeFolder(std::string());
    const std::string shared = SharedEditorRuntimeFolder(0);
    if (shared.empty())
        return 0;
    std::string why;
    if (!claim.lock.Lock(EditorRuntimeLockPath(), 0, &why)) {
        UseOwnFolder();
        LogMessagef("Editor steps are kept in %s: %s is in use by process %d (%s)", EditorRuntimeFolder(0).c_str(),
                    shared.c_str(), ReadOwner(), why.c_str());
        return 0;
    }
    WriteOwner();
    std::string last;
    if (FindFreeEditorStateIndex(&last) == 0) {
        // No step 0, so nothing a level could be restored from.
        DeleteFolderAndFiles(shared);
        return 0;
    }
    // Undo leaves newer steps behind: the one the author was on is kept apart.
    const int32_t current = ReadEditorHistoryIndex();
    // Whatever stands in its place is read, and refused there when damaged.
    if (current >= 0 && OsGetPathKind(EditorStateFilePath(current, 0, 0)) != OsPathKind::Missing)
        last = EditorStateFilePath(current, 0, 0);
    EditorSettingsRecord record{};
    if (ReadEditorSettings(record) && SameName(record.collectionName, sequence) && SameName(record.levelName, level)) {
        LogMessagef("Editor restores the steps left of %s/%s: %s", sequence ? sequence : "", level ? level : "",
                    last.c_str());
        if (stepPath)
            *stepPath = last;
        return 1;
    }
    // Restored under the requested name, they would overwrite that level at
    // the next save.
    KeepEditorRuntimeFolderAside(record.levelName[0] != 0 ? std::string("left by an editor of ") +
                                                                record.collectionName + "/" + record.levelName
                                                          : std::string("left by an editor that named no level"));
    return 0;
}

std::string KeepEditorRuntimeFolderAside(const std::string& reason) {
    EditorRuntimeClaimState& claim = Claim();
    if (!claim.lock.IsHeld())
        return std::string();
    const std::string shared = SharedEditorRuntimeFolder(0);
    if (OsGetPathKind(shared) == OsPathKind::Missing)
        return std::string();
    std::string aside;
    if (OsKeepFileAside(WithoutSlash(shared), aside)) {
        LogMessagef("%s is %s; kept as %s", WithoutSlash(shared).c_str(), reason.c_str(), aside.c_str());
        return aside + "/";
    }
    // What can be neither used nor moved stays as it is; this editor's steps go elsewhere.
    LogMessagef("%s is %s and could not be kept aside; it is left as it is", WithoutSlash(shared).c_str(),
                reason.c_str());
    claim.lock.Unlock();
    UseOwnFolder();
    LogMessagef("Editor steps are kept in %s", EditorRuntimeFolder(0).c_str());
    return std::string();
}

bool RemakeMissingEditorRuntimeFolder() {
    const std::string folder = EditorRuntimeFolder(0);
    return !folder.empty() && OsGetPathKind(folder) == OsPathKind::Missing && !EditorRuntimeFolder(1).empty();
}

uint32_t SaveEditorRuntimeFile(const std::string& path, const void* bytes, size_t size) {
    auto save = [&] { return !path.empty() && OsSaveFile(path, bytes, size) != OsSaveResult::Failed; };
    return save() || (RemakeMissingEditorRuntimeFolder() && save()) ? 1u : 0u;
}

uint32_t WriteEditorHistoryIndex(int32_t index) {
    const std::string folder = EditorRuntimeFolder(0);
    if (folder.empty())
        return 0;
    uint8_t bytes[kHistoryBytes];
    const uint32_t words[2] = {kHistoryVersion, uint32_t(index)};
    std::memcpy(bytes, words, sizeof bytes);
    return SaveEditorRuntimeFile(ChildPath(folder, kHistoryFileName), bytes, sizeof bytes);
}

int32_t ReadEditorHistoryIndex() {
    const std::string folder = EditorRuntimeFolder(0);
    std::vector<uint8_t> bytes;
    if (folder.empty() || OsReadUserFile(ChildPath(folder, kHistoryFileName), kHistoryBytes, bytes) !=
                              OsReadResult::Ok)
        return -1;
    ByteReader reader(bytes);
    uint32_t version = 0;
    uint32_t index = 0;
    if (!reader.ReadU32(version) || !reader.ReadU32(index) || version != kHistoryVersion ||
        index >= uint32_t(kEditorStateFileCount))
        return -1;
    return int32_t(index);
}

void ReleaseEditorRuntimeFolder(uint32_t keep) {
    EditorRuntimeClaimState& claim = Claim();
    if (!claim.claimed)
        return;
    // Only a held lock or this process's own folder may be deleted. Steps
    // kept in this process's own folder would be found by no start: they go.
    const bool shared = claim.lock.IsHeld();
    const bool own = EditorRuntimeFolder(0) != SharedEditorRuntimeFolder(0);
    if (keep && shared)
        LogMessagef("Editor steps are kept in %s", EditorRuntimeFolder(0).c_str());
    else if (shared || own)
        DeleteFolderAndFiles(EditorRuntimeFolder(0));
    SetEditorRuntimeFolder(std::string());
    claim.lock.Unlock();
    claim.claimed = false;
}

bool EditorRuntimeFolderInUse() {
    const std::string path = EditorRuntimeLockPath();
    if (path.empty() || OsGetPathKind(path) == OsPathKind::Missing)
        return false;
    OsFileLock probe;
    return !probe.Lock(path, 0);
}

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
    const std::string folder = SharedEditorRuntimeFolder(0);
    if (folder.empty())
        return;
    // Held for the deletion, so that no editor starts writing steps meanwhile.
    OsFileLock hold;
    if (!hold.Lock(EditorRuntimeLockPath(), 0)) {
        LogMessagef("%s is in use by process %d: left alone", folder.c_str(), ReadOwner());
        return;
    }
    DeleteFolderAndFiles(folder);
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
