/*
 * Builds and refreshes the level editor's fixed panels: the column of five panels on the left, the
 * hint line along the bottom, the property panel's headers and the link dialogs. BuildTopBar
 * creates panels and items once and keeps them in slots; later calls reuse them and refresh what
 * they show. The variable parts follow one pattern: empty the panel, add items again, then call
 * RefillEditorPanel. What they show comes from the owner's tools, view and presets, so the refresh
 * methods have to run again when those change. Positions are derived from the column's width and
 * row height and the screen's half width.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "menus/gui_manager.h"

namespace {

// Hot keys shown beside the items.
constexpr uint32_t kKeyTab = 15, kKeyI = 23, kKeyP = 25, kKeyCtrl = 29, kKeyS = 31, kKeyF = 33,
                   kKeyG = 34, kKeyShift = 42, kKeyV = 47, kKeyAlt = 56, kKeySpace = 57, kKeyR = 19;
constexpr float kTopBarTop = 500.0f;
constexpr uint32_t kHelpMixedSelection = 16;
// Rows of the column's five panels from top to bottom. The third, the placement list, has 8 as its
// upper limit, since FitTopBar may lower it; the other four together take 12.
constexpr int32_t kTopBarRows[5] = {3, 4, 8, 3, 2};
constexpr float kHeaderColour[4] = {0.325f, 0.75f, 0.975f, 1.0f};  // a group's header

// Green and red of a link row: linked and not.
constexpr float kLinked[3] = {0.114f, 0.95f, 0.114f};
constexpr float kUnlinked[3] = {0.95f, 0.114f, 0.114f};

struct BarLine {
    const char* text;
    uint32_t key;
};

// A hint carries no action code, just its text and the key shown beside it.
void AddLine(CMenuPanel* panel, const BarLine& line) {
    AddEditorItem(panel, {line.text, kItemTextLine, 0, 0, 0, 0, line.key, 0, 0, 0});
}


// A link dialog's two buttons, both closing it; the second only with something to remove.
void SetLinkButtons(CMenuPanel* panel, const char* keep, int32_t keepId, const char* remove, int32_t removeId,
                    uint32_t canRemove) {
    // The callers pass the panel on unchecked, so a dialog that has not been built ends here.
    if (!panel)
        return;
    panel->DeleteItems();
    AddEditorItem(panel, {keep, kItemCloseButton, keepId, 0, 0, 0, 0, 0, 0, 1});
    AddEditorItem(panel, {remove, kItemCloseButton, removeId, 0, 0, 0, kKeyR, 0, canRemove ? 0u : 1u, 1});
    // As many columns as items puts both buttons side by side in one row.
    panel->desc.columns = uint32_t(panel->items->GetCount());
    RefillEditorPanel(panel);
}

// Null without an owner, and the tool entry itself may be null, so callers test the result before
// using it.
CLeTool* MixedTool(const CLeGui& gui) { return gui.owner ? gui.owner->tools[kEditorToolAll] : nullptr; }


}  // namespace

// Call this after changing a panel's items or header. While the page is open or in transition the
// page's present fade is applied after the update, so that refilled content matches the rest of
// the page.
void RefillEditorPanel(CMenuPanel* panel) {
    panel->Update();
    if (panel->page->openDepth > 0 || panel->page->transition)
        panel->SetFade(panel->page->fade);
}

// The page starts from the default description with only the id set; it is registered with the
// menu before the caller gets it.
CMenuPage* AddMenuPageOf(CMenu& menu, uint32_t id) {
    MenuPageDesc desc;
    desc.id = id;
    CMenuPage* page = new CMenuPage(desc, &menu);
    menu.AddPage(page);
    return page;
}

// Works out how many rows each panel of the column shows and how high a row is, so that the five
// panels and their margins fit the height from kTopBarTop down to its negative.
LeGuiBarFit FitTopBar(float rowHeight) {
    LeGuiBarFit fit;
    fit.rowHeight = rowHeight;
    for (int32_t i = 0; i < 5; ++i)
        fit.rows[i] = kTopBarRows[i];
    // The column spans the screen's height: the placement list (it scrolls)
    // gives up rows first, down to two; then every row gets lower.
    constexpr int32_t kPlacement = 2, kPlacementMinimum = 2;
    // Each panel is one margin higher than its rows, hence five margins off the full height.
    // BuildTopBar adds the same margin per panel, and the two have to agree.
    const float room = 2.0f * kTopBarTop - 5.0f * kEditorPanelMargin;
    int32_t fixed = 0;
    for (int32_t i = 0; i < 5; ++i)
        fixed += i == kPlacement ? 0 : fit.rows[i];
    // If 17 rows fit, 17 - 12 leaves 5 for the placement list. If 25 fit, 13 is not below 8 and
    // the list keeps its 8 rows.
    const int32_t placement = int32_t(std::floor(room / rowHeight)) - fixed;
    if (placement < fit.rows[kPlacement])
        fit.rows[kPlacement] = placement > kPlacementMinimum ? placement : kPlacementMinimum;
    // If just 13 rows fit, the list would get 1 and is raised to 2; those 14 rows are too high, so
    // the row height becomes room / 14.
    const float needed = float(fixed + fit.rows[kPlacement]) * fit.rowHeight;
    if (needed > room)
        fit.rowHeight = room / float(fixed + fit.rows[kPlacement]);
    return fit;
}

// Half the screen's width in GUI units, with x = 0 in the middle; the default stands in while
// there is no GUI manager.
float EditorHalfWidth() { return g_GuiManager ? g_GuiManager->halfWidth : kEditorDefaultHalfWidth; }

// May be called repeatedly: filled slots are left alone, so only missing panels and items are
// created. The first build stops after the layout; later calls also refresh the hint line, the
// filter, the view label and the placement list.
void CLeGui::BuildTopBar(uint32_t firstBuild) {
    CMenuPage* base = pages[kLePageBase];
    const float width = column.Scaled();
    // Panels are placed by their centre. With a half width of 800 and a column 200 wide, x is -700
    // and the column spans -800 to -600.
    const float x = width * 0.5f - EditorHalfWidth();
    float top = kTopBarTop;
    const LeGuiBarFit fit = FitTopBar(column.rowHeight);
    for (int32_t i = 0; i < 5; ++i) {
        // The height uses the fitted row height, not the column's own, and top moves down by it
        // even if the panel exists already, so columnBottom comes out right.
        const float height = float(fit.rows[i]) * fit.rowHeight + kEditorPanelMargin;
        if (!slots[kSlotTopPanel + i])
            slots[kSlotTopPanel + i] =
                AddEditorPanel(base, "", x, top - height * 0.5f, width, fit.rowHeight, uint32_t(fit.rows[i]), 1);
        top -= height;
    }
    // The panel number counts from kSlotTopPanel, so the panels have to be created by the loop
    // above before an item is added.
    auto item = [this](int32_t slot, int32_t panel, const EditorItem& made) {
        if (!slots[slot])
            slots[slot] = AddEditorItem(Panel(kSlotTopPanel + panel), made);
    };
    item(kSlotFile, 0, {"File", kItemButton, kElemFileMenu, 0, 0, 0, 0, 0, 0, 0});
    item(kSlotLevel, 0, {"Level", kItemButton, kElemSettings, 0, 0, 0, 0, 0, 0, 0});
    item(kSlotPresets, 0, {"Presets", kItemSubPage, kElemPresets, -1, -1, 0, kKeyP, kLePagePresets, 0, 0});
    item(kSlotGrid, 1, {"Grid", kItemButton, kElemGridPanel, 0, 0, 0, kKeyG, 0, 0, 0});
    // The ninth value is the disabled flag: the filter, Undo and Redo start out disabled.
    item(kSlotEnemyFilter, 1, {"Enemy Filter", kItemButton, kElemSpawnerFilter, 0, 0, 0, kKeyF, 0, 1, 0});
    item(kSlotSelection, 1, {"Selection", kItemButton, kElemCategorySelector, 0, 0, 0, kKeyS, 0, 0, 0});
    // Named after the editor's view once the column stands (SetViewLabel).
    item(kSlotView, 1, {"View: 2D", kItemButton, kElemView, 0, 0, 0, kKeyV, 0, 0, 0});
    item(kSlotUndo, 4, {"Undo", kItemButton, kElemUndo, 0, 0, 0, 0, 0, 1, 0});
    item(kSlotRedo, 4, {"Redo", kItemButton, kElemRedo, 0, 0, 0, 0, 0, 1, 0});
    if (!slots[kSlotBottomPanel]) {
        // The hint line: right of the column along the bottom edge.
        const float lineWidth = 2.0f * EditorHalfWidth() - width;
        // Starts at the column's right edge and ends at the screen's: with a half width of 800 and
        // a column of 200 it is 1400 wide, centred on 100, from -600 to 800. Its lower edge lies
        // on -kTopBarTop.
        slots[kSlotBottomPanel] = AddEditorPanel(base, "", x + width * 0.5f + lineWidth * 0.5f,
                                                 -kTopBarTop + column.rowHeight * 0.5f + kEditorPanelMargin * 0.5f,
                                                 lineWidth, column.rowHeight, 1, 3);
    }
    if (firstBuild) {
        columnBottom = top;
        return;
    }
    // Setting the current mode again changes no mode but rebuilds the hints, which depend on the
    // selection.
    SetBottomBar(bottomMode);
    if (CMenuItem* filter = Item(kSlotEnemyFilter)) {
        filter->SetText("Enemy Filter");
        filter->desc.selected = enemyFilter;
    }
    SetViewLabel();
    if (owner)
        FillPlacementList(owner->presets);
}

void CLeGui::SetViewLabel() {
    CMenuItem* view = Item(kSlotView);
    if (!view)
        return;
    // The editor owns the view; without one (a panel alone) the panel's flags stand in.
    if (owner) {
        view2D = owner->viewFlag == 0 ? 1 : 0;
        viewRealistic = owner->realisticView;
    }
    // 2D takes precedence: with viewFlag 0 the label reads "View: 2D" even if the realistic view
    // is switched on.
    const char* text = view2D ? "View: 2D" : viewRealistic ? "View: Realistic" : "View: 3D";
    std::snprintf(view->desc.text, sizeof view->desc.text, "%s", text);
    view->SetText(view->desc.text);
    view->desc.disabled = 0;
}

// Rebuilds the whole list from the presets and the collapsed flags. Item pointers taken from this
// panel earlier must not be used afterwards.
void CLeGui::FillPlacementList(const NX_CPtrArray& presets) {
    CMenuPanel* panel = Panel(kSlotTopPanel + 2);
    if (!panel)
        return;
    panel->DeleteItems();
    // The row of what new objects are made from is marked while they are made.
    const CLeTool* mixed = MixedTool(*this);
    const bool placing = mixed && mixed->subMode == kToolSubModeCreate;
    // Adds a group's header, "+" when collapsed and "-" when open, and returns whether its rows
    // should follow.
    auto header = [&](int32_t group) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %s", placementCollapsed[group] ? "+" : "-",
                      GetCategoryName(group).c_str());
        CMenuItem* item = AddEditorItem(panel, {text, kItemButton, kElemPlacementGroup, group, 0, 0, 0, 0, 0, 0});
        // The panel's style is copied first, so that the header differs from it in text colour
        // alone.
        item->desc.style = panel->desc.style;
        item->desc.style.ownStyle = 1;
        std::memcpy(item->desc.style.textColour, kHeaderColour, sizeof kHeaderColour);
        return placementCollapsed[group] == 0;
    };
    // A preset row places that preset (category 0 elements, 1 walls); a
    // sensor row (category 2) places that sensor type.
    auto row = [&](const char* text, int32_t id, int32_t category) {
        // Both category and id have to match, because sensor types and preset ids are separate
        // numberings: sensor type 4 and a preset with id 4 are different rows.
        const bool current =
            owner && int32_t(owner->placementCategory) == category && owner->placementPresetId == id;
        // While placing, only the marked row answers: pressing it again ends create mode.
        CMenuItem* item = AddEditorItem(
            panel, {text, kItemButton, kElemPlacementRow, id, category, 0, 0, 0, placing && !current ? 1u : 0u, 0});
        item->desc.selected = placing && current ? 1 : 0;
    };
    // Only walls count as 1. Presets of the other groups, group 4 included, are placed as category
    // 0.
    auto presetCategory = [](const CPreset* preset) { return GetElementCategory(preset->elementType) == 1 ? 1 : 0; };
    for (int32_t group = 0; group < kLeGuiGroups; ++group) {
        if (group == 0 || group == 1 || group == 4) {
            // The header comes with the group's first preset: an empty group shows nothing.
            bool open = false, headed = false;
            for (int32_t i = 0; i < presets.GetCount(); ++i) {
                const CPreset* preset = presets.Get<CPreset>(i);
                if (GetElementCategory(preset->elementType) != group)
                    continue;
                if (!headed) {
                    open = header(group);
                    headed = true;
                }
                // A collapsed group is finished once its header stands.
                if (!open)
                    break;
                row(preset->name, preset->id, presetCategory(preset));
            }
        } else if (group == 3) {
            if (!header(group))
                continue;
            // A fixed choice in a fixed order. Each type is looked up by its name among the
            // presets; the first match gives the row, and a type without a preset gets none.
            for (uint32_t type : {0u, 23u, 20u, 19u, 37u}) {
                const std::string label = GetElementTypeName(type);
                for (int32_t i = 0; i < presets.GetCount(); ++i)
                    if (label == presets.Get<CPreset>(i)->name) {
                        row(label.c_str(), presets.Get<CPreset>(i)->id, 0);
                        break;
                    }
            }
        } else if (group == 5) {
            if (!header(group))
                continue;
            // The order shown differs from the numbering. Type 8 is left out here because its row
            // stands in group 6.
            for (int32_t sensor : {0, 2, 1, 3, 4, 5, 6, 9, 10, 7})
                row(GetSensorTypeName(sensor).c_str(), sensor, kEditorToolSensor);
        } else if (group == 6) {
            if (!header(group))
                continue;
            // Unlike group 3, these rows appear even when no preset bears the type's name.
            for (uint32_t type : {22u, 24u}) {
                const std::string label = GetElementTypeName(type);
                int32_t id = 0;  // none: the row places nothing
                for (int32_t i = 0; i < presets.GetCount() && id == 0; ++i)
                    if (label == presets.Get<CPreset>(i)->name)
                        id = presets.Get<CPreset>(i)->id;
                row(label.c_str(), id, 0);
            }
            row(GetSensorTypeName(8).c_str(), 8, kEditorToolSensor);
        }
    }
    RefillEditorPanel(panel);
    // Every refill follows a choice (a load, a preset, a paste, a refresh): its row is brought into view.
    if (owner)
        ScrollPlacementList(int32_t(owner->placementCategory), owner->placementPresetId, -1);
}

void CLeGui::SetBottomBar(int32_t mode) {
    // Modes from 7 up are temporary: they leave the last lower mode in rememberedBottomMode. Going
    // from 2 to 8 and then to 9 still remembers 2, which UpdateBottomBarMode restores on the base
    // page.
    if (mode >= 7) {
        if (bottomMode < 7)
            rememberedBottomMode = bottomMode;
    } else {
        rememberedBottomMode = mode;
    }
    // The mode is stored before the panel is looked up, so it holds even if the hint line does not
    // exist yet and is used when BuildTopBar refreshes it.
    bottomMode = mode;
    CMenuPanel* panel = Panel(kSlotBottomPanel);
    if (!panel)
        return;
    panel->DeleteItems();
    CLeTool* mixed = MixedTool(*this);
    switch (mode) {
    case kBarNormal:
        AddLine(panel, {"Add to Selection", kKeyShift});
        AddLine(panel, {"Remove from Selection", kKeyAlt});
        AddLine(panel, {"Show Selection List", kKeyTab});
        if (holesOffered)
            AddLine(panel, {"Make Hole", kEditorHoleKey});
        break;
    case kBarFrame:
        AddLine(panel, {"Move Selection Frame", kKeySpace});
        break;
    case kBarTransform:
        // Hints that depend on the selection are left out when the tool is missing or the
        // selection does not allow the action, so the line can be empty.
        if (mixed && mixed->IsScalableSelection(0))
            AddLine(panel, {"Scale", kKeyShift});
        if (mixed && mixed->IsRotatableSelection(0))
            AddLine(panel, {"Rotate", kKeyAlt});
        break;
    case kBarRotate:
        if (mixed && mixed->IsRotatableSelection(0))
            AddLine(panel, {"Steps", kKeyCtrl});
        // Turning objects individually differs from turning them together only with more than one,
        // hence the count.
        if (mixed && mixed->GetCount() > 1 && mixed->IsRotatableSelection(1))
            AddLine(panel, {"Individual", kKeyShift});
        break;
    case kBarScale:
        if (mixed && mixed->IsScalableSelection(0))
            AddLine(panel, {"Keep Proportions", kKeyCtrl});
        break;
    case kBarPresets:
    case kBarSelectionList:
        AddLine(panel, {"Add to / Remove from Selection", kKeyCtrl});
        break;
    case kBarMenus:
        if (holesOffered)
            AddLine(panel, {"Make Hole", kEditorHoleKey});
        break;
    default:
        break;
    }
    RefillEditorPanel(panel);
    TraceState();
}

// Picks the hint mode from what is open. Property menus come first, then the top page; with no top
// page, the page of the item being edited decides. If there is neither, the mode stays as it is.
void CLeGui::UpdateBottomBarMode() {
    int32_t mode = bottomMode;
    if (AnyPropertyMenu() || rememberedBottomMode == kBarMenus) {
        mode = kBarMenus;
    } else {
        const CMenuPage* top = menu->GetTopPage();
        if (!top)
            if (const CMenuItem* editing = menu->FindEditingItem())
                top = &editing->Page();
        if (top) {
            const uint32_t kind = top->desc.kind;
            // The page's kind is tested before its identity; a page that is neither of the two
            // kinds nor the base page gets the menu hints.
            mode = kind == kLePageKindPresets     ? kBarPresets
                   : kind == kLePageKindSelection ? kBarSelectionList
                   : top == pages[kLePageBase]    ? rememberedBottomMode
                                                  : kBarMenus;
        }
    }
    // SetBottomBar deletes and recreates the hints, so it is called only on a change.
    if (mode != bottomMode)
        SetBottomBar(mode);
}

// Updates the marks in place, without the rebuild and scrolling of FillPlacementList. The icon
// shows the current row whether or not objects are being placed; the selected state needs both.
void CLeGui::MarkPlacementList(uint32_t category, int32_t presetId, uint32_t placing) {
    CMenuPanel* panel = Panel(kSlotTopPanel + 2);
    if (!panel)
        return;
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        CMenuItem* row = panel->items->Get<CMenuItem>(i);
        // Group headers share the panel and carry a different action code.
        if (row->desc.event.actionCode != kElemPlacementRow)
            continue;
        const bool current = row->desc.event.words[0] == category && int32_t(row->desc.event.parameter) == presetId;
        row->SetIcon(current ? kLeIconPlacing : 0);
        // Every row stays usable while placing: another row is another preset.
        const uint32_t ticked = current && placing ? 1 : 0;
        // Rows already in the right state are not restyled. A row that FillPlacementList disabled
        // is enabled again here.
        if (row->desc.selected != ticked || row->desc.disabled) {
            row->desc.selected = ticked;
            row->desc.disabled = 0;
            row->Restyle();
        }
    }
}

// Icon 0 takes the mark away. The toggle indexes kLeIconToggles, so values of 3 and above are
// ignored, as is a null item.
void CLeGui::ShowHighlightToggle(CMenuItem* item, uint32_t toggle, uint32_t on) {
    if (item && toggle < 3)
        item->SetIcon(on ? kLeIconToggles[toggle] : 0);
}

// Creates the panel on first use in the second column, right of the fixed one: with a width of 200
// and a half width of 800 its centre is -500, from -600 to -400. The rows are fitted on each call,
// for new and existing panels alike.
CMenuPanel* CLeGui::PropertyPanel() {
    if (!Panel(kSlotPropertyPanel)) {
        const float width = column.Scaled();
        slots[kSlotPropertyPanel] = AddEditorPanel(pages[kLePageBase], "", width * 1.5f - EditorHalfWidth(),
                                                   kTopBarTop - column.rowHeight, width, column.rowHeight, 1, 1);
    }
    FitPropertyRows(Panel(kSlotPropertyPanel));
    return Panel(kSlotPropertyPanel);
}

void CLeGui::ShowDoorHeader(int32_t doors, uint32_t hasInput) {
    // An open property menu in this slot keeps the panel's content as it is.
    if (HasPropertyMenu(kSlotPropertyMenu89))
        return;
    CMenuPanel* panel = PropertyPanel();
    panel->DeleteItems();
    std::snprintf(panel->desc.header, sizeof panel->desc.header, "Door (%d)", doors);
    // With no doors the panel shows just its header, "Door (0)", and no link row.
    if (doors != 0) {
        CMenuItem* link = AddEditorItem(
            panel, {"Set Input", kItemSubPage, kElemAssignInput, 0, 3, 0, kKeyI, kLePageSelectInput, 0, 0});
        const float* colour = hasInput ? kLinked : kUnlinked;
        link->desc.style = panel->desc.style;
        link->desc.style.ownStyle = 1;
        std::memcpy(link->desc.style.textColour, colour, 3 * sizeof(float));
        // The link colours have three components, so alpha is set separately.
        link->desc.style.textColour[3] = 1.0f;
    }
    RefillEditorPanel(panel);
}

void CLeGui::ShowMixedHeader(int32_t objects) {
    if (HasPropertyMenu(kSlotPropertyMenu89))
        return;
    CMenuPanel* panel = PropertyPanel();
    panel->DeleteItems();
    std::snprintf(panel->desc.header, sizeof panel->desc.header, "Mixed (%d)", objects);
    RefillEditorPanel(panel);
    // The help text names the Selection item by its current label, so it needs both the GUI
    // manager and that item.
    if (g_GuiManager && Item(kSlotSelection))
        g_GuiManager->ShowHelpText(kHelpMixedSelection, 1, 0, Item(kSlotSelection)->desc.text);
}

// The buttons have to be set before the layout, which takes the dialog's width from their number.
// The two methods below keep the same order.
void CLeGui::SetInputDialogButtons(uint32_t canRemove) {
    SetLinkButtons(Panel(kSlotInputPanel), "Cancel", kElemLeaveInputAssignment, "Remove", kElemRemoveInput, canRemove);
    LayOutLinkDialog(Panel(kSlotInputPanel));
}

void CLeGui::SetSpawnerDialogButtons(uint32_t canRemove) {
    SetLinkButtons(Panel(kSlotSpawnerPanel), "Cancel", kElemLeaveSpawnerAssignment, "Remove", kElemRemoveSpawner,
                   canRemove);
    LayOutLinkDialog(Panel(kSlotSpawnerPanel));
}

void CLeGui::SetHullDialogButtons(uint32_t holes) {
    char removeAll[32];
    std::snprintf(removeAll, sizeof removeAll, "Remove All (%u)", holes);
    // With 0 holes the second button reads "Remove All (0)" and is disabled.
    SetLinkButtons(Panel(kSlotHullPanel), "OK", kElemLeaveHoleMode, removeAll, kElemRemoveHoles, holes > 0 ? 1 : 0);
    LayOutLinkDialog(Panel(kSlotHullPanel));
}

void CLeGui::LayOutLinkDialog(CMenuPanel* panel) {
    if (!panel)
        return;
    // One row of its buttons under the selection's menu: the level stays
    // free for the click that picks what is linked.
    const int32_t count = panel->items->GetCount();
    panel->desc.columns = uint32_t(count > 0 ? count : 1);
    panel->desc.visibleRows = 1;
    // At least two columns wide, so a dialog with one button or none is as wide as one with two.
    panel->desc.size.x = float(count > 2 ? count : 2) * column.Scaled();
    panel->desc.size.y = column.rowHeight + kEditorPanelMargin;
    const CMenuPanel* properties = Panel(kSlotPropertyPanel);
    const float left = column.Scaled() - EditorHalfWidth();
    panel->desc.position.x = left + panel->desc.size.x * 0.5f;
    // The lower edge of the property panel, or one row below the column's top while that panel
    // does not exist. It is read once, so a later change of the property panel's height does not
    // move the dialog until this runs again.
    const float top = properties ? properties->desc.position.y - properties->desc.size.y * 0.5f
                                 : kTopBarTop - column.rowHeight;
    panel->desc.position.y = top - panel->desc.size.y * 0.5f;
    RefillEditorPanel(panel);
}
