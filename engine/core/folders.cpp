/*
 * Turns file names into full paths below two stored folders, which SetEngineFolders must fill
 * first; the runtime folder of a process is derived from the data folder and the process id.
 */
#include "engine/core/folders.h"

#include "platform/os/files.h"
#include "platform/os/system.h"

namespace {

std::string g_userFolder;  // empty until engine start-up
std::string g_dataFolder;

// With an empty folder "log.txt" becomes "/log.txt", so LogMessage tests UserFolder() before
// asking for a path.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + "/" + OsDiskPath(name);
}

}  // namespace

void SetEngineFolders(const std::string& userFolder, const std::string& dataFolder) {
    g_userFolder = userFolder;
    g_dataFolder = dataFolder;
}

const std::string& UserFolder() { return g_userFolder; }
const std::string& DataFolder() { return g_dataFolder; }

std::string UserFilePath(const std::string& name) { return InFolder(g_userFolder, name); }
std::string DataFilePath(const std::string& name) { return InFolder(g_dataFolder, name); }

std::string ProcessRuntimeFolder(bool create) {
    if (g_dataFolder.empty())
        return std::string();
    const std::string shared = g_dataFolder + "/" + kRuntimeFolderName + "/";
    const std::string own = shared + std::to_string(OsProcessId()) + "/";
    // The shared folder comes first because the process's own lies inside it: data folder "/d" and
    // process id 4120 give "/d/GameRuntime/4120/". Without create the path is answered unchecked.
    if (create && (OsCreateDirectory(shared) == OsCreateResult::Failed ||
                   OsCreateDirectory(own) == OsCreateResult::Failed))
        return std::string();
    return own;
}

std::string ProcessRuntimeFilePath(const std::string& name) {
    const std::string folder = ProcessRuntimeFolder(true);
    // Without its folder a file lands where nothing can be written.
    return folder.empty() ? InFolder(g_dataFolder, name) : folder + OsDiskPath(name);
}
