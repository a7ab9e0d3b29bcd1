// The entity tool makes, turns, deletes and duplicates elements and player spawns.

#include "editor/le_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "editor/le_gui.h"
#include "editor/le_sensor.h"
#include "editor/le_entity_shared.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/core/log.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"

using le_entity_shared::RemoveKeepingOrder;
using le_entity_shared::PresetOf;
using le_entity_shared::IsMutationPreset;
using le_entity_shared::RemoveMutationIfUnused;

namespace {

// Element types that turn by themselves.
constexpr uint32_t kEntityTurningTypes[] = {kElementText, kElementFogGenerator, kElementEnemy, kElementLed,
                                           kElementBall};

}  // namespace

// ---- Create, rotate, delete ---------------------------------------------

void CLeEntity::ShowMessage(const char* text) {
    // The text is kept in the tool, logged and shown on the panel. The kept copy is cut to its
    // buffer size, while the log and the panel are handed the text as passed.
    std::snprintf(message, sizeof message, "%s", text);
    LogMessagef("Editor: %s", text);
    if (owner)
        owner->panel->ShowMessage(kLePageMessage, text);
}

void CLeEntity::ShowLimitMessage(const char* presetName) {
    char text[128];
    std::snprintf(text, sizeof text, "New %s would exceed the maximum limit.", presetName);
    ShowMessage(text);
}

// The placement preset decides what is made. An object the level refuses is deleted here, because
// nothing else has taken it, and the method returns before the undo step, so a failed placement
// records nothing.
void CLeEntity::Create() {
    if (!owner || !owner->placementPreset)
        return;
    CPreset* preset = owner->placementPreset;
    Vec3 position;
    owner->SnapToGrid(&position, &owner->cursorWorld, 0, 1);
    position.z = 0.0f;
    if (preset->elementType == kElementPlayerSpawn) {
        // The first unit is player 0 and a later one player 1. DeleteSelection restores a player 0
        // when that unit is removed.
        const int32_t playerId = owner->units.GetCount() > 0 ? 1 : 0;
        CKeltoUnit* unit = owner->CreateKeltoUnit(owner->NewUnitSlot(), position, playerId, 0, 0,
                                                  owner->levelHeader.defaultPlayerLevel, 1, std::string());
        if (!owner->AddUnit(unit, 1)) {
            delete unit;
            if (CPreset* first = owner->FindPlayerSpawnPreset())
                ShowLimitMessage(first->name);
            return;
        }
        selectedSpawns.Add(unit);
    } else {
        CEnemy* element = CreateElement(preset->elementType, owner->NextElementId(), position, nullptr, std::string(),
                                        0, 0);
        if (!element)
            return;
        // The preset's values go in before the element joins the level. Its id is stored
        // separately, since PresetOf and the search for unused presets go by that id.
        element->ApplyPreset(preset);
        element->presetId = uint32_t(preset->id);
        if (!owner->AddElement(element, 1)) {
            delete element;
            ShowLimitMessage(preset->name);
            return;
        }
        selectedElements.Add(element);
    }
    PushUndoStep(kUndoCreate);
    changed = 1;
}

// Turns each rotatable element by its own angle and leaves positions and player spawns alone, so
// the unnamed third argument has no effect. A nonzero angle returns 1 even when no selected
// element could turn.
uint32_t CLeEntity::Rotate(float angle, uint32_t snapped, uint32_t) {
    if (angle == 0.0f)
        return 0;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        if (!(element->flags & kEnemyFlagRotatable))
            continue;
        if (!snapped) {
            element->RotateBy(angle);
            continue;
        }
        // The next grid angle in the asked direction from wherever the
        // element stands; an angle a float error off a line stands on it.
        const double step = double(kRotationSnapStep);
        // The angle counted in grid steps. For an element at 2.3 steps, a positive turn takes
        // floor 2 plus 1, so 3, and a negative one ceil 3 minus 1, so 2.
        const double grid = double(element->angle) / step;
        const double nearest = std::round(grid);
        double target;
        // The distance is multiplied back into an angle before it meets the tolerance. Without
        // this case an element at 2.0000001 steps turned backwards would land on 2 and seem not to
        // move; here it goes to 1.
        if (std::fabs(grid - nearest) * step <= double(kSnapAngleTolerance))
            target = angle > 0.0f ? nearest + 1.0 : nearest - 1.0;
        else
            target = angle > 0.0f ? std::floor(grid) + 1.0 : std::ceil(grid) - 1.0;
        element->SetRotation(float(target * step));
    }
    moved = 1;
    return 1;
}

// With strict 0, several objects can turn as a group whatever their types. Otherwise one element
// of a turning type is enough. Rotate itself goes by each element's rotatable flag, not by this
// type list.
uint32_t CLeEntity::IsRotatableSelection(uint32_t strict) {
    if (strict == 0 && GetCount() > 1)
        return 1;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        for (uint32_t type : kEntityTurningTypes)
            if (SelectedElement(i)->elementType == type)
                return 1;
    return 0;
}

void CLeEntity::RemovePresetIfUnused(CPreset* preset) {
    if (owner)
        RemoveMutationIfUnused(*owner, preset);
}

// The links to a spawner, the spawn order, the selection and the property source let go of the
// element before it is deleted, as they would otherwise name freed memory or a lost id. Later
// elements move down one index, so a caller deleting several has to go from the back.
void CLeEntity::DeleteElementAt(int32_t index) {
    CEnemy* element = owner->elements.Get<CEnemy>(index);
    // A spawner's spawns and trackers must not name an element that is gone.
    if (element->elementType == kElementSpawner) {
        for (int32_t j = 0; j < owner->elements.GetCount(); ++j) {
            CEnemy* spawn = owner->elements.Get<CEnemy>(j);
            if (spawn->spawnerId == element->elementId)
                spawn->SetSpawnerId(0);
        }
        if (owner->levelSnapshot)
            for (int32_t s = 0; s < owner->levelSnapshot->sensors.GetCount(); ++s) {
                auto* tracker = dynamic_cast<CSeSpawn*>(owner->levelSnapshot->sensors.Get<CSensor>(s));
                if (tracker && tracker->GetSpawnerId() == element->elementId)
                    tracker->SetSpawnerId(0);
            }
    }
    if (spawnOrderSpawner == element)
        EndSpawnOrder();
    RemoveKeepingOrder(selectedElements, element);
    if (propertySource == element)
        propertySource = nullptr;
    owner->elements.RemoveAt(index);
    delete element;
}

uint32_t CLeEntity::DeleteSelection() {
    if (!owner || GetCount() == 0)
        return 0;
    // Units leave the level's list, not the selection being walked, so the index stays right; the
    // selection is emptied in one go afterwards.
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
        CKeltoUnit* unit = SelectedSpawn(i);
        if (RemoveKeepingOrder(owner->units, unit))
            delete unit;
    }
    selectedSpawns.RemoveAll();
    // When the unit of player 0 has gone, the first one left takes its place, so a level that
    // still has spawns keeps a player 0.
    if (owner->units.GetCount() > 0 && !owner->FindUnitByPlayer(0))
        owner->units.Get<CKeltoUnit>(0)->SetPlayerId(0);
    // Mutation presets are looked at once every element has gone, so that one
    // still used by a survivor stays.
    std::vector<CPreset*> mutations;
    // Back to front, because DeleteElementAt closes the gap. Selected elements that are hidden are
    // not deleted, but they drop out of the selection below with the rest.
    for (int32_t i = owner->elements.GetCount() - 1; i >= 0; --i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (!IsElementSelected(element) || !element->IsVisible(0))
            continue;
        // Looked up while the element still exists, and recorded once per preset: two elements
        // sharing a mutation would otherwise have it removed on the first pass and examined
        // through a stale pointer on the second.
        if (CPreset* preset = PresetOf(*element); IsMutationPreset(preset) &&
                                                   std::find(mutations.begin(), mutations.end(), preset) == mutations.end())
            mutations.push_back(preset);
        DeleteElementAt(i);
    }
    selectedElements.RemoveAll();
    for (CPreset* preset : mutations)
        RemovePresetIfUnused(preset);
    propertySource = nullptr;
    changed = 1;
    refresh = 1;
    return 1;
}

// ---- Duplicate ------------------------------------------------------------

bool CLeEntity::HasPlainPreset(const CEnemy& element) const {
    const CPreset* preset = PresetOf(element);
    return preset && !preset->IsMutation();
}

uint32_t CLeEntity::HasCopyableSelection() {
    if (selectedSpawns.GetCount() > 0)
        return 1;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (HasPlainPreset(*SelectedElement(i)))
            return 1;
    return 0;
}

uint32_t CLeEntity::HasRoomToDuplicate() {
    if (!owner)
        return 0;
    // Reaching a limit exactly is allowed, here and in the element test, which adds 1 to its
    // limit. Elements with a mutation preset count as well, though Duplicate skips them.
    if (owner->units.GetCount() + selectedSpawns.GetCount() > kMaxEditorUnits)
        return 0;
    return owner->elements.GetCount() + selectedElements.GetCount() < kMaxElements + 1 ? 1 : 0;
}

// Shortens the step so that a selected element does not pass the upper x bound. With x 3 short of
// the bound, a step of 5 becomes 3, and later elements are tested against 3, so the smallest room
// wins.
float CLeEntity::GetToolGridStep() {
    float step = CLeTool::GetToolGridStep();
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const float x = SelectedElement(i)->graphic->position.x;
        if (x + step > kEditorWorldBound) {
            step = kEditorWorldBound - x;
            if (step == 0.0f)
                return 0.0f;
        }
    }
    return step;
}

// Appends copies behind their sources in both selection lists and counts them in newEntryCounts,
// spawns at 0 and elements at 1. RelinkDuplicates and FindDuplicateOf find copies by that layout,
// so they must run before TrimToNewEntries removes the sources. The result is 1 for a nonempty
// selection even if no copy was made.
int32_t CLeEntity::Duplicate(float dx) {
    newEntryCounts[0] = 0;
    newEntryCounts[1] = 0;
    if (!owner || GetCount() == 0)
        return 0;
    const int32_t spawns = selectedSpawns.GetCount();
    for (int32_t i = 0; i < spawns; ++i) {
        const CKeltoUnit* source = SelectedSpawn(i);
        Vec3 position = source->body->position;
        position.x += dx;
        CKeltoUnit* copy = owner->CreateKeltoUnit(owner->NewUnitSlot(), position, source->playerId,
                                                  source->colorIndex, source->dashStyle, source->shellLevel, 1,
                                                  std::string());
        if (!owner->AddUnit(copy, 1)) {
            delete copy;
            continue;
        }
        copy->SetColorIndex(source->colorIndex);
        selectedSpawns.Add(copy);
        ++newEntryCounts[0];
    }
    // Fixed before the loop, since the list grows while it runs and the copies must not be copied
    // in turn.
    const int32_t elements = selectedElements.GetCount();
    for (int32_t i = 0; i < elements; ++i) {
        CEnemy* source = SelectedElement(i);
        CPreset* preset = PresetOf(*source);
        if (!preset || preset->IsMutation())
            continue;
        Vec3 position = source->graphic->position;
        position.x += dx;
        CEnemy* copy = CreateElement(preset->elementType, owner->NextElementId(), position, nullptr, std::string(), 0, 0);
        if (!copy)
            continue;
        copy->ApplyPreset(preset);
        copy->presetId = uint32_t(preset->id);
        // The source's own properties go over the preset's values, but just when the types agree,
        // because the copy's type comes from the preset and not from the source.
        if (copy->elementType == source->elementType)
            copy->ApplyPropertyList(*source, kPropertyListElement, 0);
        copy->SetRotation(source->angle);
        if (!owner->AddElement(copy, 1)) {
            delete copy;
            continue;
        }
        selectedElements.Add(copy);
        ++newEntryCounts[1];
    }
    if (newEntryCounts[0] + newEntryCounts[1] > 0) {
        changed = 1;
        refresh = 1;
    }
    return 1;
}

void CLeEntity::RelinkDuplicates() {
    if (!owner)
        return;
    const int32_t total = selectedElements.GetCount();
    const int32_t copies = int32_t(newEntryCounts[1]);
    const int32_t sources = total - copies;
    // The sources that were copied, in order: their copies follow in the same order.
    std::vector<CEnemy*> copied;
    for (int32_t i = 0; i < sources; ++i)
        if (HasPlainPreset(*SelectedElement(i)))
            copied.push_back(SelectedElement(i));
    // The k-th copyable source pairs with the k-th copy. With sources A, M and B, where M has a
    // mutation preset, the list reads A, M, B, copy of A, copy of B: copied holds A and B, and
    // their copies are at 3 + 0 and 3 + 1. The smaller count applies when the level was full
    // before the last source.
    const int32_t pairs = std::min(int32_t(copied.size()), copies);
    for (int32_t k = 0; k < pairs; ++k) {
        const CEnemy* source = copied[size_t(k)];
        CEnemy* copy = SelectedElement(sources + k);
        if (const uint32_t input = source->GetInputId(); input != 0) {
            // The sensor's copy when the sensor tool copied it in this duplicate, else the same sensor.
            const CLeSensor* sensors = SensorToolOf(owner);
            CSensor* sensor = sensors ? sensors->FindCopyOf(int32_t(input)) : nullptr;
            if (!sensor && owner->levelSnapshot)
                sensor = owner->levelSnapshot->FindSensor(int32_t(input));
            if (sensor)
                copy->SetInputSensor(sensor);
            else
                copy->SetInputId(input);
        }
        if (IsHostileType(copy->elementType) && source->spawnerId != 0) {
            // A spawn copied together with its spawner belongs to the new spawner; copied without
            // it, the spawn stays with the old one.
            const uint32_t copiedSpawner = FindDuplicateOf(source->spawnerId);
            copy->SetSpawnerId(copiedSpawner != 0 ? copiedSpawner : source->spawnerId);
        }
    }
}

uint32_t CLeEntity::FindDuplicateOf(uint32_t elementId) const {
    // The copies follow the sources in order, counting only copyable sources.
    const int32_t copies = int32_t(newEntryCounts[1]);
    const int32_t sources = selectedElements.GetCount() - copies;
    int32_t k = 0;
    for (int32_t i = 0; i < sources && k < copies; ++i) {
        const CEnemy* source = SelectedElement(i);
        if (!HasPlainPreset(*source))
            continue;
        // Here k is the number of copyable sources already passed, which is the copy's offset. A
        // source without a plain preset is skipped before its id is compared, so asking for it
        // gives 0.
        if (source->elementId == elementId)
            return SelectedElement(sources + k)->elementId;
        ++k;
    }
    return 0;
}

void CLeEntity::TrimToNewEntries() {
    // The copies keep their order: moving the last entry into each hole at
    // the front would keep sources and drop copies.
    while (selectedSpawns.GetCount() > int32_t(newEntryCounts[0]))
        selectedSpawns.RemoveAt(0);
    while (selectedElements.GetCount() > int32_t(newEntryCounts[1]))
        selectedElements.RemoveAt(0);
    changed = 1;
    refresh = 1;
    // Cleared last, because both loops above read the counts. From here on FindDuplicateOf returns
    // 0 until the next duplicate.
    newEntryCounts[0] = 0;
    newEntryCounts[1] = 0;
}
