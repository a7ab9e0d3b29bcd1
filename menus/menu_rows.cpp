#include "menus/menu_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_panel.h"
#include "files/game_colours.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"

namespace {

constexpr float kOpenSlotGrey = 0.475f;

// The frame and text colour a row's element is made with.
MenuStyleBlock RowStyle(const CMenuPanel* panel, const MenuRow& row) {
    MenuStyleBlock style = panel->desc.style;
    style.ownStyle = 1;
    if (row.dimmed) {
        const float* c = panel->desc.style.colour;
        const Rgba darker = ShiftColorValue(c[0], c[1], c[2], c[3], kMenuDarkerValue);
        style.colour[0] = darker.r;
        style.colour[1] = darker.g;
        style.colour[2] = darker.b;
    }
    if (row.grey) {
        style.textColour[0] = style.textColour[1] = style.textColour[2] = kOpenSlotGrey;
        style.textColour[3] = 1.0f;
    }
    return style;
}

bool SameShape(const CMenuItem* item, const CMenuPanel* panel, const MenuRow& row) {
    const MenuStyleBlock style = RowStyle(panel, row);
    return item->desc.kind == row.kind && item->desc.inputBuffer == row.inputBuffer &&
           std::memcmp(item->desc.style.colour, style.colour, sizeof style.colour) == 0 &&
           std::memcmp(item->desc.style.textColour, style.textColour, sizeof style.textColour) == 0;
}

}  // namespace

void SyncPanelRows(CMainMenu& menu, CMenuPanel* panel, const std::vector<MenuRow>& rows, bool full) {
    if (!panel)
        return;
    bool keep = panel->items->GetCount() == int32_t(rows.size());
    for (size_t i = 0; keep && i < rows.size(); ++i) {
        // A grey text or a dimmed frame is part of the style the element was made with.
        keep = SameShape(panel->items->Get<CMenuItem>(int32_t(i)), panel, rows[i]);
    }
    if (!keep) {
        panel->DeleteItems();
        for (const MenuRow& row : rows) {
            CMenuItem* item =
                AddMenuItem(panel, row.text.c_str(), row.kind, row.target, row.action, row.parameter, row.name.c_str(),
                            row.remember);
            item->desc.style = RowStyle(panel, row);
            item->desc.disabled = row.disabled;
            item->desc.selected = row.selected;
            if (row.inputBuffer) {
                item->desc.inputBuffer = row.inputBuffer;
                item->desc.inputSize = row.inputSize;
                item->desc.labelPrefix = 1;
            }
        }
        panel->Update();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        CMenuItem* item = panel->items->Get<CMenuItem>(int32_t(i));
        const MenuRow& row = rows[i];
        bool changed = item->desc.disabled != row.disabled || item->desc.selected != row.selected ||
                       item->desc.targetPage != row.target || item->desc.event.actionCode != row.action ||
                       item->desc.event.parameter != row.parameter ||
                       std::strncmp(item->desc.name, row.name.c_str(), sizeof item->desc.name) != 0;
        item->desc.disabled = row.disabled;
        item->desc.selected = row.selected;
        item->desc.targetPage = row.target;
        item->desc.event.actionCode = row.action;
        item->desc.event.parameter = row.parameter;
        item->desc.remember = row.remember;
        std::snprintf(item->desc.name, sizeof item->desc.name, "%s", row.name.c_str());
        changed = changed || std::strncmp(item->desc.text, row.text.c_str(), sizeof item->desc.text) != 0;
        menu.SetItemText(item, row.text.c_str(), 0);
        if ((changed || full) && item->built)
            item->Rebuild();
    }
}

void DisablePressable(CMenuPanel* panel) {
    if (!panel)
        return;
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        CMenuItem* item = panel->items->Get<CMenuItem>(i);
        if (item->desc.kind == kItemTextLine || item->desc.disabled)
            continue;
        item->desc.disabled = 1;
        if (item->built)
            item->Rebuild();
    }
}

void TracePanelTexts(int32_t page, const std::string& head, std::initializer_list<const CMenuPanel*> panels) {
    CMenuTrace* trace = GetMenuTrace();
    if (!trace)
        return;
    std::string text = head;
    for (const CMenuPanel* panel : panels)
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            if (const CMenuItem* item = panel->items->Get<CMenuItem>(i); item->desc.text[0])
                text += std::string(" | ") + item->desc.text + (item->desc.inputBuffer ? item->desc.inputBuffer : "");
    // One trace line per list.
    std::replace(text.begin(), text.end(), '\n', ' ');
    trace->ListLine(page, text);
}
