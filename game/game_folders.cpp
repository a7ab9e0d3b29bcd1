/*
 * Builds the paths of game files from two roots, the user folder and the data folder, and picks
 * the played container from disk. Only the runtime folder and its WSL subfolder are created here;
 * the other functions just join names, so their path may not exist.
 */
#include "game/game_folders.h"

#include <algorithm>

#include "engine/core/folders.h"
#include "platform/os/files.h"

namespace game_folders {

std::string ModdingFolder() { return UserFilePath("Modding"); }

std::string RuntimeFolder(bool create) {
    const std::string folder = DataFilePath("GameRuntime");
    if (create && !OsDirectoryExists(folder))
        OsCreateDirectory(folder);
    return folder;
}

std::string SequenceFilePath(const std::string& name) {
    return OsJoinPath(OsJoinPath(ModdingFolder(), name), "Sequence.seq");
}

std::string FindWorkshopCopy() {
    // Passing true creates the parent before WSL is created in it.
    const std::string folder = OsJoinPath(RuntimeFolder(true), "WSL");
    if (!OsDirectoryExists(folder))
        OsCreateDirectory(folder);
    for (const OsFoundFile& found : OsFindFiles(OsJoinPath(folder, "*.rcf"))) {
        // The cast matters where char is signed: byte 0xC3 would read as -61 and pass the test.
        const bool ascii = std::all_of(found.name.begin(), found.name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 128; });
        if (ascii && !found.isDirectory)
            return OsJoinPath(folder, found.name);
    }
    return std::string();
}

std::string ClipboardFilePath() { return DataFilePath("ppc.bin"); }

}  // namespace game_folders
