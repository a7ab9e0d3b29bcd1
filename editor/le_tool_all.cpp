/*
 * Runs the four category tools as one, so that a selection spread over several kinds of objects
 * can be clicked, moved, turned, scaled and deleted together. The selections stay in the category
 * tools; the code here adds up their counts, forwards operations to them and gathers their
 * transform targets for the gesture code of the base. UpdateSelection drives a frame: commands
 * first, then the tools by sub-mode, the right click, the pointer gestures, drawing and last the
 * property menu. Sub-modes are kept per tool as well as here, and outside transform and create
 * mode a tool is updated only while its own matches the mixed one.
 */
#include "editor/le_tool_all.h"

#include <cstdlib>

#include "editor/editor_command.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "game/level_snapshot.h"
#include "menus/gui_manager.h"

namespace {

constexpr int32_t kCategoryTools = 4;  // slots 0..3; slot 4 is the mixed tool itself
constexpr uint32_t kSensorTool = uint32_t(kEditorToolSensor);
// Lies past every tool slot, 0 to 4, so it cannot be taken for an index.
constexpr uint32_t kNoTool = 5;

}  // namespace

CLeToolAll::CLeToolAll(CLevelEditor* editor) : CLeTool(editor) {
    subMode = kToolSubModeNormal;
    kindId = uint32_t(kEditorToolAll);
    capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle | kToolDrawsRectangle;
}

// Null for a missing owner, an index outside 0..3 or an empty slot, so callers test the result.
// The comparison with this keeps a forwarded call from coming back here and recursing without end.
CLeTool* CLeToolAll::Tool(int32_t i) const {
    if (!owner || i < 0 || i >= kCategoryTools)
        return nullptr;
    CLeTool* tool = owner->tools[i];
    return tool == this ? nullptr : tool;
}

bool CLeToolAll::Filtered(int32_t i) const {
    return owner && (owner->categoryFilter == i || owner->categoryFilter == kCategoryFilterAll);
}

void CLeToolAll::Deactivate(uint32_t) {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->Deactivate(kToolSubModeNormal);
    SetBottomBar(2);
}

void CLeToolAll::Reset() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->Reset();
}

// Picks the one tool that may act on a left click. Only tools the category filter admits are
// searched; the fallback at the end ignores the filter.
uint32_t CLeToolAll::ChooseClickTool(uint32_t alt, const Vec3& cursor) {
    int32_t total = 0;
    uint32_t first = kNoTool;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i)) {
            const int32_t count = tool->GetCount();
            total += count;
            if (count > 0 && first == kNoTool)
                first = uint32_t(i);
        }
    if (total == 1 && !alt) {
        // The search begins after the selecting tool and ends on it, so
        // clicks on stacked objects hand the selection round the tools.
        for (int32_t step = 1; step <= kCategoryTools; ++step) {
            // With first = 1 the steps visit slots 2, 3, 0 and then 1 itself. kFindAny is needed
            // because the selected object may be the only one under the cursor, and it is reached
            // last.
            const int32_t i = (int32_t(first) + step) % kCategoryTools;
            CLeTool* tool = Tool(i);
            if (tool && Filtered(i) && tool->FindObjectNear(cursor, kFindAny))
                return uint32_t(i);
        }
    } else {
        // With Alt only selected objects are hit, without it only unselected ones. Where objects
        // of several tools overlap, the lowest slot wins.
        for (int32_t i = 0; i < kCategoryTools; ++i) {
            CLeTool* tool = Tool(i);
            if (tool && Filtered(i) && tool->FindObjectNear(cursor, alt ? kFindSelected : kFindUnselected))
                return uint32_t(i);
        }
    }
    // Nothing was hit: the click goes to the first tool holding a selection. With no selection at
    // all the answer is the mixed tool's own slot, which UpdateNormal's range check turns into no
    // tool.
    return first == kNoTool ? uint32_t(kEditorToolAll) : first;
}

uint32_t CLeToolAll::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    // 1. The base's update, then this frame's commands.
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    // Has to run before the branches below, since a command can change subMode, and before the
    // counts, since it can delete or clear the selection.
    ConsumeCommands();
    active = isActive;
    // Read once per frame and passed on: a second read would take the current cursor as the
    // previous one and the pointer would seem to stand still.
    const ToolInput input = ReadToolInput();
    if (!owner)
        return refresh;
    // 2. Who holds a selection, and the total.
    int32_t total = 0, selecting = 0;
    uint32_t first = kNoTool;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i)) {
            const int32_t count = tool->GetCount();
            total += count;
            if (count > 0) {
                ++selecting;
                if (first == kNoTool)
                    first = uint32_t(i);
            }
        }
    // 3. The tools update by sub-mode.
    uint32_t menuOwner = lastMenuOwner;
    uint32_t singleTransform = 0;
    // The transform and create branches leave menuOwner at last frame's value; only UpdateNormal
    // works out a new one.
    if (subMode == kToolSubModeTransform) {
        // With two or more tools selecting, none of them is updated here; HandlePointer in step 5
        // moves the gathered targets of all of them instead.
        if (selecting == 1) {
            // The one tool moves its own objects; the mixed tool keeps out of its clicks.
            CLeTool* tool = Tool(int32_t(first));
            // Needs no null test: selecting is 1 only if first was set from a tool that Tool
            // returned.
            tool->ConsumeCommands();
            tool->UpdateSelection(blocked, 1, 1);
            singleTransform = 1;
        }
        SetButtonStates(total);
    } else if (subMode == kToolSubModeCreate) {
        for (int32_t i = 0; i < kCategoryTools; ++i)
            if (CLeTool* tool = Tool(i)) {
                tool->ConsumeCommands();
                // Every tool is updated, but only the one of the current placement category as
                // active.
                tool->UpdateSelection(blocked, uint32_t(i) == owner->placementCategory ? 1 : 0, 1);
            }
        SetButtonStates(total);
    } else {
        menuOwner = UpdateNormal(blocked, input.alt, total, selecting);
    }
    // 4. A right click leaves the sub-mode or clears every selection.
    if (owner->mouseState == kPointerRightClick && !blocked) {
        // Both toggles can only leave here, because the sub-mode just tested is the one that is
        // on.
        if (subMode == kToolSubModeCreate)
            ToggleCreateMode();
        else if (subMode == kToolSubModeTransform)
            ToggleTransformMode();
        else if (subMode >= kToolSubModeInputAssignment && subMode <= kToolSubModeTestSettings)
            LeaveSubMode();
        else if (subMode == kToolSubModeNormal)
            ClearSelection();
    }
    // 5. The shared pointer handling, unless a single tool transforms.
    if (!singleTransform)
        HandlePointer(blocked, mayClick, input);
    // 6. Drawing; a changed count refreshes the mixed menu.
    PerFrame();
    // Taken after the right click and the pointer handling, so a selection cleared or changed in
    // this frame already shows in the menu and the help text.
    const uint32_t count = uint32_t(GetCount());
    if (count != lastCount && lastMenuOwner == kMenuOwnerMixed)
        refresh = 1;
    lastCount = count;
    // 7. The property menu.
    ShowPropertyMenu(menuOwner);
    // 8. Help for an empty selection in a level with objects.
    if (subMode == kToolSubModeNormal && count == 0 && g_GuiManager) {
        const bool hasObjects = owner->units.GetCount() > 0 || owner->elements.GetCount() > 0 ||
                                (owner->levelSnapshot && owner->levelSnapshot->sensors.GetCount() > 0) ||
                                (owner->levelGeometry && owner->levelGeometry->hulls.GetCount() > 0);
        if (hasObjects)
            g_GuiManager->ShowHelpText(kHelpSelectSomething, 1, 0, nullptr);
    }
    return refresh;
}

// Updates the tools in normal mode and in the sub-modes other than transform and create. The
// answer is the slot whose menu to show, kMenuOwnerMixed or kMenuOwnerNone.
uint32_t CLeToolAll::UpdateNormal(uint32_t blocked, uint32_t alt, int32_t total, int32_t selecting) {
    // Without a left click every tool may click; with one, all flags drop and only the chosen tool
    // gets its flag back, so two tools cannot both take the same click.
    uint32_t mayClick[kCategoryTools] = {1, 1, 1, 1};
    if (owner->mouseState == kPointerLeftClick) {
        for (uint32_t& flag : mayClick)
            flag = 0;
        const uint32_t chosen = ChooseClickTool(alt, owner->cursorWorld);
        if (chosen < uint32_t(kCategoryTools))
            mayClick[chosen] = 1;
    }
    uint32_t idle = 1;
    for (int32_t i = 0; i < kCategoryTools; ++i) {
        CLeTool* tool = Tool(i);
        if (!tool)
            continue;
        const uint32_t holds = tool->GetCount() > 0 ? 1 : 0;
        // A tool outside the filter still counts as active while it holds the only selection, so
        // that selection stays workable after the filter changes.
        const uint32_t toolActive = Filtered(i) || (selecting == 1 && holds) ||
                                            (subMode == kToolSubModeTestSettings && uint32_t(i) == kSensorTool)
                                        ? 1
                                        : 0;
        if (toolActive)
            tool->ConsumeCommands();
        // Commands are consumed before this comparison, so a sub-mode a tool enters through a
        // command counts in the same frame.
        if (tool->subMode == subMode) {
            // Looked at before and after, because the update may use up the flag or raise it.
            // Either way the mixed tool's gathered targets are out of date and must be rebuilt.
            const uint32_t before = tool->changed;
            tool->UpdateSelection(blocked, toolActive, mayClick[i]);
            if (before || tool->changed)
                changed = 1;
        }
        if (tool->subMode != kToolSubModeNormal)
            idle = 0;
    }
    SetButtonStates(total);
    // A sub-mode lasts as long as at least one tool is outside normal mode; when the last one
    // returns, the mixed tool follows.
    if (subMode != kToolSubModeNormal && idle)
        subMode = kToolSubModeNormal;
    // The sensor tool owns the menu here whatever the other tools have selected.
    if (subMode == kToolSubModeTestSettings)
        return kSensorTool;
    uint32_t menuOwner = kMenuOwnerNone;
    for (int32_t i = 0; i < kCategoryTools; ++i) {
        CLeTool* tool = Tool(i);
        if (!tool || !tool->IsSelectionEditable())
            continue;
        // If slots 1 and 3 are editable, the value goes from none to 1 and then to mixed; a
        // further editable tool leaves it mixed.
        menuOwner = menuOwner == kMenuOwnerNone ? uint32_t(i) : kMenuOwnerMixed;
    }
    return menuOwner;
}

// Apart from delete, transform and duplicate, entries are only ever set to 1, so a button this
// sub-mode does not offer keeps what the row held before.
void CLeToolAll::SetButtonStates(int32_t total) {
    uint32_t* row = owner->panel->buttonStates;
    const bool normal = subMode == kToolSubModeNormal;
    if (subMode == kToolSubModeTransform) {
        row[kButtonTransform] = 1;
        row[kButtonGrid] = 1;
        row[kButtonView] = 1;
        // Undo and redo walk the transform history here.
        owner->UpdateUndoButtons(1);
        return;
    }
    // The enemy filter's button; the editor's frame narrows it to levels with spawned enemies.
    if (normal || subMode == kToolSubModeCreate || subMode == kToolSubModeTestSettings)
        row[kButtonEnemyFilter] = 1;
    if (subMode < kToolSubModeInputAssignment || subMode > kToolSubModeHoles) {
        row[kButtonGrid] = 1;
        row[kButtonView] = 1;
    }
    if (normal) {
        // Three doors alone give total 3 and doors 3, and the transform button stays off; one more
        // object of another kind makes it 4 against 3 and turns it on.
        int32_t doors = 0;
        if (CLeTool* door = Tool(kEditorToolDoor))
            doors = door->GetCount();
        row[kButtonDelete] = total > 0 ? 1 : 0;
        // Doors follow their walls: a selection of doors alone has nothing to transform.
        row[kButtonTransform] = total > doors ? 1 : 0;
        row[kButtonDuplicate] = HasCopyableSelection();
        row[kButtonFile] = 1;
        row[kButtonLevel] = 1;
        row[kButtonPresets] = 1;
        row[kButtonSelection] = 1;
    }
    owner->UpdateUndoButtons(normal ? 1 : 0);
}

// Rebuilds a menu only when its owner changes or a refresh is asked for, not on every frame.
void CLeToolAll::ShowPropertyMenu(uint32_t menuOwner) {
    CLeGui* panel = owner->panel;
    // The preset window and the preset editor keep the property panel to themselves.
    if (owner->HasOpenPreset() || panel->openPage == kLePagePresets || panel->openPage == kLePagePresetEditor) {
        // The owner is still recorded, but no refresh flag is cleared on this path, so a rebuild
        // asked for stays pending.
        lastMenuOwner = menuOwner;
        return;
    }
    if (menuOwner == kMenuOwnerMixed || menuOwner == kMenuOwnerNone) {
        if (refresh || menuOwner != lastMenuOwner) {
            const int32_t count = GetCount();
            if (count == 0 || subMode == kToolSubModeTransform || subMode == kToolSubModeCreate)
                panel->ClosePropertyMenu(kSlotPropertyPanel);
            else
                panel->ShowMixedHeader(count);
            refresh = 0;
        }
    } else if (CLeTool* tool = Tool(int32_t(menuOwner))) {
        // The tool's own refresh flag counts here, not the mixed one, and a tool in another
        // sub-mode does not get to build its menu.
        if ((menuOwner != lastMenuOwner || tool->refresh) && tool->subMode == subMode) {
            tool->PropertyMenu();
            tool->refresh = 0;
        }
    }
    lastMenuOwner = menuOwner;
}

// Nothing here takes a command off the list, so the category tools can go through the same
// commands afterwards.
void CLeToolAll::ConsumeCommands() {
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->commands.GetCount(); ++i) {
        const EditorCommand& command = *owner->commands.Get<EditorCommand>(i);
        switch (command.code) {
        case kCmdDelete: DeleteSelection(); break;
        case kCmdSnapToGrid: {
            // One category alone snaps through its own tool.
            int32_t selecting = 0;
            for (int32_t t = 0; t < kCategoryTools; ++t)
                if (CLeTool* tool = Tool(t); tool && tool->GetCount() > 0)
                    ++selecting;
            // Tools are counted, not objects: five objects of one category give 1 and are left to
            // that tool, one object in each of two categories gives 2.
            if (selecting >= 2)
                SnapSelectionToGrid();
            break;
        }
        case kCmdToggleTransform: ToggleTransformMode(); break;
        // The sub-mode commands set only the mixed tool's own field. A category tool has to leave
        // normal mode in the same frame, or UpdateNormal falls back to normal.
        case kCmdAssignInput: subMode = kToolSubModeInputAssignment; break;
        case kCmdAssignSpawner: subMode = kToolSubModeSpawnerAssignment; break;
        case kCmdHoleMode: subMode = kToolSubModeHoles; break;
        case kCmdSpawnOrder: subMode = kToolSubModeSpawnOrder; break;
        case kCmdSelectCategory: owner->SelectCategory(int32_t(command.word1), int32_t(command.word2)); break;
        case kCmdChoosePlacement: ToggleCreateMode(); break;
        case kCmdTestSettings: subMode = kToolSubModeTestSettings; break;
        case kCmdGoToElement:
        case kCmdGoToEnemy:
        case kCmdGoToNode:
        case kCmdGoToSensor:
        case kCmdGoToPlayerSpawn:
        // Runs before the category tools consume the same command, so a tool that selects the
        // target does so after the old selection is gone.
        case kCmdGoToDoor: ClearSelection(); break;
        default: break;
        }
    }
}

// Each tool flips its own state rather than being given one, so they agree afterwards only if they
// agreed before.
uint32_t CLeToolAll::ToggleCreateMode() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->ToggleCreateMode();
    if (subMode == kToolSubModeCreate) {
        subMode = kToolSubModeNormal;
        SetBottomBar(2);
    } else {
        subMode = kToolSubModeCreate;
        SetBottomBar(1);
        if (owner && owner->placementPreset && g_GuiManager)
            g_GuiManager->ShowHelpText(kHelpCreateMode, 1, 0, owner->placementPreset->name);
    }
    if (owner)
        owner->RefreshPlacementMenu(1, 7);
    return subMode;
}

void CLeToolAll::ToggleTransformMode() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->ToggleTransformMode();
    if (subMode == kToolSubModeTransform) {
        subMode = kToolSubModeNormal;
        SetBottomBar(2);
    } else {
        RebuildBox();
        subMode = kToolSubModeTransform;
        SetBottomBar(4);
        // Starts the transform mode with no recorded movement, so an earlier gesture or snap does
        // not count towards it.
        moved = 0;
    }
    changed = 1;
    if (owner)
        owner->OnTransformModeChanged();
}

// Appends to one list in slot order. The mask is 1 + 2 + 4 = 7, so a tool with only the rectangle
// flags, 8 + 16 = 24, is passed over.
void CLeToolAll::CollectTransformTargets(NX_CPtrArray& list) {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && (tool->capabilities & (kToolCanMove | kToolCanScale | kToolCanRotate)))
            tool->CollectTransformTargets(list);
}

void CLeToolAll::LeaveSubMode() {
    if (subMode == kToolSubModeNormal)
        return;
    if (subMode == kToolSubModeSpawnOrder) {
        // The sub-mode ends with the entity tool's turn.
        if (CLeEntity* entity = EntityToolOf(owner))
            entity->LeaveSpawnOrderView();
        SetBottomBar(2);
        return;
    }
    // The panel's own layouts of sub-modes 3, 4, 5 and 7 end with the tools that open them.
    SetBottomBar(2);
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && tool->subMode != kToolSubModeNormal)
            tool->LeaveSubMode();
    subMode = kToolSubModeNormal;
}

// The loop goes on after a tool has turned something, because each tool turns only its own
// objects.
uint32_t CLeToolAll::Rotate(float angle, uint32_t snapped, uint32_t individually) {
    if (angle == 0.0f)
        return 0;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && tool->Rotate(angle, snapped, individually))
            moved = 1;
    return moved;
}

// The member pointer names a virtual method, so each tool's own override answers. With strict set,
// or with a single object, one tool saying yes is enough.
uint32_t CLeToolAll::AnyToolCan(uint32_t (CLeTool::*question)(uint32_t), uint32_t strict) {
    // Objects of several tools turn and scale together, whatever each tool says alone.
    if (!strict && GetCount() > 1)
        return 1;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && (tool->*question)(strict))
            return 1;
    return 0;
}

uint32_t CLeToolAll::IsScalableSelection(uint32_t strict) { return AnyToolCan(&CLeTool::IsScalableSelection, strict); }

uint32_t CLeToolAll::IsRotatableSelection(uint32_t strict) { return AnyToolCan(&CLeTool::IsRotatableSelection, strict); }

int32_t CLeToolAll::GetCount() {
    int32_t total = 0;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            total += tool->GetCount();
    return total;
}

void CLeToolAll::PerFrame() {
    // Doors before sensors: the sensor tool leaves the link lines of the doors
    // the door tool drew this frame to it.
    static constexpr int32_t kDrawOrder[kCategoryTools] = {kEditorToolEntity, kEditorToolHull, kEditorToolDoor,
                                                           kEditorToolSensor};
    for (int32_t i : kDrawOrder)
        if (CLeTool* tool = Tool(i))
            tool->PerFrame();
}

// The tools' answers are summed and the owner is told once for all of them, not once per tool; a
// sum of 0 tells it nothing.
uint32_t CLeToolAll::DeleteSelection() {
    uint32_t deleted = 0;
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            deleted += tool->DeleteSelection();
    if (deleted != 0 && owner)
        owner->OnPropertyChanged(0);
    changed = 1;
    return deleted;
}

uint32_t CLeToolAll::AnyOf() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && tool->AnyOf())
            return 1;
    return 0;
}

void CLeToolAll::ClearSelection() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->ClearSelection();
    // The targets gathered earlier still stand for the old selection until the next update
    // rebuilds them.
    changed = 1;
}

void CLeToolAll::ListSelection(CMenuPanel* panel, int32_t category) {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i))
            tool->ListSelection(panel, category);
}

// The mixed tool has no ids of its own to bring back, since its objects belong to the category
// tools; it only asks for new targets and a new menu.
void CLeToolAll::RestoreSelectionIds() {
    changed = 1;
    refresh = 1;
}

// Asks each tool instead of testing the total count, so a tool's own rule about what can be copied
// is respected.
uint32_t CLeToolAll::HasCopyableSelection() {
    for (int32_t i = 0; i < kCategoryTools; ++i)
        if (CLeTool* tool = Tool(i); tool && tool->HasCopyableSelection())
            return 1;
    return 0;
}

uint32_t CLeToolAll::IsNoAssignment() const {
    if (!owner)
        return 1;
    // Goes over all the owner's slots, not just the first four, so the mixed tool's own sub-mode
    // counts too.
    for (const CLeTool* tool : owner->tools)
        if (tool && (tool->subMode == kToolSubModeInputAssignment || tool->subMode == kToolSubModeSpawnerAssignment))
            return 0;
    return 1;
}
