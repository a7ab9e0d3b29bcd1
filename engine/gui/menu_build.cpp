/*
 * Builds a menu's tree from the top down: a page goes into a menu, a panel into a page, an item
 * into a panel. Each of these calls fills a local descriptor, constructs the object with its
 * owner, appends it there and returns it, so the caller can still change its fields. Text fitting
 * comes last, because it reads the texts and styles of the items already in the panel and then
 * rewrites the panel's height and row shares.
 */
#include "engine/gui/menu_build.h"

#include <cstdio>

#include "engine/core/ptr_array.h"

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"

namespace {

constexpr float kDefaultTextMargin = 5.0f;   // as an item's build takes a margin of 0
constexpr float kDefaultTextSpacing = 1.3f;
constexpr float kFitSlack = 1.0f;  // GUI units, so rounding never drops the last line

// A null name becomes an empty one; a name too long for the array is cut and still ends in a zero.
void CopyName(char (&to)[kMenuNameLength], const char* name) { std::snprintf(to, sizeof to, "%s", name ? name : ""); }

}  // namespace

CMenuPage* AddMenuPage(CMenu& menu, uint32_t id, const char* firstFocus, const char* back, float ownTextSize) {
    MenuPageDesc desc;
    desc.id = id;
    CopyName(desc.firstFocusName, firstFocus);
    CopyName(desc.backName, back);
    if (ownTextSize > 0.0f) {
        // The copy is taken now, so the menu's style has to be complete before such a page is
        // added.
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
    // The text must not be null; the name may be.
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

float FitPanelToText(CMenuPanel* panel, float mostHeight) {
    const int32_t count = panel ? panel->items->GetCount() : 0;
    // On a return of 0 from here the panel keeps its height and its row shares.
    if (count == 0 || count > kMenuGridShares || panel->Columns() != 1)
        return 0.0f;
    float needs[kMenuGridShares] = {};
    float total = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        CMenuItem* item = panel->items->Get<CMenuItem>(i);
        const MenuStyleBlock& style = item->desc.style;
        if (style.textSize <= 0.0f)
            return 0.0f;  // a text sized by its cell has no height of its own
        const float margin = style.verticalMargin != 0.0f ? style.verticalMargin : kDefaultTextMargin;
        const float spacing = style.lineSpacing > 0.0f ? style.lineSpacing : kDefaultTextSpacing;
        int32_t lines = 1;
        if (style.textMode >= 2 && item->desc.text[0] != 0) {
            // The item needs the panel's width before the measurement, since its text wraps there.
            item->size.x = panel->desc.size.x;
            lines = item->MeasureTextLines(item->desc.text, style.textSize);
        }
        // One line at size 20 with the default spacing and margin needs 20 x 1.3 + 5 + 1 = 32
        // units.
        needs[i] = float(lines) * style.textSize * spacing + margin + kFitSlack;
        total += needs[i];
    }
    float header = 0.0f;
    if (panel->desc.header[0] != 0)
        header = panel->desc.style.headerHeight > 0.0f ? panel->desc.style.headerHeight : kDefaultHeaderHeight;
    // Two such lines make 64: a panel 50 high without a header grows by 14, or by 10 when
    // mostHeight is 60. A panel that is already high enough never shrinks.
    const float wanted = total + header < mostHeight ? total + header : mostHeight;
    const float growth = wanted > panel->desc.size.y ? wanted - panel->desc.size.y : 0.0f;
    panel->desc.size.y += growth;
    panel->desc.visibleRows = uint32_t(count);
    // Shares are parts of the text total, so they add up to 1 even when mostHeight cut the growth.
    for (int32_t i = 0; i < count; ++i)
        panel->desc.rowHeights[i] = needs[i] / total;
    return growth;
}
