#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "platform/os/sync.h"

namespace {

OsMutex* LogMutex() {
    // Opens the engine's "LogMutex" by name, so early lines are ordered too.
    static OsMutex* mutex = OsCreateMutex("LogMutex");
    return mutex;
}

}  // namespace

void LogMessage(const char* text) {
    OsMutexLock lock(LogMutex());
    const std::string path = UserFilePath("log.txt");
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", text ? text : "");
    std::fclose(file);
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
    OsDeleteFile(UserFilePath("log.txt"));
}
