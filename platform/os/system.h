#pragma once
#include <cstddef>
#include <string>

// Process-level services: known folders, message box, environment, exit.

// Longest known folder taken from the environment, in bytes; the engine's
// paths below it must stay within 1023 characters.
constexpr size_t kOsMaxFolderLength = 512;

// $XDG_DOCUMENTS_DIR, else $HOME/Documents; $XDG_DATA_HOME, else
// $HOME/.local/share. Values that are not absolute paths (or are longer than
// kOsMaxFolderLength) are passed over; "" when there is no usable folder at
// all, so that nothing is written relative to the working folder. Never ends
// with a separator.
std::string OsDocumentsFolder();
std::string OsLocalAppDataFolder();

// The value of an environment variable, or "" when unset.
std::string OsGetEnv(const char* name);
// True when KELTO_HEADLESS=1: null devices, no window, no dialog that blocks.
bool OsIsHeadless();
// True when a display server is named (X11 or Wayland): a window or a dialog may open.
bool OsHasDisplay();

// The icon of a message box: the exclamation mark (a warning) or the error sign.
enum class OsMessageIcon { Warning, Error };

// Shows a modal message where a display exists; otherwise (and always when
// headless) writes "title: text" as one line on standard error.
void OsMessageBox(const std::string& title, const std::string& text, OsMessageIcon icon = OsMessageIcon::Error);

// Opens a folder or page with the desktop's handler without waiting for it
// (a handler may keep a browser in the foreground): answers an id whose
// outcome OsPollExternal tells later, or 0 when no handler could be run.
int OsOpenExternal(const std::string& target);
enum class OsExternalState { Running, Opened, Failed };
// Never waits. Opened or Failed once the handler ended (with 0, or
// otherwise); the id is then forgotten and reads Failed, as an unknown one does.
OsExternalState OsPollExternal(int id);

// The folder that holds the running executable, or "" when unknown.
std::string OsExecutableFolder();
// Makes the folder the working folder; false when it cannot.
bool OsSetWorkingFolder(const std::string& folder);

// This process's id, and whether a process of that id runs (one of another
// user counts as running).
int OsProcessId();
bool OsProcessRunning(int id);

// From here on SIGTERM, SIGINT and SIGHUP (a log-out, `kill`) only ask the
// program to end, as closing its window does, so that it ends in order.
void OsCatchTermination();
// True once one of them came.
bool OsTerminationAsked();

// Ends the process with the code after flushing standard streams.
[[noreturn]] void OsExitProcess(int code);
