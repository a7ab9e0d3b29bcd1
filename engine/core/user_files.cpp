#include "engine/core/user_files.h"

#include <cstdio>

#include "engine/core/log.h"
#include "platform/os/user_file.h"

bool SaveUserFile(const std::string& path, const void* bytes, size_t size) {
    std::string error;
    const OsSaveResult result = OsSaveFile(path, bytes, size, &error);
    if (result == OsSaveResult::Failed) {
        LogMessagef("Could not save %s: %s", path.c_str(), error.c_str());
        return false;
    }
    // Written, but the folder could not be synced: the save stands, the risk is told.
    if (!error.empty())
        LogMessagef("Saved %s, but %s", path.c_str(), error.c_str());
    return true;
}

bool KeepFileAside(const std::string& path, const std::string& reason) {
    const std::string aside = path + ".bad";
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        LogMessagef("%s is %s and could not be kept aside; it is left as it is", path.c_str(), reason.c_str());
        return false;
    }
    LogMessagef("%s is %s; kept as %s", path.c_str(), reason.c_str(), aside.c_str());
    return true;
}
