#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "files/level_header.h"
#include "files/option_texts.h"
#include "game/levelstate.h"
#include "game/state_request.h"
#include "menus/favourites.h"
#include "menus/workshop_upload.h"
#include "online/leaderboard_records.h"
#include "online/lobby_info.h"

class CDroneGroup;
class CGraphicObject;
class CLevelCollection;
class CMenu;
class CMenuItem;
class CMenuPage;
class CMenuPanel;
class CTextLabel;
struct MenuEvent;
struct StoreItemDetails;
struct NetQueriedItem;

class CMainMenu;

// The live main menu; null outside it.
inline CMainMenu* g_MainMenu = nullptr;

// Pages of the front end.
constexpr uint32_t kPageMultiplayer = 2;
constexpr uint32_t kPageHostSettings = 3;
constexpr uint32_t kPageLobby = 4;
constexpr uint32_t kPageStatistics = 34;
constexpr uint32_t kPageSoundtrack = 30;
constexpr uint32_t kPageTrackDetails = 31;
constexpr uint32_t kPageLevelTemplates = 38;
constexpr uint32_t kPageSequenceBrowser = 41;
constexpr uint32_t kPageAbout = 43;
constexpr uint32_t kPageOptions = 49;
constexpr uint32_t kPageMessage = 58;
constexpr uint32_t kPageInformation = 59;
constexpr uint32_t kPageEditorData = 60;
constexpr uint32_t kPageResolutionChanged = 61;
constexpr uint32_t kPageCredits = 62;
constexpr uint32_t kPageInvitation = 63;
// The invitation page's answers.
constexpr int32_t kActionInvitationNo = 112;
constexpr int32_t kActionInvitationYes = 113;

// The team-mode bits a level may allow, in the order the host settings offer them.
constexpr int32_t kTeamModes[4] = {1, 4, 8, 16};
// The sound a list makes as it scrolls.
constexpr int32_t kSoundScroll = 35;
// Frames the multiplayer level-end page counts down before "Play Again" lapses.
constexpr int32_t kPlayAgainFrames = 900;

// The level templates ("LevelTemplates\\<name>.rcf") of a game mode (0
// single-player, 1 deathmatch, 2 none) and design (0 "Cave", 1 "Platforms");
// "" when there is none.
const char* LevelTemplateNames(uint32_t mode, uint32_t design);
// The template that makes a level of just a field wall and a start.
constexpr const char* kNoTemplateName = "No Template";
// The modding folder's folder of a new sequence with its empty
// "Sequence.seq"; false, with nothing left behind, when either cannot be made
// or the folder is there already.
bool MakeSequenceFolder(CLevelCollection& sequence);
// The folder of a level the sequence lists, filled from the template's
// container. On failure the folder is removed and the level taken off the
// sequence again. Needs the game's container reader.
bool FillLevelFromTemplate(CLevelCollection& sequence, const std::string& templateName, const char* name);
constexpr uint32_t kTemplateModes = 3;
constexpr uint32_t kTemplateDesigns = 2;

// Words of a front-end element's event beyond its code and parameter.
constexpr int32_t kEventSecondWord = 0;  // the second parameter
constexpr int32_t kEventEdgeWord = 1;    // a browser tile's column edge: -1 first, 1 last, 0 between
constexpr int32_t kEventScriptWord = 2;  // the menu script run after the action; 0 none

// The game's mode flags as the menu pages read them.
bool InModdingMode();
bool InMultiplayerMode();
// The menu script a screen of the mode runs: "Modding.txt", "Multiplayer.txt" or "Singleplayer.txt".
int32_t ModeMenuScript();
// Value shift of the texts and lines the browser shows dimmed.
constexpr float kMenuDarkerValue = -0.215f;

// Menu scripts of the background level (index into kMenuScriptNames).
constexpr int32_t kMenuScriptCount = 10;
extern const char* const kMenuScriptNames[kMenuScriptCount];
constexpr int32_t kMenuScriptMain = 1;
constexpr int32_t kMenuScriptLevelEndWin = 5;
constexpr int32_t kMenuScriptLevelEndLose = 6;

// What a result code shows: its text (placeholders filled), the dialog's
// width, and the page beneath it (0 = the page stays).
struct ResultMessage {
    std::string text;
    float width = 500.0f;
    uint32_t page = 0;
};
// The message of a code, its placeholder filled from the argument (a verb, a
// level name or a size); codes above 61 show like 49.
ResultMessage GetResultMessage(int32_t code, const char* argument);
// The store overlay's page of a Workshop item.
std::string WorkshopItemAddress(uint64_t itemId);
// The store overlay's page of the Workshop agreement.
std::string WorkshopAgreementAddress();

// Appends a label line and a value line to the panel, each in the panel's
// style with its own text mode and, when given, colour.
// Fits the page's wrapping text panels to their texts (more lines grow a panel
// and move the panels under it down); true when the page holds any.
bool FitPageTexts(CMenuPage* page);

void AddTextLinePair(CMenuPanel* panel, const char* first, const char* second, uint32_t firstMode, uint32_t secondMode,
                     const float* firstColour, const float* secondColour);

// --- leaderboards and the level-end page
// The parameter of a board download: name, view (0..3) and row count.
using LeaderboardRequest = NetBoardDownload;
constexpr int32_t kLeaderboardViews = 4;
constexpr int32_t kShortBoardRows = 7;     // the level page's board
constexpr int32_t kBoardPageRows = 50;     // the leaderboard page
constexpr size_t kBoardNameSize = 256;
constexpr uint32_t kPageLeaderboard = 44;
// "Friends Relative", "Friends Top", "Global Relative", "Global Top".
extern const char* const kLeaderboardViewNames[kLeaderboardViews];
// A board's score kinds, from the level header's game mode.
constexpr int32_t kBoardPoints = 0;
constexpr int32_t kBoardTime = 1;
constexpr int32_t kBoardNone = 2;
// A board's score as shown: grouped points, or "%02d:%02d.%03d" for a time.
std::string FormatBoardScore(int32_t score, int32_t scoreType);
// One row of the short board; rank 0 marks an empty row.
struct ShortBoardRow {
    int32_t rank;
    int32_t score;
    char name[256];
};
// The sequence's description, cut at its last blank or line break (else ten
// characters shorter) with "..." until it fits the item's panel wrapped with
// the item's font and margins; into out (at most size bytes). 1 when cut.
uint32_t FitDescriptionText(const CLevelCollection* sequence, CMenuItem* item, char* out, size_t size);
// The colour's value lowered by kMenuDarkerValue, its alpha kept.
void DarkenColour(float colour[4]);
// Changes the flag and rebuilds a built item only when it changed.
void SetItemDisabled(CMenuItem* item, bool disabled);
// A panel's exits: up, right, down, left.
void SetPanelExits(CMenuPanel* panel, const char* up, const char* right, const char* down, const char* left);

// The settings of a game to host, with their start values.
struct HostSettings {
    LobbyInfo block = {};          // memberLimit = players, teamCount, teamCustom = layout, time and point limit
    char layoutName[32] = {};
    LevelHeader levelHeader = {};
    int32_t teamChoices = 0;
    int32_t playerChoices = 0;
    int32_t swapSlot = -1;
    uint32_t useDefaults = 1;
    char levelName[32] = {};
};

// The main-menu game state: the start screen and every page of the front
// end over a background level with its drone flock, scripts and music.
class CMainMenu : public CLevelstate {
public:
    // backgroundLevel: the first level of the menu's own sequence ("" none);
    // pageId: the page to open (the start screen shows over page 1 on the
    // first menu of the process).
    CMainMenu(const char* backgroundLevel, uint32_t pageId);
    ~CMainMenu() override;

    void UpdateState() override;
    void GetStateName(char* text, size_t size) override;
    void Pause() override {}
    void Resume() override {}
    // The pause menu never opens over the main menu.
    uint32_t CanOpenPauseMenu() override { return 0; }
    // Unless the mouse drives the menu, the cursor goes to the top page's first item.
    void RestoreFocus() override;

    // A contact the physics reported for the background level.
    virtual void OnContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum) {
        (void)typeIdA, (void)userA, (void)typeIdB, (void)userB, (void)normalSpeedSum;
    }

    // Builds every page of the front end once (page 33 and 34 only when the
    // menu opens on 33); editorState: the first free editor-state index.
    void BuildMenus(uint32_t pageId, uint32_t editorState);
    // Drains the root menu's events, newest first.
    void HandleMenuEvents();
    // One event: its action, then its menu script.
    void HandleMenuEvent(const MenuEvent& event);
    // Shows the pending result's dialog over its page and resets it.
    void ShowErrorMessage();
    // Stores a code to show on the next frame; every stored code is logged.
    void SetPendingResult(int32_t code);
    // Starts script index of kMenuScriptNames in the background level.
    void RunMenuScript(int32_t index);
    void ShowMainPage();
    void ShowQuality();
    void ShowTrackDetails(int32_t track);
    // Sets an element's text; mode 0 no rebuild, 1 when it changed, 2 always.
    void SetItemText(CMenuItem* item, const char* text, uint32_t mode);
    // Direction 0 one row up, 2 one row down.
    void ScrollPanel(CMenuPanel* panel, uint32_t direction);
    void DisableAllItems(CMenuPage* page);
    // A newly pressed key (but left Alt), mouse button or pad control.
    uint32_t IsAnyPadButtonPressed() const;
    void RefreshAudioTexts();
    void UpdateHelpTextItems(uint32_t off, uint32_t count);
    // Start-screen part of the list navigation, the held directions and the
    // input-device tracking; 1 when it took a press for itself.
    uint32_t HandleListNavigation();
    void SelectSequence(CLevelCollection* sequence, uint32_t reset);

    // --- sequence lists, the browser and the favourites
    // Stores the game's modding flag and makes its list active.
    void SetModdingMode(uint32_t flag);
    // Deletes the entries the sequence list owns (not the built-in ones) and empties it.
    void ClearSequenceList();
    void ClearModdingList();
    void ClearWorkshopList();
    // Position in the active list; -1 for none or absent.
    int32_t IndexOfSequence(const CLevelCollection* sequence) const;
    // First of the active list with exactly that file name; null for "" or none.
    CLevelCollection* FindSequenceByFileName(const std::string& fileName) const;
    // By lower-cased display name (its first 31 characters); equal names keep their order.
    static void SortSequencesByName(NX_CPtrArray& list);
    // 1 when the selected sequence may be played (a Workshop one unchanged
    // and copied for play); else 0, with pending result 1 for a Workshop one.
    uint32_t CheckSelectedSequence();
    void ResubscribeWorkshopSequences();
    // The tiles of the selection's page of the browser grid.
    void FillSequenceTiles(uint32_t kind, uint32_t targetPage, int32_t action);
    // The active list anew from disk; the selection kept by identity, else by file name.
    void RebuildSequenceList();
    // Page 41's title, tiles, arrows and bottom panel.
    void BuildSequenceBrowser(uint32_t focusFirst, uint32_t rescan);
    void ShowSequenceBrowser(uint32_t rescan);
    // Direction 0 previous page, 1 next.
    void FlipSequencePage(uint32_t direction, uint32_t focus, uint32_t sound);
    void ToggleFavouriteSequence();
    // A changed number of installed Workshop items rescans the lists.
    void OnInstalledItemsChanged(const CMenuPage* top);
    // Of the current mode's kind (modding takes every kind).
    bool IsRightKind(const CLevelCollection* sequence) const;
    // Browser page of the sequence among the right-kind ones; -1 when it is none of them.
    int32_t SequencePageOf(const CLevelCollection* sequence) const;
    // Page of the last right-kind sequence; 0 when there is none.
    int32_t LastSequencePage() const;
    // First right-kind sequence on the page; null when none lies there.
    CLevelCollection* FirstSequenceOnPage(int32_t pageIndex) const;
    // "Page %d/%d" of the selection's page.
    std::string PageLineText() const;
    void ReadFavourites();
    void WriteFavourites();
    uint32_t IsFavourite(uint64_t id) const;
    void AddFavourite(uint64_t id);
    void RemoveFavourite(uint64_t id);
    void ClearFavourites();
    void ResetHostSettings();

    // --- multiplayer: host settings, lobby browser, hosting and the lobby page
    // Chooses level index of the selected sequence and fits the settings to its header.
    void ApplyHostLevel(int32_t levelIndex);
    // A team-mode bit (1, 4, 8, 16); the player count is fitted to it.
    void SetTeamMode(int32_t bit);
    // Custom layout index (0..3), or the first non-empty one.
    void SelectTeamLayout(int32_t index);
    int32_t CountPlayerChoices() const;
    // Direction 1 up, 0 down, to the next count that splits evenly into the mode.
    void StepPlayerCount(int32_t bit, uint32_t direction);
    void ShowScoreLimitDigits();
    void ShowTimeLimitDigits();
    // Direction 1 up, 0 down; position 0 is the leftmost digit.
    void StepScoreLimitDigit(uint32_t direction, uint32_t position);
    void StepTimeLimitDigit(uint32_t direction, uint32_t position);
    void MakeDefaultLobbyName(char* buffer, size_t size) const;
    void SelectSwapSlot(int32_t slot);
    // The level's maximum players, bounded by the lobby's slot rows.
    int32_t HostLevelMaxPlayers() const;
    void RefreshLobbyBrowser();
    // A list request in 45 frames, shown as refreshing, unless one is due or
    // outstanding already; it takes the place of a quiet repeat.
    void RequestLobbyList();
    // sequenceChanged: the title takes the sequence's name.
    void UpdateHostPage(uint32_t sequenceChanged);
    void ShowTeamSettings();
    void ShowPlayerCounts();
    void SetMultiplayerSequence(CLevelCollection* sequence, uint32_t reset);
    void HostLobby();
    void ClearLobbyBusy();
    void LeaveLobby(uint32_t leave, uint32_t refresh);
    void LeaveLobbyScreens();
    void EnterMultiplayer(uint32_t fromMenu);
    // Page 4 from the joined lobby; full also rewrites the title.
    void BuildLobbyPage(uint32_t full);
    void UpdateLobbyChat();
    // Page 27 with a text and, when asked, its "WSP OK" leading to okTarget.
    void ShowPopup(const char* text, uint32_t withOk, uint32_t okEnabled, uint32_t okTarget);
    // The poller's lobby steps: the list and its repeat, the lobby page, the
    // host item's details and a finished create or join.
    void PollLobbyTasks();
    void PollHostItemTask();
    void PollLobbyOperation();
    // The lobby screens' and host settings' action codes.
    void HandleLobbyEvent(const MenuEvent& event);
    // The lobby page follows the may-start answer, the countdown and the chat.
    void UpdateLobbyScreens(const CMenuPage* top);
    // The multiplayer answer to a changed set of installed items.
    void OnMultiplayerItemsChanged(const CMenuPage* top, uint64_t vanishedItem);
    bool HasMultiplayerSequences() const;
    // --- joining a lobby and following it (lobby_join.cpp)
    // Checks the host's level and starts the join, or waits for its Workshop item.
    void JoinLobby(const LobbyInfo& lobby);
    // The pending lobby, left for once the player asked for it himself.
    void JoinPendingLobby();
    void AskAboutInvitation(const LobbyInfo& lobby, uint32_t topId);
    void AnswerInvitation(uint32_t join);
    // The per-frame watch of the online screens for the top page (or the edited element's).
    void UpdateOnlineScreens(const CMenuPage* top);
    // Codes 29, 31, 34, 53 to 56 and 90; 1 when the code was one of them.
    uint32_t HandleJoinEvent(const MenuEvent& event);
    // The poller's part: the lobby's game start, the offline level-end page
    // and a failed subscribe; 1 when polling ends for this frame.
    uint32_t PollLobbyGame();
    // The watch's steps on the level-end page and during the start countdown.
    void FollowLevelEnd(bool loggedOn);
    void FollowStartCountdown(uint32_t topId);
    uint64_t joinItem = 0;                     // the joined lobby's Workshop item being fetched; 0 none
    uint32_t joinItemDownloading = 0;
    int32_t workshopWait = -1;                 // frames until a changed item is looked at again; -1 off
    uint64_t workshopWaitItem = 0;             // the changed item the wait is for
    uint32_t subscribeTask = 0;                // the joined lobby's item being subscribed
    int32_t countdownHeard = -1;               // the start countdown the watch saw last
    uint32_t countdownStarted = 0;             // the lobby block was stored for this countdown
    uint32_t lobbyVisibility = 0;              // 2 public, else private
    uint32_t visibilityLocked = 0;             // a public Workshop item keeps its lobby public
    uint32_t lobbyAutoRefresh = 0;             // an empty list is asked again every 300 frames
    uint32_t hostItemTask = 0;                 // the host item's details
    uint32_t lobbyTask = 0;                    // the create or join request
    int32_t countdownShown = -1;               // the start countdown the lobby page shows; -1 none
    uint32_t lobbyPageBuilt = 0;
    char lobbyLayout[32] = {};                 // the lobby's custom team layout
    // Units, elements and drones that died this frame leave the scene.
    void PurgeSceneObjects();

    // --- leaderboards
    void RequestLevelLeaderboard(const LevelHeader* header);
    void CollectLeaderboardRows();
    void UpdateLevelLeaderboard();
    // local 1: the game's lists of the last score upload, 0: the downloads;
    // scroll 1: the list starts at the current view's first visible row.
    void ShowLeaderboardPage(uint32_t local, uint32_t scroll);
    void RequestLeaderboards();
    int32_t CountLeaderboardEntries(int32_t view, uint32_t local) const;
    void CycleLeaderboardView(uint32_t local);
    int32_t CountViewEntries(int32_t view) const;
    void OnLeaderboardsDownloaded();
    void UpdateLeaderboardElement();
    // Once a frame: every filled task slot that finished is acted on and emptied.
    void PollNetTasks();
    // Vertical presses on pages 34 and 44; 1 when it took the press.
    uint32_t HandleListScroll(uint32_t fired);
    // --- the level-end page
    void BuildLevelEndPage(uint32_t reset);
    void DeleteResultGraphics();
    void ShowResultGraphics();
    void HideResultGraphics();
    // Codes 99 and 100 of the level-end page.
    void PlayLevelAgain(uint32_t startFlag);
    void ContinueAfterLevel();
    // --- the sequence page (45), the level options (48), the about page (43)
    // The game's state request for a level of the sequence (the menu's current one).
    void RequestLevelStart(CLevelCollection* sequence, const char* levelName, uint32_t edit, uint32_t startFlag);
    // The carousel into the emptied level panels; any panel may be null.
    void BuildLevelCarousel(CMenuPanel* middle, CLevelCollection* sequence, uint32_t kind, uint32_t targetPage,
                            int32_t action, CMenuPanel* left, CMenuPanel* right);
    // Page 48 for the chosen level; focusName "" focuses "LO Play".
    void ShowLevelOptions(const char* focusName);
    // backPage 0 keeps the one "Level Back" leads to (41 without one).
    void BuildSequencePage(uint32_t backPage, uint32_t leaderboard);
    void OpenSequencePage(int32_t levelIndex, uint32_t backPage, uint32_t reloadProgress);
    void OpenLevelOptions(int32_t levelIndex);
    void ShowAboutPage(CLevelCollection* sequence, uint32_t backPage, uint32_t fullBox);
    // Direction 0 previous, 1 next; 1 when it moved.
    uint32_t StepLevel(uint32_t direction, uint32_t focus, uint32_t sound);
    // Codes 9 and 11 of the sequence page and its options.
    void LeaveLevelOptions();
    void StartChosenLevel(uint32_t index);

    // --- modding: the sequence folders (modding.cpp)
    // The collection's levels in step with its folders; pending result 47
    // when its progress cannot be read.
    void SyncCollectionWithFolder(CLevelCollection* collection);
    // Renames the selected level of the selected sequence with its folder
    // and files (RenameLevelFolder); the answer is a ResultCode.
    int32_t RenameLevelFiles(const char* newName);
    // Opens the editor on the level "EditorSettings.bin" names, in modding
    // mode; pending result 59 when its sequence no longer lists it.
    void ResolveLastEditedLevel();
    // The help topic of the top page in modding mode (templates, browser,
    // sequence page), once each.
    void ShowModdingHelp(const CMenuPage* top);
    // Code 57: a new modding sequence, "New Level Sequence" or the first
    // free "New Level Sequence <n>"; pending result 15 when no folder can be made.
    void CreateSequence();
    // Code 58: the selected sequence takes the name input as its folder name.
    void RenameSequence();
    // Code 17: the selected sequence's folder goes (modding) or its Workshop
    // item is unsubscribed; the next right-kind sequence becomes current.
    void DeleteSequence();
    // Codes 65 and 66: direction 0 towards the end, 1 towards the start.
    void MoveLevelInSequence(int32_t index, uint32_t direction, uint32_t keepFocus);
    void DuplicateLevel();
    // Code 62: kind 0 single-player, 1 deathmatch, 2 no template, 3 cancel;
    // variant 0 or 1 the design, 2 the first the kind has.
    void NewLevelFromTemplate(uint32_t kind, uint32_t variant);
    void DeleteLevel(int32_t index);
    // Page 40 for a game mode: its designs with a template; 0 without the page.
    uint32_t ShowWorldDesigns(uint32_t mode);
    // Codes 17, 57 to 62 and 65 to 70 of the modding pages; 1 when the code was one of them.
    uint32_t HandleModdingEvent(const MenuEvent& event);

    // --- Workshop publishing and import (workshop_publish.cpp, workshop_import.cpp)
    // Page 18's "ES Cancel" and "ES Submit": action 72 (look the linked item
    // up) when the sequence's "WorkshopItem.txt" is a file, else 78 (create).
    void BuildSubmitButtons();
    // Code 71: the upload item id from "WorkshopItem.txt" (none: 0); a text
    // naming no item gives pending result 41 and the browser.
    void PrepareSubmit();
    // The selected sequence into the game's container; 1 when every file was
    // added, else 0 with a pending result.
    uint32_t PackSequence();
    // 1 when the update task started; else 0 with a pending result, or with
    // the "Failed!" popup shown when the store would not take the request;
    // no staging folder or temporary container files are left behind.
    uint32_t UploadWorkshopItem();
    // The element a page focuses when the player comes back to it; "" none.
    void SetReturnFocus(uint32_t pageId, const char* name);
    // Codes 25, 26 and 71 to 88; 1 when the code was one of them.
    // Page 19's panels top to bottom in the given order, centred, with up
    // and down leading between its rows of choices.
    void StackLinkedPanels(CMenuPanel* const* order, int32_t count);
    uint32_t HandleWorkshopEvent(const MenuEvent& event);
    // The installed Workshop sequences into the import list and page 35.
    void BuildImportList();
    void ClearImportList();
    // Code 26 on the chosen import row: the overwrite question, or the
    // item's details asked before unpacking.
    void ExtractWorkshopSequence(uint32_t overwrite);
    // The chosen import row into the modding folder as an ordinary sequence;
    // ownerId 0 is an owner not known.
    void UnpackWorkshopSequence(uint64_t ownerId);
    // From the last queried item (fromItem) and the selected sequence's first
    // level; the edited copy takes them.
    void ReadUploadSettings(uint32_t fromItem);
    // Cleans tag slot's text: blanks off, reserved words (pending 38) and
    // repeats cleared, example spellings kept, first letter upper case; an
    // empty slot closes up.
    void NormalizeTag(uint32_t slot, uint32_t force);
    // "ESU Upload" uploads when tag 1 is set, else warns first (page 26).
    void RefreshUploadTarget();
    // Code 78: 1 when the create request started, else 0 with a pending result.
    uint32_t CreateWorkshopItem(uint32_t replace);
    void ShowUploadSettings();
    // Page 23: four tag inputs with their example buttons; the player tags
    // of a multiplayer sequence.
    void ShowTagsPage();
    // Page 25: a row per player count up to the highest.
    void ShowPlayerTagsPage();
    // Page 21's row of the item's visibility is "ESV Default" and selected.
    void MarkVisibilityRows();
    // Page 24's rows copy into the slot; the one equal to its tag is "TAE Default".
    void MarkExampleTagRows(uint32_t slot);
    // Page 23's slots open one after another.
    void MarkTagSlotNames();
    // The create, upload and post-upload query tasks, and the wait to subscribe.
    void PollPublishTasks();
    // Page 19 from the linked item's details; owner null when not known.
    void ShowLinkedItemChoice(const StoreItemDetails& item, const char* owner);
    // The linked item's details, then its owner's name, before page 19.
    void PollLinkedItemTask();
    // The finished details task's answer, the task emptied; null while it
    // runs, or after a failure, which shows "Failed!" leading to failedTarget.
    const NetQueriedItem* TakeItemDetails(uint32_t& task, uint32_t failedTarget);
    // The import's details task finished: the sequence is unpacked or "Failed!" shown.
    void PollImportTask();

    // One of the built-in sequences, which the built-in list owns.
    bool IsBuiltIn(const CLevelCollection* sequence) const;
    // The start screen shows: no page open.
    bool OnStartScreen() const;

    CMenu* rootMenu = nullptr;                 // owned
    uint32_t page;                             // the page opened first
    char backgroundName[kRequestNameSize] = {};  // the first level of the menu's own sequence
    uint32_t frameCount = 0;
    int32_t pendingResult = kResultSuccess;    // a result to show; kResultSuccess = none
    char messageText[256] = {};                // the placeholder of the pending result
    CMenuItem* refocusItem = nullptr;          // gets the cursor back when a message is confirmed
    uint32_t levelEndShown = 0;
    uint32_t levelEndSaysRemoved = 0;          // the page's reason line is the lobby's removal
    int32_t levelEndResult = kResultSuccess;   // the game's last result, kept by the level-end page
    uint32_t optionsOpen = 0;
    uint32_t creditsShown = 0;
    uint32_t quitAfterFrame = 0;               // code 2: the program ends after this frame

    CDroneGroup* backgroundDrones = nullptr;   // owned
    CGraphicObject* fadeOverlay = nullptr;     // owned
    int32_t fadeFrame = 0;
    float fadeSoundVolume = 1.0f;
    CGraphicObject* logo = nullptr;            // owned
    CTextLabel* pressKeyLabel = nullptr;       // owned
    float pulsePhase = 0.0f;
    float pressKeyAlpha = 0.0f;
    uint32_t introAnimation = 0;
    float lightLevel = 0.7f;                   // the background light's intensity
    CTextLabel* statusLabel = nullptr;         // owned
    float statusAlpha = 0.0f;
    NX_CPtrArray resultGraphics{8};            // owned CGraphicObject
    float resultFade = 0.0f;
    uint32_t resultsShown = 0;

    NX_CPtrArray builtInList{8};               // owned CLevelCollection
    NX_CPtrArray sequenceList{8};              // CLevelCollection; built-in entries owned by builtInList
    NX_CPtrArray moddingList{8};               // owned CLevelCollection
    NX_CPtrArray workshopList{8};              // owned CLevelCollection
    NX_CPtrArray* activeList = &sequenceList;
    CFavourites favourites;
    uint32_t rescanSequences = 0;              // the active list must be rebuilt before the browser shows
    int32_t installedCountSeen = 0;            // installed Workshop items at the last look
    uint32_t installedUpdatesSeen = 0;         // their updates landed, at the last look
    CLevelCollection* selectedSequence = nullptr;
    char selectedLevelName[32] = {};
    int32_t gridColumns = 4;
    int32_t gridRows = 3;
    float tileScale = 1.0f;

    HostSettings host;
    LobbyInfo joinedLobby = {};
    char lobbyName[32] = {};
    uint32_t canStart = 0;
    int32_t onlineState = 0;
    int32_t playAgainCountdown = 0;
    int32_t lobbyRefreshCountdown = -1;
    uint32_t lobbyListRepeating = 0;  // 1: the countdown and its request repeat an empty list's quietly
    uint32_t refreshRequested = 0;
    uint32_t lobbyListTask = 0;
    uint64_t invitationLobby = 0;              // the lobby the invitation page asks about
    uint32_t invitationFrom = 0;               // the page the player was on when asked
    uint32_t lobbyTaskKind = 0;                // the busy flag: 1 creating a lobby, 3 joining one
    char chatInput[253] = {};
    char chatShown[253] = {};
    char levelNameInput[32] = {};              // "LO Name"
    char renameBuffer[32] = {};                // "Level Sequence Name"
    char descriptionInput[1024] = {};          // the about page's description input
    std::string lastShownSequence;             // file name of the sequence whose page was built last

    uint32_t heldDirection = 4;                // 0..3; 4 none
    float repeatCountdown = 0.0f;
    uint32_t keyDriven = 0;                    // the last input was keys or pad, not the mouse
    uint32_t lastPadControl = 0;               // pad control held last frame; 0 none

    // Handles of the catalogue.
    CMenuItem* multiplayerItem = nullptr;
    CMenuItem* sequenceTitle = nullptr;
    CMenuItem* sequenceLeft = nullptr;
    CMenuItem* sequenceRight = nullptr;
    CMenuItem* levelLeft = nullptr;
    CMenuItem* levelRight = nullptr;
    CMenuItem* aboutTitle = nullptr;
    CMenuItem* aboutText = nullptr;
    CMenuItem* leaderboardBack = nullptr;
    CMenuItem* leaderboardView = nullptr;
    CMenuItem* levelNameItem = nullptr;
    CMenuItem* hostTitle = nullptr;
    CMenuItem* lobbyTitle = nullptr;
    CMenuItem* lobbySecondLine = nullptr;
    CMenuItem* chatItem = nullptr;
    CMenuItem* statisticsBack = nullptr;
    CMenuItem* deleteSequenceText = nullptr;
    CMenuItem* invitationText = nullptr;
    CMenuItem* deleteSequenceYes = nullptr;
    CMenuItem* deleteLevelYes = nullptr;
    CMenuItem* uploadItem = nullptr;
    CMenuItem* workingOk = nullptr;
    CMenuItem* trackDetails = nullptr;
    CMenuItem* downloadBack = nullptr;
    CMenuItem* volumeItems[kVolumeRows] = {};
    CMenuItem* qualityItem = nullptr;
    CMenuItem* markUnreadItem = nullptr;
    CMenuItem* helpToggleItem = nullptr;
    CMenuPanel* sequenceGrid = nullptr;
    CMenuPanel* sequenceButtons = nullptr;     // the browser's bottom panel
    CMenuItem* getMoreItem = nullptr;          // "Get more!"
    CMenuPanel* levelGrid = nullptr;           // the chosen level, between its neighbours' panels
    CMenuPanel* levelGridLeft = nullptr;
    CMenuPanel* levelGridRight = nullptr;
    CMenuPanel* levelTitle = nullptr;
    CMenuPanel* levelButtons = nullptr;        // the sequence page's bottom panel
    CMenuPanel* aboutPanel = nullptr;
    CMenuPanel* aboutButtons = nullptr;
    CMenuItem* aboutBack = nullptr;
    CMenuItem* levelAbout = nullptr;
    CMenuItem* levelHighscore = nullptr;
    CMenuItem* levelPublish = nullptr;
    CMenuItem* levelUnsubscribe = nullptr;
    CMenuItem* moveLeftItem = nullptr;
    CMenuItem* moveRightItem = nullptr;
    CMenuItem* favouriteItem = nullptr;        // a Workshop sequence's favourite mark
    CMenuPanel* leaderboardList = nullptr;
    CMenuPanel* levelOptionsButtons = nullptr;
    CMenuPanel* lobbyList = nullptr;
    CMenuPanel* lobbyButtons = nullptr;
    CMenuPanel* hostRows = nullptr;
    CMenuPanel* hostActions = nullptr;
    CMenuPanel* lobbySettings = nullptr;
    CMenuPanel* lobbyActions = nullptr;
    CMenuPanel* lobbyAbout = nullptr;
    CMenuPanel* popupText = nullptr;
    CMenuPanel* popupButtons = nullptr;
    CMenuPanel* playerList = nullptr;
    CMenuPanel* teamRows = nullptr;
    CMenuPanel* playerRows = nullptr;
    CMenuPanel* scoreDigits[9] = {};
    CMenuPanel* timeDigits[4] = {};
    CMenuPanel* timeLimitTitle = nullptr;
    CMenuPanel* levelEndRows = nullptr;
    CMenuPanel* levelEndButtons = nullptr;  // one row: main, board, play again, continue
    CMenuPanel* statisticsRows = nullptr;
    CMenuPanel* soundtrackList = nullptr;
    CMenuPanel* messagePanel = nullptr;
    CMenuPanel* messageButtons = nullptr;
    CMenuPanel* informationPanel = nullptr;
    CMenuPanel* informationButtons = nullptr;
    CMenuPanel* visibilityRows = nullptr;
    CMenuPanel* exampleTags = nullptr;
    CMenuPanel* tagRows = nullptr;
    CMenuPanel* uploadRows = nullptr;
    CMenuPanel* importList = nullptr;
    CMenuPanel* submitButtons = nullptr;       // page 18's "ES Cancel" and "ES Submit"
    CMenuPanel* importBack = nullptr;          // page 35's "EXS Back"
    CMenuPanel* tagPlayers = nullptr;          // page 23's player tags
    CMenuPanel* tagHint = nullptr;             // page 23's note on tag 1 in multiplayer
    CMenuPanel* playerTagRows = nullptr;       // page 25
    CMenuPanel* linkedText = nullptr;          // page 19
    CMenuPanel* linkedButtons = nullptr;       // Cancel, Update Existing and Create New
    CMenuPanel* linkedShow = nullptr;          // "Show Item" when offered; empty otherwise

    UploadSettings uploadRead;                 // as read from the item and the levels
    UploadSettings uploadEdit;                 // as edited on the upload pages
    uint64_t uploadItemId = 0;
    uint32_t replaceLink = 0;
    uint32_t uploadTask = 0;
    uint32_t createTask = 0;
    uint32_t detailsTask = 0;                  // the linked item's details
    uint64_t ownerWait = 0;                    // the linked item's owner, while the name is asked
    uint32_t queryTask = 0;                    // the item's details after an upload
    uint32_t createdItem = 0;                  // the item uploaded was made by this run
    int32_t subscribeWait = -1;                // frames until the updated item is subscribed; -1 off
    NX_CPtrArray importSequences{8};           // owned CLevelCollection
    int32_t importChoice = -1;
    uint32_t importTask = 0;                   // the chosen import row's details

    // Leaderboards: the kept board name, the download ids of the short board
    // and of the page by view (an entry belongs to the view whose id it
    // carries) with those still outstanding (0 = finished), the short board.
    char boardName[kBoardNameSize] = {};
    uint32_t shortBoardIds[kLeaderboardViews] = {};
    uint32_t shortBoardPending[kLeaderboardViews] = {};
    uint32_t pageBoardIds[kLeaderboardViews] = {};
    uint32_t pageBoardPending[kLeaderboardViews] = {};
    ShortBoardRow shortBoard[kShortBoardRows] = {};
    int32_t ownRow = -1;
    int32_t boardScoreType = kBoardPoints;
    uint32_t boardExists = 0;
    uint32_t boardDownloaded = 0;
    CMenuPanel* boardPanels[3] = {};           // rank, name and score of the short board
    CMenuPanel* leaderboardTitle = nullptr;
    // The level-end page.
    CMenuPanel* levelEndTitle = nullptr;
    uint32_t returnToLevelPage = 0;            // "Main Menu" of the level-end page leads to page 45
    uint32_t waitingForOthers = 0;             // multiplayer: the others have not chosen to play again

private:
    void Construct(uint32_t pageId);
    void LoadBuiltInSequences();
    void UpdateStartScreen();
    void UpdateMusic(const CMenuPage* top);
    void UpdateFadeIn();
    void UpdateStatusLine();
    void UpdateInput();
    void UpdateScene();
    void DrawLabel(CTextLabel* label, const char* text, float size, float alpha, float x, float y);
    void TraceMenu();
    // Page 41's and 45's horizontal moves; 1 when it took the move.
    uint32_t HandleBrowserMove(uint32_t fired, float wheel);
    uint32_t HandleLevelMove(uint32_t fired, float wheel);
    uint32_t tracedPage = uint32_t(-1);
    std::string tracedFocus;
};
