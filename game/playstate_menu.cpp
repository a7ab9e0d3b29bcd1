// The play state's answers to the pause menu (its entries, the questions
// that confirm leaving, the pause rule), the chat keys of a
// multiplayer game, the switch of the local player in modding mode, and the
// choice of the state that follows a level.
#include <cstdio>

#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "game/chat_box.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/respawn_menu.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "online/net_interface.h"

namespace {

// Pause-menu actions and the pages of the GUI manager's menu they show.
constexpr int32_t kActionEditLevel = 12;
constexpr int32_t kActionSwitchPlayer = 13;
constexpr int32_t kActionShowBotLog = 16;
constexpr int32_t kActionRestartLevel = 17;
constexpr uint32_t kPageConfirmation = 13;
constexpr uint32_t kPageBotLog = 14;
// Must stay equal to the code of the restart question in kLeaveWarnings, since the menu entry
// passes this number on.
constexpr uint32_t kWarningRestartLevel = 11;

// Input actions of the chat.
constexpr uint32_t kActionChatAll = 27;
constexpr uint32_t kActionChatTeam = 28;
constexpr uint32_t kActionToggleChat = 29;
// An index into CInput's key arrays, not an input action, so sharing the value 28 with
// kActionChatTeam is no clash.
constexpr uint32_t kKeyEnter = 28;

constexpr int32_t kMenuSong = 1;
constexpr float kLeavingMusicFade = 0.725f;

// Pairs the code of a way to leave the level with the question put to the player. GetLeaveWarning
// searches the table by code, so the order of entries does not matter.
struct LeaveWarning {
    int32_t code;
    const char* question;
};
constexpr LeaveWarning kLeaveWarnings[] = {
    {3, "Back to Main Menu?"},  {4, "Join Lobby?"},     {5, "Exit Kelto Pardovel?"},
    {10, "Load Last Checkpoint?"}, {11, "Restart Level?"},
};

// The new item is handed to the panel, and nothing here keeps a pointer to it.
void AddPauseItem(CMenuPanel* panel, const MenuItemDesc& desc) { panel->AddItem(new CMenuItem(desc, panel)); }

MenuItemDesc PauseItem(const char* text, uint32_t kind, int32_t action) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", text);
    desc.kind = kind;
    desc.event.actionCode = action;
    return desc;
}

// A link to a page of the GUI manager's menu that it focuses again on return.
MenuItemDesc PausePageLink(const char* text, int32_t action, uint32_t page, const char* name) {
    MenuItemDesc desc = PauseItem(text, kItemPageLink, action);
    desc.targetPage = page;
    std::snprintf(desc.name, sizeof desc.name, "%s", name);
    desc.remember = 1;
    return desc;
}

}  // namespace

void CPlaystate::FillPauseMenu(CMenuPanel* panel) {
    if (!panel)
        return;
    const bool modding = IsModdingMode();
    const int32_t playerCount = levelHeader.maxPlayers;
    // A level for several players can be restarted from here only in modding mode.
    if (playerCount <= 1 || modding) {
        MenuItemDesc restart = PausePageLink("Restart Level", kActionRestartLevel, kPageConfirmation, "ESC Restart Level");
        restart.event.parameter = kWarningRestartLevel;
        AddPauseItem(panel, restart);
    }
    if (modding) {
        MenuItemDesc edit = PauseItem("Edit Level", kItemButton, kActionEditLevel);
        edit.closesPage = 1;
        AddPauseItem(panel, edit);
        if (playerCount >= 2)
            AddPauseItem(panel, PauseItem("Switch Player", kItemButton, kActionSwitchPlayer));
    }
    if (g_GuiManager && g_GuiManager->GetMessageLogCount() > 0)
        AddPauseItem(panel, PausePageLink("Show Bot Log", kActionShowBotLog, kPageBotLog, "ESC Bot Log"));
}

uint32_t CPlaystate::GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) {
    (void)lines, (void)width;
    // The result says whether the code is known, even if text is null. An unknown code returns 0
    // and leaves the buffer untouched; lines and width are never written.
    for (const LeaveWarning& warning : kLeaveWarnings) {
        if (warning.code != code)
            continue;
        if (text && size > 0)
            std::snprintf(text, size, "%s", warning.question);
        return 1;
    }
    return 0;
}

// A play state without a HUD menu counts as closed.
uint32_t CPlaystate::IsHudMenuClosed() { return hudMenu && hudMenu->IsOpen() ? 0u : 1u; }

void CPlaystate::Pause() {
    if (hud.noPause)
        return;
    CLevelstate::Pause();
}

void CPlaystate::SwitchPlayer() {
    const int32_t playerCount = levelHeader.maxPlayers;
    if (playerCount < 2 || !g_PlayerList)
        return;
    const int32_t localId = int32_t(g_PlayerList->localRecord->playerId);
    int32_t followedId = -1;
    // Must be read before MakeLocal changes who is local: the camera moves along only if it was
    // following the previous local player.
    const bool followed = GetFollowedPlayer(nullptr, &followedId) && followedId == localId;

    // One round at most: ids that no player has must not keep the search going.
    CPlayer* next = nullptr;
    // The search wraps around and tries the local player last. With 4 players and local id 3 it
    // looks at 0, 1, 2 and then 3, so a player who is alone finds himself again.
    for (int32_t step = 1; step <= playerCount && !next; ++step)
        next = FindPlayer((localId + step) % playerCount);
    if (!next)
        return;
    g_PlayerList->MakeLocal(int32_t(next->playerId));

    const CKeltoUnit* unit = next->GetUnit();
    if (!followed || !unit || !GetLevelCamera())
        return;
    // The camera is placed on the new unit at once, and the stored target name is changed to match
    // the new player.
    PlaceCamera(unit->body->position.x, unit->body->position.y);
    cameraTargetName = next->scriptName;
}

void CPlaystate::HandleChatKeys() {
    if (!g_NetInterface || g_NetInterface->GetLobbyState() != kLobbyGameRunning || !chatBox)
        return;
    const CInput* input = GetInput();
    auto edge = [input](uint32_t action) { return input && input->GetActionValue(action, true) != 0.0f; };
    if (chatBox->IsOpen()) {
        // Comparing with the previous keys makes a held Enter send only once.
        if (input && input->keys[kKeyEnter] && !input->previousKeys[kKeyEnter])
            chatBox->Send();
        else if (edge(kActionToggleChat))
            chatBox->Close();
        // An open chat ends the call here, so the key press that sends or closes cannot also open
        // it again below.
        return;
    }
    if ((g_GuiManager && g_GuiManager->IsMenuOpen()) || !IsHudMenuClosed())
        return;
    if (edge(kActionChatAll))
        chatBox->Open(kChatModeAll);
    else if (edge(kActionChatTeam))
        chatBox->Open(kChatModeTeam);
}

void CPlaystate::LeaveLevel() {
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    const bool modding = IsModdingMode();
    const bool won = g_PlayerList && g_PlayerList->localRecord->won;
    // The order decides: a level end screen or a multiplayer game comes before a test play's
    // return to the editor. Without either, a won level outside modding leads to the next-level
    // menu, and anything else to the level list.
    if (levelHeader.levelEndScreen || IsMultiplayer()) {
        request.nextState = kStateMenuLevelEnd;
    } else if (g_Game->testPlay) {
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName);
    } else if (!won || modding) {
        request.nextState = kStateMenuLevelList;
    } else {
        request.nextState = kStateMenuNextLevel;
    }
    // Copied whichever state was chosen above, so the test play settings also travel with a
    // request for the level end.
    if (g_Game->testPlay) {
        request.testPlay = g_Game->testPlay;
        request.testPlayOption = g_Game->testPlayOption;
    }
    // In modding mode the request keeps whatever music flag it already had.
    if (!modding)
        request.musicFlag = 0;
    // The fade is skipped when the menu song is already the current one.
    if (g_SoundManager && g_SoundManager->GetCurrentSong() != kMenuSong)
        g_SoundManager->SetMusicFade(kLeavingMusicFade);
}
