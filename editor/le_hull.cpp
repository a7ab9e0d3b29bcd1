/*
 * Lets the user select, create, turn, copy, merge and delete hulls, which are closed rings of
 * nodes, in the level editor. The selection is a list of nodes, and work on whole hulls first
 * reduces it to the hulls those nodes belong to. Merging, deleting and hole edits mark hulls dirty
 * and leave the follow-up to RebuildDirtyHulls, which also brings doors along. Copying runs
 * Duplicate, then RelinkDuplicates, then TrimToNewEntries, since the middle step needs the count
 * of new entries that the last one clears. Pasting reads presets before hulls, and Validate then
 * translates hole links through the remap records both readers leave behind.
 */
#include "editor/le_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "editor/editor_command.h"
#include "editor/le_door.h"
#include "editor/le_element_ids.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_gui_props.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/le_tool_entries.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "elements/transform_target.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/input/input.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "game/shape_batch.h"
#include "menus/gui_manager.h"
#include "menus/help_texts.h"

namespace {

constexpr float kHullSelectedColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
constexpr float kHullArrowColour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float kHullCreateColour[4] = {0.0f, 1.0f, 1.0f, 0.6f};
constexpr float kHullCreateLastColour[4] = {0.0f, 1.0f, 0.0f, 0.6f};
// The smallest record of a hull in a stream: id, preset, node count, hole
// count, and three nodes of id, x and y.
constexpr size_t kHullRecordMinBytes = 16;
// Three fields of four bytes: id, x and y.
constexpr size_t kHullNodeRecordBytes = 12;
// A ring needs three corners to enclose an area. Creation, copying and pasting refuse fewer, and
// DeleteSelection removes the whole hull rather than go below this.
constexpr int32_t kHullMinNodes = 3;

// Negates the stored camera height to get the view height that line widths and arrow sizes scale
// with. Without an editor it is 0, and the clamps in the drawing code then give their smallest
// sizes.
float HullViewHeight(const CLevelEditor* editor) { return editor ? -editor->cameraHeight : 0.0f; }

// Null stands for both no editor and no level, so callers need one test. A result that isn't null
// also proves the editor exists, which DeleteHull and RefreshHullDisplay rely on when they use
// owner afterwards.
NX_CPtrArray* LevelHulls(const CLevelEditor* editor) {
    return editor && editor->levelGeometry ? &editor->levelGeometry->hulls : nullptr;
}

// The icon box of a node: half its marker's size on each side, open.
bool NodeIconContains(const CHullNode* node, const Vec3& point) {
    const Vec3& at = node->GetPosition();
    // A marker 20 wide on a node at x = 100 is hit from above 90 to below 110; the edges
    // themselves miss. The node must have a marker, as it is read without a test.
    const float halfX = node->marker->scale.x * 0.5f, halfY = node->marker->scale.y * 0.5f;
    return std::fabs(point.x - at.x) < halfX && std::fabs(point.y - at.y) < halfY;
}

// Gives the node's place in ring order, or -1 when the hull doesn't hold it. DeleteNode uses the
// -1 to leave a foreign node alone.
int32_t HullIndexOfNode(const CHull* hull, const CHullNode* node) {
    for (int32_t i = 0; i < hull->nodes.GetCount(); ++i)
        if (hull->nodes.GetAt(i) == node)
            return i;
    return -1;
}

// Works in the level plane and ignores z. Leaving out the square root is enough for comparing
// distances, but limits must then be squared too, as kMergeDistanceSquared is.
float HullSquaredDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool HullPresetIsMutation(const CPreset* preset) { return preset && preset->IsMutation(); }

// The hull record of the hull with only the listed nodes.
HullRecord HullRecordOf(const CHull& hull, const std::vector<const CHullNode*>& nodes) {
    // Nodes are written in the order given, so callers must pass them in ring order. The hole
    // links go out as the ids of the source level and get their new ids in Validate after a paste.
    HullRecord record;
    record.id = int32_t(hull.id);
    record.presetId = hull.presetId;
    for (const CHullNode* node : nodes)
        record.nodes.push_back(HullNodeRecord{node->id, node->GetPosition().x, node->GetPosition().y});
    record.linkedHullIds = hull.links;
    return record;
}

}  // namespace

// Notes that an object got a new id, so that references to the old one can be translated later.
// The list is created at first use. Records are plain malloc blocks of four words, so whoever
// empties the list must release them with free, not delete.
void AppendRemapRecord(CLevelEditor* editor, uint32_t kind, uint32_t subKind, uint32_t oldId, uint32_t newId) {
    if (!editor)
        return;
    if (!editor->pasteRemap)
        editor->pasteRemap = new NX_CPtrArray(16);
    auto* record = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
    if (!record)
        return;
    record[0] = kind;
    record[1] = subKind;
    record[2] = oldId;
    record[3] = newId;
    if (!editor->pasteRemap->Add(record))
        std::free(record);
}

// Finds the translation of an old id, or null when there is none. The new id is word 3 of the
// record. The first match wins, so if an id was noted twice the older record counts.
const uint32_t* FindRemapRecord(const CLevelEditor* editor, uint32_t kind, uint32_t subKind, uint32_t oldId) {
    if (!editor || !editor->pasteRemap)
        return nullptr;
    for (int32_t i = 0; i < editor->pasteRemap->GetCount(); ++i) {
        const auto* record = static_cast<const uint32_t*>(editor->pasteRemap->GetAt(i));
        if (record[0] == kind && record[1] == subKind && record[2] == oldId)
            return record;
    }
    return nullptr;
}

void ShowToolLimitMessage(CLevelEditor* editor, const char* name) {
    char text[128];
    FormatLimitMessage(text, sizeof text, name, name, 1);
    LogMessagef("Editor: %s", text);
    if (editor && editor->panel)
        editor->panel->ShowObjectLimitMessage(name);
}

// Null when there is no editor or when the slot holds a tool of another class, so callers must
// test the result.
CLeHull* GetHullTool(const CLevelEditor* editor) {
    return editor ? dynamic_cast<CLeHull*>(editor->tools[kEditorToolHull]) : nullptr;
}

CLeHull::CLeHull(CLevelEditor* editor) : CLeTool(editor) {
    std::snprintf(name, sizeof name, "Hulls");
    kindId = uint32_t(kEditorToolHull);
    capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle;
    subMode = kToolSubModeNormal;
    selectedNodes.RemoveAll();
}

// The points of an unfinished hull are owned by this tool. The entries of selectedNodes are
// borrowed from the level's hulls and must not be deleted here.
CLeHull::~CLeHull() { FreeCreatePoints(); }

// Deletes the points before emptying the list, because the list holds bare pointers and would lose
// them otherwise.
void CLeHull::FreeCreatePoints() {
    for (int32_t i = 0; i < createPoints.GetCount(); ++i)
        delete createPoints.Get<Vec3>(i);
    createPoints.RemoveAll();
}

// The mark is set by CyclePickableFilter. Clicks, rectangles and the hole pick all pass over a
// hull whose mark is 0.
bool CLeHull::IsPickable(const CHull* hull) { return hull->GetDisplayMark() != 0; }

// ---- Selection helpers ------------------------------------------------------

int32_t CLeHull::FindSelected(const CHullNode* node) const { return FindListEntry(selectedNodes, node); }

int32_t CLeHull::CountSelectedNodesOf(const CHull* hull) const {
    int32_t count = 0;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i)
        count += selectedNodes.Get<CHullNode>(i)->hull == hull ? 1 : 0;
    return count;
}

// Lists each hull once, in the order its first node appears in the selection. With newOnly it
// looks at the last newEntryCounts[0] entries alone: with 7 entries and a count of 3 it starts at
// index 4. A count larger than the selection is cut to the start of the list.
void CLeHull::CollectTouchedHulls(std::vector<CHull*>& out, uint32_t newOnly) const {
    out.clear();
    const int32_t count = selectedNodes.GetCount();
    const int32_t first = newOnly ? std::max(0, count - int32_t(newEntryCounts[0])) : 0;
    for (int32_t i = first; i < count; ++i) {
        CHull* hull = selectedNodes.Get<CHullNode>(i)->hull;
        if (std::find(out.begin(), out.end(), hull) == out.end())
            out.push_back(hull);
    }
}

CHullNode* CLeHull::FindDuplicateOf(const CHullNode* source) const {
    // The new entries follow their sources' order in the selection before them.
    const int32_t total = selectedNodes.GetCount();
    // Say the selection was A1, B1, A2, A3 and just hull A was copied, which adds three entries
    // for a total of 7. Then sources is 4, B1 gets no rank, and A3 has rank 2, so its copy is at
    // index 4 + 2 = 6.
    const int32_t sources = total - int32_t(newEntryCounts[0]);
    int32_t rank = 0;
    for (int32_t i = 0; source && i < sources; ++i) {
        const CHullNode* node = selectedNodes.Get<CHullNode>(i);
        // A node of a hull that wasn't copied has no counterpart among the new entries, so it must
        // not raise the rank, or all later answers would be shifted by one.
        if (std::find(duplicateSources.begin(), duplicateSources.end(), node->hull) == duplicateSources.end())
            continue;
        if (node == source)
            return sources + rank < total ? selectedNodes.Get<CHullNode>(sources + rank) : nullptr;
        ++rank;
    }
    return nullptr;
}

// Selects one node by id and centres the camera on it. An unknown id leaves both selection and
// camera as they were.
void CLeHull::SelectOnlyNode(uint32_t nodeId) {
    CHullNode* node = owner ? owner->FindHullNodeById(nodeId) : nullptr;
    if (!node)
        return;
    selectedNodes.RemoveAll();
    selectedNodes.Add(node);
    changed = 1;
    refresh = 1;
    owner->cameraTarget.x = node->GetPosition().x;
    owner->cameraTarget.y = node->GetPosition().y;
}

// ---- Slots --------------------------------------------------------------------

void CLeHull::Deactivate(uint32_t mode) { SetSubMode(mode, 1, 0); }

void CLeHull::Reset() { FinishCreation(); }

// Runs the shared pointer handling first and then the clicks that belong to create and hole mode.
// The outline is drawn even while input is blocked, so a half-placed hull stays visible. The
// result is the refresh flag.
uint32_t CLeHull::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    active = isActive;
    if (!blocked && owner) {
        const ToolInput input = ReadToolInput();
        HandlePointer(blocked, mayClick, input);
        const bool clicked = owner->mouseState == kPointerLeftClick;
        if (active && subMode == kToolSubModeCreate && clicked) {
            Vec3 snapped;
            owner->SnapToGrid(&snapped, nullptr, 1, 1);
            // The list stores pointers, so each point gets its own heap copy, which
            // FreeCreatePoints deletes later. A point the list refuses is deleted at once.
            if (Vec3* point = new Vec3{snapped.x, snapped.y, 0.0f}; !createPoints.Add(point))
                delete point;
            // Taken again at each click, so FinishCreation builds with the preset that was current
            // at the last point.
            createPreset = owner->placementPreset;
        } else if (active && subMode == kHullSubModeHoles) {
            // Hole mode edits the hulls of the selection, so it ends by itself once nothing is
            // selected.
            if (selectedNodes.GetCount() == 0) {
                SetSubMode(kToolSubModeNormal, 1, 1);
            } else if (clicked) {
                // The click's node: on an untouched hull without holes of its own.
                NX_CPtrArray* hulls = LevelHulls(owner);
                CHull* hit = nullptr;
                for (int32_t h = 0; hulls && h < hulls->GetCount() && !hit; ++h) {
                    CHull* hull = hulls->Get<CHull>(h);
                    if (CountSelectedNodesOf(hull) > 0 || hull->HasLinks() || !IsPickable(hull))
                        continue;
                    for (int32_t n = 0; n < hull->nodes.GetCount() && !hit; ++n)
                        if (NodeIconContains(hull->nodes.Get<CHullNode>(n), input.pointer))
                            hit = hull;
                }
                if (hit)
                    ClickHole(hit, input.shift, input.alt);
            }
        }
    }
    DrawCreateOutline();
    return refresh;
}

// Gathers what the hull menu needs to know about the selection in one walk over the touched hulls.
// It changes nothing; PropertyMenu stores the property source it yields.
HullMenuInput CLeHull::MenuInput() {
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    HullMenuInput menu;
    menu.count = subMode == kToolSubModeCreate ? createPoints.GetCount() : selectedNodes.GetCount();
    menu.touchedWalls = int32_t(touched.size());
    // commonPreset first takes the first hull's preset and is compared with the others. One
    // difference clears it after the loop, not inside it, since clearing it early would upset the
    // comparisons still to come.
    uint32_t same = 1;
    for (CHull* hull : touched) {
        CPreset* preset = owner ? owner->FindPresetById(int32_t(hull->presetId)) : nullptr;
        if (hull == touched.front())
            menu.commonPreset = preset;
        else if (preset != menu.commonPreset)
            same = 0;
        if (preset && preset->IsMutation())
            menu.mutationFree = 0;
        // A hull with some nodes left unselected makes the selection partial, and PropertyMenu
        // then shows a help text.
        if (CountSelectedNodesOf(hull) < hull->nodes.GetCount())
            menu.partial = 1;
    }
    if (!same)
        menu.commonPreset = nullptr;
    const int32_t doors = owner && owner->levelGeometry ? owner->levelGeometry->doors.GetCount() : 0;
    const int32_t nodes = selectedNodes.GetCount();
    // Two nodes carry one door, so 5 selected nodes count as 2 doors, with the odd one ignored.
    // The comparison with kMaxDoors + 1 means the total may reach kMaxDoors exactly.
    menu.doorFlag = nodes >= 2 && doors + nodes / 2 < kMaxDoors + 1 ? 1 : 0;
    menu.mergeFlag = TestMerge();
    menu.propertySource = menu.commonPreset ? menu.commonPreset->holder : nullptr;
    return menu;
}

void CLeHull::PropertyMenu() {
    const HullMenuInput menu = MenuInput();
    // SetHullProperty reads this later to look up the edited property, so the menu must have been
    // filled for the current selection first. It is null when the touched hulls have different
    // presets, and property commands then do nothing.
    propertySource = menu.propertySource;
    if (owner) {
        owner->panel->ShowHullMenu(menu);
        if (subMode == kHullSubModeHoles) {
            std::vector<CHull*> touched;
            CollectTouchedHulls(touched);
            // Links are added up per hull, so a hole shared by two touched hulls counts twice.
            size_t holes = 0;
            for (const CHull* hull : touched)
                holes += hull->links.size();
            owner->panel->SetHullDialogButtons(uint32_t(holes));
        }
    }
    if (menu.partial && g_GuiManager)
        g_GuiManager->ShowHelpText(kHelpPartialWall, 1, uint32_t(selectedNodes.GetCount()), nullptr);
}

uint32_t CLeHull::IsSelectionEditable() {
    if (subMode == kHullSubModeOutputs)
        return 0;
    return selectedNodes.GetCount() > 0 ? 1 : 0;
}

// Acts on the commands this tool knows and passes over the rest. The queue is read without being
// emptied. Commands run in queue order, so one that changes the selection affects those after it.
void CLeHull::ConsumeCommands() {
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->commands.GetCount(); ++i) {
        const EditorCommand& command = *owner->commands.Get<EditorCommand>(i);
        switch (command.code) {
        case kCmdSnapToGrid:
            SnapSelectionToGrid();
            break;
        case kCmdApplyPreset:
            if (command.word2 == 1)
                ApplyPresetIndex(int32_t(command.word1));
            break;
        case kCmdClosePresetEditor:
            if (command.word1 != 0)
                refresh = 1;
            break;
        case kCmdConfirmNewPreset:
        case kCmdRenamePreset:
            refresh = 1;
            break;
        case kCmdMergeNodes:
            MergeHulls();
            break;
        case kCmdInsertNode:
            InsertNodes();
            break;
        case kCmdSelectEntireWall: {
            // The hulls are listed before any node is added, so the selection can grow in the loop
            // without disturbing the walk. The test with FindSelected keeps a node from being
            // entered twice.
            std::vector<CHull*> touched;
            CollectTouchedHulls(touched);
            for (CHull* hull : touched)
                for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
                    if (FindSelected(hull->nodes.Get<CHullNode>(n)) < 0)
                        selectedNodes.Add(hull->nodes.GetAt(n));
            changed = 1;
            refresh = 1;
            break;
        }
        case kCmdHoleMode:
            SetSubMode(kHullSubModeHoles, 1, 1);
            SetBottomBar(1);
            break;
        case kCmdRemoveHoles:
            // Works on the selection, so it comes before the mode change.
            RemoveAllHoles();
            SetSubMode(kToolSubModeNormal, 1, 1);
            break;
        case kCmdLeaveHoleMode:
        case kCmdLeaveTestSettings:
            SetSubMode(kToolSubModeNormal, 1, 1);
            break;
        case kCmdSetProperty:
            if (command.word2 == 2)
                SetHullProperty(int32_t(command.word1), command.word3);
            break;
        case kCmdTestSettings:
            SetSubMode(kHullSubModeOutputs, 1, 1);
            break;
        case kCmdGoToNode:
            SelectOnlyNode(command.word1);
            break;
        default:
            break;
        }
    }
}

// Makes a preset the one used for placing new objects. An unknown id keeps the present choice.
void CLeHull::SetCurrentObject(int32_t presetId) {
    if (!owner)
        return;
    if (CPreset* preset = owner->FindPresetById(presetId)) {
        owner->placementPreset = preset;
        owner->placementPresetId = preset->id;
    }
}

// The first call starts with an empty selection and no points; the second builds the hull from the
// points placed meanwhile. The result is the mode after the switch.
uint32_t CLeHull::ToggleCreateMode() {
    if (subMode != kToolSubModeCreate)
        SetSubMode(kToolSubModeCreate, 1, 0);
    else
        FinishCreation();
    return subMode;
}

void CLeHull::ToggleTransformMode() {
    if (subMode != kToolSubModeTransform) {
        RebuildBox();
        SetSubMode(kToolSubModeTransform, 1, 1);
    } else {
        SetSubMode(kToolSubModeNormal, 1, 1);
    }
}

// Allocates one target for each selected node and hands it to the list; a target the list refuses
// is deleted here. The order matches the selection.
void CLeHull::CollectTransformTargets(NX_CPtrArray& list) {
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        auto* target = new CTransformTarget(kTransformCorner, selectedNodes.GetAt(i));
        if (!list.Add(target))
            delete target;
    }
}

// Has two kinds of result. Mode 1 returns a node. The other modes return a count dressed as a
// pointer, which must be cast back to a number and not followed. Mode 2 counts unselected nodes
// under the point, mode 3 selected ones, and further modes count both.
void* CLeHull::FindObjectNear(const Vec3& point, uint32_t mode) {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls)
        return nullptr;
    // Mode 1 with a selection tests only after the selected node that comes last in the walk.
    const CHullNode* last = nullptr;
    for (int32_t h = 0; mode == 1 && h < hulls->GetCount(); ++h) {
        const CHull* hull = hulls->Get<CHull>(h);
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
            if (FindSelected(hull->nodes.Get<CHullNode>(n)) >= 0)
                last = hull->nodes.Get<CHullNode>(n);
    }
    // With no selected node, testing begins at once. Otherwise nodes are passed over up to and
    // including the last selected one, so mode 1 offers something further along and gives null
    // when nothing follows.
    bool testing = last == nullptr;
    uintptr_t count = 0;
    for (int32_t h = 0; h < hulls->GetCount(); ++h) {
        const CHull* hull = hulls->Get<CHull>(h);
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n) {
            CHullNode* node = hull->nodes.Get<CHullNode>(n);
            if (!testing) {
                testing = node == last;
                continue;
            }
            if (!NodeIconContains(node, point))
                continue;
            const bool selected = FindSelected(node) >= 0;
            if (mode == 1)
                return node;
            if ((mode == 2 && selected) || (mode == 3 && !selected))
                continue;
            ++count;
        }
    }
    // Other modes answer how many nodes lie there.
    return reinterpret_cast<void*>(count);
}

// Turns the selected nodes of each touched hull about their own centre. It handles just the
// individual turn: a zero angle or a cleared flag returns 0 and moves nothing. The result is 1
// when at least one hull turned.
uint32_t CLeHull::Rotate(float angle, uint32_t, uint32_t individually) {
    if (angle == 0.0f || !individually)
        return 0;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    uint32_t turned = 0;
    std::vector<Vec3> positions;
    for (CHull* hull : touched) {
        Vec3 pivot;
        int32_t count = 0;
        for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
            const CHullNode* node = selectedNodes.Get<CHullNode>(i);
            if (node->hull != hull)
                continue;
            Vec3AddAssign(pivot, node->GetPosition());
            ++count;
        }
        // The pivot is the mean of the hull's selected nodes. Nodes at (0, 0) and (100, 0) give
        // (50, 0), and a quarter turn puts them at (50, 50) and (50, -50). A touched hull has at
        // least one selected node, so the count can't be 0.
        pivot = Vec3Div(pivot, float(count));
        positions.clear();
        // New positions are worked out in full before one is applied. If a single node would leave
        // the world bounds, the hull keeps its old shape while the other hulls still turn.
        bool inside = true;
        for (int32_t i = 0; i < selectedNodes.GetCount() && inside; ++i) {
            const CHullNode* node = selectedNodes.Get<CHullNode>(i);
            if (node->hull != hull)
                continue;
            Vec3 offset = Vec3Sub(node->GetPosition(), pivot);
            Vec2Rotate(offset, angle);
            const Vec3 at{pivot.x + offset.x, pivot.y + offset.y, 0.0f};
            inside = std::fabs(at.x) <= kEditorWorldBound && std::fabs(at.y) <= kEditorWorldBound;
            positions.push_back(at);
        }
        if (!inside)
            continue;
        // Walks the selection in the same order as the loop above, so the stored positions line up
        // with their nodes.
        size_t next = 0;
        for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
            CHullNode* node = selectedNodes.Get<CHullNode>(i);
            if (node->hull != hull)
                continue;
            node->SetPosition(positions[next].x, positions[next].y);
            ++next;
        }
        moved = 1;
        turned = 1;
    }
    if (turned)
        RebuildBox();
    return turned;
}

// Strict asks whether there are several hulls to turn, otherwise two selected nodes are enough. A
// single node would turn about itself and stay in place.
uint32_t CLeHull::IsRotatableSelection(uint32_t strict) {
    if (strict) {
        std::vector<CHull*> touched;
        CollectTouchedHulls(touched);
        return touched.size() > 1 ? 1 : 0;
    }
    return selectedNodes.GetCount() > 1 ? 1 : 0;
}

void CLeHull::PerFrame() {
    if (subMode == kToolSubModeCreate || (owner && owner->HasOpenPreset()))
        return;
    DrawSelection();
}

void CLeHull::DrawSelection() const {
    CShapeBatch* shapes = g_ShapeBatch;
    if (!shapes)
        return;
    // Sizes follow the view height so that marks stay readable at different zooms. At 800 the line
    // is 2 wide and the arrow 20 long and 10 wide; at 2000 the arrow would be 50 long but is held
    // at 40.
    const float h = HullViewHeight(owner);
    const float line = 0.0025f * h;
    const float arrowLength = std::clamp(0.025f * h, 10.0f, 40.0f);
    const float arrowWidth = std::clamp(0.0125f * h, 5.0f, 20.0f);
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        const CHullNode* node = selectedNodes.Get<CHullNode>(i);
        const Vec3& at = node->GetPosition();
        const float halfX = node->marker->scale.x * 0.5f + line, halfY = node->marker->scale.y * 0.5f + line;
        shapes->AddRectOutline({at.x - halfX, at.y + halfY, 0.0f}, {at.x + halfX, at.y - halfY, 0.0f}, line,
                               kHullSelectedColour);
        // The arrow points along the ring the way the hull runs.
        const CHullNode* toward = node->hull->winding ? node->hull->PrevNode(node) : node->NextNode();
        if (!toward)
            continue;
        Vec3 direction = Vec3Sub(toward->GetPosition(), at);
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // Two nodes on the same spot give no direction, and dividing by the length would divide by
        // zero.
        if (length <= 0.0f)
            continue;
        direction = Vec3Scale(direction, 1.0f / length);
        const Vec3 tip{at.x + direction.x * arrowLength, at.y + direction.y * arrowLength, 0.0f};
        // The side vector is the direction turned by a quarter and half the arrow's width long.
        // The two strokes of the head run from either side of a point 40 percent along the shaft
        // to its tip.
        const Vec3 side{-direction.y * arrowWidth * 0.5f, direction.x * arrowWidth * 0.5f, 0.0f};
        const Vec3 base{at.x + direction.x * arrowLength * 0.4f, at.y + direction.y * arrowLength * 0.4f, 0.0f};
        shapes->AddLine(at, tip, line, kHullArrowColour);
        shapes->AddLine(Vec3Add(base, side), tip, line, kHullArrowColour);
        shapes->AddLine(Vec3Sub(base, side), tip, line, kHullArrowColour);
    }
    if (subMode == kHullSubModeHoles) {
        // Uses a member vector, so drawing frame after frame needs no new memory once it has grown
        // large enough.
        CollectTouchedHulls(scratchHulls);
        for (const CHull* hull : scratchHulls)
            hull->DrawLinks();
    }
}

void CLeHull::DrawCreateOutline() const {
    CShapeBatch* shapes = g_ShapeBatch;
    const int32_t count = createPoints.GetCount();
    if (!shapes || subMode != kToolSubModeCreate || count == 0)
        return;
    // Half the size of a point's marker, also used as the line width. At a view height of 960 it
    // is 15 * 0.5 = 7.5.
    const float w = std::clamp(0.015625f * HullViewHeight(owner), 7.5f, 25.0f) * 0.5f;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& at = *createPoints.Get<Vec3>(i);
        // The modulo joins the last point to the first, so the outline shows the closed ring that
        // FinishCreation would build.
        const Vec3& next = *createPoints.Get<Vec3>((i + 1) % count);
        if (count > 1)
            shapes->AddLine(at, next, w, kHullCreateColour);
        const float* colour = i == count - 1 ? kHullCreateLastColour : kHullCreateColour;
        shapes->AddThinLine({at.x - w, at.y + w, 0.0f}, {at.x + w, at.y - w, 0.0f}, colour);
    }
}

// Removes selected nodes one at a time while the hull has more than three, and queues the whole
// hull once it is down to three. With 3 of 5 nodes selected, two nodes go, the hull then has three
// left, and the third node takes the hull with it.
uint32_t CLeHull::DeleteSelection() {
    std::vector<CHull*> queued;
    // Copied first: deleting a node may take the next selected one with it.
    std::vector<CHullNode*> nodes;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i)
        nodes.push_back(selectedNodes.Get<CHullNode>(i));
    for (CHullNode* node : nodes) {
        CHull* hull = node->hull;
        // Nodes of a queued hull are passed over. They are still alive, because queued hulls are
        // deleted after this loop, so reading node->hull stays valid throughout.
        if (std::find(queued.begin(), queued.end(), hull) != queued.end())
            continue;
        if (hull->nodes.GetCount() > kHullMinNodes)
            DeleteNode(node);
        else
            queued.push_back(hull);
    }
    selectedNodes.RemoveAll();
    for (CHull* hull : queued)
        DeleteHull(hull);
    changed = 1;
    refresh = 1;
    RebuildDirtyHulls(1);
    return 1;
}

// Removes the doors standing on a node, found by pointer or by stored id. It must run before the
// node is deleted, since doors point at it.
void CLeHull::DeleteDoorsAt(const CHullNode* node) {
    if (!owner || !owner->levelGeometry)
        return;
    NX_CPtrArray& doors = owner->levelGeometry->doors;
    CLeDoor* doorTool = GetDoorTool(owner);
    // Runs backwards, so removing an entry doesn't shift those still to be looked at.
    for (int32_t i = doors.GetCount() - 1; i >= 0; --i) {
        CDoor* door = doors.Get<CDoor>(i);
        if (door->anchorA != node && door->anchorB != node && door->anchorAId != node->id &&
            door->anchorBId != node->id)
            continue;
        // The door tool may have this door selected and would be left with a dangling pointer
        // after the delete.
        if (doorTool)
            doorTool->Deselect(door);
        doors.RemoveAt(i);
        delete door;
    }
}

// Removes what refers to the node before freeing it: doors first, then the selection entry, then
// its place in the ring. It sets no lower limit on the ring, so the caller has to see that three
// nodes remain, as DeleteSelection does.
void CLeHull::DeleteNode(CHullNode* node) {
    CHull* hull = node->hull;
    const int32_t index = HullIndexOfNode(hull, node);
    if (index < 0)
        return;
    DeleteDoorsAt(node);
    const int32_t selected = FindSelected(node);
    if (selected >= 0)
        selectedNodes.RemoveAt(selected);
    hull->nodes.RemoveAt(index);
    delete node;
    hull->dirty = 1;
}

// Drops a mutation preset once nothing uses it any more; ordinary presets are kept even when
// unused. Call it after the hull in question has left the list or got its new presetId, or that
// hull would still count as a user.
void CLeHull::RemovePresetIfUnused(CPreset* preset) {
    if (!owner || !preset || !HullPresetIsMutation(preset))
        return;
    // Still in use: by a hull, by placement or by the preset editor.
    if (owner->placementPreset == preset || owner->openPresets[0] == preset || owner->openPresets[1] == preset ||
        owner->pendingNewPreset == preset)
        return;
    if (NX_CPtrArray* hulls = LevelHulls(owner))
        for (int32_t i = 0; i < hulls->GetCount(); ++i)
            if (hulls->Get<CHull>(i)->presetId == uint32_t(preset->id))
                return;
    owner->RemovePreset(preset);
    owner->RefreshPlacementMenu(1, 7);
}

// Frees a hull with its nodes and their doors, and takes its id out of other hulls' hole lists.
// The pointer is dead afterwards, and the hull's preset may be gone too.
void CLeHull::DeleteHull(CHull* hull) {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls || !hull)
        return;
    // Takes nodes from the end, so no entries have to move up. Each one leaves the selection
    // before it is freed.
    while (hull->nodes.GetCount() > 0) {
        CHullNode* node = hull->nodes.Get<CHullNode>(hull->nodes.GetCount() - 1);
        DeleteDoorsAt(node);
        if (const int32_t selected = FindSelected(node); selected >= 0)
            selectedNodes.RemoveAt(selected);
        hull->nodes.RemoveAt(hull->nodes.GetCount() - 1);
        delete node;
    }
    for (int32_t i = 0; i < hulls->GetCount(); ++i) {
        CHull* other = hulls->Get<CHull>(i);
        if (other != hull)
            other->Unlink(hull->id);
    }
    // Its holes lose the cut-out.
    for (uint32_t id : hull->links)
        if (CHull* hole = owner->FindHullById(id))
            hole->dirty = 1;
    for (int32_t i = 0; i < hulls->GetCount(); ++i) {
        if (hulls->GetAt(i) == hull) {
            hulls->RemoveAt(i);
            break;
        }
    }
    // Looked up while the hull can still be read, but checked for use after the hull is gone from
    // the list, as it would otherwise keep its own preset alive.
    CPreset* preset = owner->FindPresetById(int32_t(hull->presetId));
    delete hull;
    RemovePresetIfUnused(preset);
}

// Tells whether the cursor is over the icon of a selected node.
uint32_t CLeHull::AnyOf() {
    if (!owner)
        return 0;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i)
        if (NodeIconContains(selectedNodes.Get<CHullNode>(i), owner->cursorWorld))
            return 1;
    return 0;
}

// Empties the selection and also throws away the points of a hull being created.
void CLeHull::ClearSelection() {
    FreeCreatePoints();
    selectedNodes.RemoveAll();
    changed = 1;
}

void CLeHull::RemoveObject(int32_t nodeId, uint32_t, uint32_t refreshPanel) {
    RemoveEntryWithId<CHullNode>(selectedNodes, uint32_t(nodeId));
    changed = 1;
    if (refreshPanel)
        refresh = 1;
}

void CLeHull::AddObject(int32_t nodeId, uint32_t, uint32_t refreshPanel) {
    CHullNode* node = owner ? owner->FindHullNodeById(uint32_t(nodeId)) : nullptr;
    if (node && FindSelected(node) < 0)
        selectedNodes.Add(node);
    changed = 1;
    if (refreshPanel)
        refresh = 1;
}

// Adds a heading and one entry per selected node, carrying the node's id. Mutations are shown
// under their base name with a star. A node whose preset can't be found gets no entry.
void CLeHull::ListSelection(CMenuPanel* panel, int32_t category) {
    if (!panel || category != kCategoryWalls || !owner)
        return;
    AddEditorItem(panel, {GetCategoryName(kCategoryWalls).c_str(), kItemButton, kElemSelectionHeading, kCategoryWalls,
                          0, 0, 0, 0, 0, 0});
    char text[128];
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        const CHullNode* node = selectedNodes.Get<CHullNode>(i);
        const CPreset* preset = owner->FindPresetById(int32_t(node->hull->presetId));
        if (!preset)
            continue;
        const Vec3& at = node->GetPosition();
        if (HullPresetIsMutation(preset))
            std::snprintf(text, sizeof text, "%s* at %.2f X / %.2f Y", preset->baseName, double(at.x), double(at.y));
        else
            std::snprintf(text, sizeof text, "%s at %.2f X / %.2f Y", preset->name, double(at.x), double(at.y));
        AddEditorItem(panel,
                      {text, kItemButton, kElemSelectionEntry, kEditorToolHull, int32_t(node->id), 0, 0, 0, 0, 0});
    }
}

// Keeps ids rather than pointers, so the selection can be found again after nodes were freed and
// made anew.
void CLeHull::SaveSelectionIds() { SaveEntryIds<CHullNode>(savedIds, selectedNodes); }

void CLeHull::RestoreSelectionIds() {
    selectedNodes.RemoveAll();
    // Ids that no longer exist are dropped, and a repeated id is entered once.
    for (int32_t i = 0; owner && i < savedIds.GetCount(); ++i)
        if (CHullNode* node = owner->FindHullNodeById(*savedIds.Get<uint32_t>(i)); node && FindSelected(node) < 0)
            selectedNodes.Add(node);
    changed = 1;
    RefreshHullDisplay();
    CLeTool::RestoreSelectionIds();
}

uint32_t CLeHull::HasCopyableSelection() {
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        const CHull* hull = selectedNodes.Get<CHullNode>(i)->hull;
        if (CountSelectedNodesOf(hull) < kHullMinNodes)
            continue;
        const CPreset* preset = owner ? owner->FindPresetById(int32_t(hull->presetId)) : nullptr;
        if (!preset || !HullPresetIsMutation(preset))
            return 1;
    }
    return 0;
}

// Checks the limits before copying. It counts each touched hull and each selected node, even those
// Duplicate passes over, so it may refuse a copy that would just have fitted. Reaching kMaxHulls
// or kMaxHullNodes exactly is allowed.
uint32_t CLeHull::HasRoomToDuplicate() {
    if (!owner || !owner->levelGeometry)
        return 0;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    if (owner->levelGeometry->hulls.GetCount() + int32_t(touched.size()) > kMaxHulls)
        return 0;
    if (owner->levelGeometry->CountHullNodes() + selectedNodes.GetCount() >= kMaxHullNodes + 1)
        return 0;
    return 1;
}

// Gives the grid step, shortened so that no selected node passes the right bound when moved by it
// in x. A node 5 short of the bound turns a step of 20 into 5, and one on the bound gives 0. The
// step only shrinks, so nodes checked earlier still fit.
float CLeHull::GetToolGridStep() {
    float step = owner ? owner->GetGridStep(-1) : 20.0f;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        const float x = selectedNodes.Get<CHullNode>(i)->GetPosition().x;
        if (x + step > kEditorWorldBound) {
            step = kEditorWorldBound - x;
            if (step == 0.0f)
                return 0.0f;
        }
    }
    return step;
}

// Copies each touched hull that has three or more selected nodes and a preset that is no mutation,
// shifted by dx. The copies are appended to the selection and their number goes into
// newEntryCounts[0]. Hole links still name the source's holes until RelinkDuplicates runs.
int32_t CLeHull::Duplicate(float dx) {
    newEntryCounts[0] = 0;
    duplicatedNodes = 0;
    duplicatedHulls = 0;
    duplicateSources.clear();
    duplicateCopies.clear();
    if (!owner)
        return 0;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    // Each copied node with its source's place in the selection.
    std::vector<std::pair<int32_t, uint32_t>> made;
    for (CHull* source : touched) {
        if (CountSelectedNodesOf(source) < kHullMinNodes)
            continue;
        CPreset* preset = owner->FindPresetById(int32_t(source->presetId));
        if (!preset || HullPresetIsMutation(preset))
            continue;
        auto copy = std::make_unique<CHull>(owner->NextHullId());
        std::vector<std::pair<int32_t, uint32_t>> nodes;
        // Walks the ring, not the selection, so the copy keeps the ring order however the nodes
        // were picked. Unselected nodes are left out: 4 selected of 6 make a hull of 4.
        for (int32_t n = 0; n < source->nodes.GetCount(); ++n) {
            CHullNode* node = source->nodes.Get<CHullNode>(n);
            const int32_t at = FindSelected(node);
            if (at < 0)
                continue;
            if (CHullNode* added = copy->AddNode(node->GetPosition().x + dx, node->GetPosition().y)) {
                added->id = owner->NextNodeId();
                nodes.emplace_back(at, added->id);
            }
        }
        copy->ApplyPropertyList(*source, 2, 0);
        copy->presetId = source->presetId;
        copy->links = source->links;
        // The hull belongs to the unique_ptr until the level accepts it. A refused copy is freed
        // at the continue, and release comes only after success. The vectors of sources and copies
        // grow together, which RelinkDuplicates needs.
        if (!owner->AddHull(copy.get(), 1))
            continue;
        duplicateSources.push_back(source);
        duplicateCopies.push_back(copy.release());
        made.insert(made.end(), nodes.begin(), nodes.end());
        ++duplicatedHulls;
    }
    // Sorting by the source's place in the selection puts copies in the order of their sources,
    // though they were made hull by hull in ring order. FindDuplicateOf depends on this order.
    std::sort(made.begin(), made.end());
    for (const auto& [at, id] : made) {
        CHullNode* node = owner->FindHullNodeById(id);
        if (!node)
            return 0;
        selectedNodes.Add(node);
    }
    newEntryCounts[0] = uint32_t(made.size());
    duplicatedNodes = uint32_t(made.size());
    if (!made.empty()) {
        changed = 1;
        refresh = 1;
    }
    return 1;
}

// Points the copies' hole links at copied holes. If hull 3 with hole 4 became 10 and 11, the
// copy's link changes from 4 to 11; if just hull 3 was copied, hull 10 shares hole 4, which is
// marked dirty. Call it before TrimToNewEntries, which sets the count of new entries to zero.
void CLeHull::RelinkDuplicates() {
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched, 1);
    for (CHull* hull : touched) {
        for (uint32_t& id : hull->links) {
            const auto source = std::find_if(duplicateSources.begin(), duplicateSources.end(),
                                              [id](const CHull* s) { return s->id == id; });
            if (source != duplicateSources.end()) {
                id = duplicateCopies[size_t(source - duplicateSources.begin())]->id;
            } else if (CHull* hole = owner ? owner->FindHullById(id) : nullptr) {
                hole->dirty = 1;
            }
        }
    }
}

// Leaves just the copies or pasted nodes selected. The count is then cleared, so a second call
// would find no new entries to keep.
void CLeHull::TrimToNewEntries() {
    KeepLastEntries(selectedNodes, newEntryCounts[0]);
    newEntryCounts[0] = 0;
    changed = 1;
    refresh = 1;
}

void CLeHull::RebuildHulls() { RebuildDirtyHulls(1); }

// Does nothing unless a hull is marked. Doors come first and are handled in the flat view too; the
// hulls' own pass is left for a call made outside that view. withBusy wraps the longer part in the
// editor's busy state.
void CLeHull::RebuildDirtyHulls(uint32_t withBusy) {
    if (!owner || !owner->levelGeometry || !owner->HasMarkedHull())
        return;
    // A door follows the corners it stands between, in every view.
    NX_CPtrArray& doors = owner->levelGeometry->doors;
    for (int32_t i = 0; i < doors.GetCount(); ++i) {
        CDoor* door = doors.Get<CDoor>(i);
        if ((door->anchorA && door->anchorA->hull->dirty) || (door->anchorB && door->anchorB->hull->dirty))
            door->Rebuild();
    }
    if (owner->viewFlag == 0)
        return;
    if (withBusy)
        owner->BeginBusy();
    owner->MarkLinkedHulls();
    if (withBusy)
        owner->EndBusy();
}

// ---- Records ------------------------------------------------------------------

void CLeHull::WriteReferencedRecords(ByteWriter& writer) {
    // Uses the same conditions as WriteSelection, so the stream carries just the presets of hulls
    // that are written. A preset shared by several hulls goes out once.
    std::vector<const CPreset*> presets;
    for (int32_t i = 0; owner && i < selectedNodes.GetCount(); ++i) {
        const CHull* hull = selectedNodes.Get<CHullNode>(i)->hull;
        const CPreset* preset = owner->FindPresetById(int32_t(hull->presetId));
        if (CountSelectedNodesOf(hull) < kHullMinNodes || !preset || HullPresetIsMutation(preset))
            continue;
        if (std::find(presets.begin(), presets.end(), preset) == presets.end())
            presets.push_back(preset);
    }
    writer.WriteU32(uint32_t(presets.size()));
    for (const CPreset* preset : presets)
        preset->Write(writer);
}

// Must run before ReadSelection, which needs both the list of pasted presets and the remap records
// made here. The first problem sets the result, but reading goes on so that later presets still
// arrive.
int32_t CLeHull::ReadReferencedRecords(ByteReader& reader, uint32_t) {
    uint32_t count = 0;
    if (!owner || !reader.ReadU32(count))
        return kToolReadDamaged;
    int32_t result = kToolReadOk;
    if (!owner->pastedPresets)
        owner->pastedPresets = new NX_CPtrArray(16);
    for (uint32_t i = 0; i < count; ++i) {
        CPreset* read = CPreset::Read(reader, kLevelFileVersion);
        if (!read)
            return result == kToolReadOk ? kToolReadDamaged : result;
        owner->pastedPresets->Add(read);
        // A preset of that name is already in the level and is used instead, so the pasted one
        // isn't added. It clashes when the element types differ or the pasted one is a mutation.
        if (const CPreset* same = owner->FindPresetByName(read->name)) {
            if ((same->elementType != read->elementType || HullPresetIsMutation(read)) && result == kToolReadOk)
                result = kHullReadPresetClash;
            continue;
        }
        // The name is new but the id is taken. If 7 is in use and 31 is fresh, the preset becomes
        // 31 and a record 7 to 31 is kept, through which ReadSelection translates hulls that name
        // preset 7.
        if (owner->FindPresetById(read->id)) {
            const int32_t fresh = owner->NewPresetId();
            AppendRemapRecord(owner, kRemapKindPreset, 0, uint32_t(read->id), uint32_t(fresh));
            read->id = fresh;
        }
        if (!owner->AddPreset(read, 1) && result == kToolReadOk)
            result = kHullReadRefused;
    }
    return result;
}

void CLeHull::WriteSelection(ByteWriter& writer) {
    std::vector<CHull*> touched, written;
    CollectTouchedHulls(touched);
    for (CHull* hull : touched) {
        const CPreset* preset = owner ? owner->FindPresetById(int32_t(hull->presetId)) : nullptr;
        if (CountSelectedNodesOf(hull) >= kHullMinNodes && preset && !HullPresetIsMutation(preset))
            written.push_back(hull);
    }
    // The origin is the negated cursor here and the plain cursor in ReadSelection, so a selection
    // keeps its place relative to the cursor. A node 20 to the right of the cursor when copied
    // lands 20 to the right of it when pasted.
    const Vec3 origin = owner ? Vec3{-owner->cursorWorld.x, -owner->cursorWorld.y, 0.0f} : Vec3{};
    writer.WriteU32(uint32_t(written.size()));
    LevelIdCounters ids;
    for (CHull* hull : written) {
        // Collected in ring order, whatever order the nodes were selected in.
        std::vector<const CHullNode*> nodes;
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
            if (FindSelected(hull->nodes.Get<CHullNode>(n)) >= 0)
                nodes.push_back(hull->nodes.Get<CHullNode>(n));
        HullRecord record = HullRecordOf(*hull, nodes);
        WriteHullRecord(writer, record, &origin, ids);
    }
}

// Parses and checks the whole stream before it adds the first hull, so damaged data leaves the
// level as it was. The later loop can still stop early when the level refuses a hull, and the
// hulls added before that stay.
int32_t CLeHull::ReadSelection(ByteReader& reader, uint32_t) {
    uint32_t count = 0;
    if (!owner || !owner->levelGeometry || !reader.ReadU32(count))
        return kToolReadDamaged;
    const int32_t hulls = owner->levelGeometry->hulls.GetCount();
    // Checked before anything is added: the count must fit the level and the bytes left.
    if (uint64_t(hulls) + count > uint64_t(kMaxHulls))
        return kHullReadHulls;
    // A hull takes at least 16 + 3 * 12 = 52 bytes, so a count of 10 needs 520 bytes left. Testing
    // this in 64 bits keeps a wrong count from making the vector below allocate a huge block.
    if (uint64_t(count) * (kHullRecordMinBytes + size_t(kHullMinNodes) * kHullNodeRecordBytes) > reader.GetRemaining())
        return kToolReadDamaged;
    const Vec3 origin{owner->cursorWorld.x, owner->cursorWorld.y, 0.0f};
    std::vector<HullRecord> records(count);
    int64_t nodes = owner->levelGeometry->CountHullNodes();
    for (HullRecord& record : records) {
        if (!ReadHullRecord(reader, kLevelFileVersion, &origin, record) ||
            record.nodes.size() < size_t(kHullMinNodes))
            return kToolReadDamaged;
        nodes += int64_t(record.nodes.size());
    }
    if (nodes > kMaxHullNodes)
        return kHullReadNodes;
    int32_t result = kToolReadOk;
    for (const HullRecord& record : records) {
        auto hull = std::make_unique<CHull>(owner->NextHullId());
        // Old and new ids are noted for hulls and nodes alike. Validate reads the hull records to
        // translate hole links.
        AppendRemapRecord(owner, kRemapKindHull, kRemapSubHull, uint32_t(record.id), hull->id);
        for (const HullNodeRecord& node : record.nodes) {
            if (CHullNode* added = hull->AddNode(node.x, node.y)) {
                added->id = owner->NextNodeId();
                AppendRemapRecord(owner, kRemapKindHull, kRemapSubNode, node.id, added->id);
            }
        }
        // These are still ids of the source level and may match unrelated hulls here until
        // Validate has run.
        hull->links = record.linkedHullIds;
        uint32_t presetId = record.presetId;
        if (const uint32_t* remap = FindRemapRecord(owner, kRemapKindPreset, 0, presetId))
            presetId = remap[3];
        CHull* added = hull.get();
        if (!owner->AddHull(added, 1))
            return kHullReadNodes;
        hull.release();
        for (int32_t n = 0; n < added->nodes.GetCount(); ++n)
            selectedNodes.Add(added->nodes.GetAt(n));
        // Added to, not set, so the count must be zero before the paste begins. TrimToNewEntries
        // uses it to find the pasted nodes.
        newEntryCounts[0] += uint32_t(added->nodes.GetCount());
        // A preset that came with the paste is the level's preset of its name.
        const CPreset* read = nullptr;
        for (int32_t p = 0; owner->pastedPresets && p < owner->pastedPresets->GetCount() && !read; ++p)
            if (owner->pastedPresets->Get<CPreset>(p)->id == int32_t(presetId))
                read = owner->pastedPresets->Get<CPreset>(p);
        if (read) {
            // Only a wall preset can carry a wall.
            CPreset* level = owner->FindPresetByName(read->name);
            if (level && level->elementType == kElementTypeWall) {
                added->ApplyPreset(level);
                added->presetId = uint32_t(level->id);
            } else
                result = kHullReadPresetClash;
        } else {
            // The preset didn't come with the paste, so the level's preset with that id is used.
            added->ApplyPreset(owner->FindPresetById(int32_t(presetId)));
            added->presetId = presetId;
        }
    }
    changed = 1;
    refresh = 1;
    return result;
}

// Turns the hole links of pasted hulls into the new ids. Links 4 and 9 with a record just for 4 to
// 21 become 21 alone, as hole 9 wasn't part of the paste. The selection should hold pasted hulls
// alone, because links without a record are dropped.
int32_t CLeHull::Validate() {
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    int32_t result = kToolReadOk;
    for (CHull* hull : touched) {
        std::vector<uint32_t> kept;
        for (uint32_t id : hull->links) {
            const uint32_t* remap = FindRemapRecord(owner, kRemapKindHull, kRemapSubHull, id);
            if (!remap)
                continue;
            // A record without a living hull means the hole was noted but isn't in the level,
            // which is reported. The other links are still handled. A repeated link is kept once.
            if (!owner->FindHullById(remap[3]))
                result = kToolUnresolvedLink;
            else if (std::find(kept.begin(), kept.end(), remap[3]) == kept.end())
                kept.push_back(remap[3]);
        }
        if (kept != hull->links) {
            hull->links = kept;
            hull->dirty = 1;
        }
    }
    return result;
}

// ---- Picking --------------------------------------------------------------------

void CLeHull::SelectByClick(uint32_t add, uint32_t replace, const Vec3& point) {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls || !IsToolActive() || (add && owner->realisticView))
        return;
    uint32_t remembered = 0;
    bool haveRemembered = false;
    if (replace) {
        // The node selected so far is remembered by id. With nodes 5, 8 and 12 under the point and
        // 8 selected, the walk skips to past 8 and takes 12. From 12 nothing follows, so the first
        // one, 5, is taken at the end.
        if (selectedNodes.GetCount() == 1 && active) {
            remembered = selectedNodes.Get<CHullNode>(0)->id;
            haveRemembered = true;
        }
        selectedNodes.RemoveAll();
        changed = 1;
        refresh = 1;
    }
    CHullNode* first = nullptr;
    bool skipping = haveRemembered;
    bool done = false;
    const int32_t hullCount = hulls->GetCount();
    for (int32_t k = 0; k < hullCount && !done; ++k) {
        // Adding walks forwards and removing walks backwards, so of several nodes on one spot the
        // one added last by this walk is the first to be removed.
        CHull* hull = hulls->Get<CHull>(add ? k : hullCount - 1 - k);
        if (!IsPickable(hull))
            continue;
        const int32_t nodeCount = hull->nodes.GetCount();
        for (int32_t j = 0; j < nodeCount && !done; ++j) {
            CHullNode* node = hull->nodes.Get<CHullNode>(add ? j : nodeCount - 1 - j);
            if (!NodeIconContains(node, point))
                continue;
            if (!first)
                first = node;
            // Nodes under the point are passed over until the remembered one has gone by. If it
            // isn't under the point, skipping lasts to the end and the first hit is used.
            if (skipping) {
                skipping = node->id != remembered;
                continue;
            }
            const int32_t at = FindSelected(node);
            if (at >= 0 && !add) {
                selectedNodes.RemoveAt(at);
                done = true;
            } else if (at < 0 && add) {
                selectedNodes.Add(node);
                done = true;
            }
        }
    }
    if (haveRemembered && selectedNodes.GetCount() == 0 && first)
        selectedNodes.Add(first);
    changed = 1;
    refresh = 1;
}

// corner1 must hold the smaller x and y and corner2 the larger, since the corners aren't sorted
// here. Nodes on the border stay out. The flags are raised just when an entry was added or
// removed.
void CLeHull::SelectByRectangle(uint32_t add, const Vec3& corner1, const Vec3& corner2) {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls || !IsToolActive() || (add && owner->realisticView))
        return;
    const auto inside = [&](const Vec3& p) {
        return p.x > corner1.x && p.x < corner2.x && p.y > corner1.y && p.y < corner2.y;
    };
    bool any = false;
    if (!add) {
        // Backwards, so removals don't shift the entries still to be tested.
        for (int32_t i = selectedNodes.GetCount() - 1; i >= 0; --i) {
            const CHullNode* node = selectedNodes.Get<CHullNode>(i);
            if (IsPickable(node->hull) && inside(node->GetPosition())) {
                selectedNodes.RemoveAt(i);
                any = true;
            }
        }
    } else {
        for (int32_t h = 0; h < hulls->GetCount(); ++h) {
            CHull* hull = hulls->Get<CHull>(h);
            if (!IsPickable(hull))
                continue;
            for (int32_t n = 0; n < hull->nodes.GetCount(); ++n) {
                CHullNode* node = hull->nodes.Get<CHullNode>(n);
                if (inside(node->GetPosition()) && FindSelected(node) < 0) {
                    selectedNodes.Add(node);
                    any = true;
                }
            }
        }
    }
    if (any) {
        changed = 1;
        refresh = 1;
    }
}

// ---- Editor operations -----------------------------------------------------------

void CLeHull::CycleView() {
    if (!owner)
        return;
    // The editor holds the view; the panel's item only names it.
    uint32_t flat = owner->viewFlag == 0 ? 1 : 0;
    uint32_t realistic = owner->realisticView;
    if (!flat && !realistic) {
        realistic = 1;
    } else if (realistic) {
        realistic = 0;
        flat = 1;
    } else {
        flat = 0;
    }
    owner->viewFlag = flat ? 0 : 1;
    owner->realisticView = realistic;
    // The renderer draws the level plane flat in 2D; it takes the flag from the editor.
    owner->panel->SetViewLabel();
    RefreshHullDisplay();
}

void CLeHull::RefreshHullDisplay() {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls)
        return;
    const uint32_t flat = owner->viewFlag == 0 ? 1 : 0;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    // In the flat view meshes are hidden except for hulls being transformed, which stay visible
    // while they move. Outside it all of them are shown.
    const bool transforming = subMode == kToolSubModeTransform && !touched.empty();
    if (owner->HasMarkedHull() && (!flat || transforming))
        RebuildDirtyHulls(1);
    // The meshes show outside the flat view, and for the hulls being moved.
    for (int32_t i = 0; i < hulls->GetCount(); ++i) {
        CHull* hull = hulls->Get<CHull>(i);
        const bool moving = transforming && std::find(touched.begin(), touched.end(), hull) != touched.end();
        hull->SetHidden(flat && !moving ? 1 : 0);
    }
    if (auto* sensors = dynamic_cast<CLeSensor*>(owner->tools[kEditorToolSensor]))
        sensors->ShowAllSensors();
    if (CLeEntity* entities = EntityToolOf(owner))
        entities->RefreshDisplay();
}

// Goes round three settings: all hulls pickable, just the touched ones, or those sharing a preset
// with a touched one. With nothing selected, the second and third leave no hull pickable. The
// marks are worked out once here and don't follow later changes of the selection.
void CLeHull::CyclePickableFilter() {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls)
        return;
    pickableFilter = (pickableFilter + 1) % 3;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    for (int32_t i = 0; i < hulls->GetCount(); ++i) {
        CHull* hull = hulls->Get<CHull>(i);
        uint32_t mark = 1;
        if (pickableFilter == 1) {
            mark = std::find(touched.begin(), touched.end(), hull) != touched.end() ? 1 : 0;
        } else if (pickableFilter == 2) {
            mark = 0;
            for (const CHull* t : touched)
                mark |= t->presetId == hull->presetId ? 1 : 0;
        }
        hull->SetDisplayMark(mark);
    }
    refresh = 1;
    RebuildDirtyHulls(1);
}

// Moves each selected node one step along its ring. Nodes of one hull all move the same way, so
// two entries don't end up on the same node.
void CLeHull::StepSelection(uint32_t forward) {
    if (subMode != kToolSubModeNormal || selectedNodes.GetCount() == 0)
        return;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        CHullNode* node = selectedNodes.Get<CHullNode>(i);
        const CHullStyle* style = node->hull->GetStyle();
        // A style that wants the winding reversed swaps the direction. Forward takes the next node
        // normally and the previous one for such a style.
        const bool next = (forward != 0) != (style && style->wantedWinding);
        CHullNode* neighbour = next ? node->NextNode() : node->hull->PrevNode(node);
        if (neighbour)
            selectedNodes.SetAt(i, neighbour);
    }
    changed = 1;
    refresh = 1;
}

// Applies a changed preset again to all hulls that use it, selected or not.
void CLeHull::ReapplyPreset(CPreset* preset) {
    NX_CPtrArray* hulls = LevelHulls(owner);
    if (!hulls || !preset)
        return;
    for (int32_t i = 0; i < hulls->GetCount(); ++i)
        if (CHull* hull = hulls->Get<CHull>(i); hull->presetId == uint32_t(preset->id))
            hull->ApplyPreset(preset);
    RebuildDirtyHulls(1);
}

// All mode changes go through here, so leaving a mode is cleaned up before the new one begins.
// Without keepSelection the selection and any unfinished points are dropped.
void CLeHull::SetSubMode(uint32_t mode, uint32_t withRefresh, uint32_t keepSelection) {
    // Collected first, because the selection may be cleared below while the transform branch still
    // needs these hulls.
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    if (owner && subMode == kToolSubModeTransform && !touched.empty()) {
        const CLeTool* mixed = owner->tools[kEditorToolAll];
        // The doors on moved corners follow in every view; the walls are rebuilt outside 2D.
        if (moved || (mixed && mixed->moved))
            RebuildDirtyHulls(1);
        // Set before RefreshHullDisplay, which reads it: still in transform mode, it would keep
        // the touched hulls visible in the flat view.
        subMode = kToolSubModeNormal;
        RefreshHullDisplay();
        owner->panel->SetViewLabel();
    }
    // The hole dialog belongs to hole mode: a set hole or a right click ends both.
    if (subMode == kHullSubModeHoles && mode != kHullSubModeHoles && owner)
        owner->panel->pages[kLePageSelectHull]->Close();
    subMode = mode;
    if (!keepSelection)
        ClearSelection();
    if (withRefresh)
        refresh = 1;
    if (mode == kToolSubModeTransform) {
        // The hulls to be moved and their holes are shown even in the flat view.
        for (CHull* hull : touched) {
            hull->SetHidden(0);
            for (uint32_t id : hull->links)
                if (CHull* hole = owner ? owner->FindHullById(id) : nullptr)
                    hole->SetHidden(0);
        }
    } else if (mode == kToolSubModeNormal) {
        SetBottomBar(2);
    }
    // Cleared last, as leaving transform mode reads it above. The next transform starts with no
    // move recorded.
    moved = 0;
}

// Builds a hull from the placed points if there are at least three and a wall preset is at hand;
// otherwise the points are just discarded. The given mode is entered in either case. A hull that
// meets a limit or is refused is freed with its unique_ptr.
void CLeHull::FinishCreation(uint32_t mode) {
    const int32_t points = createPoints.GetCount();
    bool limited = false;
    // Only a wall preset makes a wall; another kind of preset is as none.
    if (points >= kHullMinNodes && createPreset && createPreset->elementType == kElementTypeWall && owner &&
        owner->levelGeometry) {
        auto hull = std::make_unique<CHull>(owner->NextHullId());
        hull->ApplyPreset(createPreset);
        hull->presetId = uint32_t(createPreset->id);
        for (int32_t i = 0; i < points; ++i) {
            const Vec3& at = *createPoints.Get<Vec3>(i);
            if (CHullNode* node = hull->AddNode(at.x, at.y))
                node->id = owner->NextNodeId();
        }
        hull->SetHidden(owner->viewFlag == 0 ? 1 : 0);
        // The new hull isn't in the level yet, so its nodes are added to the count. With 2 places
        // left, a hull of 3 is one over and the message says Node; a hull of 4 says Nodes.
        const int32_t nodesNow = owner->levelGeometry->CountHullNodes();
        if (owner->levelGeometry->hulls.GetCount() >= kMaxHulls) {
            ShowToolLimitMessage(owner, "Hull");
            limited = true;
        } else if (nodesNow + hull->nodes.GetCount() > kMaxHullNodes) {
            ShowToolLimitMessage(owner, nodesNow + hull->nodes.GetCount() - kMaxHullNodes == 1 ? "Node" : "Nodes");
            limited = true;
        } else if (owner->AddHull(hull.get(), 1)) {
            CHull* added = hull.release();
            selectedNodes.RemoveAll();
            for (int32_t i = 0; i < added->nodes.GetCount(); ++i)
                selectedNodes.Add(added->nodes.GetAt(i));
            changed = 1;
            PushUndoStep(kHullStepCreate);
            RebuildDirtyHulls(0);
        }
    }
    // Freed before the mode change and after the nodes were made from them. The mode change keeps
    // the selection, so a newly made hull stays selected.
    FreeCreatePoints();
    SetSubMode(mode, 1, 1);
    createPreset = nullptr;
    // No hull was added, so the selection from before is dropped as well.
    if (limited)
        ClearSelection();
}

// Puts a new node next to each selected one, on the side the selection arrow points to, and
// selects the new nodes instead.
void CLeHull::InsertNodes() {
    if (!owner || selectedNodes.GetCount() == 0)
        return;
    std::vector<CHullNode*> made;
    for (int32_t i = 0; i < selectedNodes.GetCount(); ++i) {
        CHullNode* node = selectedNodes.Get<CHullNode>(i);
        CHull* hull = node->hull;
        // With winding set the hull runs against ring order, so the new node goes in after the
        // previous one. In the ring P, N the result is P, new, N, which is ahead of N in the
        // hull's own direction.
        CHullNode* after = hull->winding ? hull->PrevNode(node) : node;
        if (CHullNode* inserted = after ? hull->InsertNodeAfter(after) : nullptr) {
            inserted->id = owner->NextNodeId();
            made.push_back(inserted);
        }
    }
    selectedNodes.RemoveAll();
    for (CHullNode* node : made)
        selectedNodes.Add(node);
    changed = 1;
    refresh = 1;
    PushUndoStep(kHullStepInsertNode);
    RebuildDirtyHulls(1);
}

// Checks whether the selection is one edge from each of two hulls, lying close together, and tells
// which ends belong together. The out pointers may be null for a plain test and are written just
// on success.
uint32_t CLeHull::TestMerge(CHullNode** a1, CHullNode** a2, CHullNode** b1, CHullNode** b2) {
    if (selectedNodes.GetCount() != 4)
        return 0;
    CHull* a = selectedNodes.Get<CHullNode>(0)->hull;
    CHull* b = nullptr;
    CHullNode* ofA[2] = {};
    CHullNode* ofB[2] = {};
    int32_t inA = 0, inB = 0;
    for (int32_t i = 0; i < 4; ++i) {
        CHullNode* node = selectedNodes.Get<CHullNode>(i);
        if (node->hull == a) {
            if (inA == 2)
                return 0;
            ofA[inA++] = node;
            continue;
        }
        if (!b)
            b = node->hull;
        if (node->hull != b || inB == 2)
            return 0;
        ofB[inB++] = node;
    }
    // Both hulls must hold the same holes in the same order, since one set of links serves the
    // merged hull.
    if (!b || inA != 2 || inB != 2 || a->links != b->links)
        return 0;
    const auto neighbours = [](const CHullNode* x, const CHullNode* y) {
        return x->NextNode() == y || y->NextNode() == x;
    };
    if (!neighbours(ofA[0], ofA[1]) || !neighbours(ofB[0], ofB[1]))
        return 0;
    // Pairs the first node of A with the nearer end of B's edge. With A at (0, 0) and (0, 100), B
    // at (5, 100) and (5, 0), d1 is 10025 and d2 is 25, so the second node of B is the partner.
    // Equal distances decide nothing and are refused.
    const float d1 = HullSquaredDistance(ofA[0]->GetPosition(), ofB[0]->GetPosition());
    const float d2 = HullSquaredDistance(ofA[0]->GetPosition(), ofB[1]->GetPosition());
    CHullNode* pairOfA1 = nullptr;
    CHullNode* pairOfA2 = nullptr;
    if (d1 < kMergeDistanceSquared && d1 < d2) {
        pairOfA1 = ofB[0];
        pairOfA2 = ofB[1];
    } else if (d2 < kMergeDistanceSquared && d2 < d1) {
        pairOfA1 = ofB[1];
        pairOfA2 = ofB[0];
    } else {
        return 0;
    }
    if (HullSquaredDistance(ofA[1]->GetPosition(), pairOfA2->GetPosition()) > kMergeDistanceSquared)
        return 0;
    if (a1)
        *a1 = ofA[0];
    if (a2)
        *a2 = ofA[1];
    if (b1)
        *b1 = pairOfA1;
    if (b2)
        *b2 = pairOfA2;
    return 1;
}

// Joins two hulls along their paired edges. A keeps its own nodes and takes copies of B's
// remaining ones between its edge's two ends, and B is then deleted.
void CLeHull::MergeHulls() {
    CHullNode *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;
    if (!owner || !TestMerge(&a1, &a2, &b1, &b2))
        return;
    CHull* a = a1->hull;
    CHull* b = b1->hull;
    // B's nodes strictly between its paired nodes, walking from b1 away from b2.
    const int32_t count = b->nodes.GetCount();
    const int32_t from = HullIndexOfNode(b, b1);
    // Goes round B the long way. With b1 at 0 and b2 at 1 in a ring of 4, the step is -1 and
    // visits 3 and 2; with b2 at 3 it is 1 and visits 1 and 2. The nodes b1 and b2 are left out,
    // as a1 and a2 take their place.
    const int32_t step = b->nodes.GetAt((from + 1) % count) == b2 ? -1 : 1;
    std::vector<CHullNode*> inner;
    for (int32_t k = 1; k < count; ++k) {
        CHullNode* node = b->nodes.Get<CHullNode>(((from + step * k) % count + count) % count);
        if (node == b2)
            break;
        inner.push_back(node);
    }
    // Into A after the pair's first node in ring order, from its partner's side on.
    const bool a1First = a1->NextNode() == a2;
    std::vector<CHullNode*> ordered = inner;
    // The inner nodes run from b1's side to b2's. If A's ring goes from a2 to a1, they must be
    // entered the other way round, or the outline would cross itself.
    if (!a1First)
        std::reverse(ordered.begin(), ordered.end());
    int32_t insertAt = HullIndexOfNode(a, a1First ? a1 : a2) + 1;
    std::vector<std::pair<CHullNode*, CHullNode*>> copies;
    for (CHullNode* source : ordered) {
        const Vec3& at = source->GetPosition();
        auto* node = new CHullNode(a, at.x, at.y);
        node->id = owner->NextNodeId();
        if (!a->nodes.InsertAt(node, insertAt)) {
            delete node;
            continue;
        }
        // Moves on with each insertion, so the copies stand in the order of the list and not
        // reversed.
        ++insertAt;
        copies.emplace_back(source, node);
    }
    a->dirty = 1;
    // Doors on B's nodes go to their copies; the rest of B's doors go with B.
    if (owner->levelGeometry) {
        // Has to happen before DeleteHull, which deletes the doors that stand on B's nodes.
        NX_CPtrArray& doors = owner->levelGeometry->doors;
        for (int32_t i = 0; i < doors.GetCount(); ++i) {
            CDoor* door = doors.Get<CDoor>(i);
            for (const auto& [source, copy] : copies) {
                if (door->anchorA == source)
                    door->SetAnchorA(copy, 0);
                if (door->anchorB == source)
                    door->SetAnchorB(copy, 0);
            }
            door->Rebuild();
        }
    }
    // A hull that held B as a hole holds A instead, once.
    if (NX_CPtrArray* hulls = LevelHulls(owner)) {
        for (int32_t i = 0; i < hulls->GetCount(); ++i) {
            CHull* hull = hulls->Get<CHull>(i);
            if (hull == b || !hull->IsLinked(b->id))
                continue;
            // Done while B still exists, since DeleteHull takes B's id out of the remaining hulls
            // and the information would be lost.
            hull->Unlink(b->id);
            hull->Link(a->id);
            hull->dirty = 1;
        }
    }
    selectedNodes.RemoveAll();
    DeleteHull(b);
    selectedNodes.Add(a1);
    selectedNodes.Add(a2);
    changed = 1;
    refresh = 1;
    SetSubMode(kToolSubModeNormal, 1, 1);
    PushUndoStep(kHullStepMergeWall);
    a->dirty = 1;
    RebuildDirtyHulls(1);
}

// Edits the holes of all touched hulls with one click. Shift adds the clicked hull, alt removes
// it, and a plain click makes it the sole hole and ends hole mode. A touched hull, or one with
// holes of its own, can't become a hole.
void CLeHull::ClickHole(CHull* clicked, uint32_t shift, uint32_t alt) {
    if (!clicked || CountSelectedNodesOf(clicked) > 0 || clicked->HasLinks())
        return;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    uint32_t any = 0;
    uint32_t code = kHullStepSetHole;
    for (CHull* hull : touched) {
        if (shift) {
            code = kHullStepAddHole;
            any |= hull->Link(clicked->id);
        } else if (alt) {
            code = kHullStepRemoveHole;
            any |= hull->Unlink(clicked->id);
        } else if (!(hull->links.size() == 1 && hull->links[0] == clicked->id)) {
            hull->Unlink(kAllHullLinks);
            hull->Link(clicked->id);
            any = 1;
        }
        hull->dirty = 1;
    }
    clicked->dirty = 1;
    if (any)
        PushUndoStep(code);
    if (!shift && !alt) {
        refresh = 1;
        SetSubMode(kToolSubModeNormal, 1, 1);
    }
    RebuildDirtyHulls(1);
}

void CLeHull::RemoveAllHoles() {
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    uint32_t any = 0;
    for (CHull* hull : touched) {
        // The holes are marked before Unlink empties the list that names them.
        for (uint32_t id : hull->links)
            if (CHull* hole = owner ? owner->FindHullById(id) : nullptr)
                hole->dirty = 1;
        any |= hull->Unlink(kAllHullLinks);
        hull->dirty = 1;
    }
    if (any)
        PushUndoStep(kHullStepRemoveHole);
    RebuildDirtyHulls(1);
}

// Sets one property on all touched hulls. The index refers to the source stored by PropertyMenu.
// An undo step is pushed just when a value changed or a preset was applied again.
void CLeHull::SetHullProperty(int32_t index, uint32_t value) {
    if (!propertySource || selectedNodes.GetCount() == 0 || !owner)
        return;
    if (propertySource->DescribeProperty(index, 0, kPropertyTextSize) == kPropertyAbsent)
        return;
    // A copy is needed because DescribeProperty writes its answer to a global, which the calls for
    // the hulls below overwrite.
    const PropertyDescriptor described = g_PropertyDescriptor;
    // A choice or check box takes only a value its list offers.
    if (!AcceptsCarriedValue(described, int32_t(value)))
        return;
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    uint32_t any = 0;
    for (CHull* hull : touched) {
        // Choosing a heading applies each hull's own preset again instead of setting a value.
        if (described.kind == kPropertyHeading) {
            hull->ApplyPreset(owner->FindPresetById(int32_t(hull->presetId)));
            any = 1;
            continue;
        }
        hull->DescribeProperty(index, 0, kPropertyTextSize);
        const PropertyDescriptor before = g_PropertyDescriptor;
        uint32_t set = 0;
        if (IsTextProperty(described.kind)) {
            // Text kinds take the panel's text field, which the property menus bring.
            continue;
        }
        if (described.kind == 2) {
            continue;
        }
        const float number = float(value);
        // Hulls that already have the value are left alone, so they neither open a change nor
        // cause an undo step.
        if (before.value != number) {
            hull->BeginChange(0);
            set = hull->SetProperty(index, &number, int32_t(sizeof number));
            hull->EndChange();
        }
        any |= set ? 1 : 0;
    }
    if (any)
        PushUndoStep(kHullStepSetParameter);
    RebuildDirtyHulls(1);
    refresh = 1;
}

// Gives the touched hulls the preset at this place in the level's list. An index outside the list
// does nothing, and hulls that already use it are skipped.
void CLeHull::ApplyPresetIndex(int32_t index) {
    if (!owner || index < 0 || index >= owner->presets.GetCount())
        return;
    CPreset* preset = owner->presets.Get<CPreset>(index);
    std::vector<CHull*> touched;
    CollectTouchedHulls(touched);
    uint32_t any = 0;
    for (CHull* hull : touched) {
        if (hull->presetId == uint32_t(preset->id))
            continue;
        CPreset* before = owner->FindPresetById(int32_t(hull->presetId));
        hull->ApplyPreset(preset);
        hull->presetId = uint32_t(preset->id);
        // Comes after the new id is set, so this hull no longer counts as a user. If two hulls
        // share a mutation, it survives the first change and goes with the second.
        RemovePresetIfUnused(before);
        any = 1;
    }
    if (any)
        PushUndoStep(kHullStepChangePreset);
    RebuildDirtyHulls(1);
    refresh = 1;
}
