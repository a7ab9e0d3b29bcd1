// The lobby browser (page 2), the lobby page (page 4), entering and leaving
// the lobby screens, and the poller's lobby steps. Lobby records come from
// other players: every count is bounded and every text drawn as text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "elements/labels.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_event.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "engine/render/graphic_object.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/menu_input.h"
#include "files/team_layout.h"
#include "files/value_texts.h"
#include "files/workshop_copy.h"
#include "game/game.h"
#include "game/player_list.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_rows.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"
#include "online/net_task.h"

namespace {

constexpr uint32_t kPageNoMultiplayerItem = 9;
constexpr int32_t kBrowserColumns = 5;
constexpr int32_t kBrowserRowsShown = 10;
constexpr int32_t kLobbySlotRows = 8;
constexpr int32_t kPlayerPanelRows = 9;
// PollLobbyTasks takes one off per call, so 45 calls bring the countdown to 0 and the 46th starts
// the list task.
constexpr int32_t kFirstRefreshFrames = 45;
// The longer pause after an empty answer. RequestLobbyList may cut it short and put the first
// delay in its place.
constexpr int32_t kEmptyListRepeatFrames = 300;
// A number from the input actions, not one of the menu action codes: case 27 in HandleLobbyEvent
// has nothing to do with it.
constexpr uint32_t kChatAction = 27;
constexpr uint32_t kKeyEnter = 28;
constexpr int32_t kResultNewItemVersion = 6;
constexpr int32_t kResultCannotHost = 2;
// The number of chat lines assumed until the chat item is built and has a height to measure.
constexpr int32_t kDefaultChatLines = 12;

// The length comes from strnlen with the array's own size, so a field filled to its last byte
// without a terminator is not read past its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Longer results are cut to 63 characters. A format with a single number simply leaves b unused.
std::string Printf(const char* format, int32_t a, int32_t b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, int(a), int(b));
    return text;
}

// The range is tested before the comparison because two unknown indices are equal too: with both
// at -1, nobody is the owner.
bool IsOwner(const LobbyInfo& lobby) {
    return lobby.ownerIndex >= 0 && lobby.ownerIndex < kLobbyMemberCount && lobby.ownerIndex == lobby.localIndex;
}

// A peer's team count outside 1..8 (0 from an unparsable "teamCount") is free for all.
int32_t LobbyTeams(const LobbyInfo& lobby) { return lobby.teamCount >= 1 && lobby.teamCount <= 8 ? lobby.teamCount : 8; }

// A team count that maps to mode 0 has no name and is written out, so 5 would then read "5 Teams".
std::string TeamSettingName(int32_t teams) {
    const int32_t mode = TeamModeForTeamCount(teams);
    return mode != 0 ? GetTeamModeName(mode) : Printf("%d Teams", teams);
}

// Id 0 stands for an empty slot and finds nobody, even if a member record holds 0. The result
// points into the lobby record and is good only as long as that record is.
const LobbyMember* FindMember(const LobbyInfo& lobby, uint64_t userId) {
    const int32_t count = std::clamp(lobby.memberCount, 0, kLobbyMemberCount);
    for (int32_t i = 0; userId != 0 && i < count; ++i)
        if (lobby.members[i].userId == userId)
            return &lobby.members[i];
    return nullptr;
}

}  // namespace

// Redraws both browser panels from the current state and asks the network for nothing. Code that
// changes the countdown, the task or the list has to call this afterwards for the page to follow.
void CMainMenu::RefreshLobbyBrowser() {
    if (!lobbyList || !lobbyButtons)
        return;
    // An empty button panel means the page was never filled, and both panels are then synced as a
    // first build.
    const bool first = lobbyButtons->items->GetCount() == 0;
    // 1.
    // Waiting to ask again for an empty list is not refreshing: the list says it is empty.
    const bool refreshing = (lobbyListTask != 0 || lobbyRefreshCountdown >= 0) && !lobbyListRepeating;
    // 2.
    std::vector<MenuRow> controls(3);
    controls[0] = {"Back", kItemPageLink, kPageMain, 47, 0, "MO Back"};
    controls[1] = {refreshing ? "Refreshing..." : "Refresh", kItemButton, 0, 32, 0, "MO Refresh"};
    controls[1].disabled = refreshing;
    // With no multiplayer sequence to host, the same button leads to page 9 instead of the
    // sequence browser.
    controls[2] = {"Create Game", kItemPageLink, HasMultiplayerSequences() ? kPageSequenceBrowser : kPageNoMultiplayerItem,
                   3, 0, "MO Host"};
    SyncPanelRows(*this, lobbyButtons, controls, first);

    const NX_CPtrArray* list = g_NetInterface ? g_NetInterface->GetLobbyList() : nullptr;
    const int32_t lobbies = list ? list->GetCount() : 0;
    std::vector<MenuRow> cells;
    if (refreshing) {
        // 3.
        lobbyList->desc.columns = 1;
        cells.push_back({"Looking for available games..."});
        // The list holds one line of text now, so the exits that otherwise lead to a lobby row are
        // switched to "None".
        SetPanelExits(lobbyButtons, "None", "MO Back", "None", "MO Host");
    } else {
        // 4.
        lobbyList->desc.columns = kBrowserColumns;
        // Cells are laid out row by row, five to a row, headers first: lobby i begins at cell 5 *
        // (i + 1).
        for (const char* header : {"Lobby Name", "Game Mode", "Level", "Teams", "Players"})
            cells.push_back({header});
        for (int32_t i = 0; i < lobbies; ++i) {
            const LobbyInfo& lobby = *list->Get<LobbyInfo>(i);
            // Only the name cell can be pressed. Its parameter is the lobby's index in the network
            // list, so it has meaning only while that list stands.
            MenuRow name{Text(lobby.lobbyName), kItemButton, 0, 29, uint32_t(i)};
            // A single lobby is first and last at once and gets "MO First". That is why the exits
            // below name "MO Last" only from two lobbies on.
            name.name = i == 0 ? "MO First" : i == lobbies - 1 ? "MO Last" : "";
            cells.push_back(name);
            const std::string teams = lobby.teamCustom != 0 ? std::string("Custom") : TeamSettingName(LobbyTeams(lobby));
            for (const std::string& text :
                 {Text(lobby.tag), Text(lobby.levelName), teams, Printf("%d/%d", lobby.memberCount, lobby.memberLimit)}) {
                MenuRow cell{text};
                cell.dimmed = true;
                cells.push_back(cell);
            }
        }
        // Pads the table to ten rows: 3 lobbies give 5 + 15 + 35 = 55 cells. With ten or more
        // lobbies nothing is added.
        for (int32_t i = lobbies; i < kBrowserRowsShown; ++i)
            for (int32_t c = 0; c < kBrowserColumns; ++c) {
                MenuRow blank;
                blank.dimmed = true;
                cells.push_back(blank);
            }
        // Cell 5 is the first one below the headers. It exists here because the padding has just
        // added ten blank rows.
        if (lobbies == 0)
            cells[kBrowserColumns].text = "No games found.";
        // 6.
        SetPanelExits(lobbyButtons, lobbies == 0 ? "None" : lobbies < 2 ? "MO First" : "MO Last", "MO Back",
                      lobbies == 0 ? "None" : "MO First", "MO Host");
    }
    // 5. A shorter list leaves no element behind.
    if (lobbyList->items->GetCount() != int32_t(cells.size()))
        lobbyList->DeleteItems();
    SyncPanelRows(*this, lobbyList, cells, first);
    // 7.
    const CMenuPage* top = rootMenu->shown ? rootMenu->GetTopPage() : nullptr;
    // This has to follow both syncs, since the rows built above know nothing of a running lobby
    // task and would leave the buttons pressable.
    if (lobbyTaskKind != 0 && top && top->desc.id == kPageMultiplayer) {
        DisablePressable(lobbyButtons);
        DisablePressable(lobbyList);
    }
    TracePanelTexts(kPageMultiplayer, "Lobbies", {lobbyButtons, lobbyList});
}

// Starts no task itself: it sets the countdown that PollLobbyTasks runs down. A running task or an
// ordinary countdown makes the call do nothing, so repeated presses neither restart nor delay the
// request, while a wait for a repeat drops from up to 300 frames to 45.
void CMainMenu::RequestLobbyList() {
    if (lobbyListTask != 0 || (lobbyRefreshCountdown >= 0 && !lobbyListRepeating))
        return;
    lobbyRefreshCountdown = kFirstRefreshFrames;
    lobbyListRepeating = 0;
}

// With leave at 0 the network lobby is kept and only the menu's own lobby state is reset. With
// refresh at 0 the browser is not redrawn, which suits callers that leave the screens altogether.
void CMainMenu::LeaveLobby(uint32_t leave, uint32_t refresh) {
    // 1.
    if (leave && g_NetInterface)
        g_NetInterface->LeaveLobby();
    // 2.
    host.swapSlot = -1;
    // The cursor starts on "Create Game" only if there is a sequence to host, otherwise on
    // "Refresh".
    if (CMenuPage* browser = rootMenu->FindPage(kPageMultiplayer))
        std::snprintf(browser->desc.firstFocusName, sizeof browser->desc.firstFocusName, "%s",
                      HasMultiplayerSequences() ? "MO Host" : "MO Refresh");
    // 3.
    DeleteWslFolder();
    if (g_NetInterface)
        g_NetInterface->ClearChatLines();
    canStart = 0;
    playAgainCountdown = 0;
    // -1 stands for no countdown, as BuildLobbyPage counts 0 and above as running.
    countdownShown = -1;
    // 4.
    if (refresh)
        RefreshLobbyBrowser();
}

void CMainMenu::LeaveLobbyScreens() {
    refreshRequested = 0;
    // Stops a request that has not started yet. A task already running keeps its number, and
    // PollLobbyTasks still collects its answer; with lobbyAutoRefresh cleared below, an empty
    // answer then starts no repeat.
    lobbyRefreshCountdown = -1;
    LeaveLobby(1, 0);
    // The list holds bare pointers, so the objects are deleted before RemoveAll drops the only
    // addresses used here.
    for (int32_t i = 0; i < resultGraphics.GetCount(); ++i)
        delete resultGraphics.Get<CGraphicObject>(i);
    resultGraphics.RemoveAll();
    if (g_Game)
        g_Game->multiplayer = 0;
    if (g_PlayerList && g_PlayerList->localRecord)
        g_PlayerList->localRecord->playerId = 0;
    lobbyAutoRefresh = 0;
    // Makes the next BuildLobbyPage a full one and keeps UpdateLobbyScreens from rebuilding the
    // page until then.
    lobbyPageBuilt = 0;
    lobbyLayout[0] = 0;
    chatInput[0] = chatShown[0] = 0;
    // With nothing selected, the next EnterMultiplayer resets the host settings and picks a
    // sequence afresh.
    SelectSequence(nullptr, 1);
}

// Only with fromMenu set is the lobby list requested and repeated while it stays empty. The
// request comes before RefreshLobbyBrowser so that the page opens with "Refreshing...".
void CMainMenu::EnterMultiplayer(uint32_t fromMenu) {
    levelEndShown = 0;
    if (g_Game)
        g_Game->multiplayer = 1;
    if (fromMenu) {
        lobbyAutoRefresh = 1;
        RequestLobbyList();
    }
    // A singleplayer sequence left selected is dropped here, except in modding mode, so that the
    // search below replaces it.
    if (selectedSequence && selectedSequence->singleplayer && !InModdingMode())
        selectedSequence = nullptr;
    RebuildSequenceList();
    if (!selectedSequence) {
        ResetHostSettings();
        // Takes the first entry of the right kind. If there is none, it stays null and
        // SelectSequence is called with null.
        CLevelCollection* first = nullptr;
        for (int32_t i = 0; i < activeList->GetCount() && !first; ++i)
            if (IsRightKind(activeList->Get<CLevelCollection>(i)))
                first = activeList->Get<CLevelCollection>(i);
        SelectSequence(first, 1);
    }
    UpdateHostPage(1);
    RefreshLobbyBrowser();
    if (CMenuPage* main = rootMenu->FindPage(kPageMain))
        std::snprintf(main->rememberedName, sizeof main->rememberedName, "%s", "MM Multiplayer");
}

// Rebuilds the whole lobby page from the network's lobby record, and does nothing unless a lobby
// is joined. With full at 0 the title and the about page are left as they are; the other panels
// are synced each time.
void CMainMenu::BuildLobbyPage(uint32_t full) {
    if (!InMultiplayerMode() || !g_NetInterface || g_NetInterface->GetLobbyState() != kLobbyJoined)
        return;
    const LobbyInfo& lobby = *g_NetInterface->GetLobbyInfo();
    // The first build after the lobby screens were left is full whatever the caller asks.
    full = full || !lobbyPageBuilt;
    lobbyPageBuilt = 1;
    const bool owner = IsOwner(lobby);
    const int32_t countdown = g_NetInterface->GetStartCountdown();
    const bool counting = countdown >= 0;
    // The countdown and canStart are kept as shown, and UpdateLobbyScreens compares them each time
    // it runs to see whether the page is out of date.
    countdownShown = countdown;
    // Passing true only asks whether a start is possible. Action 36 passes false to start the
    // game.
    canStart = g_NetInterface->StartLobbyGame(true) ? 1 : 0;
    // 1.
    if (full)
        SetItemText(lobbyTitle, selectedSequence ? selectedSequence->GetDisplayName().c_str() : "", 1);

    // 2. Slots team by team: the standard team, or the custom layout's.
    const int32_t slots = std::clamp(lobby.memberLimit, 0, kLobbySlotRows);
    const int32_t custom = lobby.teamCustom >= 1 && lobby.teamCustom <= 4 ? lobby.teamCustom : 0;
    const std::string layout = Text(lobbyLayout);
    const int32_t layoutTeams = GetLayoutTeamCount(layout);
    // A layout counts only if the lobby is marked custom and the layout yields 2 to 8 teams.
    // Otherwise the slots follow the plain team count, even in a lobby marked custom.
    const bool useLayout = custom != 0 && layoutTeams >= 2 && layoutTeams <= 8;
    const int32_t teams = useLayout ? layoutTeams : LobbyTeams(lobby);
    std::vector<MenuRow> rows;
    rows.push_back({Text(lobby.lobbyName)});
    // Going through the teams first groups the rows by team. If slots 0 to 3 belonged to teams 1,
    // 2, 1, 2, the rows would show slots 0, 2, 1, 3. A slot whose team lies outside 1 to teams
    // gets no row.
    for (int32_t team = 1; team <= teams; ++team)
        for (int32_t slot = 0; slot < slots; ++slot) {
            const int32_t slotTeam = useLayout ? TeamForPlayerSlot(slot, layout) : GetTeamOfSlot(slot, teams);
            if (slotTeam != team)
                continue;
            // A slot holds a user id. Zero, or an id missing from the member list, is shown as an
            // open slot.
            const LobbyMember* member = FindMember(lobby, lobby.slots[slot]);
            MenuRow row;
            if (member) {
                const std::string name = Text(member->name);
                // Eight teams is free for all, where a team number in front of the name would say
                // nothing.
                row.text = teams == 8 ? name : "[" + std::to_string(team) + "] " + name;
            } else {
                row.text = teams == 8 ? std::string("Open Slot") : Printf("[%d] Open Slot", team);
                row.grey = true;
            }
            // Only the owner can press the rows. The parameter carries the slot number and not the
            // row number, because the grouping by team may put them in another order.
            if (owner) {
                row.kind = kItemButton;
                row.action = 33;
                row.parameter = uint32_t(slot);
                row.selected = slot == host.swapSlot ? 1 : 0;
                row.disabled = counting ? 1 : 0;
            }
            rows.push_back(row);
        }
    // Row 0 is the lobby's name, so only a second row means that there is a slot to name.
    if (rows.size() > 1) {
        if (owner)
            rows.back().name = "ML Last Player";
        rows[1].name = "ML First Player";
    }
    // Nine rows are the name and up to eight slots, so the panel keeps its row count whatever the
    // member limit.
    while (int32_t(rows.size()) < kPlayerPanelRows) {
        MenuRow blank;
        blank.dimmed = true;
        rows.push_back(blank);
    }
    SyncPanelRows(*this, playerList, rows, full);

    // 3.
    std::vector<MenuRow> settings(5);
    settings[0].text = "Game Mode: " + Text(lobby.tag);
    // A usable layout is shown as its own text. A custom lobby without one says "Custom", though
    // its slots above follow the plain team count.
    settings[1].text = "Team Setting: " + (useLayout ? layout : custom ? std::string("Custom") : TeamSettingName(teams));
    settings[2].text = Printf("Players: %d", slots);
    settings[3].text = lobby.pointLimit > 0 ? "Score Limit: " + FormatGroupedNumber(lobby.pointLimit)
                                            : std::string("Score Limit: Off");
    // The cap of 359999 seconds is 99:59:59. It is applied before the multiplication, keeping the
    // product at 359,999,000 or less; from 2,147,484 seconds on it would overflow 32 bits.
    settings[4].text = lobby.timeLimit > 0 ? "Time Limit: " + FormatTime(std::min(lobby.timeLimit, 359999) * 1000, 0, 1, 0)
                                           : std::string("Time Limit: Off");
    SyncPanelRows(*this, lobbySettings, settings, full);

    // 4.
    std::vector<MenuRow> buttons;
    // During the countdown one line of text replaces all buttons, so this panel offers neither
    // leaving nor a second start.
    if (counting) {
        MenuRow line{Printf("Starting in %d...", countdown)};
        line.name = "ML Start";
        buttons.push_back(line);
    } else {
        buttons.push_back({"Leave", kItemPageLink, kPageMultiplayer, 30, 0, "ML Back"});
        if (owner) {
            MenuRow invite{"Invite", kItemButton, 0, 34, 0, "ML Invite"};
            // The lobby is full once the bounded member count reaches the slots shown, for example
            // 4 of 4.
            invite.disabled = std::clamp(lobby.memberCount, 0, kLobbyMemberCount) >= slots;
            buttons.push_back(invite);
        }
        MenuRow start{"Start", kItemButton, 0, 36, 0, "ML Start"};
        // Members see "Start" too, but only the owner can press it, and only while the network
        // says a start is possible.
        start.disabled = !(owner && canStart);
        buttons.push_back(start);
    }
    // One column per button keeps them in a single row: one while counting, three for the owner,
    // two for other members.
    if (lobbyActions)
        lobbyActions->desc.columns = uint32_t(buttons.size());
    SyncPanelRows(*this, lobbyActions, buttons, full);

    // 5.
    const bool described = selectedSequence && selectedSequence->description[0] != 0;
    std::vector<MenuRow> about(1);
    about[0] = described ? MenuRow{Text(selectedSequence->description), kItemPageLink, kPageAbout, 0, 0, "ML About"}
                         : MenuRow{"No description set."};
    about[0].name = "ML About";
    SyncPanelRows(*this, lobbyAbout, about, full);
    // Refilled only on a full build: an about page on top keeps its "Back" under the cursor.
    if (described && full)
        ShowAboutPage(selectedSequence, kPageLobby, 1);

    // 6.
    UpdateLobbyChat();
    TracePanelTexts(kPageLobby, lobbyTitle ? lobbyTitle->desc.text : "", {playerList, lobbySettings, lobbyActions});

    // 7. Every panel can be left towards the chat.
    if (CMenuPage* page = rootMenu->FindPage(kPageLobby)) {
        // The host often learns that the lobby is his only after its page has
        // shown him as a member: a cursor still where it first went moves on
        // to "Start" with him.
        const bool becameOwner = owner && !counting && std::strcmp(page->desc.firstFocusName, "ML Chat") == 0;
        // This has to come after becameOwner is worked out, which reads the old name. As the name
        // changes here, the cursor is moved on once and not at each rebuild.
        std::snprintf(page->desc.firstFocusName, sizeof page->desc.firstFocusName, "%s",
                      owner && !counting ? "ML Start" : "ML Chat");
        // The move is made only from the chat item, with the cursor unlocked and this page on top,
        // so a user who has already gone elsewhere is not pulled away.
        CMenuItem* start = becameOwner ? rootMenu->FindItemByName("ML Start") : nullptr;
        if (start && !rootMenu->Cursor().locked && rootMenu->GetTopPage() == page &&
            rootMenu->ItemUnderCursor() == chatItem)
            rootMenu->MoveCursorToItem(start);
    }
    // The player rows are disabled and the buttons gone while counting, so each exit leads to the
    // chat and the ordinary exits below are skipped.
    if (counting) {
        for (CMenuPanel* panel : {playerList, lobbySettings, lobbyActions, lobbyAbout})
            SetPanelExits(panel, "ML Chat", "ML Chat", "ML Chat", "ML Chat");
        if (chatItem && chatItem->panel)
            SetPanelExits(chatItem->panel, "ML Chat", "ML Chat", "ML Chat", "ML Chat");
        return;
    }
    // For other members the player rows are plain text, so the exits that would lead to them go to
    // the chat.
    const char* firstPlayer = owner ? "ML First Player" : "ML Chat";
    const char* lastPlayer = owner ? "ML Last Player" : "ML Chat";
    SetPanelExits(playerList, lastPlayer, "ML Chat", firstPlayer, "ML Chat");
    SetPanelExits(lobbyActions, "ML Chat", "ML Back", "ML About", "ML Back");
    SetPanelExits(lobbyAbout, "ML Back", "ML Chat", "ML Chat", "ML Chat");
    if (chatItem && chatItem->panel)
        SetPanelExits(chatItem->panel, "ML About", owner ? "ML Start" : "ML Back", "ML Back",
                      owner ? firstPlayer : "ML Back");
}

// Fills the chat item with the newest lines that fit, oldest on top, and leaves it alone if the
// text would not change.
void CMainMenu::UpdateLobbyChat() {
    CMenuItem* item = lobbySecondLine;
    const NX_CPtrArray* lines = g_NetInterface ? g_NetInterface->GetChatLines() : nullptr;
    if (!item || !lines)
        return;
    // Style values of zero or less fall back to defaults, which also keeps the division by
    // lineHeight below from meeting zero.
    const float size = item->desc.style.textSize > 0.0f ? item->desc.style.textSize : 17.5f;
    const float spacing = item->desc.style.lineSpacing > 0.0f ? item->desc.style.lineSpacing : 1.3f;
    // A spacing above 4 is not taken as a factor and 1.3 is used instead. The defaults give 17.5 *
    // 1.3 = 22.75 per line.
    const float lineHeight = size * (spacing > 4.0f ? 1.3f : spacing);
    const float margin = item->desc.style.verticalMargin > 0.0f ? item->desc.style.verticalMargin : 5.0f;
    // With the defaults, a height of 278 leaves 273 after the margin, which is 12 lines. A built
    // item too low for a whole line still counts as one.
    const int32_t fit = item->built && item->size.y > margin
                            ? std::max(int32_t((item->size.y - margin) / lineHeight), 1)
                            : kDefaultChatLines;
    // One byte of the item's text stays free for the terminator.
    const size_t most = sizeof item->desc.text - 1;
    std::string text;
    // Works back from the newest line and stops at the first one that does not fit, so the history
    // shown has no gaps. If the newest line alone is too long, no chat line is shown.
    for (int32_t i = lines->GetCount() - 1; i >= 0; --i) {
        const std::string& line = lines->Get<ChatLine>(i)->text;
        // The index is tested besides the empty text so that an empty newest line still gets its
        // own line: the next older one is then followed by a break.
        const std::string candidate = text.empty() && i == lines->GetCount() - 1 ? line : line + "\n" + text;
        if (candidate.size() > most || item->MeasureTextLines(candidate.c_str(), size) > fit)
            break;
        text = candidate;
    }
    // Line breaks in front keep the newest line at the bottom.
    for (int32_t n = 0; n < fit && text.size() < most; ++n) {
        const std::string candidate = "\n" + text;
        if (item->MeasureTextLines(candidate.c_str(), size) > fit)
            break;
        text = candidate;
    }
    if (text == item->desc.text)
        return;
    SetItemText(item, text.c_str(), 1);
    if (CMenuTrace* trace = GetMenuTrace(); trace && lines->GetCount() > 0)
        trace->ListLine(kPageLobby, "Chat | " + lines->Get<ChatLine>(lines->GetCount() - 1)->text);
}

// Moves the list request on: countdown, task, answer. The browser is redrawn when an answer
// arrives or the network reports a changed list, and the lobby page when its records change while
// logged on.
void CMainMenu::PollLobbyTasks() {
    CNetInterface* net = g_NetInterface;
    if (!net) {
        // Nobody would ask: the browser says the list is empty instead of refreshing for ever.
        if (lobbyRefreshCountdown >= 0 || lobbyListTask != 0) {
            lobbyRefreshCountdown = -1;
            lobbyListTask = 0;
            lobbyListRepeating = 0;
            RefreshLobbyBrowser();
        }
        return;
    }
    // 1.
    if (lobbyRefreshCountdown > 0) {
        --lobbyRefreshCountdown;
    } else if (lobbyRefreshCountdown == 0) {
        // The countdown ends as the task begins, and from here the task number keeps the browser
        // in its refreshing state. During a repeat lobbyListRepeating stays set, so the page goes
        // on saying "No games found." meanwhile.
        lobbyRefreshCountdown = -1;
        const uint32_t none = 0;
        lobbyListTask = net->StartNetTask(kNetTaskListLobbies, &none, sizeof none);
    }
    // 2.
    bool finished = false;
    // Any state but pending ends the request, a failed one included. What happens next depends on
    // the list alone.
    if (lobbyListTask != 0 && net->GetNetTaskState(lobbyListTask) != kNetTaskPending) {
        lobbyListTask = 0;
        finished = true;
        const NX_CPtrArray* list = net->GetLobbyList();
        lobbyListRepeating = 0;
        // While lobbyAutoRefresh is set, an empty list is asked for again after 300 frames. The
        // first list with a lobby in it ends the repeats.
        if (lobbyAutoRefresh && (!list || list->GetCount() == 0)) {
            if (lobbyRefreshCountdown < 0) {
                lobbyRefreshCountdown = kEmptyListRepeatFrames;
                lobbyListRepeating = 1;
            }
        } else {
            lobbyAutoRefresh = 0;
        }
    }
    if (finished || net->HasLobbyListChanged())
        RefreshLobbyBrowser();
    // 3. onlineState is last frame's until the status line reads it after this.
    const int32_t online = int32_t(net->GetOnlineState());
    if (online == kOnlineLoggedOn) {
        // These rebuilds are not full, so an about page the user has open is not filled again.
        if (net->GetLobbyState() == kLobbyJoined &&
            (net->HasLobbyInfoChanged() || net->HasPlayerRecordsChanged() || net->HasLobbyStateChanged()))
            BuildLobbyPage(0);
    } else if (online != onlineState && InMultiplayerMode() && levelEndShown) {
        // The level-end page's way back no longer leads into the lobby screens.
        BuildLevelEndPage(0);
    }
    // 4.
    PollHostItemTask();
}

// Waits for the task in lobbyTask to end, then shows either the lobby page or an error message.
void CMainMenu::PollLobbyOperation() {
    CNetInterface* net = g_NetInterface;
    if (!net || lobbyTask == 0)
        return;
    const uint32_t state = net->GetNetTaskState(lobbyTask);
    if (state == kNetTaskPending)
        return;
    // 6.
    const uint32_t kind = lobbyTaskKind;
    // The kind is copied before the busy state is cleared because the error text below still needs
    // it.
    lobbyTask = 0;
    ClearLobbyBusy();
    // A finished task is not enough: the lobby may be gone again by now, and that is reported like
    // a failure. On success the page is built before it is shown.
    if (state == kNetTaskDone && net->GetLobbyState() == kLobbyJoined) {
        BuildLobbyPage(1);
        if (selectedSequence)
            ShowAboutPage(selectedSequence, kPageLobby, 1);
        rootMenu->ShowPage(kPageLobby);
        return;
    }
    // The word is stored before the result is set, ready for the message: "join" for kind 3,
    // "create" for any other.
    std::snprintf(messageText, sizeof messageText, "%s", kind == 3 ? "join" : "create");
    SetPendingResult(kResultCannotHost);
}

void CMainMenu::UpdateLobbyScreens(const CMenuPage* top) {
    CNetInterface* net = g_NetInterface;
    if (!net || !InMultiplayerMode())
        return;
    // Update step 6: the chat key opens the chat input on the lobby page.
    // A slow frame can hold Enter and the typing after it in one poll: Enter
    // is the page's own press then, and the chat key's letter only text, which
    // the held hot key would otherwise throw away with the line's start.
    if (top && top->desc.id == kPageLobby && chatItem && !chatItem->Editing())
        if (CInput* input = GetInput(); input && !IsMenuConfirmPressed(*input, true))
            if (const CInputAction* action = input->FindAction(kChatAction))
                if (action->boundCode != kKeyEnter && action->value > 0.5f && !(action->previousValue > 0.5f) &&
                    input->captureCounter == 0) {
                    // Reached only in the frame the key goes down: a value going from 0 to 1 opens
                    // the input, one staying at 1 does not. The key is remembered as held so that
                    // its own letter does not begin the message.
                    chatItem->Press();
                    chatItem->heldHotKey = action->boundCode;
                    rootMenu->MoveCursorToItem(chatItem);
                }
    // Step 12.
    if (net->GetLobbyState() != kLobbyJoined || !lobbyPageBuilt)
        return;
    // Asked anew each time, because the countdown and the permission to start are compared here
    // rather than awaited as a change. The chat is handled only in the last branch, since
    // BuildLobbyPage updates it already.
    const uint32_t may = net->StartLobbyGame(true) ? 1 : 0;
    if (may != canStart || net->GetStartCountdown() != countdownShown)
        BuildLobbyPage(0);
    else if (net->HasChatChanged())
        UpdateLobbyChat();
}

// Leads back to the browser, unless the user is there or in the lobby, where nothing is
// interrupted.
void CMainMenu::OnMultiplayerItemsChanged(const CMenuPage* top, uint64_t vanishedItem) {
    const uint32_t id = top ? top->desc.id : 0;
    if (id == kPageLobby || id == kPageMultiplayer)
        return;
    lobbyAutoRefresh = 1;
    // Requested before the redraw so that the browser shows "Refreshing..." at once.
    RequestLobbyList();
    RefreshLobbyBrowser();
    // An id of 0 means that no item vanished, and an item in state 2 brings up no message either.
    if (vanishedItem != 0 && g_NetInterface && g_NetInterface->GetWorkshopItemState(vanishedItem) != 2)
        SetPendingResult(kResultNewItemVersion);
    rootMenu->ShowPage(kPageMultiplayer);
}

// Carries out the action codes that the menu rows carry, such as 30 for "Leave", 33 for a player
// slot and 47 for "Back". The host settings cases change a value first and then call
// UpdateHostPage, which would otherwise show the old one.
void CMainMenu::HandleLobbyEvent(const MenuEvent& event) {
    CNetInterface* net = g_NetInterface;
    const uint32_t parameter = event.parameter;
    const uint32_t second = event.words[kEventSecondWord];
    auto askForList = [this] {
        refreshRequested = 1;
        RequestLobbyList();
    };
    switch (event.actionCode) {
    case 27:
        // The second word tells whether a lobby has to be left before the browser is entered.
        if (second)
            LeaveLobby(1, 1);
        EnterMultiplayer(1);
        break;
    case 28: HostLobby(); break;
    case 30:
        // The request goes first because LeaveLobby redraws the browser, which then shows it as
        // refreshing.
        askForList();
        LeaveLobby(1, 1);
        break;
    case 32:
        askForList();
        RefreshLobbyBrowser();
        break;
    case 33:
        SelectSwapSlot(int32_t(parameter));
        BuildLobbyPage(0);
        break;
    case 35:
        // Empty input is neither sent nor cleared. With parameter 0, text is thrown away unsent.
        if (chatInput[0] == 0)
            break;
        if (parameter != 0 && net)
            net->AddChatLine(chatInput, kChatToEveryone);
        chatInput[0] = chatShown[0] = 0;
        BuildLobbyPage(0);
        if (chatItem && chatItem->built)
            chatItem->Rebuild();
        break;
    case 36:
        if (net && net->StartLobbyGame(false))
            BuildLobbyPage(0);
        break;
    case 37:
        if (lobbyName[0] == 0)
            MakeDefaultLobbyName(lobbyName, sizeof lobbyName);
        UpdateHostPage(0);
        break;
    case 38: ShowTeamSettings(); break;
    case 39: ShowPlayerCounts(); break;
    case 40: ShowScoreLimitDigits(); break;
    case 41: ShowTimeLimitDigits(); break;
    case 42:
        // Switches between 0 and 2; any other value becomes 2. Case 46 reads lobbyOption back by
        // the same two values.
        lobbyVisibility = lobbyVisibility == 2 ? 0 : 2;
        // The next lobby starts with the user's last choice.
        if (g_Game)
            g_Game->lobbyOption = int32_t(lobbyVisibility);
        UpdateHostPage(0);
        break;
    case 43:
        SetTeamMode(int32_t(parameter));
        UpdateHostPage(0);
        break;
    case 44:
        SelectTeamLayout(int32_t(parameter));
        UpdateHostPage(0);
        break;
    case 45:
        // The inner max keeps the upper bound at 1 or more, as std::clamp needs: a level maximum
        // of 0 gives the range 1 to 1.
        host.block.memberLimit = std::clamp(int32_t(parameter), 1, std::max(HostLevelMaxPlayers(), 1));
        UpdateHostPage(0);
        break;
    case 46: {
        if (int32_t(parameter) >= activeList->GetCount())
            break;
        CLevelCollection* sequence = activeList->Get<CLevelCollection>(int32_t(parameter));
        SelectSequence(sequence, 1);
        host.useDefaults = 0;
        if (lobbyName[0] == 0)
            MakeDefaultLobbyName(lobbyName, sizeof lobbyName);
        lobbyVisibility = g_Game && g_Game->lobbyOption == 2 ? 2u : 0u;
        visibilityLocked = 0;
        if (CMenuPage* hostPage = rootMenu->FindPage(kPageHostSettings))
            hostPage->rememberedName[0] = 0;
        const uint64_t item = sequence->GetWorkshopItemId();
        // A workshop item is queried first and the settings page is not opened here. Without an
        // item, or without a network, the page is filled and shown at once.
        if (item != 0 && net) {
            hostItemTask = net->StartNetTask(kNetTaskQueryItem, &item, sizeof item);
        } else {
            // A sequence of the game's own has no item to ask about: its level's mode names the game.
            std::snprintf(host.block.tag, sizeof host.block.tag, "%s",
                          GetGameModeName(host.levelHeader.gameMode).c_str());
            UpdateHostPage(1);
            rootMenu->ShowPage(kPageHostSettings);
        }
        break;
    }
    case 47: LeaveLobbyScreens(); break;
    case 48:
        StepScoreLimitDigit(parameter, second);
        UpdateHostPage(0);
        break;
    case 49:
        StepTimeLimitDigit(parameter, second);
        UpdateHostPage(0);
        break;
    case 50:
        // Zero means no limit, which the lobby page shows as "Off". The digits are redrawn too, so
        // that they do not keep the old number.
        host.block.pointLimit = 0;
        ShowScoreLimitDigits();
        UpdateHostPage(0);
        break;
    case 51:
        host.block.timeLimit = 0;
        ShowTimeLimitDigits();
        UpdateHostPage(0);
        break;
    default: break;
    }
}
