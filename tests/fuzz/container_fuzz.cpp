// Reads arbitrary bytes as a resource container and as a container file. Any
// crash, sanitizer report or file written outside the destination is a find.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/core/container.h"
#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/resource_container.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

struct Workspace {
    FuzzFolder folder{"kelto-fuzz"};
    std::string root;         // fresh folder of this run
    std::string destination;  // unpacking target, two levels down so ".." lands in view
    CContainer* container;    // one reader for the run, as the game has

    Workspace() {
        root = folder.path.empty() ? "/tmp" : folder.path;
        OsCreateDirectories(root + "/data");
        OsCreateDirectories(root + "/work");
        OsCreateDirectories(root + "/a/b");
        destination = root + "/a/b/out/";
        SetEngineFolders(root, root + "/data");
        container = new CContainer(root + "/work");
    }
    ~Workspace() { delete container; }
};

Workspace& Space() {
    static Workspace space;
    return space;
}

// Names below a folder, without descending.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

void CheckNothingOutside(const Workspace& space) {
    const std::set<std::string> rootNames = NamesIn(space.root);
    for (const std::string& name : rootNames)
        if (name != "data" && name != "work" && name != "a" && name != "log.txt" && name.rfind("in", 0) != 0)
            __builtin_trap();
    if (NamesIn(space.root + "/a") != std::set<std::string>{"b"})
        __builtin_trap();
    const std::set<std::string> inB = NamesIn(space.root + "/a/b");
    if (!inB.empty() && inB != std::set<std::string>{"out"})
        __builtin_trap();
}

void ReadAsContainerFile(Workspace& space, const std::string& path) {
    CContainer& container = *space.container;
    container.ReadContainer(path, "Sequence.seq");
    container.ReadContainer(path, "levels\\one.lvl");
    container.UnpackToFolder(path, space.destination);
    CheckNothingOutside(space);
    OsDeleteTree(space.destination);
    container.DeleteParts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Workspace& space = Space();
    static uint64_t run = 0;
    // A fresh name each run: the readers' caches must not answer for a file
    // they saw before.
    const std::string path = space.root + "/in" + std::to_string(run++) + ".rcf";
    if (!OsWriteFile(path, data, size))
        return 0;

    SetResourceContainerName(path);
    for (const char* name : {"textures\\a.tga", "SOUNDS\\B.WAV", "c.txt", "missing"}) {
        std::string numbered;
        ExtractResourceFile(name, &numbered);
        DeleteExtractedFile(&numbered);
        ExtractResourceFile(name);
        DeleteExtractedFile();
    }

    ReadAsContainerFile(space, path);
    OsDeleteFile(path);

    // Again with a checksum that fits, so mutated indexes get past it.
    std::vector<uint8_t> sealed(data, data + size);
    const uint32_t crc = [&] {
        CCrc32 c;
        c.Update(sealed.data(), sealed.size());
        return c.GetValue();
    }();
    for (int i = 0; i < 4; ++i)
        sealed.push_back(uint8_t(crc >> (8 * i)));
    const std::string sealedPath = space.root + "/in" + std::to_string(run++) + ".rcf";
    if (OsWriteFile(sealedPath, sealed.data(), sealed.size()))
        ReadAsContainerFile(space, sealedPath);
    OsDeleteFile(sealedPath);

    ClearLogFile();
    return 0;
}
