#pragma once
// Installed Workshop items for the folder code: an online object over the
// offline store and the game's container reader.

#include <memory>
#include <string>

#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "tests/files/folder_fixture.h"

// A packed "Sequence.seq" holding only the identity ("1" + item id) and,
// for a multiplayer sequence, its kind.
inline std::string PackedSequence(const std::string& identity, uint32_t singleplayer = 1) {
    ByteWriter writer;
    writer.WriteU32(uint32_t(kSequenceFileVersion));
    writer.WriteU32(kSequenceTagIdentity);
    writer.WriteCountedText(identity);
    if (!singleplayer) {
        writer.WriteU32(kSequenceTagSingleplayer);
        writer.WriteU32(0);
    }
    return std::string(writer.GetBytes().begin(), writer.GetBytes().end());
}

// Installs a Workshop item of the user in the world: its folder under root
// holds the container name + ".rcf" packing the given files ({entry name,
// content}; the content of "Sequence.seq" is its identity). The container's path.
inline std::string InstallWorkshopItem(OfflineStoreWorld& world, uint64_t user, const std::string& root, uint64_t item,
                                       const std::string& name,
                                       std::initializer_list<std::pair<std::string, std::string>> files,
                                       uint32_t singleplayer = 1) {
    const std::string folder = root + "/workshop/" + std::to_string(item);
    const std::string source = root + "/source/" + std::to_string(item);
    std::filesystem::create_directories(folder);
    CContainer writer(root);
    for (const auto& [entry, content] : files) {
        std::filesystem::create_directories(source);
        std::ofstream(source + "/" + entry, std::ios::binary)
            << (entry == "Sequence.seq" ? PackedSequence(content, singleplayer) : content);
        EXPECT_EQ(writer.AddFile(source + "/", entry.c_str()), 1) << entry;
    }
    const std::string container = folder + "/" + name + ".rcf";
    EXPECT_EQ(writer.WriteContainer(container), 1);
    world.SetItemState(user, item, kStoreItemSubscribed | kStoreItemInstalled, folder);
    return container;
}

class WorkshopTest : public FolderTest {
protected:
    static constexpr uint64_t kUser = 1;

    void SetUp() override {
        FolderTest::SetUp();
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game.container = reader.get();
        g_NetInterface = &net;
    }
    void TearDown() override {
        g_NetInterface = nullptr;
        reader.reset();
        FolderTest::TearDown();
    }

    // Installs a Workshop item (before GoOnline); see InstallWorkshopItem.
    std::string Install(uint64_t item, const std::string& name,
                        std::initializer_list<std::pair<std::string, std::string>> files, uint32_t singleplayer = 1) {
        return InstallWorkshopItem(world, kUser, temp.path(), item, name, files, singleplayer);
    }
    // The online object learns the installed items at its start.
    void GoOnline() { net.StartupNetwork(false); }

    static std::unique_ptr<CLevelCollection> Workshop(const std::string& name, uint64_t item) {
        auto collection = std::make_unique<CLevelCollection>(name);
        collection->workshop = 1;
        collection->identity = "1" + std::to_string(item);
        return collection;
    }

    // Part files of the container reader left in the runtime folder.
    int32_t PartsLeft() const {
        int32_t parts = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dataFolder() + "/GameRuntime"))
            if (entry.path().filename().string().rfind("data", 0) == 0)
                ++parts;
        return parts;
    }

    OfflineStoreWorld world;
    OfflineStore store{world, kUser, "one"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    std::unique_ptr<CContainer> reader;
    CGame game{CGame::Shell{}};  // holds the container reader
};
