#pragma once
#include <cstdint>

#include "engine/gui/menu_event.h"
#include "engine/gui/menu_style.h"

class CMenuItem;
class CMenuPage;
class CMenuPanel;
class CRenderMesh;
class NX_CPtrArray;

// The part of a screen's cursor record that the menus read and move.
struct MenuCursor {
    float x = 0.0f;        // GUI units, growing to the right
    float y = 0.0f;        // GUI units, growing upward
    uint32_t locked = 0;   // 1: opening pages leaves the cursor where it is (the mouse drives it)
};

// Fixed page ids of the settings screens inside any menu, and the action
// codes that UpdateMenu carries out itself.
constexpr uint32_t kPageDeadZone = uint32_t(-94);
constexpr uint32_t kPageMouseSensitivity = uint32_t(-95);
constexpr uint32_t kPageKeyboardBindings = uint32_t(-96);
constexpr uint32_t kPagePadBindings = uint32_t(-97);
constexpr uint32_t kPageResolution = uint32_t(-99);
constexpr int32_t kEventResolutionPage = -99;
constexpr int32_t kEventResolution = -98;
constexpr int32_t kEventSensitivityPage = -97;
constexpr int32_t kEventSensitivity = -96;
constexpr int32_t kEventControlsRefresh = -95;
constexpr int32_t kEventBindingsCancel = -94;
constexpr int32_t kEventBindingsApply = -93;
constexpr int32_t kEventRebound = -92;
constexpr int32_t kEventDeadZoneRow = -91;
constexpr int32_t kEventDeadZone = -90;

// What the controls screens keep in the menu they were built into; per
// device, 0 keyboard and 1 pad.
struct MenuControlsScreens {
    CMenuPanel* bindingPanels[2] = {};
    CMenuPanel* bindingButtonPanels[2] = {};
    CMenuItem* applyItems[2] = {};
    CMenuItem* cancelItems[2] = {};
    uint32_t controlsPageId = 0;   // 0 while none was built
    int32_t pendingDeadZone = -1;  // percent chosen but not applied; -1 none
};

// What a screen builds a menu from; zeroed and filled field by field.
struct MenuDesc {
    MenuCursor* cursor = nullptr;       // the screen's, which it moves with the mouse; null: the menu keeps one of its own
    MenuStyleBlock style;               // given to pages without a style of their own
    int32_t baseDrawOrder = 0;          // the panels of a page at depth d draw at base + (d x 5 + 50) x 2
    const float* clickVolume = nullptr; // volume of item clicks, 0..1; null = 1.0
    CRenderMesh* const* icons = nullptr; // the screen's icon quads (unit size), indexed by an item's icon id
    uint32_t iconCount = 0;             // entries of icons; an id at or past it shows nothing
};

// The root of a GUI: pages of panels of items. Only the top page (the one
// opened last) reacts to input; an item in text-input or key-capture mode
// takes a depth of its own above every page, which freezes the pages until
// the mode ends. Activated items queue their events; the screen takes them
// with PopEvent after UpdateMenu, newest first.
class CMenu {
public:
    explicit CMenu(const MenuDesc& desc);
    // Deletes the queued events and every page with its panels and items.
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Appends a page made with this menu as its owner; the menu owns it.
    void AddPage(CMenuPage* page);
    // Every page takes the menu's style again and updates its panels; screens
    // call it after building or changing pages.
    void UpdatePages();

    // The first page with the id; null when none.
    CMenuPage* FindPage(uint32_t id) const;
    // The first item over all pages, panels and items in list order whose
    // name equals the text; null for an empty text.
    CMenuItem* FindItemByName(const char* name) const;
    // The page whose open depth is above 0 and equals the menu's; null when none.
    CMenuPage* GetTopPage() const;
    // The first item of the top page whose rectangle, 1 unit smaller on each
    // side, holds the cursor and whose row its panel shows; null when none.
    CMenuItem* ItemUnderCursor() const;
    // The first item in text-input or key-capture mode; null when none.
    CMenuItem* FindEditingItem() const;
    // Kept by the menu's items as they enter and leave text-input or
    // key-capture mode, or are deleted in it: the screens ask for the edited
    // item several times a frame, and a walk of every page each time was a
    // good part of the menus' tick.
    void NoteEditStart(CMenuItem& item);
    void NoteEditEnd(const CMenuItem& item);
    // Items of the menu in either mode.
    int32_t EditingCount() const { return editingCount; }

    // Closes every page with its fade and opens the page with the id; the
    // shown flag tells whether it exists.
    void ShowPage(uint32_t id);
    // Opens the page with the id on top of the open ones, with the opener.
    void OpenPageFrom(uint32_t id, CMenuItem* opener);
    // Closes every page: with their fades, or at once (modes ended, every
    // part hidden, depths 0). The shown flag becomes 0.
    void CloseAll(bool immediately);
    // Scrolls the item's panel so that the item's row shows and puts the
    // cursor on the item.
    void MoveCursorToItem(CMenuItem* item);
    // Moves the cursor to the next item in the direction (kMenuUp...); 1
    // when it moved.
    uint32_t HandleButton(uint32_t direction);

    // Appends a copy of the event.
    void QueueEvent(const MenuEvent& event);
    // Copies out and removes the newest event; 0 when the queue is empty.
    uint32_t PopEvent(MenuEvent& out);
    void ClearEvents();
    // The next menu update presses the top page's back item.
    void SetPendingAction() { pendingAction = 1; }

    MenuCursor& Cursor() { return *cursor; }
    const MenuCursor& Cursor() const { return *cursor; }
    // Volume of item clicks.
    float ClickVolume() const { return desc.clickVolume ? *desc.clickVolume : 1.0f; }

    // The controls screens (menu_controls.cpp). Adds "Gamepad", "Keyboard"
    // and the mouse-sensitivity row to the controls panel and builds the
    // sensitivity, pad, dead-zone and keyboard pages and the four warning
    // pages (controls page + 1 to + 4); those pages' text size is textSize.
    void BuildControlsPages(uint32_t controlsPageId, CMenuPanel* controlsPanel, float textSize);
    // Rewrites the controls pages' texts, names and marks from "settings.bin"
    // and the bindings, then where each device's "Apply" and "Cancel" lead.
    void RefreshControlsTexts();
    // Where "Apply" and "Cancel" of the device (0 keyboard, 1 pad) lead.
    void ShowBindingRow(uint32_t device);
    MenuControlsScreens controls;

    uint32_t pendingAction = 0;   // 1: the next menu update presses the top page's back item
    uint32_t screenWords[9] = {}; // the screen's own; zero at construction, not read by the menus
    NX_CPtrArray* pages;          // CMenuPage, owned (grow step 8)
    NX_CPtrArray* events;         // MenuEvent, owned (grow step 8), oldest first
    MenuDesc desc;
    uint32_t shown = 0;           // 1 while a page is shown
    uint32_t confirm = 0;         // 1: the confirm input was given this frame (set by UpdateMenu)
    int32_t openDepth = 0;        // open layers: each open page and each item in edit or capture mode
    uint32_t cursorOver = 0;      // an item or scroll part was under the cursor this frame
    uint32_t keyTaken = 0;        // a hot key activated an item this frame
    uint32_t busy = 0;            // 1: this update's click or hot key was the menu's (an item, a scroll part)
    int32_t focusIndex = -1;      // the screen's own; not read by the menus

private:
    MenuCursor* cursor;           // desc.cursor, or ownCursor when the screen gave none
    MenuCursor ownCursor;
    int32_t editingCount = 0;     // items in edit or capture mode
    CMenuItem* soleEditing = nullptr;  // the one item in a mode while it is alone in it; else null
};

// The per-frame step of a root menu, which every screen runs once a frame
// before it pops the menu's events: stores the confirm flag, clears the
// per-frame flags, drops last frame's events, ticks every page, keeps the
// shown flag true to the pages, carries out a pending back press and the
// settings screens' own events (HandleSettingsEvents). Answers whether the
// cursor was over an item or scroll part of this menu.
uint32_t UpdateMenu(CMenu& menu, uint32_t confirm);
// The settings screens' events of this update, from the oldest: resolution,
// mouse sensitivity, bindings and dead zone (menu_controls.cpp). Events that
// change a setting and end their work are removed; the others stay.
void HandleSettingsEvents(CMenu& menu);
