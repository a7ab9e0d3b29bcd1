/*
 * Gathers a source tree into one resource container in three passes: loose files, sequence folders
 * packed as containers of their own, then generated files. All three feed the same writer, and the
 * first entry refused ends the build. The output is written only after every entry has been
 * accepted. Files and folders are sorted before they are added, because directory listings come in
 * no set order.
 */
#include "tools/databuild/data_set.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/resource_container.h"
#include "engine/core/text.h"
#include "platform/os/files.h"
#include "tools/databuild/generated.h"

namespace fs = std::filesystem;

namespace {

// Each name serves both as a top folder of the source and as the prefix of the packed entries'
// names.
const char* const kContainerFolders[] = {"LevelCollections", "LevelTemplates"};
constexpr const char* kLevelsFolder = "levels";
constexpr const char* kTemplatesFolder = "templates";

bool IsContainerFolder(const std::string& name) {
    return std::find_if(std::begin(kContainerFolders), std::end(kContainerFolders),
                        [&name](const char* folder) { return name == folder; }) != std::end(kContainerFolders);
}

// Entry name of a path relative to a folder: stored narrow, with "\".
std::string EntryName(const fs::path& relative) {
    // generic_string separates with '/' on every platform, so one replacement is enough.
    std::string name = ToNarrow(relative.generic_string());
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Regular files below a folder, relative to it, in a fixed order so that the
// container comes out the same on every machine.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error code keeps the walk from throwing: a folder that cannot be opened gives an empty
    // list, which PackFolderAsContainer treats as a failure.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), folder));
    std::sort(files.begin(), files.end());
    return files;
}

bool PackFolderAsContainer(const fs::path& folder, const std::string& outputPath, const std::string& workFolder) {
    CContainer container(workFolder);
    const std::vector<fs::path> files = FilesBelow(folder);
    for (const fs::path& file : files) {
        const std::string name = EntryName(file);
        // Both container calls report success as 1, so anything else counts as failure.
        if (container.AddFile(folder.string(), name.c_str()) != 1) {
            std::fprintf(stderr, "databuild: cannot pack %s into %s\n", name.c_str(), outputPath.c_str());
            return false;
        }
    }
    // An empty folder is an error too, so a sequence folder without files stops the whole build.
    if (files.empty() || container.WriteContainer(outputPath) != 1) {
        std::fprintf(stderr, "databuild: cannot write %s\n", outputPath.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool BuildDataSet(const std::string& sourceFolder, const std::string& outputPath, const std::string& workFolder) {
    const fs::path source(sourceFolder);
    if (!OsDirectoryExists(sourceFolder) || !OsCreateDirectories(workFolder)) {
        std::fprintf(stderr, "databuild: no source folder %s or work folder %s\n", sourceFolder.c_str(),
                     workFolder.c_str());
        return false;
    }
    CResourceContainerWriter writer;
    // The writer's call runs while the arguments are evaluated; this only reports a refusal and
    // passes the result on.
    auto add = [](const std::string& name, bool added) {
        if (!added)
            std::fprintf(stderr, "databuild: cannot add %s (unreadable, a bad or a repeated name)\n", name.c_str());
        return added;
    };

    for (const fs::path& file : FilesBelow(source)) {
        // For a file directly in the source folder, top is the file's own name.
        // "LevelCollections/a.txt" has two parts and is added as it is;
        // "LevelCollections/Foo/a.txt" has three and is left to the packing pass.
        const std::string top = file.begin()->string();
        // The level and template descriptions are compiled, never packed raw.
        if (file == "README.md" || top == kLevelsFolder || top == kTemplatesFolder)
            continue;
        // Sequence folders are packed whole below.
        if (IsContainerFolder(top) && std::distance(file.begin(), file.end()) > 2)
            continue;
        if (!add(EntryName(file), writer.AddFile(EntryName(file), (source / file).string())))
            return false;
    }

    for (const char* containerFolder : kContainerFolders) {
        std::error_code error;
        std::vector<fs::path> folders;
        for (fs::directory_iterator it(source / containerFolder, error), end; !error && it != end; it.increment(error))
            if (it->is_directory())
                folders.push_back(it->path());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& folder : folders) {
            // "LevelCollections/Foo" is packed to "Foo.rcf" in the work folder and stored as
            // "LevelCollections\Foo.rcf".
            const std::string packed = OsJoinPath(workFolder, folder.filename().string() + ".rcf");
            const std::string name = EntryName(fs::path(containerFolder) / (folder.filename().string() + ".rcf"));
            if (!PackFolderAsContainer(folder, packed, workFolder) || !add(name, writer.AddFile(name, packed)))
                return false;
            // The work file's name lacks the container folder, so equal names below both would
            // share one path; each is removed before the next is packed. This relies on AddFile
            // having read the file already.
            OsDeleteFile(packed);
        }
    }

    std::vector<GeneratedFile> generated =
        MakeGeneratedFiles((source / kLevelsFolder).string(), (source / kTemplatesFolder).string());
    // An empty list means a description failed to compile, with the reason already printed.
    if (generated.empty())
        return false;
    // Only the bytes are moved out, so the name is still there for the message.
    for (GeneratedFile& file : generated)
        if (!add(file.name, writer.AddEntry(file.name, std::move(file.bytes))))
            return false;

    if (!writer.Write(outputPath)) {
        std::fprintf(stderr, "databuild: cannot write %s\n", outputPath.c_str());
        return false;
    }
    std::printf("databuild: %d entries in %s\n", writer.GetCount(), outputPath.c_str());
    return true;
}
