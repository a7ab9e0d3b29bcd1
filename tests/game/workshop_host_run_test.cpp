// The whole game, headless on the manual clock over the offline store, hosts
// the Workshop package of the built-in multiplayer sequence that the data
// builder made: its author published it through the store, the player has
// it installed. From "Multiplayer" through the sequence browser's tile, the
// host page filled from the item's details and "Host", the lobby page's
// "Start" leads into the level, played from the game's private copy of the
// item's container.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/le_page_ids.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/value_texts.h"
#include "files/workshop_copy.h"
#include "game/playstate.h"
#include "menus/main_menu.h"
#include "tests/game/game_fixture.h"

namespace workshop_host_run {

constexpr uint64_t kWorkshopAuthor = 202;

// The build writes the package into the item's install folder beside the
// data set: workshop/<item id>/Skirmish.rcf.
struct WorkshopPackage {
    uint64_t item = 0;
    std::string folder;
};
WorkshopPackage FindWorkshopPackage() {
    WorkshopPackage found;
    std::error_code error;
    const auto root = std::filesystem::path(KELTO_DATA_SET).parent_path() / "workshop";
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (std::filesystem::exists(it->path() / "Skirmish.rcf")) {
            found.item = std::stoull(it->path().filename().string());
            found.folder = it->path().string();
        }
    return found;
}

class WorkshopHostRunTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_NE(package.item, 0u) << "no Workshop package beside " << KELTO_DATA_SET;
        // The author publishes the package; the player has it installed before the game starts.
        OfflineStore author{world, kWorkshopAuthor, "Cy"};
        const uint64_t update = author.StartItemUpdate(kStoreAppId, package.item);
        const char* tags[] = {"Multiplayer", "Deathmatch", "Free for All"};
        author.SetItemVisibility(update, kStoreVisibilityPublic);
        author.SetItemTags(update, tags, 3);
        author.SetItemContent(update, package.folder.c_str());
        author.SubmitItemUpdate(update, "");
        world.SetItemState(store.GetUserId(), package.item, kStoreItemSubscribed | kStoreItemInstalled,
                           package.folder);
        devices = DefaultEngineDevices();
        StartEngine(true);
        engine->SetContainerName(KELTO_DATA_SET);
    }

    CMainMenu* Menu() const { return game ? dynamic_cast<CMainMenu*>(game->currentState) : nullptr; }
    void Post(int32_t code, uint32_t parameter = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        Menu()->HandleMenuEvent(event);
    }
    // Passes of the main loop until done answers true; false when it never did.
    template <typename Done>
    bool PassUntil(Done done, int32_t passes) {
        for (int32_t pass = 0; pass < passes && !done(); ++pass) {
            game->Update();
            EngineFrame();
            world.Advance();
        }
        return done();
    }
    bool Shows(uint32_t page) const {
        const CMainMenu* menu = Menu();
        return menu && menu->rootMenu->shown && menu->rootMenu->GetTopPage() == menu->rootMenu->FindPage(page);
    }

    const WorkshopPackage package = FindWorkshopPackage();
    ScopedEnv headless{"KELTO_HEADLESS", "1"};
};

TEST_F(WorkshopHostRunTest, TheInstalledWorkshopSkirmishIsHostedAndPlayedFromItsCopy) {
    StartGame(false);
    ASSERT_TRUE(Menu());
    ASSERT_TRUE(PassUntil([&] { return Menu()->rootMenu->shown != 0; }, 600)) << "the start screen gives way";
    Post(27);  // "Multiplayer"
    Post(3);   // "Create Game"
    CMainMenu& menu = *Menu();
    int32_t index = -1, builtIn = -1;
    for (int32_t i = 0; i < menu.activeList->GetCount(); ++i) {
        const CLevelCollection* sequence = menu.activeList->Get<CLevelCollection>(i);
        if (sequence->GetWorkshopItemId() == package.item)
            index = i;
        else if (sequence->fileName == "Skirmish")
            builtIn = i;
    }
    ASSERT_GE(index, 0) << "the installed item is listed";
    ASSERT_GE(builtIn, 0) << "beside the built-in sequence of the same name";
    CLevelCollection* skirmish = menu.activeList->Get<CLevelCollection>(index);

    // Its tile: the host page fills from the item's details.
    Post(46, uint32_t(index));
    ASSERT_TRUE(PassUntil([&] { return menu.hostItemTask == 0 && Shows(kPageHostSettings); }, 120));
    EXPECT_EQ(menu.selectedSequence, skirmish);
    EXPECT_STREQ(menu.rootMenu->FindItemByName("MH Lobby Visibility")->desc.text, "Public: Yes");
    EXPECT_STREQ(menu.host.block.tag, "Deathmatch");
    EXPECT_STRNE(menu.lobbyName, "") << "the default lobby name";

    // "Host": the lobby names the item and the word of its container.
    uint32_t word = 0;
    ASSERT_EQ(ReadFileLastWord(package.folder + "/Skirmish.rcf", word), 4u);
    Post(28);
    ASSERT_TRUE(PassUntil([&] { return Shows(kPageLobby); }, 240)) << "the lobby page";
    ASSERT_EQ(g_NetInterface->GetLobbyState(), kLobbyJoined);
    EXPECT_EQ(world.GetLobbyDataForTest(g_NetInterface->GetLobbyInfo()->lobbyId, "levelID"),
              BuildLevelIdString("1" + std::to_string(package.item), "Skirmish", word));

    // "Start", once pressable: after the countdown the level is played from the copy of the item's container.
    ASSERT_TRUE(PassUntil([&] { return menu.rootMenu->FindItemByName("ML Start")->desc.disabled == 0; }, 240));
    Post(36);
    ASSERT_TRUE(PassUntil([&] { return g_Playstate != nullptr; }, 900)) << "the level starts";
    ASSERT_TRUE(game->currentCollection);
    EXPECT_EQ(game->currentCollection->GetWorkshopItemId(), package.item);
    EXPECT_EQ(game->builtInSequence, 0u);
    EXPECT_EQ(game->multiplayer, 1u);
    EXPECT_STREQ(g_Playstate->levelName, "Crossing");
    std::string copy;
    EXPECT_EQ(VerifyWslCopy(&copy), 1u);
    EXPECT_EQ(copy, WslFolder(0) + "Skirmish.rcf");
    EXPECT_FALSE(PassUntil([&] { return g_Playstate == nullptr; }, 120)) << "the level runs on";
}

}  // namespace workshop_host_run
