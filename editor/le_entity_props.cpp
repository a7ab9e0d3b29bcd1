// Names and properties of the entity tool's selection, and the editor's preset swap.

#include "editor/le_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_gui_build.h"
#include "editor/le_entity_shared.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "menus/menu_trace.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/game_values.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "script/game/script_engine.h"

using le_entity_shared::PresetOf;
using le_entity_shared::RemoveMutationIfUnused;

namespace {

// ListSelectionCategory copies this array bytewise into an item's textColour, so it must keep the
// element type and count of that field.
constexpr float kEntityHeadingColour[4] = {0.325f, 0.75f, 0.975f, 1.0f};

constexpr float kEntityHalfPi = 1.5707964f;

std::string ElementScriptName(const CEnemy& element) { return element.scriptName; }

// Elements are renamed through their own Rename, which is handed a script engine, while Rename()
// writes a spawn's name straight into its field. The element's engine comes first, then the
// game's. With neither, null is passed on.
void RenameElement(CEnemy& element, const std::string& name) {
    NX_CScriptEngine* engine = element.scriptEngine;
    if (!engine && g_Game)
        engine = g_Game->scriptEngine;
    element.Rename(engine, name);
}

// The comparison is exact, so case counts. b must not be null, which IsScriptNameTaken ensures by
// returning early.
bool SameText(const std::string& a, const char* b) { return a == b; }

}  // namespace

// ---- Rename and properties -------------------------------------------------------

void CLeEntity::Rename() {
    // Set before the checks, so a refused name also asks for a redraw. PropertyMenu clears the
    // flag again.
    refresh = 1;
    if (!owner || nameText[0] == 0 || GetCount() == 0)
        return;
    // strnlen bounds the copy even if the buffer is filled to its last byte without a terminator.
    const std::string text(nameText, strnlen(nameText, sizeof nameText));
    if (IsReservedScriptName(text) == 0) {
        ShowMessage("This name is reserved and can not be used.");
        return;
    }
    if (GetCount() == 1) {
        // The count covers both lists, so if the one object is not a spawn, element 0 exists.
        const std::string current =
            selectedSpawns.GetCount() == 1 ? SelectedSpawn(0)->name : ElementScriptName(*SelectedElement(0));
        // This test must come before the next one: the object's own name counts as taken, and
        // entering it again would be reported as a clash.
        if (current == text)
            return;
        if (owner->IsScriptNameTaken(text.c_str())) {
            ShowMessage("Name is already used.");
            return;
        }
        if (selectedSpawns.GetCount() == 1)
            SelectedSpawn(0)->name = text;
        else
            RenameElement(*SelectedElement(0), text);
        PushUndoStep(kUndoSetScriptName);
        return;
    }
    // Old names are stored with spawns first and elements second. The comparison at the end walks
    // both lists in the same order with one running index, so the two must stay in step.
    std::vector<std::string> before;
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        before.push_back(SelectedSpawn(i)->name);
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        before.push_back(ElementScriptName(*SelectedElement(i)));
    // The old names are given up first, so the new run may reuse them.
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        SelectedSpawn(i)->name.clear();
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        RenameElement(*SelectedElement(i), std::string());
    // One counter serves both lists. With the text "gate", two spawns, one element and gate1 taken
    // elsewhere, the spawns become gate0 and gate2 and the element gate3, and the message appears.
    // With gate0 taken instead, they become gate1 to gate3 without a message, since nothing had
    // been given when the gap came.
    int32_t counter = 0;
    bool skipped = false;
    bool given = false;
    // Only a gap after the first name given breaks the run of numbers.
    const auto nextName = [&]() {
        char candidate[96];
        for (;;) {
            std::snprintf(candidate, sizeof candidate, "%s%d", text.c_str(), counter++);
            if (!owner->IsScriptNameTaken(candidate)) {
                given = true;
                return std::string(candidate);
            }
            skipped = skipped || given;
        }
    };
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        SelectedSpawn(i)->name = nextName();
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        RenameElement(*SelectedElement(i), nextName());
    if (skipped)
        ShowMessage("Not only consecutive names used as at least one name was already taken.");
    // A skipped name changes nothing about it: whenever a name changed, one
    // step, and the level is unsaved.
    size_t at = 0;
    bool any = false;
    // Once a difference is found, the short circuit also stops the index from advancing. That does
    // no harm, as nothing is compared afterwards.
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        any = any || SelectedSpawn(i)->name != before[at++];
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        any = any || ElementScriptName(*SelectedElement(i)) != before[at++];
    if (any)
        PushUndoStep(kUndoSetScriptName);
}

// Tells whether the selected elements hold different texts for one property. The first text found
// is the reference and the loop ends at the first that differs: "a", "a", "b" stops at the third.
// Elements without the property are passed over.
bool CLeEntity::TextPropertyDiffers(int32_t index) const {
    std::string first;
    bool seen = false, differs = false;
    for (int32_t i = 0; i < selectedElements.GetCount() && !differs; ++i) {
        if (SelectedElement(i)->DescribeProperty(index, 0, kPropertyTextSize) == kPropertyAbsent)
            continue;
        // Only the elements' own values are marked as mixed on the panel.
        if (g_PropertyDescriptor.flag)
            break;
        std::string own(g_PropertyDescriptor.GetText());
        if (!seen)
            first = std::move(own);
        else
            differs = own != first;
        seen = true;
    }
    // The scan used the global descriptor as its scratch space. A caller that still needs its
    // contents must have taken a copy, as SetSelectionProperty does.
    g_PropertyDescriptor.Clear();
    return differs;
}

// Writes one edited panel row to the selection. The value is checked in full before anything
// changes, so a refused value leaves elements, presets and undo steps as they were. It then goes
// either into a mutation of the preset or into each selected element.
void CLeEntity::SetSelectionProperty(int32_t index, uint32_t valueWord) {
    if (!propertySource || selectedElements.GetCount() == 0)
        return;
    refresh = 1;
    // An index the source does not describe would leave the last descriptor standing.
    if (propertySource->DescribeProperty(index, 1, kPropertyTextSize) != kPropertyApplies)
        return;
    // Copied because TextPropertyDiffers describes other elements into the same global and then
    // clears it, while kind, limits and flag are still needed below.
    const PropertyDescriptor described = g_PropertyDescriptor;
    const bool text = IsTextProperty(described.kind) != 0;
    // A choice or check box takes only a value its list offers.
    if (!AcceptsCarriedValue(described, int32_t(valueWord)))
        return;
    // A named choice comes from its list, a typed value from the row entered.
    const bool named = described.kind == kPropertyHiddenText || described.kind == kPropertyObjectName;
    const char* typed = nullptr;
    if (CLeGui* panel = owner ? owner->panel : nullptr)
        typed = named ? panel->chosenPresetName : panel->PropertyTextOf(index);
    if (text || described.kind == kPropertyNumber) {
        // Without a row entered or a name chosen there is no value: the
        // buffer still holds the last edit's.
        if (!typed || (named && typed[0] == 0))
            return;
        std::snprintf(spawnerText, sizeof spawnerText, "%s", typed);
    }
    // A row whose values differ shows empty: left empty, it was not edited,
    // and must not wipe every selected element's own text.
    if (text && spawnerText[0] == 0 && TextPropertyDiffers(index))
        return;
    // Kinds that are neither text nor typed number, such as a choice, use the carried word itself
    // as the value: 3 becomes 3.0.
    float number = float(valueWord);
    if (!text && described.kind == kPropertyNumber) {
        char* end = nullptr;
        const double parsed = std::strtod(spawnerText, &end);
        // A value out of range is refused, not clamped: with limits 0 and 10, "12" changes
        // nothing. An empty row leaves end at the start of the buffer and is refused too, and
        // isfinite stops "inf" and "nan", which strtod accepts.
        if (end == spawnerText || !std::isfinite(parsed) || parsed < described.minimum || parsed > described.maximum)
            return;
        number = float(parsed);
    }
    // A preset's value lives in the preset: an element's record keeps only its
    // own values, so set on the elements alone it would be lost at the save.
    // The selection takes a mutation of its preset that holds the value.
    CPreset* preset = PresetOf(*SelectedElement(0));
    if (described.flag == 1 && described.kind != kPropertyHeading && preset &&
        TypeUsesPresets(preset->elementType)) {
        CPreset* mutation = owner->MutateForSelection(preset);
        if (!mutation || !mutation->holder)
            return;
        // The value is written to the mutation's holder first, and ReapplyPreset then carries it
        // to the users of the preset. The return keeps the loop below from writing it to the
        // elements as well.
        mutation->holder->BeginChange(kChangeNoGroup);
        if (text)
            mutation->holder->SetProperty(index, spawnerText, kPropertyTextSize);
        else
            mutation->holder->SetProperty(index, &number, int32_t(sizeof number));
        mutation->holder->EndChange();
        ReapplyPreset(mutation);
        PushUndoStep(kUndoSetParameter);
        return;
    }
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        // A heading row has no value to store. It applies the element's current preset again
        // instead.
        if (described.kind == kPropertyHeading) {
            element->ApplyPresetById(int32_t(element->presetId));
            continue;
        }
        element->BeginChange(0);
        if (text)
            element->SetProperty(index, spawnerText, kPropertyTextSize);
        else
            element->SetProperty(index, &number, int32_t(sizeof number));
        element->EndChange();
    }
    // One step covers the whole selection, so a single undo takes the edit back for all of it.
    PushUndoStep(kUndoSetParameter);
}

void CLeEntity::ApplyPresetToSelection(int32_t presetIndex) {
    if (!owner || presetIndex < 0 || presetIndex >= owner->presets.GetCount())
        return;
    CPreset* preset = owner->presets.Get<CPreset>(presetIndex);
    // The swap replaces entries of the selection in place, so walk a copy.
    std::vector<CEnemy*> selection;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        selection.push_back(SelectedElement(i));
    // Each swap may delete the element it is given, so a pointer in the copy must not be used
    // after its turn.
    for (CEnemy* element : selection)
        owner->ApplyPresetToElement(element, preset);
    PushUndoStep(kUndoChangePreset);
    changed = 1;
    refresh = 1;
}

// Gives the first element only when the whole selection shares its preset: ids 7, 7, 9 give null,
// as does an empty selection. PropertyMenu relies on this when there is no panel to choose a
// source.
CPresetableElement* CLeEntity::FindPropertySource() const {
    if (selectedElements.GetCount() == 0)
        return nullptr;
    CEnemy* first = SelectedElement(0);
    for (int32_t i = 1; i < selectedElements.GetCount(); ++i)
        if (SelectedElement(i)->presetId != first->presetId)
            return nullptr;
    return first;
}

void CLeEntity::PropertyMenu() {
    CLeGui* panel = owner ? owner->panel : nullptr;
    if (!panel) {
        propertySource = FindPropertySource();
        refresh = 0;
        return;
    }
    EntityMenuInput input;
    input.elements = &selectedElements;
    input.spawns = &selectedSpawns;
    input.subMode = subMode;
    input.nameText = nameText;
    input.inputSlot = inputSlot;
    input.orderSpawner = spawnOrderSpawner;
    input.spawnArray = spawnArray.data();
    input.spawnCount = int32_t(spawnArray.size());
    input.orderSelection = &selectedElements;
    // Passed by address, unlike the plain values around it, so the panel works on the tool's own
    // flag rather than on a copy.
    input.rebuildOrder = &spawnOrderRebuild;
    input.showArrows = showArrows;
    input.selectionShape = GetSpawnSelectionShape();
    input.canSort = CanSortSpawns();
    CPresetableElement* source = panel->ShowEntityMenu(input);
    // Recorded sessions read from the trace what a click selected.
    const int64_t counts = int64_t(selectedElements.GetCount()) << 32 | uint32_t(selectedSpawns.GetCount());
    // Both counts are packed into one number so that a single comparison notices a change in
    // either. Three elements and two spawns give 3 * 2^32 + 2 = 12884901890. A line is traced only
    // on a change, not at each call.
    if (counts != tracedSelection) {
        tracedSelection = counts;
        if (CMenuTrace* trace = GetMenuTrace())
            trace->SelectionLine(selectedElements.GetCount(), selectedSpawns.GetCount());
    }
    // The dialogs and the spawn order keep the source the menu last chose.
    if (subMode != kEntitySubModeInput && subMode != kEntitySubModeSpawner && subMode != kEntitySubModeSpawnOrder)
        propertySource = source;
    refresh = 0;
    panel->mixedMark = 0;
}

// Adds rows for the selected objects of one category under a heading. A negative category lists
// the whole selection without a heading.
void CLeEntity::ListSelectionCategory(CMenuPanel* panel, int32_t category) {
    if (!panel || category == kCategoryWalls || category == 2 || category == 5)
        return;
    const auto heading = [panel](int32_t shown) {
        const std::string text = GetCategoryName(shown);
        CMenuItem* item =
            AddEditorItem(panel, {text.c_str(), kItemButton, kElemSelectionHeading, shown, 0, 0, 0, 0, 0, 0});
        if (item) {
            // The panel's style is copied whole, so the colour has to be written after it or it
            // would be overwritten.
            item->desc.style = panel->desc.style;
            item->desc.style.ownStyle = 1;
            std::memcpy(item->desc.style.textColour, kEntityHeadingColour, sizeof kEntityHeadingColour);
        }
    };
    const auto inCategory = [category](const CEnemy& element) {
        return category < 0 || GetElementCategory(element.elementType) == category;
    };
    // Spawns have no element type to look up and are counted as gameplay objects. If neither they
    // nor an element match, the function leaves before adding a heading with nothing below it.
    bool any = (category < 0 || category == kCategoryGameplay) && selectedSpawns.GetCount() > 0;
    for (int32_t i = 0; i < selectedElements.GetCount() && !any; ++i)
        any = inCategory(*SelectedElement(i));
    if (!any)
        return;
    if (category >= 0)
        heading(category);
    char text[256];
    if (category < 0 || category == kCategoryGameplay)
        for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
            const CKeltoUnit* unit = SelectedSpawn(i);
            std::snprintf(text, sizeof text, "%s %s at %.2f X / %.2f Y", "Player Spawn", unit->name.c_str(),
                          double(unit->body->position.x), double(unit->body->position.y));
            // Spawns are identified by slot and elements by elementId, and the two may share a
            // number. The value after the id tells them apart: 1 for a spawn, 0 for an element.
            AddEditorItem(panel, {text, kItemButton, kElemSelectionEntry, unit->slot, 1, category, 0, 0, 0, 0});
        }
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        const CPreset* preset = PresetOf(*element);
        if (!inCategory(*element) || !preset)
            continue;
        // A mutation is listed under its base's name with a star. With base name "Turret", script
        // name "t1" and position 3, 4.5 the row reads "Turret* t1 at 3.00 X / 4.50 Y".
        const bool mutation = preset->IsMutation();
        std::snprintf(text, sizeof text, mutation ? "%s* %s at %.2f X / %.2f Y" : "%s %s at %.2f X / %.2f Y",
                      mutation ? preset->baseName : preset->name, element->scriptName.c_str(),
                      double(element->graphic->position.x), double(element->graphic->position.y));
        AddEditorItem(panel,
                      {text, kItemButton, kElemSelectionEntry, int32_t(element->elementId), 0, category, 0, 0, 0, 0});
    }
}

// ---- The editor's preset swap and name lookup -------------------------------------

CLeEntity* EntityToolOf(const CLevelEditor* editor) {
    // The cast also gives null when the slot is empty or holds a tool of another class, so callers
    // have one case to test.
    return editor ? dynamic_cast<CLeEntity*>(editor->tools[kEditorToolEntity]) : nullptr;
}

// Gives the target another preset. An entity is replaced by a newly created object and deleted,
// while a wall is changed in place. Callers must go on with the returned pointer, since target may
// no longer exist.
CPresetableElement* CLevelEditor::ApplyPresetToElement(CPresetableElement* target, CPreset* preset) {
    if (!target || !preset)
        return nullptr;
    // Looked up first, because below the target is either deleted or has its presetId overwritten.
    CPreset* before = FindPresetById(int32_t(target->presetId));
    CPresetableElement* result = nullptr;
    auto* old = dynamic_cast<CEnemy*>(target);
    if (old && IsEntityType(old->elementType)) {
        // The new object takes over the old elementId, so links stored as ids, such as the
        // spawnerId of a spawner's enemies, still find it.
        CEnemy* made = CreateElement(preset->elementType, old->elementId, old->graphic->position, nullptr,
                                     std::string(), 0, 0);
        if (!made)
            return nullptr;
        // The preset comes first and the old object's own settings after it: input, spawner, name
        // and angle belong to the element and have to outlast the preset's values.
        made->ApplyPreset(preset);
        made->presetId = uint32_t(preset->id);
        old->CopyInputTo(*made);
        made->SetSpawnerId(old->spawnerId);
        if (!old->scriptName.empty())
            RenameElement(*made, old->scriptName);
        made->angle = old->angle;
        // The graphic turns the opposite way to angle, offset by a quarter turn: angle 0 gives a
        // rotation of 1.5707964, and angle 1.5707964 gives 0.
        if (made->graphic)
            made->graphic->SetTransform(0.0f, 0.0f, kEntityHalfPi - old->angle);
        // The element's own properties are carried over only within one type, where both objects
        // describe the same list.
        if (preset->elementType == old->elementType)
            made->ApplyPropertyList(*old, kPropertyListElement, 0);
        if (auto* entity = dynamic_cast<CLeEntity*>(tools[kEditorToolEntity]))
            entity->ReplaceSelectedElement(old, made);
        bool placed = false;
        // The new object takes the old one's index instead of going to the end. CollectSpawns
        // reads the spawn order from this list, so a move would change when the enemy comes.
        for (int32_t i = 0; i < elements.GetCount() && !placed; ++i)
            if (elements.GetAt(i) == old) {
                elements.SetAt(i, made);
                placed = true;
            }
        if (!placed && !AddElement(made, 0)) {
            delete made;
            return nullptr;
        }
        // Deleted last, after its values have been copied and the selection and the element list
        // point to the new object.
        delete old;
        result = made;
    } else if (old == nullptr && GetElementCategory(target->elementType) == kCategoryWalls) {
        target->ApplyPreset(preset);
        target->presetId = uint32_t(preset->id);
        result = target;
    } else {
        return nullptr;
    }
    // The old preset goes only when it is a mutation no one holds any more.
    if (before && before != preset)
        RemoveMutationIfUnused(*this, before);
    // The new object shows as the view wants it, and a restyled wall is rebuilt.
    if (CLeHull* hulls = GetHullTool(this))
        hulls->RefreshHullDisplay();
    return result;
}

// A name can be in use in two places: among the script engine's objects and among the units. The
// units need their own search because Rename sets a spawn's name directly, without telling the
// engine.
uint32_t CLevelEditor::IsScriptNameTaken(const char* text) const {
    if (!text)
        return 0;
    const std::string wanted(text);
    if (g_Game && g_Game->scriptEngine && g_Game->scriptEngine->FindObject(wanted, 0))
        return 1;
    for (int32_t i = 0; i < units.GetCount(); ++i)
        if (SameText(units.Get<CKeltoUnit>(i)->name, text))
            return 1;
    return 0;
}
