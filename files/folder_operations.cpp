#include "files/folder_operations.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

constexpr const char* kLevelFileExtension = ".lvl";

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file-like entry: a file, a link (acted on as itself) or a special file.
bool IsFileLike(OsPathKind kind) {
    return kind == OsPathKind::File || kind == OsPathKind::Link || kind == OsPathKind::Other;
}

void DeleteMatchingFiles(const std::string& folder, const std::string& name, uint32_t recurse) {
    std::vector<OsFolderEntry> entries;
    OsListFolder(folder, entries);
    for (const OsFolderEntry& entry : entries) {
        const std::string path = ChildPath(folder, entry.name);
        if (IsFileLike(entry.kind) && entry.name == name)
            OsDeleteFile(path);
        else if (entry.kind == OsPathKind::Directory && recurse)
            DeleteMatchingFiles(path, name, recurse);
    }
}

uint32_t MoveLevelFiles(const std::string& folder, const std::string& oldFile, const std::string& newFile,
                        LevelFileMoves& done) {
    // A folder that cannot be read may hold the level's file: the rename
    // would be left half done while reported whole.
    std::vector<OsFolderEntry> entries;
    if (!OsListFolder(folder, entries))
        return 0;
    uint32_t result = 1;
    for (const OsFolderEntry& entry : entries) {
        if (!IsAsciiOnly(entry.name) || entry.kind == OsPathKind::Missing)
            continue;
        const std::string path = ChildPath(folder, entry.name);
        if (entry.kind == OsPathKind::Directory) {
            result = MoveLevelFiles(path, oldFile, newFile, done);
        } else if (entry.name == oldFile) {
            const std::string target = ChildPath(folder, newFile);
            if (OsMoveFile(path, target))
                done.emplace_back(path, target);
            else
                result = 0;
        }
        if (!result)
            break;
    }
    return result;
}

}  // namespace

bool CopyUserFile(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes;
    if (OsReadUserFile(from, kMaxCopiedFileBytes, bytes) != OsReadResult::Ok)
        return false;
    return OsSaveFile(to, bytes.data(), bytes.size()) != OsSaveResult::Failed;
}

uint32_t DeleteFolderTree(const std::string& folder, uint32_t recurse) {
    if (folder.empty() || OsGetPathKind(folder) == OsPathKind::Link)
        return 0;
    std::vector<OsFolderEntry> entries;
    // What cannot be listed cannot be deleted.
    uint32_t result = OsListFolder(folder, entries) ? 1 : 0;
    for (const OsFolderEntry& entry : entries) {
        const std::string path = ChildPath(folder, entry.name);
        if (IsFileLike(entry.kind)) {
            if (!OsDeleteFile(path))
                result = 0;
        } else if (entry.kind == OsPathKind::Directory && recurse) {
            if (!DeleteFolderTree(path, recurse))
                result = 0;
            if (!OsRemoveDirectory(path))
                result = 0;
        }
    }
    return result;
}

void DeleteFilesTree(const std::string& folder, const std::string& fileName, uint32_t recurse) {
    if (folder.empty() || OsGetPathKind(folder) == OsPathKind::Link)
        return;
    DeleteMatchingFiles(folder, ToWide(fileName), recurse);
}

uint32_t CopyFolderTree(const std::string& source, const std::string& target, uint32_t recurse, uint32_t create) {
    // Copying from nothing is no copy: callers (a level copy, a backup
    // restore) would otherwise go on as if the files were there.
    if (source.empty() || target.empty() || OsGetPathKind(source) != OsPathKind::Directory)
        return 0;
    const OsPathKind targetKind = OsGetPathKind(target);
    if (targetKind == OsPathKind::Missing) {
        if (!create || OsCreateDirectory(target) == OsCreateResult::Failed)
            return 0;
    } else if (targetKind != OsPathKind::Directory) {
        return 0;
    }
    // A folder copied onto itself would be read while each file is replaced:
    // refused, whatever spelling names it.
    {
        std::error_code error;
        if (std::filesystem::equivalent(source, target, error) && !error)
            return 0;
    }
    // A source that cannot be read whole would give a copy with files missing.
    std::vector<OsFolderEntry> entries;
    if (!OsListFolder(source, entries))
        return 0;
    for (const OsFolderEntry& entry : entries) {
        const std::string from = ChildPath(source, entry.name);
        const std::string to = ChildPath(target, entry.name);
        if (entry.kind == OsPathKind::Directory) {
            // The tree's sub-folders come with it, and one that cannot be
            // copied whole fails the copy: its files would be missing.
            if (recurse && !CopyFolderTree(from, to, 1, 1))
                return 0;
        } else if (entry.kind == OsPathKind::File) {
            if (!CopyUserFile(from, to))
                return 0;
        }
    }
    return 1;
}

uint32_t MoveLevelFilesTree(const std::string& folder, const std::string& oldName, const std::string& newName,
                            LevelFileMoves* moves) {
    std::string oldFile = ToWide(oldName);
    if (!EndsWith(oldFile, kLevelFileExtension))
        oldFile += kLevelFileExtension;
    const std::string newFile = ToWide(newName) + kLevelFileExtension;
    if (folder.empty() || newName.empty() || !IsSafePathName(newFile) || OsGetPathKind(folder) == OsPathKind::Link)
        return 0;
    LevelFileMoves done;
    if (MoveLevelFiles(folder, oldFile, newFile, done)) {
        if (moves)
            *moves = std::move(done);
        return 1;
    }
    // Half a rename would leave the level's files under two names.
    UndoLevelFileMoves(done);
    return 0;
}

bool UndoLevelFileMoves(const LevelFileMoves& moves) {
    bool whole = true;
    for (auto move = moves.rbegin(); move != moves.rend(); ++move)
        if (!OsMoveFile(move->second, move->first)) {
            LogMessagef("Unable to rename %s back to %s", move->second.c_str(), move->first.c_str());
            whole = false;
        }
    return whole;
}
