// The entity tool's selection: what it holds, what a click or a rectangle picks.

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
#include "editor/le_entity_shared.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/transform_target.h"
#include "game/kelto_unit.h"

using le_entity_shared::IndexIn;
using le_entity_shared::RemoveKeepingOrder;
using le_entity_shared::SpawnHalfExtent;

namespace {

// A saved selection id: {1, slot} for a player spawn, {0, element id}.
struct EntitySavedId {
    uint32_t isSpawn;
    uint32_t id;
};

// GetSize is taken as half the width and GetRadius as half the height: a size of 16 and a radius
// of 8 give a box of 32 by 16.
IconBounds ElementIcon(CEnemy& element) {
    IconBounds icon;
    icon.position = element.graphic->position;
    icon.width = 2.0f * element.GetSize();
    icon.height = 2.0f * element.GetRadius();
    icon.halfExtent = element.GetSize();
    return icon;
}

// Spawns have a square box, with both sides twice the half extent.
IconBounds SpawnIcon(const CKeltoUnit& unit) {
    IconBounds icon;
    icon.position = unit.body->position;
    icon.halfExtent = SpawnHalfExtent(unit);
    icon.width = 2.0f * icon.halfExtent;
    icon.height = icon.width;
    return icon;
}

}  // namespace

// ---- Selection --------------------------------------------------------

bool CLeEntity::IsElementSelected(const CEnemy* element) const { return IndexIn(selectedElements, element) >= 0; }
bool CLeEntity::IsSpawnSelected(const CKeltoUnit* unit) const { return IndexIn(selectedSpawns, unit) >= 0; }

// While a spawn order is edited the count comes from the order and not from the selection lists.
// The extra one means that even an empty order counts as 1.
int32_t CLeEntity::GetCount() {
    if (subMode == kEntitySubModeSpawnOrder)
        return spawnCount + 1;
    return selectedSpawns.GetCount() + selectedElements.GetCount();
}

// Sets changed but not refresh. Callers that need the refresh set it themselves.
void CLeEntity::ClearSelection() {
    selectedElements.RemoveAll();
    selectedSpawns.RemoveAll();
    changed = 1;
}

// The locked mode refuses whatever is selected, and the spawn order mode accepts without looking
// at the count. The other modes need at least one selected object.
uint32_t CLeEntity::IsSelectionEditable() {
    if (subMode == kEntitySubModeLocked)
        return 0;
    if (subMode == kEntitySubModeSpawnOrder)
        return 1;
    return GetCount() > 0 ? 1 : 0;
}

void CLeEntity::Deactivate(uint32_t mode) { SetSubMode(mode, 1, 0); }

// The mode switch that the toggles and Deactivate go through. The old mode is wound up before
// subMode changes, because ApplySpawnOrder and EndSpawnOrder belong to the mode being left.
void CLeEntity::SetSubMode(uint32_t mode, uint32_t withRefresh, uint32_t keepSelection) {
    if (subMode == kEntitySubModeSpawnOrder && mode != kEntitySubModeSpawnOrder && spawnOrderSpawner) {
        // Leaving the order: it becomes the element list's, and the spawner stands selected alone.
        CEnemy* spawner = spawnOrderSpawner;
        // The order is applied while its data still exists, and EndSpawnOrder comes last. The
        // spawner was copied to a local first so that it does not depend on the member. Forcing
        // keepSelection stops the clearing below from dropping the spawner just selected.
        ApplySpawnOrder();
        ClearSelection();
        selectedElements.Add(spawner);
        EndSpawnOrder();
        keepSelection = 1;
    }
    subMode = mode;
    if (!keepSelection)
        ClearSelection();
    if (withRefresh)
        refresh = 1;
    // A gesture begun in the old mode must not carry on in the new one.
    gesture = kGestureNone;
    // Modes not named here leave the bottom bar as it is.
    if (mode == kToolSubModeNormal)
        SetBottomBar(kBarNormal);
    else if (mode == kEntitySubModeInput || mode == kEntitySubModeSpawner)
        SetBottomBar(kBarNone);
    if (mode == kToolSubModeTransform)
        moved = 0;
}

// Entering create mode drops the selection, while leaving it keeps whatever is selected by then.
// The caller gets the mode now in force.
uint32_t CLeEntity::ToggleCreateMode() {
    if (subMode != kToolSubModeCreate)
        SetSubMode(kToolSubModeCreate, 0, 0);
    else
        SetSubMode(kToolSubModeNormal, 0, 1);
    return subMode;
}

// The base class's toggle runs only on the way in. The selection is kept both ways, since it is
// what the transform works on.
void CLeEntity::ToggleTransformMode() {
    if (subMode != kToolSubModeTransform) {
        CLeTool::ToggleTransformMode();
        SetSubMode(kToolSubModeTransform, 0, 1);
    } else {
        SetSubMode(kToolSubModeNormal, 0, 1);
    }
}

// An unknown id leaves the current placement preset alone. The pointer and the id change together
// so that they keep naming the same preset.
void CLeEntity::SetCurrentObject(int32_t id) {
    if (!owner)
        return;
    if (CPreset* preset = owner->FindPresetById(id)) {
        owner->placementPreset = preset;
        owner->placementPresetId = id;
    }
}

// Each target gets the address of the object's own position, not a copy, so the targets must not
// be used after their objects are gone. A target the list refuses has no other owner and is
// deleted at once.
void CLeEntity::CollectTransformTargets(NX_CPtrArray& list) {
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
        auto* target = new CTransformTarget(kTransformPosition, &SelectedSpawn(i)->body->position);
        if (!list.Add(target))
            delete target;
    }
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        auto* target = new CTransformTarget(kTransformPosition, &SelectedElement(i)->graphic->position);
        if (!list.Add(target))
            delete target;
    }
}

// The id is a slot for a spawn and an element id otherwise. An element is looked up through the
// owner, so call this while the level can still find it. A spawn is searched for in the selection
// itself.
void CLeEntity::RemoveObject(int32_t id, uint32_t isSpawn, uint32_t withRefresh) {
    if (!owner)
        return;
    if (isSpawn) {
        for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
            if (SelectedSpawn(i)->slot == id) {
                selectedSpawns.RemoveAt(i);
                break;
            }
    } else if (CEnemy* element = owner->FindElementById(uint32_t(id))) {
        RemoveKeepingOrder(selectedElements, element);
    }
    changed = 1;
    if (withRefresh)
        refresh = 1;
}

// Takes the same kind of id as RemoveObject. An object that is already selected is not added
// twice, and an unknown id adds nothing, yet changed is set in both cases.
void CLeEntity::AddObject(int32_t id, uint32_t isSpawn, uint32_t withRefresh) {
    if (!owner)
        return;
    if (isSpawn) {
        for (int32_t i = 0; i < owner->units.GetCount(); ++i) {
            CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(i);
            if (unit->slot == id && !IsSpawnSelected(unit)) {
                selectedSpawns.Add(unit);
                break;
            }
        }
    } else if (CEnemy* element = owner->FindElementById(uint32_t(id)); element && !IsElementSelected(element)) {
        selectedElements.Add(element);
    }
    changed = 1;
    if (withRefresh)
        refresh = 1;
}

// The old selection goes even when the id is not found, in which case the result is null and
// nothing is selected.
CEnemy* CLeEntity::SelectElementById(uint32_t id) {
    ClearSelection();
    refresh = 1;
    CEnemy* element = owner ? owner->FindElementById(id) : nullptr;
    if (element)
        selectedElements.Add(element);
    return element;
}

CKeltoUnit* CLeEntity::SelectSpawnBySlot(int32_t slot) {
    ClearSelection();
    refresh = 1;
    if (!owner)
        return nullptr;
    for (int32_t i = 0; i < owner->units.GetCount(); ++i) {
        CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(i);
        if (unit->slot == slot) {
            selectedSpawns.Add(unit);
            return unit;
        }
    }
    return nullptr;
}

// Call this whenever an element object is exchanged for another, so that the tool keeps no pointer
// to the old one. The selection, the spawn order, its spawner and the property source are each
// checked, as one element can be in several of them. The new element takes the old one's index, so
// the selection order holds.
void CLeEntity::ReplaceSelectedElement(CEnemy* before, CEnemy* after) {
    const int32_t at = IndexIn(selectedElements, before);
    if (at >= 0)
        selectedElements.SetAt(at, after);
    for (CEnemy*& spawn : spawnArray)
        if (spawn == before)
            spawn = after;
    if (spawnOrderSpawner == before)
        spawnOrderSpawner = after;
    if (propertySource == before)
        propertySource = after;
    changed = 1;
}

// Goes through the whole level, not just the selection, and matches by preset id.
void CLeEntity::ReapplyPreset(CPreset* preset) {
    if (!owner || !preset)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (int32_t(element->presetId) == preset->id)
            element->ApplyPreset(preset);
    }
}

// Hidden spawners are not counted, even while they are still in the selection.
int32_t CLeEntity::CountSelectedSpawners() const {
    int32_t count = 0;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const CEnemy* element = SelectedElement(i);
        if (element->elementType == kElementSpawner && element->IsVisible(0))
            ++count;
    }
    return count;
}

// Ids are kept in place of pointers because the objects may be rebuilt before RestoreSelectionIds
// looks them up again. Freeing the earlier set first keeps two saves from piling up.
void CLeEntity::SaveSelectionIds() {
    FreeSavedIds();
    const auto save = [this](uint32_t isSpawn, uint32_t id) {
        auto* record = static_cast<EntitySavedId*>(std::malloc(sizeof(EntitySavedId)));
        if (!record)
            return;
        *record = EntitySavedId{isSpawn, id};
        // The records come from malloc, so they must be released with free, not delete. Here that
        // happens only when the list did not take the record.
        if (!savedIds.Add(record))
            std::free(record);
    };
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        save(1, uint32_t(SelectedSpawn(i)->slot));
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        save(0, SelectedElement(i)->elementId);
    // An id of 0 stands for no spawner.
    savedSpawnerId = spawnOrderSpawner ? spawnOrderSpawner->elementId : 0;
    savedSubMode = subMode;
}

// The order and the selection are dropped first, without applying the order, since their pointers
// may belong to objects from before the reload. Saved ids that no longer match anything are
// skipped, so the restored selection can be smaller than the saved one.
void CLeEntity::RestoreSelectionIds() {
    EndSpawnOrder();
    ClearSelection();
    if (owner) {
        for (int32_t i = 0; i < savedIds.GetCount(); ++i) {
            const auto* record = static_cast<const EntitySavedId*>(savedIds.GetAt(i));
            if (record->isSpawn) {
                for (int32_t u = 0; u < owner->units.GetCount(); ++u) {
                    CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(u);
                    if (unit->slot == int32_t(record->id) && !IsSpawnSelected(unit)) {
                        selectedSpawns.Add(unit);
                        break;
                    }
                }
            } else if (CEnemy* element = owner->FindElementById(record->id); element && !IsElementSelected(element)) {
                selectedElements.Add(element);
            }
        }
    }
    CLeTool::RestoreSelectionIds();
    // The panel's rows act on the reloaded element until the menu is built again.
    propertySource = FindPropertySource();
    changed = 1;
    refresh = 1;
}

// The index moves on only when nothing was removed, because a removal shifts the next element into
// the current place. With A and B hidden in A, B, C, index 0 is tested three times, and C stays.
void CLeEntity::DropHiddenFromSelection() {
    for (int32_t i = 0; i < selectedElements.GetCount();) {
        if (!SelectedElement(i)->IsVisible(0)) {
            selectedElements.RemoveAt(i);
            changed = 1;
        } else {
            ++i;
        }
    }
}

// ---- Picking ----------------------------------------------------------

bool CLeEntity::EnemiesPickable() const {
    if (!owner)
        return false;
    // Under the filter for all tools, enemies also need a nonzero filterParameter. Under the
    // entity tool's own filter they can be picked regardless of it.
    return owner->categoryFilter == kEditorToolEntity ||
           (owner->categoryFilter == kEditorToolAll && owner->filterParameter != 0);
}

bool CLeEntity::OthersPickable() const { return owner && owner->categoryFilter == kEditorToolAll; }

// Visibility comes first, then the mode, then the filter by category. Spawners are ruled out while
// a spawn order is edited, so an order cannot take in a spawner by picking.
bool CLeEntity::IsElementPickable(const CEnemy& element) const {
    if (!element.IsVisible(0))
        return false;
    if (subMode == kEntitySubModeSpawnOrder && element.elementType == kElementSpawner)
        return false;
    return GetElementCategory(element.elementType) == kCategoryEnemies ? EnemiesPickable() : OthersPickable();
}

bool CLeEntity::IsSpawnPickable(const CKeltoUnit& unit) const {
    return OthersPickable() && unit.body->visible && subMode != kEntitySubModeSpawnOrder;
}

// Purely a test of shape: it does not ask about visibility or filter, so picking code asks
// IsElementPickable first.
bool CLeEntity::ElementHit(CEnemy& element, const Vec3& point) const {
    return PointInShape(ElementIcon(element), point, (element.flags & kEnemyFlagConstructed) ? 1 : 0) != 0;
}

bool CLeEntity::SpawnHit(const CKeltoUnit& unit, const Vec3& point) const {
    return PointInShape(SpawnIcon(unit), point, 1) != 0;
}

// Changes one object per click. With replace, repeated clicks step through objects lying on top of
// each other: if elements A, B and C are all hit and B was the only one selected, the scan passes
// A, meets B and selects C. The next click finds nothing after C in the first pass and takes a
// spawn under the point, or else A, in the second.
void CLeEntity::SelectByClick(uint32_t select, uint32_t replace, const Vec3& point) {
    if (!owner)
        return;
    const NX_CPtrArray& units = owner->units;
    const NX_CPtrArray& elements = owner->elements;
    // The one object selected before a plain click: the scan counts from the one after it.
    CKeltoUnit* rememberedSpawn = nullptr;
    CEnemy* rememberedElement = nullptr;
    const bool takesPart = owner->categoryFilter == kEditorToolEntity || owner->categoryFilter == kEditorToolAll;
    if (replace) {
        if (GetCount() == 1 && takesPart) {
            if (selectedSpawns.GetCount() == 1)
                rememberedSpawn = SelectedSpawn(0);
            else
                rememberedElement = SelectedElement(0);
        }
        ClearSelection();
        refresh = 1;
    }
    const bool remembered = rememberedSpawn || rememberedElement;
    // With nothing remembered there is nothing to get past, so the first suitable hit is taken at
    // once.
    bool passed = !remembered;
    CKeltoUnit* firstSpawnHit = nullptr;
    CEnemy* firstElementHit = nullptr;
    bool done = false;
    for (int32_t pass = 0; pass < 2 && !done; ++pass) {
        bool spawnAdded = false;
        // After a remembered spawn, the first pass already covers the later spawns and all
        // elements, so the second has nothing to do and the wrap is left to the end. After a
        // remembered element, the first pass looks only at elements, and the second starts over
        // with the spawns.
        const bool skipAll = pass == 1 && rememberedSpawn;
        const bool skipSpawns = skipAll || (pass == 0 && rememberedElement);
        if (!skipSpawns) {
            const int32_t n = units.GetCount();
            for (int32_t k = 0; k < n && !done; ++k) {
                // Selecting goes from the front of the list and deselecting from the back, so of
                // several selected units under the point the last in the list is dropped first.
                CKeltoUnit* unit = units.Get<CKeltoUnit>(select ? k : n - 1 - k);
                if (!IsSpawnPickable(*unit) || !SpawnHit(*unit, point))
                    continue;
                // Noted even before the remembered object has been reached, since the wrap at the
                // end needs the earliest hit.
                if (!firstSpawnHit)
                    firstSpawnHit = unit;
                if (unit == rememberedSpawn) {
                    passed = true;
                    continue;
                }
                if (!passed)
                    continue;
                const bool isSelected = IsSpawnSelected(unit);
                if (!select && isSelected) {
                    RemoveKeepingOrder(selectedSpawns, unit);
                    done = true;
                } else if (select && !isSelected) {
                    selectedSpawns.Add(unit);
                    spawnAdded = true;
                    done = true;
                }
            }
        }
        // A spawn that was just picked or dropped uses up the click, so the elements below are not
        // looked at.
        if (skipAll || spawnAdded || done)
            continue;
        const int32_t n = elements.GetCount();
        for (int32_t k = 0; k < n && !done; ++k) {
            CEnemy* element = elements.Get<CEnemy>(select ? k : n - 1 - k);
            if (!IsElementPickable(*element) || !ElementHit(*element, point))
                continue;
            if (!firstElementHit)
                firstElementHit = element;
            // Meeting the remembered element only opens the way for those after it. It is not
            // chosen here, or the click could never move on.
            if (element == rememberedElement) {
                passed = true;
                continue;
            }
            if (!passed)
                continue;
            const bool isSelected = IsElementSelected(element);
            if (!select && isSelected) {
                RemoveKeepingOrder(selectedElements, element);
                done = true;
            } else if (select && !isSelected) {
                selectedElements.Add(element);
                done = true;
            }
        }
    }
    changed = 1;
    refresh = 1;
    // Only a click that replaced a single selected object can wrap. If that object is the only one
    // hit, it was noted as the first hit and is selected again. If it is not under the point at
    // all, the first hit there is taken.
    if (!remembered || GetCount() > 0)
        return;
    // Nothing after the remembered object: the click wraps round to the first hit.
    if (firstSpawnHit)
        selectedSpawns.Add(firstSpawnHit);
    else if (firstElementHit)
        selectedElements.Add(firstElementHit);
}

void CLeEntity::SelectByRectangle(uint32_t select, const Vec3& corner1, const Vec3& corner2) {
    if (!owner)
        return;
    // The icon test wants the top-left and bottom-right corners.
    Vec3 topLeft = corner1, bottomRight = corner2;
    OrderRectCorners(topLeft, bottomRight);
    // Only the position is filled in, so an object's own size plays no part in whether the
    // rectangle takes it.
    const auto inside = [&](const Vec3& position) {
        IconBounds icon;
        icon.position = position;
        return IsIconInRect(icon, topLeft, bottomRight, 1) != 0;
    };
    uint32_t any = 0;
    if (select) {
        for (int32_t i = 0; i < owner->units.GetCount(); ++i) {
            CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(i);
            if (IsSpawnPickable(*unit) && inside(unit->body->position) && !IsSpawnSelected(unit)) {
                selectedSpawns.Add(unit);
                any = 1;
            }
        }
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
            CEnemy* element = owner->elements.Get<CEnemy>(i);
            if (IsElementPickable(*element) && inside(element->graphic->position) && !IsElementSelected(element)) {
                selectedElements.Add(element);
                any = 1;
            }
        }
    } else {
        // Runs from the end because an unordered removal may fill the gap with the last entry.
        // Going down, that entry has been tested already: removing index 1 of 4 can only bring in
        // index 3.
        for (int32_t i = selectedSpawns.GetCount() - 1; i >= 0; --i) {
            CKeltoUnit* unit = SelectedSpawn(i);
            if (IsSpawnPickable(*unit) && inside(unit->body->position)) {
                selectedSpawns.RemoveAtUnordered(i);
                any = 1;
            }
        }
        if (owner->mouseState != kPointerLeftClick) {
            for (int32_t i = selectedElements.GetCount() - 1; i >= 0; --i) {
                CEnemy* element = SelectedElement(i);
                if (IsElementPickable(*element) && inside(element->graphic->position)) {
                    selectedElements.RemoveAtUnordered(i);
                    any = 1;
                }
            }
        }
    }
    // Unlike a click, a rectangle that altered nothing leaves both flags as they were.
    if (any) {
        changed = 1;
        refresh = 1;
    }
}

// The result is a number carried in a pointer and must never be dereferenced. Mode 1 gives 1 at
// the first hit or null, mode 2 counts the unselected hits, mode 3 the selected ones, and other
// modes all of them: three hits come back as the pointer value 3.
void* CLeEntity::FindObjectNear(const Vec3& point, uint32_t mode) {
    if (!owner)
        return nullptr;
    // Mode 1 with a selection: only what comes after the last selected object counts.
    int32_t spawnFrom = 0, elementFrom = 0;
    if (mode == 1 && GetCount() > 0) {
        if (selectedElements.GetCount() > 0) {
            // Elements are scanned after units, so once an element is selected all the units lie
            // before it and are skipped. With elements 2 and 6 selected, elementFrom ends as 7.
            spawnFrom = owner->units.GetCount();
            for (int32_t i = 0; i < owner->elements.GetCount(); ++i)
                if (IsElementSelected(owner->elements.Get<CEnemy>(i)))
                    elementFrom = i + 1;
        } else {
            // With only spawns selected, the scan starts after the last selected one and
            // elementFrom stays 0, so all elements count as coming later.
            for (int32_t i = 0; i < owner->units.GetCount(); ++i)
                if (IsSpawnSelected(owner->units.Get<CKeltoUnit>(i)))
                    spawnFrom = i + 1;
        }
    }
    intptr_t count = 0;
    // Mode 1 accepts a hit whatever its selection state, because the start indices have already
    // left out the earlier objects.
    const auto counts = [mode](bool isSelected) {
        return mode == 2 ? !isSelected : mode == 3 ? isSelected : true;
    };
    for (int32_t i = spawnFrom; i < owner->units.GetCount(); ++i) {
        CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(i);
        if (!SpawnHit(*unit, point) || !counts(IsSpawnSelected(unit)))
            continue;
        if (mode == 1)
            return reinterpret_cast<void*>(intptr_t(1));
        ++count;
    }
    for (int32_t i = elementFrom; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (!ElementHit(*element, point) || !counts(IsElementSelected(element)))
            continue;
        if (mode == 1)
            return reinterpret_cast<void*>(intptr_t(1));
        ++count;
    }
    return reinterpret_cast<void*>(count);
}

// Tells whether the cursor is over something already selected, with the same shape tests as a
// click. Unselected objects under the cursor do not count.
uint32_t CLeEntity::AnyOf() {
    if (!owner)
        return 0;
    const Vec3& cursor = owner->cursorWorld;
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        if (SpawnHit(*SelectedSpawn(i), cursor))
            return 1;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (ElementHit(*SelectedElement(i), cursor))
            return 1;
    return 0;
}
