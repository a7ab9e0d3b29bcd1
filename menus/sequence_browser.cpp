// The sequence browser (page 41): the paged grid of the current mode's
// sequences, its arrows, bottom panel and navigation, and what changes it.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/game_colours.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"

namespace {

// Keeps the grid page on show in step with selectedSequence: no page number is stored, it is
// worked out from where the selection stands in activeList. BuildSequenceBrowser is the one
// rebuild: it rescans the list if needed, settles the selection, then makes the tiles, the arrows
// and the bottom buttons from it. Page flips, favourites and changed items first alter the
// selection or the list and then rebuild through it. Tiles and buttons are replaced by a rebuild,
// so they are found again by name and not through old pointers.
constexpr uint32_t kPageImport = 35;
constexpr uint32_t kPageImportOverwrite = 36;
constexpr uint32_t kPageWorking = 27;
constexpr int32_t kMenuScriptSingleplayer = 2;
constexpr int32_t kMenuScriptMultiplayer = 3;
constexpr int32_t kMenuScriptModding = 4;

}  // namespace

// The order up, right, down, left is the index order of focusTargets. All four targets are
// overwritten, so a caller must pass also those it wants to keep; a null name is not allowed,
// since it goes straight to "%s". Names too long for a target are cut.
void SetPanelExits(CMenuPanel* panel, const char* up, const char* right, const char* down, const char* left) {
    const char* exits[4] = {up, right, down, left};
    for (int32_t i = 0; i < 4; ++i)
        std::snprintf(panel->desc.focusTargets[i], sizeof panel->desc.focusTargets[i], "%s", exits[i]);
}

// The alpha goes into the shift but is not written back, so the opacity of the item stays as it
// was.
void DarkenColour(float colour[4]) {
    const Rgba darker = ShiftColorValue(colour[0], colour[1], colour[2], colour[3], kMenuDarkerValue);
    colour[0] = darker.r;
    colour[1] = darker.g;
    colour[2] = darker.b;
}

// An item already in the wanted state is left alone, which saves a rebuild. One that is not built
// yet gets just the flag. A null item is accepted, so callers need not test for elements a page
// lacks.
void SetItemDisabled(CMenuItem* item, bool disabled) {
    if (!item || item->desc.disabled == (disabled ? 1u : 0u))
        return;
    item->desc.disabled = disabled ? 1 : 0;
    if (item->built)
        item->Rebuild();
}

// Modding is tested first and wins if both flags of the game are set. Without a game both tests
// fail and the single-player script is the answer.
int32_t ModeMenuScript() {
    return InModdingMode() ? kMenuScriptModding : InMultiplayerMode() ? kMenuScriptMultiplayer : kMenuScriptSingleplayer;
}

// Counts just the entries of the right kind, so k is the place in the grid's order and not the
// index in activeList. With 3 columns and 2 rows, a sequence with 7 fitting ones before it is on
// page 7 / 6 = 1, counted from 0. Null, a sequence outside the list and one of the wrong kind give
// -1.
int32_t CMainMenu::SequencePageOf(const CLevelCollection* sequence) const {
    int32_t k = 0;
    for (int32_t i = 0; i < activeList->GetCount(); ++i) {
        const CLevelCollection* entry = activeList->Get<CLevelCollection>(i);
        if (!IsRightKind(entry))
            continue;
        if (entry == sequence)
            return k / (gridColumns * gridRows);
        ++k;
    }
    return -1;
}

// Counted from 0: with 6 tiles a page, 6 sequences give 5 / 6 = 0 and 7 give 6 / 6 = 1. An empty
// list also gives 0, so the page line reads "Page 1/1" and not "Page 1/0".
int32_t CMainMenu::LastSequencePage() const {
    int32_t count = 0;
    for (int32_t i = 0; i < activeList->GetCount(); ++i)
        count += IsRightKind(activeList->Get<CLevelCollection>(i)) ? 1 : 0;
    return count == 0 ? 0 : (count - 1) / (gridColumns * gridRows);
}

// The first entry whose place divides to the page number is the page's first one, because k grows
// by one for each fitting entry. Null means there is no such page; the arrows, the flips and the
// key handling all use it as that test.
CLevelCollection* CMainMenu::FirstSequenceOnPage(int32_t pageIndex) const {
    if (pageIndex < 0)
        return nullptr;
    int32_t k = 0;
    for (int32_t i = 0; i < activeList->GetCount(); ++i) {
        CLevelCollection* entry = activeList->Get<CLevelCollection>(i);
        if (!IsRightKind(entry))
            continue;
        if (k / (gridColumns * gridRows) == pageIndex)
            return entry;
        ++k;
    }
    return nullptr;
}

// Turns the pages counted from 0 into pages counted from 1. A selection that is not in the list
// has page -1 and is shown as page 1.
std::string CMainMenu::PageLineText() const {
    const int32_t current = SequencePageOf(selectedSequence);
    char text[32];
    std::snprintf(text, sizeof text, "Page %d/%d", int(current < 0 ? 1 : current + 1), int(LastSequencePage() + 1));
    return text;
}

// The order matters: a rescan can replace or drop the selection, the selection decides which tiles
// are made, and the buttons' page line and focus exits depend on both. If the page does not exist
// nothing is done, and a rescan asked for through rescanSequences stays pending.
void CMainMenu::BuildSequenceBrowser(uint32_t focusFirst, uint32_t rescan) {
    CMenuPage* browser = rootMenu->FindPage(kPageSequenceBrowser);
    if (!browser)
        return;
    // 1.
    if (rescanSequences || rescan)
        RebuildSequenceList();
    // 2.
    SetItemText(sequenceTitle, InModdingMode() ? "Modding" : InMultiplayerMode() ? "Multiplayer" : "Singleplayer", 1);
    // 3.
    if (!selectedSequence || (!InModdingMode() && !IsRightKind(selectedSequence))) {
        // In modding mode any sequence is of the right kind, so there this is reached just with
        // nothing selected. When no entry fits, first stays null and the selection is set to none.
        CLevelCollection* first = nullptr;
        for (int32_t i = 0; i < activeList->GetCount() && !first; ++i)
            if (IsRightKind(activeList->Get<CLevelCollection>(i)))
                first = activeList->Get<CLevelCollection>(i);
        SelectSequence(first, 0);
    }
    // 4.
    if (InMultiplayerMode()) {
        FillSequenceTiles(kItemPageLink, kPageWorking, 46);
        ShowPopup("Getting details...", 0, 0, 0);
    }
    else
        FillSequenceTiles(kItemPageLink, kPageLevelList, 5);
    // 5.
    const int32_t current = SequencePageOf(selectedSequence);
    // The test for a negative page is needed: with the selection outside the list current is -1,
    // and current + 1 would find page 0 and leave the right arrow enabled.
    SetItemDisabled(sequenceLeft, current < 0 || !FirstSequenceOnPage(current - 1));
    SetItemDisabled(sequenceRight, current < 0 || !FirstSequenceOnPage(current + 1));
    // 6.
    const bool visible = IndexOfSequence(selectedSequence) >= 0;
    // The bottom button that focus goes to from the grid, and the first focus when no tile is
    // selected. The name must match a button added below: "Sequence New" exists in modding mode
    // alone, "Sequence More" outside it alone.
    const char* side = InModdingMode() ? "Sequence New" : "Sequence More";
    if (sequenceButtons) {
        sequenceButtons->DeleteItems();
        // It pointed to a button of the panel just emptied. In modding mode it stays null, as no
        // such button is added there.
        getMoreItem = nullptr;
        CMenuItem* back = InMultiplayerMode()
                              ? AddMenuItem(sequenceButtons, "Back", kItemPageLink, kPageMultiplayer, 27, 0, "Sequence Back")
                              : AddMenuItem(sequenceButtons, "Back", kItemPageLink, kPageMain, 4, 0, "Sequence Back");
        back->desc.event.words[kEventScriptWord] = kMenuScriptMain;
        if (InModdingMode()) {
            AddMenuItem(sequenceButtons, "Import", kItemPageLink, kPageImport, 25, 0, "Sequence Extract");
            AddMenuItem(sequenceButtons, "New", kItemPageLink, kPageLevelList, 57, uint32_t(activeList->GetCount()),
                        "Sequence New");
        } else {
            getMoreItem = AddMenuItem(sequenceButtons, "Get more!", kItemButton, 0, 52, 0, "Sequence More");
        }
        CMenuItem* line = AddMenuItem(sequenceButtons, PageLineText().c_str(), kItemTextLine, 0, 0, 0, "");
        // The style is copied before it is darkened, so the change touches this line and not the
        // panel's own style.
        line->desc.style = sequenceButtons->desc.style;
        line->desc.style.ownStyle = 1;
        DarkenColour(line->desc.style.textColour);
        // Counted after the last item is added, so that everything stands in one row: 4 columns in
        // modding mode, 3 otherwise.
        sequenceButtons->desc.columns = uint32_t(sequenceButtons->items->GetCount());
        // 7.
        SetPanelExits(sequenceButtons, visible ? "Sequence Selection" : "None", "Sequence Back",
                 visible ? "Sequence Selection" : "None", side);
        sequenceButtons->Update();
    }
    // Up and down both lead to the bottom row, whose up and down lead back to the selected tile.
    // Sideways there is no exit, because leaving the grid at its edge turns the page in
    // HandleBrowserMove.
    if (sequenceGrid)
        SetPanelExits(sequenceGrid, side, "None", side, "None");
    // 8.
    std::snprintf(browser->desc.firstFocusName, sizeof browser->desc.firstFocusName, "%s",
                  visible ? "Sequence Selection" : side);
    // A rebuild while another page is on top must not take the focus away from that page.
    if (focusFirst && rootMenu->GetTopPage() == browser)
        browser->FocusFirstItem();
    // The tile under the cursor is a new item after the rebuild and has lost the state of the one
    // it replaces, so state 3 is set on it here.
    if (CMenuItem* under = rootMenu->ItemUnderCursor())
        if (std::strcmp(under->desc.name, "Sequence Selection") == 0)
            under->SetState(3);
    // Writes the title, the page line and the tile texts as one line, such as "Singleplayer | Page
    // 1/2 | ...". Tiles with empty text, the fillers of a last page, are left out.
    if (CMenuTrace* trace = GetMenuTrace()) {
        std::string text = std::string(sequenceTitle ? sequenceTitle->desc.text : "") + " | " + PageLineText();
        for (int32_t i = 0; sequenceGrid && i < sequenceGrid->items->GetCount(); ++i)
            if (const CMenuItem* tile = sequenceGrid->items->Get<CMenuItem>(i); tile->desc.text[0])
                text += std::string(" | ") + tile->desc.text;
        trace->ListLine(kPageSequenceBrowser, text);
    }
}

// The page is built before the others are closed and it is shown, so it never appears with old
// tiles. builtInSequence is cleared before the build because a rescan sets it again when the
// selection it finds is a built-in one.
void CMainMenu::ShowSequenceBrowser(uint32_t rescan) {
    if (g_Game)
        g_Game->builtInSequence = 0;
    BuildSequenceBrowser(0, rescan);
    rootMenu->CloseAll(false);
    rootMenu->ShowPage(kPageSequenceBrowser);
    levelEndShown = 0;
    RunMenuScript(ModeMenuScript());
}

// A page is turned by selecting the first sequence of the neighbouring page; the rebuild then
// follows the selection. A nonzero direction goes forward. The sound is played just when the page
// really changed.
void CMainMenu::FlipSequencePage(uint32_t direction, uint32_t focus, uint32_t sound) {
    CMenuItem* arrow = direction ? sequenceRight : sequenceLeft;
    if (selectedSequence && arrow && !arrow->desc.disabled) {
        const int32_t current = SequencePageOf(selectedSequence);
        CLevelCollection* target = FirstSequenceOnPage(direction ? current + 1 : current - 1);
        if (target && target != selectedSequence) {
            SelectSequence(target, 0);
            BuildSequenceBrowser(0, 0);
            if (sound && g_SoundManager)
                g_SoundManager->PlaySound(kSoundScroll, 1.0f, nullptr, 0);
        }
    }
    // Done even when no page was turned, so a key press still brings the cursor back to the
    // selection. The tile is looked up by name because the rebuild made new ones.
    if (focus && IndexOfSequence(selectedSequence) >= 0)
        rootMenu->MoveCursorToItem(rootMenu->FindItemByName("Sequence Selection"));
}

// A sequence with item id 0 cannot be a favourite. The rescan is needed when the browser is on
// top, since favourites stand before the other workshop sequences and the toggle changes the
// order. On another page the old order stays until the next rescan.
void CMainMenu::ToggleFavouriteSequence() {
    if (InModdingMode() || !selectedSequence || selectedSequence->GetWorkshopItemId() == 0)
        return;
    const uint64_t id = selectedSequence->GetWorkshopItemId();
    if (IsFavourite(id))
        RemoveFavourite(id);
    else
        AddFavourite(id);
    const CMenuPage* top = rootMenu->GetTopPage();
    if (top && top->desc.id == kPageSequenceBrowser)
        BuildSequenceBrowser(0, 1);
}

// Called to compare the installed items with what was last seen: their number, and a counter of
// updates that catches an item changed in place. Without a net interface both count as 0.
void CMainMenu::OnInstalledItemsChanged(const CMenuPage* top) {
    const NX_CPtrArray* installed = g_NetInterface ? g_NetInterface->GetInstalledItems() : nullptr;
    const int32_t count = installed ? installed->GetCount() : 0;
    const uint32_t updates = g_NetInterface ? g_NetInterface->GetInstalledUpdates() : 0;
    if (count == installedCountSeen && updates == installedUpdatesSeen)
        return;
    installedUpdatesSeen = updates;
    const bool hadSequence = selectedSequence != nullptr;
    // Read before the rebuild, which deletes the workshop sequences of the old list; afterwards
    // the old pointer must not be followed.
    const uint64_t item = selectedSequence ? selectedSequence->GetWorkshopItemId() : 0;
    RebuildSequenceList();
    // The rebuild looks for the same sequence by identity and then by file name, so an updated
    // item normally keeps the selection and does not count as vanished.
    const bool vanished = hadSequence && !selectedSequence;
    const uint32_t topId = top ? top->desc.id : 0;
    if (topId == kPageSequenceBrowser) {
        // No rescan is asked for, as the list has just been rebuilt.
        BuildSequenceBrowser(0, 0);
    } else if (InModdingMode() && (topId == kPageImport || topId == kPageImportOverwrite || importTask != 0)) {
        // The chosen row may name another item now: an import under way stops.
        BuildImportList();
        if (importTask != 0) {
            importTask = 0;
            ShowPopup("Failed!", 1, 1, kPageSequenceBrowser);
            rootMenu->ShowPage(kPageWorking);
        } else if (topId != kPageImport) {
            rootMenu->ShowPage(kPageImport);
        }
    }
    else if (!InModdingMode() && !InMultiplayerMode() && vanished && !creditsShown)
        ShowSequenceBrowser(0);
    else if (!InModdingMode() && InMultiplayerMode() && vanished)
        OnMultiplayerItemsChanged(top, item);
    installedCountSeen = count;
}

// Returns 1 when the move is used up here and 0 when the toolkit should handle it. fired counts as
// the panel exits do, 1 for right and 3 for left; a negative wheel value goes forward like right.
// Nothing is done while the page is in transition.
uint32_t CMainMenu::HandleBrowserMove(uint32_t fired, float wheel) {
    const bool horizontal = fired == 1 || fired == 3 || wheel != 0.0f;
    CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    if (!horizontal || !top || top->transition || top->desc.id != kPageSequenceBrowser)
        return 0;
    const uint32_t next = fired == 1 || wheel < 0.0f ? 1 : 0;
    const bool mouseDrives = g_GuiManager && g_GuiManager->mouseDrivesMainMenu;
    CMenuItem* focus = rootMenu->ItemUnderCursor();
    // With the wheel, or with no item focused, the page turns wherever the cursor is, and the move
    // is used up even at the last page. The cursor is moved along just when the mouse does not
    // drive the menu.
    if (wheel != 0.0f || !focus) {
        FlipSequencePage(next, mouseDrives ? 0 : 1, 1);
        return 1;
    }
    keyDriven = 1;
    const int32_t current = SequencePageOf(selectedSequence);
    const bool pageThatWay = current >= 0 && FirstSequenceOnPage(next ? current + 1 : current - 1);
    // FillSequenceTiles stored -1 or 1 as an unsigned word, so it is cast back before it is
    // compared. Text lines are excluded because they are given no edge word.
    const bool edgeTile = focus->panel == sequenceGrid && focus->desc.kind != kItemTextLine &&
                          int32_t(focus->desc.event.words[kEventEdgeWord]) == (next ? 1 : -1);
    const bool arrow = focus == (next ? sequenceRight : sequenceLeft);
    if (!pageThatWay || !(edgeTile || arrow))
        return 0;  // the toolkit moves the focus
    FlipSequencePage(next, 1, 1);
    // Going back selects the first tile of the previous page, but a key moving left should arrive
    // at that page's right end. So from the first tile of page 2 the cursor goes on to the last
    // selectable tile of page 1.
    if (!next && sequenceGrid) {
        CMenuItem* last = nullptr;
        for (int32_t i = 0; i < sequenceGrid->items->GetCount(); ++i) {
            CMenuItem* tile = sequenceGrid->items->Get<CMenuItem>(i);
            if (tile->Selectable())
                last = tile;
        }
        CMenuItem* first = sequenceGrid->items->GetCount() > 0 ? sequenceGrid->items->Get<CMenuItem>(0) : nullptr;
        if (last) {
            rootMenu->MoveCursorToItem(last);
            // The flip had already put the cursor on this tile, so its state is set back to 2 once
            // the cursor has moved on.
            if (first && first != last)
                first->SetState(2);
        }
    }
    return 1;
}
