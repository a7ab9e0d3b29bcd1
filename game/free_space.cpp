/*
 * Judges whether a folder's volume has room for the game and, when it has not, tells both the log
 * and the user.
 */
#include "game/free_space.h"

#include <cstdio>

#include "engine/core/log.h"
#include "platform/os/files.h"
#include "platform/os/system.h"

// An unreadable size arrives as -1 and fails this comparison, so it counts as too little space.
bool IsEnoughFreeSpace(int64_t freeBytes) { return freeBytes >= kRequiredFreeBytes; }

bool CheckFreeSpace(const std::string& folder, int64_t freeBytes) {
    if (IsEnoughFreeSpace(freeBytes))
        return true;
    // A volume here has no drive letter; its mount point names it.
    const std::string partition = OsMountPoint(folder);
    LogMessagef("Not enough free disk space on partition %s", partition.c_str());
    char text[1280];
    // 262144000 / 1048576 = 250, the figure shown; an overlong mount point is cut to fit.
    std::snprintf(text, sizeof text,
                  "Not enough free disk space on partition %s. Please ensure at least %lu MB are available and "
                  "restart Kelto Pardovel manually.",
                  partition.c_str(), 250ul);
    OsMessageBox("Error", text, OsMessageIcon::Warning);
    return false;
}
