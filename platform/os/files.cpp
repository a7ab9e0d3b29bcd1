/*
 * Wraps POSIX calls and std::filesystem for path handling, folder listings, changes to files and
 * folders, and whole-file reading and writing. Single folder creation, moves, replacements, links
 * and deletions ask Refused first, so an injected fault stops them before they touch the disk;
 * OsCreateDirectories, OsCopyFile and OsWriteFile do not ask. Listing has a separate injected
 * fault, kept with its context in two process-wide atomics. The type checks ahead of a rename or
 * removal look at a link itself, while the plain existence, size and time queries follow it.
 */
#include "platform/os/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/user_file.h"

namespace fs = std::filesystem;

namespace {

// A change of several files is proved crash-safe by failing or killing it at
// each of its steps: the one save path's seam covers them too.
bool Refused() {
    // The injected error is put in errno, so a caller sees what a failed system call would leave.
    if (const int error = OsSaveFaultAt(OsSaveStep::Change)) {
        errno = error;
        return true;
    }
    return false;
}

}  // namespace

std::string OsDiskPath(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string OsJoinPath(const std::string& folder, const std::string& name) {
    // An empty folder must not add a separator, which would turn a relative name into one under
    // the root. Only name has its backslashes converted; folder is used as given.
    if (folder.empty())
        return OsDiskPath(name);
    if (folder.back() == '/')
        return folder + OsDiskPath(name);
    return folder + "/" + OsDiskPath(name);
}

OsCreateResult OsCreateDirectory(const std::string& path) {
    if (Refused())
        return OsCreateResult::Failed;
    std::error_code error;
    if (fs::create_directory(path, error))
        return OsCreateResult::Created;
    // create_directory answers false without an error when the folder was already there; a file in
    // its place ends as Failed.
    if (!error && fs::is_directory(path, error))
        return OsCreateResult::AlreadyExists;
    return OsCreateResult::Failed;
}

bool OsCreateDirectories(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // The end state decides, because create_directories also answers false when there was nothing
    // left to create.
    return fs::is_directory(path, error);
}

bool OsFileExists(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool OsDirectoryExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

int64_t OsFileSize(const std::string& path) {
    struct stat info;
    // -1 covers a missing path and anything that is not a regular file, which leaves 0 to mean an
    // empty file.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

int64_t OsFileModificationTime(const std::string& path) {
    struct stat info;
    // Nanoseconds since the epoch, for folders too; 0 stands for a path that cannot be queried.
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool OsMatchPattern(const std::string& pattern, const std::string& name) {
    // Iterative wildcard match: remember the last '*' and retry from there.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            p++;
            n++;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            // Each retry gives the star one more character. With "*.bad" and "a.b.bad", the first
            // ".b" matches but the next "." does not, so the search resumes from later positions
            // until ".bad" fits the end.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars may remain: "save*" accepts "save", but "save?" does not.
    while (p < pattern.size() && pattern[p] == '*')
        p++;
    return p == pattern.size();
}

std::vector<OsFoundFile> OsFindFiles(const std::string& pattern) {
    std::vector<OsFoundFile> found;
    const std::string diskPattern = OsDiskPath(pattern);
    const size_t slash = diskPattern.rfind('/');
    // Only the part after the last slash is a mask; the folder is taken literally. "/x*" gives an
    // empty folder here, which is opened as "/" below.
    const std::string folder = slash == std::string::npos ? "." : diskPattern.substr(0, slash);
    const std::string mask = slash == std::string::npos ? diskPattern : diskPattern.substr(slash + 1);
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? "/" : folder, error);
    if (error)
        return found;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!OsMatchPattern(mask, name))
            continue;
        std::error_code entryError;
        const bool isDirectory = entry.is_directory(entryError);
        // file_size reports failure as the largest unsigned value, so an entry with an error, such
        // as a dangling link, is listed with size 0 instead.
        const int64_t size = isDirectory ? 0 : int64_t(entry.file_size(entryError));
        found.push_back({name, isDirectory, entryError ? 0 : size});
    }
    std::sort(found.begin(), found.end(),
              [](const OsFoundFile& a, const OsFoundFile& b) { return a.name < b.name; });
    return found;
}

namespace {

// A trailing separator would make the system follow a final symbolic link.
std::string WithoutTrailingSeparators(std::string path) {
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

OsPathKind OsGetPathKind(const std::string& path) {
    struct stat info;
    // lstat describes the link and not its target, so a dangling link is a Link. Missing stands
    // for every lstat failure, not just an absent path.
    if (path.empty() || lstat(WithoutTrailingSeparators(path).c_str(), &info) != 0)
        return OsPathKind::Missing;
    if (S_ISLNK(info.st_mode))
        return OsPathKind::Link;
    if (S_ISDIR(info.st_mode))
        return OsPathKind::Directory;
    return S_ISREG(info.st_mode) ? OsPathKind::File : OsPathKind::Other;
}

namespace {

std::atomic<OsListFault> g_listFault{nullptr};
std::atomic<void*> g_listFaultContext{nullptr};

}  // namespace

void OsSetListFault(OsListFault fault, void* context) {
    // The context is stored before the fault, so a listing on another thread that sees the new
    // fault does not pair it with the older context.
    g_listFaultContext.store(context);
    g_listFault.store(fault);
}

bool OsListFolder(const std::string& folder, std::vector<OsFolderEntry>& entries) {
    entries.clear();
    // A missing path, a file or a link to a folder counts as an empty list, not as a failure. An
    // empty folder string also ends here, so folder.back() below has a character to read.
    if (OsGetPathKind(folder) != OsPathKind::Directory)
        return true;
    std::error_code error;
    if (const OsListFault fault = g_listFault.load())
        error = std::error_code(fault(folder, g_listFaultContext.load()), std::generic_category());
    fs::directory_iterator it;
    if (!error)
        it = fs::directory_iterator(folder, error);
    // Stepped with an error code, so that a read error ends the list instead of throwing.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        // Built before name is moved into the entry. The kind is looked up by path without
        // following links.
        const std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
        entries.push_back({std::move(name), OsGetPathKind(path)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const OsFolderEntry& a, const OsFolderEntry& b) { return a.name < b.name; });
    // On a read error the entries found so far stay in the list, sorted; the false result marks it
    // as incomplete.
    return !error;
}

bool OsCopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    // Unlike OsMoveFile, this overwrites an existing target file.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

bool OsMoveFile(const std::string& from, const std::string& to) {
    if (Refused())
        return false;
    // Asked of the kernel in one step, so that a file made at the target
    // between a check and the rename is never replaced.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors are final: EEXIST, for one, means the target is taken, and falling through
    // would only repeat the attempt.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: check, then rename.
    std::error_code error;
    // symlink_status makes a dangling link at the target count as taken; following it would report
    // the name as free.
    if (fs::exists(fs::symlink_status(to, error)))
        return false;
    fs::rename(from, to, error);
    return !error;
}

bool OsReplaceFile(const std::string& from, const std::string& to) {
    if (Refused())
        return false;
    std::error_code error;
    // rename could put a folder over an empty one, so a folder target is refused. A link to a
    // folder is not a folder here, and the link itself is replaced.
    if (fs::is_directory(fs::symlink_status(to, error)))
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool OsLinkFile(const std::string& from, const std::string& to) {
    // Makes a second name for the same file; link fails if the target exists or lies on another
    // file system.
    return !Refused() && ::link(from.c_str(), to.c_str()) == 0;
}

bool OsReplaceFolder(const std::string& from, const std::string& to) {
    if (Refused())
        return false;
    std::error_code error;
    // Only a real folder may be the source: a file or a link to a folder is refused.
    if (!fs::is_directory(fs::symlink_status(from, error)))
        return false;
    // rename(2) replaces an empty folder and refuses a full one.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool OsDeleteFile(const std::string& path) {
    if (Refused())
        return false;
    std::error_code error;
    // fs::remove would also delete an empty folder, so folders are turned away first. A missing
    // file gives false, as nothing was removed.
    if (fs::is_directory(fs::symlink_status(path, error)))
        return false;
    return fs::remove(path, error) && !error;
}

bool OsDeleteTree(const std::string& path) {
    if (Refused())
        return false;
    std::error_code error;
    // remove_all removes symbolic links themselves and never descends through them.
    fs::remove_all(path, error);
    // A path that was already missing counts as success, unlike in OsDeleteFile.
    return !error;
}

bool OsRemoveDirectory(const std::string& path) {
    // rmdir refuses a folder that still has entries, so contents are never deleted here.
    return !Refused() && OsGetPathKind(path) == OsPathKind::Directory && rmdir(WithoutTrailingSeparators(path).c_str()) == 0;
}

int64_t OsFreeBytes(const std::string& path) {
    std::error_code error;
    const fs::space_info space = fs::space(path, error);
    if (error)
        return -1;
    // available is the space an unprivileged process may use, which can be less than the free
    // total; -1 means unknown.
    return int64_t(space.available);
}

std::string OsMountPoint(const std::string& path) {
    std::error_code error;
    fs::path current = fs::weakly_canonical(path, error);
    if (error || current.empty())
        return "/";
    struct stat info;
    if (stat(current.c_str(), &info) != 0)
        return "/";
    const dev_t device = info.st_dev;
    // Climbs while the parent is on the same device: if /mnt/disk/a shares a device with /mnt/disk
    // but not with /mnt, the answer is /mnt/disk. The root is its own parent, which ends the loop.
    while (current.has_parent_path() && current.parent_path() != current) {
        struct stat parent;
        if (stat(current.parent_path().c_str(), &parent) != 0 || parent.st_dev != device)
            break;
        current = current.parent_path();
    }
    return current.string();
}

bool OsReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so ferror tells them apart; after an error,
    // bytes keeps what was read.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool OsWriteFile(const std::string& path, const void* bytes, size_t size, bool commit) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Size 0 skips the write, leaving an emptied file, since opening with "wb" has already cut the
    // old contents.
    bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    if (commit)
        ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && ok;
    // fclose stands before ok so that the file is closed even after a failed write, and its own
    // failure to flush is reported too.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
