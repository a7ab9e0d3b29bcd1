/*
 * Keeps a sequence's list of levels in step with the level folders on disk, and creates, renames
 * and names those folders. A level counts as present when its folder, the level file inside and
 * the list entry agree, and SyncLevelsWithFolders adds or drops entries to restore that.
 * RenameLevelFolder therefore changes the folder first, then its files, then the entry, and works
 * backwards when a later step of a rename fails. MakeUniqueLevelName only proposes a free name and
 * creates nothing. IsLevelFolderName is the shared rule for names.
 */
#include "files/sequence_folders.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/user_files.h"
#include "files/folder_operations.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/result_code.h"
#include "platform/os/files.h"

namespace {

constexpr int32_t kResultLevelFolderNotMade = 7;
constexpr int32_t kResultBadLevelName = 11;
constexpr int32_t kResultLevelFolderTaken = 17;
constexpr int32_t kResultLevelFolderNotMoved = 18;
constexpr int32_t kResultLevelFilesNotRenamed = 19;
constexpr int32_t kResultSequenceFileNotWritten = 26;
// One less than the name buffer, which leaves room for the terminator.
constexpr size_t kLevelNameLength = kSequenceNameSize - 1;

std::string LevelFolder(const CLevelCollection& sequence, const std::string& level) {
    return ModItemFilePath(ToWide(sequence.fileName), ToWide(level));
}

std::string LevelFile(const CLevelCollection& sequence, const std::string& level) {
    return ModLevelFilePath(ToWide(sequence.fileName), ToWide(level));
}

// The level file is there and opens for reading.
bool LevelFileOpens(const std::string& path) {
    // The kind is tested first because on some systems fopen can open a directory for reading.
    if (path.empty() || OsGetPathKind(path) != OsPathKind::File)
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

}  // namespace

// Accepts 1 to kLevelNameLength bytes from 0x20 to 0x7F that IsSafePathName also accepts; null and
// the empty name are refused.
bool IsLevelFolderName(const char* name) {
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > kLevelNameLength)
        return false;
    // The casts matter where char is signed: a byte such as 0xE9 would otherwise be negative and
    // slip past the 0x80 test.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80 || static_cast<unsigned char>(name[i]) < 0x20)
            return false;
    return IsSafePathName(name);
}

// Adds levels found on disk first, then drops entries without a folder or file, and loads the
// progress last, when the list is settled. Only the progress load decides the result.
int32_t SyncLevelsWithFolders(CLevelCollection& sequence, uint32_t skipProgress) {
    const std::string folder = ModItemFolder(ToWide(sequence.fileName));
    std::vector<OsFolderEntry> entries;
    if (!folder.empty())
        OsListFolder(folder, entries);
    // The name is checked before it is looked up, and the file is opened only for folders not yet
    // listed. A refused AddLevel ends the pass, but the removal below still runs.
    for (const OsFolderEntry& entry : entries) {
        if (entry.kind != OsPathKind::Directory || !IsLevelFolderName(entry.name.c_str()) ||
            sequence.FindLevel(entry.name.c_str()) >= 0 || !LevelFileOpens(LevelFile(sequence, entry.name)))
            continue;
        if (!sequence.AddLevel(entry.name.c_str(), -1, 1))
            break;
    }
    // Runs from the end, so that removing entry i does not shift the entries still to be visited.
    for (int32_t i = sequence.GetLevelCount() - 1; i >= 0; --i) {
        char name[kSequenceNameSize] = {};
        // An entry without a name has no folder to compare with, so it stays in the list.
        if (!sequence.GetLevelName(i, name, sizeof name) || name[0] == 0)
            continue;
        const std::string levelFolder = LevelFolder(sequence, name);
        // Being a file is enough here, whereas adding also needs it to open: a listed level whose
        // file is locked for the moment is not dropped.
        if (levelFolder.empty() || OsGetPathKind(levelFolder) != OsPathKind::Directory ||
            OsGetPathKind(LevelFile(sequence, name)) != OsPathKind::File)
            sequence.RemoveLevel(i, 1);
    }
    return sequence.LoadProgress(skipProgress, 0, nullptr) ? kResultSuccess : kResultProgressUnreadable;
}

// selected is both input and output: empty asks for a new level, otherwise it names the level to
// rename, and it receives newName only on success. Null arguments, an empty new name and an
// unchanged name answer success with nothing done.
int32_t RenameLevelFolder(CLevelCollection& sequence, char* selected, size_t selectedSize, const char* newName) {
    if (!selected || selectedSize == 0 || !newName || newName[0] == 0 || std::strcmp(newName, selected) == 0)
        return kResultSuccess;
    if (!IsLevelFolderName(newName))
        return kResultBadLevelName;
    const std::string newFolder = LevelFolder(sequence, newName);
    if (newFolder.empty())
        return kResultLevelFolderNotMade;
    // Anything at the path counts as taken, a plain file included.
    if (OsGetPathKind(newFolder) != OsPathKind::Missing)
        return kResultLevelFolderTaken;
    if (selected[0] == 0) {
        // A new level: its folder and an empty level file, or a report.
        if (OsCreateDirectory(newFolder) == OsCreateResult::Failed)
            return kResultLevelFolderNotMade;
        if (!SaveUserFile(LevelFile(sequence, newName), "", 0)) {
            // Without this the empty folder would stay, and a second try with the same name would
            // be refused as taken.
            OsRemoveDirectory(newFolder);
            return kResultLevelFolderNotMade;
        }
        // selected is empty here, so this looks for an entry still without a name and gives it the
        // new one.
        const int32_t index = sequence.FindLevel(selected);
        if (index >= 0)
            sequence.RenameLevel(index, newName, 1);
    } else {
        const std::string oldFolder = LevelFolder(sequence, selected);
        if (oldFolder.empty() || !OsMoveFile(oldFolder, newFolder))
            return kResultLevelFolderNotMoved;
        // All or nothing: a level whose folder, files and entry disagree is
        // dropped by the next sync, so a failed step takes back the ones before.
        LevelFileMoves moves;
        int32_t failure = kResultSuccess;
        // The folder has already moved, so the files are renamed inside newFolder, from the old
        // level name to the new one.
        if (!MoveLevelFilesTree(newFolder, selected, newName, &moves)) {
            failure = kResultLevelFilesNotRenamed;
        } else {
            const int32_t index = sequence.FindLevel(selected);
            // A level that is not in the list has no entry to change, and the rename still
            // succeeds.
            if (index >= 0 && !sequence.RenameLevel(index, newName, 1)) {
                // The file names go back while the files are still in newFolder; the folder itself
                // is moved back below.
                UndoLevelFileMoves(moves);
                failure = kResultSequenceFileNotWritten;
            }
        }
        if (failure != kResultSuccess) {
            // A failure to move back is only logged; the caller gets the code of the step that
            // failed first.
            if (!OsMoveFile(newFolder, oldFolder))
                LogMessagef("Unable to move the level folder %s back to %s", newFolder.c_str(), oldFolder.c_str());
            return failure;
        }
    }
    std::snprintf(selected, selectedSize, "%s", newName);
    return kResultSuccess;
}

// Tries the name itself first unless it ends in digits, in which case it counts on from that
// number. "Cave" gives "Cave", then "Cave 2", "Cave 3"; "Cave7" starts at "Cave8", and "Cave009"
// at "Cave10" because leading zeros are not kept. Answers 0 when no name can be made.
uint32_t MakeUniqueLevelName(const std::string& sequenceFile, const char* name, char* out, size_t outSize,
                             std::string* outPath, const CLevelCollection* listed) {
    if (!name || !out || outSize == 0 || ModItemFolder(ToWide(sequenceFile)).empty())
        return 0;
    std::string base(name, strnlen(name, kLevelNameLength));
    size_t digits = 0;
    while (digits < base.size() && base[base.size() - 1 - digits] >= '0' && base[base.size() - 1 - digits] <= '9')
        ++digits;
    int64_t n = 1;
    if (digits > 0) {
        int64_t value = 0;
        for (size_t i = base.size() - digits; i < base.size(); ++i) {
            value = value * 10 + (base[i] - '0');
            // Tested after each digit, so a long run of digits stops here before value can
            // overflow.
            if (value > INT_MAX)
                return 0;
        }
        n = value + 1;
        base.resize(base.size() - digits);
    }
    // n is 64 bits wide, so it can pass INT_MAX and be caught; a name ending in 2147483647 answers
    // 0 at once.
    for (;; ++n) {
        if (n > INT_MAX)
            return 0;
        std::string candidate = base;
        if (n > 1) {
            char suffix[32];
            const int length = std::snprintf(suffix, sizeof suffix, digits > 0 ? "%d" : " %d", int(n));
            if (length < 0 || size_t(length) >= sizeof suffix)
                return 0;
            // The base is shortened, not the number, so that each try stays different and within
            // the limit.
            if (candidate.size() + size_t(length) > kLevelNameLength)
                candidate.resize(kLevelNameLength - size_t(length));
            candidate += suffix;
        }
        // Ends the search, since another number would not mend a bad character in the base.
        if (!IsLevelFolderName(candidate.c_str()))
            return 0;
        const std::string folder = ModItemFilePath(ToWide(sequenceFile), ToWide(candidate));
        if (OsGetPathKind(folder) != OsPathKind::Missing)
            continue;
        // A listed level whose folder is gone is still taken: the sequence would hold its name twice.
        if (listed && listed->FindLevel(candidate.c_str()) >= 0)
            continue;
        // A small out buffer cuts the name, while outPath still gets the path of the full one.
        std::snprintf(out, outSize, "%s", candidate.c_str());
        if (outPath)
            *outPath = folder;
        return 1;
    }
}
