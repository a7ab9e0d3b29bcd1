/*
 * Carries out the editor's commands on presets: counting what a removal would touch, refreshing
 * the panel's lists and menu, moving objects from one preset to another, and ending, detaching or
 * renaming the preset being worked on. Objects refer to their preset by id, while a mutation
 * refers to its base by name through baseName, so switching presets touches objects and renaming
 * touches other presets. openPresets[1] holds the open mutation, and the commands that finish with
 * it clear that slot before the preset can be removed. The undo step is recorded by the command
 * itself, not by the helpers it calls.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"

namespace {

bool ListHolds(const NX_CPtrArray& list, const void* entry) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == entry)
            return true;
    return false;
}

}  // namespace

// Works on the level presets in presetSelection[0] and tests each object against each selected
// preset. With a base and its mutation both selected, one object on the mutation therefore adds 1
// to used (for the mutation) and 1 to mutationUses (for the base).
PresetRemovalCounts CLevelEditor::CountPresetRemoval() const {
    PresetRemovalCounts counts;
    const NX_CPtrArray& selected = presetSelection[0];
    const NX_CPtrArray* hulls = levelGeometry ? &levelGeometry->hulls : nullptr;
    // An object counts in e1 when it uses P, in e2 when its preset names P as its base.
    auto count = [&](uint32_t presetId, const CPreset& p) {
        if (int32_t(presetId) == p.id) {
            ++counts.used;
            return;
        }
        const CPreset* own = FindPresetById(int32_t(presetId));
        // The base is found by name and compared by address, so a base name that no longer
        // resolves counts nothing.
        if (own && own->baseName[0] && FindPresetByName(own->baseName) == &p)
            ++counts.mutationUses;
    };
    for (int32_t s = 0; s < selected.GetCount(); ++s) {
        const CPreset& p = *selected.Get<CPreset>(s);
        if (IsEntityType(p.elementType))
            for (int32_t i = 0; i < elements.GetCount(); ++i)
                count(elements.Get<CEnemy>(i)->presetId, p);
        else if (GetElementCategory(p.elementType) == 1 && hulls)
            for (int32_t i = 0; i < hulls->GetCount(); ++i)
                count(hulls->Get<CHull>(i)->presetId, p);
    }
    // Each other preset that requires a selected one counts once.
    for (int32_t q = 0; q < presets.GetCount(); ++q) {
        const CPreset& other = *presets.Get<CPreset>(q);
        if (ListHolds(selected, &other) || !other.holder)
            continue;
        const CPreset* base = other.baseName[0] ? FindPresetByName(other.baseName) : nullptr;
        // A mutation of a selected base is no dependent here, because the objects on it are
        // already counted in mutationUses.
        if (base && ListHolds(selected, base))
            continue;
        for (int32_t s = 0; s < selected.GetCount(); ++s)
            if (other.holder->UsesPreset(selected.Get<CPreset>(s))) {
                ++counts.dependents;
                break;
            }
    }
    return counts;
}

void CLevelEditor::RefreshPresetLibrary(uint32_t rebuild, const CPreset* reveal) {
    // Entries whose preset left its list go first, from the last to the first.
    const NX_CPtrArray* sources[2] = {&presets, &presetLibrary};
    // ListHolds compares addresses only, so an entry whose preset is already gone can be tested.
    // This pruning must come before CountPresetRemoval, which reads through each selected pointer.
    for (int32_t list = 0; list < 2; ++list)
        for (int32_t i = presetSelection[list].GetCount() - 1; i >= 0; --i)
            if (!ListHolds(*sources[list], presetSelection[list].GetAt(i)))
                presetSelection[list].RemoveAt(i);
    const PresetRemovalCounts counts = CountPresetRemoval();
    panel->RefreshPresetLists(rebuild, uint32_t(counts.used), uint32_t(counts.mutationUses),
                              uint32_t(counts.dependents), reveal);
}

void CLevelEditor::RefreshPropertyMenu() {
    CPreset* preset = EditedPreset();
    if (!preset)
        return;
    PresetPanelInput input;
    input.preset = preset;
    // A library preset is only shown; the level's are edited.
    input.showOnly = ListHolds(presetLibrary, preset) ? 1 : 0;
    input.editable = input.showOnly ? 0 : 1;
    input.fromPage = openPresets[1] == preset ? 0 : 1;
    input.nameBuffer = presetName;
    input.shownGroup = int32_t(panel->propertyGroup);
    // The panel edits presetName directly, so each refresh overwrites text that was typed but not
    // yet applied.
    std::snprintf(presetName, sizeof presetName, "%s", preset->name);
    panel->ShowPresetPanel(input);
}

void CLevelEditor::SwitchPresetUsers(CPreset* from, CPreset* to) {
    if (!from || !to || from == to)
        return;
    if (IsEntityType(from->elementType)) {
        // The swap replaces elements in place: walk a copy of the users.
        std::vector<CEnemy*> users;
        for (int32_t i = 0; i < elements.GetCount(); ++i)
            if (int32_t(elements.Get<CEnemy>(i)->presetId) == from->id)
                users.push_back(elements.Get<CEnemy>(i));
        for (CEnemy* element : users)
            ApplyPresetToElement(element, to);
    } else if (GetElementCategory(from->elementType) == 1 && levelGeometry) {
        for (int32_t i = 0; i < levelGeometry->hulls.GetCount(); ++i) {
            CHull* hull = levelGeometry->hulls.Get<CHull>(i);
            // Hulls take the new preset in place, so unlike the elements they need no copied list.
            // The dirty flag leaves the rebuilding to a later pass.
            if (int32_t(hull->presetId) == from->id) {
                hull->presetId = uint32_t(to->id);
                hull->ApplyPreset(to);
                hull->dirty = 1;
            }
        }
    }
    // The placement follows as well, so that it no longer points to a preset which EndOpenMutation
    // is about to remove.
    if (placementPreset == from) {
        placementPreset = to;
        placementPresetId = to->id;
    }
}

void CLevelEditor::ReapplyPresetEverywhere(CPreset* preset) {
    if (!preset)
        return;
    if (CLeEntity* entities = EntityToolOf(this))
        entities->ReapplyPreset(preset);
    if (CLeHull* hulls = GetHullTool(this))
        hulls->ReapplyPreset(preset);
}

void CLevelEditor::DropOpenMutation(CPreset* mutation) {
    openPresets[1] = nullptr;
    // The list test comes first because it needs only the address; the id is read just when the
    // preset is still in the level's list.
    if (mutation && ListHolds(presets, mutation) && FindPresetById(mutation->id) == mutation)
        RemovePreset(mutation);
    for (CLeTool* tool : tools)
        if (tool)
            tool->refresh = 1;
    RefreshPlacementMenu(1, 7);
    RefreshPresetLibrary(1);
}

void CLevelEditor::OpenMutationCommands(int32_t id) {
    CPreset* preset = FindPresetById(id);
    openPresets[1] = preset;
    if (preset)
        panel->BuildMutationCommands(preset);
}

void CLevelEditor::EndOpenMutation(uint32_t overwrite) {
    CPreset* mutation = openPresets[1];
    CPreset* base = mutation ? FindPresetByName(mutation->baseName) : nullptr;
    // The slot is emptied even when the command goes no further, for instance when the base can't
    // be found by its name.
    openPresets[1] = nullptr;
    if (!mutation || !base || base == mutation)
        return;
    // Copying before the switch means that the mutation's users receive the base with its new
    // properties.
    if (overwrite)
        base->CopyPropertiesFrom(*mutation);
    // The mutation goes: every object on it, not only the selected ones, returns to the base.
    SwitchPresetUsers(mutation, base);
    // The switch reached only the mutation's users; objects that were on the base already need the
    // copied properties applied too.
    if (overwrite)
        ReapplyPresetEverywhere(base);
    MarkLinkedHulls();
    DropOpenMutation(mutation);
    ChangeStep(overwrite ? kUndoOverwriteBase : kUndoRevertMutation, 0);
}

void CLevelEditor::MakeMutationOwnPreset() {
    CPreset* mutation = openPresets[1];
    openPresets[1] = nullptr;
    if (!mutation || !ListHolds(presets, mutation))
        return;
    const char* from = mutation->baseName[0] ? mutation->baseName : mutation->name;
    char name[kPresetNameSize] = {};
    // When no name can be made, the preset stays a mutation of its base, although it is no longer
    // the open one.
    if (!MakeNumberedName(kPresetNumberedCopy, mutation, from, name, sizeof name, 0, 1))
        return;
    std::snprintf(mutation->name, sizeof mutation->name, "%s", name);
    // An empty baseName is what ends the tie: CountPresetRemoval then no longer counts this
    // preset's objects against the old base.
    mutation->baseName[0] = 0;
    placementPreset = mutation;
    placementPresetId = mutation->id;
    placementCategory = GetElementCategory(mutation->elementType) == 1 ? 1 : 0;
    PresetsChanged();
    for (CLeTool* tool : tools)
        if (tool)
            tool->refresh = 1;
    RefreshPlacementMenu(1, 7);
    RefreshPresetLibrary(1);
    ChangeStep(kUndoNewPreset, 0);
}

void CLevelEditor::RenameOpenPreset() {
    CPreset* preset = EditedPreset();
    if (!preset)
        return;
    char wanted[kPresetNameSize] = {};
    std::snprintf(wanted, sizeof wanted, "%s", presetName);
    // The lookup uses the copy cut to kPresetNameSize, so the name tested is exactly the one that
    // would be stored.
    const CPreset* holder = FindPresetByName(wanted);
    if (!wanted[0] || (holder && holder != preset)) {
        // Taken (or empty): the input shows the preset's own name again.
        std::snprintf(presetName, sizeof presetName, "%s", preset->name);
    } else if (std::strcmp(wanted, preset->name) != 0) {
        // The old name is kept because mutations know their base by name; each preset is given
        // both names so that those based on this one can follow.
        char old[kPresetNameSize] = {};
        std::snprintf(old, sizeof old, "%s", preset->name);
        std::snprintf(preset->name, sizeof preset->name, "%s", wanted);
        for (int32_t i = 0; i < presets.GetCount(); ++i)
            presets.Get<CPreset>(i)->RenameBase(old, wanted);
        PresetsChanged();
        // A preset still being created gets no rename step of its own.
        if (preset != pendingNewPreset)
            ChangeStep(kUndoRenamePreset, 0);
    }
    if (preset == pendingNewPreset)
        panel->BuildPresetHeader(preset, presetName, sizeof presetName);
    else
        RefreshPropertyMenu();
    RefreshPlacementMenu(1, 7);
}

