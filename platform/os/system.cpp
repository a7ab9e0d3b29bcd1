#include "platform/os/system.h"

#include <signal.h>

#include <cerrno>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An environment value usable as a folder: absolute (a relative one would put
// the user's files wherever the program was started) and of a sane length.
std::string FolderFromEnv(const char* name) {
    const std::string value = OsGetEnv(name);
    if (value.empty() || value[0] != '/' || value.size() > kOsMaxFolderLength)
        return std::string();
    return WithoutTrailingSeparator(value);
}

// The known folder: $xdgName, else $HOME + below; "" when neither is usable.
std::string KnownFolder(const char* xdgName, const char* below) {
    const std::string xdg = FolderFromEnv(xdgName);
    if (!xdg.empty())
        return xdg;
    const std::string home = FolderFromEnv("HOME");
    if (home.empty())
        return std::string();
    return (home == "/" ? std::string() : home) + below;
}

bool HasDisplay() {
    return !OsGetEnv("DISPLAY").empty() || !OsGetEnv("WAYLAND_DISPLAY").empty();
}

}  // namespace

int OsProcessId() { return int(getpid()); }

bool OsProcessRunning(int id) { return id > 0 && (kill(pid_t(id), 0) == 0 || errno == EPERM); }

std::string OsGetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool OsIsHeadless() { return OsGetEnv("KELTO_HEADLESS") == "1"; }

std::string OsDocumentsFolder() { return KnownFolder("XDG_DOCUMENTS_DIR", "/Documents"); }

std::string OsLocalAppDataFolder() { return KnownFolder("XDG_DATA_HOME", "/.local/share"); }

void OsMessageBox(const std::string& title, const std::string& text, OsMessageIcon icon) {
    const uint32_t kind = icon == OsMessageIcon::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    if (!OsIsHeadless() && HasDisplay() && SDL_ShowSimpleMessageBox(kind, title.c_str(), text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

bool OsOpenExternal(const std::string& target) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string OsExecutableFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = 0;
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
}

bool OsSetWorkingFolder(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

void OsExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
