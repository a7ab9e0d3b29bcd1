#include "engine/core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "platform/os/sync.h"

namespace {

OsMutex* LogMutex() {
    // Opens the engine's "LogMutex" by name, so early lines are ordered too.
    static OsMutex* mutex = OsCreateMutex("LogMutex");
    return mutex;
}

// The open log, guarded by "LogMutex". Kept open between lines; reopened when
// the user folder changes or the file was deleted under it.
struct LogFile {
    int fd = -1;        // -1 when closed
    std::string path;   // what fd was opened as
};

LogFile g_log;

void CloseLog() {
    if (g_log.fd >= 0)
        close(g_log.fd);
    g_log.fd = -1;
    g_log.path.clear();
}

// The descriptor to write the next line to; -1 when the file cannot be opened.
int OpenLog(const std::string& path) {
    if (g_log.fd >= 0 && g_log.path == path) {
        struct stat info;
        // A log deleted by someone else gets a fresh file, as an append by name would.
        if (fstat(g_log.fd, &info) == 0 && info.st_nlink > 0)
            return g_log.fd;
    }
    CloseLog();
    g_log.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (g_log.fd >= 0)
        g_log.path = path;
    return g_log.fd;
}

// One write call for the whole line, so that it lands whole in the kernel
// even when the process dies right after.
void WriteLine(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

}  // namespace

void LogMessage(const char* text) {
    std::string line = text ? text : "";
    line += '\n';
    OsMutexLock lock(LogMutex());
    // No user folder: nothing may be written anywhere, so the line goes to
    // standard error.
    if (UserFolder().empty()) {
        CloseLog();
        WriteLine(STDERR_FILENO, line);
        return;
    }
    const int fd = OpenLog(UserFilePath("log.txt"));
    if (fd >= 0)
        WriteLine(fd, line);
}

void LogMessagef(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogMessage(line);
}

void ClearLogFile() {
    OsMutexLock lock(LogMutex());
    CloseLog();
    if (!UserFolder().empty())
        OsDeleteFile(UserFilePath("log.txt"));
}
