#include "platform/os/file_lock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os/file_aside.h"

namespace {

int64_t FileLockNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool OsFileLock::Lock(const std::string& path, uint32_t waitMs, std::string* error) {
    Unlock();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A folder or a link in the lock file's place holds nothing a lock needs,
    // and would stop every change it guards: it is kept aside, never followed.
    if (fd < 0 && (errno == EISDIR || errno == ELOOP)) {
        std::string aside;
        if (OsKeepFileAside(path, aside))
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        else
            errno = EISDIR;
    }
    // A folder others made read-only still lets this one wait its turn to read.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    // Polled rather than blocking, so that a holder that hangs costs a bounded wait.
    const int64_t deadline = FileLockNowMs() + waitMs;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            descriptor = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            if (error)
                *error = path + " cannot be locked: " + std::strerror(errno);
            break;
        }
        if (FileLockNowMs() >= deadline) {
            if (error)
                *error = path + " stayed locked by another process";
            break;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return false;
}

void OsFileLock::Unlock() {
    if (descriptor < 0)
        return;
    flock(descriptor, LOCK_UN);
    close(descriptor);
    descriptor = -1;
}
