// The main menu's page catalogue, its dispatcher, result messages and menu
// scripts, on a menu built without a background level.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/gui/text_input.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"
#include "script/game/script_text.h"
#include "tests/menus/gui_fixture.h"

namespace {

// The catalogue's pages (options pages aside); 33 and 34 only when opening there.
const std::set<uint32_t> kCatalogue = {1,  41, 45, 43, 44, 47, 38, 39, 40, 48, 2,  3,  4,  5,  7,  8,  6,
                                       9,  62, 33, 34, 60, 61, 42, 46, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                       26, 27, 28, 29, 35, 36, 37, 30, 31, 10, 11, 12, 32, 58, 59};
// Pages whose rows or buttons the sequence, level and lobby pages make.
const std::set<uint32_t> kFilledLater = {41, 45, 43, 44, 47, 40, 48, 2, 3, 4, 5, 6, 33};
// Pages whose first focus names a row only a choice marks ("TAE Default") or
// none at all ("TAP Default"); without it they open on their first row, which
// the Workshop menu tests check.
const std::set<uint32_t> kMarkedLater = {24, 25};

// Walks pages, then panels, then items, in the order the menu's arrays hold them. The callback
// gets references to the menu's own objects, so a test must not keep them past the menu's life,
// and it gets the page with each item because the checks depend on where an item sits.
template <typename F>
void ForEachItem(const CMenu& menu, F f) {
    for (int32_t p = 0; p < menu.pages->GetCount(); ++p) {
        CMenuPage* page = menu.pages->Get<CMenuPage>(p);
        for (int32_t q = 0; q < page->panels->GetCount(); ++q) {
            CMenuPanel* panel = page->panels->Get<CMenuPanel>(q);
            for (int32_t i = 0; i < panel->items->GetCount(); ++i)
                f(*page, *panel, *panel->items->Get<CMenuItem>(i));
        }
    }
}

class MainMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // With this flag at 1 a new menu opens on the start screen and no page is on top, so tests
        // that expect the page given to Make need it at 0.
        g_FirstStart = 0;
    }
    void TearDown() override {
        // The menu goes first, while everything GuiTest set up is still there.
        menu.reset();
        // The flag is a global that outlives the test, so it is put back to 1 and the next test
        // does not inherit the 0.
        g_FirstStart = 1;
        GuiTest::TearDown();
    }
    // Builds a menu that opens on the given page and makes it the game's current state. The new
    // menu is constructed before the assignment destroys an older one, so tests that build several
    // in a row reset the member first. The returned reference ends with the next Make or reset.
    CMainMenu& Make(uint32_t page = kPageMain) {
        menu = std::make_unique<CMainMenu>("", page);
        game->currentState = menu.get();
        return *menu;
    }
    // Steps only the GUI: events that items queue stay queued until a test calls HandleMenuEvents
    // or pops them. Tests run 20 or 30 frames after a page change before they read the top page.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            UpdateMenu(*menu->rootMenu, 0);
    }
    CMenuItem* Item(const char* name) { return menu->rootMenu->FindItemByName(name); }
    // Gives 0 when no page is open, which is how the start screen shows up here.
    uint32_t TopPage() {
        const CMenuPage* top = menu->rootMenu->GetTopPage();
        return top ? top->desc.id : 0;
    }

    std::unique_ptr<CMainMenu> menu;
};

}  // namespace

TEST_F(MainMenuTest, TheCatalogueHoldsEveryPageOnceAndEveryNameAndTargetResolves) {
    for (uint32_t opening : {kPageMain, kPageLevelEnd}) {
        Make(opening);
        CMenu& root = *menu->rootMenu;
        std::set<uint32_t> ids;
        size_t own = 0;
        for (int32_t p = 0; p < root.pages->GetCount(); ++p) {
            const uint32_t id = root.pages->Get<CMenuPage>(p)->desc.id;
            EXPECT_TRUE(ids.insert(id).second) << "page " << id << " twice";
            // Adds 1 for a catalogue page and 0 for an options page, so the total below also
            // catches a page that is missing, which the duplicate check alone would not.
            own += kCatalogue.count(id);
        }
        // The set has 49 ids; a menu opened on the main page lacks 33 and 34, which leaves 47.
        EXPECT_EQ(own, opening == kPageLevelEnd ? 49u : 47u);
        EXPECT_EQ(ids.count(kPageOptions), 1u) << "the options pages are built in";

        // Tells whether a focus name is acceptable: empty, "None", or an item found anywhere in
        // this menu. Names on pages filled later pass unchecked, and so does a name starting with
        // "SE ", such as "SE Back".
        auto resolves = [&](const char* name, uint32_t page) {
            return name[0] == 0 || std::strcmp(name, "None") == 0 || root.FindItemByName(name) ||
                   kFilledLater.count(page) || std::strncmp(name, "SE ", 3) == 0;
        };
        for (int32_t p = 0; p < root.pages->GetCount(); ++p) {
            const CMenuPage& page = *root.pages->Get<CMenuPage>(p);
            if (!kCatalogue.count(page.desc.id))
                continue;
            if (!kMarkedLater.count(page.desc.id)) {
                EXPECT_TRUE(resolves(page.desc.firstFocusName, page.desc.id)) << page.desc.firstFocusName;
            }
            EXPECT_TRUE(resolves(page.desc.backName, page.desc.id)) << page.desc.backName;
            for (int32_t q = 0; q < page.panels->GetCount(); ++q)
                for (const auto& exit : page.panels->Get<CMenuPanel>(q)->desc.focusTargets)
                    EXPECT_TRUE(resolves(exit, page.desc.id)) << "page " << page.desc.id << " exit " << exit;
        }
        ForEachItem(root, [&](const CMenuPage& page, const CMenuPanel&, const CMenuItem& item) {
            // Targets are looked up among all the pages this menu built, not just the catalogue,
            // so a link to an options page passes. This needs the finished id set from the first
            // loop.
            if (item.desc.kind == kItemPageLink && kCatalogue.count(page.desc.id)) {
                EXPECT_TRUE(ids.count(item.desc.targetPage)) << item.desc.name << " leads to " << item.desc.targetPage;
            }
        });
        // Destroys this menu before the next round constructs its own.
        menu.reset();
    }
}

TEST_F(MainMenuTest, EscapeLeavesEveryPageOfTheCatalogue) {
    // Not walked: the main page's Escape quits, "Working..." waits for its
    // task, and 38, 60 and 61 name no back element yet.
    const std::set<uint32_t> notWalked = {kPageMain, 27, 38, 60, 61};
    Make();
    Frames(20);
    // The set is walked in rising id order on one menu, so each page is shown on top of whatever
    // the previous Escape left open.
    for (uint32_t id : kCatalogue) {
        // FindPage gives null for 33 and 34, since this menu opened on the main page.
        if (!menu->rootMenu->FindPage(id) || kFilledLater.count(id) || notWalked.count(id))
            continue;
        menu->rootMenu->ShowPage(id);
        Frames(30);
        // Stops the test if the page did not come up; otherwise the check after Escape would pass
        // without having tested anything.
        ASSERT_EQ(TopPage(), id);
        menu->rootMenu->SetPendingAction();
        Frames(30);
        EXPECT_NE(TopPage(), id) << "page " << id << " keeps the user";
    }
}

TEST_F(MainMenuTest, TheMainPageFocusesSingleplayerFirstAndOptionsAfterComingBack) {
    Make();
    Frames(20);
    ASSERT_EQ(TopPage(), kPageMain);
    // Compares item addresses, so it must be this very item that has the focus, not one that looks
    // like it.
    EXPECT_EQ(menu->rootMenu->ItemUnderCursor(), Item("MM Singleplayer"));
    Item("MM Options")->Press();
    Frames(20);
    EXPECT_EQ(TopPage(), kPageOptions);
    Item("SE Back")->Press();
    Frames(20);
    ASSERT_EQ(TopPage(), kPageMain);
    EXPECT_EQ(menu->rootMenu->ItemUnderCursor(), Item("MM Options")) << "the remember flag";
}

TEST_F(MainMenuTest, InputsDigitsSoundtrackAndDisabledItemsAreBuiltAsTheCatalogueSays) {
    Make();
    CMenuItem* name = Item("LO Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->desc.kind, kItemTextInput);
    // The size is one more than the characters the input takes: 32 for 31 here, 253 for 252 in the
    // chat.
    EXPECT_EQ(name->desc.inputSize - 1, 31u) << "31 characters";
    // The last argument is the text entered so far, so the same blank is refused on empty text and
    // accepted after "A".
    EXPECT_FALSE(AcceptsCharacter(name->desc.inputClass, ' ', "")) << "no leading blank";
    EXPECT_TRUE(AcceptsCharacter(name->desc.inputClass, ' ', "A"));
    EXPECT_FALSE(AcceptsCharacter(name->desc.inputClass, '!', "A"));
    EXPECT_EQ(Item("ML Chat")->desc.inputSize - 1, 252u);
    EXPECT_EQ(name->desc.event.actionCode, 70);

    // The number in a name counts down while the event's word counts up: for "LSL P" and "LSL M"
    // the word is 8 minus the number, so M4 gives 4, and for "LTL P" it is 3 minus the number, so
    // P0 gives 3.
    struct Digit {
        const char* name;
        uint32_t word;
    } digits[] = {{"LSL P8", 0}, {"LSL P0", 8}, {"LSL M8", 0}, {"LSL M4", 4}, {"LTL P3", 0}, {"LTL P0", 3}};
    for (const Digit& d : digits) {
        CMenuItem* item = Item(d.name);
        ASSERT_NE(item, nullptr) << d.name;
        EXPECT_EQ(item->desc.event.words[kEventSecondWord], d.word) << d.name;
    }
    EXPECT_LT(Item("LSL P8")->panel->desc.position.x, Item("LSL P0")->panel->desc.position.x) << "index 0 at the right";
    CMenuPanel& plus0 = *Item("LSL P0")->panel;
    EXPECT_STREQ(plus0.desc.focusTargets[kMenuRight], "LSL P8") << "the right edge wraps";
    EXPECT_STREQ(plus0.desc.focusTargets[kMenuLeft], "LSL P1");

    CMenuPanel& tracks = *menu->soundtrackList;
    ASSERT_EQ(tracks.items->GetCount(), 10);
    EXPECT_FLOAT_EQ(tracks.desc.size.y, 635.0f);
    // The two ends have names of their own; between them the name is the array index plus one, so
    // index 4 is "STM 5".
    EXPECT_STREQ(tracks.items->Get<CMenuItem>(0)->desc.name, "STM First");
    EXPECT_STREQ(tracks.items->Get<CMenuItem>(4)->desc.name, "STM 5");
    EXPECT_STREQ(tracks.items->Get<CMenuItem>(9)->desc.name, "STM Last");
    EXPECT_EQ(std::string(tracks.items->Get<CMenuItem>(0)->desc.text).substr(0, 5), "01 - ");

    menu->rootMenu->ShowPage(27);
    Frames(20);
    Item("WSP OK")->Press();
    MenuEvent event;
    // A result of 0 means the queue is empty, so the press queued nothing. The frames after it
    // would reveal a page change made without an event.
    EXPECT_EQ(menu->rootMenu->PopEvent(event), 0u);
    Frames(3);
    EXPECT_EQ(TopPage(), 27u) << "a disabled OK does nothing";
}

// Needs no menu: the message is worked out from the code and argument alone. The argument is
// inserted into the text, so code 2 with "create" gives "Unable to create game.". Page 0 means the
// message names no page to lie over.
TEST(ResultMessages, EveryCodeHasItsTextWidthAndPage) {
    struct Case {
        int32_t code;
        const char* argument;
        const char* text;
        float width;
        uint32_t page;
    } cases[] = {
        {28, "Cave", "\"Cave\" is not playable.\nPerform level check in editor.", 825, 45},
        {39, "12.50 MB", "Unable to upload, the sequence's file is too big ( 12.50 MB ).\nThe size is limited to 10 MB.",
         800, 45},
        {2, "create", "Unable to create game.", 500, 2},
        {32, "", "Unable to remove \"WorkshopItem.txt\".", 500, 45},
        {47, "", "Unable to load progress file.", 500, 1},
        {49, "", "", 500, 0},
        {58, "", "", 500, 0},
        {62, "", "", 500, 0},
        {5, "", "Host is using a different Workshop item version.\nUnable to join.", 625, 2},
        {0, "", "Unable to create modding folder.", 500, 0},
        {60, "", "Unable to open level file.", 500, 1},
    };
    for (const Case& c : cases) {
        const ResultMessage message = GetResultMessage(c.code, c.argument);
        EXPECT_EQ(message.text, c.text) << c.code;
        EXPECT_FLOAT_EQ(message.width, c.width) << c.code;
        EXPECT_EQ(message.page, c.page) << c.code;
    }
    // Spelling out the first pair lets the list's type be deduced; the other braces convert to it.
    // Code 22 appears twice because 24 and 42 both share its text.
    for (auto [a, b] : {std::pair{19, 21}, {22, 24}, {22, 42}, {23, 25}})
        EXPECT_EQ(GetResultMessage(a, "").text, GetResultMessage(b, "").text);
}

TEST_F(MainMenuTest, AResultShowsItsDialogOverItsPageOnce) {
    // Opens on a page other than the one code 47 names, so finding the main page under the dialog
    // proves that the message brought it there.
    Make(kPageSoundtrack);
    Frames(20);
    menu->SetPendingResult(47);
    menu->ShowErrorMessage();
    // Showing the message also clears the result, so a later call has nothing left to show.
    EXPECT_EQ(menu->pendingResult, kResultSuccess);
    Frames(20);
    EXPECT_EQ(TopPage(), kPageMessage);
    EXPECT_EQ(menu->rootMenu->FindPage(kPageMain)->openDepth, 1) << "the main page beneath";
    ASSERT_EQ(menu->messagePanel->items->GetCount(), 1);
    EXPECT_STREQ(menu->messagePanel->items->Get<CMenuItem>(0)->desc.text, "Unable to load progress file.");
    Item("ER Ok")->Press();
    // The press only queues an event; the dialog closes once the menu has handled it, so this must
    // come before the frames.
    menu->HandleMenuEvents();
    Frames(20);
    EXPECT_EQ(TopPage(), kPageMain) << "\"ER Ok\" closes the dialog";
}

TEST_F(MainMenuTest, EventsAreHandledNewestFirstAndEveryOneRunsItsMenuScript) {
    Make();
    auto* main = new CScriptText("Main.txt");
    // The long wait keeps the script's thread alive, so it is still there when the threads are
    // counted.
    main->text = "wait(1000);";
    menu->AddScriptText(main);
    MenuEvent older, newer, nothing;
    // Code 89 stores its parameter as the pending result, so the last event handled wins: 7 is
    // written first, then 5 replaces it.
    older.actionCode = newer.actionCode = 89;
    older.parameter = 5;
    newer.parameter = 7;
    nothing.actionCode = 18;
    nothing.words[kEventScriptWord] = kMenuScriptMain;
    menu->rootMenu->QueueEvent(older);
    menu->rootMenu->QueueEvent(newer);
    menu->rootMenu->QueueEvent(nothing);
    // Taken after queueing and before handling, so the difference comes from handling the events
    // alone.
    const int32_t threads = scripts.GetThreadCount();
    menu->HandleMenuEvents();
    EXPECT_EQ(menu->pendingResult, 5) << "the oldest event came last";
    EXPECT_EQ(scripts.GetThreadCount(), threads + 1) << "code 18 does nothing but its script runs";

    // Only Main.txt was added, so 2 stands for an index whose script is absent.
    for (int32_t index : {0, 9, 2})
        menu->RunMenuScript(index);
    EXPECT_EQ(scripts.GetThreadCount(), threads + 1) << "0 and 9 run nothing, nor a script the level lacks";
}

TEST_F(MainMenuTest, QualityAndTheCodesOfTheMenusOwnPagesAct) {
    Make();
    MenuEvent event;
    event.actionCode = 95;
    event.parameter = 1;
    menu->HandleMenuEvent(event);
    EXPECT_STREQ(menu->qualityItem->desc.text, "Quality: High Quality");
    EXPECT_EQ(g_Settings.qualityLevel, 1u);
    // Read back into a fresh object, so the check rests on the file and not on the global
    // settings.
    CSettings saved;
    ASSERT_TRUE(LoadSettings(saved));
    EXPECT_EQ(saved.qualityLevel, 1u) << "saved in settings.bin";
    // The options page's first focus follows the choice: level 1 leads to "GQ Q1".
    EXPECT_STREQ(menu->rootMenu->FindPage(51)->desc.firstFocusName, "GQ Q1");

    event = MenuEvent{};
    event.actionCode = 101;
    event.parameter = 3;
    menu->HandleMenuEvent(event);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(std::string(menu->trackDetails->desc.text).rfind("\"Hull Breach\" - ", 0), 0u);

    // Each code sets its flag and the next one up clears it: 92 and 93 for the options, 110 and
    // 111 for the credits.
    for (auto [code, flag] : {std::pair{92, &menu->optionsOpen}, {110, &menu->creditsShown}}) {
        event = MenuEvent{};
        event.actionCode = code;
        menu->HandleMenuEvent(event);
        EXPECT_EQ(*flag, 1u);
        event.actionCode = code + 1;
        menu->HandleMenuEvent(event);
        EXPECT_EQ(*flag, 0u);
    }
}

TEST_F(MainMenuTest, TheFirstMenuOfTheProcessShowsTheStartScreenALaterOneThePage) {
    // Undoes what SetUp did, so this menu counts as the first of the process.
    g_FirstStart = 1;
    Make();
    Frames(20);
    EXPECT_EQ(TopPage(), 0u);
    EXPECT_TRUE(menu->OnStartScreen());
    EXPECT_EQ(menu->introAnimation, 1u);
    // The first menu clears the flag itself, which is why the second one below opens on its page
    // with no change made here.
    EXPECT_EQ(g_FirstStart, 0u);
    menu.reset();
    Make();
    Frames(20);
    EXPECT_EQ(TopPage(), kPageMain);
    EXPECT_EQ(menu->introAnimation, 0u);
}

TEST_F(MainMenuTest, AnEditorsStepsAreOfferedAndCleanedUpOnlyWhileNoEditorRunsOnThem) {
    struct Case {
        const char* what;
        bool step;       // EditorState0 is there
        bool owned;      // a running editor holds the folder (here: this process's claim)
        uint32_t page;
        bool stays;      // the folder survives the menu's start and code 20
    };
    // The editor data page is offered only for a step nobody holds. A claim keeps the folder and
    // leads to the main page, with or without a step; with neither, the leftovers are deleted.
    const Case cases[] = {
        {"nothing left", false, false, kPageMain, false},
        {"a dead editor's steps", true, false, kPageEditorData, true},
        {"a running editor's steps", true, true, kPageMain, true},
        {"a running editor before its first step", false, true, kPageMain, true},
    };
    for (const Case& c : cases) {
        if (c.owned) {
            ASSERT_EQ(ClaimEditorRuntimeFolder("Mine", "Cave", nullptr), 0u) << c.what;
        }
        const std::string settings = EditorSettingsPath(1);
        // Written in every case, even "nothing left", so there is a file whose survival or removal
        // shows what the menu did. The files and the claim must be in place before Make, because
        // the menu's start decides on them.
        ASSERT_TRUE(OsWriteFile(settings, "x", 1)) << c.what;
        if (c.step) {
            ASSERT_TRUE(OsWriteFile(EditorStateFilePath(0, 0, 1), "x", 1)) << c.what;
        }
        Make();
        Frames(20);
        EXPECT_EQ(TopPage(), c.page) << c.what;
        EXPECT_EQ(OsFileExists(settings), c.stays) << c.what;
        if (c.owned) {
            MenuEvent forget;
            forget.actionCode = 20;
            menu->HandleMenuEvent(forget);
            EXPECT_TRUE(OsFileExists(settings)) << c.what << ": \"forget\" leaves a running editor's steps";
        }
        menu.reset();
        // The pointer would otherwise still hold the address of the menu just destroyed.
        game->currentState = nullptr;
        // The claim belongs to the process, not the menu, so without this and the deletion the
        // next case would start with this one's claim and files.
        ReleaseEditorRuntimeFolder();
        DeleteEditorRuntimeFolder();
    }
}
