// Arbitrary bytes as the container of an installed Workshop item, imported as
// the menu imports one: the installed sequence is scanned from it and, when
// its name may be a folder, unpacked. Nothing may land outside that folder,
// and in it only the package layout's files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/container.h"
#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/workshop_scan.h"
#include "game/game.h"
#include "menus/workshop_upload.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/store/offline/offline_store.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kImportUser = 1;
constexpr uint64_t kImportItem = 900001;

bool EndsWithText(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A file the import may have left: in the item's folder, a layout entry.
bool IsLayoutFile(const fs::path& relative) {
    const std::string name = relative.filename().string();
    auto parts = std::distance(relative.begin(), relative.end());
    if (parts == 1)
        return name == "Sequence.seq" || name == "WorkshopItem.txt";
    if (parts != 2)
        return false;
    const std::string level = relative.begin()->string();
    return name == level + ".lvl" || EndsWithText(name, ".txt");
}

struct ImportWorld {
    explicit ImportWorld(const std::string& root) {
        SetEngineFolders(root + "/user", root + "/data");
        install = root + "/install";
        OsCreateDirectories(install);
        world.SetItemState(kImportUser, kImportItem, kStoreItemSubscribed | kStoreItemInstalled, install);
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game.container = reader.get();
        g_NetInterface = &net;
        net.StartupNetwork(false);
    }
    std::string install;
    OfflineStoreWorld world;
    OfflineStore store{world, kImportUser, "fuzz"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    std::unique_ptr<CContainer> reader;
    CGame game{CGame::Shell{}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("kelto-workshop-import-fuzz");
    static ImportWorld* world = new ImportWorld(folder.path);
    std::error_code error;
    fs::remove_all(folder.path + "/user", error);
    const std::string container = world->install + "/Cave.rcf";
    OsWriteFile(container, data, size);

    CLevelCollection* sequence = ScanWorkshopCollections(0, 0);
    if (sequence) {
        const std::string name = sequence->GetDisplayName();
        ImportWorkshopPackage(*world->reader, container, name, sequence->GetWorkshopItemId());
        delete sequence;
    }
    world->reader->DeleteParts();

    // Only the user's modding folder may have gained files, each a layout one
    // inside a folder of a plain name.
    const fs::path modding = ModdingFolder();
    for (auto it = fs::recursive_directory_iterator(folder.path + "/user", error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink())
            __builtin_trap();
        if (it->is_directory() || it->path() == fs::path(folder.path) / "user" / "log.txt")
            continue;  // the engine's own log stays beside the folders
        const fs::path relative = it->path().lexically_relative(modding);
        if (relative.empty() || *relative.begin() == ".." || !IsImportFolderName(relative.begin()->string()) ||
            !IsLayoutFile(relative.lexically_relative(*relative.begin()))) {
            std::fprintf(stderr, "Left by the import: %s\n", it->path().c_str());
            __builtin_trap();
        }
    }
    return 0;
}
