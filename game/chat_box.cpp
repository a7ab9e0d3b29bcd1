/*
 * Runs a one-line chat input inside a HUD menu and passes confirmed lines to the net interface.
 * The menu item edits inputText, and each Press on it starts or ends the editing. An ended line
 * comes back as a menu event, which TakeEndedLines turns into sending, clearing and hiding,
 * whether Send, Close or the item itself ended it. Update must run every frame to advance the
 * menu, collect these events and refit the length limit.
 */
#include "game/chat_box.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/hud_menu_style.h"
#include "menus/gui_manager.h"
#include "online/net_interface.h"

namespace {

constexpr uint32_t kChatPageId = 1;
// Input actions whose keys open the line; action 0's key stands for other audiences.
constexpr uint32_t kActionChatAll = 27;
constexpr uint32_t kActionChatTeam = 28;
constexpr uint32_t kActionFallback = 0;
// Room kept for the next characters when the line's width is measured.
constexpr const char* kWidthReserve = "WWWWW";
// Where the line sits: above the lower left corner of the 1000-unit-high GUI.
constexpr float kGuiHalfHeight = 500.0f;
constexpr float kChatEdgeInset = 15.0f;
constexpr float kChatBottomY = -460.0f;

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kTeamYellow[4] = {1.0f, 0.9f, 0.3f, 1.0f};

float ScreenAspect() {
    const CRenderer* renderer = GetRenderer();
    // Without a renderer, or with a height of 0 that would divide by zero, 4:3 is assumed.
    return renderer && renderer->screenHeight > 0 ? float(renderer->screenWidth) / float(renderer->screenHeight)
                                                  : 4.0f / 3.0f;
}

}  // namespace

CChatBox::CChatBox() {
    background = CreateHudObject(kMeshMenuBox2);

    menu = CreateHudMenu();
    CMenuPage* page = AddHudPage(*menu, kChatPageId);

    const float margin = g_GuiManager ? g_GuiManager->screenMargin : 0.0f;
    MenuPanelDesc panelDesc;
    // The position is the panel's centre, hence the added half width. At 4:3 with no margin the
    // left edge lies at -666.7 + 15 = -651.7.
    panelDesc.position = {-kGuiHalfHeight * ScreenAspect() + margin + kChatEdgeInset + kChatPanelWidth / 2.0f,
                          kChatBottomY, 0.0f};
    panelDesc.size = {kChatPanelWidth, kChatPanelHeight, 0.0f};
    CMenuPanel* panel = new CMenuPanel(panelDesc, page);
    page->AddPanel(panel);

    MenuItemDesc itemDesc;
    itemDesc.kind = kItemTextInput;
    itemDesc.event.actionCode = kChatLineEnded;
    itemDesc.event.parameter = kChatLineConfirmed;
    // The item writes straight into this member, so the buffer has to stay in place for as long as
    // the item edits.
    itemDesc.inputBuffer = inputText;
    itemDesc.inputSize = kChatTextSize;
    itemDesc.labelPrefix = 1;
    itemDesc.style = menu->desc.style;
    itemDesc.style.alignment = kItemAlignLeft;
    inputItem = new CMenuItem(itemDesc, panel);
    panel->AddItem(inputItem);
    menu->UpdatePages();

    // The page stays open for good, so that opening the line is one step;
    // the line shows only while it is open.
    menu->ShowPage(kChatPageId);
    UpdateMenu(*menu, 0);
    background->position = panelDesc.position;
    background->scale = {kChatPanelWidth, kChatPanelHeight, 1.0f};
    SetMode(kChatModeAll);
    ShowLine(false);
}

CChatBox::~CChatBox() {
    delete menu;
    delete background;
}

CMenuPanel* CChatBox::Panel() const { return inputItem->panel; }

uint32_t CChatBox::IsOpen() const { return inputItem->Editing() ? 1u : 0u; }

void CChatBox::Open(uint32_t newMode) {
    // An open line keeps its text and mode; pressing the item again would end it instead.
    if (IsOpen())
        return;
    // Cleared before SetMode, which refreshes the item's displayed text.
    inputText[0] = 0;
    SetMode(newMode);
    ShowLine(true);
    inputItem->Press();
    const uint32_t action = newMode == kChatModeAll ? kActionChatAll
                            : newMode == kChatModeTeam ? kActionChatTeam
                                                       : kActionFallback;
    const CInput* input = GetInput();
    const CInputAction* binding = input ? input->FindAction(action) : nullptr;
    // Only a keyboard binding supplies a key code; another device or a missing binding gives 0. It
    // is written after Press, the same order RestartCapture keeps.
    inputItem->heldHotKey = binding && binding->deviceKind == kInputKindKeyboard ? binding->boundCode : 0;
}

void CChatBox::SetMode(uint32_t newMode) {
    mode = newMode;
    // Back to the default look, whatever a mode changed before.
    MenuStyleBlock& style = inputItem->desc.style;
    // The whole style is copied, alignment included, so the left alignment has to be set again.
    style = menu->desc.style;
    style.alignment = kItemAlignLeft;
    const char* prefix = newMode == kChatModeAll ? "[All] " : newMode == kChatModeTeam ? "[Team] " : "";
    std::memcpy(style.textColour, newMode == kChatModeTeam ? kTeamYellow : kWhite, sizeof style.textColour);
    std::memset(inputItem->desc.text, 0, sizeof inputItem->desc.text);
    std::snprintf(inputItem->desc.text, sizeof inputItem->desc.text, "%s", prefix);
    inputItem->UpdateInputText();
}

// Any mode other than kChatModeAll goes back to it, not just the team mode.
void CChatBox::ToggleMode() { SetMode(mode == kChatModeAll ? kChatModeTeam : kChatModeAll); }

void CChatBox::MarkReopen() {
    if (IsOpen())
        reopen = 1;
}

void CChatBox::Update() {
    // The menu runs first so that a line it ends is handled in this same frame, and the width
    // check then sees the cleared text.
    UpdateMenu(*menu, 0);
    if (reopen) {
        if (IsOpen())
            RestartCapture();
        // Cleared even if the line has closed since the request, so that the next line opened is
        // not restarted by it.
        reopen = 0;
    }
    TakeEndedLines();
    CheckWidth();
}

void CChatBox::Send() {
    if (!IsOpen())
        return;
    EndLine(kChatLineConfirmed);
    // Taking the event at once sends and hides the line without waiting for the next Update.
    TakeEndedLines();
}

void CChatBox::Close() {
    if (!IsOpen())
        return;
    EndLine(kChatLineCancelled);
    TakeEndedLines();
}

// Call only while the line is open, since Press would otherwise start editing. The parameter goes
// back to confirmed afterwards so that a line the item ends by itself is sent.
void CChatBox::EndLine(uint32_t parameter) {
    inputItem->desc.event.parameter = parameter;
    inputItem->Press();
    inputItem->desc.event.parameter = kChatLineConfirmed;
}

void CChatBox::TakeEndedLines() {
    MenuEvent event;
    while (menu->PopEvent(event)) {
        // Other events are taken off the queue and dropped.
        if (event.actionCode != kChatLineEnded)
            continue;
        // An empty line sends nothing but is still hidden below. Without a net interface the text
        // is simply cleared.
        if (inputText[0] != 0) {
            if (event.parameter == kChatLineConfirmed && g_NetInterface)
                g_NetInterface->AddChatLine(inputText, int32_t(mode));
            std::memset(inputText, 0, sizeof inputText);
            std::memset(shownText, 0, sizeof shownText);
        }
        // Lifts the limit that CheckWidth may have lowered for the line that just ended.
        inputItem->desc.inputSize = kChatTextSize;
        std::memset(inputItem->desc.text, 0, sizeof inputItem->desc.text);
        inputItem->UpdateInputText();
        ShowLine(false);
    }
}

void CChatBox::RestartCapture() {
    // Leaving and entering again must neither end the line nor move the
    // caret or break a held key's repeat.
    CMenuItem& item = *inputItem;
    const int32_t caret = item.caret;
    const uint32_t repeatKey = item.repeatKey;
    const int32_t repeatCountdown = item.repeatCountdown;
    const uint32_t heldHotKey = item.heldHotKey;
    const int32_t actionCode = item.desc.event.actionCode;
    IMenuSound* clickSound = item.desc.style.clickSound;
    // With the code at 0 the first press does not report an ended line, which TakeEndedLines would
    // send and clear.
    item.desc.event.actionCode = 0;
    item.desc.style.clickSound = nullptr;
    // The first press leaves the editing and the second enters it again, so there must be exactly
    // two.
    item.Press();
    item.Press();
    item.desc.event.actionCode = actionCode;
    item.desc.style.clickSound = clickSound;
    // Restored only after both presses, so that nothing they do to these fields remains.
    item.caret = caret;
    item.repeatKey = repeatKey;
    item.repeatCountdown = repeatCountdown;
    item.heldHotKey = heldHotKey;
    item.UpdateInputText();
}

void CChatBox::CheckWidth() {
    // shownText holds the text measured last, so the measuring is done only after a change.
    if (std::strcmp(inputText, shownText) == 0)
        return;
    CMenuItem& item = *inputItem;
    // The prefix counts towards the width, and the five reserve letters make the line count as
    // full before the text reaches the edge.
    const std::string test = std::string(item.desc.text) + inputText + kWidthReserve;
    const float textSize = item.desc.style.textSize;
    // A full line freezes the limit at the text as it stands: the item cuts
    // its text to the limit, so a tighter limit would eat a typed character.
    item.desc.inputSize = item.MeasureTextLines(test.c_str(), textSize) <= 1
                              ? uint32_t(kChatTextSize)
                              : uint32_t(std::strlen(inputText) + 1);
    std::memcpy(shownText, inputText, sizeof shownText);
    item.UpdateInputText();
}

void CChatBox::ShowLine(bool shown) {
    Panel()->SetFade(shown ? 1.0f : 0.0f);
    background->visible = shown ? 1 : 0;
}
