// The level page's short board, the leaderboard page with its four views,
// and the poller of the menu's net tasks.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/font.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"
#include "online/net_task.h"

const char* const kLeaderboardViewNames[kLeaderboardViews] = {"Friends Relative", "Friends Top", "Global Relative",
                                                               "Global Top"};

namespace {

constexpr float kOwnRowColour[4] = {1.0f, 0.823f, 0.337f, 1.0f};
constexpr float kRowColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The widths add up to 1300, the same as kBoardMessageWidth, so the three columns and the single
// message panel cover the same strip.
constexpr float kBoardColumnWidths[3] = {195.0f, 715.0f, 390.0f};
constexpr float kBoardHeight = 350.0f;
constexpr float kBoardGap = 50.0f;
constexpr float kBoardMessageWidth = 1300.0f;
constexpr int32_t kPageGridColumns = 3;
constexpr int32_t kPageGridRows = 11;
constexpr float kPageColumnShares[3] = {0.15f, 0.55f, 0.3f};
constexpr int32_t kRelativeRowsAbove = 5;

// The mask keeps the stored view within 0 to 3, which makes it usable as an index into the
// four-entry arrays. It also lets SetView(View() + 1) wrap from 3 back to 0.
int32_t View() { return g_Game ? g_Game->leaderboardView & 3 : 0; }
void SetView(int32_t view) {
    if (g_Game)
        g_Game->leaderboardView = view & 3;
}
bool Modding() { return g_Game && g_Game->userSequence; }
bool LoggedOn() { return g_NetInterface && g_NetInterface->GetOnlineState() == kOnlineLoggedOn; }

const NX_CPtrArray* Downloads() { return g_NetInterface ? g_NetInterface->GetLeaderboardEntries() : nullptr; }
// The game's list of a view from the last score upload.
const NX_CPtrArray* LocalList(int32_t view) {
    return g_Game ? g_Game->recordLists[1][view & 3] : nullptr;
}

// Downloads of all requests share one list, so entries are told apart by the task that brought
// them. Id 0 stands for a request that was not started and counts as empty.
int32_t CountCarrying(uint32_t taskId) {
    const NX_CPtrArray* entries = Downloads();
    int32_t count = 0;
    if (!entries || taskId == 0)
        return 0;
    for (int32_t i = 0; i < entries->GetCount(); ++i)
        count += entries->Get<LeaderboardEntry>(i)->taskId == taskId ? 1 : 0;
    return count;
}

// Returns 0 when there is no net interface. The pending arrays use the same 0 for "nothing to wait
// for", so such a request is not polled.
uint32_t StartBoardRequest(const char* name, int32_t view, int32_t rows) {
    if (!g_NetInterface)
        return 0;
    LeaderboardRequest request{};
    std::snprintf(request.name, sizeof request.name, "%s", name);
    request.mode = view;
    request.range = rows;
    return g_NetInterface->StartNetTask(kNetTaskDownloadEntries, &request, sizeof request);
}

// Rank, name and score of a row, as text lines of the given colour and alignments.
void AddBoardLine(CMenuPanel* panel, const char* text, const float colour[4], uint32_t alignment) {
    CMenuItem* line = AddMenuItem(panel, text, kItemTextLine, 0, 0, 0, "");
    // The panel's style is copied whole first and then overridden. Copying it later would wipe the
    // line's own alignment and colour.
    line->desc.style = panel->desc.style;
    line->desc.style.ownStyle = 1;
    line->desc.style.alignment = alignment;
    // One line a cell: the page's wrapped style shrank every row's text to a speck.
    line->desc.style.textMode = 0;
    std::memcpy(line->desc.style.textColour, colour, sizeof line->desc.style.textColour);
}

// Takes the panel out of its page's list before deleting it, so the page keeps no dangling
// pointer. The caller's pointer is set to null, which makes a second call harmless and tells
// UpdateLevelLeaderboard to build a new panel when it needs one.
void RemovePanel(CMenuPanel*& panel) {
    if (!panel)
        return;
    CMenuPage* page = panel->page;
    for (int32_t i = 0; i < page->panels->GetCount(); ++i)
        if (page->panels->Get<CMenuPanel>(i) == panel) {
            page->panels->RemoveAt(i);
            break;
        }
    delete panel;
    panel = nullptr;
}

}  // namespace

std::string FormatBoardScore(int32_t score, int32_t scoreType) {
    if (scoreType == kBoardTime)
        return FormatTime(score, 1, 1, 0);
    return FormatGroupedNumber(score);
}

// Decides whether the selected level has a board and starts one download per view if its name
// differs from the last one asked for. Each way out ends in UpdateLevelLeaderboard, so the panel
// shows the new state at once: a message now, the rows when PollNetTasks sees the downloads
// finish.
void CMainMenu::RequestLevelLeaderboard(const LevelHeader* header) {
    boardExists = boardDownloaded = 0;
    if (Modding() || !header) {
        UpdateLevelLeaderboard();
        return;
    }
    if (!LoggedOn()) {
        // The next visit online downloads again.
        boardName[0] = 0;
        UpdateLevelLeaderboard();
        return;
    }
    // The header's game mode says how scores count: points, time, or not at all.
    boardScoreType = header->gameMode;
    boardExists = boardScoreType != kBoardNone ? 1 : 0;
    if (!boardExists) {
        UpdateLevelLeaderboard();
        return;
    }
    const std::string name = FormatWorkshopEntryName(selectedSequence, selectedLevelName);
    if (name != boardName) {
        g_NetInterface->ClearLeaderboardEntries();
        // Each id is stored twice. The copy in shortBoardIds stays to match entries to their view,
        // while PollNetTasks sets the pending copy to 0 when the task ends.
        for (int32_t view = 0; view < kLeaderboardViews; ++view)
            shortBoardIds[view] = shortBoardPending[view] = StartBoardRequest(name.c_str(), view, kShortBoardRows);
        std::snprintf(boardName, sizeof boardName, "%s", name.c_str());
    } else {
        boardDownloaded = 1;
    }
    UpdateLevelLeaderboard();
}

int32_t CMainMenu::CountViewEntries(int32_t view) const { return CountCarrying(shortBoardIds[view & 3]); }

// A nonzero local counts the game's own list from the last upload. Otherwise the downloaded
// entries of the page's request for that view are counted, not those of the short board.
int32_t CMainMenu::CountLeaderboardEntries(int32_t view, uint32_t local) const {
    if (local) {
        const NX_CPtrArray* list = LocalList(view);
        return list ? list->GetCount() : 0;
    }
    return CountCarrying(pageBoardIds[view & 3]);
}

// Copies the current view's entries into the fixed rows of the short board in list order, stopping
// at kShortBoardRows, and remembers which row is the user's. It then redraws, so callers need no
// second update.
void CMainMenu::CollectLeaderboardRows() {
    // Zeroing does more than tidy up: a rank of 0 is how UpdateLevelLeaderboard recognises a row
    // without an entry and leaves it blank.
    std::memset(shortBoard, 0, sizeof shortBoard);
    ownRow = -1;
    const NX_CPtrArray* entries = Downloads();
    const uint32_t id = shortBoardIds[View()];
    const uint64_t self = g_NetInterface ? g_NetInterface->GetLocalUserId() : 0;
    int32_t row = 0;
    for (int32_t i = 0; entries && id != 0 && i < entries->GetCount() && row < kShortBoardRows; ++i) {
        const LeaderboardEntry* entry = entries->Get<LeaderboardEntry>(i);
        if (entry->taskId != id)
            continue;
        ShortBoardRow& target = shortBoard[row];
        target.rank = entry->globalRank;
        target.score = entry->score;
        std::snprintf(target.name, sizeof target.name, "%s", entry->name);
        if (entry->userId == self)
            ownRow = row;
        ++row;
    }
    UpdateLevelLeaderboard();
}

// Moves on to the next view with entries if the chosen one came back empty. From view 3 with
// entries only in view 1, it steps over 0 and stops at 1. If no view has entries of these
// requests, four steps bring it back to where it began.
void CMainMenu::OnLeaderboardsDownloaded() {
    const NX_CPtrArray* entries = Downloads();
    if (entries && entries->GetCount() > 0 && CountViewEntries(View()) == 0)
        for (int32_t step = 0; step < kLeaderboardViews && CountViewEntries(View()) == 0; ++step)
            SetView(View() + 1);
    CollectLeaderboardRows();
}

// Brings the board under the carousel in line with the current state: no panels at all while
// modding or in multiplayer, three column panels when there are rows, or one wide panel with a
// message. It may be called at any time, since panels are reused or removed as needed.
void CMainMenu::UpdateLevelLeaderboard() {
    CMenuPage* levelPage = rootMenu ? rootMenu->FindPage(kPageLevelList) : nullptr;
    if (!levelPage)
        return;
    if (Modding() || (g_Game && g_Game->multiplayer)) {
        for (CMenuPanel*& panel : boardPanels)
            RemovePanel(panel);
        return;
    }
    // The board stands under the level carousel, as wide as the page's rows.
    CMenuPanel* above = levelGrid;
    const float left = (above ? above->desc.position.x : 0.0f) - kBoardMessageWidth / 2.0f;
    // Positions are panel centres, so half heights are taken off on both sides. A carousel centred
    // at 0 and 400 high gives 0 - 200 - 50 - 175 = -425.
    const float y = above ? above->desc.position.y - above->desc.size.y / 2.0f - kBoardGap - kBoardHeight / 2.0f
                          : -kBoardHeight / 2.0f;
    // Creates the panel on first use and otherwise only empties it, so repeated updates do not
    // pile up panels on the page. Size and place are set in both cases because the first panel
    // changes between column and message width.
    auto make = [&](CMenuPanel*& panel, float x, float width, uint32_t rows) {
        if (!panel) {
            panel = AddMenuPanel(levelPage, {}, {}, 1, rows);
            panel->desc.style = levelPage->desc.style;
            panel->desc.style.ownStyle = 1;
            if (above)
                panel->SetDrawOrder(above->drawOrder);
        } else {
            panel->DeleteItems();
        }
        panel->desc.visibleRows = rows;
        // x comes in as the left edge and is turned into a centre. From a left edge of -650, the
        // first column, 195 wide, is centred at -552.5.
        panel->desc.position = {x + width / 2.0f, y, 0.0f};
        panel->desc.size = {width, kBoardHeight, 0.0f};
    };
    const bool shown = boardExists && boardDownloaded && CountViewEntries(View()) > 0;
    if (shown) {
        if (above) {
            std::snprintf(above->desc.focusTargets[kMenuUp], kMenuNameLength, "%s", "Level Highscore");
            std::snprintf(above->desc.focusTargets[kMenuDown], kMenuNameLength, "%s", "Level Highscore");
        }
        float x = left;
        for (int32_t column = 0; column < 3; ++column) {
            make(boardPanels[column], x, kBoardColumnWidths[column], kShortBoardRows);
            x += kBoardColumnWidths[column];
        }
        char text[32];
        // Missing entries still get a line with a single space in each column. The columns are
        // separate panels, and equal line counts keep rank, name and score level with each other.
        for (int32_t r = 0; r < kShortBoardRows; ++r) {
            const ShortBoardRow& row = shortBoard[r];
            const float* colour = r == ownRow ? kOwnRowColour : kRowColour;
            const bool empty = row.rank == 0;
            std::snprintf(text, sizeof text, "%d.", int(row.rank));
            AddBoardLine(boardPanels[0], empty ? " " : text, colour, kItemAlignRight);
            AddBoardLine(boardPanels[1], empty || row.name[0] == 0 ? " " : row.name, colour, kItemAlignLeft);
            AddBoardLine(boardPanels[2], empty ? " " : FormatBoardScore(row.score, boardScoreType).c_str(), colour,
                         kItemAlignRight);
        }
    } else {
        // The message takes over the first column's panel, widened to the full strip. The other
        // two are removed and made again when rows return.
        make(boardPanels[0], left, kBoardMessageWidth, 1);
        AddBoardLine(boardPanels[0], boardExists && !boardDownloaded ? "Downloading leaderboard..."
                                                                     : "No leaderboard available",
                     kRowColour, kItemAlignCentre);
        RemovePanel(boardPanels[1]);
        RemovePanel(boardPanels[2]);
    }
    for (CMenuPanel* panel : boardPanels)
        if (panel) {
            // The lines were just created, so the page's current fade has to be handed to them.
            // Otherwise they could stand out while the page fades.
            panel->Update();
            panel->SetFade(levelPage->fade);
        }
    UpdateLeaderboardElement();
}

// Enables the "Level Highscore" item once no short-board download is pending and at least one view
// has entries. UpdateLevelLeaderboard calls it last, so the item follows each change of the board.
void CMainMenu::UpdateLeaderboardElement() {
    CMenuItem* item = rootMenu ? rootMenu->FindItemByName("Level Highscore") : nullptr;
    if (!item)
        return;
    bool enabled = false;
    bool pending = false;
    for (uint32_t id : shortBoardPending)
        pending = pending || id != 0;
    if (!pending && boardExists)
        for (int32_t view = 0; view < kLeaderboardViews && !enabled; ++view)
            enabled = CountViewEntries(view) > 0;
    const uint32_t disabled = enabled ? 0 : 1;
    // Rebuilt only when the state really changes, as this runs on each board update.
    if (item->desc.disabled != disabled) {
        item->desc.disabled = disabled;
        item->Rebuild();
    }
    // A reference to the array, not a pointer, so that sizeof below gives the full buffer size.
    // Only a target that still reads "Level Back" is replaced; another value is left alone.
    char(&left)[kMenuNameLength] = item->panel->desc.focusTargets[kMenuLeft];
    if (enabled && std::strcmp(left, "Level Back") == 0)
        std::snprintf(left, sizeof left, "%s", item->desc.name);
}

// Starts the four larger downloads for the page and draws it at once. Pending ids make it show the
// downloading message; with no net interface all ids are 0 and it says that no board is available.
void CMainMenu::RequestLeaderboards() {
    const std::string name = FormatWorkshopEntryName(selectedSequence, selectedLevelName);
    if (g_NetInterface)
        g_NetInterface->ClearLeaderboardEntries();
    for (int32_t view = 0; view < kLeaderboardViews; ++view)
        pageBoardIds[view] = pageBoardPending[view] = StartBoardRequest(name.c_str(), view, kBoardPageRows);
    ShowLeaderboardPage(0, 0);
}

// Goes to the next view that has entries, skipping empty ones. With entries in views 1 and 3 only,
// it goes from 1 past 2 to 3. The loop ends at the starting view at the latest, and then nothing
// is redrawn.
void CMainMenu::CycleLeaderboardView(uint32_t local) {
    const int32_t start = View();
    int32_t view = start;
    do
        view = (view + 1) % kLeaderboardViews;
    while (view != start && CountLeaderboardEntries(view, local) == 0);
    if (view == start)
        return;
    SetView(view);
    ShowLeaderboardPage(local, 1);
}

// Rebuilds the whole page from the current state, so it can be called again after each download or
// view change. A nonzero local shows the lists of the last upload and leads back to the level-end
// page; 0 shows the downloads and leads back to the level list. A nonzero scroll places the list
// anew, while 0 leaves the scroll position unless the view has to change.
void CMainMenu::ShowLeaderboardPage(uint32_t local, uint32_t scroll) {
    CMenuPage* page = rootMenu ? rootMenu->FindPage(kPageLeaderboard) : nullptr;
    if (!page || !leaderboardList || !leaderboardBack || !leaderboardView)
        return;
    // 1.
    if (leaderboardTitle) {
        const char* title = levelEndShown && g_Game ? g_Game->lastLevelName : selectedSequence ? selectedLevelName : "";
        leaderboardTitle->DeleteItems();
        CMenuItem* line = AddMenuItem(leaderboardTitle, title, kItemTextLine, 0, 0, 0, "");
        line->desc.style = leaderboardTitle->desc.style;
        leaderboardTitle->Update();
    }
    // 2., 3.
    leaderboardBack->desc.targetPage = local ? kPageLevelEnd : kPageLevelList;
    leaderboardView->desc.event.parameter = local;
    leaderboardView->desc.disabled = 0;
    SetItemText(leaderboardView, kLeaderboardViewNames[View()], 0);
    // 4.
    bool downloading = false;
    for (uint32_t id : pageBoardPending)
        downloading = downloading || (!local && id != 0);
    // 5.
    int32_t filled = 0;
    for (int32_t view = 0; view < kLeaderboardViews; ++view)
        filled += CountLeaderboardEntries(view, local) > 0 ? 1 : 0;
    // With fewer than two filled views there is nothing to switch to. The focus names below then
    // point to the back button instead of the disabled one.
    if (downloading || filled < 2)
        leaderboardView->desc.disabled = 1;
    const char* first = leaderboardView->desc.disabled ? "LB Back" : "LB View";
    std::snprintf(leaderboardView->panel->desc.focusTargets[kMenuLeft], kMenuNameLength, "%s", first);
    std::snprintf(page->desc.firstFocusName, sizeof page->desc.firstFocusName, "%s", first);
    // 6.
    CMenuPanel* grid = leaderboardList;
    grid->DeleteItems();
    // The same panel serves as a one-column message and as a three-column grid, so the shares of
    // an earlier grid must not linger.
    std::memset(grid->desc.columnWidths, 0, sizeof grid->desc.columnWidths);
    int32_t own = -1;
    if (downloading || filled == 0) {
        grid->desc.columns = 1;
        grid->desc.visibleRows = 1;
        AddBoardLine(grid, downloading ? "Downloading leaderboard..." : "No leaderboard available", kRowColour,
                     kItemAlignCentre);
    } else {
        // The stored view may be empty although another is filled. After moving to a filled one,
        // the button text set earlier is out of date, and so is the scroll position, hence the
        // forced scroll.
        if (CountLeaderboardEntries(View(), local) == 0) {
            for (int32_t step = 0; step < kLeaderboardViews && CountLeaderboardEntries(View(), local) == 0; ++step)
                SetView(View() + 1);
            SetItemText(leaderboardView, kLeaderboardViewNames[View()], 0);
            scroll = 1;
        }
        grid->desc.columns = kPageGridColumns;
        grid->desc.visibleRows = kPageGridRows;
        for (int32_t c = 0; c < kPageGridColumns; ++c)
            grid->desc.columnWidths[c] = kPageColumnShares[c];
        const NX_CPtrArray* list = local ? LocalList(View()) : Downloads();
        const uint32_t id = pageBoardIds[View()];
        const uint64_t self = g_NetInterface ? g_NetInterface->GetLocalUserId() : 0;
        int32_t shown = 0;
        char text[32];
        CMenuTrace* trace = GetMenuTrace();
        for (int32_t i = 0; list && i < list->GetCount() && shown < kBoardPageRows; ++i) {
            const LeaderboardEntry* entry = list->Get<LeaderboardEntry>(i);
            if (!local && entry->taskId != id)
                continue;
            const bool mine = self != 0 && entry->userId == self;
            // Taken before this row's cells are added: with 15 cells in the grid, the user's row
            // is 15 / 3 = 5.
            if (mine)
                own = grid->items->GetCount() / kPageGridColumns;
            const float* colour = mine ? kOwnRowColour : kRowColour;
            std::snprintf(text, sizeof text, "%d.", int(entry->globalRank));
            AddBoardLine(grid, text, colour, kItemAlignRight);
            AddBoardLine(grid, entry->name, colour, kItemAlignLeft);
            const std::string score = FormatBoardScore(entry->score, boardScoreType);
            AddBoardLine(grid, score.c_str(), colour, kItemAlignRight);
            // A recorded walk checks who stands where, as on the level-end page.
            if (trace)
                trace->ListLine(kPageLeaderboard, std::string(text) + " " + entry->name + " " + score);
            ++shown;
        }
        // Short lists are padded to 33 cells, so the grid keeps eleven full rows and the entries
        // do not spread out.
        while (grid->items->GetCount() < kPageGridColumns * kPageGridRows)
            AddBoardLine(grid, " ", kRowColour, kItemAlignCentre);
    }
    leaderboardView->Rebuild();
    grid->Update();
    // 7. A relative view opens with the user's row sixth from the top.
    if (scroll) {
        const int32_t view = View();
        int32_t firstRow = (view == 0 || view == 2) && own >= 0 ? own - kRelativeRowsAbove : 0;
        // The last start that still fills the view. With 24 rows and 11 visible it is 13, so a
        // user in row 20 gets 13 rather than 15. A user in row 3 gives -2, which is raised to 0
        // below.
        const int32_t last = grid->items->GetCount() / grid->Columns() - grid->VisibleRows();
        if (firstRow > last)
            firstRow = last;
        grid->scrollIndex = firstRow < 0 ? 0 : firstRow;
        grid->Update();
    }
    grid->SetFade(page->fade);
}

void CMainMenu::PollNetTasks() {
    if (!g_NetInterface) {
        PollLobbyTasks();  // the browser is told that nobody asks
        return;
    }
    // The lobby list, the lobby page and the host item's details come first.
    PollLobbyTasks();
    // The lobby's game starting ends the poll for this frame.
    if (PollLobbyGame())
        return;
    // Leaderboard downloads of the short board, then those of the page.
    bool shortEnded = false;
    bool shortOpen = false;
    for (uint32_t& id : shortBoardPending) {
        // Any state other than pending counts as ended, so a failed download also clears its id
        // and cannot hold up the board.
        if (id != 0 && g_NetInterface->GetNetTaskState(id) != kNetTaskPending) {
            id = 0;
            shortEnded = true;
        }
        shortOpen = shortOpen || id != 0;
    }
    // The short board waits until all four views have ended, since choosing a filled view needs
    // the complete result.
    if (shortEnded && !shortOpen) {
        boardDownloaded = 1;
        OnLeaderboardsDownloaded();
    }
    bool pageEnded = false;
    for (uint32_t& id : pageBoardPending)
        if (id != 0 && g_NetInterface->GetNetTaskState(id) != kNetTaskPending) {
            id = 0;
            pageEnded = true;
        }
    // The page is redrawn after each ended download. It keeps the downloading message until the
    // last pending id is cleared.
    if (pageEnded)
        ShowLeaderboardPage(0, 1);
    // A finished create or join request.
    PollLobbyOperation();
    PollImportTask();
    PollPublishTasks();
}

// Handles a fired direction on the two pages with long lists and returns 1 if it used it, 0 to
// leave it to others. With the cursor on one of the page's buttons the list scrolls; from
// elsewhere the cursor first goes to a button.
uint32_t CMainMenu::HandleListScroll(uint32_t fired) {
    if (fired != 0 && fired != 2)
        return 0;
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    if (!top || top->transition)
        return 0;
    CMenuItem* focus = rootMenu->ItemUnderCursor();
    CMenuPanel* list = nullptr;
    CMenuItem* first = nullptr;
    bool onButtons = false;
    if (top->desc.id == kPageStatistics) {
        list = statisticsRows;
        first = statisticsBack;
        onButtons = focus == statisticsBack;
    } else if (top->desc.id == kPageLeaderboard) {
        list = leaderboardList;
        // A disabled back button cannot serve as the landing place, so the view button takes over.
        first = leaderboardBack && leaderboardBack->desc.disabled ? leaderboardView : leaderboardBack;
        onButtons = focus && (focus == leaderboardBack || focus == leaderboardView);
    } else {
        return 0;
    }
    if (onButtons)
        ScrollPanel(list, fired);
    else if (first)
        rootMenu->MoveCursorToItem(first);
    keyDriven = 1;
    return 1;
}
