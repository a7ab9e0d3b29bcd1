// The sequence browser over real lists: the user's modding folder, installed
// Workshop items of the offline store and built-in sequences, paged into the
// grid, navigated by keys and wheel, and changed by the dispatcher's codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/workshop_copy.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "platform/store/local/workshop_page.h"
#include "tests/files/workshop_fixture.h"
#include "tests/menus/gui_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_keys.h"

namespace {

// The world, the store and the installed items must name the same user, or the store would look at
// another user's items.
constexpr uint64_t kUser = 1;

// Makes the missing parent folders and replaces a file already there. Binary mode keeps the bytes
// as given, which the packed sequence and settings files need.
void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Runs the main menu against real folders and an offline store. A test first lays out its files
// and items, then calls Make, adds built-ins, and posts code 3 to build the list it wants to look
// at. Names reads the whole active list, while Tiles and PageLine read the page of it that is on
// the screen.
class SequenceBrowserTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        g_NetInterface = &net;
        // Progress is kept by the place in the built-in list. Only the first built-in a test adds
        // starts open; the second stays locked until a test sets openSequences[1].
        game->progressSettings.openSequences[0] = 1;
        // 1000 * 16 / 9 / 2 is about 889. The paging tests rest on the twelve tiles this width
        // gives.
        gui->halfWidth = 1000.0f * 16.0f / 9.0f / 2.0f;  // a wide screen: four columns of three rows
        // The modding browser's welcome topic would take the keys; its own tests switch help texts on.
        gui->helpTextsOff = 1;
    }
    // The menu goes first, while the network interface and the container reader it may use still
    // exist. The global and the game's pointer are cleared before what they point to is destroyed.
    void TearDown() override {
        menu.reset();
        g_NetInterface = nullptr;
        game->container = nullptr;
        reader.reset();
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // The test adds the built-in sequences it wants (BuiltIn): the menu is made
    // before the game's container reader is there, so it loads none itself.
    CMainMenu& Make(uint32_t page = kPageMain) {
        game->container = nullptr;
        // The new menu is built before the assignment destroys an old one. Tests that call Make in
        // a loop therefore reset the menu first, so that two never exist at once.
        menu = std::make_unique<CMainMenu>("", page);
        game->container = reader.get();
        game->currentState = menu.get();
        return *menu;
    }
    // A built-in sequence as the constructor loads one.
    CLevelCollection* BuiltIn(const char* name) {
        // Needs a menu, so it comes after Make. The order of the calls matters: the first sequence
        // added answers to openSequences[0], the next to openSequences[1]. The object is handed to
        // the menu's list and not freed here.
        auto* sequence = new CLevelCollection(name);
        sequence->identity = std::string("2") + name;
        sequence->builtIn = 1;
        menu->builtInList.Add(sequence);
        return sequence;
    }
    // A sequence folder of the user's; official ones carry a '2' identity.
    void Local(const std::string& name, bool official = false) {
        // An official sequence is just a packed file with its identity. One of the user's own gets
        // a folder with a sequence file in it.
        CLevelCollection sequence(name);
        if (official) {
            WriteFile(SequenceFilePath(name), PackedSequence("2" + name));
            return;
        }
        // The game's own writer; names it would refuse get its blocks by hand.
        std::filesystem::create_directories(ModdingFolder() + name);
        // Tests need folders with names the browser must leave out, so a refusal by the writer
        // can't end the setup. The same blocks are then written straight to the file.
        if (sequence.WriteSequenceFile("", 0) != kResultSuccess) {
            ByteWriter writer;
            sequence.WriteSequenceBlocks(writer);
            WriteFile(ModdingFolder() + name + "/Sequence.seq",
                      std::string(writer.GetBytes().begin(), writer.GetBytes().end()));
        }
    }
    // The item's one file holds "1" and the item number, so item 11 gets "111" and each item has
    // its own content. A singleplayer of 0 makes it a multiplayer item.
    void Install(uint64_t item, const std::string& name, uint32_t singleplayer = 1) {
        InstallWorkshopItem(world, kUser, temp.path(), item, name, {{"Sequence.seq", "1" + std::to_string(item)}},
                            singleplayer);
    }
    // Input is updated first, so that the GUI manager and then the main menu work on the keys of
    // the same frame.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            input->Update();
            gui->Update();
            menu->UpdateState();
        }
    }
    // The key is down for exactly one frame and up for the rest. Pass more frames where the press
    // opens a page that must settle before the next check.
    void Press(uint8_t key, int32_t frames = 3) {
        device.SetKey(key, true);
        Frames(1);
        device.SetKey(key, false);
        Frames(frames);
    }
    // Hands the event straight to the dispatcher, without focus, keys or frames. Its effects can
    // be checked as soon as it returns.
    void Post(int32_t code, uint32_t parameter = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        menu->HandleMenuEvent(event);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < menu->activeList->GetCount(); ++i)
            names.push_back(menu->activeList->Get<CLevelCollection>(i)->GetDisplayName());
        return names;
    }
    // Texts of the shown page only, with the padding entries of a short page. A favourite reads
    // "*Marsh*" here but "Marsh" in Names.
    std::vector<std::string> Tiles() const {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < menu->sequenceGrid->items->GetCount(); ++i)
            texts.push_back(menu->sequenceGrid->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // Relies on the page line being the last item of the button panel.
    std::string PageLine() const {
        const NX_CPtrArray& items = *menu->sequenceButtons->items;
        return items.Get<CMenuItem>(items.GetCount() - 1)->desc.text;
    }
    uint32_t TopPage() const {
        const CMenuPage* top = menu->rootMenu->GetTopPage();
        return top ? top->desc.id : 0;
    }
    // The name wins over the text. The current sequence's tile has the name "Sequence Selection"
    // and is reported by that, while other tiles have no name and are reported by their text, such
    // as "Seq 01".
    std::string Focus() const {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return item ? (item->desc.name[0] ? item->desc.name : item->desc.text) : "-";
    }
    // Null when the menu has no such item, which tests use to check that a button is absent.
    CMenuItem* Item(const char* name) { return menu->rootMenu->FindItemByName(name); }

    // The order of these members matters: the store refers to the world, and the network interface
    // to the store and the clock. They are destroyed in reverse, so nothing outlives what it
    // points to.
    OfflineStoreWorld world;
    OfflineStore store{world, kUser, "one"};
    OsManualClock netClock;
    CNetInterface net{&store, &netClock, false};
    std::unique_ptr<CContainer> reader;
    std::unique_ptr<CMainMenu> menu;
};

}  // namespace

TEST_F(SequenceBrowserTest, ModdingListsTheUsersOwnFoldersOfficialFirst) {
    // Of these only "Zeta" and "alpha" are listed. "basics" and "OUTER REACH" are refused whatever
    // their case, though no built-in was added here, and so is the name with a byte outside ASCII.
    for (const char* name : {"Zeta", "alpha", "MainMenu", "basics", "OUTER REACH", "Caf\xE9"})
        Local(name);
    Local("Mine", true);
    // 31 characters is the longest name that is listed: the folder with 32 is left out, the one
    // with 31 stays.
    Local(std::string(32, 'n'));
    Local(std::string(31, 'm'));
    WriteFile(ModdingFolder() + "Loose", "not a folder");
    std::filesystem::create_directories(ModdingFolder() + "Empty");  // no sequence file
    WriteFile(SequenceFilePath("Broken"), std::string("\xFF\xFF\xFF\x7F", 4));  // a newer version
    Make();
    Post(3, 1);
    // The official sequence leads. Among the others "Zeta" comes before "alpha", so this is not
    // the order of SortSequencesByName, which ignores case.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine", "Zeta", "alpha", std::string(31, 'm')}));
    EXPECT_EQ(game->userSequence, 1u);
    EXPECT_EQ(menu->activeList, &menu->moddingList);
    EXPECT_EQ(menu->sequenceTitle->desc.text, std::string("Modding"));
    EXPECT_EQ(menu->selectedSequence, menu->moddingList.GetAt(0)) << "the first one becomes current";
    EXPECT_NE(Item("Sequence New"), nullptr);
    EXPECT_NE(Item("Sequence Extract"), nullptr);
    EXPECT_EQ(Item("Sequence More"), nullptr);
    EXPECT_EQ(Item("Sequence New")->desc.event.parameter, 4u) << "the visible count";

    // Code 4 leaves the browser: the modding flag is cleared, the active list is the normal one
    // again and no sequence stays current.
    Post(4);
    EXPECT_EQ(game->userSequence, 0u);
    EXPECT_EQ(menu->activeList, &menu->sequenceList);
    EXPECT_EQ(menu->selectedSequence, nullptr);
}

TEST_F(SequenceBrowserTest, SingleplayerListsOpenBuiltInsThenFavouriteThenOtherWorkshopSequences) {
    Install(11, "Pines");
    Install(12, "arches");
    Install(13, "Marsh");
    Install(14, "Duel", 0);  // multiplayer: not offered here
    net.StartupNetwork(false);
    Make();
    BuiltIn("Basics");
    BuiltIn("Outer Reach");
    // Comes before code 3, since the favourite's place is settled when the list is built.
    menu->AddFavourite(13);
    Post(3, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Basics", "Marsh", "arches", "Pines"}))
        << "Outer Reach is still locked; the favourite first, the others by name";
    // Items 11, 12 and 13 make the three calls. The multiplayer item 14 isn't listed and isn't
    // subscribed.
    EXPECT_EQ(store.CountCalls("SubscribeItem"), 3u) << "every Workshop sequence is subscribed again";
    EXPECT_EQ(Tiles()[1], "*Marsh*");
    EXPECT_EQ(menu->sequenceTitle->desc.text, std::string("Singleplayer"));

    game->progressSettings.openSequences[1] = 1;
    // Index 2 of Basics, Marsh, arches, Pines. Code 24 works on the current sequence, so it has to
    // be set first.
    menu->selectedSequence = menu->activeList->Get<CLevelCollection>(2);
    Post(24);  // "arches" becomes a favourite too
    EXPECT_TRUE(menu->IsFavourite(12));
    Post(3, 0);
    // With two favourites these are sorted by name between themselves, so "arches" moves ahead of
    // "Marsh". The built-ins keep their own order in front.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Basics", "Outer Reach", "arches", "Marsh", "Pines"}));
    EXPECT_EQ(menu->selectedSequence->GetDisplayName(), "arches") << "kept by its identity";
    const CLevelCollection* basics = menu->builtInList.Get<CLevelCollection>(0);
    // Clearing leaves the built-in list and its objects alone. The name is read afterwards to show
    // that the object still exists, not just its pointer.
    menu->ClearSequenceList();
    EXPECT_EQ(menu->builtInList.GetAt(0), basics) << "official entries survive";
    EXPECT_EQ(basics->GetDisplayName(), "Basics");
}

// A level asked for by name at start-up may lie in a sequence progress has
// not opened; its end page and level list need the sequence, so it is listed
// for the run, without opening it in the saved progress.
TEST_F(SequenceBrowserTest, ALevelAskedForByNameListsItsLockedSequenceForTheRun) {
    // A request has the form sequence/level. Without the slash it names no level and nothing is
    // added, and a sequence that is open already isn't listed twice.
    const struct {
        const char* asked;  // KELTO_PLAY_LEVEL; null unset
        std::vector<std::string> names;
    } cases[] = {
        {nullptr, {"Basics"}},
        {"Outer Reach/Mission 3", {"Basics", "Outer Reach"}},
        {"outer reach/Mission 3", {"Basics", "Outer Reach"}},  // matched as the level is
        {"Basics/Lesson 1", {"Basics"}},
        {"Outer Reach", {"Basics"}},  // not a request
        {"Elsewhere/Mission 3", {"Basics"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "unset");
        menu.reset();
        // Lives until the end of the round, so the variable is set both while the menu is made and
        // while code 3 builds the list.
        std::unique_ptr<ScopedEnv> asked;
        if (c.asked)
            asked = std::make_unique<ScopedEnv>("KELTO_PLAY_LEVEL", c.asked);
        Make();
        BuiltIn("Basics");
        BuiltIn("Outer Reach");
        Post(3, 0);
        EXPECT_EQ(Names(), c.names);
        // Being listed for the run must not count as progress: the second sequence stays locked in
        // the settings that are saved.
        EXPECT_EQ(game->progressSettings.openSequences[1], 0u);
    }
}

// "beta", "BETA" and "Beta" are equal without case and keep the order they were added in. The two
// long names differ in their 31st character, the last one compared, so the one with the "a" there
// comes first.
TEST_F(SequenceBrowserTest, SortingIsStableAndLongNamesCompareOnTheirFirst31) {
    NX_CPtrArray list{8};
    std::vector<std::unique_ptr<CLevelCollection>> owned;
    std::vector<std::string> kept;
    for (const char* name : {"beta", "Alpha", "BETA", "alpha", "Beta"})
        kept.push_back(name);
    kept.push_back(std::string(40, 'z'));
    kept.push_back(std::string(30, 'z') + "a" + std::string(9, 'z'));
    for (const std::string& name : kept) {
        owned.push_back(std::make_unique<CLevelCollection>("x"));
        // The display name is set directly, so names of 40 characters reach the sort whatever the
        // constructor would do with them. The list holds plain pointers; the objects belong to the
        // vector.
        owned.back()->displayName = name;
        list.Add(owned.back().get());
    }
    CMainMenu::SortSequencesByName(list);
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        sorted.push_back(list.Get<CLevelCollection>(i)->displayName);
    EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "alpha", "beta", "BETA", "Beta",
                                                 std::string(30, 'z') + "a" + std::string(9, 'z'),
                                                 std::string(40, 'z')}));
}

// The page count is the number of sequences divided by twelve, rounded up, but at least one: 12
// give one page, 13 two and 25 three. The largest case also checks the last page's padding and the
// tiles of a full middle page.
TEST_F(SequenceBrowserTest, PagesOfTwelveTilesPaddedAndMarkedAtTheirEdges) {
    struct Case {
        int32_t count;
        const char* line;
    } cases[] = {{0, "Page 1/1"}, {12, "Page 1/1"}, {13, "Page 1/2"}, {25, "Page 1/3"}};
    for (const Case& c : cases) {
        // The cases share one modding folder, so the sequences of the case before must go.
        std::filesystem::remove_all(ModdingFolder());
        for (int32_t i = 0; i < c.count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Seq %02d", int(i));
            Local(name);
        }
        Make();
        Post(3, 1);
        EXPECT_EQ(PageLine(), c.line) << c.count;
        // Code 3 opens the first page, where there is nothing to the left. Only a thirteenth
        // sequence enables the right button.
        EXPECT_EQ(Item("Sequence Right")->desc.disabled, c.count <= 12 ? 1u : 0u) << c.count;
        EXPECT_EQ(Item("Sequence Left")->desc.disabled, 1u) << c.count;
        // Without sequences the grid holds a single line of text, so the page's first focus goes
        // to the "New" button instead of a tile.
        if (c.count == 0) {
            EXPECT_EQ(Tiles(), (std::vector<std::string>{"No sequence available."}));
            EXPECT_STREQ(menu->rootMenu->FindPage(kPageSequenceBrowser)->desc.firstFocusName, "Sequence New");
        }
        if (c.count == 25) {
            // Rebuilding shows the page that holds the current sequence: 24 / 12 = 2, the third
            // page. The one sequence left there is followed by eleven padding entries.
            menu->selectedSequence = menu->moddingList.Get<CLevelCollection>(24);
            menu->BuildSequenceBrowser(0, 0);
            EXPECT_EQ(PageLine(), "Page 3/3");
            const std::vector<std::string> tiles = Tiles();
            ASSERT_EQ(tiles.size(), 12u) << "padded";
            EXPECT_EQ(tiles[0], "Seq 24");
            const CMenuItem& pad = *menu->sequenceGrid->items->Get<CMenuItem>(1);
            EXPECT_EQ(pad.desc.kind, kItemTextLine);
            // Padding must not be brighter than the grid's own colour; the small margin allows for
            // rounding.
            EXPECT_LT(pad.desc.style.colour[0], menu->sequenceGrid->desc.style.colour[0] + 1e-6f);
            // Pages count from 0 here, so page 1 begins at index 12. Page 3 lies past the end of
            // 25 sequences and gives null.
            EXPECT_EQ(menu->FirstSequenceOnPage(1), menu->moddingList.GetAt(12));
            EXPECT_EQ(menu->FirstSequenceOnPage(3), nullptr);
            menu->selectedSequence = menu->moddingList.Get<CLevelCollection>(13);
            menu->BuildSequenceBrowser(0, 0);
            // One mark a tile in rows of four: -1 in the left column, 1 in the right, 0 between.
            // The edge keys use it to tell a page flip from a move. The event word is unsigned, so
            // it is cast back to a signed number for the comparison.
            const int32_t marks[12] = {-1, 0, 0, 1, -1, 0, 0, 1, -1, 0, 0, 1};
            for (int32_t i = 0; i < 12; ++i) {
                const CMenuItem& tile = *menu->sequenceGrid->items->Get<CMenuItem>(i);
                EXPECT_EQ(int32_t(tile.desc.event.words[kEventEdgeWord]), marks[i]) << i;
                // The parameter is the index in the whole list, not the place on the page: the
                // first tile of the second page carries 12.
                EXPECT_EQ(tile.desc.event.parameter, uint32_t(12 + i));
                EXPECT_EQ(tile.desc.event.actionCode, 5);
                EXPECT_EQ(tile.desc.targetPage, kPageLevelList);
                EXPECT_EQ(tile.desc.event.words[kEventSecondWord], 1u) << "the modding flag";
            }
            // The name goes to the tile of the current sequence: index 13 - 12 = tile 1. Focus
            // finds its tile by this name.
            EXPECT_STREQ(menu->sequenceGrid->items->Get<CMenuItem>(1)->desc.name, "Sequence Selection");
        }
        // The old menu is gone before the next round deletes the folders and makes a new one.
        menu.reset();
    }
}

// Thirteen sequences make a full page and a second one with a single tile. Moving the focus leaves
// the current sequence alone; only a flip changes it, to the first one of the new page.
TEST_F(SequenceBrowserTest, KeysFlipOnlyFromTheEdgeColumnAndBackToTheLastTile) {
    for (int32_t i = 0; i < 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Seq %02d", int(i));
        Local(name);
    }
    Make();
    // The main page has to settle before it takes the Enter.
    Frames(30);
    menu->rootMenu->MoveCursorToItem(Item("MM Modding"));
    Press(kKeyEnter, 30);
    ASSERT_EQ(TopPage(), kPageSequenceBrowser);
    EXPECT_EQ(Focus(), "Sequence Selection");
    Press(kKeyRight);
    EXPECT_EQ(Focus(), "Seq 01") << "a tile not in the last column moves the focus";
    EXPECT_EQ(menu->selectedSequence->fileName, "Seq 00");
    Press(kKeyRight);
    Press(kKeyRight);
    EXPECT_EQ(Focus(), "Seq 03");
    // "Seq 03" is the last tile of the first row, so this fourth press has no tile to move to and
    // turns the page.
    Press(kKeyRight);
    EXPECT_EQ(menu->selectedSequence->fileName, "Seq 12") << "the last column flips";
    EXPECT_EQ(PageLine(), "Page 2/2");
    EXPECT_EQ(Focus(), "Sequence Selection");
    // "Seq 12" stands in the left column, so this flips back. The focus lands on the last tile,
    // next to where the user came from, while the current sequence becomes the page's first.
    Press(kKeyLeft);
    EXPECT_EQ(PageLine(), "Page 1/2");
    EXPECT_EQ(Focus(), "Seq 11") << "back on the last tile";
    EXPECT_EQ(menu->selectedSequence->fileName, "Seq 00");

    device.TurnWheel(-120);  // the wheel counts as next
    Frames(1);
    EXPECT_EQ(PageLine(), "Page 2/2");
    // Code 12 goes one page back. On the first page it changes nothing, so the second call is
    // harmless.
    Post(12);
    EXPECT_EQ(PageLine(), "Page 1/2");
    Post(12);
    EXPECT_EQ(PageLine(), "Page 1/2") << "no page before the first";
}

// Goes through the answers of CheckSelectedSequence: 1 lets the sequence be played, 0 stops it. In
// the three failures of a Workshop sequence the reason is left in pendingResult, which is set back
// in between so that each check sees its own value.
TEST_F(SequenceBrowserTest, TheCheckBeforePlay) {
    const std::string pines = InstallWorkshopItem(world, kUser, temp.path(), 21, "Pines",
                                                  {{"Sequence.seq", "121"}, {"Intro.lvl", "level"}});
    Install(22, "Gone");
    net.StartupNetwork(false);
    Local("Mine");
    Make();
    Post(3, 0);
    ASSERT_EQ(Names(), (std::vector<std::string>{"Gone", "Pines"}));
    CLevelCollection* gone = menu->activeList->Get<CLevelCollection>(0);
    CLevelCollection* installed = menu->activeList->Get<CLevelCollection>(1);
    // In no list of the menu; it stands for a sequence of the user's own, which passes without a
    // Workshop copy.
    CLevelCollection local("Mine");

    menu->selectedSequence = nullptr;
    EXPECT_EQ(menu->CheckSelectedSequence(), 0u) << "no selection";
    menu->selectedSequence = &local;
    EXPECT_EQ(menu->CheckSelectedSequence(), 1u) << "a local one";
    menu->selectedSequence = installed;
    EXPECT_EQ(menu->CheckSelectedSequence(), 1u) << "unchanged";
    EXPECT_EQ(menu->pendingResult, kResultSuccess);
    EXPECT_EQ(VerifyWslCopy(), 1u) << "copied for play";

    // The item's file is removed after it was listed, so the list still offers a sequence that
    // can't be read any more.
    std::filesystem::remove(temp / "workshop/22/Gone.rcf");
    menu->selectedSequence = gone;
    EXPECT_EQ(menu->CheckSelectedSequence(), 0u) << "unreadable";
    EXPECT_EQ(menu->pendingResult, 1);
    menu->pendingResult = kResultSuccess;

    // Flipping one bit is enough to make the stored checksum differ from the one of the unchanged
    // file.
    installed->contentChecksum ^= 1;
    menu->selectedSequence = installed;
    EXPECT_EQ(menu->CheckSelectedSequence(), 0u) << "changed since it was listed";
    EXPECT_EQ(menu->pendingResult, 1);
    menu->pendingResult = kResultSuccess;

    installed->contentChecksum = 0;  // no stored word: only the copy decides
    std::filesystem::remove_all(WslFolder(0));
    // The folder's path ends in a separator, which is cut off so that a plain file can take the
    // folder's name. The copy then can't make its folder and fails.
    WriteFile(WslFolder(0).substr(0, WslFolder(0).size() - 1), "a file where the folder goes");
    EXPECT_EQ(menu->CheckSelectedSequence(), 0u) << "the copy fails";
    EXPECT_EQ(menu->pendingResult, 1);
    menu->selectedSequence = nullptr;
    (void)pines;
}

// The same loss is played twice. Without the credits the user is sent to the browser; while they
// are shown the page stays and no other sequence is picked.
TEST_F(SequenceBrowserTest, AnUninstalledCurrentSequenceSendsTheSingleplayerUserToTheBrowser) {
    Install(31, "Pines");
    Install(32, "Marsh");
    net.StartupNetwork(false);
    for (bool credits : {false, true}) {
        // The first round ends with item 31 uninstalled, so each round installs it again. The
        // network interface is refreshed after each change of the store's state, as its item list
        // must match before the menu looks at it.
        world.SetItemState(kUser, 31, kStoreItemSubscribed | kStoreItemInstalled, temp / "workshop/31");
        net.RefreshSubscribedItems();
        Make();
        Post(3, 0);
        menu->SelectSequence(menu->FindSequenceByFileName("Pines"), 0);
        menu->rootMenu->ShowPage(kPageOptions);
        menu->creditsShown = credits ? 1 : 0;
        Frames(30);
        ASSERT_EQ(TopPage(), kPageOptions);
        world.SetItemState(kUser, 31, 0);
        net.RefreshSubscribedItems();
        ASSERT_EQ(net.GetInstalledItems()->GetCount(), 1);
        // The menu notices the missing item in its own updates, so it needs frames; the refresh
        // alone moves no page.
        Frames(30);
        EXPECT_EQ(TopPage(), credits ? kPageOptions : kPageSequenceBrowser) << credits;
        // The browser makes the first one current again.
        EXPECT_EQ(menu->selectedSequence ? menu->selectedSequence->fileName : "", credits ? "" : "Marsh");
        menu.reset();
    }
}

TEST_F(SequenceBrowserTest, GetMoreOpensTheStoresBrowsePageOfTheMode) {
    Make();
    const std::string browse =
        "OverlayPage https://store.kelto-pardovel.invalid/workshop/browse/?appid=731905&searchtext=&"
        "childpublishedfileid=0&browsesort=toprated&section=readytouseitems&admin_view=1&requiredtags%5B%5D=";
    Post(52);
    EXPECT_EQ(store.CountCalls(browse + "Singleplayer"), 1u);
    // The mode only changes the tag at the end of the address. Each address is counted once, so
    // the second call didn't open the singleplayer page again.
    game->multiplayer = 1;
    Post(52);
    EXPECT_EQ(store.CountCalls(browse + "Multiplayer"), 1u);
    game->multiplayer = 0;
}

// The agreement's link on the upload page asks for the address the local
// store's page serves as its terms.
TEST_F(SequenceBrowserTest, TheAgreementsLinkOpensTheTermsTheLocalStoreServes) {
    Make();
    Post(77);
    EXPECT_EQ(store.CountCalls(std::string("OverlayPage ") + kWorkshopTermsAddress), 1u);
    // The result keeps the host and port of the page that is running, takes the path of the terms,
    // and drops the token.
    EXPECT_EQ(WorkshopPageAddressFor(kWorkshopTermsAddress, "http://127.0.0.1:4711/?token=" + std::string(32, 'a')),
              "http://127.0.0.1:4711/terms");
}

// --- the modding screens' help and the editor's last level

TEST_F(SequenceBrowserTest, TheModdingBrowserWelcomesOnceThenNamesTheSequencesFolder) {
    Local("Zeta");
    // SetUp switched the help texts off for the other tests; this one needs them.
    gui->helpTextsOff = 0;
    Make();
    Post(3, 1);
    menu->rootMenu->ShowPage(kPageSequenceBrowser);
    Frames(10);
    EXPECT_EQ(gui->shownTopic, kHelpWelcome);
    EXPECT_STREQ(gui->helpPanel->desc.header, "Welcome to Modding!");
    // The help's buttons come into use only after this delay, so Enter is pressed once it has
    // passed.
    Frames(int32_t(kHelpButtonDelay));
    gui->menu->MoveCursorToItem(gui->helpButtonPanel->items->Get<CMenuItem>(1));
    Press(kKeyEnter, 10);
    EXPECT_EQ(gui->shownTopic, kHelpSequences) << "topic 1 follows once topic 0 was shown";
    EXPECT_NE(std::string(gui->helpTextItem->desc.text).find(ModdingFolder()), std::string::npos);

    Post(3, 0);
    gui->CloseMenu(0, 1);
    gui->shownTopic = kNoHelpTopic;
    // The topic was shown above. Its mark is cleared so that its absence below comes from leaving
    // modding and not from having been shown already.
    gui->helpShown[kHelpSequences] = 0;
    menu->rootMenu->ShowPage(kPageSequenceBrowser);
    Frames(10);
    EXPECT_EQ(gui->shownTopic, kNoHelpTopic) << "outside modding no topic shows";
}

TEST_F(SequenceBrowserTest, TheOptionsHelpRowsSwitchTextsOffAndMarkThemUnreadInBothMenus) {
    gui->helpTextsOff = 0;
    Make();
    // One topic has been seen, so there is something to mark as unread and the row for it is
    // enabled.
    gui->helpSeen[3] = 1;
    // Parameter 1 switches the texts off. The row then carries 0, so choosing it again switches
    // them back on.
    Post(108, 1);
    EXPECT_EQ(gui->AreHelpTextsOff(), 1u);
    EXPECT_STREQ(menu->helpToggleItem->desc.text, "Help Texts Disabled");
    EXPECT_EQ(menu->helpToggleItem->desc.event.parameter, 0u);
    EXPECT_EQ(menu->markUnreadItem->desc.disabled, 0u);
    // Marking as unread brings the count to 0, and the row is disabled in the main menu and the
    // GUI manager's menu alike.
    Post(107);
    EXPECT_EQ(gui->CountShownHelpTexts(0), 0u);
    EXPECT_EQ(menu->markUnreadItem->desc.disabled, 1u);
    EXPECT_EQ(gui->markUnreadItem->desc.disabled, 1u);
    Post(108, 0);
    EXPECT_STREQ(gui->helpToggleItem->desc.text, "Help Texts Enabled");
}

TEST_F(SequenceBrowserTest, ResumingTheLastEditedLevelOpensTheEditorOnlyWhileItsSequenceListsIt) {
    CLevelCollection mine("Mine");
    // The sequence's folder must exist before AddLevel can put a level in it.
    std::filesystem::create_directories(ModItemFolder("Mine"));
    ASSERT_TRUE(mine.AddLevel("Cave", -1, 1));
    // Writes the editor's settings: a four-byte word, then each name after its length in four
    // bytes, lowest first, so "Mine" is 4, 0, 0, 0 and its letters. Only the lowest length byte is
    // filled, so names must stay under 256 characters. The first string gives its length because
    // it contains zero bytes.
    const auto settings = [](const std::string& sequence, const std::string& level) {
        std::string bytes("\1\0\0\0", 4);
        for (const std::string& name : {sequence, level})
            bytes += std::string(1, char(name.size())) + std::string(3, '\0') + name;
        WriteFile(EditorSettingsPath(1), bytes);
    };
    Make();
    // The sequence exists but has no level "Gone". Code 21 then leaves a result for the user and
    // asks for no change of state.
    settings("Mine", "Gone");
    game->stateRequest.nextState = kStateNone;
    Post(21);
    EXPECT_EQ(menu->pendingResult, 59);
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);

    // The settings are read again at each request, so the same menu finds the new level name. The
    // request carries both names, and the modding flag is set as the sequence is the user's own.
    settings("Mine", "Cave");
    Post(21);
    EXPECT_EQ(game->stateRequest.nextState, kStateEditor);
    EXPECT_STREQ(game->stateRequest.collectionName, "Mine");
    EXPECT_STREQ(game->stateRequest.levelName, "Cave");
    EXPECT_EQ(game->userSequence, 1u);
    game->stateRequest.nextState = kStateNone;
}
