#include "engine/core/folders.h"

#include "platform/os/files.h"

namespace {

std::string g_userFolder;  // empty until engine start-up
std::string g_dataFolder;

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
