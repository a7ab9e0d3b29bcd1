#pragma once
#include <cstdint>
#include <vector>

#include "files/option_texts.h"

class CMenu;
class CMenuItem;
class CMenuPanel;

// The page ids and action codes with which an owner (the main menu or the GUI
// manager) has the options pages built into its own menu, and the items the
// builder hands back. Page ids of the controls, sensitivity, dead-zone and
// resolution pages are the same in every menu (engine/gui/menu.h).
struct OptionsPageIds {
    uint32_t backPage;          // where "Back" of the options page leads
    uint32_t optionsPage;
    int32_t backAction;
    uint32_t videoPage;         // the quality picker is videoPage + 1
    uint32_t videoShown;        // 0: "Video" disabled and no video pages
    int32_t qualityAction;
    uint32_t soundPage;         // the volume pickers are soundPage + 1 .. + 3
    int32_t firstVolumeAction;  // master; music + 1, effects + 2
    uint32_t helpPage;
    int32_t markUnreadAction;
    int32_t helpToggleAction;
    uint32_t controlsPage;      // the warning pages are controlsPage + 1 .. + 4
    int32_t controlsAction;
    int32_t creditsAction;
    uint32_t creditsPage;       // 0: no "Credits" row
    // Out.
    CMenuItem* volumeItems[kVolumeRows];
    CMenuItem* qualityItem;     // null without video pages
    CMenuItem* markUnreadItem;
    CMenuItem* helpToggleItem;
};

// Builds every options page into the menu once.
void BuildOptionsPages(CMenu& menu, OptionsPageIds& ids);

// One display size the resolution page offers.
struct DisplaySize {
    uint32_t width;
    uint32_t height;
};
// What the resolution page is built from: the renderer's full-screen modes
// in its order and the desktop's size.
struct DisplayChoices {
    std::vector<DisplaySize> modes;
    DisplaySize desktop;
};
// The renderer's; empty without one.
DisplayChoices GetDisplayChoices();
// Adds "Resolution" to the panel and, when enabled, builds page -99 from the
// choices and "settings.bin"; "Back" there leads to the panel's page.
void BuildResolutionPage(CMenuPanel* panel, uint32_t enabled, const DisplayChoices& choices);
void BuildResolutionPage(CMenuPanel* panel, uint32_t enabled);
