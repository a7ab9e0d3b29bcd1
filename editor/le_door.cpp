/*
 * Selects, creates, deletes, copies and wires up the doors of a level. The level geometry's list
 * holds the doors; selectedDoors holds plain pointers to the same objects. ConsumeCommands
 * switches sub-modes, and in the input sub-mode UpdateSelection hands a left click to AssignInput,
 * which links the sensor hit. Copying inside a level needs Duplicate, RelinkDuplicates and
 * TrimToNewEntries in that order, since they share newEntryCounts[0] and the last one zeroes it.
 * Copying through bytes goes from WriteSelection to ReadSelection, then Validate replaces the
 * written ids using the editor's remap records.
 */
#include "editor/le_door.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_tool_entries.h"
#include "editor/le_hull.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/transform_target.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/gui/menu_item.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/level_records.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "menus/gui_manager.h"

namespace {

constexpr float kDoorBoxColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
// ReadSelection multiplies this by the stored count to reject a count the remaining bytes cannot
// hold, so it has to match the size of one written door record.
constexpr size_t kDoorRecordBytes = 16;

// Gives null without an editor or without loaded level geometry, so callers test the result before
// using it.
NX_CPtrArray* LevelDoors(const CLevelEditor* editor) {
    return editor && editor->levelGeometry ? &editor->levelGeometry->doors : nullptr;
}

bool DoorBoxContains(const CDoor* door, const Vec3& point) {
    const Vec3& at = door->GetPosition();
    return std::fabs(point.x - at.x) < kDoorPickHalfSize && std::fabs(point.y - at.y) < kDoorPickHalfSize;
}

}  // namespace

CLeDoor* GetDoorTool(const CLevelEditor* editor) {
    // The dynamic_cast also yields null when the slot is empty or holds a tool of another type.
    return editor ? dynamic_cast<CLeDoor*>(editor->tools[kEditorToolDoor]) : nullptr;
}

CLeDoor::CLeDoor(CLevelEditor* editor) : CLeTool(editor) {
    std::snprintf(name, sizeof name, "Doors");
    kindId = uint32_t(kEditorToolDoor);
    capabilities = kToolCanRectangle;
    subMode = kToolSubModeNormal;
    changed = 1;
}

void CLeDoor::SetNormalMode() {
    subMode = kToolSubModeNormal;
    SetBottomBar(2);
}

int32_t CLeDoor::FindSelected(const CDoor* door) const { return FindListEntry(selectedDoors, door); }

void CLeDoor::Deselect(const CDoor* door) {
    // A door that is not selected leaves the changed flag alone.
    if (const int32_t at = FindSelected(door); at >= 0) {
        selectedDoors.RemoveAt(at);
        changed = 1;
    }
}

// Leaves the tool with an empty selection in the given sub-mode. The bottom bar is switched for
// the normal and input sub-modes; other values leave it as it was.
void CLeDoor::Deactivate(uint32_t mode) {
    ClearSelection();
    subMode = mode;
    refresh = 1;
    if (mode == kToolSubModeNormal)
        SetBottomBar(2);
    else if (mode == kDoorSubModeInput)
        SetBottomBar(1);
}

uint32_t CLeDoor::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    // Stored before the early return, so the active flag stays current even while input is
    // blocked.
    active = isActive;
    if (blocked || !owner)
        return refresh;
    const ToolInput input = ReadToolInput();
    HandlePointer(blocked, mayClick, input);
    if (subMode == kDoorSubModeInput) {
        // Input assignment needs at least one door to link, so the sub-mode ends once the
        // selection is empty. The test comes after HandlePointer because pointer handling may
        // change the selection.
        if (selectedDoors.GetCount() == 0) {
            subMode = kToolSubModeNormal;
            refresh = 1;
        } else if (active && owner->mouseState == kPointerLeftClick) {
            AssignInput(input.pointer);
        }
    }
    return refresh;
}

void CLeDoor::PropertyMenu() {
    if (!owner)
        return;
    if (subMode != kDoorSubModeInput) {
        // The door menu (count, selected, common input) waits for the object
        // property menus; until then the panel's door header stands for it.
        uint32_t hasInput = 0;
        // One selected door with an input is enough to set the flag; a sensorId of 0 means the
        // door has none.
        for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
            hasInput |= selectedDoors.Get<CDoor>(i)->sensorId != 0 ? 1 : 0;
        owner->panel->ShowDoorHeader(selectedDoors.GetCount(), hasInput);
    } else {
        uint32_t any = 0;
        for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
            any |= selectedDoors.Get<CDoor>(i)->sensorId != 0 ? 1 : 0;
        owner->panel->SetInputDialogButtons(any);
    }
}

// Reports the selection as not editable in the outputs sub-mode, even when doors are selected.
uint32_t CLeDoor::IsSelectionEditable() {
    if (subMode == kDoorSubModeOutputs)
        return 0;
    return selectedDoors.GetCount() > 0 ? 1 : 0;
}

void CLeDoor::ConsumeCommands() {
    if (!owner)
        return;
    // Walks the whole queue in order without removing anything from it, so with several sub-mode
    // commands queued the last one decides.
    for (int32_t i = 0; i < owner->commands.GetCount(); ++i) {
        const EditorCommand& command = *owner->commands.Get<EditorCommand>(i);
        switch (command.code) {
        case kCmdAssignInput:
            // Without a selected door the command is ignored, which keeps the tool from entering a
            // sub-mode that UpdateSelection would leave at once.
            if (selectedDoors.GetCount() > 0 && command.word2 == 3) {
                subMode = kDoorSubModeInput;
                SetBottomBar(1);
            }
            break;
        case kCmdLeaveInputAssignment:
        case kCmdLeaveTestSettings:
            SetNormalMode();
            break;
        case kCmdRemoveInput:
            RemoveInput();
            // Runs even when RemoveInput found no selected door, so the command also ends the
            // input sub-mode.
            SetNormalMode();
            break;
        case kCmdTestSettings:
            subMode = kDoorSubModeOutputs;
            break;
        case kCmdGoToDoor:
            SelectDoorById(command.word1);
            break;
        default:
            break;
        }
    }
}

uint32_t CLeDoor::ToggleCreateMode() {
    if (subMode == kToolSubModeCreate) {
        subMode = kToolSubModeNormal;
    } else {
        subMode = kToolSubModeCreate;
        // Entering create mode drops the selection; going back to normal mode does not touch it.
        ClearSelection();
    }
    return subMode;
}

void CLeDoor::CollectTransformTargets(NX_CPtrArray& list) {
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i) {
        // The target receives the address of the marker's position, not a copy of it, so the door
        // and its marker must outlive any use of the target.
        auto* target = new CTransformTarget(kTransformPosition, &selectedDoors.Get<CDoor>(i)->marker->position);
        // A target the list refuses would have no holder left, so it is freed here. Accepted ones
        // are left to the user of the list.
        if (!list.Add(target))
            delete target;
    }
}

// The result has two meanings. Mode 1 returns a CDoor pointer or null; the other modes return a
// number of hits cast to a pointer, which must not be dereferenced. Mode 2 counts unselected doors
// under the point, mode 3 selected ones, and further values count both.
void* CLeDoor::FindObjectNear(const Vec3& point, uint32_t mode) {
    NX_CPtrArray* doors = LevelDoors(owner);
    if (!doors)
        return nullptr;
    // Mode 1 with a selection tests only after the selected door that comes last in the list.
    const CDoor* last = nullptr;
    for (int32_t i = 0; mode == 1 && i < doors->GetCount(); ++i)
        if (FindSelected(doors->Get<CDoor>(i)) >= 0)
            last = doors->Get<CDoor>(i);
    // With no selected door the test starts at the head of the list. Otherwise doors are passed
    // over up to and including the last selected one, with no wrap: for overlapping A, B, C with B
    // selected, mode 1 gives C, and with C selected it gives null.
    bool testing = last == nullptr;
    uintptr_t count = 0;
    for (int32_t i = 0; i < doors->GetCount(); ++i) {
        CDoor* door = doors->Get<CDoor>(i);
        if (!testing) {
            testing = door == last;
            continue;
        }
        if (!DoorBoxContains(door, point))
            continue;
        const bool selected = FindSelected(door) >= 0;
        if (mode == 1)
            return door;
        if ((mode == 2 && selected) || (mode == 3 && !selected))
            continue;
        ++count;
    }
    return reinterpret_cast<void*>(count);
}

void CLeDoor::PerFrame() {
    CShapeBatch* shapes = g_ShapeBatch;
    if (!shapes || subMode == kToolSubModeCreate || !owner || owner->HasOpenPreset())
        return;
    // The negation turns a negative camera height into a positive factor: a height of -400 makes h
    // 400 and the value passed to the outline 1.0, so the outline scales with the camera's
    // distance.
    const float h = -owner->cameraHeight;
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i) {
        CDoor* door = selectedDoors.Get<CDoor>(i);
        door->editorHighlight = 1;
        const Vec3& at = door->GetPosition();
        shapes->AddRectOutline({at.x - kDoorPickHalfSize, at.y + kDoorPickHalfSize, 0.0f},
                               {at.x + kDoorPickHalfSize, at.y - kDoorPickHalfSize, 0.0f}, 0.0025f * h, kDoorBoxColour);
        // The line from the sensor to the door is drawn when the door has a linked sensor whose
        // editorMark is 0.
        if (const CSensor* sensor = door->link ? door->link->GetTarget() : nullptr; sensor && sensor->editorMark == 0) {
            const Rgba colour = GetEditorHighlightColor(false);
            const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
            shapes->AddLine(sensor->position, at, GetEditorLineWidth(owner->cameraHeight), rgba);
        }
    }
}

// Each selected door is looked up by pointer in the level's list, taken out of it and then
// deleted; one not found there is not deleted. The selection is emptied at the end whether or not
// a level is loaded.
uint32_t CLeDoor::DeleteSelection() {
    NX_CPtrArray* doors = LevelDoors(owner);
    for (int32_t i = 0; doors && i < selectedDoors.GetCount(); ++i) {
        CDoor* door = selectedDoors.Get<CDoor>(i);
        for (int32_t j = 0; j < doors->GetCount(); ++j) {
            if (doors->GetAt(j) == door) {
                doors->RemoveAt(j);
                delete door;
                break;
            }
        }
    }
    selectedDoors.RemoveAll();
    changed = 1;
    refresh = 1;
    return 1;
}

void CLeDoor::ClearSelection() {
    selectedDoors.RemoveAll();
    changed = 1;
}

void CLeDoor::RemoveObject(int32_t doorId, uint32_t, uint32_t refreshPanel) {
    // Matches by id within the selection; the door itself stays in the level.
    RemoveEntryWithId<CDoor>(selectedDoors, uint32_t(doorId));
    changed = 1;
    if (refreshPanel)
        refresh = 1;
}

void CLeDoor::AddObject(int32_t doorId, uint32_t, uint32_t refreshPanel) {
    CDoor* door = owner ? owner->FindDoorById(uint32_t(doorId)) : nullptr;
    // An unknown id adds nothing, and a door already selected is not added twice. The changed flag
    // is set in either case.
    if (door && FindSelected(door) < 0)
        selectedDoors.Add(door);
    changed = 1;
    if (refreshPanel)
        refresh = 1;
}

void CLeDoor::ListSelection(CMenuPanel* panel, int32_t category) {
    // Doors are listed under category 2; for other categories the panel stays untouched.
    if (!panel || category != 2)
        return;
    AddEditorItem(panel, {GetCategoryName(2).c_str(), kItemButton, kElemSelectionHeading, 2, 0, 0, 0, 0, 0, 0});
    char text[96];
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i) {
        const CDoor* door = selectedDoors.Get<CDoor>(i);
        std::snprintf(text, sizeof text, "Door at %.2f X / %.2f Y", double(door->GetPosition().x),
                      double(door->GetPosition().y));
        AddEditorItem(panel,
                      {text, kItemButton, kElemSelectionEntry, kEditorToolDoor, int32_t(door->id), 0, 0, 0, 0, 0});
    }
}

// Stores ids instead of pointers, so RestoreSelectionIds can look the doors up again even if the
// objects have been replaced in between.
void CLeDoor::SaveSelectionIds() { SaveEntryIds<CDoor>(savedIds, selectedDoors); }

void CLeDoor::RestoreSelectionIds() {
    selectedDoors.RemoveAll();
    // Ids that no longer lead to a door are dropped silently, and a repeated id selects its door
    // once.
    for (int32_t i = 0; owner && i < savedIds.GetCount(); ++i)
        if (CDoor* door = owner->FindDoorById(*savedIds.Get<uint32_t>(i)); door && FindSelected(door) < 0)
            selectedDoors.Add(door);
    changed = 1;
    CLeTool::RestoreSelectionIds();
}

// Returns exactly 0 or 1, which WriteSelection relies on when it adds the results up. Both anchors
// may lie on the same hull; the hull is then simply checked twice.
uint32_t CLeDoor::Qualifies(const CDoor* door) const {
    const CLeHull* hulls = GetHullTool(owner);
    if (!hulls || !door->anchorA || !door->anchorB)
        return 0;
    if (hulls->FindSelected(door->anchorA) < 0 || hulls->FindSelected(door->anchorB) < 0)
        return 0;
    for (const CHull* hull : {door->anchorA->hull, door->anchorB->hull}) {
        if (hulls->CountSelectedNodesOf(hull) < 3)
            return 0;
        const CPreset* preset = owner->FindPresetById(int32_t(hull->presetId));
        if (!preset || preset->IsMutation())
            return 0;
    }
    return 1;
}

uint32_t CLeDoor::HasCopyableSelection() {
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        if (Qualifies(selectedDoors.Get<CDoor>(i)))
            return 1;
    return 0;
}

uint32_t CLeDoor::HasRoomToDuplicate() {
    const NX_CPtrArray* doors = LevelDoors(owner);
    // Counts the whole selection, including doors Duplicate would skip as not qualifying, so the
    // answer can be no although the real copies would fit. Reaching kMaxDoors exactly is allowed.
    return doors && doors->GetCount() + selectedDoors.GetCount() < kMaxDoors + 1 ? 1 : 0;
}

// Copies the qualifying doors and appends the copies behind the originals in the selection. They
// still carry the source's anchor and sensor ids until RelinkDuplicates runs. The result is 1 once
// a qualifying door exists, even if no copy could be added.
int32_t CLeDoor::Duplicate(float) {
    newEntryCounts[0] = 0;
    duplicateSources.clear();
    if (!owner || !HasCopyableSelection())
        return 0;
    // Collected up front because the loop below appends to selectedDoors while it works.
    std::vector<CDoor*> sources;
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        if (CDoor* door = selectedDoors.Get<CDoor>(i); Qualifies(door))
            sources.push_back(door);
    for (CDoor* source : sources) {
        auto copy = std::make_unique<CDoor>(source->anchorAId, source->anchorBId, source->sensorId);
        copy->id = owner->NextDoorId();
        // On refusal the unique_ptr frees the copy. On success release() gives up ownership, as
        // the level now holds the door.
        if (!owner->AddDoor(copy.get(), 1))
            continue;
        selectedDoors.Add(copy.release());
        // Recorded only for copies that were added, so entry k here belongs to the k-th new entry
        // of the selection.
        duplicateSources.push_back(source);
        ++newEntryCounts[0];
    }
    if (newEntryCounts[0] > 0) {
        changed = 1;
        refresh = 1;
    }
    return 1;
}

void CLeDoor::RelinkDuplicates() {
    const CLeHull* hulls = GetHullTool(owner);
    const int32_t count = selectedDoors.GetCount();
    // The copies are the last entries of the selection. With 5 selected and 2 of them new, first
    // is 3, so entries 3 and 4 pair with sources 0 and 1. Reordering the selection after Duplicate
    // would break this pairing.
    const int32_t first = count - int32_t(newEntryCounts[0]);
    for (int32_t k = 0; hulls && k < int32_t(newEntryCounts[0]) && size_t(k) < duplicateSources.size(); ++k) {
        CDoor* copy = selectedDoors.Get<CDoor>(first + k);
        const CDoor* source = duplicateSources[size_t(k)];
        copy->SetAnchorA(hulls->FindDuplicateOf(source->anchorA), 0);
        copy->SetAnchorB(hulls->FindDuplicateOf(source->anchorB), 0);
        // Comes after both anchors are set, so the door is rebuilt between its two new nodes and
        // not between a new and an old one.
        copy->Rebuild();
        // A sensor copied with the door drives the copy; otherwise the copy keeps the source's.
        const CLeSensor* sensors = SensorToolOf(owner);
        if (CSensor* sensorCopy = sensors ? sensors->FindCopyOf(int32_t(source->sensorId)) : nullptr)
            copy->SetLink(sensorCopy);
    }
}

void CLeDoor::TrimToNewEntries() {
    // Drops the originals so that the copies alone remain selected. Zeroing the count afterwards
    // means a later RelinkDuplicates would find nothing to do.
    KeepLastEntries(selectedDoors, newEntryCounts[0]);
    newEntryCounts[0] = 0;
    changed = 1;
    refresh = 1;
}

void CLeDoor::WriteSelection(ByteWriter& writer) {
    uint32_t count = 0;
    // Uses the same test as the writing loop below; the count has to equal the number of records
    // that follow, because ReadSelection trusts it to find the end.
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        count += Qualifies(selectedDoors.Get<CDoor>(i));
    writer.WriteU32(count);
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        if (const CDoor* door = selectedDoors.Get<CDoor>(i); Qualifies(door))
            WriteDoorRecord(writer, *door);
}

// Adds the written doors to the level and the selection, still holding the anchor and sensor ids
// of their source. Validate has to follow to turn these into links to the newly read nodes and
// sensors.
int32_t CLeDoor::ReadSelection(ByteReader& reader, uint32_t) {
    uint32_t count = 0;
    NX_CPtrArray* doors = LevelDoors(owner);
    if (!doors || !reader.ReadU32(count))
        return kToolReadDamaged;
    // Checked before anything is added: the sum cannot wrap in 64 bits.
    if (uint64_t(doors->GetCount()) + count > uint64_t(kMaxDoors))
        return kToolReadLimit;
    // A count of 3 needs at least 48 bytes left. Checking first means a damaged count is refused
    // before any door is created, and the 64-bit product cannot wrap.
    if (uint64_t(count) * kDoorRecordBytes > reader.GetRemaining())
        return kToolReadDamaged;
    for (uint32_t i = 0; i < count; ++i) {
        DoorRecord record;
        if (!ReadDoorRecord(reader, record))
            return kToolReadDamaged;
        auto door = std::make_unique<CDoor>(record.anchorA, record.anchorB, record.sensorId);
        door->id = owner->NextDoorId();
        if (!owner->AddDoor(door.get(), 1))
            return kToolReadLimit;
        // Notes which new id stands for the written one, so that other records naming this door
        // can be translated.
        AppendRemapRecord(owner, kRemapKindDoor, 0, record.id, door->id);
        selectedDoors.Add(door.release());
        // Only incremented, never reset here, so the count carries on from its previous value.
        ++newEntryCounts[0];
    }
    changed = 1;
    refresh = 1;
    return kToolReadOk;
}

// Expects the remap records for nodes and sensors to exist already. It treats the ids of each
// selected door as written ids, so a door that did not come from the read loses its anchors when
// no record matches them.
int32_t CLeDoor::Validate() {
    int32_t result = kToolReadOk;
    for (int32_t i = 0; owner && i < selectedDoors.GetCount(); ++i) {
        CDoor* door = selectedDoors.Get<CDoor>(i);
        // Both ids are taken before either anchor is set, so the lookup of the second end does not
        // depend on what setting the first one changes.
        const uint32_t oldIds[2] = {door->anchorAId, door->anchorBId};
        int32_t matches = 0;
        for (int32_t end = 0; end < 2; ++end) {
            // Node anchors only: hull ids count apart and may carry the same number.
            const uint32_t* remap = FindRemapRecord(owner, kRemapKindHull, kRemapSubNode, oldIds[end]);
            // Entry 3 of a remap record is the new id: if written node 12 was recorded as 57, node
            // 57 is looked up.
            CHullNode* node = remap ? owner->FindHullNodeById(remap[3]) : nullptr;
            if (!node) {
                // The source's corner it was made on is not its own: no anchor rather than a wrong one.
                if (end == 0)
                    door->SetAnchorA(nullptr, 0);
                else
                    door->SetAnchorB(nullptr, 0);
                if (remap)
                    result = kToolUnresolvedLink;
                continue;
            }
            if (end == 0)
                door->SetAnchorA(node, 0);
            else
                door->SetAnchorB(node, 0);
            ++matches;
        }
        // A door missing either anchor is not rebuilt, and the whole result becomes unresolved.
        // Later doors are still processed and cannot turn it back to ok.
        if (matches < 2)
            result = kToolUnresolvedLink;
        else
            door->Rebuild();
        if (door->sensorId != 0) {
            const uint32_t* remap = FindRemapRecord(owner, kRemapKindSensor, 0, door->sensorId);
            CSensor* sensor = remap ? owner->FindSensorById(int32_t(remap[3])) : nullptr;
            if (remap && !sensor)
                result = kToolUnresolvedLink;
            // A sensor without a remap record was not part of the read data; the door then loses
            // its input without this counting as an error. A record whose sensor cannot be found
            // does count.
            door->SetLink(remap ? sensor : nullptr);
        }
    }
    return result;
}

// Adds or removes at most one door under the point. With replace and exactly one door selected,
// repeated clicks step through overlapping doors: for A, B, C in list order with B selected, an
// adding click skips A and B and selects C.
void CLeDoor::SelectByClick(uint32_t add, uint32_t replace, const Vec3& point) {
    NX_CPtrArray* doors = LevelDoors(owner);
    if (!doors || !IsToolActive())
        return;
    uint32_t remembered = 0;
    bool haveRemembered = false;
    if (replace) {
        if (selectedDoors.GetCount() == 1 && active) {
            remembered = selectedDoors.Get<CDoor>(0)->id;
            haveRemembered = true;
        }
        selectedDoors.RemoveAll();
    }
    CDoor* first = nullptr;
    bool skipping = haveRemembered;
    const int32_t count = doors->GetCount();
    for (int32_t k = 0; k < count; ++k) {
        // Adding searches from the front of the list, removing from the back, so among overlapping
        // selected doors the one latest in the list is dropped first.
        CDoor* door = doors->Get<CDoor>(add ? k : count - 1 - k);
        if (!DoorBoxContains(door, point))
            continue;
        if (!first)
            first = door;
        if (skipping) {
            // Skipping ends at the remembered door but passes over that door too, so the search
            // resumes with the next hit.
            skipping = door->id != remembered;
            continue;
        }
        const int32_t at = FindSelected(door);
        if (at >= 0 && !add) {
            selectedDoors.RemoveAt(at);
            break;
        }
        if (at < 0 && add) {
            selectedDoors.Add(door);
            break;
        }
    }
    // Wraps around: with C selected in the example nothing follows it, so A is chosen. This also
    // reselects a lone door, and picks the first hit when the remembered door is not under the
    // point.
    if (haveRemembered && selectedDoors.GetCount() == 0 && first)
        selectedDoors.Add(first);
    changed = 1;
    refresh = 1;
}

void CLeDoor::SelectByRectangle(uint32_t add, const Vec3& corner1, const Vec3& corner2) {
    NX_CPtrArray* doors = LevelDoors(owner);
    if (!doors || !IsToolActive())
        return;
    // Needs corner1 to be the smaller corner on both axes; swapped corners contain nothing. A door
    // counts by its middle, not its pick box, and a middle exactly on the edge is outside.
    const auto inside = [&](const Vec3& p) {
        return p.x > corner1.x && p.x < corner2.x && p.y > corner1.y && p.y < corner2.y;
    };
    if (!add) {
        // Runs backwards because RemoveAt shifts later entries down; going forwards would skip the
        // entry after each removal.
        for (int32_t i = selectedDoors.GetCount() - 1; i >= 0; --i)
            if (inside(selectedDoors.Get<CDoor>(i)->GetPosition()))
                selectedDoors.RemoveAt(i);
    } else {
        for (int32_t i = 0; i < doors->GetCount(); ++i)
            if (CDoor* door = doors->Get<CDoor>(i); inside(door->GetPosition()) && FindSelected(door) < 0)
                selectedDoors.Add(door);
    }
    changed = 1;
    refresh = 1;
}

// Pairs the selected nodes in selection order: five nodes a to e give doors a-b and c-d, and e is
// left over. The order in which nodes were selected therefore decides which get connected.
void CLeDoor::CreateDoors() {
    CLeHull* hulls = GetHullTool(owner);
    NX_CPtrArray* doors = LevelDoors(owner);
    if (!hulls || !doors)
        return;
    const int32_t n = hulls->selectedNodes.GetCount();
    // Checks room for all pairs before making any, so the limit stops the whole request instead of
    // creating part of it.
    if (doors->GetCount() + n / 2 >= kMaxDoors + 1) {
        ShowToolLimitMessage(owner, n > 2 ? "Doors" : "Door");
        return;
    }
    if (n < 2)
        return;
    int32_t made = 0;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const CHullNode* a = hulls->selectedNodes.Get<CHullNode>(i);
        const CHullNode* b = hulls->selectedNodes.Get<CHullNode>(i + 1);
        auto door = std::make_unique<CDoor>(a->id, b->id, 0);
        door->id = owner->NextDoorId();
        if (!owner->AddDoor(door.get(), 1))
            continue;
        // The old selection is given up at the first door that succeeds, so it survives if none
        // can be added.
        if (made == 0)
            selectedDoors.RemoveAll();
        selectedDoors.Add(door.release());
        ++made;
    }
    if (made == 0)
        return;
    // Done after the loop, which still reads its pairs from this selection. One undo step then
    // covers all the doors made.
    hulls->ClearSelection();
    PushUndoStep(kDoorStepCreate);
    refresh = 1;
    changed = 1;
    if (g_GuiManager)
        g_GuiManager->ShowHelpText(kHelpDoorsMade, 1, uint32_t(made), nullptr);
}

void CLeDoor::AssignInput(const Vec3& point) {
    CSensor* hit = nullptr;
    if (owner && owner->levelSnapshot) {
        NX_CPtrArray& sensors = owner->levelSnapshot->sensors;
        // The first sensor in list order that reports a hit wins, even if others overlap it.
        for (int32_t i = 0; i < sensors.GetCount() && !hit; ++i)
            if (sensors.Get<CSensor>(i)->HitTest(point))
                hit = sensors.Get<CSensor>(i);
    }
    // A click that misses leaves the links and the input sub-mode as they are, so the user can try
    // again.
    if (!hit)
        return;
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        selectedDoors.Get<CDoor>(i)->SetLink(hit);
    refresh = 1;
    SetNormalMode();
    PushUndoStep(kDoorStepSetInput);
}

void CLeDoor::RemoveInput() {
    // With nothing selected no undo step is pushed, as nothing would change.
    if (selectedDoors.GetCount() == 0)
        return;
    for (int32_t i = 0; i < selectedDoors.GetCount(); ++i)
        selectedDoors.Get<CDoor>(i)->SetLink(nullptr);
    PushUndoStep(kDoorStepRemoveInput);
}

void CLeDoor::SelectDoorById(uint32_t doorId) {
    CDoor* door = owner ? owner->FindDoorById(doorId) : nullptr;
    // An unknown id keeps the current selection and camera.
    if (!door)
        return;
    selectedDoors.RemoveAll();
    selectedDoors.Add(door);
    changed = 1;
    refresh = 1;
    // Moves the camera target over the door in x and y and leaves its other values alone.
    owner->cameraTarget.x = door->GetPosition().x;
    owner->cameraTarget.y = door->GetPosition().y;
}
