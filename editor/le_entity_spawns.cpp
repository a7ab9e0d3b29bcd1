// Inputs, spawners, the spawn order and the spawner view of the entity tool.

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
#include "elements/spawner.h"
#include "engine/core/random.h"
#include "engine/gui/menu_panel.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"

using le_entity_shared::RemoveKeepingOrder;

// ---- Input and spawner assignment -------------------------------------------

void CLeEntity::AssignInput() {
    // The sensors come from the level snapshot, so without one there is nothing to click on.
    if (!owner || !owner->levelSnapshot)
        return;
    const NX_CPtrArray& sensors = owner->levelSnapshot->sensors;
    for (int32_t s = 0; s < sensors.GetCount(); ++s) {
        CSensor* sensor = sensors.Get<CSensor>(s);
        if (!sensor->HitTest(owner->cursorWorld))
            continue;
        // The first sensor under the cursor is given to every selected element and the search
        // ends, so overlapping sensors are settled by list order. A click that hits none leaves
        // the sub-mode on for another try.
        for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
            SelectedElement(i)->SetInputSensor(sensor);
        // The panel's input dialog closes here once its page exists.
        SetSubMode(kToolSubModeNormal, 1, 1);
        PushUndoStep(kUndoSetInput);
        return;
    }
}

// Links the selection to the spawner under the cursor. The link is the spawner's elementId stored
// in each hostile element, and CollectSpawns later finds a spawner's members by it. Selected
// elements of other types are left alone.
void CLeEntity::AssignSpawner() {
    if (!owner)
        return;
    for (int32_t e = 0; e < owner->elements.GetCount(); ++e) {
        CEnemy* spawner = owner->elements.Get<CEnemy>(e);
        if (spawner->elementType != kElementSpawner || !ElementHit(*spawner, owner->cursorWorld))
            continue;
        for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
            if (IsHostileType(SelectedElement(i)->elementType))
                SelectedElement(i)->SetSpawnerId(spawner->elementId);
        SetSubMode(kToolSubModeNormal, 1, 1);
        PushUndoStep(kUndoSetSpawner);
        return;
    }
}

// ---- Spawn order --------------------------------------------------------------

void CLeEntity::CollectSpawns(const CEnemy& spawner, std::vector<CEnemy*>& out) const {
    out.clear();
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        // Members come out in the order of the level's element list, which is what makes that
        // order the spawn order. The spawner itself is left out even if it carries its own id.
        if (element != &spawner && element->spawnerId == spawner.elementId)
            out.push_back(element);
    }
}

// Forgets the order being edited and hides its list. spawnArray only borrows pointers from the
// level, so clearing it deletes no element.
void CLeEntity::EndSpawnOrder() {
    spawnArray.clear();
    spawnOrderSpawner = nullptr;
    spawnCount = 0;
    if (owner)
        if (CMenuPanel* list = owner->panel->Panel(kSlotSpawnOrderPanel))
            list->Hide();
}

// Opens the spawn order of the spawner with this id, or of the first spawner in the selection when
// the id is 0. The previous order is dropped first, so a failed search leaves none behind.
void CLeEntity::EnterSpawnOrder(uint32_t spawnerId) {
    EndSpawnOrder();
    if (!owner)
        return;
    CEnemy* spawner = nullptr;
    if (spawnerId != 0) {
        spawner = owner->FindSpawnerById(spawnerId);
    } else {
        for (int32_t i = 0; i < selectedElements.GetCount() && !spawner; ++i)
            if (SelectedElement(i)->elementType == kElementSpawner)
                spawner = SelectedElement(i);
    }
    if (!spawner)
        return;
    spawnOrderSpawner = spawner;
    CollectSpawns(*spawner, spawnArray);
    spawnCount = int32_t(spawnArray.size());
    // A spawner without members has nothing to order, so the sub-mode stays as it is.
    if (spawnCount == 0)
        return;
    spawnOrderRebuild = 1;
    subMode = kEntitySubModeSpawnOrder;
    // Here the spawner was found through the selection. It is cleared because from now on the
    // selection marks spawns within the order, and SortSpawnOrder takes an empty one to mean all
    // of them.
    if (spawnerId == 0)
        ClearSelection();
    refresh = 1;
    gesture = kGestureNone;
}

// Writes the edited order back to the level by taking the spawner's members out of the element
// list and adding them at its end in spawnArray's order. spawnArray must hold all of them, since a
// member missing from it would not return to the list.
void CLeEntity::ApplySpawnOrder() {
    if (!owner || !spawnOrderSpawner)
        return;
    NX_CPtrArray& list = owner->elements;
    for (int32_t i = 0; i < list.GetCount();) {
        const CEnemy* element = list.Get<CEnemy>(i);
        // After a removal another entry stands at i, so the index advances only when nothing was
        // removed.
        if (element != spawnOrderSpawner && element->spawnerId == spawnOrderSpawner->elementId)
            list.RemoveAt(i);
        else
            ++i;
    }
    for (CEnemy* spawn : spawnArray)
        list.Add(spawn);
}

// Splits the order into the spawns before the first selected one, those to sort and the rest,
// arranges the middle part and joins the three again. With A to E and B and D selected, sorting by
// position or at random puts B and D next to each other after A, followed by C and E.
void CLeEntity::SortSpawnOrder(uint32_t key) {
    if (spawnCount == 0)
        return;
    const bool wasEmpty = selectedElements.GetCount() == 0;
    const auto isSelected = [&](const CEnemy* spawn) { return wasEmpty || IsElementSelected(spawn); };
    std::vector<CEnemy*> head, chosen, rest;
    size_t first = spawnArray.size();
    for (size_t i = 0; i < spawnArray.size(); ++i)
        if (isSelected(spawnArray[i])) {
            first = i;
            break;
        }
    for (size_t i = 0; i < spawnArray.size(); ++i) {
        CEnemy* spawn = spawnArray[i];
        if (i < first)
            head.push_back(spawn);
        else if (key != kSpawnSortReverse && isSelected(spawn))
            chosen.push_back(spawn);
        else if (key != kSpawnSortReverse)
            rest.push_back(spawn);
    }
    if (key == kSpawnSortReverse) {
        // The run as long as the selection, from the first selected spawn, turned round.
        int32_t selectedCount = 0;
        for (CEnemy* spawn : spawnArray)
            if (isSelected(spawn))
                ++selectedCount;
        // With A to E and B, C, D selected, first is 1 and end is 4, which gives A D C B E. min
        // keeps the run inside the array.
        const size_t end = std::min(spawnArray.size(), first + size_t(selectedCount));
        for (size_t i = end; i > first; --i)
            chosen.push_back(spawnArray[i - 1]);
        for (size_t i = end; i < spawnArray.size(); ++i)
            rest.push_back(spawnArray[i]);
        // The selection is refilled from the reversed run, so it follows the new order as well.
        if (!wasEmpty) {
            selectedElements.RemoveAll();
            for (CEnemy* spawn : chosen)
                selectedElements.Add(spawn);
        }
    } else if (key == kSpawnSortRandom) {
        std::vector<CEnemy*> drawn;
        // Each drawn spawn is taken out of chosen, so none comes twice and the loop ends after as
        // many draws as there were spawns.
        while (!chosen.empty()) {
            const int32_t at = RandomInt(int32_t(chosen.size()));
            drawn.push_back(chosen[size_t(at)]);
            chosen.erase(chosen.begin() + at);
        }
        chosen = std::move(drawn);
    } else {
        const auto misordered = [key](const CEnemy* a, const CEnemy* b) {
            const Vec3& p = a->graphic->position;
            const Vec3& q = b->graphic->position;
            switch (key) {
            case kSpawnSortXAscending: return p.x > q.x;
            case kSpawnSortXDescending: return p.x < q.x;
            case kSpawnSortYDescending: return p.y < q.y;
            case kSpawnSortYAscending: return p.y > q.y;
            default: return false;
            }
        };
        // Passes repeat until one makes no swap. The comparisons are strict, so spawns at equal
        // coordinates keep their order and cannot swap forever. Ascending X with 5, 2, 1 gives 2,
        // 1, 5, then 1, 2, 5, then a pass without a swap.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t i = 1; i < chosen.size(); ++i)
                if (misordered(chosen[i - 1], chosen[i])) {
                    std::swap(chosen[i - 1], chosen[i]);
                    swapped = true;
                }
        }
    }
    spawnArray = head;
    spawnArray.insert(spawnArray.end(), chosen.begin(), chosen.end());
    spawnArray.insert(spawnArray.end(), rest.begin(), rest.end());
    ApplySpawnOrder();
    spawnOrderRebuild = 1;
    refresh = 1;
    if (wasEmpty)
        selectedElements.RemoveAll();
    changed = 1;
    PushUndoStep(kUndoSortSpawns);
}

// Shifts the selected spawns by one place. The walk starts at the end they move towards, so a
// block stays together: with C and D selected, A B C D becomes A C B D and then A C D B. The other
// way round, one spawn would be carried along by several swaps.
void CLeEntity::MoveSpawns(uint32_t towardsFront) {
    const int32_t n = int32_t(spawnArray.size());
    bool moved = false;
    if (towardsFront) {
        for (int32_t i = 1; i < n; ++i)
            if (IsElementSelected(spawnArray[size_t(i)])) {
                std::swap(spawnArray[size_t(i)], spawnArray[size_t(i - 1)]);
                moved = true;
            }
    } else {
        for (int32_t i = n - 2; i >= 0; --i)
            if (IsElementSelected(spawnArray[size_t(i)])) {
                std::swap(spawnArray[size_t(i)], spawnArray[size_t(i + 1)]);
                moved = true;
            }
    }
    // Nothing selected to move leaves no step to undo.
    if (!moved)
        return;
    PushUndoStep(kUndoMoveSpawns);
    spawnOrderRebuild = 1;
    refresh = 1;
}

// Shift adds the entry to the selection and wins over alt, which removes it. A plain click selects
// this entry alone and drops selected player spawns too. An index past the end is ignored, as the
// list on the panel may be older than the array.
void CLeEntity::ClickSpawnEntry(uint32_t index, uint32_t shift, uint32_t alt) {
    if (int32_t(index) >= spawnCount || index >= spawnArray.size())
        return;
    CEnemy* spawn = spawnArray[index];
    if (shift) {
        if (!IsElementSelected(spawn))
            selectedElements.Add(spawn);
    } else if (alt) {
        RemoveKeepingOrder(selectedElements, spawn);
    } else {
        selectedElements.RemoveAll();
        selectedSpawns.RemoveAll();
        selectedElements.Add(spawn);
    }
    changed = 1;
    refresh = 1;
}

// Sums up where the selection lies in the order: 1 for a block at the end, 2 at the front, 3 in
// between. It gives 0 when nothing, everything or a block with gaps is selected. PropertyMenu
// hands the result to the panel.
uint32_t CLeEntity::GetSpawnSelectionShape() const {
    int32_t first = -1, last = -1, count = 0;
    for (size_t i = 0; i < spawnArray.size(); ++i) {
        if (!IsElementSelected(spawnArray[i]))
            continue;
        if (first < 0)
            first = int32_t(i);
        last = int32_t(i);
        ++count;
    }
    const int32_t n = int32_t(spawnArray.size());
    // A block has no gaps when its span equals its count. Entries 3 and 4 span 2 and count 2,
    // while 1 and 3 span 3 but count 2.
    if (count == 0 || last - first + 1 != count || count == n)
        return 0;
    if (last == n - 1)
        return 1;
    if (first == 0)
        return 2;
    return 3;
}

uint32_t CLeEntity::CanSortSpawns() const {
    int32_t count = 0;
    for (CEnemy* spawn : spawnArray)
        if (IsElementSelected(spawn))
            ++count;
    // An empty selection and a full one both stand for the whole order, so these are allowed
    // before the shape is asked, which would answer 0 for them.
    if (count == 0 || count == int32_t(spawnArray.size()))
        return 1;
    if (count == 1)
        return 0;
    return GetSpawnSelectionShape() != 0 ? 1 : 0;
}

// ---- Spawner view -------------------------------------------------------------

void CLeEntity::ShowSpawnerMembers(uint32_t mode) {
    if (!owner)
        return;
    FreeSpawnerFilter();
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const CEnemy* element = SelectedElement(i);
        if (element->elementType != kElementSpawner)
            continue;
        // Each id gets its own allocation because the filter stores pointers. The filter owns it
        // once Add succeeds, and otherwise it is freed here.
        auto* id = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
        if (!id)
            continue;
        *id = element->elementId;
        if (!spawnerFilter.Add(id))
            std::free(id);
    }
    // Without a selected spawner, modes 2 and 3 fall back to the view of the other modes, which
    // shows the enemies that belong to no spawner.
    const bool members = (mode == 2 || mode == 3) && spawnerFilter.GetCount() > 0;
    const auto inFilter = [this](uint32_t spawnerId) {
        for (int32_t i = 0; i < spawnerFilter.GetCount(); ++i)
            if (*static_cast<const uint32_t*>(spawnerFilter.GetAt(i)) == spawnerId)
                return true;
        return false;
    };
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (!IsHostileType(element->elementType))
            continue;
        // Hostile elements outside the enemy category, spawners among them if so classed, stay
        // visible in both views.
        if (GetElementCategory(element->elementType) != kCategoryEnemies) {
            element->SetVisibility(1);
            continue;
        }
        element->SetVisibility(members ? (inFilter(element->spawnerId) ? 1 : 0) : (element->spawnerId == 0 ? 1 : 0));
    }
}

void CLeEntity::ShowAllHostile() {
    if (owner)
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
            CEnemy* element = owner->elements.Get<CEnemy>(i);
            if (IsHostileType(element->elementType))
                element->SetVisibility(1);
        }
    FreeSpawnerFilter();
    refresh = 1;
}

// Switches between all hostile elements and the members of the selected spawners. Visibility is
// set first, because DropHiddenFromSelection then goes by it.
void CLeEntity::ToggleSpawnerView() {
    if (!owner)
        return;
    if (owner->enemyFilter)
        ShowAllHostile();
    else
        ShowSpawnerMembers(3);
    owner->enemyFilter = owner->enemyFilter ? 0 : 1;
    DropHiddenFromSelection();
}

void CLeEntity::SetSpawnerView(uint32_t mode) {
    if (!owner)
        return;
    // The running view is undone first, so mode 0 ends with everything hostile shown and another
    // mode starts afresh.
    if (owner->enemyFilter) {
        ShowAllHostile();
        owner->enemyFilter = 0;
    }
    if (mode != 0) {
        ShowSpawnerMembers(mode);
        owner->enemyFilter = 1;
    }
    DropHiddenFromSelection();
}

void CLeEntity::RefreshDisplay() {
    if (!owner)
        return;
    const uint32_t view2D = owner->viewFlag ? 0u : 1u;
    const uint32_t shown = view2D ? 0 : 1;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        // Hostile elements are skipped because the spawner view decides about them, and setting
        // them here would undo its filter.
        if (!IsHostileType(element->elementType))
            element->SetVisibility(shown);
    }
    for (int32_t i = 0; i < owner->units.GetCount(); ++i)
        owner->units.Get<CKeltoUnit>(i)->body->visible = shown;
}

// Brings the flag back in line with what is on screen: one hidden hostile element means the filter
// should be on. If the flag disagrees, a toggle sets both flag and visibility.
void CLeEntity::SyncEnemyFilter() {
    if (!owner)
        return;
    uint32_t hidden = 0;
    for (int32_t i = 0; i < owner->elements.GetCount() && !hidden; ++i) {
        const CEnemy* element = owner->elements.Get<CEnemy>(i);
        hidden = IsHostileType(element->elementType) && !element->IsVisible(0) ? 1 : 0;
    }
    if (hidden != owner->enemyFilter)
        ToggleSpawnerView();
}

void CLeEntity::DropUnusedEnemyFilter() {
    if (!owner || !owner->enemyFilter)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        const CEnemy* element = owner->elements.Get<CEnemy>(i);
        // One element whose spawner still exists is enough to keep the filter. A spawnerId that
        // finds no spawner does not count.
        if (element->spawnerId != 0 && owner->FindSpawnerById(element->spawnerId))
            return;
    }
    ToggleSpawnerView();
}

void CLeEntity::SetEnemyFilter(uint32_t on) {
    if (!owner)
        return;
    if (on) {
        // A filter that is already on is switched off and on again, so its members are gathered
        // anew from the current selection.
        if (owner->enemyFilter)
            ToggleSpawnerView();
        ToggleSpawnerView();
    } else if (owner->enemyFilter) {
        ToggleSpawnerView();
    }
}

void CLeEntity::LeaveSpawnOrderView() {
    SetSubMode(kToolSubModeNormal, 1, 1);
    // The toggle would switch the filter on if it were off, hence the test.
    if (owner && owner->enemyFilter)
        ToggleSpawnerView();
}
