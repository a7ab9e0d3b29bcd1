#include "engine/gui/menu_build.h"

#include <cstdio>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"

namespace {

void CopyName(char (&to)[kMenuNameLength], const char* name) { std::snprintf(to, sizeof to, "%s", name ? name : ""); }

}  // namespace

CMenuPage* AddMenuPage(CMenu& menu, uint32_t id, const char* firstFocus, const char* back, float ownTextSize) {
    MenuPageDesc desc;
    desc.id = id;
    CopyName(desc.firstFocusName, firstFocus);
    CopyName(desc.backName, back);
    if (ownTextSize > 0.0f) {
        desc.style = menu.desc.style;
        desc.style.ownStyle = 1;
        desc.style.textSize = ownTextSize;
    }
    CMenuPage* page = new CMenuPage(desc, &menu);
    menu.AddPage(page);
    return page;
}

CMenuPanel* AddMenuPanel(CMenuPage* page, const Vec3& position, const Vec3& size, uint32_t columns, uint32_t rows,
                         const char* up, const char* right, const char* down, const char* left) {
    MenuPanelDesc desc;
    desc.position = position;
    desc.size = size;
    desc.columns = columns;
    desc.visibleRows = rows;
    CopyName(desc.focusTargets[kMenuUp], up);
    CopyName(desc.focusTargets[kMenuRight], right);
    CopyName(desc.focusTargets[kMenuDown], down);
    CopyName(desc.focusTargets[kMenuLeft], left);
    CMenuPanel* panel = new CMenuPanel(desc, page);
    page->AddPanel(panel);
    return panel;
}

CMenuItem* AddMenuItem(CMenuPanel* panel, const char* text, uint32_t kind, uint32_t target, int32_t action,
                       uint32_t parameter, const char* name, uint32_t remember) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", text);
    desc.kind = kind;
    desc.targetPage = target;
    desc.event.actionCode = action;
    desc.event.parameter = parameter;
    CopyName(desc.name, name);
    desc.remember = remember;
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}
