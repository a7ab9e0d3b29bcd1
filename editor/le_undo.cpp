#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/property_kinds.h"
#include "engine/core/log.h"
#include "engine/gui/menu.h"
#include "engine/input/input.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "menus/gui_manager.h"
#include "platform/os/files.h"

namespace {

constexpr uint32_t kHelpTransformMode = 15;

// A step file that can be loaded: a file, not a folder or nothing.
bool StepFileThere(int32_t index, int32_t history) {
    const std::string path = EditorStateFilePath(index, uint32_t(history), 0);
    return !path.empty() && OsGetPathKind(path) == OsPathKind::File;
}

uint32_t CodeAt(const NX_CPtrArray& list, int32_t position) {
    if (position < 0 || position >= list.GetCount())
        return kUndoNoAction;
    return *static_cast<const uint32_t*>(list.GetAt(position));
}

void RemoveLastCode(NX_CPtrArray& list) {
    const int32_t last = list.GetCount() - 1;
    if (last < 0)
        return;
    std::free(list.GetAt(last));
    list.RemoveAt(last);
}

// Step k takes step k + 1's file under its own name in one rename, while
// step k + 1 keeps it too (a second name first), so that at no moment of the
// shift is a step missing: a crash leaves every step of the run.
bool ShiftStepDown(int32_t k, int32_t history) {
    const std::string lower = EditorStateFilePath(k, uint32_t(history), 0);
    const std::string upper = EditorStateFilePath(k + 1, uint32_t(history), 0);
    if (lower.empty() || upper.empty())
        return false;
    const std::string link = lower + ".shift";
    OsDeleteFile(link);
    if (OsLinkFile(upper, link) && OsReplaceFile(link, lower))
        return true;
    OsDeleteFile(link);
    // A file system without second names: the plain rename, a moment's gap.
    return OsReplaceFile(upper, lower);
}

// The editor's history is what a crash restores: its index goes to disk
// with every change of it, and only then: a rewritten step keeps its place.
void NoteIndex(int32_t history, int32_t index, int32_t& noted) {
    if (history != 0 || index == noted)
        return;
    noted = WriteEditorHistoryIndex(index) ? index : -1;
}

// A step file written, once more when the write found the folder gone; a
// remade folder holds no index, so the next note writes it whatever it is.
uint32_t SaveStep(CLevelEditor& editor, const std::string& path) {
    auto save = [&] { return !path.empty() && editor.SaveLevel(path.c_str(), 1) != 0; };
    if (save())
        return 1;
    if (!RemakeMissingEditorRuntimeFolder())
        return 0;
    editor.notedIndex = -1;
    return save() ? 1u : 0u;
}

// The message of a failed undo or redo, naming the step that could not be read.
std::string StepMessage(const char* what, int32_t index, int32_t history) {
    const std::string path = EditorStateFilePath(index, uint32_t(history), 0);
    const size_t slash = path.rfind('/');
    return std::string(what) + "\n\"" + (slash == std::string::npos ? path : path.substr(slash + 1)) +
           "\" is damaged.";
}

}  // namespace

int32_t CLevelEditor::ActiveHistory() const {
    const CLeTool* mixed = tools[kEditorToolAll];
    return mixed && mixed->subMode == kToolSubModeTransform ? 1 : 0;
}

uint32_t CLevelEditor::PushUndoStep(uint32_t actionCode, int32_t history, uint32_t updateLabels) {
    if (history < 0 || history > 1)
        return 0;
    NX_CPtrArray& list = undoActions[history];
    int32_t& index = undoIndex[history];
    // 1. The redo tail goes: a new change makes it unreachable.
    while (list.GetCount() > index) {
        const std::string path = EditorStateFilePath(list.GetCount(), uint32_t(history), 0);
        if (!path.empty())
            OsDeleteFile(path);
        RemoveLastCode(list);
    }
    uint32_t written = 0;
    if (actionCode == kUndoNoAction) {
        // 3. The present step is rewritten.
        written = SaveStep(*this, EditorStateFilePath(index, uint32_t(history), 0));
    } else if (index + 1 < kUndoHistorySteps) {
        written = SaveStep(*this, EditorStateFilePath(index + 1, uint32_t(history), 0));
        if (written) {
            ++index;
            uint32_t* cell = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
            if (cell) {
                *cell = actionCode;
                if (!list.Add(cell))
                    std::free(cell);
            }
        }
    } else {
        // 2. A full history: the new step is written beside the run first, so
        // a failed write costs no step; then the oldest goes.
        const std::string top = EditorStateFilePath(kUndoHistorySteps - 1, uint32_t(history), 0);
        const std::string fresh = top.empty() ? std::string() : top + ".new";
        written = SaveStep(*this, fresh);
        if (written) {
            for (int32_t k = 0; k + 1 < kUndoHistorySteps; ++k)
                ShiftStepDown(k, history);
            if (!OsReplaceFile(fresh, top)) {
                OsDeleteFile(fresh);
                written = 0;
            }
            if (list.GetCount() > 0) {
                std::free(list.GetAt(0));
                list.RemoveAt(0);
            }
            index = kUndoHistorySteps - 1;
            // The old step 99 moved to 98; without the new file the history
            // ends one step lower, at a step that is there.
            if (!written)
                index = kUndoHistorySteps - 2;
            else if (uint32_t* cell = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)))) {
                *cell = actionCode;
                if (!list.Add(cell))
                    std::free(cell);
            }
        }
    }
    if (!written) {
        LogMessagef("Editor: undo step %d of history %d could not be written", int(index + 1), int(history));
        panel->ShowMessage(kLePageMessage, "Unable to save the undo state.\nThis change can not be undone.");
    }
    if (written)
        NoteIndex(history, index, notedIndex);
    // 4. The editor's settings travel with every step.
    WriteEditorSettings();
    // 5. The undo and redo labels name the new step.
    if (updateLabels)
        UpdateUndoButtons(1);
    // 6. A step of the main history is a change since the save.
    if (history == 0 && written)
        ++changesSinceSave;
    return written;
}

void CLevelEditor::Undo(int32_t history, uint32_t discard) {
    if (history < 0 || history > 1)
        return;
    int32_t& index = undoIndex[history];
    if (index <= 0)
        return;
    if (!StepFileThere(index - 1, history)) {
        panel->ShowMessage(kLePageUndoMessage, "Unable to load undo state.");
        return;
    }
    BeginBusy();
    --index;
    for (CLeTool* tool : tools)
        if (tool)
            tool->SaveSelectionIds();
    const std::string path = EditorStateFilePath(index, uint32_t(history), 0);
    int32_t result = LoadLevelIntoEditor(path.c_str(), history, 1, 0, 0);
    if (result == kResultSuccess)
        NoteIndex(history, index, notedIndex);
    if (result != kResultSuccess) {
        // The level was cleared for the read: the present step brings it back.
        ++index;
        const std::string present = EditorStateFilePath(index, uint32_t(history), 0);
        LoadLevelIntoEditor(present.c_str(), history, 1, 0, 0);
    }
    for (CLeTool* tool : tools)
        if (tool)
            tool->RestoreSelectionIds();
    if (result == kResultSuccess && discard) {
        RemoveLastCode(undoActions[history]);
        const std::string undone = EditorStateFilePath(index + 1, uint32_t(history), 0);
        if (!undone.empty())
            OsDeleteFile(undone);
    }
    if (result == kResultSuccess) {
        changesSinceSave = 0;
        MarkUnsaved();
    }
    UpdateUndoButtons(1);
    EndBusy();
    if (result != kResultSuccess)
        panel->ShowMessage(kLePageUndoMessage, StepMessage("Unable to load undo state.", index - 1, history).c_str());
}

void CLevelEditor::Redo(int32_t history) {
    if (history < 0 || history > 1)
        return;
    int32_t& index = undoIndex[history];
    if (index >= undoActions[history].GetCount())
        return;
    if (!StepFileThere(index + 1, history)) {
        panel->ShowMessage(kLePageUndoMessage, "Unable to load redo state.");
        return;
    }
    BeginBusy();
    ++index;
    const std::string path = EditorStateFilePath(index, uint32_t(history), 0);
    const int32_t result = LoadLevelIntoEditor(path.c_str(), history, 1, 0, 0);
    if (result == kResultSuccess)
        NoteIndex(history, index, notedIndex);
    if (result != kResultSuccess) {
        --index;
        const std::string present = EditorStateFilePath(index, uint32_t(history), 0);
        LoadLevelIntoEditor(present.c_str(), history, 1, 0, 0);
    }
    for (CLeTool* tool : tools)
        if (tool)
            tool->RestoreSelectionIds();
    if (result == kResultSuccess)
        MarkUnsaved();
    UpdateUndoButtons(1);
    EndBusy();
    if (result != kResultSuccess)
        panel->ShowMessage(kLePageUndoMessage, StepMessage("Unable to load redo state.", index + 1, history).c_str());
}

void CLevelEditor::ClearUndoHistory(int32_t history) {
    if (history < 0 || history > 1)
        return;
    for (int32_t i = 0; i < kUndoHistorySteps; ++i) {
        const std::string path = EditorStateFilePath(i, uint32_t(history), 0);
        if (!path.empty())
            OsDeleteFile(path);
    }
    NX_CPtrArray& list = undoActions[history];
    for (int32_t i = 0; i < list.GetCount(); ++i)
        std::free(list.GetAt(i));
    list.RemoveAll();
    undoIndex[history] = 0;
    // The next step writes the index afresh, whatever the folder held, into
    // the folder made here once for the steps to come.
    if (history == 0)
        notedIndex = -1;
    EditorRuntimeFolder(1);
}

void CLevelEditor::DropLastUndoStep(int32_t history) {
    if (history < 0 || history > 1 || undoIndex[history] <= 0)
        return;
    const std::string path = EditorStateFilePath(undoIndex[history], uint32_t(history), 0);
    if (!path.empty())
        OsDeleteFile(path);
    RemoveLastCode(undoActions[history]);
    --undoIndex[history];
    NoteIndex(history, undoIndex[history], notedIndex);
}

void CLevelEditor::OnTransformModeChanged() {
    const CLeTool* mixed = tools[kEditorToolAll];
    if (mixed && mixed->subMode == kToolSubModeTransform) {
        // 1. Entering transform mode starts its own history.
        PushUndoStep(kUndoNoAction, 1, 1);
        if (g_GuiManager)
            g_GuiManager->ShowHelpText(kHelpTransformMode, 1, 0, nullptr);
    } else {
        // 2. Leaving it commits the transform as one step of the main history when anything moved.
        uint32_t changed = undoIndex[1] > 0 ? 1 : 0;
        for (const CLeTool* tool : tools)
            if (tool && tool->moved) {
                changed = 1;
                mouseState = kPointerIdle;
            }
        ClearUndoHistory(1);
        if (changed) {
            MarkUnsaved();
            PushUndoStep(kUndoTransform, 0, 1);
        }
        mouseState = kPointerIdle;
    }
    // 3. The selection actions follow the mode.
    const uint32_t transform = mixed && mixed->subMode == kToolSubModeTransform ? 1 : 0;
    panel->BuildSelectionActions(transform);
    if (transform)
        UpdateOffGridMarker();
    RefreshPlacementMenu(1, 7);
    UpdateUndoButtons(1);
}

void CLevelEditor::HandleUndoKeys(const EditorFrameInput& input) {
    if (!input.control || input.textEditing || panel->menu->FindEditingItem())
        return;
    const CLeTool* mixed = tools[kEditorToolAll];
    const uint32_t subMode = mixed ? mixed->subMode : kToolSubModeNormal;
    if (subMode != kToolSubModeNormal && subMode != kToolSubModeTransform)
        return;
    const int32_t history = ActiveHistory();
    if (input.pressedZ && !input.shift && undoIndex[history] > 0 && panel->undoEnabled)
        Undo(history, 0);
    else if (input.pressedZ && input.shift && undoIndex[history] < undoActions[history].GetCount() &&
             panel->redoEnabled)
        Redo(history);
    if (subMode == kToolSubModeNormal && input.pressedS && !saved) {
        SaveWithCheck();
        // The S key is used up: later readers of this frame see it up.
        if (CInput* keys = GetInput())
            keys->keys[kEditorKeyS] = 0;
    }
}

void CLevelEditor::UpdateUndoButtons(uint32_t enabled) {
    const int32_t history = ActiveHistory();
    const NX_CPtrArray& list = undoActions[history];
    const int32_t index = undoIndex[history];
    const uint32_t canUndo = index > 0 ? 1 : 0;
    const uint32_t canRedo = index < list.GetCount() ? 1 : 0;
    panel->SetUndoLabel(canUndo && enabled, canUndo ? CodeAt(list, index - 1) : kUndoNoAction);
    panel->SetRedoLabel(canRedo && enabled, canRedo ? CodeAt(list, index) : kUndoNoAction);
    // The frame's enable row keeps the buttons as set here.
    panel->buttonStates[kButtonUndo] = canUndo && enabled ? 1 : 0;
    panel->buttonStates[kButtonRedo] = canRedo && enabled ? 1 : 0;
}

void CLevelEditor::MarkUnsaved() {
    // A reloaded step is no longer the saved level: "Save" is offered again.
    if (!saved)
        return;
    saved = 0;
    panel->UpdateSaveButtons();
}

void CLevelEditor::OnPropertyChanged(uint32_t actionCode, uint32_t savedNow) {
    if (saved != savedNow) {
        saved = savedNow;
        panel->UpdateSaveButtons();
    }
    if (savedNow == 0)
        PushUndoStep(actionCode, ActiveHistory(), 1);
}

CPreset* CLevelEditor::OpenPreset() const { return openPresets[0] ? openPresets[0] : openPresets[1]; }

void CLevelEditor::SetPresetParameter(int32_t index, float value, const char* text) {
    CPreset* preset = OpenPreset();
    if (!preset || !preset->holder)
        return;
    CPresetableElement& holder = *preset->holder;
    if (holder.DescribeProperty(index, 1, kPropertyTextSize) == kPropertyAbsent)
        return;
    const PropertyDescriptor described = g_PropertyDescriptor;
    const bool isText = IsTextProperty(described.kind);
    float number = value;
    if (described.kind == kPropertyNumber) {
        if (!text)
            return;
        char* end = nullptr;
        const double read = std::strtod(text, &end);
        if (end == text || !(read >= double(described.minimum) && read <= double(described.maximum)))
            return;
        number = float(read);
    }
    char field[kPropertyTextSize] = {};
    if (isText)
        std::snprintf(field, sizeof field, "%s", text ? text : "");
    // One value: a batch of group 0 would clear the holder's body parts,
    // shoot styles and rules first, which this one value does not bring back.
    holder.BeginChange(kChangeNoGroup);
    if (isText)
        holder.SetProperty(index, field, kPropertyTextSize);
    else
        holder.SetProperty(index, &number, int32_t(sizeof number));
    holder.EndChange();
    // Every object made from the preset takes the new value.
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (int32_t(element->presetId) == preset->id)
            element->ApplyPreset(preset);
    }
    if (levelGeometry)
        for (int32_t i = 0; i < levelGeometry->hulls.GetCount(); ++i) {
            CHull* hull = levelGeometry->hulls.Get<CHull>(i);
            if (int32_t(hull->presetId) == preset->id)
                hull->ApplyPreset(preset);
        }
    OnPropertyChanged(kUndoSetParameter);
}

void CLevelEditor::CopySelectedPresets() {
    NX_CPtrArray& selection = presetSelection[0];
    NX_CPtrArray copies{10};
    for (int32_t i = 0; i < selection.GetCount(); ++i) {
        CPreset* copy = selection.Get<CPreset>(i)->Clone(kPresetNumberedCopy, 0);
        if (!copy)
            continue;
        if (!AddPreset(copy, 1)) {
            delete copy;
            panel->ShowObjectLimitMessage("Preset");
            break;
        }
        copies.Add(copy);
    }
    if (copies.GetCount() == 0) {
        copies.FreeData();
        return;
    }
    selection.RemoveAll();
    for (int32_t i = 0; i < copies.GetCount(); ++i)
        selection.Add(copies.GetAt(i));
    copies.FreeData();
    OnPropertyChanged(kUndoCopyPreset);
    RefreshPresetLibrary(1);
}

void CLevelEditor::RemoveSelectedPresets() {
    NX_CPtrArray& selection = presetSelection[0];
    if (selection.GetCount() == 0)
        return;
    // The selected presets and their mutations go, with every object made
    // from them; the tools let go of their selections first.
    NX_CPtrArray doomed{10};
    for (int32_t i = 0; i < presets.GetCount(); ++i) {
        CPreset* preset = presets.Get<CPreset>(i);
        bool remove = false;
        for (int32_t j = 0; j < selection.GetCount() && !remove; ++j) {
            const CPreset* chosen = selection.Get<CPreset>(j);
            remove = chosen == preset ||
                     (preset->baseName[0] && std::strncmp(preset->baseName, chosen->name, kPresetNameSize) == 0);
        }
        if (remove && !preset->builtIn)
            doomed.Add(preset);
    }
    selection.RemoveAll();
    if (doomed.GetCount() == 0) {
        doomed.FreeData();
        return;
    }
    for (CLeTool* tool : tools)
        if (tool) {
            tool->ClearSelection();
            tool->changed = 1;
        }
    // By id: the hull tool may already have removed a mutation with its last wall.
    std::vector<int32_t> doomedIds;
    for (int32_t i = 0; i < doomed.GetCount(); ++i)
        doomedIds.push_back(doomed.Get<CPreset>(i)->id);
    doomed.FreeData();
    auto isDoomed = [&doomedIds](uint32_t id) {
        return id != 0 && std::find(doomedIds.begin(), doomedIds.end(), int32_t(id)) != doomedIds.end();
    };
    // The tools' own deletions: spawners' links, doors on the walls' corners
    // and the walls' uses as holes go with them.
    CLeEntity* entities = EntityToolOf(this);
    for (int32_t i = elements.GetCount() - 1; i >= 0; --i) {
        if (!isDoomed(elements.Get<CEnemy>(i)->presetId))
            continue;
        if (entities) {
            entities->DeleteElementAt(i);
        } else {
            delete elements.Get<CEnemy>(i);
            elements.RemoveAt(i);
        }
    }
    CLeHull* hullTool = GetHullTool(this);
    if (levelGeometry && hullTool)
        for (int32_t i = levelGeometry->hulls.GetCount() - 1; i >= 0; --i) {
            CHull* hull = levelGeometry->hulls.Get<CHull>(i);
            if (isDoomed(hull->presetId))
                hullTool->DeleteHull(hull);
        }
    for (int32_t id : doomedIds) {
        CPreset* preset = FindPresetById(id);
        if (!preset)
            continue;
        if (placementPreset == preset)
            placementPreset = nullptr;
        RemovePreset(preset);
    }
    if (!placementPreset) {
        placementPreset = FindPlayerSpawnPreset();
        placementPresetId = placementPreset ? placementPreset->id : 0;
    }
    OnPropertyChanged(kUndoRemovePreset);
    RefreshPresetLibrary(1);
}
