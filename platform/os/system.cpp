/*
 * Gives the program its process-level services on Linux: folders from the environment, message
 * boxes, termination signals and the desktop's opener. Environment reads go through OsGetEnv, and
 * unusable folders come back as empty strings. Termination is a flag set by a signal handler and
 * polled by the program. External openers are child processes kept in a table under
 * g_openersMutex: OsOpenExternal adds one, and both it and OsPollExternal collect those that have
 * ended.
 */
#include "platform/os/system.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <map>
#include <mutex>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string WithoutTrailingSeparator(std::string path) {
    // The size test keeps the root "/" whole; "/data//" becomes "/data".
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
    // A home of "/" is dropped here, giving "/Documents" and not "//Documents".
    return (home == "/" ? std::string() : home) + below;
}

}  // namespace

int OsProcessId() { return int(getpid()); }

bool OsHasDisplay() { return !OsGetEnv("DISPLAY").empty() || !OsGetEnv("WAYLAND_DISPLAY").empty(); }

namespace {

volatile sig_atomic_t g_terminationAsked = 0;

// Does no more than store a flag, as little else is allowed inside a signal handler.
void AskTermination(int) { g_terminationAsked = 1; }

}  // namespace

void OsCatchTermination() {
    // No restart flag is set, so a blocking system call may end with EINTR when one of these
    // signals arrives.
    struct sigaction asking {};
    asking.sa_handler = AskTermination;
    sigemptyset(&asking.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &asking, nullptr);
}

bool OsTerminationAsked() { return g_terminationAsked != 0; }

// Signal 0 only tests for existence. Zero and negative ids would address process groups, hence the
// first test.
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
    if (!OsIsHeadless() && OsHasDisplay() && SDL_ShowSimpleMessageBox(kind, title.c_str(), text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

namespace {

// Openers started and not yet answered for; reaped as they end.
std::mutex g_openersMutex;
std::map<int, OsExternalState> g_openers;

OsExternalState StateOfEnded(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OsExternalState::Opened : OsExternalState::Failed;
}

// Takes the status of every opener that has ended, without waiting.
void ReapOpeners() {
    // The caller holds g_openersMutex. Openers are waited for by id, so the program's other
    // children keep their statuses; waitpid answers 0 for one still running, which stays as it is.
    for (auto& [id, state] : g_openers) {
        if (state != OsExternalState::Running)
            continue;
        int status = 0;
        const pid_t ended = waitpid(pid_t(id), &status, WNOHANG);
        if (ended == pid_t(id))
            state = StateOfEnded(status);
        else if (ended < 0)
            state = OsExternalState::Failed;
    }
}

}  // namespace

int OsOpenExternal(const std::string& target) {
    // The child tells through this pipe, closed by a successful exec, whether the opener ran.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 0;
    const std::lock_guard<std::mutex> hold(g_openersMutex);
    ReapOpeners();
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return 0;
    }
    if (child == 0) {
        // Its own session: the page or folder outlives neither the game's signals nor its waits.
        setsid();
        execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
        const int error = errno;
        ssize_t written = write(pipeEnds[1], &error, sizeof error);
        (void)written;
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    // The parent's copy of the write end must go first, or the read would never see the end of the
    // pipe. Zero bytes then mean that exec succeeded; an error number means that it failed.
    close(pipeEnds[1]);
    int error = 0;
    ssize_t got;
    do
        got = read(pipeEnds[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(pipeEnds[0]);
    if (got > 0) {
        int status = 0;
        waitpid(child, &status, 0);  // it has exited already
        return 0;
    }
    g_openers[int(child)] = OsExternalState::Running;
    return int(child);
}

OsExternalState OsPollExternal(int id) {
    const std::lock_guard<std::mutex> hold(g_openersMutex);
    ReapOpeners();
    const auto found = g_openers.find(id);
    if (found == g_openers.end())
        return OsExternalState::Failed;
    const OsExternalState state = found->second;
    if (state != OsExternalState::Running)
        g_openers.erase(found);
    return state;
}

std::string OsExecutableFolder() {
    char path[4096];
    // readlink adds no terminating zero, so one byte is kept for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = 0;
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    // "/opt/app/run" gives "/opt/app"; "/run" gives "/", as cutting at 0 would leave nothing.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
}

bool OsSetWorkingFolder(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

void OsExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Runs exit handlers and static destructors, unlike the _exit in the opener's child.
    std::exit(code);
}
