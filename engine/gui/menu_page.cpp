#include "engine/gui/menu_page.h"

#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"

namespace {

// Fades end exactly at 0 and 1 even when n steps of 1/n do not add up to 1.
constexpr float kFadeSnap = 1e-4f;

}  // namespace

CMenuPage::CMenuPage(const MenuPageDesc& pageDesc, CMenu* owner)
    : panels(new NX_CPtrArray(4)), menu(owner), desc(pageDesc) {
    desc.firstFocusName[kMenuNameLength - 1] = 0;
    desc.backName[kMenuNameLength - 1] = 0;
    if (menu)
        InheritStyle(desc.style, menu->desc.style);
}

CMenuPage::~CMenuPage() {
    DeletePanels();
    delete panels;
}

void CMenuPage::AddPanel(CMenuPanel* panel) {
    if (panel)
        panels->Add(panel);
}

void CMenuPage::DeletePanels() {
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        delete panels->Get<CMenuPanel>(i);
    panels->RemoveAll();
}

void CMenuPage::Update() {
    InheritStyle(desc.style, menu->desc.style);
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        panels->Get<CMenuPanel>(i)->Update();
}

void CMenuPage::Open() {
    if ((openDepth > 0 && !transition) || (transition && targetDepth > 0))
        return;
    menu->openDepth++;
    transition = 1;
    targetDepth = menu->openDepth;
    startDelay = 1;
    const float z = float(menu->desc.baseDrawOrder + (targetDepth * 5 + 50) * 2);
    for (int32_t i = 0; i < panels->GetCount(); ++i) {
        CMenuPanel* panel = panels->Get<CMenuPanel>(i);
        panel->ResetScroll();
        panel->SetDrawOrder(z);
    }
}

void CMenuPage::Close() {
    if ((openDepth == 0 && !transition) || (transition && targetDepth == 0))
        return;
    // Closing a page ends every edit and capture mode of the menu.
    for (int32_t p = 0; menu->EditingCount() > 0 && p < menu->pages->GetCount(); ++p) {
        CMenuPage& page = *menu->pages->Get<CMenuPage>(p);
        for (int32_t q = 0; q < page.panels->GetCount(); ++q) {
            CMenuPanel& panel = *page.panels->Get<CMenuPanel>(q);
            for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
                CMenuItem* item = panel.items->Get<CMenuItem>(i);
                if (item->Editing())
                    item->Press();
            }
        }
    }
    const int32_t freed = Layer();
    menu->openDepth--;
    transition = 1;
    targetDepth = 0;
    startDelay = 1;
    for (int32_t i = 0; i < menu->pages->GetCount(); ++i) {
        CMenuPage& page = *menu->pages->Get<CMenuPage>(i);
        if (&page == this || page.Layer() < freed || page.Layer() == 0)
            continue;
        if (page.transition)
            page.targetDepth--;
        else
            page.openDepth--;
    }
}

void CMenuPage::Tick() {
    if (startDelay > 0) {
        startDelay--;
        return;
    }
    if (transition) {
        const bool opening = targetDepth > 0;
        if (StepFade(opening)) {
            openDepth = targetDepth;
            transition = 0;
            if (opening)
                FocusFirstItem();
        }
    }
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        panels->Get<CMenuPanel>(i)->Tick();
}

bool CMenuPage::StepFade(bool opening) {
    const float step = 1.0f / float(desc.style.fadeFrames < 1 ? 1 : desc.style.fadeFrames);
    fade += opening ? step : -step;
    if (fade >= 1.0f - kFadeSnap)
        fade = 1.0f;
    if (fade <= kFadeSnap)
        fade = 0.0f;
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        panels->Get<CMenuPanel>(i)->SetFade(fade);
    return opening ? fade >= 1.0f : fade <= 0.0f;
}

void CMenuPage::Show() {
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        panels->Get<CMenuPanel>(i)->Show();
}

void CMenuPage::Hide() {
    for (int32_t i = 0; i < panels->GetCount(); ++i)
        panels->Get<CMenuPanel>(i)->Hide();
}

void CMenuPage::FocusFirstItem() {
    if (menu->Cursor().locked)
        return;
    CMenuItem* item = menu->FindItemByName(rememberedName);
    if (!item)
        item = menu->FindItemByName(desc.firstFocusName);
    for (int32_t p = 0; !item && p < panels->GetCount(); ++p) {
        const CMenuPanel& panel = *panels->Get<CMenuPanel>(p);
        for (int32_t i = 0; !item && i < panel.items->GetCount(); ++i) {
            CMenuItem* candidate = panel.items->Get<CMenuItem>(i);
            if (candidate->Selectable())
                item = candidate;
        }
    }
    if (item)
        menu->MoveCursorToItem(item);
}

void CMenuPage::LinkSubPages() {
    for (int32_t p = 0; p < panels->GetCount(); ++p) {
        const CMenuPanel& panel = *panels->Get<CMenuPanel>(p);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
            CMenuItem* item = panel.items->Get<CMenuItem>(i);
            if (item->desc.kind != kItemSubPage && item->desc.kind != kItemChoice)
                continue;
            if (CMenuPage* target = menu->FindPage(item->desc.targetPage))
                target->opener = item;
        }
    }
}
