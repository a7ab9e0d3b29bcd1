#include "platform/os/user_file.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <set>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<OsSaveFault> g_saveFault{nullptr};
std::atomic<void*> g_saveFaultContext{nullptr};
std::atomic<uint32_t> g_saveCounter{0};  // tail of temporary names

// 0 to go on, else the errno the step fails with.
int Fault(OsSaveStep step) {
    const OsSaveFault fault = g_saveFault.load();
    return fault ? fault(step, g_saveFaultContext.load()) : 0;
}

std::string Reason(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads up to limit bytes of an open file; -1 on a read error.
int64_t ReadUpTo(int fd, uint8_t* into, size_t limit) {
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(fd, into + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return int64_t(got);
}

// True when the target is a regular file holding exactly these bytes.
bool HoldsAlready(const std::string& path, const void* bytes, size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) == size;
    if (same && size > 0) {
        std::vector<uint8_t> old(size + 1);
        same = ReadUpTo(fd, old.data(), size + 1) == int64_t(size) && std::memcmp(old.data(), bytes, size) == 0;
    }
    close(fd);
    return same;
}

// Digits from text[begin] up to end, as a number; -1 when empty, not all
// digits or too long.
int64_t DigitsValue(const std::string& text, size_t begin, size_t end) {
    if (begin >= end || end - begin > 18)
        return -1;
    int64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The process id of a temporary name "<name>.tmp.<pid>.<n>", or -1.
int64_t TemporaryOwner(const std::string& name) {
    const size_t last = name.rfind('.');
    if (last == std::string::npos || last == 0 || DigitsValue(name, last + 1, name.size()) < 0)
        return -1;
    const size_t pidDot = name.rfind('.', last - 1);
    static constexpr char kTag[] = ".tmp";
    constexpr size_t kTagLength = sizeof kTag - 1;
    if (pidDot == std::string::npos || pidDot <= kTagLength ||
        name.compare(pidDot - kTagLength, kTagLength, kTag) != 0)
        return -1;
    return DigitsValue(name, pidDot + 1, last);
}

// A save killed between making its temporary file and the rename leaves that
// file behind. The first save of a process into a folder removes those of
// processes that no longer run; a live saver's file is left alone.
void RemoveKilledTemporaries(const std::string& folder) {
    static std::mutex swept;
    static std::set<std::string> folders;
    {
        const std::lock_guard<std::mutex> lock(swept);
        if (!folders.insert(folder).second)
            return;
    }
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const int64_t owner = TemporaryOwner(name);
        if (owner <= 0 || owner > INT32_MAX || pid_t(owner) == self)
            continue;
        if (kill(pid_t(owner), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info;
        if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(dirfd(listing), name.c_str(), 0);
    }
    closedir(listing);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size, std::string& error) {
    size_t done = 0;
    while (done < size) {
        if (const int fault = Fault(OsSaveStep::Write)) {
            error = Reason("write", fault);
            return false;
        }
        const size_t want = size - done < kOsSaveChunkBytes ? size - done : kOsSaveChunkBytes;
        const ssize_t n = write(fd, bytes + done, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = Reason("write", errno);
            return false;
        }
        if (n == 0) {
            error = Reason("write", ENOSPC);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Fills the open temporary file; false with the reason on a failure.
using FillTemporary = std::function<bool(int fd, std::string& reason)>;

// The one save: a temporary file beside the target, filled, synced and
// renamed over it, then the folder synced.
OsSaveResult SaveThroughTemporary(const std::string& path, const FillTemporary& fill, std::string* error,
                                  OsSaveMode mode) {
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return OsSaveResult::Failed;
    };
    std::string temporary;
    int fd = -1;
    if (const int fault = Fault(OsSaveStep::Create))
        return fail(Reason("create", fault));
    // Beside the target, so that the rename stays on one volume; the process
    // id and a counter keep two savers of the same file apart. A name left by
    // a killed process is passed over.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(g_saveCounter++);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(Reason("create", errno));
    }
    if (fd < 0)
        return fail(Reason("create", EEXIST));

    std::string reason;
    bool ok = fill(fd, reason);
    if (ok) {
        int e = Fault(OsSaveStep::Sync);
        if (!e && fsync(fd) != 0)
            e = errno;
        if (e) {
            reason = Reason("sync", e);
            ok = false;
        }
    }
    int closeError = Fault(OsSaveStep::Close);
    if (close(fd) != 0 && !closeError)
        closeError = errno;
    if (ok && closeError) {
        reason = Reason("close", closeError);
        ok = false;
    }
    bool existed = false;
    if (ok) {
        int e = Fault(OsSaveStep::Rename);
        if (!e && mode == OsSaveMode::Replace && rename(temporary.c_str(), path.c_str()) != 0)
            e = errno;
        // A link fails on an existing target, where a rename would replace it.
        if (!e && mode == OsSaveMode::CreateOnly && link(temporary.c_str(), path.c_str()) != 0)
            e = errno;
        existed = e == EEXIST && mode == OsSaveMode::CreateOnly;
        if (e && !existed) {
            reason = Reason("rename", e);
            ok = false;
        }
        if (mode == OsSaveMode::CreateOnly)
            unlink(temporary.c_str());
    }
    if (existed)
        return OsSaveResult::Unchanged;
    if (!ok) {
        unlink(temporary.c_str());
        return fail(reason);
    }
    // The rename lasts only once the folder is on disk too. The new bytes are
    // in place either way, so a failure here is reported and the save stands.
    int e = Fault(OsSaveStep::SyncFolder);
    if (!e) {
        const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || fsync(folder) != 0)
            e = errno;
        if (folder >= 0)
            close(folder);
    }
    if (e && error)
        *error = Reason("sync folder", e);
    return OsSaveResult::Written;
}

}  // namespace

OsSaveResult OsSaveFile(const std::string& path, const void* bytes, size_t size, std::string* error,
                        OsSaveMode mode) {
    if (size > 0 && !bytes) {
        if (error)
            *error = "no bytes";
        return OsSaveResult::Failed;
    }
    RemoveKilledTemporaries(FolderOf(path));
    if (mode == OsSaveMode::CreateOnly ? access(path.c_str(), F_OK) == 0 : HoldsAlready(path, bytes, size))
        return OsSaveResult::Unchanged;
    return SaveThroughTemporary(
        path,
        [bytes, size](int fd, std::string& reason) {
            return WriteAll(fd, static_cast<const uint8_t*>(bytes), size, reason);
        },
        error, mode);
}

OsSaveResult OsSaveStream(const std::string& path, const OsSaveSource& source, std::string* error) {
    RemoveKilledTemporaries(FolderOf(path));
    return SaveThroughTemporary(
        path,
        [&source](int fd, std::string& reason) {
            std::vector<uint8_t> chunk(kOsSaveChunkBytes);
            for (;;) {
                const int64_t got = source(chunk.data(), chunk.size(), reason);
                if (got < 0)
                    return false;
                if (got == 0)
                    return true;
                if (!WriteAll(fd, chunk.data(), size_t(got), reason))
                    return false;
            }
        },
        error, OsSaveMode::Replace);
}

OsReadResult OsReadUserFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? OsReadResult::Missing : OsReadResult::Failed;
    struct stat info;
    OsReadResult result = OsReadResult::Ok;
    if (fstat(fd, &info) != 0)
        result = OsReadResult::Failed;
    else if (!S_ISREG(info.st_mode))
        result = OsReadResult::NotRegular;
    else if (uint64_t(info.st_size) > maxBytes)
        result = OsReadResult::TooLarge;
    if (result == OsReadResult::Ok) {
        bytes.reserve(size_t(info.st_size));
        // The size is checked again as the bytes come: the file may grow.
        uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = OsReadResult::Failed;
                break;
            }
            if (n == 0)
                break;
            if (size_t(n) > maxBytes - bytes.size()) {
                result = OsReadResult::TooLarge;
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    close(fd);
    if (result != OsReadResult::Ok)
        bytes.clear();
    return result;
}

const char* OsReadResultText(OsReadResult result) {
    switch (result) {
    case OsReadResult::Ok: return "";
    case OsReadResult::Missing: return "missing";
    case OsReadResult::NotRegular: return "not a regular file";
    case OsReadResult::TooLarge: return "too large";
    case OsReadResult::Failed: return "unreadable";
    }
    return "unreadable";
}

int OsSaveFaultAt(OsSaveStep step) { return Fault(step); }

void OsSetSaveFault(OsSaveFault fault, void* context) {
    g_saveFaultContext.store(context);
    g_saveFault.store(fault);
}
