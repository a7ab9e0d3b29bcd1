/*
 * Runs the in-game menu: the pause page, leave questions, message log, help dialog and options,
 * together with the mouse cursor and the dim overlay. Update is the frame's one path: it reads
 * buttons and keys, opens or navigates the menu, moves the cursor, lets the menu process them and
 * then drains its event queue into HandleEvent. HandleEvent mostly writes wishes into the game's
 * state request or into other managers instead of switching states itself. At the end the frame's
 * input is consumed if a menu was open, so code that runs later does not answer the same press.
 */
#include "menus/gui_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "files/menu_input.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/hud_menu_style.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/sound_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "menus/options_pages.h"
#include "online/net_interface.h"

namespace {

constexpr float kCursorSize = 40.0f;
constexpr float kCursorLayer = 401.0f;
constexpr int32_t kMenuBaseDrawOrder = 150;
// The view is 1000 units high at any resolution; its width follows the aspect, so 4:3 gives a
// halfWidth of about 667.
constexpr float kHalfHeight = 500.0f;
constexpr float kPauseRowWidth = 525.0f;
constexpr float kPauseRowHeight = 120.0f;
constexpr float kConfirmWidth = 620.0f;
constexpr float kConfirmDefaultWidth = 580.0f;
constexpr float kLineHeight = 60.0f;
constexpr float kHelpHeight = 240.0f;
constexpr size_t kQuestionSize = 128;
constexpr size_t kStateNameSize = 128;
// Counted in updates: a held direction fires at once, again after 30 and then after each further
// 10.
constexpr float kRepeatDelay = 30.0f;
constexpr float kRepeatInterval = 10.0f;
constexpr float kStickStep = 20.0f;
// Tilts beyond 95 % of the range outside the dead zone count as full, for sticks that do not quite
// reach their end.
constexpr float kFullTilt = 0.95f;
constexpr float kDimRise = 0.05f;
constexpr float kDimFall = 0.06f;
constexpr float kDimMost = 0.43f;
constexpr float kPressed = 0.5f;
constexpr float kLeavingMusicFade = 0.725f;
constexpr uint32_t kKeyEnter = 28;
constexpr uint32_t kActionMenuPause = 12;
constexpr int32_t kScrollSound = 35;
constexpr uint32_t kWarningMainMenu = 3;
constexpr uint32_t kWarningJoinLobby = 4;

// The pad's steering actions and their menu twins: right, left, down, up.
constexpr uint32_t kStickActions[4] = {5, 7, 3, 1};
// Paired by index with kStickActions; StickValue compares the bindings of the same place in both.
constexpr uint32_t kStickTwins[4] = {16, 18, 17, 15};
constexpr uint32_t kPadDownAction = 3;

IGamestate* CurrentState() { return g_Game ? g_Game->currentState : nullptr; }

// True only in the update in which the value crosses the threshold, so holding the control does
// not repeat it. A missing action and a running key capture give false.
bool RoseAbove(const CInput& input, uint32_t id) {
    const CInputAction* action = input.FindAction(id);
    return action && input.captureCounter == 0 && action->value > kPressed && !(action->previousValue > kPressed);
}

// A pad steering action whose menu twin is bound to the same control reads 0,
// so that one control never both steers the cursor and moves the focus.
float StickValue(const CInput& input, int32_t i) {
    const CInputAction* action = input.FindAction(kStickActions[i]);
    if (!action)
        return 0.0f;
    const CInputAction* twin = input.FindAction(kStickTwins[i]);
    // Code 0 means unbound: two unbound actions do not count as sharing a control.
    if (twin && twin->boundCode != 0 && twin->boundCode == action->boundCode)
        return 0.0f;
    return input.GetActionValue(kStickActions[i], false);
}

bool IsPlaystateChatOpen() { return g_Playstate && g_Playstate->IsChatOpen(); }

}  // namespace

MenuStyleBlock MakeMenuRootStyle() {
    MenuStyleBlock style = MakeHudMenuStyle();
    style.ownStyle = 0;
    style.fadeFrames = 7;
    style.fold = 1;
    style.textSize = 40.0f;
    style.horizontalMargin = 35.0f;
    style.verticalMargin = 30.0f;
    style.colour[0] = 0.0f;
    style.colour[1] = 0.75f;
    style.colour[2] = 1.0f;
    style.colour[3] = 1.0f;
    style.shadow = 1;
    // Texts are glyph meshes, which take a renderer (tests run without one).
    if (!GetRenderer())
        style.font = nullptr;
    return style;
}

// Turns a stick reading with axes in -1..1 into a step of length 0 to 1 in the same direction.
// deadZone must be below 1, as the rest of the range, 1 - deadZone, is divided by.
void StickToCursorStep(float x, float y, float deadZone, float& outX, float& outY) {
    outX = outY = 0.0f;
    // Maps the square of axis values onto a disc, so that diagonals are not faster: (1, 1) becomes
    // about (0.707, 0.707), of length 1, while (1, 0) stays.
    const float discX = x * std::sqrt(1.0f - y * y / 2.0f);
    const float discY = y * std::sqrt(1.0f - x * x / 2.0f);
    const float length = std::sqrt(discX * discX + discY * discY);
    // Written as a negation so that a length that is not a number leaves here too, with a zero
    // step.
    if (!(length > 0.0f))
        return;
    // Measured from the edge of the dead zone, so the step grows from 0 without a jump: length 0.6
    // with dead zone 0.2 gives 0.4 / 0.8 = 0.5, then 0.5 / 0.95, about 0.53.
    const float beyond = length - deadZone > 0.0f ? length - deadZone : 0.0f;
    float scaled = beyond / (1.0f - deadZone) / kFullTilt;
    if (scaled > 1.0f)
        scaled = 1.0f;
    outX = discX / length * scaled;
    outY = discY / length * scaled;
}

// Builds the overlay, the cursor and all pages once; the pages' changing contents are filled in
// later, when they are about to show. Works without a renderer, with a 4:3 view and no effect on
// the overlay.
CGuiManager::CGuiManager() {
    mouse = GuiMouseState{};
    g_GuiManager = this;
    const CRenderer* renderer = GetRenderer();
    const float aspect = renderer && renderer->screenHeight > 0
                             ? float(renderer->screenWidth) / float(renderer->screenHeight)
                             : 4.0f / 3.0f;
    halfWidth = kHalfHeight * aspect;

    dimOverlay = CreateHudObject(kMeshBlack);
    if (CRenderer* drawing = GetRenderer())
        drawing->ApplyEffect(dimOverlay, "shader\\alpha.fx", kEffectIdAlpha);
    dimOverlay->position = Vec3{};
    // A quarter larger than the view of 2 * halfWidth by 1000, so that no edge of it shows.
    dimOverlay->scale = {2.5f * halfWidth, 1250.0f, 0.0f};
    dimOverlay->alpha = 0.0f;
    dimOverlay->visible = 0;
    shownTopic = kNoHelpTopic;
    helpTextsOff = 0;
    buttonDelay = 0;
    std::memset(helpSeen, 0, sizeof helpSeen);
    std::memset(helpShown, 0, sizeof helpShown);
    // Comes after the flags are cleared, because loading starts from their present values.
    LoadHelpTextFlags();

    // The sprite's pivot is the arrow's tip, and it blends by its alpha:
    // the tip is where a click lands, and the arrow shows over bright panels.
    cursor = CreateHudObject(kMeshCursorSprite);
    cursor->scale = {kCursorSize, kCursorSize, 1.0f};
    cursor->layer = kCursorLayer;
    cursor->visible = 0;

    MenuDesc desc;
    // The menu keeps pointing at this member, where UpdateCursor puts the position for the menu to
    // read.
    desc.cursor = &menuCursor;
    desc.style = MakeMenuRootStyle();
    desc.baseDrawOrder = kMenuBaseDrawOrder;
    menu = new CMenu(desc);

    CMenuPage* pause = AddMenuPage(*menu, kGuiPagePause, "ESC Back to game", "ESC Back to game", 0.0f);
    // Left empty here; BuildPauseMenu fills it at each opening, as the entries depend on the
    // current state.
    pausePanel = AddMenuPanel(pause, Vec3{}, {kPauseRowWidth, kPauseRowHeight, 0.0f}, 1, 1, "ESC Back Main", "",
                              "ESC Back to game", "");

    CMenuPage* confirm = AddMenuPage(*menu, kGuiPageConfirmation, "ESC SC No", "ESC SC No", 30.0f);
    confirmTextPanel = AddMenuPanel(confirm, Vec3{}, {kConfirmWidth, kLineHeight, 0.0f}, 1, 1, "", "", "", "");
    confirmButtonPanel =
        AddMenuPanel(confirm, Vec3{}, {kConfirmWidth, kLineHeight, 0.0f}, 2, 1, "", "ESC SC No", "", "ESC SC Yes");
    confirmButtonPanel->desc.position.y = -kLineHeight;
    noItem = AddMenuItem(confirmButtonPanel, "No", kItemPageLink, kGuiPagePause, kGuiActionNo, 0, "ESC SC No");
    // Its action code is set by ShowConfirmation, according to the question.
    yesItem = AddMenuItem(confirmButtonPanel, "Yes", kItemButton, 0, 0, 0, "ESC SC Yes");
    yesItem->desc.closesPage = 1;

    CMenuPage* botLog = AddMenuPage(*menu, kGuiPageBotLog, "ESC Bot Log Back", "ESC Bot Log Back", 30.0f);
    botLogPanel = AddMenuPanel(botLog, Vec3{}, {kBotLogWidth, kLineHeight, 0.0f}, 1, 1, "", "", "", "");
    botLogPanel->desc.style = botLog->desc.style;
    botLogPanel->desc.style.ownStyle = 1;
    botLogPanel->desc.style.verticalMargin = 50.0f;
    botLogBackPanel = AddMenuPanel(botLog, Vec3{}, {kBotLogWidth, kLineHeight, 0.0f}, 1, 1, "", "", "", "");
    botLogBackPanel->desc.position.y = -kLineHeight;
    AddMenuItem(botLogBackPanel, "Back", kItemPageLink, kGuiPagePause, 0, 0, "ESC Bot Log Back");

    CMenuPage* help = AddMenuPage(*menu, kGuiPageHelp, "ESC TT Cancel", "ESC TT Cancel", 25.0f);
    helpPanel = AddMenuPanel(help, Vec3{}, {kHelpDialogWidth, kHelpHeight, 0.0f}, 1, 1, "", "", "", "");
    // The title line holds a line of the page's text size besides its margins.
    helpPanel->desc.style = help->desc.style;
    helpPanel->desc.style.ownStyle = 1;
    helpPanel->desc.style.headerHeight = help->desc.style.textSize + help->desc.style.verticalMargin;
    helpTextItem = AddMenuItem(helpPanel, "", kItemTextLine, 0, 0, 0, "");
    helpTextItem->desc.style = help->desc.style;
    helpTextItem->desc.style.ownStyle = 1;
    helpTextItem->desc.style.textSize = 25.0f;
    helpTextItem->desc.style.verticalMargin = 35.0f;
    helpTextItem->desc.style.horizontalMargin = 35.0f;
    helpTextItem->desc.style.textMode = 2;
    helpButtonPanel =
        AddMenuPanel(help, Vec3{}, {kHelpDialogWidth, kLineHeight, 0.0f}, 2, 1, "", "ESC TT Cancel", "", "ESC TT Ok");
    helpButtonPanel->desc.position.y = -(kHelpHeight + kLineHeight) / 2.0f;

    // Works both ways: the page and action numbers go in, and the items made for them come back in
    // the same struct, to be kept for later updates of their texts.
    OptionsPageIds ids{};
    ids.backPage = kGuiPagePause;
    ids.optionsPage = kGuiPageOptions;
    ids.soundPage = kGuiPageSound;
    ids.firstVolumeAction = kGuiActionFirstVolume;
    ids.helpPage = kGuiPageHelpOptions;
    ids.markUnreadAction = kGuiActionMarkUnread;
    ids.helpToggleAction = kGuiActionHelpToggle;
    ids.controlsPage = kGuiPageControls;
    ids.controlsAction = kGuiActionControls;
    BuildOptionsPages(*menu, ids);
    for (int32_t k = 0; k < kVolumeRows; ++k)
        volumeItems[k] = ids.volumeItems[k];
    markUnreadItem = ids.markUnreadItem;
    helpToggleItem = ids.helpToggleItem;
    menu->UpdatePages();
    LogMessage("GUI initialized");
}

CGuiManager::~CGuiManager() {
    // Cleared only when it still points here, so a newer manager's pointer survives.
    if (g_GuiManager == this)
        g_GuiManager = nullptr;
    delete menu;
    menu = nullptr;
    delete cursor;
    cursor = nullptr;
    delete dimOverlay;
    dimOverlay = nullptr;
    ClearMessageLog();
}

// Makes the pause page's entries anew: back, those of the current state, options, main menu. Used
// when the page opens and again after saving in the editor.
void CGuiManager::BuildPauseMenu() {
    pausePanel->DeleteItems();
    // The items they pointed to have just been deleted.
    backToGameItem = mainMenuItem = nullptr;
    IGamestate* state = CurrentState();
    char name[kStateNameSize] = {};
    if (state)
        state->GetStateName(name, sizeof name);
    // The name ends within the buffer whatever the state wrote into it.
    name[kStateNameSize - 1] = 0;
    // Room for the longest name: 8 characters of "Back to ", 127 of the name and the closing zero
    // make 136 of 144 bytes.
    char text[kStateNameSize + 16];
    std::snprintf(text, sizeof text, "Back to %s", name);
    backToGameItem = AddMenuItem(pausePanel, text, kItemButton, 0, kGuiActionBackToGame, 0, "ESC Back to game");
    if (state)
        state->FillPauseMenu(pausePanel);
    CMenuItem* options = AddMenuItem(pausePanel, "Options", kItemPageLink, kGuiPageOptions, 0, 0, "ESC Options");
    options->desc.remember = 1;
    mainMenuItem = AddMenuItem(pausePanel, "Main Menu", kItemButton, 0, kGuiActionMainMenu, 0, "ESC Back Main");

    // More than kPauseRowsShown entries scroll, so that every one can be reached.
    const int32_t count = pausePanel->items->GetCount();
    const int32_t rows = count < kPauseRowsShown ? count : kPauseRowsShown;
    pausePanel->desc.columns = 1;
    pausePanel->desc.visibleRows = uint32_t(rows);
    // The height follows the rows shown, not all entries: 4 rows make 480 units.
    pausePanel->desc.size = {kPauseRowWidth, kPauseRowHeight * float(rows), 0.0f};
    pausePanel->desc.position = Vec3{};
    // Called without buffers, just to learn whether leaving needs a question. If so, the entry
    // becomes a link to the confirmation page, and its event carries the warning's number for
    // ShowConfirmation.
    if (state && state->GetLeaveWarning(int32_t(kWarningMainMenu), nullptr, 0, nullptr, nullptr)) {
        mainMenuItem->desc.kind = kItemPageLink;
        mainMenuItem->desc.targetPage = kGuiPageConfirmation;
        mainMenuItem->desc.event.actionCode = kGuiActionConfirm;
        mainMenuItem->desc.event.parameter = kWarningMainMenu;
        mainMenuItem->desc.remember = 1;
    }
    pausePanel->Update();
}

void CGuiManager::FocusEditorTestmode() {
    // A pointer that shows stays where it is; keys go on from the saved entry.
    if (cursor->visible)
        return;
    // Found by name, as the rebuild has replaced the item; when it is missing or disabled, one
    // step down gives the focus a place instead.
    CMenuItem* testmode = menu->FindItemByName("ESC Editor Testmode");
    if (testmode && !testmode->desc.disabled)
        menu->MoveCursorToItem(testmode);
    else
        menu->HandleButton(kMenuDown);
}

// Fills the confirmation page for one warning. The caller sees to showing the page: a page link
// does, and UpdateInvitation calls ShowPage itself.
void CGuiManager::ShowConfirmation(uint32_t code) {
    char question[kQuestionSize] = {};
    int32_t lines = 1;
    float width = kConfirmDefaultWidth;
    // The default width and one line stand when there is no state or it leaves them alone.
    if (IGamestate* state = CurrentState())
        state->GetLeaveWarning(int32_t(code), question, sizeof question, &lines, &width);
    question[kQuestionSize - 1] = 0;
    if (lines < 1)
        lines = 1;
    confirmTextPanel->DeleteItems();
    AddMenuItem(confirmTextPanel, question, kItemTextLine, 0, 0, 0, "");
    const float height = kLineHeight * float(lines);
    const float buttonHeight = confirmButtonPanel->desc.size.y;
    confirmTextPanel->desc.size = {width, height, 0.0f};
    // One line of 60 over buttons of 60 puts the text at (60 + 30) / 4 = 22.5 and the buttons at
    // 22.5 - 60 = -37.5, touching its lower edge.
    confirmTextPanel->desc.position = {0.0f, (height + buttonHeight / 2.0f) / 4.0f, 0.0f};
    confirmButtonPanel->desc.size.x = width;
    confirmButtonPanel->desc.position = {confirmTextPanel->desc.position.x,
                                         confirmTextPanel->desc.position.y - (height + buttonHeight) / 2.0f, 0.0f};
    // The warning's number doubles as the action of Yes, so it has to be the one HandleEvent knows
    // for that way of leaving.
    yesItem->desc.event.actionCode = int32_t(code);
    // With no menu open, No closes everything through parameter 1. With one open, it links back to
    // the pause page, and parameter 0 keeps HandleEvent from closing the menu.
    if (!menu->shown) {
        noItem->desc.kind = kItemButton;
        noItem->desc.event.actionCode = kGuiActionNo;
        noItem->desc.event.parameter = 1;
    } else {
        noItem->desc.kind = kItemPageLink;
        noItem->desc.targetPage = kGuiPagePause;
        noItem->desc.event.parameter = 0;
    }
    confirmTextPanel->Update();
    confirmButtonPanel->Update();
}

// Closes all pages and resumes the state. atOnce is handed on to CloseAll; restoreCursor gives the
// cursor back the visibility the state wants, hidden without a state, and otherwise it stays as it
// is.
void CGuiManager::CloseMenu(uint32_t restoreCursor, uint32_t atOnce) {
    if (CMenuPage* pause = menu->FindPage(kGuiPagePause))
        pause->rememberedName[0] = 0;
    menu->CloseAll(atOnce != 0);
    IGamestate* state = CurrentState();
    if (state)
        state->Resume();
    if (restoreCursor)
        cursor->visible = state ? state->cursorShown : 0;
    // The pages forget their remembered entries, so those last only while the menu stays open.
    for (int32_t i = 0; i < menu->pages->GetCount(); ++i)
        menu->pages->Get<CMenuPage>(i)->rememberedName[0] = 0;
}

void CGuiManager::RefreshAudioTexts() { BuildAudioOptionTexts(volumeItems); }

// Takes the opposite sense of the stored flag and changes it in memory only; SetHelpTextsOff also
// saves it and refreshes the labels.
uint32_t CGuiManager::SetHelpTextsFlag(uint32_t enabled) {
    helpTextsOff = enabled ? 0 : 1;
    return helpTextsOff;
}

// Steps each button through 0 idle, 1 just pressed, 2 held, -1 just released. A click held for
// three frames reads 1, 2, 2, -1, 0. Runs before UpdateCursor, so the positions it stores are
// those of the frame before.
void CGuiManager::UpdateMouseButtons() {
    const CInput* input = GetInput();
    for (int32_t b = 0; b < 3; ++b) {
        const bool down = input && input->mice[0].current.buttons[b] != 0;
        int32_t& state = mouse.buttons[b];
        if (down) {
            if (state == 1 || state == 2) {
                state = 2;
                mouse.dragOffset[b] = Vec3Sub(cursor->position, mouse.pressPosition[b]);
                mouse.worldDragOffset[b] = Vec3Sub(mouse.worldPoint, mouse.worldPressPosition[b]);
            } else {
                state = 1;
                mouse.pressPosition[b] = cursor->position;
                mouse.worldPressPosition[b] = mouse.worldPoint;
            }
        } else {
            // The press points and offsets are cleared with the release, so code that reacts to -1
            // finds no drag left in them.
            state = state == 1 || state == 2 ? -1 : 0;
            mouse.dragOffset[b] = mouse.worldDragOffset[b] = Vec3{};
            mouse.pressPosition[b] = mouse.worldPressPosition[b] = Vec3{};
        }
    }
    mouse.wheel = input ? float(input->mice[0].current.wheel) / 360.0f : 0.0f;
}

// Asks about a pending lobby once. invitationHandled is set when the question is shown or the way
// is free, and falls again on No or when the lobby is gone.
void CGuiManager::UpdateInvitation() {
    const LobbyInfo* pending = g_NetInterface ? g_NetInterface->GetPendingLobby() : nullptr;
    // Once the online layer has dropped the lobby, a later invitation is asked about again.
    if (!pending) {
        invitationHandled = 0;
        return;
    }
    if (invitationHandled)
        return;
    IGamestate* state = CurrentState();
    // Nothing would be lost by leaving, so the switch is requested without a question. No switch
    // is requested while the main menu exists.
    if (!state || !state->GetLeaveWarning(int32_t(kWarningJoinLobby), nullptr, 0, nullptr, nullptr)) {
        if (!g_MainMenu && g_Game) {
            g_Game->stateRequest.nextState = kStateMenuLeaveModding;
            g_Game->userSequence = 0;
        }
        CloseMenu(0, 1);
    } else {
        // Over a level the question waits for the menus: it never takes the player's input in play.
        if (!menu->shown)
            return;
        ShowConfirmation(kWarningJoinLobby);
        menu->ShowPage(kGuiPageConfirmation);
    }
    // Not reached while the question waits for a menu, so the next update tries again.
    invitationHandled = 1;
}

// Sends one step to the open page. On the message log it scrolls by a line as long as it can; at
// either end the step goes on to the menu, so the Back entry can be reached.
void CGuiManager::FireDirection(uint32_t direction) {
    const CMenuPage* top = menu->GetTopPage();
    if (top && top->desc.id == kGuiPageBotLog && botLogPanel) {
        CMenuPanel& log = *botLogPanel;
        // Entries under the visible part: of 40 entries, with 10 scrolled past and 15 visible, 15
        // are left.
        const int32_t below = log.items->GetCount() - (log.scrollIndex + log.VisibleRows());
        // Any direction other than up scrolls down.
        const bool up = direction == kMenuUp;
        if ((up && log.scrollIndex > 0) || (!up && below > 0)) {
            log.scrollIndex += up ? -1 : 1;
            log.Update();
            if (g_SoundManager)
                g_SoundManager->PlaySound(kScrollSound, 1.0f, nullptr, 0);
            return;
        }
    }
    // The pointer hides only when the menu took the step; from then on the keys lead the focus.
    if (menu->HandleButton(direction))
        cursor->visible = 0;
}

// Turns held directions into steps, one direction at a time, and sets confirmed when the confirm
// control is pressed. Without input neither happens.
void CGuiManager::UpdateNavigation(uint32_t& confirmed) {
    const CInput* input = GetInput();
    if (!input)
        return;
    if (repeatDirection != kNoRepeat) {
        if (IsMenuDirectionPressed(*input, int32_t(repeatDirection))) {
            repeatTimer -= 1.0f;
            if (repeatTimer <= 0.0f) {
                // Added rather than set, so what the timer ran below 0 is not lost.
                repeatTimer += kRepeatInterval;
                FireDirection(repeatDirection);
            }
        } else {
            // Cleared before the search below, so another direction already held takes over in the
            // same update.
            repeatDirection = kNoRepeat;
            repeatTimer = 0.0f;
        }
    }
    if (repeatDirection == kNoRepeat) {
        // When several are held, the first in this order wins and the others wait until it is let
        // go.
        const uint32_t order[4] = {kMenuUp, kMenuRight, kMenuDown, kMenuLeft};
        for (uint32_t direction : order)
            if (IsMenuDirectionPressed(*input, int32_t(direction))) {
                repeatDirection = direction;
                repeatTimer = kRepeatDelay;
                FireDirection(direction);
                break;
            }
    }
    // While an item is being edited the confirm press is not taken here.
    if (!menu->FindEditingItem() && IsMenuConfirmPressed(*input, true)) {
        cursor->visible = 0;
        // Nothing after the menu sees Enter go down in this frame.
        GetInput()->previousKeys[kKeyEnter] = 1;
        confirmed = 1;
    }
}

// Moves the pointer by mouse or stick, decides whether it shows, and passes its place to the menu
// and to the world picking. Runs after UpdateNavigation, which may have hidden the pointer in this
// update.
void CGuiManager::UpdateCursor() {
    CInput* input = GetInput();
    IGamestate* state = CurrentState();
    const uint32_t open = menu->shown;
    const uint32_t stateCursor = state ? state->cursorShown : 0;
    const uint32_t stateStick = state ? state->stickCursor : 0;
    bool stickMoved = false;
    // The stick moves the pointer only over an open menu or where the state asks for it.
    if (input && (open || stateStick)) {
        const float x = StickValue(*input, 0) - StickValue(*input, 1);
        const float y = StickValue(*input, 2) - StickValue(*input, 3);
        const CInputAction* padDown = input->FindAction(kPadDownAction);
        float stepX = 0.0f, stepY = 0.0f;
        // The action stores its dead zone in thousandths: 200 becomes 0.2.
        StickToCursorStep(x, y, padDown ? float(padDown->deadZone) / 1000.0f : 0.0f, stepX, stepY);
        if (stepX != 0.0f || stepY != 0.0f) {
            // Written into the mouse record, so everything below treats the stick like a mouse;
            // full tilt moves 20 units per update.
            input->mice[0].cursorX += kStickStep * stepX;
            input->mice[0].cursorY += kStickStep * stepY;
            input->mice[0].motion[0] = kStickStep * stepX;
            input->mice[0].motion[1] = kStickStep * stepY;
            stickMoved = true;
        }
    }
    if (input && (open || stateCursor || stateStick)) {
        const CMouseRecord& m = input->mice[0];
        // Movement with the first button held does not bring a hidden pointer back.
        const bool mouseMoved = (m.current.motionX != 0 || m.current.motionY != 0) && m.current.buttons[0] == 0;
        if (!cursor->visible && (open || stateCursor) && m.current.placed) {
            cursor->visible = 1;  // where it was placed
        } else if (!cursor->visible && (open || stateCursor) && (mouseMoved || stickMoved)) {
            cursor->visible = 1;
            // A pointer brought back by movement starts where the hidden cursor waited, not at the
            // mouse's old place. The sign changes because cursorY grows downward and the
            // position's y upward.
            input->mice[0].cursorX = cursor->position.x;
            input->mice[0].cursorY = -cursor->position.y;
        }
        CMouseRecord& r = input->mice[0];
        // The record itself is clamped, not just the picture, so a mouse pushed past the edge
        // moves back at once.
        r.cursorX = std::fmax(-halfWidth, std::fmin(halfWidth, r.cursorX));
        r.cursorY = std::fmax(-kHalfHeight, std::fmin(kHalfHeight, r.cursorY));
        if (cursor->visible)
            cursor->position = {r.cursorX, -r.cursorY, 0.0f};
    }
    // The mouse drives the focus while its cursor shows; keys move it otherwise,
    // and the hidden cursor waits where the focus is.
    if (cursor->visible) {
        menuCursor.x = cursor->position.x;
        menuCursor.y = cursor->position.y;
    } else {
        cursor->position = {menuCursor.x, menuCursor.y, 0.0f};
    }
    menuCursor.locked = cursor->visible ? 1 : 0;

    if (input)
        mouse.cursorMovement = {input->mice[0].motion[0], input->mice[0].motion[1], 0.0f};
    mouse.cursorPosition = cursor->position;
    if (const CRenderer* renderer = GetRenderer()) {
        // Needs the cursor's new position, so it comes last; the picked point is then put on the
        // plane z = 0.
        renderer->PickWorldPoint(mouse.worldPoint, mouse.cursorPosition);
        mouse.worldPoint.z = 0.0f;
    }
}

// One frame of the menu. The order matters: opening and navigation come before the cursor, the
// cursor before the menu's own pass, and events after it.
void CGuiManager::Update() {
    // Taken before anything can open or close, so the end of the update still knows that a menu
    // was open when it began.
    mouse.menuClosed = menu->shown ? 0 : 1;
    UpdateMouseButtons();
    UpdateInvitation();

    CInput* input = GetInput();
    IGamestate* state = CurrentState();
    bool pauseKey = false;
    if (input) {
        // Only the frame in which Escape goes down counts, not the time it is held.
        pauseKey = input->keys[kKeyEscape] && !input->previousKeys[kKeyEscape];
        if (!pauseKey)
            pauseKey = RoseAbove(*input, kActionMenuPause);
    }
    // With a menu open the key means back, handled further down; with the chat open it must not
    // open the pause page.
    if (menu->shown || IsPlaystateChatOpen())
        pauseKey = false;

    uint32_t confirmed = 0;
    if (!menu->shown) {
        if (pauseKey && state && state->CanOpenPauseMenu()) {
            // The entries are made before the page shows, and the state pauses once it is up.
            BuildPauseMenu();
            menu->ShowPage(kGuiPagePause);
            state->Pause();
        }
    } else if (g_CurrentLevelstate && !g_CurrentLevelstate->inGame && shownTopic == kNoHelpTopic &&
               !(g_NetInterface && g_NetInterface->GetPendingLobby())) {
        // The level is no longer in play, so its menu closes by itself; an open help dialog or a
        // pending lobby keeps it open.
        CloseMenu(0, 0);
        if (state)
            state->RestoreFocus();
    } else {
        UpdateNavigation(confirmed);
    }

    UpdateCursor();

    // Skipped when the pause key has just opened the menu, or the same press of Escape would count
    // as back and close it again.
    if (input && !confirmed && !pauseKey && menu->shown) {
        int32_t byMouse = 0;
        const bool back = IsMenuBackPressed(*input, true, &byMouse) != 0;
        CMenuItem* editing = menu->FindEditingItem();
        if (back) {
            if (editing) {
                // Back goes to the item being edited instead of leaving the page.
                editing->Press();
            } else {
                menu->SetPendingAction();
                // The pointer stays for a back by mouse and hides for one by key or pad.
                cursor->visible = byMouse ? 1 : 0;
            }
        } else if (!editing) {
            const CMenuPage* top = menu->GetTopPage();
            // The pad's pause control closes the page it opened, but only when that page is on
            // top.
            if (top && top->desc.id == kGuiPagePause && RoseAbove(*input, kActionMenuPause))
                CloseMenu(1, 0);
        }
    }

    hover = UpdateMenu(*menu, confirmed);
    MenuEvent event;
    // The menu's pass is over by now, so a handler may delete and rebuild entries, as the editor's
    // save does.
    while (menu->PopEvent(event))
        HandleEvent(event);

    UpdateDimOverlay();
    if (shownTopic != kNoHelpTopic) {
        // The help buttons wake once, in the update in which the delay reaches 0.
        if (buttonDelay > 0 && --buttonDelay == 0)
            for (int32_t i = 0; i < helpButtonPanel->items->GetCount(); ++i)
                helpButtonPanel->items->Get<CMenuItem>(i)->desc.disabled = 0;
    } else {
        buttonDelay = 0;
    }
    // A dialog or menu open this frame took its presses and clicks: the
    // state's pages and the editor under it must not answer them too.
    if (!mouse.menuClosed || menu->shown)
        ConsumeFrameInput();
    TraceMenu();
}

void CGuiManager::ConsumeFrameInput() {
    if (CInput* input = GetInput())
        input->ConsumeFrameInput();
    // Just pressed becomes held and just released becomes idle, so later code sees no edge. The
    // next update carries on from there: a button still down stays at 2, one let go gives -1.
    for (int32_t& state : mouse.buttons)
        state = state == 1 ? 2 : state == -1 ? 0 : state;
    mouse.wheel = 0.0f;
}

void CGuiManager::UpdateDimOverlay() {
    float& alpha = dimOverlay->alpha;
    // Rises to 0.43 in 9 updates and falls from there to 0 in 8; the bounds keep the last step
    // from overshooting.
    if (shownTopic != kNoHelpTopic)
        alpha = std::fmin(kDimMost, alpha + kDimRise);
    else
        alpha = std::fmax(0.0f, alpha - kDimFall);
    dimOverlay->visible = alpha > 0.0f ? 1 : 0;
}

// Carries out one menu event. Without a game the request is null, and the actions that switch
// states then only close the menu.
void CGuiManager::HandleEvent(const MenuEvent& event) {
    CStateRequest* request = g_Game ? &g_Game->stateRequest : nullptr;
    // Leaving the first campaign's song playing keeps it through the switch.
    auto keepCampaignSong = [request] {
        const CLevelCollection* collection = g_Game ? g_Game->currentCollection : nullptr;
        if (request && collection && IsFirstCampaignSongPlaying(collection->fileName)) {
            request->musicFlag = 0;
            if (g_SoundManager)
                g_SoundManager->SetMusicFade(kLeavingMusicFade);
        }
    };
    // Reads request and g_Game unchecked: to be called only where request is not null, which means
    // the game exists.
    auto copyTestPlay = [request] {
        request->testPlay = g_Game->testPlay;
        request->testPlayOption = g_Game->testPlayOption;
    };
    switch (event.actionCode) {
    case kGuiActionNo:
        // No to an invitation drops the lobby and clears the mark, so the next one is asked about;
        // for other questions the mark is 0 and nothing is dropped.
        if (invitationHandled) {
            if (g_NetInterface)
                g_NetInterface->ClearPendingLobby();
            invitationHandled = 0;
        }
        if (event.parameter == 1)
            CloseMenu(1, 0);
        break;
    case kGuiActionBackToGame: CloseMenu(1, 0); break;
    case kGuiActionMainMenu:
        if (g_PlayerList)
            g_PlayerList->localRecord->playWords[kPlayWordOutcome] = kOutcomeLeftLobby;
        if (request) {
            // A user sequence leads back to the level options, otherwise the level list opens.
            request->nextState = g_Game->userSequence ? kStateMenuLevelOptions : kStateMenuLevelList;
            keepCampaignSong();
        }
        CloseMenu(0, 1);
        break;
    case kGuiActionJoinLobby:
        // The confirmed counterpart of the direct way in UpdateInvitation, with the same request.
        if (!g_MainMenu && request) {
            request->nextState = kStateMenuLeaveModding;
            g_Game->userSequence = 0;
        }
        CloseMenu(0, 1);
        break;
    case kGuiActionExit:
        if (g_Engine)
            g_Engine->quit = 1;
        break;
    case kGuiActionControls: menu->RefreshControlsTexts(); break;
    case kGuiActionFirstVolume:
    case kGuiActionFirstVolume + 1:
    case kGuiActionFirstVolume + 2:
        // The three actions follow one another; the first is handed along so that the row can be
        // told by the difference.
        ApplyAudioOption(event.actionCode, event.parameter, kGuiActionFirstVolume, volumeItems);
        break;
    case kGuiActionLastCheckpoint:
        // Only sets a flag for the play state; no state switch is requested.
        if (g_Playstate)
            g_Playstate->restartRequested = 1;
        CloseMenu(1, 1);
        break;
    case kGuiActionRestartLevel:
        if (request) {
            request->nextState = kStateRestart;
            copyTestPlay();
            keepCampaignSong();
        }
        CloseMenu(1, 1);
        break;
    case kGuiActionEditLevel:
        if (request) {
            request->nextState = kStateEditor;
            // Without a level the name is empty.
            std::snprintf(request->levelName, sizeof request->levelName, "%s",
                          g_CurrentLevelstate ? g_CurrentLevelstate->levelName : "");
            copyTestPlay();
        }
        CloseMenu(1, 1);
        break;
    case kGuiActionSwitchPlayer:
        if (g_Playstate)
            g_Playstate->SwitchPlayer();
        break;
    case kGuiActionEditorSave:
        if (g_EditMode) {
            g_EditMode->SaveWithCheck();
            // The rebuild deletes the entry that held the focus, so a new one is picked right
            // after it.
            BuildPauseMenu();
            FocusEditorTestmode();
        }
        break;
    case kGuiActionEditorTestmode:
        if (g_EditMode)
            g_EditMode->StartTestMode();
        CloseMenu(1, 1);
        break;
    case kGuiActionShowBotLog: ShowMessageLog(); break;
    // The parameter is the warning number that BuildPauseMenu put into the entry.
    case kGuiActionConfirm: ShowConfirmation(event.parameter); break;
    case kGuiActionHelpButton: CloseHelpText(event); break;
    case kGuiActionMarkUnread:
        MarkAllHelpTextsUnread();
        // With no topic marked, the entry just pressed is now disabled, so the keys' focus moves
        // to its neighbour; a visible pointer stays where it is.
        if (!cursor->visible && helpToggleItem)
            menu->MoveCursorToItem(helpToggleItem);
        break;
    case kGuiActionHelpToggle: SetHelpTextsOff(event.parameter); break;
    default: break;
    }
}

// Writes a line to the trace only when the page or the focused entry has changed, so a resting
// menu adds nothing. Page 0 stands for a closed menu and "-" for no focus.
void CGuiManager::TraceMenu() {
    CMenuTrace* trace = GetMenuTrace();
    if (!trace)
        return;
    const CMenuPage* top = menu->shown ? menu->GetTopPage() : nullptr;
    const uint32_t page = top ? top->desc.id : 0;
    const CMenuItem* focus = top ? menu->ItemUnderCursor() : nullptr;
    // An item without a name is told by its text, so that a walk over a list shows.
    std::string name = !focus ? "-" : focus->desc.name[0] ? focus->desc.name : "[" + std::string(focus->desc.text) + "]";
    if (page == tracedPage && tracedFocus == name)
        return;
    tracedPage = page;
    tracedFocus = name;
    trace->MenuLine("gui", int32_t(page), name.c_str());
}
