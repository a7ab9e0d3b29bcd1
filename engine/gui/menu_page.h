#pragma once
#include <cstdint>

#include "engine/gui/menu_style.h"

class CMenu;
class CMenuItem;
class CMenuPanel;
class NX_CPtrArray;

constexpr int32_t kMenuNameLength = 32;  // bytes of item names, terminator included

// What a screen builds a page from; zeroed and filled field by field.
struct MenuPageDesc {
    uint32_t id = 0;                        // 1: the screen's main page
    uint32_t kind = 0;                      // the screen's own sort of page (0 none); not read by the menus
    MenuStyleBlock style;                   // its fadeFrames is the page's fade length
    char firstFocusName[kMenuNameLength] = {};  // item focused first when the page opens; "" none
    char backName[kMenuNameLength] = {};        // item the back input presses; "" none
};

// One page of a menu: panels that open and close together with a fade.
// Closed: open depth 0, fade 0; opening: in transition towards its target
// depth; open: open depth above 0, fade 1; closing: in transition towards 0.
class CMenuPage {
public:
    // Copies the descriptor and takes the menu's style when it has none of its own.
    CMenuPage(const MenuPageDesc& desc, CMenu* menu);
    // Deletes its panels with their items.
    ~CMenuPage();
    CMenuPage(const CMenuPage&) = delete;
    CMenuPage& operator=(const CMenuPage&) = delete;

    // Appends a panel made with this page as its owner; the page owns it.
    void AddPanel(CMenuPanel* panel);
    void DeletePanels();
    // Takes the menu's style (when it has none of its own) and updates every panel.
    void Update();

    // Raises the menu's depth and starts fading in; nothing when open or opening.
    void Open();
    // Ends every edit and capture mode of the menu, lowers the menu's depth,
    // starts fading out and moves the pages above down one layer; nothing
    // when closed or closing.
    void Close();
    // Once a frame: the start delay, the fade, then every panel's input.
    void Tick();
    // One step of the fade; true when it has arrived (1.0 opening, 0.0 closing).
    bool StepFade(bool opening);
    void Show();
    void Hide();
    // Moves the cursor to the remembered item, else the first-focus item, else
    // the first enabled item that is not a text line; not while the cursor is locked.
    void FocusFirstItem();
    // Gives every page that a sub-page or choice item here leads to that item as its opener.
    void LinkSubPages();

    // The layer it stands on: its target depth while in transition, else its open depth.
    int32_t Layer() const { return transition ? targetDepth : openDepth; }

    // First and in one line: what the menus' tick reads of every page each frame.
    alignas(64) NX_CPtrArray* panels;  // CMenuPanel, owned (grow step 4)
    CMenu* menu;                    // owner
    CMenuItem* opener = nullptr;    // the item that opened it as a sub-page; null otherwise
    uint32_t transition = 0;        // 1 while fading in or out
    float fade = 0.0f;              // 0.0 hidden .. 1.0 shown
    int32_t targetDepth = 0;        // the depth it is opening to; 0 while closing
    int32_t openDepth = 0;          // 0 closed; otherwise its layer
    int32_t startDelay = 0;         // frames before it reacts after an open or close request
    MenuPageDesc desc;
    char rememberedName[kMenuNameLength] = {};  // page link that last left it with its remember flag; "" none
};
