#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Files and folders. Paths are UTF-8. Names that come from containers and data
// files keep their backslashes ("shader\\colorize.fx"); OsDiskPath is the one
// place where they become paths on disk.

// Turns every backslash into '/'.
std::string OsDiskPath(const std::string& name);
// a + "/" + b, with the separator of b's backslashes turned as OsDiskPath does.
std::string OsJoinPath(const std::string& folder, const std::string& name);

enum class OsCreateResult { Created, AlreadyExists, Failed };
// Creates one folder (its parent must exist).
OsCreateResult OsCreateDirectory(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool OsCreateDirectories(const std::string& path);

bool OsFileExists(const std::string& path);
bool OsDirectoryExists(const std::string& path);
// Size in bytes, or -1 when the file cannot be read.
int64_t OsFileSize(const std::string& path);
// Modification time in nanoseconds since the epoch, or 0.
int64_t OsFileModificationTime(const std::string& path);

struct OsFoundFile {
    std::string name;   // file name only, without the folder
    bool isDirectory;
    int64_t size;       // bytes; 0 for folders
};
// Entries of a folder whose names match the pattern's last component, where '*'
// stands for any run of characters and '?' for one; "dir/*.txt", "dir/*".
// Sorted by name so that callers see the same order on every machine.
std::vector<OsFoundFile> OsFindFiles(const std::string& pattern);
// Matches a name against a pattern of '*' and '?'; letter case counts.
bool OsMatchPattern(const std::string& pattern, const std::string& name);

// What a path names, a symbolic link itself being a Link (never followed).
enum class OsPathKind : uint8_t { Missing, File, Directory, Link, Other };
OsPathKind OsGetPathKind(const std::string& path);

struct OsFolderEntry {
    std::string name;  // file name only, exactly as on disk
    OsPathKind kind;   // Missing when it vanished or cannot be examined
};
// Every entry of the folder (the path is taken as it stands: backslashes in
// it are not separators), sorted by name so that callers see the same order
// on every machine. A missing path, or one that is no folder, lists empty and
// answers true; false when the folder is there but its entries could not all
// be read (no permission, a read error), with what was read in entries.
bool OsListFolder(const std::string& folder, std::vector<OsFolderEntry>& entries);

// Test seam: answers an errno value to make the listing of that folder fail
// as an unreadable one does, or 0 to list it. Null removes the seam.
using OsListFault = int (*)(const std::string& folder, void* context);
void OsSetListFault(OsListFault fault, void* context = nullptr);

// Copies, replacing an existing target.
bool OsCopyFile(const std::string& from, const std::string& to);
// Moves or renames a file or folder; fails when the target exists, and never
// replaces one that appears meanwhile.
bool OsMoveFile(const std::string& from, const std::string& to);
bool OsDeleteFile(const std::string& path);
// Renames a file over the target in one step: the target names the old file
// or the new one, never nothing. Both must lie on one volume.
bool OsReplaceFile(const std::string& from, const std::string& to);
// A second name for a file (a hard link); fails when the target exists or
// the file system has none.
bool OsLinkFile(const std::string& from, const std::string& to);
// Moves a folder (with its content) over another, in one step: the target
// must be missing or an empty folder.
bool OsReplaceFolder(const std::string& from, const std::string& to);
// Deletes a folder and everything in it; symbolic links are removed, never followed.
bool OsDeleteTree(const std::string& path);
// Removes an empty folder (never a link or a file).
bool OsRemoveDirectory(const std::string& path);
// Bytes free to this user on the volume that holds the path, or -1.
int64_t OsFreeBytes(const std::string& path);
// The mount point of the volume that holds the path ("/" when unknown).
std::string OsMountPoint(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool OsReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// Writes a whole file, replacing it; commit = flush to disk before closing.
bool OsWriteFile(const std::string& path, const void* bytes, size_t size, bool commit = false);
