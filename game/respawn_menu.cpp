/*
 * Offers the two-page respawn menu and turns what the player picks into a queued input. Build
 * makes the pages, OpenPage shows one, and Update, run once a frame, reads the keys and collects
 * the items' events. A choice reaches QueueRespawnChoice by two ways: from an item's event, or
 * from Confirm, which only notes it in choice and sendFlag for the next Update to send. The dash
 * style itself is read from the local player record and not written here.
 */
#include "game/respawn_menu.h"

#include <cmath>
#include <cstdio>

#include "elements/labels.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "files/menu_input.h"
#include "game/hud_menu_style.h"
#include "game/levelstate.h"
#include "game/player_list.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"

namespace {

constexpr int32_t kRespawnFadeFrames = 7;
constexpr float kPanelY = -425.0f;
constexpr float kMainPanelWidth = 250.0f;
constexpr float kMainPanelHeight = 100.0f;
constexpr float kStylePanelWidth = 500.0f;
constexpr float kStylePanelHeight = 50.0f;
constexpr int32_t kChoosableStyles = 2;    // "Charge" and "Blink"
constexpr const char* kDefaultFocusName = "FS Default";
constexpr float kHighlightHeight = 5.0f;
constexpr float kHighlightInset = 3.5f;    // GUI units the bar is narrower than its panel
constexpr float kHighlightGap = 2.5f;      // above the panel's top edge
constexpr float kHighlightLayer = 250.0f;  // above the menus' panels
constexpr uint32_t kMenuDirections = 4;

// One column gets two visible rows, which fits the main page's two items; more columns share a
// single row. The panel is centred at x = 0.
CMenuPanel* AddPanel(CMenuPage* page, float width, float height, float y, uint32_t columns) {
    MenuPanelDesc desc;
    desc.position = {0.0f, y, 0.0f};
    desc.size = {width, height, 0.0f};
    desc.columns = columns;
    desc.visibleRows = columns == 1 ? 2 : 1;
    CMenuPanel* panel = new CMenuPanel(desc, page);
    page->AddPanel(panel);
    return panel;
}

// Texts too long for the item's buffers are cut off but stay terminated.
CMenuItem* AddItem(CMenuPanel* panel, const char* text, const char* name, uint32_t kind, int32_t action,
                   uint32_t parameter, uint32_t target) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", text);
    std::snprintf(desc.name, sizeof desc.name, "%s", name);
    desc.kind = kind;
    desc.event.actionCode = action;
    desc.event.parameter = parameter;
    desc.targetPage = target;
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}

uint32_t LocalId() { return g_PlayerList ? g_PlayerList->localRecord->playerId : 0; }

bool IsMultiplayerGame() { return g_CurrentLevelstate && g_CurrentLevelstate->IsMultiplayer(); }

void Queue(const CQueuedAction& action) {
    if (g_ActionSync)
        g_ActionSync->QueueAction(action);
}

}  // namespace

uint32_t GetLocalDashStyle() { return g_PlayerList ? g_PlayerList->localRecord->dashStyle : 0; }

void CRespawnMenu::Build() {
    Destroy();
    highlight = CreateHudObject(kMeshWhite);
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(highlight, "shader\\alpha.fx", kEffectIdAlpha);
    highlight->SetPhysics(0);
    highlight->layer = kHighlightLayer;
    highlight->alpha = 0.0f;
    highlight->scale = {0.0f, kHighlightHeight, 1.0f};
    background = CreateHudObject(kMeshMenuBox);

    menu = CreateHudMenu(kRespawnFadeFrames);
    CMenuPage* mainPage = AddHudPage(*menu, kRespawnPageMain);
    CMenuPanel* mainPanel = AddPanel(mainPage, kMainPanelWidth, kMainPanelHeight, kPanelY, 1);
    // The parameter 4 is replaced by the real style only when the choice is queued, so the item
    // stays right if the style changes after Build.
    AddItem(mainPanel, "Respawn", "RM Respawn", kItemCloseButton, kRespawnChoiceEvent, kRespawnCurrentStyle, 0);
    AddItem(mainPanel, "Change Aura", "RM Change Aura", kItemPageLink, 0, 0, kRespawnPageStyles);

    CMenuPage* stylesPage = AddHudPage(*menu, kRespawnPageStyles, kDefaultFocusName);
    stylePanel = AddPanel(stylesPage, kStylePanelWidth, kStylePanelHeight, kPanelY, kChoosableStyles);
    // The index itself is the event's parameter, here 0 or 1. It must stay below
    // kRespawnCurrentStyle (4), which would be taken for the current style.
    for (int32_t style = 0; style < kChoosableStyles; ++style)
        AddItem(stylePanel, GetDashStyleName(style).c_str(), "", kItemCloseButton, kRespawnChoiceEvent,
                uint32_t(style), 0);
    // Centred on the top edge of the style panel: -425 + 25 = -400.
    titlePanel =
        AddPanel(stylesPage, kStylePanelWidth, kStylePanelHeight, kPanelY + kStylePanelHeight / 2.0f, 1);
    // AddPanel gave this one-column panel two rows, but it holds a single line.
    titlePanel->desc.visibleRows = 1;
    AddItem(titlePanel, "Select Dash Style", "", kItemTextLine, 0, 0, 0);
    menu->UpdatePages();
}

void CRespawnMenu::OpenPage(uint32_t page) {
    if (!menu)
        return;
    const uint32_t current = GetLocalDashStyle();
    // The styles page was made with kDefaultFocusName as its focus name, so that name moves to the
    // item of the current style before the page is shown. If no item has that style, none carries
    // the name.
    for (int32_t i = 0; i < stylePanel->items->GetCount(); ++i) {
        CMenuItem* item = stylePanel->items->Get<CMenuItem>(i);
        std::snprintf(item->desc.name, sizeof item->desc.name, "%s",
                      item->desc.event.parameter == current ? kDefaultFocusName : "");
    }
    menu->ShowPage(page);
}

uint32_t CRespawnMenu::IsOpen() const { return menu ? menu->shown : 0; }

void CRespawnMenu::Confirm() {
    if (!IsOpen())
        return;
    choice = GetLocalDashStyle();
    const CMenuPage* styles = menu->FindPage(kRespawnPageStyles);
    // The page counts as open also while it is still moving in.
    const bool onStyles = styles && (styles->openDepth > 0 || (styles->transition && styles->targetDepth > 0));
    // The title line lies on the same page with parameter 0, which would pass for style 0, so only
    // items of stylePanel count.
    if (onStyles)
        if (const CMenuItem* item = menu->ItemUnderCursor(); item && item->panel == stylePanel)
            choice = item->desc.event.parameter;
    sendFlag = 1;
    menu->CloseAll(false);
}

void CRespawnMenu::Update(float fade) {
    if (!menu)
        return;
    // The repeat goes out before this frame's choices are handled. A choice queued on frame N
    // leaves its copy in pending, and this sends it on frame N + 1; done last, both would go out
    // on the same frame.
    if (pending) {
        Queue(*pending);
        delete pending;
        pending = nullptr;
    }
    uint32_t confirm = 0;
    const bool guiMenuOpen = g_GuiManager && g_GuiManager->IsMenuOpen();
    // An open GUI menu takes the keys away, yet the menu is still updated below and its events are
    // still read.
    if (!guiMenuOpen && IsOpen()) {
        for (uint32_t direction = 0; direction < kMenuDirections; ++direction)
            if (IsMenuDirectionPressed(int32_t(direction))) {
                menu->HandleButton(direction);
                // One direction a frame: with several pressed, the lowest number wins.
                break;
            }
        confirm = IsMenuConfirmPressed(true) ? 1 : 0;
    }
    UpdateMenu(*menu, confirm);
    if (sendFlag) {
        QueueRespawnChoice(int32_t(LocalId()), choice);
        sendFlag = 0;
    } else {
        MenuEvent event;
        // Events with another action code are taken off the queue and dropped.
        while (menu->PopEvent(event))
            if (event.actionCode == kRespawnChoiceEvent)
                QueueRespawnChoice(int32_t(LocalId()), event.parameter);
    }
    UpdateHighlight(fade);
}

void CRespawnMenu::UpdateHighlight(float fade) {
    if (!highlight)
        return;
    const CMenuPanel* panel = titlePanel ? titlePanel : stylePanel;
    if (fade == 0.0f || !menu->GetTopPage() || !panel) {
        highlight->visible = 0;
        return;
    }
    const float panelWidth = panel->desc.size.x;
    const float panelHeight = panel->desc.size.y;
    const float width = std::fmax(0.0f, (panelWidth - kHighlightInset) * fade);
    // The bar grows from the panel's left edge as the fade rises.
    highlight->position = {panel->desc.position.x - (0.5f * (panelWidth - width) - kHighlightInset / 2.0f),
                           panel->desc.position.y + panelHeight / 2.0f + kHighlightGap, 0.0f};
    highlight->scale = {width, kHighlightHeight, 1.0f};
    // Falls from nearly 0.85 for a short bar to 0.15 at full width.
    highlight->alpha = (1.0f - fade) * 0.7f + 0.15f;
    highlight->visible = 1;
}

// Also run by Build and the destructor, so it must work on an empty menu. A repeat still waiting
// in pending is discarded unsent.
void CRespawnMenu::Destroy() {
    delete menu;
    menu = nullptr;
    stylePanel = titlePanel = nullptr;
    delete background;
    background = nullptr;
    delete highlight;
    highlight = nullptr;
    delete pending;
    pending = nullptr;
    sendFlag = 0;
}

void CRespawnMenu::QueueRespawnChoice(int32_t playerId, uint32_t value) {
    // Resolved before the action is made, so the copy in pending carries the same style even if
    // the record changes by the next frame.
    if (value == kRespawnCurrentStyle)
        value = GetLocalDashStyle();
    const CQueuedAction action{kActionButton, kButtonCommand, int32_t(value), uint32_t(playerId), 0, 0};
    // A copy already waiting is kept; overwriting the pointer would leak it.
    if (IsMultiplayerGame() && !pending)
        pending = new CQueuedAction(action);
    Queue(action);
}
