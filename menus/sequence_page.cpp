// The sequence page (45): one sequence with the chosen level between its
// neighbours, the operations of the mode below them; the level options (48),
// the about page (43) and the one request through which the menu starts a level.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "files/collection_files.h"
#include "files/folder_tree.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "game/game.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"
#include "platform/os/files.h"

namespace {

// Shows one sequence with its chosen level and turns the choice into a request to start it. The
// shared state is selectedSequence and selectedLevelName: the level is kept by name, and an index
// is looked up when needed. Steps and returns from other pages change these and call
// BuildSequencePage, which empties and refills the panels. RequestLevelStart just fills in the
// game's state request and flags; the switch of state happens elsewhere. The about page is filled
// while the sequence page is built, so its button is a plain link.
constexpr uint32_t kPageDeleteSequence = 42;
constexpr uint32_t kPageDeleteLevel = 46;
constexpr uint32_t kPageTemplateQuestion = 38;
constexpr uint32_t kPagePublishNotes = 17;
constexpr int32_t kResultSequenceMissing = 45;  // "Unable to load sequence."
constexpr int32_t kMostLevelsToAdd = 99;  // at more levels nothing is added
constexpr float kButtonRowHeight = 80.0f;
constexpr float kButtonGap = 25.0f;
constexpr float kSingleplayerDrop = 400.0f;  // room for the short leaderboard above the buttons
constexpr float kAboutBackGap = 50.0f;
constexpr float kFullBoxWidth = 1300.0f;
constexpr float kFullBoxHeight = 300.0f;
constexpr float kSideBoxWidth = 600.0f;      // the lobby page's side box
constexpr float kSideBoxHeight = 250.0f;
constexpr uint32_t kNameInputClass = 4;
constexpr const char* kNoDescription = "No description set.";

// Page 45's elements on which a horizontal key steps the level.
constexpr const char* kSteppingItems[] = {"Level List",          "Level Left",      "Level Right",
                                          "Level Sequence Name", "Level List Left", "Level List Right"};

// A text line in the panel's style, its colour darkened: a side with no level to go to.
CMenuItem* DarkLine(CMenuPanel* panel, const char* text, const char* name) {
    CMenuItem* line = AddMenuItem(panel, text, kItemTextLine, 0, 0, 0, name);
    line->desc.style = panel->desc.style;
    line->desc.style.ownStyle = 1;
    DarkenColour(line->desc.style.colour);
    return line;
}

// The item must already be in a panel, as the style is copied from there. It returns the item, so
// it can be wrapped around AddMenuItem.
CMenuItem* OwnStyled(CMenuItem* item) {
    item->desc.style = item->panel->desc.style;
    item->desc.style.ownStyle = 1;
    return item;
}

// The buffer starts zeroed, so a level for which nothing is written gives an empty name and not
// garbage.
std::string LevelName(const CLevelCollection* sequence, int32_t index) {
    char name[kRequestNameSize] = {};
    sequence->GetLevelName(index, name, sizeof name);
    return name;
}

// Gives the text of the first item, or an empty string for a missing or empty panel. It serves the
// trace line alone.
std::string ItemText(const CMenuPanel* panel) {
    return panel && panel->items->GetCount() > 0 ? panel->items->Get<CMenuItem>(0)->desc.text : "";
}

}  // namespace

// The multiplayer flag is tested before edit, so in multiplayer mode edit has no effect. A null
// level name is stored as an empty one. Without a game nothing is requested.
void CMainMenu::RequestLevelStart(CLevelCollection* sequence, const char* levelName, uint32_t edit,
                                  uint32_t startFlag) {
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    // 1.
    request.nextState = g_Game->multiplayer ? kStatePlayMultiplayer : edit ? kStateEditor : kStatePlay;
    // 2. The other source is cleared: the switch takes a name before an item id.
    const bool workshop = sequence && sequence->workshop;
    if (workshop) {
        request.workshopItemId = sequence->GetWorkshopItemId();
        request.collectionName[0] = 0;
    } else {
        // Names in the request are cut to 31 characters. With no sequence at all both sources end
        // up empty, the name as "" and the item id as 0.
        std::snprintf(request.collectionName, sizeof request.collectionName, "%.31s",
                      sequence ? sequence->fileName.c_str() : "");
        request.workshopItemId = 0;
    }
    // The switch reads the sequence from where these flags say it lies.
    // Outside modding an official identity can only be one of the game's own sequences.
    const bool builtIn = sequence && !InModdingMode() && (IsBuiltIn(sequence) || sequence->builtIn);
    // builtIn has to be worked out before the next line, because userSequence is the flag
    // InModdingMode reads. The two flags are never both 1, and a workshop sequence does not set
    // userSequence.
    g_Game->builtInSequence = builtIn ? 1 : 0;
    g_Game->userSequence = sequence && !builtIn && !workshop ? 1 : 0;
    // 3.
    std::snprintf(request.levelName, sizeof request.levelName, "%.31s", levelName ? levelName : "");
    // 4.
    request.testPlay = startFlag;
    // Copied for a test play alone; otherwise the request keeps the option it had.
    if (startFlag != 0)
        request.testPlayOption = g_Game->testPlayOption;
    // 5.
    g_Game->levelIndex = selectedSequence ? selectedSequence->FindLevel(request.levelName) : -1;
    // 6. The first lesson's song plays on into the level.
    request.musicFlag = selectedSequence && IsFirstCampaignSongPlaying(selectedSequence->fileName) == 1 ? 0 : 1;
}

// Shows the previous, the chosen and the next level. kind, targetPage and action apply to the
// middle one; the neighbours are always buttons with actions 14 and 15. Items are added to what
// the panels hold, so the caller empties them first. Each panel may be null.
void CMainMenu::BuildLevelCarousel(CMenuPanel* middle, CLevelCollection* sequence, uint32_t kind, uint32_t targetPage,
                                   int32_t action, CMenuPanel* left, CMenuPanel* right) {
    // 1.
    if (!sequence) {
        // The empty button keeps the name "Level List", so focus exits to it still find an item.
        if (middle)
            AddMenuItem(middle, "", kItemButton, 0, 0, 0, "Level List");
        return;
    }
    // 2.
    const int32_t count = sequence->GetLevelCount();
    int32_t index = sequence->FindLevel(selectedLevelName);
    // A name the sequence does not know, such as the empty one after a change of sequence, falls
    // back to the first level. The member itself is changed, so callers must look the level up
    // after this call and not before.
    if (index < 0) {
        index = 0;
        std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", LevelName(sequence, 0).c_str());
    }
    // 3.
    if (left) {
        // At index 0 there is no previous level, and a dark blank line takes its place under the
        // same name.
        if (index - 1 >= 0)
            OwnStyled(AddMenuItem(left, LevelName(sequence, index - 1).c_str(), kItemButton, 0, 14, 0,
                                  "Level List Left"));
        else
            DarkLine(left, " ", "Level List Left");
    }
    // 4.
    if (middle) {
        // As an unknown level became index 0, this fails just for a sequence without levels.
        if (count > index) {
            CMenuItem* chosen = AddMenuItem(middle, selectedLevelName[0] ? selectedLevelName : "No name set.", kind,
                                            targetPage, action, uint32_t(index), "Level List");
            chosen->desc.selected = 1;
            OwnStyled(chosen);
        } else if (middle->items->GetCount() == 0) {
            OwnStyled(AddMenuItem(middle, "No levels available.", kItemTextLine, 0, 0, 0, "Level List"));
        }
    }
    // 5.
    if (right) {
        if (index + 1 < count && sequence->IsLevelUnlocked(index))
            OwnStyled(AddMenuItem(right, LevelName(sequence, index + 1).c_str(), kItemButton, 0, 15, 0,
                                  "Level List Right"));
        else
            DarkLine(right, index + 1 < count ? "???" : " ", "Level List Right");
    }
}

// Fills page 48 for the chosen level but does not show it. focusName picks the item focused first;
// null or empty means the Play button. Without a sequence, a chosen level or the page's elements
// nothing is changed.
void CMainMenu::ShowLevelOptions(const char* focusName) {
    // 1.
    CLevelCollection* sequence = selectedSequence;
    if (!sequence || selectedLevelName[0] == 0 || !levelNameItem || !levelOptionsButtons)
        return;
    const bool modding = InModdingMode();
    // 2.
    LevelHeader header;
    // The header is read just to see whether the level can be read. In modding mode a failure is
    // ignored and the options are built anyway; otherwise it ends here, before the page has been
    // touched.
    if (!ReadCollectionLevelHeader(sequence, selectedLevelName, modding ? 1 : 0, &header) && !modding) {
        SetPendingResult(kResultSequenceUnreadable);
        return;
    }
    // 3.
    levelNameItem->desc.kind = modding ? kItemTextInput : kItemTextLine;
    // The input starts from the level's present name. The buffer is filled in both modes, though
    // the item is an input in modding mode alone.
    std::snprintf(levelNameInput, sizeof levelNameInput, "%s", selectedLevelName);
    SetItemText(levelNameItem, selectedLevelName, 2);
    // 4.
    CMenuPanel* panel = levelOptionsButtons;
    panel->DeleteItems();
    // Up leads to the name just where it is an input; outside modding mode it is a plain text
    // line.
    std::snprintf(panel->desc.focusTargets[kMenuUp], kMenuNameLength, "%s", modding ? "LO Name" : "None");
    // 5.
    AddMenuItem(panel, "Back", kItemPageLink, kPageLevelList, 9, 0, "LO Back");
    if (modding) {
        const int32_t index = sequence->FindLevel(selectedLevelName);
        CMenuItem* remove =
            AddMenuItem(panel, "Delete", kItemPageLink, kPageDeleteLevel, 68, uint32_t(index), "Level Delete");
        // The index in the button's event was looked up when the page was built, so the page has
        // to be built again after the order of the levels changes.
        remove->desc.disabled = sequence->GetLevelCount() == 0 ? 1 : 0;
        AddMenuItem(panel, "Edit", kItemButton, 0, 16, 0, "LO Edit");
    }
    AddMenuItem(panel, "Play", kItemButton, 0, 10, 0, "LO Play");
    // 6.
    panel->desc.visibleRows = uint32_t(panel->items->GetCount());
    // Sized after the last button is added: 4 buttons in modding mode make 4 * 80 = 320 units, the
    // 2 otherwise make 160.
    panel->desc.size.y = kButtonRowHeight * float(panel->items->GetCount());
    panel->Update();
    std::snprintf(levelNameItem->panel->desc.focusTargets[kMenuDown], kMenuNameLength, "%s", "LO Play");
    // 7.
    if (CMenuPage* options = rootMenu->FindPage(kPageLevelOptions))
        std::snprintf(options->desc.firstFocusName, sizeof options->desc.firstFocusName, "%s",
                      focusName && focusName[0] ? focusName : "LO Play");
    if (CMenuTrace* trace = GetMenuTrace()) {
        std::string text = selectedLevelName;
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            text += std::string(" | ") + panel->items->Get<CMenuItem>(i)->desc.text;
        trace->ListLine(kPageLevelOptions, text);
    }
}

// Rebuilds page 45 from the selection without showing it. A backPage of 0 keeps the way back as it
// is; a nonzero leaderboard also requests the scores of the chosen level. The steps depend on one
// another: the carousel may change the chosen level, and the arrows and the buttons are made from
// the result.
void CMainMenu::BuildSequencePage(uint32_t backPage, uint32_t leaderboard) {
    // 1.
    if (backPage == 0) {
        // Must be read before the buttons are deleted further down. This is how stepping through
        // levels keeps the page the player came from; if there is no such button yet, Back leads
        // to the browser.
        const CMenuItem* back = rootMenu->FindItemByName("Level Back");
        backPage = back ? back->desc.targetPage : kPageSequenceBrowser;
    }
    // 2.
    CMenuPage* levelPage = rootMenu->FindPage(kPageLevelList);
    // Without a selection or one of the page's elements there is nothing to fill, so the browser
    // is shown with a fresh list.
    if (!levelPage || !selectedSequence || !levelGrid || !levelButtons || !levelTitle) {
        ShowSequenceBrowser(1);
        return;
    }
    CLevelCollection* sequence = selectedSequence;
    const bool modding = InModdingMode();
    int32_t count = sequence->GetLevelCount();
    // 3.
    std::snprintf(levelPage->desc.firstFocusName, sizeof levelPage->desc.firstFocusName, "%s",
                  count == 0 ? "Level New" : "Level List");
    // 4.
    if (!lastShownSequence.empty() && lastShownSequence != sequence->fileName)
        selectedLevelName[0] = 0;
    // Kept as a file name and not as a pointer, because a rescan replaces the objects. When it
    // differs from the last one, the chosen level was just cleared and the carousel starts at the
    // first level.
    lastShownSequence = sequence->fileName;
    // 5.
    if (modding) {
        SyncCollectionWithFolder(sequence);
        // Bringing the sequence in line with its folder can add or remove levels, so the count is
        // read again before limits and arrows are worked out from it.
        count = sequence->GetLevelCount();
    }
    // 6.
    std::snprintf(renameBuffer, sizeof renameBuffer, "%.31s", sequence->GetDisplayName().c_str());
    std::snprintf(descriptionInput, sizeof descriptionInput, "%s", sequence->description);
    // 7.
    levelTitle->DeleteItems();
    if (modding) {
        CMenuItem* name = AddMenuItem(levelTitle, "", kItemTextInput, 0, 58, 0, "Level Sequence Name");
        // The input edits renameBuffer, a member that was filled above from the display name, so
        // it holds the typed name while the page is open.
        name->desc.inputBuffer = renameBuffer;
        name->desc.inputSize = sizeof renameBuffer;
        name->desc.inputClass = kNameInputClass;
    } else {
        AddMenuItem(levelTitle, sequence->GetDisplayName().c_str(), kItemTextLine, 0, 0, 0, "");
    }
    levelTitle->Update();
    // 8.
    levelGridLeft->DeleteItems();
    levelGrid->DeleteItems();
    levelGridRight->DeleteItems();
    // The chosen level is a link to the level options in modding mode and a button with action 11
    // otherwise.
    if (modding)
        BuildLevelCarousel(levelGrid, sequence, kItemPageLink, kPageLevelOptions, 6, levelGridLeft, levelGridRight);
    else
        BuildLevelCarousel(levelGrid, sequence, kItemButton, 0, 11, levelGridLeft, levelGridRight);
    // Looked up after the carousel, which may have put another level in place of an unknown one.
    // It is -1 when the sequence has no levels.
    const int32_t chosen = sequence->FindLevel(selectedLevelName);
    const char* carouselUp = modding ? "Level Sequence Name" : "None";
    for (CMenuPanel* panel : {levelGridLeft, levelGrid, levelGridRight}) {
        // The sideways exits are left empty because HandleLevelMove uses left and right on these
        // panels to step the level.
        SetPanelExits(panel, carouselUp, "", "Level Back", "");
        panel->Update();
    }
    // Covers both the first level and -1 for none.
    SetItemDisabled(levelLeft, chosen < 1);
    // The same test as for the right side of the carousel, so the arrow is enabled exactly when a
    // next level is named there. With 5 levels and chosen 4, 4 + 1 < 5 fails and it is disabled.
    SetItemDisabled(levelRight, !(chosen >= 0 && chosen + 1 < count && sequence->IsLevelUnlocked(chosen)));
    // 9.
    CMenuPanel* buttons = levelButtons;
    buttons->DeleteItems();
    // These point into the panel just emptied. Each is set again below only in the mode that has
    // the button, so other code has to expect null.
    moveLeftItem = moveRightItem = levelAbout = levelHighscore = levelPublish = levelUnsubscribe = favouriteItem =
        nullptr;
    const bool online = onlineState == kOnlineLoggedOn;
    if (modding) {
        CMenuItem* duplicate = AddMenuItem(buttons, "Duplicate", kItemButton, 0, 60, 0, "Level Duplicate");
        // A sequence with 99 levels may still grow to 100; from 100 on both Duplicate and New
        // Level are disabled.
        duplicate->desc.disabled = count == 0 || count > kMostLevelsToAdd ? 1 : 0;
        moveLeftItem = AddMenuItem(buttons, "Move Left", kItemButton, 0, 65, uint32_t(chosen), "Level Move Left");
        moveLeftItem->desc.disabled = count < 2 || chosen <= 0 ? 1 : 0;
        moveRightItem = AddMenuItem(buttons, "Move Right", kItemButton, 0, 66, uint32_t(chosen), "Level Move Right");
        // The last level cannot move further right: with 3 levels and chosen 2, 2 >= 3 - 1 holds.
        // The test for fewer than 2 levels covers an empty sequence too.
        moveRightItem->desc.disabled = count < 2 || chosen >= count - 1 ? 1 : 0;
        CMenuItem* add = AddMenuItem(buttons, "New Level", kItemPageLink, kPageTemplateQuestion, 0, 0, "Level New");
        add->desc.disabled = count > kMostLevelsToAdd ? 1 : 0;
    }
    // Back to the browser rebuilds it in the mode it was left in.
    AddMenuItem(buttons, "Back", kItemPageLink, backPage, backPage == kPageSequenceBrowser ? 3 : 0,
                modding ? 1 : 0, "Level Back");
    if (modding) {
        CMenuItem* remove =
            AddMenuItem(buttons, "Delete Sequence", kItemPageLink, kPageDeleteSequence, 19, 0, "Sequence Delete");
        // A sequence that is not in the active list cannot be deleted from here.
        remove->desc.disabled = IndexOfSequence(sequence) < 0 ? 1 : 0;
    } else {
        levelUnsubscribe =
            AddMenuItem(buttons, "Unsubscribe", kItemPageLink, kPageSequenceBrowser, 17, 0, "Sequence Delete");
        // Needs both a workshop sequence and a logged-on player; a built-in sequence shows the
        // button disabled.
        levelUnsubscribe->desc.disabled = sequence->workshop && online ? 0 : 1;
    }
    SetItemText(deleteSequenceText,
                modding ? "This will delete the sequence's folder.\nAre you sure?"
                        : "This will delete the sequence's archive.\nAre you sure?",
                1);
    levelAbout = AddMenuItem(buttons, "About", kItemPageLink, kPageAbout, 0, 0, "Level About", 1);
    // In modding mode the button is enabled without a description as well, since the about page is
    // where one is typed in.
    levelAbout->desc.disabled = sequence->description[0] != 0 || modding ? 0 : 1;
    if (!levelAbout->desc.disabled)
        ShowAboutPage(sequence, kPageLevelList, 1);
    if (!modding) {
        levelHighscore = AddMenuItem(buttons, "Leaderboard", kItemPageLink, kPageLeaderboard, 104, 0,
                                     "Level Highscore", 1);
        levelHighscore->desc.disabled = 1;
        if (sequence->workshop)
            favouriteItem = AddMenuItem(buttons, IsFavourite(sequence->GetWorkshopItemId()) ? "Remove Favourite"
                                                                                           : "Add Favourite",
                                        kItemButton, 0, 24, 0, "Level Favourite");
    } else {
        // Validate reports why a sequence is not fit to publish. The code then travels in the
        // event of a plain button, while a valid sequence gets a link to the publish notes.
        int32_t code = kResultSuccess;
        if (!sequence->Validate(&code))
            levelPublish = AddMenuItem(buttons, "Publish", kItemButton, 0, 89, uint32_t(code), "Sequence Export");
        else
            levelPublish =
                AddMenuItem(buttons, "Publish", kItemPageLink, kPagePublishNotes, 71, 0, "Sequence Export", 1);
        levelPublish->desc.disabled = count == 0 || !online ? 1 : 0;
    }
    // 10.
    const uint32_t rows = modding ? 2 : 1;
    const int32_t items = buttons->items->GetCount();
    // Rounds up, so no item is left without a column: the 8 modding buttons in 2 rows give (8 + 1)
    // / 2 = 4 columns, and 7 would give 4 too. With one row there are as many columns as items.
    buttons->desc.columns = (uint32_t(items) + rows - 1) / rows;
    buttons->desc.visibleRows = rows;
    buttons->desc.size.y = kButtonRowHeight * float(rows);
    // Positions are centres and y grows upwards, so half the height is taken off to reach an edge.
    // In modding mode the centre lies 25 + 160 / 2 = 105 under the grid, otherwise 25 + 80 / 2 +
    // 400 = 465. The height must therefore be set before the position.
    const float below = levelGrid->desc.position.y - levelGrid->desc.size.y / 2.0f - kButtonGap;
    buttons->desc.position.y = below - buttons->desc.size.y / 2.0f - (modding ? 0.0f : kSingleplayerDrop);
    // Finds the first and the last button that can take the focus, so that left and right wrap
    // around past disabled ones. It has to run after the disabled flags are set. "None" also marks
    // that no button has been found yet.
    const char* firstEnabled = "None";
    const char* lastEnabled = "None";
    for (int32_t i = 0; i < items; ++i) {
        const CMenuItem* item = buttons->items->Get<CMenuItem>(i);
        if (!item->Selectable())
            continue;
        if (std::strcmp(firstEnabled, "None") == 0)
            firstEnabled = item->desc.name;
        lastEnabled = item->desc.name;
    }
    // Without levels there is no chosen level to go up to, so up leads to the sequence name.
    SetPanelExits(buttons, count > 0 ? "Level List" : "Level Sequence Name", firstEnabled,
                  modding ? "Level Sequence Name" : count > 0 ? "Level List" : "None",
                  modding ? "Level New" : lastEnabled);
    buttons->Update();
    // 11.
    if (!modding && !InMultiplayerMode() && count > 0) {
        // Scores are wanted for single-player levels alone. If the header cannot be read, the
        // request is made with null; if the caller wants no scores, the board is marked as not
        // existing.
        if (leaderboard) {
            LevelHeader header{};
            RequestLevelLeaderboard(ReadCollectionLevelHeader(sequence, selectedLevelName, 0, &header) ? &header
                                                                                                       : nullptr);
        } else {
            boardExists = 0;
        }
    }
    UpdateLevelLeaderboard();
    // The carousel's items are new, so the level under the cursor gets its state 3 here, as the
    // selected tile does in the browser.
    if (CMenuItem* under = rootMenu->ItemUnderCursor())
        if (std::strcmp(under->desc.name, "Level List") == 0)
            under->SetState(3);
    if (CMenuTrace* trace = GetMenuTrace())
        trace->ListLine(kPageLevelList, sequence->GetDisplayName() + " | " + ItemText(levelGridLeft) + " | " +
                                            ItemText(levelGrid) + " | " + ItemText(levelGridRight));
}

// Selects the level if the index is valid, then builds the page before it is shown. Any other
// index, such as the -1 from OpenLevelOptions, keeps the level already chosen.
void CMainMenu::OpenSequencePage(int32_t levelIndex, uint32_t backPage, uint32_t reloadProgress) {
    // Makes the next build of the browser scan again, whatever is changed on this page meanwhile.
    rescanSequences = 1;
    // A selection whose sequence is no longer in its collection is dropped, and the player lands
    // in the browser with a fresh list.
    if (selectedSequence && !CollectionHasSequence(selectedSequence))
        SelectSequence(nullptr, 0);
    if (!selectedSequence) {
        ShowSequenceBrowser(1);
        return;
    }
    if (levelIndex >= 0 && levelIndex < selectedSequence->GetLevelCount())
        std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s",
                      LevelName(selectedSequence, levelIndex).c_str());
    BuildSequencePage(backPage, 1);
    rootMenu->CloseAll(false);
    rootMenu->ShowPage(kPageLevelList);
    RunMenuScript(ModeMenuScript());
    // The selection is tested again because building the page can fall back to the browser, whose
    // rescan may drop it.
    if (reloadProgress && selectedSequence &&
        !selectedSequence->LoadProgress(InModdingMode() ? 1 : 0, 0, nullptr))
        SetPendingResult(kResultProgressUnreadable);
}

// Opens page 48 directly. The sequence page is built as well, without scores, because Back on the
// options leads to it.
void CMainMenu::OpenLevelOptions(int32_t levelIndex) {
    rescanSequences = 1;
    if (!selectedSequence) {
        SetPendingResult(kResultSequenceMissing);
        rootMenu->CloseAll(false);
        rootMenu->ShowPage(kPageSequenceBrowser);
    } else {
        BuildSequencePage(0, 0);
        // Set after the build, which clears the chosen level when the sequence has changed since
        // the page was last built.
        if (levelIndex >= 0 && levelIndex < selectedSequence->GetLevelCount())
            std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s",
                          LevelName(selectedSequence, levelIndex).c_str());
        // A sequence without levels has no options to show, so its own page is opened. The return
        // skips the script below, as OpenSequencePage has already run it.
        if (selectedLevelName[0] == 0) {
            OpenSequencePage(-1, kPageSequenceBrowser, 0);
            return;
        }
        ShowLevelOptions("");
        rootMenu->CloseAll(false);
        rootMenu->ShowPage(kPageLevelOptions);
    }
    RunMenuScript(ModeMenuScript());
}

// Fills the about texts without showing the page. The full box is used by the sequence page, the
// smaller one by the lobby; the text can be edited just in the full box in modding mode.
void CMainMenu::ShowAboutPage(CLevelCollection* sequence, uint32_t backPage, uint32_t fullBox) {
    if (!sequence || !aboutText || !aboutPanel || !aboutButtons)
        return;
    // 1.
    SetItemText(aboutTitle, sequence->GetDisplayName().c_str(), 2);
    // 2.
    const bool input = InModdingMode() && fullBox;
    aboutText->desc.kind = input ? kItemTextInput : kItemTextLine;
    aboutText->desc.event.actionCode = input ? 59 : 0;
    if (input) {
        // The input edits this buffer, so it is loaded from the sequence each time; otherwise the
        // text of the last sequence could still stand in it.
        std::snprintf(descriptionInput, sizeof descriptionInput, "%s", sequence->description);
        aboutText->desc.inputBuffer = descriptionInput;
        aboutText->desc.inputSize = sizeof descriptionInput;
        aboutText->desc.multiLine = 1;
    }
    aboutText->desc.text[0] = 0;
    // 3.
    aboutPanel->desc.size.x = fullBox ? kFullBoxWidth : kSideBoxWidth;
    // The size must be settled before the text and the buttons: FitDescriptionText measures
    // against this height, and the Back button is placed under the lower edge.
    aboutPanel->desc.size.y = fullBox ? kFullBoxHeight : kSideBoxHeight;
    aboutPanel->Update();
    // 4.
    char text[kSequenceDescriptionSize];
    if (fullBox)
        std::snprintf(text, sizeof text, "%s", sequence->description);
    else
        FitDescriptionText(sequence, aboutText, text, sizeof text);
    SetItemText(aboutText, text[0] ? text : kNoDescription, 2);
    // 5.
    aboutButtons->desc.position.y = aboutPanel->desc.position.y - aboutPanel->desc.size.y / 2.0f - kAboutBackGap -
                                    aboutButtons->desc.size.y / 2.0f;
    aboutButtons->DeleteItems();
    // The old Back item went with the emptied panel, so the pointer is renewed along with it.
    aboutBack = AddMenuItem(aboutButtons, "Back", kItemPageLink, backPage, 0, 0, "About Back");
    aboutButtons->Update();
    if (CMenuTrace* trace = GetMenuTrace())
        trace->ListLine(kPageAbout, sequence->GetDisplayName() + " | " + aboutText->desc.text);
}

// Shortens a description word by word until its wrapped lines fit the height of the item's panel,
// and returns 1 if anything was cut. Without an item or a panel the text is copied whole and
// limited by size alone; that limit does not count as a cut.
uint32_t FitDescriptionText(const CLevelCollection* sequence, CMenuItem* item, char* out, size_t size) {
    std::string text = sequence ? sequence->description : "";
    uint32_t cut = 0;
    if (item && item->panel) {
        const MenuStyleBlock& style = item->desc.style;
        const float available = item->panel->desc.size.y - style.verticalMargin;
        const float textSize = style.textSize > 0.0f ? style.textSize : available;
        // Height of one line, with 1.3 as the spacing when the style has none. For a box of 250
        // with a margin of 10 and text of 40, a line takes 52: four lines need 208 and fit into
        // 240, five need 260 and do not.
        const float lineHeight = textSize * (style.lineSpacing > 0.0f ? style.lineSpacing : 1.3f);
        while (float(item->MeasureTextLines(text.c_str(), textSize)) * lineHeight > available) {
            const size_t blank = text.rfind(' ');
            const size_t lineBreak = text.rfind('\n');
            // For text without a blank or a line break, ten characters are dropped and three dots
            // added, so 40 characters become 33. Below ten characters just the dots remain.
            size_t at = text.size() >= 10 ? text.size() - 10 : 0;
            if (blank != std::string::npos || lineBreak != std::string::npos)
                at = blank == std::string::npos       ? lineBreak
                     : lineBreak == std::string::npos ? blank
                                                      : std::max(blank, lineBreak);
            // Cuts at the last blank or line break, so "one two three" becomes "one two...", then
            // "one...", then "...". The dots join the last word and go with it in the next round,
            // so they do not pile up.
            const std::string shorter = text.substr(0, at) + "...";
            // A box too small even for "..." keeps the shortest text made.
            if (shorter == text)
                break;
            text = shorter;
            cut = 1;
        }
    }
    // A caller may pass no buffer to learn just whether the text would be cut.
    if (out && size > 0)
        std::snprintf(out, size, "%s", text.c_str());
    return cut;
}

// Returns 1 if the level changed. The arrow's disabled flag, set by the last BuildSequencePage, is
// the test for both the end of the list and a locked next level, so the page must have been built
// for the present choice.
uint32_t CMainMenu::StepLevel(uint32_t direction, uint32_t focus, uint32_t sound) {
    if (!selectedSequence)
        return 0;
    const int32_t index = selectedSequence->FindLevel(selectedLevelName);
    CMenuItem* arrow = direction ? levelRight : levelLeft;
    if (!arrow || arrow->desc.disabled)
        return 0;
    const int32_t to = direction ? index + 1 : index - 1;
    if (to < 0 || to >= selectedSequence->GetLevelCount())
        return 0;
    std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", LevelName(selectedSequence, to).c_str());
    // The 0 keeps the page that Back leads to, and the 1 asks for the scores of the new level.
    BuildSequencePage(0, 1);
    if (sound && g_SoundManager)
        g_SoundManager->PlaySound(kSoundScroll, 1.0f, nullptr, 0);
    // Found by name, since the build just replaced the item the cursor was on.
    if (focus && selectedSequence->GetLevelCount() > 0)
        rootMenu->MoveCursorToItem(rootMenu->FindItemByName("Level List"));
    return 1;
}

// Works as HandleBrowserMove does, with a level stepped instead of a page turned: 1 means the move
// is used up, 0 leaves it to the toolkit.
uint32_t CMainMenu::HandleLevelMove(uint32_t fired, float wheel) {
    const bool horizontal = fired == 1 || fired == 3 || wheel != 0.0f;
    CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    if (!horizontal || !top || top->transition || top->desc.id != kPageLevelList)
        return 0;
    const uint32_t next = fired == 1 || wheel < 0.0f ? 1 : 0;
    const bool mouseDrives = g_GuiManager && g_GuiManager->mouseDrivesMainMenu;
    const CMenuItem* focus = rootMenu->ItemUnderCursor();
    // The result of the step is ignored, so the wheel is used up here even at the first or the
    // last level.
    if (wheel != 0.0f || !focus) {
        StepLevel(next, mouseDrives ? 0 : 1, 1);
        return 1;
    }
    keyDriven = 1;
    // Focus on one of the named elements steps the level. On the buttons below, the loop ends
    // without a match and the toolkit moves along the row.
    for (const char* name : kSteppingItems)
        if (std::strcmp(focus->desc.name, name) == 0) {
            // At the first or a locked level the move is still taken: the focus stays.
            StepLevel(next, 1, 1);
            return 1;
        }
    return 0;
}

void CMainMenu::LeaveLevelOptions() {
    if (!selectedSequence) {
        ShowSequenceBrowser(0);
        return;
    }
    // Only a level whose files are gone leaves the sequence; any other keeps its place.
    const int32_t index = selectedLevelName[0] ? selectedSequence->FindLevel(selectedLevelName) : -1;
    if (index >= 0 && InModdingMode()) {
        // A level needs both its folder and its file. If either is gone it is removed from the
        // sequence, and the build below finds its name no longer and chooses the first level.
        const std::string folder = ModItemFilePath(selectedSequence->fileName, selectedLevelName);
        const std::string file = ModLevelFilePath(selectedSequence->fileName, selectedLevelName);
        if (!OsDirectoryExists(folder) || !OsFileExists(file))
            selectedSequence->RemoveLevel(index, 1);
    }
    BuildSequencePage(0, 1);
    // With the mouse driving the menu the cursor stays where the player has it; otherwise it is
    // put on the chosen level.
    if (!(g_GuiManager && g_GuiManager->mouseDrivesMainMenu))
        rootMenu->MoveCursorToItem(rootMenu->FindItemByName("Level List"));
}

// The check also fails when nothing is selected, so the selection may be used without a test after
// it. A sequence that fails is answered with the browser and a fresh list.
void CMainMenu::StartChosenLevel(uint32_t index) {
    if (!CheckSelectedSequence()) {
        ShowSequenceBrowser(1);
        return;
    }
    // The index comes as an unsigned word; cast to signed, a stored -1 (4294967295) is refused
    // along with indexes past the last level.
    if (int32_t(index) < 0 || int32_t(index) >= selectedSequence->GetLevelCount())
        return;
    std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s",
                  LevelName(selectedSequence, int32_t(index)).c_str());
    RequestLevelStart(selectedSequence, selectedLevelName, 0, 0);
}
