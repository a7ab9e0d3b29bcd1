/*
 * Shows one help topic at a time in a dialog and keeps track of which topics the player has met.
 * ShowHelpText pauses the game state, fills and places the dialog and records the topic; a
 * button's event later reaches CloseHelpText, which closes the dialog and stores the answer. Two
 * flags are kept per topic: helpSeen, confirmed with OK and saved to a file, and helpShown, held
 * in memory only. Changes to the flags are followed by RefreshHelpTextLabels, which brings the
 * menu entries in line.
 */
#include "menus/gui_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "files/folder_tree.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"

namespace {

constexpr float kHelpLineSpacing = 1.3f;
constexpr float kOverlayBehind = 10.0f;  // draw-order units between the dim overlay and the dialog
constexpr float kAboveMainMenu = 20.0f;  // past the top page's panel, items and a few lines of labels

IGamestate* ActiveState() { return g_Game ? g_Game->currentState : nullptr; }

// Rebuilds only on a change and only an item already built; a null item is ignored.
void SetDisabled(CMenuItem* item, uint32_t disabled) {
    if (!item || item->desc.disabled == disabled)
        return;
    item->desc.disabled = disabled;
    if (item->built)
        item->Rebuild();
}

}  // namespace

uint32_t CGuiManager::ShowHelpText(uint32_t topic, uint32_t markShown, uint32_t variant, const char* label) {
    // The topic's range is tested before it indexes the flags. The result is the off switch in
    // each case, so a caller cannot tell from it whether the dialog opened.
    if (helpTextsOff || shownTopic != kNoHelpTopic || topic >= kHelpTopics || menu->shown || helpSeen[topic] ||
        helpShown[topic])
        return helpTextsOff;
    if (IGamestate* state = ActiveState())
        state->Pause();

    std::string title, text;
    FormHelpTopic(topic, variant, label, title, text);
    // Written through "%s", so a percent sign in a text stays a plain character; a text too long
    // for the field is cut.
    std::snprintf(helpPanel->desc.header, sizeof helpPanel->desc.header, "%s", title.c_str());
    std::snprintf(helpTextItem->desc.text, sizeof helpTextItem->desc.text, "%s", text.c_str());

    // The text's wrapped height decides the panel's; panel and buttons are centred together.
    const MenuStyleBlock& style = helpTextItem->desc.style;
    helpTextItem->size.x = kHelpDialogWidth;
    const float lines = float(helpTextItem->MeasureTextLines(text.c_str(), style.textSize));
    float height = lines * style.textSize * kHelpLineSpacing + style.verticalMargin;
    if (!title.empty())
        height += helpPanel->desc.style.headerHeight > 0.0f ? helpPanel->desc.style.headerHeight : kDefaultHeaderHeight;
    const float buttons = kHelpButtonHeight;
    helpPanel->desc.size = {kHelpDialogWidth, height, 0.0f};
    // With height 300 and buttons 60 the panel's centre lies at 180 - 150 = 30 and the buttons' at
    // 30 - 180 = -150: together they span 180 to -180.
    helpPanel->desc.position = {0.0f, (height + buttons) / 2.0f - height / 2.0f, 0.0f};

    helpButtonPanel->DeleteItems();
    const char* const captions[2] = {"Remind Me Later", "OK"};
    const char* const names[2] = {"ESC TT Cancel", "ESC TT Ok"};
    for (uint32_t i = 0; i < 2; ++i) {
        // The index becomes the event's parameter, by which CloseHelpText tells OK (1) from the
        // reminder (0).
        CMenuItem* button = AddMenuItem(helpButtonPanel, captions[i], kItemCloseButton, 0, kGuiActionHelpButton, i, names[i]);
        button->desc.event.words[kHelpCloseWord] = 1;
        button->desc.event.words[kHelpTopicWord] = topic;
        // Disabled until buttonDelay has run out in Update, so a press meant for the game does not
        // close the dialog at once.
        button->desc.disabled = 1;
    }
    helpButtonPanel->desc.size = {kHelpDialogWidth, buttons, 0.0f};
    helpButtonPanel->desc.position = {0.0f, helpPanel->desc.position.y - (height + buttons) / 2.0f, 0.0f};
    helpPanel->Update();
    helpButtonPanel->Update();

    menu->ShowPage(kGuiPageHelp);
    // Over the main menu's open pages, however deep, so no page of it draws over the dialog.
    if (g_MainMenu && g_MainMenu->rootMenu) {
        const CMenu& pages = *g_MainMenu->rootMenu;
        // Each open page adds 10 units: at depth 2 the dialog goes (10 + 50) * 2 + 20 = 140 above
        // the main menu's base.
        const float top = float(pages.desc.baseDrawOrder + (pages.openDepth * 5 + 50) * 2) + kAboveMainMenu;
        if (top > helpPanel->drawOrder) {
            helpPanel->SetDrawOrder(top);
            helpButtonPanel->SetDrawOrder(top);
        }
    }
    // Without the mark, a topic closed with the reminder may appear again in the same session.
    if (markShown)
        helpShown[topic] = 1;
    shownTopic = topic;
    // Taken after the possible raise above, so the overlay stays just behind the dialog.
    dimOverlay->layer = helpPanel->drawOrder - kOverlayBehind;
    buttonDelay = kHelpButtonDelay;
    if (CMenuTrace* trace = GetMenuTrace())
        trace->ListLine(int32_t(kGuiPageHelp), title.empty() ? "(topic " + std::to_string(topic) + ")" : title);
    return helpTextsOff;
}

void CGuiManager::CloseHelpText(const MenuEvent& event) {
    // CloseMenu also resumes the state that ShowHelpText paused.
    if (event.words[kHelpCloseWord])
        CloseMenu(0, 1);
    const uint32_t topic = event.words[kHelpTopicWord];
    // Only OK marks the topic as seen and saves; the reminder leaves the file as it is.
    if (event.parameter == 1 && topic < kHelpTopics) {
        helpSeen[topic] = 1;
        SaveHelpTextFlags();
    }
    shownTopic = kNoHelpTopic;
    RefreshHelpTextLabels();
    if (IGamestate* state = ActiveState())
        state->RestoreFocus();
}

uint32_t CGuiManager::WasHelpTextShown(uint32_t topic) const {
    return topic < kHelpTopics && (helpSeen[topic] || helpShown[topic]) ? 1u : 0u;
}

uint32_t CGuiManager::CountShownHelpTexts(uint32_t mode) const {
    uint32_t count = 0;
    // Mode 1 counts topics, other modes count flags: a topic with both flags at 1 adds one or two.
    for (uint32_t t = 0; t < kHelpTopics; ++t)
        count += mode == 1 ? WasHelpTextShown(t) : uint32_t(helpSeen[t]) + helpShown[t];
    return count;
}

void CGuiManager::SetHelpTextsOff(uint32_t off) {
    helpTextsOff = off ? 1 : 0;
    SaveHelpTextFlags();
    RefreshHelpTextLabels();
}

void CGuiManager::MarkAllHelpTextsUnread() {
    std::memset(helpSeen, 0, sizeof helpSeen);
    std::memset(helpShown, 0, sizeof helpShown);
    SaveHelpTextFlags();
    RefreshHelpTextLabels();
}

void CGuiManager::SaveHelpTextFlags() {
    HelpTextFlags flags;
    flags.off = helpTextsOff;
    // Only the seen flags are saved; helpShown starts empty in the next session.
    std::memcpy(flags.seen, helpSeen, sizeof flags.seen);
    WriteHelpTextFlags(HelpTextsFilePath(), flags, helpFileDamaged);
}

void CGuiManager::LoadHelpTextFlags() {
    HelpTextFlags flags;
    // Filled with the present values first, so a field the reader leaves alone keeps its value.
    flags.off = helpTextsOff;
    std::memcpy(flags.seen, helpSeen, sizeof flags.seen);
    helpFileDamaged = ReadHelpTextFlags(HelpTextsFilePath(), flags);
    helpTextsOff = flags.off;
    std::memcpy(helpSeen, flags.seen, sizeof helpSeen);
}

void CGuiManager::RefreshHelpTextLabels() {
    // Mode 1 gives 0 only when no topic carries a flag; then there is nothing to mark unread and
    // the entry is disabled.
    const uint32_t count = CountShownHelpTexts(1);
    SetDisabled(markUnreadItem, count == 0 ? 1 : 0);
    SetHelpTextsLabel(helpToggleItem, helpTextsOff);
    // The parameter is the value the next press hands to SetHelpTextsOff: 0 while the texts are
    // off, 1 while they are on.
    if (helpToggleItem)
        helpToggleItem->desc.event.parameter = helpTextsOff ? 0 : 1;
    if (g_MainMenu)
        g_MainMenu->UpdateHelpTextItems(helpTextsOff, count);
}
