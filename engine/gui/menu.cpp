/*
 * Runs a menu of pages, which hold panels, which hold items. UpdateMenu drives one frame: it
 * clears the old events, ticks the pages, carries out a pending back action and then handles the
 * settings events. Pages are stacked by depth, and the one whose openDepth equals the menu's is
 * the top page, the one that cursor and direction input act on. Events queued during an update
 * stay readable through PopEvent until the next update clears them.
 */
#include "engine/gui/menu.h"

#include <cmath>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"

namespace {

// Calls f(item) for every item of the page, panel by panel, in list order,
// until f answers true; answers that item or null.
template <typename F>
CMenuItem* FindOnPage(const CMenuPage& page, F&& f) {
    for (int32_t p = 0; p < page.panels->GetCount(); ++p) {
        const CMenuPanel& panel = *page.panels->Get<CMenuPanel>(p);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
            CMenuItem* item = panel.items->Get<CMenuItem>(i);
            if (f(*item))
                return item;
        }
    }
    return nullptr;
}

template <typename F>
CMenuItem* FindInMenu(const CMenu& menu, F&& f) {
    for (int32_t p = 0; p < menu.pages->GetCount(); ++p)
        if (CMenuItem* found = FindOnPage(*menu.pages->Get<CMenuPage>(p), f))
            return found;
    return nullptr;
}

}  // namespace

// A cursor passed in the descriptor is used in place and not deleted by the menu, so it must
// outlive it; otherwise the menu uses its own.
CMenu::CMenu(const MenuDesc& menuDesc)
    : pages(new NX_CPtrArray(8)), events(new NX_CPtrArray(8)), desc(menuDesc),
      cursor(menuDesc.cursor ? menuDesc.cursor : &ownCursor) {}

// The arrays hold bare pointers, so the elements are deleted before the arrays. Pages handed to
// AddPage belong to the menu from then on.
CMenu::~CMenu() {
    ClearEvents();
    for (int32_t i = 0; i < pages->GetCount(); ++i)
        delete pages->Get<CMenuPage>(i);
    delete pages;
    delete events;
}

void CMenu::AddPage(CMenuPage* page) {
    if (page)
        pages->Add(page);
}

void CMenu::UpdatePages() {
    for (int32_t i = 0; i < pages->GetCount(); ++i)
        pages->Get<CMenuPage>(i)->Update();
}

CMenuPage* CMenu::FindPage(uint32_t id) const {
    for (int32_t i = 0; i < pages->GetCount(); ++i) {
        CMenuPage* page = pages->Get<CMenuPage>(i);
        if (page->desc.id == id)
            return page;
    }
    return nullptr;
}

// Compares at most kMenuNameLength characters. An empty name finds nothing, so an unset name never
// matches an unnamed item.
CMenuItem* CMenu::FindItemByName(const char* name) const {
    if (!name || name[0] == 0)
        return nullptr;
    return FindInMenu(*this, [name](const CMenuItem& item) {
        return std::strncmp(item.desc.name, name, kMenuNameLength) == 0;
    });
}

// Depth 0 means closed, so with the menu's depth at 0 there is no top page.
CMenuPage* CMenu::GetTopPage() const {
    for (int32_t i = 0; i < pages->GetCount(); ++i) {
        CMenuPage* page = pages->Get<CMenuPage>(i);
        if (page->openDepth > 0 && page->openDepth == openDepth)
            return page;
    }
    return nullptr;
}

// Pages below the top one are not searched. Where items overlap, the first in list order that
// passes all three tests wins.
CMenuItem* CMenu::ItemUnderCursor() const {
    const CMenuPage* top = GetTopPage();
    if (!top)
        return nullptr;
    const MenuCursor& at = Cursor();
    return FindOnPage(*top, [&at](const CMenuItem& item) {
        return item.Contains(at.x, at.y, 1.0f) && item.panel->ShowsRow(item.row) && !item.CoveredAt(at.x, at.y);
    });
}

// The usual cases, no edit or one known edit, are answered without walking the menu.
CMenuItem* CMenu::FindEditingItem() const {
    if (editingCount == 0)
        return nullptr;
    if (soleEditing)
        return soleEditing;
    // Two or more at once (a screen pressed a second field): the first in list order.
    return FindInMenu(*this, [](const CMenuItem& item) { return item.Editing(); });
}

// soleEditing is known only while the count has just risen to 1. If A starts, then B, it becomes
// null; when A ends the count is 1 but the pointer stays null, and FindEditingItem finds B by
// searching.
void CMenu::NoteEditStart(CMenuItem& item) {
    ++editingCount;
    soleEditing = editingCount == 1 ? &item : nullptr;
}

void CMenu::NoteEditEnd(const CMenuItem& item) {
    if (editingCount > 0)
        --editingCount;
    if (soleEditing == &item || editingCount == 0)
        soleEditing = nullptr;
}

// Closing comes first, or the page just opened would be closed again. An unknown id still closes
// the others and leaves the menu not shown.
void CMenu::ShowPage(uint32_t id) {
    CloseAll(false);
    CMenuPage* page = FindPage(id);
    if (page)
        page->Open();
    shown = page ? 1 : 0;
}

// Unlike ShowPage, this closes nothing, and an unknown id changes nothing. The opener is set
// first, so it is already in place when Open runs.
void CMenu::OpenPageFrom(uint32_t id, CMenuItem* opener) {
    CMenuPage* page = FindPage(id);
    if (!page)
        return;
    page->opener = opener;
    page->Open();
    shown = 1;
}

// The gentle way only asks each page to close and leaves the depths alone here. The immediate way
// sets fades, transitions and depths to their closed values itself, so no page is left halfway.
void CMenu::CloseAll(bool immediately) {
    shown = 0;
    if (!immediately) {
        for (int32_t i = 0; i < pages->GetCount(); ++i)
            pages->Get<CMenuPage>(i)->Close();
        return;
    }
    for (int32_t p = 0; p < pages->GetCount(); ++p) {
        CMenuPage& page = *pages->Get<CMenuPage>(p);
        for (int32_t q = 0; q < page.panels->GetCount(); ++q) {
            CMenuPanel& panel = *page.panels->Get<CMenuPanel>(q);
            for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
                CMenuItem& item = *panel.items->Get<CMenuItem>(i);
                if (item.Editing())
                    item.Press();
                item.Hide();
                item.alpha = 0.0f;
            }
            panel.SetFade(0.0f);
            panel.Hide();
        }
        page.fade = 0.0f;
        page.transition = 0;
        page.targetDepth = 0;
        page.openDepth = 0;
    }
    openDepth = 0;
}

void CMenu::MoveCursorToItem(CMenuItem* item) {
    if (!item)
        return;
    CMenuPanel& panel = *item->panel;
    // The row is scrolled into view before the position is read, so the cursor goes to where the
    // item stands after the new layout.
    const int32_t s = panel.ScrollShowing(item->row);
    if (s != panel.scrollIndex) {
        panel.scrollIndex = s;
        panel.UpdateScrollBar();
        panel.UpdateVisibleRows();
        panel.LayoutRows();
    }
    cursor->x = item->position.x;
    cursor->y = item->position.y;
}

// Tries three things in turn: the neighbour in the same panel, the panel's named target for that
// direction, then the nearest item on the top page. The test against kMenuLeft also keeps the
// index into focusTargets in range. Answers 1 when the cursor was moved.
uint32_t CMenu::HandleButton(uint32_t direction) {
    const CMenuPage* top = GetTopPage();
    if (!top || direction > kMenuLeft)
        return 0;
    if (CMenuItem* current = ItemUnderCursor()) {
        if (CMenuItem* next = current->panel->FindNeighbour(direction)) {
            MoveCursorToItem(next);
            return 1;
        }
        const char* target = current->panel->desc.focusTargets[direction];
        if (target[0] != 0) {
            CMenuItem* named = FindItemByName(target);
            // A target that is named but not found ends the search; the nearest item is not tried
            // instead.
            if (!named)
                return 0;
            MoveCursorToItem(named);
            return 1;
        }
    }
    // The nearest item on the asked side along the direction's axis.
    const MenuCursor& at = Cursor();
    const bool vertical = direction == kMenuUp || direction == kMenuDown;
    // The sign makes distances on the asked side positive. With the cursor at y 100 and items at
    // 140 and 90, up gives 40 and -10 and picks the first; down gives -40 and 10 and picks the
    // second.
    const float sign = direction == kMenuUp || direction == kMenuRight ? 1.0f : -1.0f;
    CMenuItem* best = nullptr;
    float bestDistance = 0.0f;
    FindOnPage(*top, [&](CMenuItem& item) {
        if (!item.Selectable())
            return false;
        const float d = (vertical ? item.position.y - at.y : item.position.x - at.x) * sign;
        if (d > 0.0f && (!best || d < bestDistance)) {
            best = &item;
            bestDistance = d;
        }
        // Answering false keeps FindOnPage going through every item, as the nearest is known only
        // at the end. On equal distances the earlier item stays.
        return false;
    });
    if (!best)
        return 0;
    MoveCursorToItem(best);
    return 1;
}

// The queue owns a heap copy, so the caller's event may go out of scope. If the array cannot take
// it, the copy is freed and the event is dropped.
void CMenu::QueueEvent(const MenuEvent& event) {
    MenuEvent* copy = new MenuEvent(event);
    if (!events->Add(copy))
        delete copy;
}

// Takes the newest event first, so a loop over PopEvent sees them in reverse order of queueing.
uint32_t CMenu::PopEvent(MenuEvent& out) {
    const int32_t count = events->GetCount();
    if (count == 0)
        return 0;
    MenuEvent* newest = events->Get<MenuEvent>(count - 1);
    out = *newest;
    delete newest;
    events->RemoveAt(count - 1);
    return 1;
}

void CMenu::ClearEvents() {
    for (int32_t i = 0; i < events->GetCount(); ++i)
        delete events->Get<MenuEvent>(i);
    events->RemoveAll();
}

// Call once per frame. The three fields are set before the pages tick, and busy is worked out from
// them afterwards.
uint32_t UpdateMenu(CMenu& menu, uint32_t confirm) {
    menu.confirm = confirm;
    menu.cursorOver = 0;
    menu.keyTaken = 0;
    // An event lives for one update: the screen reads it in the frame it came.
    menu.ClearEvents();

    // A pass of its own ahead of all ticks, so a delay set on a later page during one page's Tick
    // is not wiped in the same update.
    for (int32_t i = 0; i < menu.pages->GetCount(); ++i)
        menu.pages->Get<CMenuPage>(i)->startDelay = 0;
    bool anyOpen = false;
    for (int32_t i = 0; i < menu.pages->GetCount(); ++i) {
        CMenuPage& page = *menu.pages->Get<CMenuPage>(i);
        page.Tick();
        // A page still in transition counts as open, so the menu stays shown until its last page
        // has finished closing.
        if (page.openDepth > 0 || page.transition)
            anyOpen = true;
    }
    if (!anyOpen)
        menu.shown = 0;

    if (menu.pendingAction) {
        if (const CMenuPage* top = menu.GetTopPage())
            if (CMenuItem* back = menu.FindItemByName(top->desc.backName))
                back->Press();
        // Cleared even when there was no top page or back item, so an unanswered request does not
        // fire in a later frame.
        menu.pendingAction = 0;
    }
    // A click that landed on an item or a scroll part, or a hot key that
    // pressed an item, was this menu's: the screen beneath does not take it.
    menu.busy = (confirm && menu.cursorOver) || menu.keyTaken ? 1 : 0;
    // Comes after the ticks and the back press, so events they queued are already in the list.
    HandleSettingsEvents(menu);
    return menu.cursorOver;
}
