// What the front end's elements do, the messages of the result codes and
// the menu scripts of the background level.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/collection_files.h"
#include "files/editor_runtime_files.h"
#include "files/level_collection.h"
#include "files/option_texts.h"
#include "game/game.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "online/net_interface.h"
#include "script/game/script_engine.h"

// The row number is what an element's event carries in words[kEventScriptWord]: the "Singleplayer"
// link stores 2 and so starts Singleplayer.txt. Moving or inserting a row changes the script of
// every element that holds a number. RunMenuScript skips rows with an empty name.
const char* const kMenuScriptNames[kMenuScriptCount] = {
    "",
    "Main.txt",
    "Singleplayer.txt",
    "Multiplayer.txt",
    "Modding.txt",
    "LevelEndWin.txt",
    "LevelEndLose.txt",
    "PrepareInitialStart.txt",
    "HandleInitialStart.txt",
    "",
};

namespace {

// The store's site is the project's own; the browse page's query keys are the store's.
constexpr const char* kStoreSite = "https://store.kelto-pardovel.invalid";

std::string WorkshopBrowseAddress(const char* requiredTag) {
    char text[512];
    // The doubled percent signs survive formatting as %5B%5D, the encoded form of "[]", so the
    // query ends in requiredtags%5B%5D=Multiplayer, for example. The tag goes in unescaped, so it
    // has to be a word that may stand in an address as it is.
    std::snprintf(text, sizeof text,
                  "%s/workshop/browse/?appid=%u&searchtext=&childpublishedfileid=0&browsesort=toprated"
                  "&section=readytouseitems&admin_view=1&requiredtags%%5B%%5D=%s",
                  kStoreSite, unsigned(kStoreAppId), requiredTag);
    return text;
}

}  // namespace

std::string WorkshopAgreementAddress() { return std::string(kStoreSite) + "/sharedfiles/workshoplegalagreement"; }

std::string WorkshopItemAddress(uint64_t itemId) {
    char text[256];
    // The cast gives %llu exactly the type it reads; uint64_t is a different integer type on some
    // platforms.
    std::snprintf(text, sizeof text, "%s/sharedfiles/filedetails/?id=%llu", kStoreSite, static_cast<unsigned long long>(itemId));
    return text;
}

namespace {

// One past the highest code that has a row: 60 is the last that GetResultMessage looks up, and the
// size of kMessages comes from here too.
constexpr int32_t kLastResultCode = 61;
constexpr int32_t kTrackTransition = 2;
constexpr int32_t kTrackTicks = 120;
constexpr float kMessageTextHeight = 120.0f;
constexpr float kMessageTextY = 42.5f;
constexpr float kMessageMostHeight = 480.0f;  // a longer message still leaves its buttons on the screen
constexpr const char* kWorkshopFile = "WorkshopItem.txt";
constexpr const char* kPresetLibraryFile = "PresetLibrary.bin";

struct MessageRow {
    const char* text;  // printf form; null: no text
    float width;
    uint32_t page;     // 0: the page stays
};

// The position of a row is its result code. GetResultMessage and ShowErrorMessage test codes by
// number, so a row inserted in the middle would shift their cases. A text with a %s also needs its
// own case in GetResultMessage, or the placeholder is shown as written.
const MessageRow kMessages[kLastResultCode] = {
    {"Unable to create modding folder.", 500, 0},
    {"Unable to create local level copy.", 500, 0},
    {"Unable to %s game.", 500, 2},
    {"Missing required level.", 500, 2},
    {"Host is using a different level version.\nUnable to join.", 500, 2},
    {"Host is using a different Workshop item version.\nUnable to join.", 625, 2},
    {"New Workshop item version found.\nPlease wait for the download to finish.", 500, 0},
    {"Unable to create level folder.", 500, 0},
    {"Unable to copy all files.", 500, 0},
    {"Name already used in sequence.", 500, 0},
    {"Folder with this name found in the sequence directory.\nDelete manually.", 750, 0},
    {"Invalid level name.", 500, 0},
    {"Name already used by another sequence.", 600, 0},
    {"Reserved name, cannot be used.", 500, 0},
    {"Unable to rename sequence folder.", 500, 0},
    {"Unable to create sequence folder.", 500, 0},
    {"Unable to delete old sequence file.", 500, 0},
    {"Folder with this name found in sequence directory.", 500, 0},
    {"Unable to rename level folder.", 500, 0},
    {"Unable to rename all files.", 500, 0},
    {"Unable to copy to new folder.", 500, 0},
    {"Unable to rename all files.", 500, 0},
    {"Unable to empty folder.", 500, 0},
    {"Unable to delete folder.", 500, 0},
    {"Unable to empty folder.", 500, 0},
    {"Unable to delete folder.", 500, 0},
    {"Unable to create sequence file.", 500, 45},
    {"Sequence is empty.\nAdd at least one level.", 500, 45},
    {"\"%s\" is not playable.\nPerform level check in editor.", 825, 45},
    {"Sequence contains both singleplayer and multiplayer levels.\nOnly one type is allowed per sequence.", 830, 45},
    {"Sequence contains more than one multiplayer level.\nOnly one multiplayer level is allowed per sequence.", 800,
     0},
    {"Unable to empty temporary folder.", 500, 45},
    {"Unable to remove \"%s\".", 500, 45},
    {"Unable to add all files to archive.", 500, 45},
    {"Unable to search for all files.", 500, 45},
    {"Unable to create \"%s\".", 500, 45},
    {"Unable to create archive.", 500, 45},
    {"Unable to open temporary archive.", 500, 45},
    {"This tag is reserved and will be applied automatically if appropriate.", 500, 0},
    {"Unable to upload, the sequence's file is too big ( %s ).\nThe size is limited to %s.", 800, 45},
    {"Unable to create script list.", 500, 0},
    {"Invalid \"%s\" detected.", 500, 45},
    {"Unable to empty folder.", 500, 0},
    {"Unable to extract sequence, you do not own this item and it is not tagged as extractable.", 600, 41},
    {"Unable to extract sequence.", 500, 41},
    {"Unable to load sequence.", 500, 1},
    {"Unable to load sequence.", 500, 1},
    {"Unable to load progress file.", 500, 1},
    {"Unable to save progress file.", 500, 1},
    {nullptr, 500, 0},
    {"Unable to load Workshop item.", 500, 0},
    {"Unable to start level.\nPerform level check in editor.", 500, 0},
    {"Invalid level name, unable to open level.", 500, 0},
    {"Unable to open level, invalid file version.\nUpdate Kelto Pardovel.", 600, 0},
    {"File not found, unable to open level.", 500, 0},
    {"Unable to load all scripts.", 500, 0},
    {"Unable to load level.", 500, 0},
    {"Unable to load preset library \"%s\", invalid file version.\nUpdate Kelto Pardovel.", 800, 0},
    {nullptr, 500, 0},
    {"Level is not part of the sequence anymore.", 550, 1},
    {"Unable to open level file.", 500, 1},
};

}  // namespace

// Looks the code up and fills the row's placeholders, where it has some, from the argument or from
// a fixed file name. The text is returned as a copy, so the caller does not depend on the local
// buffer or on the argument afterwards.
ResultMessage GetResultMessage(int32_t code, const char* argument) {
    ResultMessage message;
    if (code < 0 || code >= kLastResultCode)
        return message;  // shown like 49: an empty line
    const MessageRow& row = kMessages[code];
    // Width and page are taken before the text is tested, so that a row without text still sizes
    // the message and chooses its page.
    message.width = row.width;
    message.page = row.page;
    if (!row.text)
        return message;
    // %s must not be given a null pointer, so a missing argument prints as nothing.
    const char* word = argument ? argument : "";
    char text[1024];
    // Each case supplies exactly the arguments its row's text asks for: code 28 with the argument
    // "Cave" gives "Cave" in quotes followed by "is not playable", while code 39 takes the size
    // and then the limit.
    switch (code) {
    case 32:
    case 35:
    case 41: std::snprintf(text, sizeof text, row.text, kWorkshopFile); break;
    case 39: std::snprintf(text, sizeof text, row.text, word, "10 MB"); break;
    case 57: std::snprintf(text, sizeof text, row.text, kPresetLibraryFile); break;
    case 2:
    case 28: std::snprintf(text, sizeof text, row.text, word); break;
    // Rows without placeholders pass through "%s", so that a percent sign in a message would be
    // shown and not read as a format.
    default: std::snprintf(text, sizeof text, "%s", row.text); break;
    }
    message.text = text;
    return message;
}

// Logs the result now and leaves it for ShowErrorMessage to display. There is a single slot: a
// second code set before the first was shown replaces it. messageText is read here and again when
// the message is shown, so it has to stay unchanged in between.
void CMainMenu::SetPendingResult(int32_t code) {
    if (code != kResultSuccess) {
        const ResultMessage message = GetResultMessage(code, messageText);
        LogMessagef("Result %d: %s", int(code), message.text.c_str());
    }
    pendingResult = code;
}

// Turns the pending code into the message page. With no panel yet it returns before the code is
// cleared, so the result waits for a later call.
void CMainMenu::ShowErrorMessage() {
    if (pendingResult == kResultSuccess || !messagePanel)
        return;
    const int32_t code = pendingResult;
    messagePanel->DeleteItems();
    const ResultMessage message = GetResultMessage(code, messageText);
    // Codes 2 to 5 are failures to start or join a game, after which the lobby list is drawn anew.
    // For 2 and 3 a fresh list is asked for as well.
    if (code >= 2 && code <= 5) {
        if (code <= 3) {
            refreshRequested = 1;
            // The countdown starts just outside a joined lobby, and when none runs (below 0) or
            // the running one is the repeating kind. A single countdown already under way keeps
            // its remaining time.
            if (joinedLobby.lobbyId == 0 && (lobbyRefreshCountdown < 0 || lobbyListRepeating)) {
                lobbyRefreshCountdown = 45;
                lobbyListRepeating = 0;
            }
        }
        RefreshLobbyBrowser();
    }
    // Height and position go back to their starting values first, because the message before may
    // have left the panel taller and lower.
    messagePanel->desc.size = {message.width, 120.0f, 0.0f};
    messagePanel->desc.position.y = kMessageTextY;
    CMenuItem* line = AddMenuItem(messagePanel, message.text.c_str(), kItemTextLine, 0, 0, 0, "");
    line->desc.style = messagePanel->desc.style;
    line->desc.style.ownStyle = 1;
    line->desc.style.textMode = 2;
    // A longer message grows its panel downwards, and the buttons move with its bottom.
    const float growth = FitPanelToText(messagePanel, kMessageMostHeight);
    // The position is the panel's centre, so half the growth keeps the top edge still: grown by
    // 60, the height goes from 120 to 180 and the centre from 42.5 to -17.5 + 30 = 12.5, with the
    // top at 102.5 both times.
    messagePanel->desc.position.y -= growth / 2.0f;
    messagePanel->Update();
    messageButtons->desc.size.x = message.width;
    // The buttons move by the full growth, as the bottom edge of the text does. With a row 80 high
    // that is -(80 + 120) / 4 = -50 without growth and -110 after a growth of 60.
    messageButtons->desc.position.y = -(messageButtons->desc.size.y + kMessageTextHeight) * 0.25f - growth;
    messageButtons->Update();
    // The page behind is changed before the message page is opened, so the message comes last and
    // belongs to the page it leads back to.
    if (message.page != 0)
        rootMenu->ShowPage(message.page);
    if (message.page == kPageMain && g_Game && g_Game->multiplayer)
        LeaveLobbyScreens();
    rootMenu->OpenPageFrom(kPageMessage, nullptr);
    if (CMenuTrace* trace = GetMenuTrace())
        trace->MessageLine(code);
    // Cleared at the end, so that the next call does not open the same message again.
    pendingResult = kResultSuccess;
}

// Starts the script as a thread of the script engine. A number outside the table, an empty name, a
// script text that is not found and a missing engine each end the call without a message.
void CMainMenu::RunMenuScript(int32_t index) {
    if (index < 0 || index >= kMenuScriptCount || kMenuScriptNames[index][0] == 0)
        return;
    std::string text;
    if (!FindScriptText(kMenuScriptNames[index], text))
        return;
    if (g_Game && g_Game->scriptEngine)
        g_Game->scriptEngine->StartScriptThread(kMenuScriptNames[index], text);
}

void CMainMenu::HandleMenuEvents() {
    MenuEvent event;
    while (rootMenu->PopEvent(event))
        HandleMenuEvent(event);
}

// Carries out one element's action, chosen by its code; the parameter and the extra words refine
// it. Lobby, join, Workshop and modding codes go on to handlers of their own. Cases leave by break
// and not by return, since the event's menu script is started after the switch.
void CMainMenu::HandleMenuEvent(const MenuEvent& event) {
    const bool mouseDrives = g_GuiManager && g_GuiManager->mouseDrivesMainMenu;
    switch (event.actionCode) {
    case 2:
        quitAfterFrame = 1;
        if (g_Engine)
            g_Engine->quit = 1;
        break;
    case 3:
        // The mode is switched before the browser is built; selecting a sequence later asks
        // InModdingMode() again.
        SetModdingMode(event.parameter);
        if (event.parameter) {
            // The modding list is read from the folder each time the browser is entered.
            BuildSequenceBrowser(0, 1);
        } else {
            RebuildSequenceList();
            ResubscribeWorkshopSequences();
            BuildSequenceBrowser(0, 0);
            refreshRequested = 0;
            // A negative countdown means that none runs, so no lobby refresh started earlier fires
            // behind the singleplayer browser.
            lobbyRefreshCountdown = -1;
        }
        break;
    case 4:
    case 103:
        // 103 is the soundtrack page's Back link, which leaves the same clean state as 4: no
        // modding mode, no sequence and no level chosen.
        SetModdingMode(0);
        SelectSequence(nullptr, 1);
        selectedLevelName[0] = 0;
        break;
    // The sequence page and its level options.
    case 5: {
        if (event.parameter >= uint32_t(activeList->GetCount()))
            break;  // nothing at all, not even the flags
        levelEndShown = 0;
        DeleteResultGraphics();
        SelectSequence(activeList->Get<CLevelCollection>(int32_t(event.parameter)), 0);
        if (!CollectionHasSequence(selectedSequence)) {
            ShowSequenceBrowser(0);
            break;
        }
        const uint32_t modding = InModdingMode() ? 1 : 0;
        // Modding asks for progress with (1, 0), normal play with (0, 1). A failure is reported
        // through the pending result and returns to the browser before the sequence page is built.
        if (!selectedSequence->LoadProgress(modding, modding ? 0 : 1, nullptr)) {
            SetPendingResult(kResultProgressUnreadable);
            ShowSequenceBrowser(0);
            break;
        }
        if (event.words[kEventSecondWord] == 1)
            selectedLevelName[0] = 0;
        BuildSequencePage(InMultiplayerMode() ? kPageHostSettings : kPageSequenceBrowser, 1);
        break;
    }
    case 6: {
        levelEndShown = 0;
        DeleteResultGraphics();
        char name[sizeof selectedLevelName] = {};
        // The name is read into a local buffer and copied on success, so a level number that does
        // not exist leaves selectedLevelName as it was.
        if (selectedSequence && selectedSequence->GetLevelName(int32_t(event.parameter), name, sizeof name)) {
            std::memcpy(selectedLevelName, name, sizeof name);
            ShowLevelOptions("");
        } else {
            ShowSequenceBrowser(0);
        }
        break;
    }
    case 9: LeaveLevelOptions(); break;
    case 10:
        if (selectedSequence)
            RequestLevelStart(selectedSequence, selectedLevelName, 0, 0);
        break;
    case 11: StartChosenLevel(event.parameter); break;
    case 14:
    case 15: StepLevel(event.actionCode == 15 ? 1 : 0, 0, 0); break;
    case 16:
        if (selectedSequence)
            RequestLevelStart(selectedSequence, selectedLevelName, 1, event.parameter == 1 ? 1 : 0);
        break;
    case 12:
    case 13: {
        CMenuItem* arrow = event.actionCode == 13 ? sequenceRight : sequenceLeft;
        if (!selectedSequence || !arrow || arrow->desc.disabled)
            break;
        const int32_t current = SequencePageOf(selectedSequence);
        // The neighbouring page is entered at its first sequence. If there is none, or it is the
        // sequence already chosen, nothing is rebuilt.
        CLevelCollection* target = FirstSequenceOnPage(event.actionCode == 13 ? current + 1 : current - 1);
        if (target && target != selectedSequence) {
            SelectSequence(target, 0);
            BuildSequenceBrowser(0, 0);
        }
        break;
    }
    case 7: HideResultGraphics(); break;
    case 8: ShowResultGraphics(); break;
    case 20: DeleteEditorRuntimeFolder(); break;
    case 21: ResolveLastEditedLevel(); break;
    case 22:
    case 23:
        // The OK buttons of the message and information pages send 22 and 23. With keys or a pad
        // the cursor returns to the remembered element, or else to the first one of the page now
        // on top; a mouse needs no cursor moved.
        if (!mouseDrives && rootMenu->shown) {
            CMenuItem* item = refocusItem;
            if (item)
                rootMenu->MoveCursorToItem(item);
            else if (CMenuPage* top = rootMenu->GetTopPage())
                top->FocusFirstItem();
        }
        // Forgotten even when the mouse drives, so that a later message does not send the cursor
        // to an old element.
        refocusItem = nullptr;
        break;
    case 24:
        ToggleFavouriteSequence();
        if (favouriteItem && selectedSequence)
            SetItemText(favouriteItem, IsFavourite(selectedSequence->GetWorkshopItemId()) ? "Remove Favourite" : "Add Favourite", 1);
        break;
    case 27:
    case 28:
    case 30:
    case 32:
    case 33:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51: HandleLobbyEvent(event); break;
    case 29:
    case 31:
    case 34:
    case 53:
    case 54:
    case 55:
    case 56:
    case 90:
    case kActionInvitationNo:
    case kActionInvitationYes:
        // The join handler is asked first, and the Workshop handler gets just what it turns down.
        if (!HandleJoinEvent(event))
            HandleWorkshopEvent(event);
        break;
    case 52:
        if (g_NetInterface)
            g_NetInterface->ShowStorePage(WorkshopBrowseAddress(g_Game && g_Game->multiplayer ? "Multiplayer"
                                                                                                : "Singleplayer"));
        break;
    case 89: SetPendingResult(int32_t(event.parameter)); break;
    case 92: optionsOpen = 1; break;
    case 93: optionsOpen = 0; break;
    case 94: rootMenu->RefreshControlsTexts(); break;
    case 95:
        // Stored before ShowQuality runs, because that reads the option back from the game and
        // saves it.
        if (g_Game)
            g_Game->gameOption = event.parameter;
        ShowQuality();
        break;
    case 96:
    case 97:
    case 98:
        ApplyAudioOption(event.actionCode, event.parameter, 96, volumeItems);
        if (g_GuiManager)
            g_GuiManager->RefreshAudioTexts();
        break;
    case 101:
        if (g_SoundManager)
            g_SoundManager->PlayMusic(int32_t(event.parameter), kTrackTransition, kTrackTicks, 0);
        ShowTrackDetails(int32_t(event.parameter));
        break;
    case 102:
        if (CMenuPage* list = rootMenu->FindPage(kPageSoundtrack))
            if (CMenuItem* first = rootMenu->FindItemByName(list->desc.firstFocusName))
                rootMenu->MoveCursorToItem(first);
        break;
    // The level-end page and the leaderboards.
    case 99: PlayLevelAgain(event.parameter); break;
    case 100: ContinueAfterLevel(); break;
    case 104:
        if (event.parameter)
            ShowLeaderboardPage(1, 1);
        else
            RequestLeaderboards();
        break;
    case 105: CycleLeaderboardView(event.parameter); break;
    case 106:
        boardName[0] = 0;
        BuildSequencePage(0, 1);
        break;
    case 107:
        if (g_GuiManager)
            g_GuiManager->MarkAllHelpTextsUnread();
        // "Mark All Unread" is disabled now: the cursor goes to its neighbour, the toggle.
        if (!mouseDrives && helpToggleItem)
            rootMenu->MoveCursorToItem(helpToggleItem);
        break;
    case 108:
        if (g_GuiManager)
            g_GuiManager->SetHelpTextsOff(event.parameter);
        break;
    case 109:
        // The saved settings are read first, so that writing them back changes the three backup
        // fields and nothing else.
        LoadSettings(g_Settings);
        g_Settings.backupDisplayWidth = g_Settings.backupDisplayHeight = 0;
        g_Settings.backupDisplayMode = -1;
        SaveSettings(g_Settings);
        break;
    case 110: creditsShown = 1; break;
    case 111: creditsShown = 0; break;
    default:
        if (!HandleWorkshopEvent(event))
            HandleModdingEvent(event);  // and 18, 19, 63, 64: nothing
        break;
    }
    // Runs after the action for every code, so a script starts once the pages and modes are
    // already switched.
    const int32_t script = int32_t(event.words[kEventScriptWord]);
    if (script != 0)
        RunMenuScript(script);
}
