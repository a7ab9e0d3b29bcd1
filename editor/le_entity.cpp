#include "editor/le_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "editor/editor_command.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_sensor.h"
#include "editor/le_gui_build.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/music_trigger.h"
#include "elements/preset.h"
#include "elements/property_kinds.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "elements/transform_target.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "menus/menu_trace.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/level_records.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "script/game/script_engine.h"

namespace {

// The panel's message page: limits and refused names open it as the dialog.
constexpr int32_t kEntityMessagePage = 23;
constexpr float kEntityBoxColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
constexpr float kEntitySpawnerOutline[4] = {0.1f, 0.85f, 0.2f, 0.75f};
constexpr float kEntitySpawnLink[4] = {0.0f, 1.0f, 0.5f, 0.5f};
constexpr float kEntityHeadingColour[4] = {0.325f, 0.75f, 0.975f, 1.0f};
constexpr float kEntityOrderStart[4] = {0.2f, 0.3f, 0.8f, 0.7f};
constexpr float kEntityOrderWidthFactor = 0.00625f;
constexpr float kEntityOrderWidthMin = 2.0f;
constexpr float kEntityOrderWidthMax = 10.0f;
constexpr float kEntityOrderColourWalk = 1.7f;
constexpr uint32_t kLastTeamChoice = 8;  // the team list: "Any" (0) and teams 1 to 8
constexpr float kEntityOutlineFactor = -0.0025f;
constexpr float kEntityHalfPi = 1.5707964f;

constexpr int32_t kEntityMusicStopTicks = 120;
constexpr int32_t kEntityMusicStopTransition = 3;
constexpr int32_t kEntityMusicOffTicks = 60;
constexpr int32_t kEntityMusicOffTransition = 2;

// Element types that turn by themselves.
constexpr uint32_t kEntityTurningTypes[] = {kElementText, kElementFogGenerator, kElementEnemy, kElementLed,
                                           kElementBall};

constexpr int32_t kEntityActionHeading = 126;
constexpr int32_t kEntityActionSpawn = 127;

// A saved selection id: {1, slot} for a player spawn, {0, element id}.
struct EntitySavedId {
    uint32_t isSpawn;
    uint32_t id;
};

// Every record holds at least one word: a count above the bytes left / 4 is a damaged file.
constexpr size_t kEntityMinimumRecordBytes = 4;

bool EntityCountFits(uint32_t count, const ByteReader& reader) {
    return size_t(count) <= reader.GetRemaining() / kEntityMinimumRecordBytes;
}

int32_t IndexIn(const NX_CPtrArray& list, const void* object) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == object)
            return i;
    return -1;
}

// Removes object from the list, keeping the order; 1 when it was there.
uint32_t RemoveKeepingOrder(NX_CPtrArray& list, const void* object) {
    const int32_t at = IndexIn(list, object);
    if (at < 0)
        return 0;
    list.RemoveAt(at);
    return 1;
}

IconBounds ElementIcon(CEnemy& element) {
    IconBounds icon;
    icon.position = element.graphic->position;
    icon.width = 2.0f * element.GetSize();
    icon.height = 2.0f * element.GetRadius();
    icon.halfExtent = element.GetSize();
    return icon;
}

float SpawnHalfExtent(const CKeltoUnit& unit) { return unit.body->scale.x * 0.5f; }

IconBounds SpawnIcon(const CKeltoUnit& unit) {
    IconBounds icon;
    icon.position = unit.body->position;
    icon.halfExtent = SpawnHalfExtent(unit);
    icon.width = 2.0f * icon.halfExtent;
    icon.height = icon.width;
    return icon;
}

std::string ElementScriptName(const CEnemy& element) { return element.scriptName; }

void RenameElement(CEnemy& element, const std::string& name) {
    NX_CScriptEngine* engine = element.scriptEngine;
    if (!engine && g_Game)
        engine = g_Game->scriptEngine;
    element.Rename(engine, name);
}

bool SameText(const std::string& a, const char* b) { return a == b; }

CPreset* PresetOf(const CEnemy& element) {
    return g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetById(int32_t(element.presetId)) : nullptr;
}

void DrawOutline(const Vec3& centre, float halfWidth, float halfHeight, float width, const float colour[4]) {
    if (!g_ShapeBatch)
        return;
    g_ShapeBatch->AddRectOutline({centre.x - halfWidth, centre.y + halfHeight, 0.0f},
                                 {centre.x + halfWidth, centre.y - halfHeight, 0.0f}, width, colour);
}

void RgbaArray(const Rgba& colour, float out[4]) {
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

// A mutation preset is one whose values went their own way from its base.
bool IsMutationPreset(const CPreset* preset) { return preset && preset->IsMutation(); }

// A mutation preset goes with its last user: no element or wall holds it,
// and it is neither the placement preset nor open in the preset editor.
void RemoveMutationIfUnused(CLevelEditor& editor, CPreset* preset) {
    if (!IsMutationPreset(preset))
        return;
    if (preset == editor.placementPreset || preset == editor.openPresets[0] || preset == editor.openPresets[1])
        return;
    for (int32_t i = 0; i < editor.elements.GetCount(); ++i)
        if (int32_t(editor.elements.Get<CEnemy>(i)->presetId) == preset->id)
            return;
    if (editor.levelGeometry)
        for (int32_t i = 0; i < editor.levelGeometry->hulls.GetCount(); ++i)
            if (int32_t(editor.levelGeometry->hulls.Get<CHull>(i)->presetId) == preset->id)
                return;
    editor.RemovePreset(preset);
}

}  // namespace

CLeEntity::CLeEntity(CLevelEditor* editor) : CLeTool(editor) {
    kindId = uint32_t(kEditorToolEntity);
    std::snprintf(name, sizeof name, "%s", "Entities");
    if (owner && owner->panel)
        if (CMenuPanel* list = owner->panel->Panel(kSlotSpawnOrderPanel))
            list->Hide();
    changed = 1;
    capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle;
}

CLeEntity::~CLeEntity() {
    selectedElements.FreeData();
    selectedSpawns.FreeData();
    FreeSpawnerFilter();
    spawnerFilter.FreeData();
    spawnArray.clear();
}

void CLeEntity::FreeSpawnerFilter() {
    for (int32_t i = 0; i < spawnerFilter.GetCount(); ++i)
        std::free(spawnerFilter.GetAt(i));
    spawnerFilter.RemoveAll();
}

// ---- Selection --------------------------------------------------------

bool CLeEntity::IsElementSelected(const CEnemy* element) const { return IndexIn(selectedElements, element) >= 0; }
bool CLeEntity::IsSpawnSelected(const CKeltoUnit* unit) const { return IndexIn(selectedSpawns, unit) >= 0; }

int32_t CLeEntity::GetCount() {
    if (subMode == kEntitySubModeSpawnOrder)
        return spawnCount + 1;
    return selectedSpawns.GetCount() + selectedElements.GetCount();
}

void CLeEntity::ClearSelection() {
    selectedElements.RemoveAll();
    selectedSpawns.RemoveAll();
    changed = 1;
}

uint32_t CLeEntity::IsSelectionEditable() {
    if (subMode == kEntitySubModeLocked)
        return 0;
    if (subMode == kEntitySubModeSpawnOrder)
        return 1;
    return GetCount() > 0 ? 1 : 0;
}

void CLeEntity::Deactivate(uint32_t mode) { SetSubMode(mode, 1, 0); }

void CLeEntity::SetSubMode(uint32_t mode, uint32_t withRefresh, uint32_t keepSelection) {
    if (subMode == kEntitySubModeSpawnOrder && mode != kEntitySubModeSpawnOrder && spawnOrderSpawner) {
        // Leaving the order: it becomes the element list's, and the spawner stands selected alone.
        CEnemy* spawner = spawnOrderSpawner;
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
    gesture = kGestureNone;
    if (mode == kToolSubModeNormal)
        SetBottomBar(kBarNormal);
    else if (mode == kEntitySubModeInput || mode == kEntitySubModeSpawner)
        SetBottomBar(kBarNone);
    if (mode == kToolSubModeTransform)
        moved = 0;
}

uint32_t CLeEntity::ToggleCreateMode() {
    if (subMode != kToolSubModeCreate)
        SetSubMode(kToolSubModeCreate, 0, 0);
    else
        SetSubMode(kToolSubModeNormal, 0, 1);
    return subMode;
}

void CLeEntity::ToggleTransformMode() {
    if (subMode != kToolSubModeTransform) {
        CLeTool::ToggleTransformMode();
        SetSubMode(kToolSubModeTransform, 0, 1);
    } else {
        SetSubMode(kToolSubModeNormal, 0, 1);
    }
}

void CLeEntity::SetCurrentObject(int32_t id) {
    if (!owner)
        return;
    if (CPreset* preset = owner->FindPresetById(id)) {
        owner->placementPreset = preset;
        owner->placementPresetId = id;
    }
}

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

void CLeEntity::DeselectByPreset(int32_t presetId) {
    for (int32_t i = selectedElements.GetCount() - 1; i >= 0; --i)
        if (int32_t(SelectedElement(i)->presetId) == presetId)
            selectedElements.RemoveAtUnordered(i);
    changed = 1;
}

void CLeEntity::ReapplyPreset(CPreset* preset) {
    if (!owner || !preset)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (int32_t(element->presetId) == preset->id)
            element->ApplyPreset(preset);
    }
}

int32_t CLeEntity::CountSelectedSpawners() const {
    int32_t count = 0;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const CEnemy* element = SelectedElement(i);
        if (element->elementType == kElementSpawner && element->IsVisible(0))
            ++count;
    }
    return count;
}

void CLeEntity::SaveSelectionIds() {
    FreeSavedIds();
    const auto save = [this](uint32_t isSpawn, uint32_t id) {
        auto* record = static_cast<EntitySavedId*>(std::malloc(sizeof(EntitySavedId)));
        if (!record)
            return;
        *record = EntitySavedId{isSpawn, id};
        if (!savedIds.Add(record))
            std::free(record);
    };
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        save(1, uint32_t(SelectedSpawn(i)->slot));
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        save(0, SelectedElement(i)->elementId);
    savedSpawnerId = spawnOrderSpawner ? spawnOrderSpawner->elementId : 0;
    savedSubMode = subMode;
}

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
    return owner->categoryFilter == kEditorToolEntity ||
           (owner->categoryFilter == kEditorToolAll && owner->filterParameter != 0);
}

bool CLeEntity::OthersPickable() const { return owner && owner->categoryFilter == kEditorToolAll; }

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

bool CLeEntity::ElementHit(CEnemy& element, const Vec3& point) const {
    return PointInShape(ElementIcon(element), point, (element.flags & kEnemyFlagConstructed) ? 1 : 0) != 0;
}

bool CLeEntity::SpawnHit(const CKeltoUnit& unit, const Vec3& point) const {
    return PointInShape(SpawnIcon(unit), point, 1) != 0;
}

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
    bool passed = !remembered;
    CKeltoUnit* firstSpawnHit = nullptr;
    CEnemy* firstElementHit = nullptr;
    bool done = false;
    for (int32_t pass = 0; pass < 2 && !done; ++pass) {
        bool spawnAdded = false;
        const bool skipAll = pass == 1 && rememberedSpawn;
        const bool skipSpawns = skipAll || (pass == 0 && rememberedElement);
        if (!skipSpawns) {
            const int32_t n = units.GetCount();
            for (int32_t k = 0; k < n && !done; ++k) {
                CKeltoUnit* unit = units.Get<CKeltoUnit>(select ? k : n - 1 - k);
                if (!IsSpawnPickable(*unit) || !SpawnHit(*unit, point))
                    continue;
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
        if (skipAll || spawnAdded || done)
            continue;
        const int32_t n = elements.GetCount();
        for (int32_t k = 0; k < n && !done; ++k) {
            CEnemy* element = elements.Get<CEnemy>(select ? k : n - 1 - k);
            if (!IsElementPickable(*element) || !ElementHit(*element, point))
                continue;
            if (!firstElementHit)
                firstElementHit = element;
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
    if (any) {
        changed = 1;
        refresh = 1;
    }
}

void* CLeEntity::FindObjectNear(const Vec3& point, uint32_t mode) {
    if (!owner)
        return nullptr;
    // Mode 1 with a selection: only what comes after the last selected object counts.
    int32_t spawnFrom = 0, elementFrom = 0;
    if (mode == 1 && GetCount() > 0) {
        if (selectedElements.GetCount() > 0) {
            spawnFrom = owner->units.GetCount();
            for (int32_t i = 0; i < owner->elements.GetCount(); ++i)
                if (IsElementSelected(owner->elements.Get<CEnemy>(i)))
                    elementFrom = i + 1;
        } else {
            for (int32_t i = 0; i < owner->units.GetCount(); ++i)
                if (IsSpawnSelected(owner->units.Get<CKeltoUnit>(i)))
                    spawnFrom = i + 1;
        }
    }
    intptr_t count = 0;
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

// ---- Update and commands ------------------------------------------------

uint32_t CLeEntity::UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) {
    CLeTool::UpdateSelection(blocked, isActive, mayClick);
    active = isActive;
    // Read every frame, so that a blocked frame leaves no jump in the pointer's motion.
    const ToolInput input = ReadToolInput();
    if (!blocked && owner) {
        HandlePointer(blocked, mayClick, input);
        const uint32_t event = owner->mouseState;
        if (subMode == kToolSubModeCreate) {
            if (event == kPointerLeftPressed && active)
                Create();
        } else if (subMode == kEntitySubModeInput) {
            if (GetCount() == 0) {
                SetSubMode(kToolSubModeNormal, 1, 1);
                // The panel's input dialog closes here once its page exists.
            } else if (event == kPointerLeftClick) {
                AssignInput();
            }
        } else if (subMode == kEntitySubModeSpawner) {
            if (GetCount() == 0)
                SetSubMode(kToolSubModeNormal, 1, 1);
            else if (event == kPointerLeftClick)
                AssignSpawner();
        }
    }
    if (subMode == kEntitySubModeSpawnOrder) {
        if (!spawnOrderSpawner || spawnCount == 0)
            SetSubMode(kToolSubModeNormal, 1, 1);
        else
            DrawSpawnOrder();
    }
    StopMusicPreview();
    return refresh;
}

void CLeEntity::StopMusicPreview() {
    if (!g_SoundManager || g_SoundManager->GetCurrentSong() == 0 || !g_SoundManager->IsMusicSettled())
        return;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (SelectedElement(i)->elementType == kElementMusic)
            return;
    g_SoundManager->PlayMusic(0, kEntityMusicStopTransition, kEntityMusicStopTicks, 0);
}

void CLeEntity::PlayMusicPreview() {
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        const auto* trigger = dynamic_cast<const CEnMusic*>(SelectedElement(i));
        if (!trigger || trigger->elementType != kElementMusic)
            continue;
        if (g_SoundManager)
            g_SoundManager->PlayMusic(trigger->song, trigger->transition, trigger->ticks, 1);
        return;
    }
}

void CLeEntity::ConsumeCommands() {
    if (!owner)
        return;
    for (int32_t c = 0; c < owner->commands.GetCount(); ++c) {
        const EditorCommand command = *owner->commands.Get<EditorCommand>(c);
        switch (command.code) {
        case 3: SnapSelectionToGrid(); break;
        case 5:
            if (command.word2 == 0)
                ApplyPresetToSelection(int32_t(command.word1));
            break;
        case 10:
            if (command.word1 != 0)
                refresh = 1;
            break;
        case 21:
        case 87: refresh = 1; break;
        case 23:
            // An element has one input: slot 0, "Activation".
            if (GetCount() > 0 && command.word2 == 0 && command.word1 == 0) {
                inputSlot = command.word1;
                SetSubMode(kEntitySubModeInput, 0, 1);
            }
            break;
        case 24:
        case 27:
        case 100: SetSubMode(kToolSubModeNormal, 0, 1); break;
        case 25: {
            const int32_t count = selectedElements.GetCount();
            for (int32_t i = 0; i < count; ++i)
                SelectedElement(i)->SetInputId(0);
            if (GetCount() > 0)
                PushUndoStep(kUndoRemoveInput);
            SetSubMode(kToolSubModeNormal, 0, 1);
            break;
        }
        case 26:
            if (GetCount() > 0)
                SetSubMode(kEntitySubModeSpawner, 0, 1);
            break;
        case 28: {
            for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
                SelectedElement(i)->SetSpawnerId(0);
            if (GetCount() > 0)
                PushUndoStep(kUndoRemoveSpawner);
            SetSubMode(kToolSubModeNormal, 0, 1);
            break;
        }
        case 47:
            if (command.word1 == 0)
                Rename();
            break;
        case 76: EnterSpawnOrder(command.word2); break;
        case 77:
            // Only the six sorts the "Auto" list offers; another key would still regroup the selection.
            if (subMode == kEntitySubModeSpawnOrder && command.word1 <= kSpawnSortReverse)
                SortSpawnOrder(command.word1);
            break;
        case 78:
            // 1 is "Move Up", 0 "Move Down".
            if (subMode == kEntitySubModeSpawnOrder && command.word1 <= 1)
                MoveSpawns(command.word1);
            break;
        case 79:
            showArrows = showArrows ? 0 : 1;
            refresh = 1;
            break;
        case 80: {
            const CInput* keys = GetInput();
            ClickSpawnEntry(command.word1, keys && keys->keys[kEditorKeyLeftShift] ? 1 : 0,
                            keys && keys->keys[kEditorKeyLeftAlt] ? 1 : 0);
            break;
        }
        case 81: SetSubMode(kToolSubModeNormal, 0, 0); break;
        case 83:
            PlayMusicPreview();
            refresh = 1;
            break;
        case 84:
            if (g_SoundManager)
                g_SoundManager->PlayMusic(0, kEntityMusicOffTransition, kEntityMusicOffTicks, 0);
            refresh = 1;
            break;
        case 86:
            if (command.word2 == 1)
                SetSelectionProperty(int32_t(command.word1), command.word3);
            break;
        case 99: SetSubMode(kEntitySubModeLocked, 0, 1); break;
        case 106:
        case 107:
            if (CEnemy* element = SelectElementById(command.word1)) {
                owner->cameraTarget.x = element->graphic->position.x;
                owner->cameraTarget.y = element->graphic->position.y;
            }
            break;
        case 110:
            if (CKeltoUnit* unit = SelectSpawnBySlot(int32_t(command.word1))) {
                owner->cameraTarget.x = unit->body->position.x;
                owner->cameraTarget.y = unit->body->position.y;
            }
            break;
        case 118:
            // "Any" and teams 1 to 8 are what the list offers.
            if (selectedSpawns.GetCount() > 0 && command.word1 <= kLastTeamChoice) {
                for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
                    SelectedSpawn(i)->SetColorIndex(int32_t(command.word1));
                PushUndoStep(kUndoSetTeam);
                refresh = 1;
            }
            break;
        default: break;
        }
    }
}

// ---- Create, rotate, delete ---------------------------------------------

void CLeEntity::ShowMessage(const char* text) {
    std::snprintf(message, sizeof message, "%s", text);
    LogMessagef("Editor: %s", text);
    if (owner && owner->panel)
        owner->panel->ShowMessage(kEntityMessagePage, text);
}

void CLeEntity::ShowLimitMessage(const char* presetName) {
    char text[128];
    std::snprintf(text, sizeof text, "New %s would exceed the maximum limit.", presetName);
    ShowMessage(text);
}

void CLeEntity::Create() {
    if (!owner || !owner->placementPreset)
        return;
    CPreset* preset = owner->placementPreset;
    Vec3 position;
    owner->SnapToGrid(&position, &owner->cursorWorld, 0, 1);
    position.z = 0.0f;
    if (preset->elementType == kElementPlayerSpawn) {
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
        const double grid = double(element->angle) / step;
        const double nearest = std::round(grid);
        double target;
        if (std::fabs(grid - nearest) * step <= double(kSnapAngleTolerance))
            target = angle > 0.0f ? nearest + 1.0 : nearest - 1.0;
        else
            target = angle > 0.0f ? std::floor(grid) + 1.0 : std::ceil(grid) - 1.0;
        element->SetRotation(float(target * step));
    }
    moved = 1;
    return 1;
}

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
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
        CKeltoUnit* unit = SelectedSpawn(i);
        if (RemoveKeepingOrder(owner->units, unit))
            delete unit;
    }
    selectedSpawns.RemoveAll();
    if (owner->units.GetCount() > 0 && !owner->FindUnitByPlayer(0))
        owner->units.Get<CKeltoUnit>(0)->SetPlayerId(0);
    // Mutation presets are looked at once every element has gone, so that one
    // still used by a survivor stays.
    std::vector<CPreset*> mutations;
    for (int32_t i = owner->elements.GetCount() - 1; i >= 0; --i) {
        CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (!IsElementSelected(element) || !element->IsVisible(0))
            continue;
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
    if (owner->units.GetCount() + selectedSpawns.GetCount() > kMaxEditorUnits)
        return 0;
    return owner->elements.GetCount() + selectedElements.GetCount() < kMaxElements + 1 ? 1 : 0;
}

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
    newEntryCounts[0] = 0;
    newEntryCounts[1] = 0;
}

// ---- Records ----------------------------------------------------------------

void CLeEntity::AddRemap(uint32_t kind, uint32_t oldId, uint32_t newId) {
    AppendRemapRecord(owner, kind, 0, oldId, newId);
}

uint32_t CLeEntity::FindRemap(uint32_t kind, uint32_t oldId, uint32_t* found) const {
    const uint32_t* record = FindRemapRecord(owner, kind, 0, oldId);
    *found = record ? 1 : 0;
    return record ? record[3] : 0;
}

void CLeEntity::WriteReferencedRecords(ByteWriter& writer) {
    std::vector<CPreset*> used;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CPreset* preset = PresetOf(*SelectedElement(i));
        if (preset && !preset->IsMutation() && std::find(used.begin(), used.end(), preset) == used.end())
            used.push_back(preset);
    }
    writer.WriteU32(uint32_t(used.size()));
    for (const CPreset* preset : used)
        preset->Write(writer);
}

int32_t CLeEntity::ReadReferencedRecords(ByteReader& reader, uint32_t version) {
    if (!owner)
        return kPastePresetConflict;
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        return kToolReadDamaged;
    if (owner->presets.GetCount() + int64_t(count) > kMaxPresets)
        return kPastePresetLimit;
    if (!EntityCountFits(count, reader))
        return kToolReadDamaged;
    if (!owner->pastedPresets)
        owner->pastedPresets = new NX_CPtrArray(16);
    int32_t answer = kToolReadOk;
    for (uint32_t n = 0; n < count; ++n) {
        CPreset* preset = CPreset::Read(reader, int32_t(version));
        if (!preset)
            return kToolReadDamaged;
        if (CPreset* same = owner->FindPresetByName(preset->name)) {
            if (answer == kToolReadOk && (same->elementType != preset->elementType || preset->IsMutation()))
                answer = kPastePresetConflict;
        } else {
            if (owner->FindPresetById(preset->id)) {
                const int32_t newId = owner->NewPresetId();
                AddRemap(kRemapPreset, uint32_t(preset->id), uint32_t(newId));
                preset->id = newId;
            }
            if (!owner->AddPreset(preset, 1) && answer == kToolReadOk)
                answer = kPastePresetLimit;
        }
        // The editor frees the read presets that did not join the level.
        if (!owner->pastedPresets->Add(preset))
            delete preset;
    }
    return answer;
}

void CLeEntity::WriteSelection(ByteWriter& writer) {
    const Vec3 origin = owner ? Vec3{-owner->cursorWorld.x, -owner->cursorWorld.y, 0.0f} : Vec3{};
    writer.WriteU32(uint32_t(selectedSpawns.GetCount()));
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        WritePlayerRecord(writer, *SelectedSpawn(i), &origin);
    std::vector<CEnemy*> written;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (HasPlainPreset(*SelectedElement(i)))
            written.push_back(SelectedElement(i));
    writer.WriteU32(uint32_t(written.size()));
    for (CEnemy* element : written)
        WriteElementRecord(writer, *element, &origin);
}

int32_t CLeEntity::ReadSelection(ByteReader& reader, uint32_t version) {
    if (!owner || !owner->levelSnapshot)
        return kPastePresetConflict;
    const Vec3 origin{owner->cursorWorld.x, owner->cursorWorld.y, 0.0f};
    uint32_t spawns = 0;
    if (!reader.ReadU32(spawns))
        return kToolReadDamaged;
    if (owner->units.GetCount() + int64_t(spawns) > kMaxEditorUnits) {
        owner->pasteLimitType = kElementPlayerSpawn;
        return kPasteSpawnLimit;
    }
    if (!EntityCountFits(spawns, reader))
        return kToolReadDamaged;
    for (uint32_t n = 0; n < spawns; ++n) {
        const int32_t before = owner->units.GetCount();
        if (!owner->levelSnapshot->ReadPlayerRecord(reader, &origin, int32_t(version)))
            return kToolReadDamaged;
        if (owner->units.GetCount() == before)
            continue;
        CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(owner->units.GetCount() - 1);
        for (int32_t i = 0; i < before; ++i) {
            if (owner->units.Get<CKeltoUnit>(i)->slot != unit->slot)
                continue;
            unit->slot = owner->NewUnitSlot();
            unit->name = FormatPlayerSpawnName(unit->slot);
            break;
        }
        selectedSpawns.Add(unit);
    }
    uint32_t elements = 0;
    if (!reader.ReadU32(elements))
        return kToolReadDamaged;
    if (owner->elements.GetCount() + int64_t(elements) > kMaxElements) {
        owner->pasteLimitType = kElementNoType;
        return kPasteElementLimit;
    }
    if (!EntityCountFits(elements, reader))
        return kToolReadDamaged;
    for (uint32_t n = 0; n < elements; ++n) {
        // The record is read whole before anything is made: a record that
        // fails leaves nothing behind in the level.
        ElementRecord record;
        std::vector<uint8_t> block;
        if (!ReadElementRecord(reader, int32_t(version), &origin, record, &block))
            return kToolReadDamaged;
        uint32_t found = 0;
        const uint32_t remapped = FindRemap(kRemapPreset, record.presetId, &found);
        const int32_t presetId = int32_t(found ? remapped : record.presetId);
        const CPreset* read = nullptr;
        if (owner->pastedPresets)
            for (int32_t i = 0; i < owner->pastedPresets->GetCount() && !read; ++i)
                if (owner->pastedPresets->Get<CPreset>(i)->id == presetId)
                    read = owner->pastedPresets->Get<CPreset>(i);
        CPreset* preset = read ? owner->FindPresetByName(read->name) : nullptr;
        if (!preset)
            return kPastePresetConflict;
        if (owner->elements.GetCount() >= kMaxElements) {
            owner->pasteLimitType = preset->elementType;
            return kPasteElementLimit;
        }
        const uint32_t newId = owner->NextElementId();
        CEnemy* element = CreateElement(preset->elementType, newId, record.position, nullptr, std::string(), 0, 0);
        if (!element)
            continue;
        AddRemap(kRemapElement, record.elementId, newId);
        element->SetInputId(record.inputId);
        element->ApplyPreset(preset);
        element->presetId = uint32_t(preset->id);
        if (!block.empty() && preset->holder) {
            const int32_t maxId = MaxPropertyId(preset->elementType);
            if (maxId != kNoPropertyIds) {
                std::vector<PropertyIdEntry> table(size_t(maxId) + 1);
                ConvertPropertyList(preset->elementType, std::span<const uint8_t>(block), int32_t(version), 0,
                                    std::span<PropertyIdEntry>(table));
                element->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
            }
        }
        element->SetRotation(record.angle);
        // The old id: Validate maps it to the spawner's copy or clears it.
        element->spawnerId = record.spawnerId;
        owner->AddElement(element, 0);
        selectedElements.Add(element);
    }
    changed = 1;
    refresh = 1;
    return kToolReadOk;
}

int32_t CLeEntity::Validate() {
    if (!owner)
        return kToolReadOk;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        if (const uint32_t input = element->GetInputId(); input != 0) {
            uint32_t found = 0;
            const uint32_t newId = FindRemap(kRemapSensor, input, &found);
            if (found) {
                CSensor* sensor = owner->levelSnapshot ? owner->levelSnapshot->FindSensor(int32_t(newId)) : nullptr;
                if (!sensor)
                    return kToolUnresolvedLink;
                element->SetInputSensor(sensor);
            } else {
                element->SetInputId(0);
            }
        }
        if (const uint32_t spawner = element->spawnerId; spawner != 0) {
            uint32_t found = 0;
            const uint32_t newId = FindRemap(kRemapElement, spawner, &found);
            if (found) {
                if (!owner->FindSpawnerById(newId))
                    return kToolUnresolvedLink;
                element->SetSpawnerId(newId);
            } else {
                element->SetSpawnerId(0);
            }
        }
    }
    return kToolReadOk;
}

// ---- Input and spawner assignment -------------------------------------------

void CLeEntity::AssignInput() {
    if (!owner || !owner->levelSnapshot)
        return;
    const NX_CPtrArray& sensors = owner->levelSnapshot->sensors;
    for (int32_t s = 0; s < sensors.GetCount(); ++s) {
        CSensor* sensor = sensors.Get<CSensor>(s);
        if (!sensor->HitTest(owner->cursorWorld))
            continue;
        for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
            SelectedElement(i)->SetInputSensor(sensor);
        // The panel's input dialog closes here once its page exists.
        SetSubMode(kToolSubModeNormal, 1, 1);
        PushUndoStep(kUndoSetInput);
        return;
    }
}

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
        if (element != &spawner && element->spawnerId == spawner.elementId)
            out.push_back(element);
    }
}

void CLeEntity::EndSpawnOrder() {
    spawnArray.clear();
    spawnOrderSpawner = nullptr;
    spawnCount = 0;
    if (owner && owner->panel)
        if (CMenuPanel* list = owner->panel->Panel(kSlotSpawnOrderPanel))
            list->Hide();
}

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
    if (spawnCount == 0)
        return;
    spawnOrderRebuild = 1;
    subMode = kEntitySubModeSpawnOrder;
    if (spawnerId == 0)
        ClearSelection();
    refresh = 1;
    gesture = kGestureNone;
}

void CLeEntity::ApplySpawnOrder() {
    if (!owner || !spawnOrderSpawner)
        return;
    NX_CPtrArray& list = owner->elements;
    for (int32_t i = 0; i < list.GetCount();) {
        const CEnemy* element = list.Get<CEnemy>(i);
        if (element != spawnOrderSpawner && element->spawnerId == spawnOrderSpawner->elementId)
            list.RemoveAt(i);
        else
            ++i;
    }
    for (CEnemy* spawn : spawnArray)
        list.Add(spawn);
}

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
        const size_t end = std::min(spawnArray.size(), first + size_t(selectedCount));
        for (size_t i = end; i > first; --i)
            chosen.push_back(spawnArray[i - 1]);
        for (size_t i = end; i < spawnArray.size(); ++i)
            rest.push_back(spawnArray[i]);
        if (!wasEmpty) {
            selectedElements.RemoveAll();
            for (CEnemy* spawn : chosen)
                selectedElements.Add(spawn);
        }
    } else if (key == kSpawnSortRandom) {
        std::vector<CEnemy*> drawn;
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
        auto* id = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
        if (!id)
            continue;
        *id = element->elementId;
        if (!spawnerFilter.Add(id))
            std::free(id);
    }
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
        if (!IsHostileType(element->elementType))
            element->SetVisibility(shown);
    }
    for (int32_t i = 0; i < owner->units.GetCount(); ++i)
        owner->units.Get<CKeltoUnit>(i)->body->visible = shown;
}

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
        if (element->spawnerId != 0 && owner->FindSpawnerById(element->spawnerId))
            return;
    }
    ToggleSpawnerView();
}

void CLeEntity::SetEnemyFilter(uint32_t on) {
    if (!owner)
        return;
    if (on) {
        if (owner->enemyFilter)
            ToggleSpawnerView();
        ToggleSpawnerView();
    } else if (owner->enemyFilter) {
        ToggleSpawnerView();
    }
}

void CLeEntity::LeaveSpawnOrderView() {
    SetSubMode(kToolSubModeNormal, 1, 1);
    if (owner && owner->enemyFilter)
        ToggleSpawnerView();
}

// ---- Rename and properties -------------------------------------------------------

void CLeEntity::Rename() {
    refresh = 1;
    if (!owner || nameText[0] == 0 || GetCount() == 0)
        return;
    const std::string text(nameText, strnlen(nameText, sizeof nameText));
    if (IsReservedScriptName(text) == 0) {
        ShowMessage("This name is reserved and can not be used.");
        return;
    }
    if (GetCount() == 1) {
        const std::string current =
            selectedSpawns.GetCount() == 1 ? SelectedSpawn(0)->name : ElementScriptName(*SelectedElement(0));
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
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        any = any || SelectedSpawn(i)->name != before[at++];
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        any = any || ElementScriptName(*SelectedElement(i)) != before[at++];
    if (any)
        PushUndoStep(kUndoSetScriptName);
}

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
    g_PropertyDescriptor.Clear();
    return differs;
}

void CLeEntity::SetSelectionProperty(int32_t index, uint32_t valueWord) {
    if (!propertySource || selectedElements.GetCount() == 0)
        return;
    refresh = 1;
    // An index the source does not describe would leave the last descriptor standing.
    if (propertySource->DescribeProperty(index, 1, kPropertyTextSize) != kPropertyApplies)
        return;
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
    float number = float(valueWord);
    if (!text && described.kind == kPropertyNumber) {
        char* end = nullptr;
        const double parsed = std::strtod(spawnerText, &end);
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
        mutation->holder->BeginChange(kChangeNoGroup);
        if (text)
            mutation->holder->SetProperty(index, spawnerText, kPropertyTextSize);
        else
            mutation->holder->SetProperty(index, &number, int32_t(sizeof number));
        mutation->holder->EndChange();
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i)
            if (CEnemy* user = owner->elements.Get<CEnemy>(i); int32_t(user->presetId) == mutation->id)
                user->ApplyPreset(mutation);
        PushUndoStep(kUndoSetParameter);
        return;
    }
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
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
    for (CEnemy* element : selection)
        owner->ApplyPresetToElement(element, preset);
    PushUndoStep(kUndoChangePreset);
    changed = 1;
    refresh = 1;
}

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
    input.rebuildOrder = &spawnOrderRebuild;
    input.showArrows = showArrows;
    input.selectionShape = GetSpawnSelectionShape();
    input.canSort = CanSortSpawns();
    CPresetableElement* source = panel->ShowEntityMenu(input);
    // Recorded sessions read from the trace what a click selected.
    const int64_t counts = int64_t(selectedElements.GetCount()) << 32 | uint32_t(selectedSpawns.GetCount());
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

void CLeEntity::ListSelectionCategory(CMenuPanel* panel, int32_t category) {
    if (!panel || category == kCategoryWalls || category == 2 || category == 5)
        return;
    const auto heading = [panel](int32_t shown) {
        const std::string text = GetCategoryName(shown);
        CMenuItem* item = AddEditorItem(panel, {text.c_str(), kItemButton, kEntityActionHeading, shown, 0, 0, 0, 0, 0, 0});
        if (item) {
            item->desc.style = panel->desc.style;
            item->desc.style.ownStyle = 1;
            std::memcpy(item->desc.style.textColour, kEntityHeadingColour, sizeof kEntityHeadingColour);
        }
    };
    const auto inCategory = [category](const CEnemy& element) {
        return category < 0 || GetElementCategory(element.elementType) == category;
    };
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
            AddEditorItem(panel, {text, kItemButton, kEntityActionSpawn, unit->slot, 1, category, 0, 0, 0, 0});
        }
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        const CPreset* preset = PresetOf(*element);
        if (!inCategory(*element) || !preset)
            continue;
        const bool mutation = preset->IsMutation();
        std::snprintf(text, sizeof text, mutation ? "%s* %s at %.2f X / %.2f Y" : "%s %s at %.2f X / %.2f Y",
                      mutation ? preset->baseName : preset->name, element->scriptName.c_str(),
                      double(element->graphic->position.x), double(element->graphic->position.y));
        AddEditorItem(panel,
                      {text, kItemButton, kEntityActionSpawn, int32_t(element->elementId), 0, category, 0, 0, 0, 0});
    }
}

// ---- Drawing --------------------------------------------------------------------

void CLeEntity::PerFrame() {
    if (!owner || subMode == kToolSubModeCreate || owner->HasOpenPreset())
        return;
    DrawBox();
    DrawSelection();
}

void CLeEntity::DrawSelection() {
    if (!g_ShapeBatch || !owner)
        return;
    const float outline = owner->cameraHeight * kEntityOutlineFactor;
    const float lineWidth = GetEditorLineWidth(owner->cameraHeight);
    CLeTool* mixed = owner->tools[kEditorToolAll];
    if (mixed && mixed->subMode == kEntitySubModeSpawner)
        for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
            CEnemy* element = owner->elements.Get<CEnemy>(i);
            if (element->elementType == kElementSpawner && element->IsVisible(0))
                DrawOutline(element->graphic->position, element->GetSize(), element->GetRadius(), outline,
                            kEntitySpawnerOutline);
        }
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i) {
        const CKeltoUnit* unit = SelectedSpawn(i);
        const float half = SpawnHalfExtent(*unit);
        DrawOutline(unit->body->position, half, half, outline, kEntityBoxColour);
    }
    float highlight[4];
    RgbaArray(GetEditorHighlightColor(false), highlight);
    float link[4];
    RgbaArray(GetLinkColor(kSensorSpawn, false), link);
    drawnElements.clear();
    const auto drawn = [this](const CEnemy* element) {
        return std::find(drawnElements.begin(), drawnElements.end(), element) != drawnElements.end();
    };
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        const Vec3& at = element->graphic->position;
        DrawOutline(at, element->GetSize(), element->GetRadius(), outline, kEntityBoxColour);
        if (!element->IsVisible(0) || subMode == kEntitySubModeSpawnOrder)
            continue;
        if (element->GetInputId() != 0 && owner->levelSnapshot)
            if (const CSensor* sensor = owner->levelSnapshot->FindSensor(int32_t(element->GetInputId()));
                sensor && sensor->visible)
                g_ShapeBatch->AddLine(sensor->position, at, lineWidth, highlight);
        if (IsHostileType(element->elementType) && element->spawnerId != 0)
            if (CEnemy* spawner = owner->FindSpawnerById(element->spawnerId);
                spawner && spawner->IsVisible(0) && !drawn(spawner))
                g_ShapeBatch->AddLine(spawner->graphic->position, at, lineWidth, kEntitySpawnLink);
        if (element->elementType == kElementSpawner) {
            for (int32_t j = 0; j < owner->elements.GetCount(); ++j) {
                CEnemy* spawn = owner->elements.Get<CEnemy>(j);
                if (spawn != element && spawn->spawnerId == element->elementId && spawn->IsVisible(0) &&
                    !drawn(spawn))
                    g_ShapeBatch->AddLine(at, spawn->graphic->position, lineWidth, kEntitySpawnLink);
            }
            if (owner->levelSnapshot)
                for (int32_t s = 0; s < owner->levelSnapshot->sensors.GetCount(); ++s) {
                    const auto* tracker = dynamic_cast<const CSeSpawn*>(owner->levelSnapshot->sensors.Get<CSensor>(s));
                    if (tracker && tracker->visible && tracker->GetSpawnerId() == element->elementId)
                        g_ShapeBatch->AddLine(at, tracker->position, lineWidth, link);
                }
        }
        drawnElements.push_back(element);
    }
}

void CLeEntity::DrawSpawnOrder() {
    if (!showArrows || !spawnOrderSpawner || spawnArray.empty() || !g_ShapeBatch || !owner)
        return;
    const float width =
        std::clamp(-owner->cameraHeight * kEntityOrderWidthFactor, kEntityOrderWidthMin, kEntityOrderWidthMax);
    float colour[4] = {kEntityOrderStart[0], kEntityOrderStart[1], kEntityOrderStart[2], kEntityOrderStart[3]};
    const float step = kEntityOrderColourWalk / float(spawnArray.size());
    Vec3 from = spawnOrderSpawner->graphic->position;
    for (CEnemy* spawn : spawnArray) {
        const Vec3 to = spawn->graphic->position;
        g_ShapeBatch->AddLine(from, to, width, colour);
        from = to;
        // Red rises first, its excess going to green, then green's to blue.
        if (colour[0] < 1.0f) {
            colour[0] += step;
            if (colour[0] > 1.0f) {
                colour[1] += colour[0] - 1.0f;
                colour[0] = 1.0f;
            }
        } else if (colour[1] < 1.0f) {
            colour[1] += step;
            if (colour[1] > 1.0f) {
                colour[2] += colour[1] - 1.0f;
                colour[1] = 1.0f;
            }
        } else if (colour[2] < 1.0f) {
            colour[2] = std::min(1.0f, colour[2] + step);
        }
    }
}

// ---- The editor's preset swap and name lookup -------------------------------------

CLeEntity* EntityToolOf(const CLevelEditor* editor) {
    return editor ? dynamic_cast<CLeEntity*>(editor->tools[kEditorToolEntity]) : nullptr;
}

CPresetableElement* CLevelEditor::ApplyPresetToElement(CPresetableElement* target, CPreset* preset) {
    if (!target || !preset)
        return nullptr;
    CPreset* before = FindPresetById(int32_t(target->presetId));
    CPresetableElement* result = nullptr;
    auto* old = dynamic_cast<CEnemy*>(target);
    if (old && IsEntityType(old->elementType)) {
        CEnemy* made = CreateElement(preset->elementType, old->elementId, old->graphic->position, nullptr,
                                     std::string(), 0, 0);
        if (!made)
            return nullptr;
        made->ApplyPreset(preset);
        made->presetId = uint32_t(preset->id);
        old->CopyInputTo(*made);
        made->SetSpawnerId(old->spawnerId);
        if (!old->scriptName.empty())
            RenameElement(*made, old->scriptName);
        made->angle = old->angle;
        if (made->graphic)
            made->graphic->SetTransform(0.0f, 0.0f, kEntityHalfPi - old->angle);
        if (preset->elementType == old->elementType)
            made->ApplyPropertyList(*old, kPropertyListElement, 0);
        if (auto* entity = dynamic_cast<CLeEntity*>(tools[kEditorToolEntity]))
            entity->ReplaceSelectedElement(old, made);
        bool placed = false;
        for (int32_t i = 0; i < elements.GetCount() && !placed; ++i)
            if (elements.GetAt(i) == old) {
                elements.SetAt(i, made);
                placed = true;
            }
        if (!placed && !AddElement(made, 0)) {
            delete made;
            return nullptr;
        }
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
