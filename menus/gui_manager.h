#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/maths/vector.h"
#include "files/option_texts.h"
#include "menus/help_texts.h"

class CGraphicObject;
class CGuiManager;
class CMenuItem;
class CMenuPanel;
class IMenuTrace;

// The game's GUI manager; null while none exists.
inline CGuiManager* g_GuiManager = nullptr;

// Pages of the GUI manager's menu.
constexpr uint32_t kGuiPagePause = 1;
constexpr uint32_t kGuiPageOptions = 2;
constexpr uint32_t kGuiPageControls = 3;
constexpr uint32_t kGuiPageSound = 8;
constexpr uint32_t kGuiPageHelpOptions = 12;
constexpr uint32_t kGuiPageConfirmation = 13;
constexpr uint32_t kGuiPageBotLog = 14;
constexpr uint32_t kGuiPageHelp = 15;

// Actions of the GUI manager's menu.
constexpr int32_t kGuiActionNo = 1;
constexpr int32_t kGuiActionBackToGame = 2;
constexpr int32_t kGuiActionMainMenu = 3;
constexpr int32_t kGuiActionJoinLobby = 4;
constexpr int32_t kGuiActionExit = 5;
constexpr int32_t kGuiActionControls = 6;
constexpr int32_t kGuiActionFirstVolume = 7;
constexpr int32_t kGuiActionLastCheckpoint = 10;
constexpr int32_t kGuiActionRestartLevel = 11;
constexpr int32_t kGuiActionEditLevel = 12;
constexpr int32_t kGuiActionSwitchPlayer = 13;
constexpr int32_t kGuiActionEditorSave = 14;
constexpr int32_t kGuiActionEditorTestmode = 15;
constexpr int32_t kGuiActionShowBotLog = 16;
constexpr int32_t kGuiActionConfirm = 17;
constexpr int32_t kGuiActionHelpButton = 18;
constexpr int32_t kGuiActionMarkUnread = 19;
constexpr int32_t kGuiActionHelpToggle = 20;

// The bot log keeps this many lines; a longer line is shown cut to the last.
constexpr int32_t kMessageLogLines = 50;
constexpr size_t kMessageLogLineLength = 1023;
constexpr float kBotLogWidth = 1050.0f;
// Frames the help dialog's buttons ignore presses after it opened.
constexpr uint32_t kHelpButtonDelay = 30;
constexpr float kHelpDialogWidth = 918.75f;
constexpr float kHelpButtonHeight = 60.0f;
// Words of a help dialog button's event: close the menu at once, and the topic.
constexpr int32_t kHelpCloseWord = 0;
constexpr int32_t kHelpTopicWord = 1;
constexpr uint32_t kNoRepeat = 4;
constexpr int32_t kPauseRowsShown = 8;

// The mouse as the GUI manager sums it up each frame; the level editor reads it.
struct GuiMouseState {
    uint32_t menuClosed = 0;      // 1: the manager's menu has no open page
    int32_t buttons[3] = {};      // left, right, middle: 0 up, 1 pressed now, 2 held, -1 released now
    Vec3 dragOffset[3];           // cursor - press position while held, menu space
    Vec3 worldDragOffset[3];      // world point - world press position
    Vec3 pressPosition[3];        // menu space
    Vec3 worldPressPosition[3];
    float wheel = 0.0f;           // the input's wheel counter / 360
    Vec3 worldPoint;              // on the level plane under the cursor
    Vec3 cursorPosition;          // the cursor sprite's
    Vec3 cursorMovement;          // the input's cursor movement of this frame
};

// The look of the GUI manager's and the main menu's root menus.
MenuStyleBlock MakeMenuRootStyle();

// The cursor step of a pad stick (x right, y down, -1..1) with the dead zone
// (0..1): the square mapped onto the disc, the length beyond the dead zone
// rescaled so that full tilt comes at 95 % of the travel beyond it.
void StickToCursorStep(float x, float y, float deadZone, float& outX, float& outY);

// The in-game GUI manager that every game state shares: the pause menu with
// its leave confirmation, the in-game options, the help-text dialog and the
// bot log, the mouse cursor and the mouse summary. It outlives every state.
class CGuiManager {
public:
    // Builds the cursor, the dim overlay and the menu with all its pages;
    // logs "GUI initialized".
    CGuiManager();
    ~CGuiManager();
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // Once per game frame: the mouse summary, the invitation, the pause key,
    // navigation, the cursor, the menu and its actions, the overlay.
    void Update();
    // Refills page 1 for the current state.
    void BuildPauseMenu();
    // After the editor's "Save": a hidden cursor's focus goes to "Start
    // Testmode" when it may be chosen, else one entry down.
    void FocusEditorTestmode();
    // Fills page 13 with the current state's question for the action code.
    void ShowConfirmation(uint32_t code);
    // Closes every page (with their fades, or at once) and resumes the state;
    // restoreCursor shows the cursor as the state wants it.
    void CloseMenu(uint32_t restoreCursor, uint32_t atOnce);
    // The three volume rows' texts.
    void RefreshAudioTexts();
    // Stores !enabled as the help-texts-off flag and answers it.
    uint32_t SetHelpTextsFlag(uint32_t enabled);
    // 1 while a page of the menu is open.
    uint32_t IsMenuOpen() const { return menu && menu->shown ? 1u : 0u; }
    // This frame's presses, clicks and characters are taken: none reaches what lies under the menu.
    void ConsumeFrameInput();
    // The hover flag of this frame's menu update.
    uint32_t IsCursorOverMenu() const { return hover; }

    // Help texts. Shows the topic's dialog (page 15) and pauses the state,
    // unless help texts are off, a topic shows, the topic is above 34, a page
    // of the menu is open or the topic is flagged: such a request is dropped.
    // markShown flags it as shown in this run. Answers the off flag.
    uint32_t ShowHelpText(uint32_t topic, uint32_t markShown, uint32_t variant, const char* label);
    // 1 when the topic is seen or shown.
    uint32_t WasHelpTextShown(uint32_t topic) const;
    // Mode 1: topics seen or shown; mode 0: the sum of all flag bytes.
    uint32_t CountShownHelpTexts(uint32_t mode) const;
    uint32_t AreHelpTextsOff() const { return helpTextsOff; }
    // Stores the off flag, saves and refreshes the labels.
    void SetHelpTextsOff(uint32_t off);
    // Clears both flag arrays, saves and refreshes the labels.
    void MarkAllHelpTextsUnread();
    // "helptexts.bin" in the user folder; failures are logged and skipped.
    void SaveHelpTextFlags();
    void LoadHelpTextFlags();
    // "Mark All Unread" and the toggle, here and in the live main menu.
    void RefreshHelpTextLabels();

    // The message log: what bots said, for the pause menu's "Show Bot Log".
    // Appends name + ": " + text; at kMessageLogLines the oldest line goes.
    void AddLogMessage(std::string name, std::string text);
    int32_t GetMessageLogCount() const { return messageLog.GetCount(); }
    void ClearMessageLog();
    // Fills page 14 with the lines, the newest in view.
    void ShowMessageLog();

    CGraphicObject* cursor = nullptr;       // owned; its position is the cursor in menu space
    CMenuPanel* pausePanel = nullptr;
    CMenuPanel* botLogPanel = nullptr;
    CMenuPanel* botLogBackPanel = nullptr;
    CMenuPanel* confirmTextPanel = nullptr;
    CMenuPanel* confirmButtonPanel = nullptr;
    CMenuPanel* helpPanel = nullptr;
    CMenuPanel* helpButtonPanel = nullptr;
    CMenuItem* backToGameItem = nullptr;
    CMenuItem* mainMenuItem = nullptr;
    CMenuItem* volumeItems[kVolumeRows] = {};
    CMenuItem* yesItem = nullptr;
    CMenuItem* noItem = nullptr;
    CMenuItem* helpTextItem = nullptr;
    CMenuItem* markUnreadItem = nullptr;
    CMenuItem* helpToggleItem = nullptr;
    GuiMouseState mouse;
    uint32_t mouseDrivesMainMenu = 0;       // set and cleared by the main menu
    CMenu* menu = nullptr;                  // owned
    MenuCursor menuCursor;                  // the menu's cursor; locked while the mouse drives it
    float halfWidth = 0.0f;                 // 500 x display width / height
    uint32_t invitationHandled = 0;         // 1 once the pending lobby was answered or acted on
    uint32_t repeatDirection = kNoRepeat;
    float repeatTimer = 0.0f;
    CGraphicObject* dimOverlay = nullptr;   // owned; darkens the screen behind a help text
    uint8_t helpSeen[kHelpTopics] = {};     // confirmed topics; saved
    uint8_t helpShown[kHelpTopics] = {};    // shown in this run
    uint32_t helpTextsOff = 0;              // 1: no topic shows; saved
    uint32_t shownTopic = kNoHelpTopic;     // topic of the open dialog
    uint32_t buttonDelay = 0;               // frames before the dialog's buttons take presses
    bool helpFileDamaged = false;           // "helptexts.bin" must be kept aside before the next save
    NX_CPtrArray messageLog{kMessageLogLines};  // owned std::string, oldest first

    uint32_t pageToOpen = 0;     // main-menu page the next main menu opens; 0 = not chosen yet
    float screenMargin = 0.0f;   // horizontal margin of the screen, GUI units
    uint32_t hover = 0;          // the cursor was over the menu in this frame's update

private:
    void UpdateMouseButtons();
    void UpdateInvitation();
    // Steps 8 to 9: direction repeat and confirm; answers the confirm flag.
    void UpdateNavigation(uint32_t& confirmed);
    void FireDirection(uint32_t direction);
    void UpdateCursor();
    void HandleEvent(const MenuEvent& event);
    // Action 18: a help dialog button; parameter 1 is "OK".
    void CloseHelpText(const MenuEvent& event);
    void UpdateDimOverlay();
    // The top page's id (0 none) and focused item's name, for the trace.
    void TraceMenu();
    uint32_t tracedPage = 0;
    std::string tracedFocus = "-";
};
