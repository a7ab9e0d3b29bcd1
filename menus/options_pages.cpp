#include "menus/options_pages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/renderer.h"
#include "menus/gui_manager.h"

namespace {

constexpr float kListWidth = 525.0f;
constexpr float kRowHeight = 120.0f;
constexpr float kPickRowHeight = 60.0f;
constexpr float kPickTextSize = 30.0f;
constexpr int32_t kResolutionRowsShown = 10;
constexpr DisplaySize kWindowSizes[] = {{800, 600}, {1024, 768}, {1280, 720}, {1280, 768}, {1600, 900}};

void BuildVideoPages(CMenu& menu, OptionsPageIds& ids) {
    CMenuPage* video = AddMenuPage(menu, ids.videoPage, "SE Resolution", "GR Back");
    CMenuPanel* panel = AddMenuPanel(video, {0.0f, 0.0f, 0.0f}, {kListWidth, 3 * kRowHeight, 0.0f}, 1, 3, "GR Back", "",
                                     "SE Resolution", "");
    BuildResolutionPage(panel, 1);
    ids.qualityItem =
        AddMenuItem(panel, "Graphics Quality", kItemPageLink, ids.videoPage + 1, 0, 0, "GR Graphics Quality", 1);
    AddMenuItem(panel, "Back", kItemPageLink, ids.optionsPage, 0, 0, "GR Back", 0);

    LoadSettings(g_Settings);
    char first[kMenuNameLength];
    std::snprintf(first, sizeof first, "GQ Q%u", unsigned(g_Settings.qualityLevel));
    CMenuPage* quality = AddMenuPage(menu, ids.videoPage + 1, first, "GQ Back", kPickTextSize);
    CMenuPanel* picks = AddMenuPanel(quality, {0.0f, 0.0f, 0.0f}, {kListWidth, 3 * kPickRowHeight, 0.0f}, 1, 3,
                                     "GQ Back", "GQ Back", "GQ Q0", "GQ Back");
    const char* names[] = {"Low Quality", "High Quality"};
    for (uint32_t q = 0; q < 2; ++q) {
        char name[kMenuNameLength];
        std::snprintf(name, sizeof name, "GQ Q%u", unsigned(q));
        AddMenuItem(picks, names[q], kItemPageLink, ids.videoPage, ids.qualityAction, q, name, 0);
    }
    AddMenuItem(picks, "Back", kItemPageLink, ids.videoPage, 0, 0, "GQ Back", 0);
}

void BuildSoundPages(CMenu& menu, OptionsPageIds& ids) {
    CMenuPage* sound = AddMenuPage(menu, ids.soundPage, "SE SD Master", "SE SD Back");
    CMenuPanel* panel = AddMenuPanel(sound, {0.0f, 0.0f, 0.0f}, {kListWidth, 4 * kRowHeight, 0.0f}, 1, 4, "SE SD Back",
                                     "", "SE SD Master", "");
    const char* rows[kVolumeRows][2] = {
        {"Master Volume", "SE SD Master"}, {"Music Volume", "SE SD Music"}, {"Effects Volume", "SE SD Sound"}};
    for (uint32_t k = 0; k < kVolumeRows; ++k)
        ids.volumeItems[k] = AddMenuItem(panel, rows[k][0], kItemPageLink, ids.soundPage + k + 1, 0, 0, rows[k][1], 1);
    AddMenuItem(panel, "Back", kItemPageLink, ids.optionsPage, 0, 0, "SE SD Back", 0);

    for (uint32_t k = 0; k < kVolumeRows; ++k) {
        char first[kMenuNameLength], back[kMenuNameLength], mute[kMenuNameLength];
        std::snprintf(first, sizeof first, "Volume Default%u", unsigned(k));
        std::snprintf(back, sizeof back, "Volume Back%u", unsigned(k));
        std::snprintf(mute, sizeof mute, "Volume Mute%u", unsigned(k));
        CMenuPage* picker = AddMenuPage(menu, ids.soundPage + k + 1, first, back, kPickTextSize);
        const int32_t rowsShown = kVolumeSteps + 1;
        CMenuPanel* steps =
            AddMenuPanel(picker, {0.0f, 0.0f, 0.0f}, {kListWidth, float(rowsShown) * kPickRowHeight, 0.0f}, 1,
                         uint32_t(rowsShown), back, back, mute, back);
        for (int32_t step = 0; step < kVolumeSteps; ++step) {
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", int(step * 10));
            AddMenuItem(steps, text, kItemPageLink, ids.soundPage, ids.firstVolumeAction + int32_t(k), uint32_t(step),
                        step == 0 ? mute : "", 0);
        }
        AddMenuItem(steps, "Back", kItemPageLink, ids.soundPage, 0, 0, back, 0);
    }
    BuildAudioOptionTexts(ids.volumeItems);
}

void BuildHelpTextsPage(CMenu& menu, OptionsPageIds& ids) {
    CMenuPage* page = AddMenuPage(menu, ids.helpPage, "SE TT Hide All", "SE TT Back");
    CMenuPanel* panel = AddMenuPanel(page, {0.0f, 0.0f, 0.0f}, {kListWidth, 3 * kRowHeight, 0.0f}, 1, 3, "SE TT Back",
                                     "", "SE TT Hide All", "");
    const uint32_t off = g_GuiManager ? g_GuiManager->helpTextsOff : 0;
    ids.helpToggleItem = AddMenuItem(panel, "", kItemButton, 0, ids.helpToggleAction, off ? 0 : 1, "SE TT Hide All", 0);
    SetHelpTextsLabel(ids.helpToggleItem, off);
    bool anyTopic = false;
    if (g_GuiManager)
        for (uint32_t t = 0; t < kHelpTopics; ++t)
            anyTopic = anyTopic || g_GuiManager->helpSeen[t] || g_GuiManager->helpShown[t];
    ids.markUnreadItem =
        AddMenuItem(panel, "Mark All Unread", kItemButton, 0, ids.markUnreadAction, 0, "SE TT Reset", 0);
    ids.markUnreadItem->desc.disabled = anyTopic ? 0 : 1;
    AddMenuItem(panel, "Back", kItemPageLink, ids.optionsPage, 0, 0, "SE TT Back", 0);
}

void BuildControlsPage(CMenu& menu, const OptionsPageIds& ids) {
    CMenuPage* page = AddMenuPage(menu, ids.controlsPage, "SE Gamepad", "SE Controls Back");
    CMenuPanel* panel = AddMenuPanel(page, {0.0f, 0.0f, 0.0f}, {kListWidth, 4 * kRowHeight, 0.0f}, 1, 4,
                                     "SE Controls Back", "", "SE Gamepad", "");
    menu.BuildControlsPages(ids.controlsPage, panel, kPickTextSize);
    AddMenuItem(panel, "Back", kItemPageLink, ids.optionsPage, 0, 0, "SE Controls Back", 0);
    menu.RefreshControlsTexts();
}

}  // namespace

void BuildOptionsPages(CMenu& menu, OptionsPageIds& ids) {
    for (CMenuItem*& item : ids.volumeItems)
        item = nullptr;
    ids.qualityItem = ids.markUnreadItem = ids.helpToggleItem = nullptr;

    const uint32_t rows = ids.creditsPage ? 6 : 5;
    CMenuPage* options = AddMenuPage(menu, ids.optionsPage, ids.videoShown ? "SE Graphics" : "SE Sound", "SE Back");
    CMenuPanel* panel = AddMenuPanel(options, {0.0f, 0.0f, 0.0f}, {kListWidth, float(rows) * kRowHeight, 0.0f}, 1, rows,
                                     "SE Back", "", ids.videoShown ? "SE Graphics" : "SE Sound", "");
    CMenuItem* video = AddMenuItem(panel, "Video", kItemPageLink, ids.videoPage, 0, 0, "SE Graphics", 1);
    video->desc.disabled = ids.videoShown ? 0 : 1;
    AddMenuItem(panel, "Audio", kItemPageLink, ids.soundPage, 0, 0, "SE Sound", 1);
    AddMenuItem(panel, "Controls", kItemPageLink, ids.controlsPage, ids.controlsAction, 0, "SE Controls", 1);
    AddMenuItem(panel, "Help Texts", kItemPageLink, ids.helpPage, 0, 0, "SE Tooltips", 1);
    if (ids.creditsPage)
        AddMenuItem(panel, "Credits", kItemPageLink, ids.creditsPage, ids.creditsAction, 0, "SE Credits", 1);
    AddMenuItem(panel, "Back", kItemPageLink, ids.backPage, ids.backAction, 0, "SE Back", 0);

    if (ids.videoShown)
        BuildVideoPages(menu, ids);
    BuildSoundPages(menu, ids);
    BuildHelpTextsPage(menu, ids);
    BuildControlsPage(menu, ids);
}

DisplayChoices GetDisplayChoices() {
    DisplayChoices choices{{}, {0, 0}};
    const CRenderer* renderer = GetRenderer();
    if (!renderer)
        return choices;
    for (uint32_t i = 0; i < renderer->displayModeCount && i < uint32_t(kMaxDisplayModes); ++i)
        choices.modes.push_back({renderer->displayModes[i].width, renderer->displayModes[i].height});
    choices.desktop = {renderer->desktopWidth, renderer->desktopHeight};
    return choices;
}

void BuildResolutionPage(CMenuPanel* panel, uint32_t enabled) {
    BuildResolutionPage(panel, enabled, GetDisplayChoices());
}

void BuildResolutionPage(CMenuPanel* panel, uint32_t enabled, const DisplayChoices& choices) {
    if (!panel)
        return;
    CMenuItem* resolution =
        AddMenuItem(panel, "Resolution", kItemPageLink, kPageResolution, kEventResolutionPage, 0, "SE Resolution", 1);
    resolution->desc.disabled = enabled ? 0 : 1;
    if (!enabled)
        return;
    CMenu& menu = *panel->page->menu;
    const uint32_t backTarget = panel->page->desc.id;
    LoadSettings(g_Settings);

    struct Choice {
        char text[64];
        DisplaySize size;
        uint32_t mode;
    };
    std::vector<Choice> list;
    for (const DisplaySize& mode : choices.modes) {
        Choice choice{{}, mode, 0};
        std::snprintf(choice.text, sizeof choice.text, "%u x %u", unsigned(mode.width), unsigned(mode.height));
        list.push_back(choice);
    }
    for (const DisplaySize& window : kWindowSizes)
        if (choices.desktop.width > window.width && choices.desktop.height > window.height) {
            Choice choice{{}, window, 1};
            std::snprintf(choice.text, sizeof choice.text, "Window %u x %u", unsigned(window.width),
                          unsigned(window.height));
            list.push_back(choice);
        }
    Choice maximised{"Maximized Window", choices.desktop, 2};
    list.push_back(maximised);

    CMenuPage* page = AddMenuPage(menu, kPageResolution, "SE RES Default", "SE RES Back", kPickTextSize);
    const int32_t count = int32_t(list.size());
    const int32_t rows = count < kResolutionRowsShown ? count : kResolutionRowsShown;
    const float height = float(rows) * kPickRowHeight;
    CMenuPanel* listPanel = AddMenuPanel(page, {0.0f, 30.0f, 0.0f}, {kListWidth, height, 0.0f}, 1, uint32_t(rows),
                                         "SE RES Back", "SE RES Back", "SE RES Back", "SE RES Back");
    CMenuItem* first = nullptr;
    CMenuItem* last = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const Choice& choice = list[size_t(i)];
        const char* name = i == 0 && choice.mode == 0 ? "SE RES First" : i == count - 1 ? "SE RES Last" : "";
        CMenuItem* item = AddMenuItem(listPanel, choice.text, kItemButton, 0, kEventResolution, 0, name, 0);
        item->desc.event.words[0] = choice.size.width;
        item->desc.event.words[1] = choice.size.height;
        item->desc.event.words[2] = choice.mode;
        if (choice.size.width == g_Settings.displayWidth && choice.size.height == g_Settings.displayHeight &&
            choice.mode == g_Settings.displayMode) {
            std::snprintf(item->desc.name, sizeof item->desc.name, "%s", "SE RES Default");
            item->desc.selected = 1;
            // A window's size goes on a line of its own under "Resolution:".
            std::string label = choice.text;
            if (label.find("Window") != std::string::npos && label.find("Maximized") == std::string::npos)
                label.replace(label.find("Window"), 6, "Window\n");
            std::snprintf(resolution->desc.text, sizeof resolution->desc.text, "Resolution: %s", label.c_str());
        }
        if (!first)
            first = item;
        last = item;
    }
    CMenuPanel* backPanel =
        AddMenuPanel(page, {0.0f, 30.0f - (height + kPickRowHeight) / 2.0f, 0.0f}, {kListWidth, kPickRowHeight, 0.0f},
                     1, 1, last ? last->desc.name : "", "None", first ? first->desc.name : "", "None");
    AddMenuItem(backPanel, "Back", kItemPageLink, backTarget, 0, 0, "SE RES Back", 0);
}
