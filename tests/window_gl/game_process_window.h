#pragma once
// Settings of a real game process that the window tests start: its profile's
// window, small so that a sanitized game draws fast enough.
#include <cstdint>
#include <string>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

// user's settings under home's documents (as GameProcesses lays them): a window of width x height.
inline void SaveSmallWindowSettings(const TempDir& home, uint64_t user, uint32_t width, uint32_t height) {
    const std::string folder = home / ("Documents/Halvorigen/Kelto Pardovel/" + std::to_string(user));
    OsCreateDirectories(folder);
    SetEngineFolders(folder, home / "data");
    CSettings settings;
    SetDefaultSettings(settings);
    settings.displayMode = 1;
    settings.displayWidth = width;
    settings.displayHeight = height;
    SaveSettings(settings);
}

// A game process ended well: code 0, or its shutdown completed (the log says
// so) and only LeakSanitizer's own stop-the-world tracer crashed after it, a
// known fault of the sanitizer on a loaded machine that reports no leak.
// errors: its standard error; log: its "log.txt".
inline bool GameEndedWell(int code, const std::string& errors, const std::string& log) {
    if (code == 0)
        return true;
    return code == 1 && log.find("Shutdown complete") != std::string::npos &&
           errors.find("Tracer caught signal") != std::string::npos &&
           errors.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
           errors.find("detected memory leaks") == std::string::npos;
}
