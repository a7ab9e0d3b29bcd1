#include "platform/os/file_aside.h"

#include "platform/os/files.h"

bool OsKeepFileAside(const std::string& path, std::string& aside) {
    // An older kept file is the user's too: the next free name is taken.
    for (int32_t n = 1; n <= kOsMaxFilesKeptAside; ++n) {
        aside = n == 1 ? path + ".bad" : path + ".bad." + std::to_string(n);
        if (OsMoveFile(path, aside))
            return true;
        if (!OsFileExists(aside) && !OsDirectoryExists(aside))
            break;
    }
    aside.clear();
    return false;
}
