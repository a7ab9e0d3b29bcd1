// The sequence page, the level options, the about page and the level start
// request, over sequences held in memory or in the user's modding folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "game/sound_manager.h"
#include "menus/main_menu.h"
#include "tests/files/workshop_fixture.h"
#include "tests/menus/gui_fixture.h"

namespace {

// In the cases below the start request leaves the music flag at 0 only for the built-in "L0" while
// this song is current. "L1" with song 1 gets the flag, and so does the Workshop level although
// this very song is playing.
constexpr int32_t kFirstCampaignSong = 7;

// Wires a game to a real CMainMenu and lets a test act on it. BuiltIn and Local supply sequences
// from memory or from disk, Post hands an action code straight to the menu's handler, and Item,
// Text, Texts and TopPage read the outcome back from the page tree. A test that selects a
// collection on its own stack has to clear selectedSequence before it returns, because the menu
// lives on until TearDown.
class SequencePageTest : public GuiTest {
protected:
    // The container, the progress setting and the header cache are in the game before the menu is
    // constructed, so they are there for whatever the constructor reads. g_FirstStart is a global:
    // it is cleared here and set back to 1 in TearDown.
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game->container = reader.get();
        game->progressSettings.openSequences[0] = 1;
        game->levelHeaderCache = new NX_CPtrArray(16);
        menu = std::make_unique<CMainMenu>("", kPageMain);
        game->currentState = menu.get();
    }
    // Takes things down in the reverse order of SetUp. The menu goes while its container and
    // headers still exist, the headers are cleared while their array is still there, and the
    // game's pointer is nulled before the reader is destroyed, so the game is not left with a
    // dangling one.
    void TearDown() override {
        menu.reset();
        game->ClearLevelHeaders(1);
        delete game->levelHeaderCache;
        game->levelHeaderCache = nullptr;
        game->container = nullptr;
        reader.reset();
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // A built-in sequence of the menu with cached headers; the first
    // `completed` levels are won. Levels are "L0", "L1", ...
    CLevelCollection* BuiltIn(const char* name, int32_t levels, int32_t completed = 0) {
        // The same pointer goes into both lists, so only one of them may free it. The carousel
        // test frees through builtInList and merely empties sequenceList.
        auto* sequence = new CLevelCollection(name);
        // An identity is a leading digit and then the key: "Basics" becomes "2Basics" here, while
        // the Workshop sequences of these tests carry "1" followed by the item number.
        sequence->identity = std::string("2") + name;
        sequence->builtIn = 1;
        for (int32_t i = 0; i < levels; ++i) {
            const std::string level = "L" + std::to_string(i);
            sequence->AddLevel(level.c_str(), -1, 0);
            // These levels have no file on disk, so their header must be in the cache under the
            // level's name. LevelOptionsByMode adds a level without one and gets
            // kResultSequenceUnreadable.
            LevelHeader header;
            header.requiresPlaythrough = 1;
            game->AddLevelHeader(&header, level.c_str(), 0, 1);
        }
        // Wins count from the front. With three levels and `completed` 1, "L0" is won, "L1" is
        // open as the next one, and "L2" stays locked.
        for (int32_t i = 0; i < completed; ++i)
            sequence->MarkLevelCompleted(i);
        menu->builtInList.Add(sequence);
        menu->sequenceList.Add(sequence);
        return sequence;
    }
    // A sequence in the user's modding folder, written with the game's
    // writers, each level with its folder and level file.
    CLevelCollection* Local(const std::string& name, int32_t levels) {
        // The stack collection serves only to write the sequence file. What the caller gets is the
        // object the menu lists after reading the folder, so the menu's list holds it and the test
        // must not delete it. It is null if the menu did not find the name.
        std::filesystem::create_directories(ModItemFolder(name));
        CLevelCollection sequence(name);
        for (int32_t i = 0; i < levels; ++i) {
            const std::string level = "L" + std::to_string(i);
            sequence.AddLevel(level.c_str(), -1, 0);
            // The stream does not create folders, so the level's folder has to exist first. The
            // stream is a temporary and closes at the end of its statement, which puts the file's
            // bytes on disk before the menu looks at the folder.
            std::filesystem::create_directories(ModItemFilePath(name, level));
            std::ofstream(ModLevelFilePath(name, level)) << "level";
        }
        EXPECT_EQ(sequence.WriteSequenceFile("", 0), kResultSuccess);
        // With parameter 1 this event makes the menu list the modding folder, and the lookup by
        // file name right after it depends on that. A test that wants play mode afterwards calls
        // SetModdingMode(0).
        Post(3, 1);
        CLevelCollection* listed = menu->FindSequenceByFileName(name);
        menu->SelectSequence(listed, 0);
        return listed;
    }
    // Bypasses the event queue, so the handler has finished when this returns. Only a page change
    // still needs frames, which TopPage runs.
    void Post(int32_t code, uint32_t parameter = 0, uint32_t second = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        event.words[kEventSecondWord] = second;
        menu->HandleMenuEvent(event);
    }
    // Searches the whole page tree, so the element is found even while its page is not shown. Look
    // it up again after a page has been rebuilt instead of keeping the pointer.
    CMenuItem* Item(const char* name) { return menu->rootMenu->FindItemByName(name); }
    std::string Text(const CMenuPanel* panel) {
        // "(none)" tells a panel without elements from the carousel's blank neighbour, whose text
        // is a single space.
        return panel->items->GetCount() ? panel->items->Get<CMenuItem>(0)->desc.text : "(none)";
    }
    std::vector<std::string> Texts(const CMenuPanel* panel) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // The top page once its fade has run.
    uint32_t TopPage() const {
        // Thirty updates let the fade finish before the top page is asked for. The method is const
        // but still advances the menu, so calling it can change what a later check sees. Without a
        // page it answers 0.
        for (int32_t i = 0; i < 30; ++i)
            UpdateMenu(*menu->rootMenu, 0);
        const CMenuPage* top = menu->rootMenu->GetTopPage();
        return top ? top->desc.id : 0;
    }

    std::unique_ptr<CContainer> reader;
    std::unique_ptr<CMainMenu> menu;
};

}  // namespace

// Sends one request per row and compares the whole outcome. The source decides how the sequence is
// named: a Workshop one by its item id with an empty name, the official and local ones by name
// with item id 0.
TEST_F(SequencePageTest, TheStartRequestByModeAndSource) {
    CLevelCollection* basics = BuiltIn("Basics", 3);
    CLevelCollection workshop("Pines");
    // The leading "1" is not part of the item number: "1177" is item 177, the value expected in
    // workshopItemId.
    workshop.identity = "1177";
    workshop.workshop = 1;
    workshop.AddLevel("Ridge", -1, 0);
    CLevelCollection skirmish("Skirmish");  // official, though not among the menu's built-in list
    skirmish.identity = "2Skirmish";
    skirmish.builtIn = 1;
    skirmish.AddLevel("Arena", -1, 0);
    // Neither built-in nor Workshop and without an identity, which makes it a user's sequence: its
    // rows expect the user flag 1 and the built-in flag 0.
    CLevelCollection local("Mine");
    local.AddLevel("First", -1, 0);
    local.AddLevel("Second", -1, 0);
    game->testPlayOption = 0xABCD;
    struct Case {
        const char* what;
        CLevelCollection* sequence;
        const char* level;
        uint32_t multiplayer, edit, start, song;
        int32_t state;
        const char* collection;
        uint64_t item;
        // The level's position in the sequence, or -1 when the name is not in it. The request
        // still carries such a name unchanged, as the row for "Gone" shows.
        int32_t index;
        // The last two are not 1 together, and for the Workshop row both are 0.
        uint32_t music, builtIn, user;
    } cases[] = {
        {"built-in play", basics, "L1", 0, 0, 0, 1, kStatePlay, "Basics", 0, 1, 1, 1, 0},
        {"first lesson's song plays on", basics, "L0", 0, 0, 0, kFirstCampaignSong, kStatePlay, "Basics", 0, 0, 0, 1, 0},
        {"Workshop: only the item id", &workshop, "Ridge", 0, 0, 0, kFirstCampaignSong, kStatePlay, "", 177, 0, 1, 0, 0},
        {"an official one", &skirmish, "Arena", 0, 0, 0, 0, kStatePlay, "Skirmish", 0, 0, 1, 1, 0},
        {"local: only the name", &local, "Second", 0, 0, 0, 0, kStatePlay, "Mine", 0, 1, 1, 0, 1},
        {"edit", &local, "First", 0, 1, 1, 0, kStateEditor, "Mine", 0, 0, 1, 0, 1},
        {"multiplayer even from an edit", &local, "First", 1, 1, 0, 0, kStatePlayMultiplayer, "Mine", 0, 0, 1, 0, 1},
        {"a name absent from the sequence", &local, "Gone", 0, 0, 0, 0, kStatePlay, "Mine", 0, -1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStateRequest& request = game->stateRequest;
        // Old values go in first, so that a field which must be emptied is told apart from one
        // that was simply not written. "Stale" has to become "" for the Workshop row, 999 has to
        // become 0 for the named ones, and the 7 has to survive wherever the start flag is 0.
        std::snprintf(request.collectionName, sizeof request.collectionName, "%s", "Stale");
        request.workshopItemId = 999;
        request.testPlayOption = 7;
        // Multiplayer outranks edit: the row with both set to 1 ends in kStatePlayMultiplayer, not
        // in kStateEditor.
        game->multiplayer = c.multiplayer;
        sound->manager->music.currentSong = int32_t(c.song);
        menu->selectedSequence = c.sequence;
        menu->RequestLevelStart(c.sequence, c.level, c.edit, c.start);
        EXPECT_EQ(request.nextState, c.state);
        EXPECT_STREQ(request.collectionName, c.collection);
        EXPECT_EQ(request.workshopItemId, c.item);
        EXPECT_STREQ(request.levelName, c.level);
        EXPECT_EQ(request.testPlay, c.start);
        EXPECT_EQ(request.testPlayOption, c.start ? 0xABCDu : 7u) << "the kept word only with the start flag";
        EXPECT_EQ(game->levelIndex, c.index);
        EXPECT_EQ(request.musicFlag, c.music);
        EXPECT_EQ(game->builtInSequence, c.builtIn);
        EXPECT_EQ(game->userSequence, c.user);
    }
    // The last selected sequence lives on this stack frame and the menu is destroyed later, in
    // TearDown, so the pointer is dropped here together with the flags and the request the rows
    // left in the game.
    game->multiplayer = 0;
    game->userSequence = 0;
    menu->selectedSequence = nullptr;
    game->ResetStateRequest();
}

TEST_F(SequencePageTest, TheCarouselShowsTheChosenLevelBetweenItsNeighbours) {
    struct Case {
        const char* what;
        int32_t levels, completed;
        const char* chosen;
        const char* left;
        const char* middle;
        const char* right;
        const char* chosenAfter;
        // An arrow is disabled at the end of the row and also before a locked level: with three
        // levels and no win the right arrow is off although "L1" exists.
        uint32_t leftArrowDisabled, rightArrowDisabled;
    } cases[] = {
        {"one level", 1, 0, "L0", " ", "L0", " ", "L0", 1, 1},
        {"locked next", 3, 0, "L0", " ", "L0", "???", "L0", 1, 1},
        {"won: the next one shows", 3, 1, "L0", " ", "L0", "L1", "L0", 1, 0},
        {"in the middle", 3, 3, "L1", "L0", "L1", "L2", "L1", 0, 0},
        {"the last", 3, 3, "L2", "L1", "L2", " ", "L2", 0, 1},
        {"a name not in the sequence", 3, 0, "Gone", " ", "L0", "???", "L0", 1, 1},
        {"no levels", 0, 0, "", " ", "No levels available.", " ", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menu->sequenceList.RemoveAll();
        for (int32_t i = 0; i < menu->builtInList.GetCount(); ++i)
            delete menu->builtInList.Get<CLevelCollection>(i);
        menu->builtInList.RemoveAll();
        // BuiltIn caches headers under the same names "L0", "L1" and so on in each pass, so those
        // of the previous row are cleared first.
        game->ClearLevelHeaders(1);
        CLevelCollection* sequence = BuiltIn("Basics", c.levels, c.completed);
        menu->SelectSequence(sequence, 0);
        // Written straight into the buffer after the selection, which lets a row try a name the
        // sequence does not contain, such as "Gone".
        std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", c.chosen);
        menu->BuildSequencePage(0, 0);
        EXPECT_EQ(Text(menu->levelGridLeft), c.left);
        EXPECT_EQ(Text(menu->levelGrid), c.middle);
        EXPECT_EQ(Text(menu->levelGridRight), c.right);
        EXPECT_STREQ(menu->selectedLevelName, c.chosenAfter);
        EXPECT_EQ(menu->levelLeft->desc.disabled, c.leftArrowDisabled);
        EXPECT_EQ(menu->levelRight->desc.disabled, c.rightArrowDisabled);
        const CMenuItem* right = menu->levelGridRight->items->Get<CMenuItem>(0);
        EXPECT_EQ(right->desc.kind, std::string(c.right) == "L1" || std::string(c.right) == "L2" ? kItemButton
                                                                                                 : kItemTextLine);
        if (c.levels > 0) {
            const CMenuItem* chosen = menu->levelGrid->items->Get<CMenuItem>(0);
            EXPECT_EQ(chosen->desc.kind, kItemButton);
            EXPECT_EQ(chosen->desc.event.actionCode, 11) << "pressing it starts the level";
            EXPECT_EQ(chosen->desc.selected, 1u);
        }
    }
    // Without a sequence the carousel holds one empty element.
    CMenuPanel* middle = menu->levelGrid;
    // Emptied first, so the one element counted below can come only from the call without a
    // sequence. Action 11 is passed in, but the empty element carries 0, so pressing it starts
    // nothing.
    middle->DeleteItems();
    menu->BuildLevelCarousel(middle, nullptr, kItemButton, 0, 11, nullptr, nullptr);
    ASSERT_EQ(middle->items->GetCount(), 1);
    EXPECT_STREQ(middle->items->Get<CMenuItem>(0)->desc.name, "Level List");
    EXPECT_EQ(middle->items->Get<CMenuItem>(0)->desc.event.actionCode, 0);
}

// Checks the eight editing buttons against level count, position and online state, then the
// shorter row outside modding. Publishing and unsubscribing are open only in online state 2.
TEST_F(SequencePageTest, TheBottomPanelByModeLevelCountAndOnlineState) {
    struct Case {
        // 99 and 100 lie on both sides of the limit. With 99 levels "New Level" and "Duplicate"
        // can still add the hundredth, with 100 both are disabled. An empty sequence also disables
        // "Duplicate", as there is nothing to copy, but not "New Level".
        int32_t levels;
        int32_t chosen;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {99, 50}, {100, 99}};
    for (const Case& c : cases) {
        for (int32_t online : {0, 2}) {
            SCOPED_TRACE(std::to_string(c.levels) + " levels, online state " + std::to_string(online));
            // Each pass writes "Mine" again with another number of levels, so the folders of the
            // pass before must be gone.
            std::filesystem::remove_all(ModdingFolder());
            CLevelCollection* sequence = Local("Mine", c.levels);
            ASSERT_NE(sequence, nullptr);
            if (c.levels > 0)
                sequence->GetLevelName(c.chosen, menu->selectedLevelName, sizeof menu->selectedLevelName);
            menu->onlineState = online;
            menu->BuildSequencePage(0, 0);
            EXPECT_EQ(Texts(menu->levelButtons),
                      (std::vector<std::string>{"Duplicate", "Move Left", "Move Right", "New Level", "Back",
                                                "Delete Sequence", "About", "Publish"}));
            EXPECT_EQ(menu->levelButtons->desc.columns, 4u);
            EXPECT_EQ(Item("Level Duplicate")->desc.disabled, c.levels == 0 || c.levels > 99 ? 1u : 0u);
            // A move needs a neighbour on that side. With two levels and the first chosen, left is
            // off and right is on; with the second chosen it is the reverse; a single level has
            // both off.
            EXPECT_EQ(Item("Level Move Left")->desc.disabled, c.levels < 2 || c.chosen == 0 ? 1u : 0u);
            EXPECT_EQ(Item("Level Move Right")->desc.disabled, c.levels < 2 || c.chosen == c.levels - 1 ? 1u : 0u);
            // The move carries the chosen level's index. Without levels it is -1, which is
            // 0xFFFFFFFF in the unsigned parameter.
            EXPECT_EQ(Item("Level Move Left")->desc.event.parameter, uint32_t(c.levels ? c.chosen : -1));
            EXPECT_EQ(Item("Level New")->desc.disabled, c.levels > 99 ? 1u : 0u);
            EXPECT_EQ(Item("Sequence Delete")->desc.disabled, 0u);
            EXPECT_EQ(Item("Level About")->desc.disabled, 0u) << "always in modding mode";
            const CMenuItem* publish = Item("Sequence Export");
            EXPECT_EQ(publish->desc.disabled, c.levels == 0 || online != 2 ? 1u : 0u);
            // The levels' files are not checked in the editor: publishing shows why not.
            EXPECT_EQ(publish->desc.kind, kItemButton);
            EXPECT_EQ(publish->desc.event.actionCode, 89);
            // The parameter tells the two situations apart, 27 for an empty sequence and 28 for
            // one with levels. It is set even while the button is disabled for the online state.
            EXPECT_EQ(publish->desc.event.parameter, c.levels == 0 ? 27u : 28u);
            // An empty carousel offers no level to press, so the focus starts on the button that
            // makes the first one.
            EXPECT_STREQ(menu->rootMenu->FindPage(kPageLevelList)->desc.firstFocusName,
                         c.levels == 0 ? "Level New" : "Level List");
            EXPECT_STREQ(menu->levelButtons->desc.focusTargets[kMenuLeft], "Level New");
            EXPECT_EQ(menu->levelTitle->items->Get<CMenuItem>(0)->desc.kind, kItemTextInput);
        }
    }

    // Outside modding: one row, 400 lower, no editing.
    menu->SetModdingMode(0);
    CLevelCollection* basics = BuiltIn("Basics", 2);
    CLevelCollection workshop("Pines");
    workshop.identity = "1177";
    workshop.workshop = 1;
    workshop.AddLevel("Ridge", -1, 0);
    // The order matters: the Workshop sequence comes last and stays selected with online state 2,
    // and the favourite checks after the loop build on that.
    for (CLevelCollection* sequence : {basics, &workshop}) {
        for (int32_t online : {0, 2}) {
            SCOPED_TRACE(sequence->fileName + ", online state " + std::to_string(online));
            menu->onlineState = online;
            menu->selectedSequence = sequence;
            menu->BuildSequencePage(0, 0);
            std::vector<std::string> expected = {"Back", "Unsubscribe", "About", "Leaderboard"};
            if (sequence->workshop)
                expected.push_back("Add Favourite");
            EXPECT_EQ(Texts(menu->levelButtons), expected);
            // The element keeps the name "Sequence Delete" but reads "Unsubscribe" here. A
            // built-in sequence has no subscription to end, so for it the button is disabled in
            // both online states.
            EXPECT_EQ(Item("Sequence Delete")->desc.disabled, sequence->workshop && online == 2 ? 0u : 1u);
            EXPECT_EQ(Item("Level About")->desc.disabled, 1u) << "no description";
            EXPECT_EQ(Item("Level Highscore")->desc.disabled, 1u);
            EXPECT_EQ(menu->levelButtons->desc.visibleRows, 1u);
            EXPECT_LT(menu->levelButtons->desc.position.y, menu->levelGrid->desc.position.y - 400.0f);
            EXPECT_EQ(menu->levelTitle->items->Get<CMenuItem>(0)->desc.kind, kItemTextLine);
            EXPECT_STREQ(menu->levelButtons->desc.focusTargets[kMenuRight], "Level Back");
        }
    }
    std::snprintf(workshop.description, sizeof workshop.description, "%s", "Hills.");
    menu->AddFavourite(177);
    menu->BuildSequencePage(0, 0);
    EXPECT_EQ(Item("Level About")->desc.disabled, 0u);
    EXPECT_STREQ(Item("Level Favourite")->desc.text, "Remove Favourite");
    // Switches the favourite mark of the selected sequence and relabels the button without a
    // further build call. It was on for item 177, so this turns it off.
    Post(24);
    EXPECT_FALSE(menu->IsFavourite(177));
    EXPECT_STREQ(Item("Level Favourite")->desc.text, "Add Favourite");
    menu->selectedSequence = nullptr;
}

// Play mode offers two buttons and a fixed name, while a user's own sequence adds "Delete", "Edit"
// and a name input. The way up from the buttons follows from that: "None" without an input, "LO
// Name" with one.
TEST_F(SequencePageTest, LevelOptionsByMode) {
    CLevelCollection* basics = BuiltIn("Basics", 2);
    menu->SelectSequence(basics, 0);
    std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", "L1");
    menu->ShowLevelOptions("");
    EXPECT_EQ(Texts(menu->levelOptionsButtons), (std::vector<std::string>{"Back", "Play"}));
    EXPECT_EQ(menu->levelNameItem->desc.kind, kItemTextLine);
    EXPECT_STREQ(menu->levelNameItem->desc.text, "L1");
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageLevelOptions)->desc.firstFocusName, "LO Play");
    EXPECT_STREQ(menu->levelOptionsButtons->desc.focusTargets[kMenuUp], "None");

    // A header that cannot be read: the message, and page 48 stays as it was.
    std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", "Unread");
    // Appended with neither a cached header nor a file, unlike "L0" and "L1", which have their
    // headers from BuiltIn.
    basics->AddLevel("Unread", -1, 0);
    menu->ShowLevelOptions("");
    EXPECT_EQ(menu->pendingResult, kResultSequenceUnreadable);
    EXPECT_STREQ(menu->levelNameItem->desc.text, "L1");
    EXPECT_EQ(Texts(menu->levelOptionsButtons), (std::vector<std::string>{"Back", "Play"}));
    menu->pendingResult = kResultSuccess;

    CLevelCollection* mine = Local("Mine", 2);
    std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", "L1");
    // The argument names the element that gets the first focus. The empty one used above led to
    // "LO Play".
    menu->ShowLevelOptions("LO Edit");
    EXPECT_EQ(Texts(menu->levelOptionsButtons), (std::vector<std::string>{"Back", "Delete", "Edit", "Play"}));
    EXPECT_EQ(menu->levelNameItem->desc.kind, kItemTextInput);
    EXPECT_STREQ(menu->levelNameInput, "L1");
    // The delete button carries the level's index in the sequence, which is 1 for "L1".
    EXPECT_EQ(Item("Level Delete")->desc.event.parameter, 1u);
    EXPECT_EQ(Item("Level Delete")->desc.targetPage, 46u);
    EXPECT_EQ(Item("LO Back")->desc.event.actionCode, 9);
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageLevelOptions)->desc.firstFocusName, "LO Edit");
    EXPECT_STREQ(menu->levelOptionsButtons->desc.focusTargets[kMenuUp], "LO Name");

    // Play and Edit request the chosen level; Edit's start flag comes from the parameter.
    Post(10);
    EXPECT_EQ(game->stateRequest.nextState, kStatePlay);
    EXPECT_STREQ(game->stateRequest.levelName, "L1");
    Post(16, 1);
    EXPECT_EQ(game->stateRequest.nextState, kStateEditor);
    EXPECT_EQ(game->stateRequest.testPlay, 1u);
    game->ResetStateRequest();
    (void)mine;
}

// Event 6 opens the options of the level at an index and event 9 leaves them. On leaving, the
// level's folder and file are looked at: if both exist the sequence file stays byte for byte the
// same, and if one is gone the level is taken out and the file written again.
TEST_F(SequencePageTest, LeavingTheOptionsKeepsTheSequenceUnlessTheLevelsFilesAreGone) {
    CLevelCollection* mine = Local("Mine", 3);
    const std::string file = SequenceFilePath("Mine");
    // Reads the file anew on each call and in binary mode, so the comparison covers the exact
    // bytes on disk.
    auto bytes = [&file] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    Post(6, 1);
    ASSERT_STREQ(menu->selectedLevelName, "L1");
    Post(9);
    EXPECT_EQ(bytes(), before) << "the level stays where it was";
    EXPECT_EQ(mine->FindLevel("L1"), 1);
    EXPECT_STREQ(menu->selectedLevelName, "L1");
    EXPECT_EQ(Text(menu->levelGrid), "L1");

    std::filesystem::remove(ModLevelFilePath("Mine", "L1"));
    Post(6, 1);
    Post(9);
    EXPECT_EQ(mine->FindLevel("L1"), -1) << "its file is gone";
    EXPECT_EQ(mine->GetLevelCount(), 2);
    EXPECT_NE(bytes(), before);

    // Removing "L1" moved "L2" from index 2 to 1, so the same index now opens "L2". This time the
    // whole folder is gone, not just the level file.
    std::filesystem::remove_all(ModItemFilePath("Mine", "L2"));
    Post(6, 1);
    Post(9);
    EXPECT_EQ(mine->GetLevelCount(), 1) << "its folder is gone";

    menu->SelectSequence(nullptr, 0);
    Post(9);
    EXPECT_EQ(TopPage(), kPageSequenceBrowser);
}

// Follows the codes in the order a player would send them: 5 chooses a tile, 14 and 15 step to the
// previous and next level, 11 starts one. Each part starts from the selection the one before it
// left.
TEST_F(SequencePageTest, TheTileAndLevelCodes) {
    CLevelCollection* basics = BuiltIn("Basics", 3, 1);
    CLevelCollection* outer = BuiltIn("Outer Reach", 2);
    // The level-end mark and one result graphic are put in place as something to lose. A valid
    // tile clears both, an index outside the list must touch neither.
    menu->levelEndShown = 1;
    menu->resultGraphics.Add(new CGraphicObject());
    std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", "L1");
    // The count itself is the smallest index that is already past the end.
    Post(5, uint32_t(menu->activeList->GetCount()));
    EXPECT_EQ(menu->levelEndShown, 1u) << "an index past the list changes nothing";
    EXPECT_EQ(menu->resultGraphics.GetCount(), 1);
    EXPECT_EQ(menu->selectedSequence, nullptr);

    Post(5, 0);
    EXPECT_EQ(menu->levelEndShown, 0u);
    EXPECT_EQ(menu->resultGraphics.GetCount(), 0);
    EXPECT_EQ(menu->selectedSequence, basics);
    EXPECT_STREQ(menu->selectedLevelName, "L1") << "kept without the second parameter";
    EXPECT_EQ(Item("Level Back")->desc.targetPage, kPageSequenceBrowser);
    EXPECT_EQ(Item("Level Back")->desc.event.actionCode, 3);

    // Only "L0" is won, so the steps run from "L1" to "L0", stay there, go back to "L1" and stop
    // before the locked "L2".
    Post(14);
    EXPECT_STREQ(menu->selectedLevelName, "L0");
    Post(14);
    EXPECT_STREQ(menu->selectedLevelName, "L0") << "no level before the first";
    Post(15);
    EXPECT_STREQ(menu->selectedLevelName, "L1");
    Post(15);
    EXPECT_STREQ(menu->selectedLevelName, "L1") << "the next one is locked";

    // Another sequence's page forgets the chosen level.
    Post(5, 1, 0);
    EXPECT_EQ(menu->selectedSequence, outer);
    EXPECT_STREQ(menu->selectedLevelName, "L0");

    // The parameter is the level's index and is taken as given: "L1" is requested although "L0" of
    // this sequence has not been won.
    Post(11, 1);
    EXPECT_EQ(game->stateRequest.nextState, kStatePlay);
    EXPECT_STREQ(game->stateRequest.levelName, "L1");
    EXPECT_STREQ(game->stateRequest.collectionName, "Outer Reach");
    EXPECT_EQ(game->levelIndex, 1);
    game->ResetStateRequest();

    // A Workshop sequence that can no longer be played: back to the browser, nothing requested.
    CLevelCollection gone("Gone");
    gone.identity = "1999";
    gone.workshop = 1;
    gone.AddLevel("Ridge", -1, 0);
    menu->selectedSequence = &gone;
    Post(11, 0);
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);
    EXPECT_EQ(TopPage(), kPageSequenceBrowser);
    EXPECT_EQ(menu->pendingResult, 1);
    menu->pendingResult = kResultSuccess;
    menu->selectedSequence = nullptr;
}

// FitDescriptionText shortens a description round by round and ends it with three dots until it
// fits the item. It returns 1 if something was cut and 0 if the text went in whole.
TEST_F(SequencePageTest, FittingADescriptionCutsUntilItFits) {
    TenUnitFont font;
    CMenuPanel* panel = menu->aboutPanel;
    CMenuItem* item = menu->aboutText;
    CLevelCollection sequence("S");
    // Sets up the box and runs the function once. The item gets a copy of the panel's style marked
    // as its own, and the panel is updated before the text is measured, so that the new size has
    // reached the item.
    auto fit = [&](float width, float height, const char* description, std::string& out) {
        panel->desc.size = {width, height, 0.0f};
        panel->desc.style.font = &font;
        panel->desc.style.textSize = 20.0f;
        panel->desc.style.lineSpacing = 1.0f;
        panel->desc.style.verticalMargin = 5.0f;
        panel->desc.style.horizontalMargin = 5.0f;
        item->desc.style = panel->desc.style;
        item->desc.style.ownStyle = 1;
        panel->Update();
        std::snprintf(sequence.description, sizeof sequence.description, "%s", description);
        char text[kSequenceDescriptionSize];
        const uint32_t cut = FitDescriptionText(&sequence, item, text, sizeof text);
        out = text;
        return cut;
    };
    std::string out;
    // One line of 20 units high holds 20 characters of a 205-unit item.
    EXPECT_EQ(fit(205.0f, 25.0f, "short words fit", out), 0u);
    EXPECT_EQ(out, "short words fit");
    // The 27 characters lose a word per round: "one two three four five..." has 26, "one two three
    // four..." has 21, and "one two three..." with 16 is the first within 20.
    EXPECT_EQ(fit(205.0f, 25.0f, "one two three four five six", out), 1u);
    EXPECT_EQ(out, "one two three...");
    EXPECT_EQ(fit(205.0f, 25.0f, "first line\nsecond line", out), 1u);
    EXPECT_EQ(out, "first line...") << "the line break is later than the last blank";
    // One word of 40: 40 -> 30+3 -> 23+3 -> 16+3: ten characters off each round.
    const std::string word(40, 'w');
    // The dots count among the ten: 30 letters and 3 dots are 33 characters, ten fewer leaves 23
    // letters, and 16 letters with dots make 19, which fits.
    EXPECT_EQ(fit(205.0f, 25.0f, word.c_str(), out), 1u);
    EXPECT_EQ(out, std::string(16, 'w') + "...");
    // A box too small for even "...": the shortest text made.
    EXPECT_EQ(fit(25.0f, 25.0f, word.c_str(), out), 1u);
    EXPECT_EQ(out, "...");
    // Here the height fails, not the width: a box 10 high has no room for a line of 20, so even
    // three characters end as dots.
    EXPECT_EQ(fit(205.0f, 10.0f, "a b", out), 1u);
    EXPECT_EQ(out, "...");
}

// The second argument is the page "Back" leads to, the third asks for the full box. The text is an
// input only for a user's own sequence in the full box, otherwise it is a plain line.
TEST_F(SequencePageTest, TheAboutPageByMode) {
    CLevelCollection* basics = BuiltIn("Basics", 1);
    menu->ShowAboutPage(basics, kPageLevelList, 1);
    EXPECT_STREQ(menu->aboutTitle->desc.text, "Basics");
    EXPECT_EQ(menu->aboutText->desc.kind, kItemTextLine);
    EXPECT_STREQ(menu->aboutText->desc.text, "No description set.");
    EXPECT_EQ(menu->aboutPanel->desc.size.x, 1300.0f);
    EXPECT_EQ(menu->aboutBack->desc.targetPage, kPageLevelList);
    EXPECT_STREQ(menu->aboutBack->desc.name, "About Back");
    // Heights grow upwards, so the buttons stand more than 200 units below the panel's position.
    EXPECT_LT(menu->aboutButtons->desc.position.y, menu->aboutPanel->desc.position.y - 150.0f - 50.0f);

    std::snprintf(basics->description, sizeof basics->description, "%s", "Five short lessons.");
    menu->ShowAboutPage(basics, 3, 0);
    EXPECT_STREQ(menu->aboutText->desc.text, "Five short lessons.");
    EXPECT_EQ(menu->aboutPanel->desc.size.y, 250.0f) << "the lobby's side box";
    EXPECT_EQ(menu->aboutBack->desc.targetPage, 3u);

    CLevelCollection* mine = Local("Mine", 1);
    // An empty description shows "No description set." on the built-in page, but that text must
    // not get into the input, where it would look like something the user had typed.
    menu->ShowAboutPage(mine, kPageLevelList, 1);
    EXPECT_EQ(menu->aboutText->desc.kind, kItemTextInput);
    EXPECT_EQ(menu->aboutText->desc.event.actionCode, 59);
    EXPECT_STREQ(menu->descriptionInput, "") << "the input stays empty";
    std::snprintf(mine->description, sizeof mine->description, "%s", "Mine own.");
    menu->ShowAboutPage(mine, kPageLevelList, 0);
    EXPECT_EQ(menu->aboutText->desc.kind, kItemTextLine) << "no input without the full box";
    menu->ShowAboutPage(mine, kPageLevelList, 1);
    EXPECT_STREQ(menu->descriptionInput, "Mine own.");
}

// Covers the ways back into the pages with a level index. A valid index chooses that level, one
// past the end leaves the choice alone, and without a sequence the options give way to the browser
// with a pending result.
TEST_F(SequencePageTest, OpeningThePagesAfterALevel) {
    CLevelCollection* basics = BuiltIn("Basics", 3, 3);
    menu->SelectSequence(basics, 0);
    // The last argument lands in rescanSequences, the middle one names the page to return to.
    menu->OpenSequencePage(2, kPageSequenceBrowser, 1);
    EXPECT_EQ(TopPage(), kPageLevelList);
    EXPECT_STREQ(menu->selectedLevelName, "L2");
    EXPECT_EQ(menu->rescanSequences, 1u);
    menu->OpenSequencePage(7, kPageSequenceBrowser, 0);
    EXPECT_STREQ(menu->selectedLevelName, "L2") << "an index past the end keeps the level";

    menu->OpenLevelOptions(1);
    EXPECT_EQ(TopPage(), kPageLevelOptions);
    EXPECT_STREQ(menu->levelNameItem->desc.text, "L1");

    menu->SelectSequence(nullptr, 0);
    menu->OpenLevelOptions(0);
    EXPECT_EQ(TopPage(), kPageSequenceBrowser);
    EXPECT_EQ(menu->pendingResult, 45);
}

// Drives the menu through simulated keys and wheel instead of events, so the focus handling
// between the device and the level step is covered too.
TEST_F(SequencePageTest, HorizontalKeysStepFromTheLevelRowOnlyAndTheWheelAlways) {
    CLevelCollection* basics = BuiltIn("Basics", 3, 3);
    std::snprintf(basics->description, sizeof basics->description, "%s", "Lessons.");
    // Runs a frame as input, then GUI, then menu. Each stage works on what the one before it
    // gathered, so a key set before the call takes effect within the same frame.
    auto frames = [this](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            input->Update();
            gui->Update();
            menu->UpdateState();
        }
    };
    // The key is down for one frame and up for three, so one call counts as one step and the next
    // press is seen as a new one.
    auto press = [&](uint8_t key) {
        device.SetKey(key, true);
        frames(1);
        device.SetKey(key, false);
        frames(3);
    };
    auto focus = [this] {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return std::string(item ? item->desc.name : "-");
    };
    constexpr uint8_t kKeyRight = 205;
    constexpr uint8_t kKeyLeft = 203;
    frames(30);
    menu->rootMenu->ShowPage(kPageLevelList);
    Post(5, 0, 1);
    frames(30);
    menu->rootMenu->MoveCursorToItem(Item("Level List"));
    // Forgets the sounds of opening the page, so that sound 35 below can only come from the key
    // press.
    sound->Clear();
    press(kKeyRight);
    EXPECT_STREQ(menu->selectedLevelName, "L1");
    EXPECT_EQ(focus(), "Level List");
    EXPECT_TRUE(sound->Started(35));
    press(kKeyLeft);
    EXPECT_STREQ(menu->selectedLevelName, "L0");
    press(kKeyLeft);
    EXPECT_STREQ(menu->selectedLevelName, "L0") << "no level before the first";
    EXPECT_EQ(focus(), "Level List") << "the move is taken, the focus stays";

    menu->rootMenu->MoveCursorToItem(Item("Level Back"));
    press(kKeyRight);
    EXPECT_EQ(focus(), "Level About") << "elsewhere the focus moves";
    EXPECT_STREQ(menu->selectedLevelName, "L0");
    // A negative turn goes to the next level and a positive one to the previous. The cursor is
    // still away from the level row here, on the buttons.
    device.TurnWheel(-120);
    frames(1);
    EXPECT_STREQ(menu->selectedLevelName, "L1") << "the wheel steps from anywhere";
    device.TurnWheel(120);
    frames(1);
    EXPECT_STREQ(menu->selectedLevelName, "L0");
}
