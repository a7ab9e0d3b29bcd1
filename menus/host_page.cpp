// The host's pages: the settings of the game to host (page 3), its team and
// player choices (pages 5 and 6), choosing the sequence, creating the lobby.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "elements/labels.h"
#include "elements/list_items.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "menus/menu_rows.h"
#include "online/net_interface.h"
#include "online/net_task.h"

namespace {

// Fills and refreshes the pages on which a player sets up a multiplayer game, and starts the lobby
// from them. UpdateHostPage is the centre: it rebuilds rows and buttons from the shared host
// settings, selectedSequence, the lobby name and lobbyTaskKind, so code that changes one of these
// calls it afterwards. The choice pages list what the level's header allows and mark the current
// choice. SelectSequence picks what to host, and HostLobby checks it, copies the settings into a
// block and starts the network task. From then on lobbyTaskKind keeps the page busy until
// ClearLobbyBusy resets it.
constexpr uint32_t kPageTeams = 5;
constexpr uint32_t kPagePlayers = 6;
constexpr uint32_t kPageScoreLimit = 7;
constexpr uint32_t kPageTimeLimit = 8;
constexpr uint32_t kPagePopup = 27;
constexpr int32_t kChoiceRowsMost = 10;
constexpr float kChoiceRowHeight = 50.0f;
constexpr float kStackGap = 25.0f;
constexpr uint32_t kVisibilityPublic = 2;
constexpr int32_t kResultCannotHost = 2;

// The format must hold exactly one %s. A result longer than an item's text is cut to fit.
std::string Format(const char* format, const std::string& value) {
    char text[kItemTextLength];
    std::snprintf(text, sizeof text, format, value.c_str());
    return text;
}

// The first, last and selected names of a choice list, and the page's first focus.
void NameChoices(std::vector<MenuRow>& rows, CMenuPage* page, const char* prefix) {
    // With no rows the page keeps the focus name it had.
    if (rows.empty())
        return;
    // "Last" is written before "First" so that a single row ends up as "First", the name the focus
    // falls back to.
    rows.back().name = std::string(prefix) + " Last";
    rows.front().name = std::string(prefix) + " First";
    std::string focus = rows.front().name;
    // A selected row at either end keeps its "First" or "Last" name, and only one in between
    // becomes "Default". With no row selected the focus stays on the first.
    for (MenuRow& row : rows)
        if (row.selected) {
            if (row.name.empty())
                row.name = std::string(prefix) + " Default";
            focus = row.name;
        }
    if (page)
        std::snprintf(page->desc.firstFocusName, sizeof page->desc.firstFocusName, "%s", focus.c_str());
}

// Title, list and back panels stacked about the centre; the list shows at most ten rows.
void StackChoicePage(CMenuPage* page, CMenuPanel* list, int32_t count) {
    // Needs the title as panel 0 and the back panel as panel 2; the list comes in by pointer
    // because its height is changed here.
    if (!page || !list || page->panels->GetCount() < 3)
        return;
    CMenuPanel* title = page->panels->Get<CMenuPanel>(0);
    CMenuPanel* back = page->panels->Get<CMenuPanel>(2);
    // An empty list still takes the height of one row. Beyond ten rows the panel stops growing.
    const int32_t rows = std::clamp(count, 1, kChoiceRowsMost);
    list->desc.visibleRows = uint32_t(rows);
    list->desc.size.y = float(rows) * kChoiceRowHeight;
    // The two gaps are those between the three panels.
    const float total = title->desc.size.y + list->desc.size.y + back->desc.size.y + 2.0f * kStackGap;
    // Positions are panel centres with y growing upwards, and the stack is centred on 0. Three
    // rows between a title and a back panel of 50 each make 50 + 150 + 50 + 50 = 300, so top
    // starts at 150 and the centres come to 125, 0 and -125.
    float top = total / 2.0f;
    for (CMenuPanel* panel : {title, list, back}) {
        panel->desc.position.y = top - panel->desc.size.y / 2.0f;
        top -= panel->desc.size.y + kStackGap;
        panel->Update();
    }
}

}  // namespace

bool CMainMenu::HasMultiplayerSequences() const {
    for (int32_t i = 0; i < sequenceList.GetCount(); ++i)
        if (sequenceList.Get<CLevelCollection>(i)->singleplayer == 0)
            return true;
    return false;
}

// A nonzero sequenceChanged also rewrites the title and is passed on to the row syncs; pass 0 when
// only settings or the busy state have changed.
void CMainMenu::UpdateHostPage(uint32_t sequenceChanged) {
    if (!InMultiplayerMode())
        return;
    CLevelCollection* sequence = selectedSequence;
    if (sequenceChanged)
        SetItemText(hostTitle, sequence ? sequence->GetDisplayName().c_str() : "", 1);
    const LobbyInfo& block = host.block;
    // ApplyHostLevel empties levelName when a level or its header cannot be read, so an empty name
    // means there is nothing to host.
    const bool level = sequence && host.levelName[0] != 0;
    const bool custom = block.teamCustom != 0;

    std::vector<MenuRow> rows(7);
    rows[0].text = "Settings";
    rows[1] = {"Lobby Name: ", kItemTextInput, 0, 37, 0, "MH Lobby Name"};
    // The row points at the menu's own lobbyName, the same buffer that canHost tests below and
    // HostLobby sends.
    rows[1].inputBuffer = lobbyName;
    rows[1].inputSize = sizeof lobbyName;
    rows[2] = {Format("Public: %s", lobbyVisibility == kVisibilityPublic ? "Yes" : "No"), kItemButton, 0, 42, 0,
               "MH Lobby Visibility"};
    rows[2].disabled = visibilityLocked;
    // The layout name is measured with a bound, so it need not be terminated within its field.
    const std::string teamName =
        custom ? std::string(host.layoutName, strnlen(host.layoutName, sizeof host.layoutName))
               : GetTeamModeName(TeamModeForTeamCount(block.teamCount));
    rows[3] = {Format("Team Setting: %s", teamName), kItemPageLink, kPageTeams, 38, 0, "MH Team Setting", 1};
    rows[3].disabled = !level || host.teamChoices <= 1;
    char text[64];
    std::snprintf(text, sizeof text, "Players: %d", int(block.memberLimit));
    rows[4] = {text, kItemPageLink, kPagePlayers, 39, 0, "MH Player Setting", 1};
    // A custom layout fixes the number of players, so there is nothing to choose.
    rows[4].disabled = custom || host.playerChoices <= 1 || !sequence;
    rows[5] = {block.pointLimit > 0 ? Format("Score Limit: %s", FormatGroupedNumber(block.pointLimit))
                                    : std::string("Score Limit: Off"),
               kItemPageLink, kPageScoreLimit, 40, 0, "MH Score", 1};
    rows[5].disabled = !sequence;
    // The limit is kept in seconds while FormatTime takes milliseconds.
    rows[6] = {block.timeLimit > 0 ? Format("Time Limit: %s", FormatTime(block.timeLimit * 1000, 0, 1, 0))
                                   : std::string("Time Limit: Off"),
               kItemPageLink, kPageTimeLimit, 41, 0, "MH Time", 1};
    rows[6].disabled = !sequence;
    SyncPanelRows(*this, hostRows, rows, sequenceChanged != 0);

    const bool canHost = level && lobbyName[0] != 0;
    const bool online = g_NetInterface && g_NetInterface->GetOnlineState() == kOnlineLoggedOn;
    std::vector<MenuRow> actions(4);
    actions[0] = {"Back", kItemPageLink, kPageSequenceBrowser, 3, 0, "MH Back"};
    actions[1] = {"Unsubscribe", kItemPageLink, kPageSequenceBrowser, 17, 0, "Sequence Delete"};
    // Unsubscribing needs a workshop sequence and a logged-on user, and is held back while a lobby
    // task runs.
    actions[1].disabled = !(sequence && sequence->workshop && online && lobbyTaskKind == 0);
    actions[2] = {"About", kItemPageLink, kPageAbout, 0, 0, "MH About", 1};
    actions[2].disabled = !sequence || sequence->description[0] == 0;
    actions[3] = {"Host", kItemButton, 0, 28, 0, "MH Host"};
    actions[3].disabled = !canHost;
    SyncPanelRows(*this, hostActions, actions, sequenceChanged != 0);
    // Page 43's "Back" returns here.
    if (sequence)
        ShowAboutPage(sequence, kPageHostSettings, 1);

    // Without a way to host, the exits lead back rather than to an element that does not exist.
    const char* host = canHost ? "MH Host" : "MH Back";
    // Finds the first and last rows that can take the cursor, so that the exits between the two
    // panels skip disabled rows and the heading. From here on the name host means the exit's item
    // name, not the settings.
    std::string first, last;
    for (const MenuRow& row : rows)
        if (row.kind != kItemTextLine && !row.disabled) {
            if (first.empty())
                first = row.name;
            last = row.name;
        }
    SetPanelExits(hostRows, host, host, host, "MH Back");
    SetPanelExits(hostActions, last.empty() ? "None" : last.c_str(), "MH Back",
                  first.empty() ? "None" : first.c_str(), host);
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    // While a lobby task runs, both panels are locked, but only if this page is the one on top.
    // This follows the syncs because they work from the rows' own disabled flags.
    if (lobbyTaskKind != 0 && top && top->desc.id == kPageHostSettings) {
        DisablePressable(hostRows);
        DisablePressable(hostActions);
    }
    TracePanelTexts(kPageHostSettings, hostTitle ? hostTitle->desc.text : "", {hostRows, hostActions});
}

void CMainMenu::ShowTeamSettings() {
    if (!selectedSequence || host.levelName[0] == 0)
        return;
    const LevelHeader& header = host.levelHeader;
    std::vector<MenuRow> rows;
    // teamModes is a bit mask: each listed mode whose bit is set gives a row, in the order of
    // kTeamModes, and the named layouts follow.
    for (int32_t mode : kTeamModes)
        if (header.teamModes & mode) {
            MenuRow row{GetTeamModeName(mode), kItemPageLink, kPageHostSettings, 43, uint32_t(mode)};
            row.selected = host.block.teamCustom == 0 && host.block.teamCount == GetTeamCount(mode);
            rows.push_back(row);
        }
    for (int32_t i = 0; i < CountTeamLayouts(header); ++i) {
        MenuRow row{std::string(header.teamLayouts[i], strnlen(header.teamLayouts[i], kTeamLayoutSize)),
                    kItemPageLink, kPageHostSettings, 44, uint32_t(i)};
        // teamCustom counts layouts from 1 because 0 means a plain mode, while the row's value
        // stays the index from 0. Layout 2 is thus marked when teamCustom is 3.
        row.selected = host.block.teamCustom == i + 1;
        rows.push_back(row);
    }
    CMenuPage* page = rootMenu->FindPage(kPageTeams);
    // Must come before the sync, as it writes the item names into the rows.
    NameChoices(rows, page, "MTS");
    if (teamRows)
        teamRows->DeleteItems();
    SyncPanelRows(*this, teamRows, rows, true);
    StackChoicePage(page, teamRows, int32_t(rows.size()));
}

void CMainMenu::ShowPlayerCounts() {
    const int32_t mode = TeamModeForTeamCount(host.block.teamCount);
    std::vector<MenuRow> rows;
    // Offers counts from 2 up to the level's maximum that pass IsPlayerCountEven for the current
    // mode; a maximum below 2 gives an empty list.
    for (int32_t n = 2; n <= HostLevelMaxPlayers(); ++n)
        if (IsPlayerCountEven(n, mode)) {
            MenuRow row{std::to_string(n), kItemPageLink, kPageHostSettings, 45, uint32_t(n)};
            row.selected = n == host.block.memberLimit;
            rows.push_back(row);
        }
    CMenuPage* page = rootMenu->FindPage(kPagePlayers);
    NameChoices(rows, page, "MPS");
    if (playerRows)
        playerRows->DeleteItems();
    SyncPanelRows(*this, playerRows, rows, true);
    StackChoicePage(page, playerRows, int32_t(rows.size()));
}

void CMainMenu::SelectSequence(CLevelCollection* sequence, uint32_t reset) {
    // The cached level headers belong to the old selection, so they are dropped before it is
    // replaced.
    if (sequence != selectedSequence && g_Game)
        g_Game->ClearLevelHeaders(0);
    if (InMultiplayerMode())
        SetMultiplayerSequence(sequence, reset);
    else
        selectedSequence = sequence;
    // Reads selectedSequence and not the argument, because SetMultiplayerSequence may have refused
    // the sequence and left null.
    if (g_Game)
        g_Game->builtInSequence = selectedSequence && IsBuiltIn(selectedSequence) ? 1 : 0;
}

void CMainMenu::SetMultiplayerSequence(CLevelCollection* sequence, uint32_t reset) {
    // 1.
    if (sequence && sequence == selectedSequence) {
        // Choosing the same sequence again keeps the settings unless reset asks for its first
        // level to be applied anew.
        if (reset)
            ApplyHostLevel(0);
        return;
    }
    // 2.
    if (sequence && (InModdingMode() || sequence->singleplayer == 0)) {
        // Single-player sequences get this far only in modding mode; otherwise they end in the
        // last step, which clears the selection.
        selectedSequence = sequence;
        if (reset)
            ApplyHostLevel(0);
        return;
    }
    // 3.
    selectedSequence = nullptr;
    UpdateHostPage(0);
}

void CMainMenu::HostLobby() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence)
        return;
    // 1. A sequence without an identity would match any local sequence of a
    // joining player, and a level id that does not fit is never cut: neither is hosted.
    uint32_t word = 0;
    // A return of zero means the word could not be read, and stops the hosting below.
    const uint32_t read =
        sequence->builtIn ? ReadBuiltInCollectionWord(sequence->fileName, word) : ReadCollectionFileWord(sequence, word);
    const std::string name = sequence->GetDisplayName();
    const std::string levelId = BuildLevelIdString(sequence->identity, name, word);
    // The parser gets null outputs because only its verdict is needed. The strict less-than leaves
    // room for the terminator.
    const bool fits = ParseLevelIdString(levelId, nullptr, nullptr, nullptr) && levelId.size() < sizeof host.block.levelId;
    // CheckSelectedSequence comes last, so it runs only when the cheaper conditions hold.
    if (!read || sequence->identity.empty() || !fits || !CheckSelectedSequence()) {
        std::snprintf(messageText, sizeof messageText, "%s", "create");
        SetPendingResult(kResultCannotHost);
        SelectSequence(nullptr, 1);
        return;
    }
    // 2.
    LobbyInfo block = host.block;
    std::snprintf(block.lobbyName, sizeof block.lobbyName, "%s", lobbyName);
    std::snprintf(block.levelName, sizeof block.levelName, "%s", name.c_str());
    // Only visibility 0 makes the lobby private, though the page shows "Public: No" for every
    // value except 2.
    block.isPrivate = lobbyVisibility == 0 ? 1 : 0;
    std::snprintf(block.levelId, sizeof block.levelId, "%s", levelId.c_str());
    std::snprintf(lobbyLayout, sizeof lobbyLayout, "%s", block.teamCustom ? host.layoutName : "");
    // 3.
    lobbyTask = g_NetInterface ? g_NetInterface->StartNetTask(kNetTaskCreateLobby, &block, sizeof block) : 0;
    // 4.
    lobbyTaskKind = 1;
    // lobbyTaskKind has to be set before these refreshes, since UpdateHostPage reads it to lock
    // the panels.
    RefreshLobbyBrowser();
    UpdateHostPage(0);
    SetItemDisabled(downloadBack, true);
}

// Undoes the busy state HostLobby set up; the kind is zeroed first because the refresh reads it.
void CMainMenu::ClearLobbyBusy() {
    lobbyTaskKind = 0;
    RefreshLobbyBrowser();
    UpdateHostPage(0);
    SetItemDisabled(downloadBack, false);
}

void CMainMenu::ShowPopup(const char* text, uint32_t withOk, uint32_t okEnabled, uint32_t okTarget) {
    if (popupText && popupText->items->GetCount() > 0)
        SetItemText(popupText->items->Get<CMenuItem>(0), text, 1);
    if (!popupButtons)
        return;
    popupButtons->DeleteItems();
    // The old button has just been deleted, so the pointer is cleared and stays null for a popup
    // without "OK".
    workingOk = nullptr;
    if (withOk) {
        workingOk = AddMenuItem(popupButtons, "OK", kItemPageLink, okTarget, 0, 0, "WSP OK");
        workingOk->desc.disabled = okEnabled ? 0 : 1;
    }
    popupButtons->Update();
}

void CMainMenu::PollHostItemTask() {
    if (hostItemTask == 0 || !g_NetInterface)
        return;
    const uint32_t state = g_NetInterface->GetNetTaskState(hostItemTask);
    if (state == kNetTaskPending)
        return;
    // Cleared before the outcome is handled, so that a finished task is dealt with once however
    // often this is polled.
    hostItemTask = 0;
    const NetQueriedItem* item = g_NetInterface->GetQueriedItemDetails();
    if (state != kNetTaskDone || !item) {
        ShowPopup("Failed!", 1, 1, kPageSequenceBrowser);
        rootMenu->ShowPage(kPagePopup);
        if (CMenuItem* ok = rootMenu->FindItemByName("WSP OK"))
            rootMenu->MoveCursorToItem(ok);
        return;
    }
    if (item->details.visibility == kStoreVisibilityPublic) {
        // A public item forces a public lobby, and the lock disables the visibility row.
        lobbyVisibility = kVisibilityPublic;
        visibilityLocked = 1;
    }
    // The game mode is the item's first tag that is not one of the store's own.
    host.block.tag[0] = 0;
    const std::string tags(item->details.tags, strnlen(item->details.tags, sizeof item->details.tags));
    for (size_t start = 0; start <= tags.size();) {
        size_t end = tags.find(',', start);
        if (end == std::string::npos)
            end = tags.size();
        // Tags are cut to 31 characters before the lookup. In "A,,B" with A a store tag, A is
        // passed over, the empty part is skipped and B is kept; if no tag qualifies, the mode
        // stays empty.
        const std::string tag = tags.substr(start, std::min<size_t>(end - start, 31));
        if (!tag.empty() && FindWorkshopTag(tag.c_str()) >= kWorkshopTagCount) {
            std::snprintf(host.block.tag, sizeof host.block.tag, "%s", tag.c_str());
            break;
        }
        start = end + 1;
    }
    // Runs after visibility and tag are set, so the page opens with the item's values.
    UpdateHostPage(1);
    rootMenu->ShowPage(kPageHostSettings);
}
