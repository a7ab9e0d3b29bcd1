#include "engine/core/user_files.h"

#include <cstdio>

#include "engine/core/log.h"
#include "platform/os/file_aside.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

bool ReportSave(const std::string& path, OsSaveResult result, const std::string& error) {
    if (result == OsSaveResult::Failed) {
        LogMessagef("Could not save %s: %s", path.c_str(), error.c_str());
        return false;
    }
    // Written, but the folder could not be synced: the save stands, the risk is told.
    if (!error.empty())
        LogMessagef("Saved %s, but %s", path.c_str(), error.c_str());
    return true;
}

}  // namespace

bool SaveUserFile(const std::string& path, const void* bytes, size_t size) {
    std::string error;
    const OsSaveResult result = OsSaveFile(path, bytes, size, &error);
    return ReportSave(path, result, error);
}

bool SaveUserFileFrom(const std::string& path, const std::string& sourcePath) {
    FILE* source = std::fopen(sourcePath.c_str(), "rb");
    if (!source) {
        LogMessagef("Could not save %s: %s cannot be read", path.c_str(), sourcePath.c_str());
        return false;
    }
    std::string error;
    const OsSaveResult result = OsSaveStream(
        path,
        [source](uint8_t* into, size_t room, std::string& reason) -> int64_t {
            const size_t got = std::fread(into, 1, room, source);
            if (got == 0 && std::ferror(source)) {
                reason = "the work file could not be read";
                return -1;
            }
            return int64_t(got);
        },
        &error);
    std::fclose(source);
    return ReportSave(path, result, error);
}

bool KeepFileAside(const std::string& path, const std::string& reason) {
    std::string aside;
    if (OsKeepFileAside(path, aside)) {
        LogMessagef("%s is %s; kept as %s", path.c_str(), reason.c_str(), aside.c_str());
        return true;
    }
    LogMessagef("%s is %s and could not be kept aside; it is left as it is", path.c_str(), reason.c_str());
    return false;
}
