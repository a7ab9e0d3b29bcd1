// The level snapshot's pending elements: element records read from the level
// file, and the elements made from them when they are due.

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "files/level_records.h"
#include "files/nearest_unit.h"
#include "game/edit_mode.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"

namespace {

constexpr int32_t kWallCategory = 1;
// Where the editor looks, in order, for a preset to show an element whose
// preset is a wall's (walls are no elements): the first of these categories
// that has a preset which is no mutation.
constexpr int32_t kWallReplacementCategories[] = {0, 2, 3, 4, 5, 6};

// A record without spawner is used once; a spawner's one up to the spawner's
// limit (0: without limit).
bool HasReachedItsLimit(const ElementRecord& record, const CEnSpawner* spawner) {
    if (!spawner)
        return record.spawnCount != 0;
    return spawner->loops != 0 && int64_t(record.spawnCount) >= spawner->loops;
}

// The stored values that the preset's type knows, as a property list:
// {index, value} for every property index of the preset's holder whose id has
// a value, ended by index -1. Values are copied whole: a number lies in the
// first four bytes. Empty when the preset has no holder to name the indices.
std::vector<PropertyText> OwnPropertyTexts(const CPreset& preset, std::span<const uint8_t> block, int32_t version) {
    const int32_t maxId = MaxPropertyId(preset.elementType);
    if (!preset.holder || maxId == kNoPropertyIds)
        return {};
    std::vector<PropertyIdEntry> table(size_t(maxId) + 1);
    ConvertPropertyList(preset.elementType, block, version, 0, std::span<PropertyIdEntry>(table));
    std::vector<PropertyText> texts;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        const int32_t id = preset.holder->GetPropertyId(index);
        if (id == -1)
            break;
        if (id < 0 || id > maxId || !table[size_t(id)].present)
            continue;
        PropertyText text = {index, {}};
        std::memcpy(text.value, table[size_t(id)].value, sizeof text.value);
        texts.push_back(text);
    }
    texts.push_back(PropertyText{-1, {}});
    return texts;
}

}  // namespace

bool CLevelSnapshot::ReadElement(ByteReader& reader, const Vec3* origin, int32_t version,
                                 std::vector<uint8_t>* rawPropertyBlock) {
    if (rawPropertyBlock)
        rawPropertyBlock->clear();
    auto record = std::make_unique<ElementRecord>();
    std::vector<uint8_t> block;
    if (!ReadElementRecord(reader, version, origin, *record, &block))
        return false;
    BoundPlace(record->position.x, record->position.y);
    BoundAngle(record->angle);
    CPreset* preset = owner && !block.empty() ? owner->FindPresetById(int32_t(record->presetId)) : nullptr;
    if (preset) {
        if (rawPropertyBlock)
            *rawPropertyBlock = block;
        record->propertyTexts = OwnPropertyTexts(*preset, block, version);
    }
    const int32_t order = elementOrder++;
    if (g_EditMode) {
        const int32_t before = owner ? owner->elements.GetCount() : 0;
        SpawnElementFromRecord(record.get(), 0);
        // An element the editor cannot show yet (its class is still to come,
        // its preset is gone, the list is full) is saved back as it was read.
        if (owner && owner->elements.GetCount() == before)
            keptElements.push_back(KeptElementRecord{std::move(*record), std::move(block), order, version});
        return true;
    }
    if (records.Add(record.get()))
        record.release();
    return true;
}

uint32_t CLevelSnapshot::SpawnElementFromRecord(ElementRecord* record, uint32_t noText, CEnemy** made) {
    if (made)
        *made = nullptr;
    if (!record || !owner)
        return 0;
    CEnSpawner* spawner = owner->FindSpawnerById(record->spawnerId);
    if (HasReachedItsLimit(*record, spawner))
        return 0;
    CPreset* preset = owner->FindPresetById(int32_t(record->presetId));
    if (!preset) {
        ++record->spawnCount;
        return 1;
    }
    CPreset* built = preset;
    if (g_EditMode && GetElementCategory(preset->elementType) == kWallCategory) {
        for (const int32_t category : kWallReplacementCategories) {
            if (CPreset* replacement = owner->FindPresetByCategory(category)) {
                built = replacement;
                break;
            }
        }
    }

    std::string text = noText ? std::string() : std::string(record->text, strnlen(record->text, sizeof record->text));
    CEnemy* element = CreateElement(built->elementType, record->elementId, record->position, nullptr,
                                    std::move(text), spawner ? uint32_t(spawner->silent) : 0, 0);
    if (!element) {
        ++record->spawnCount;
        return 1;
    }
    element->SetRotation(record->angle);
    if (record->inputId > 0)
        element->SetInputId(record->inputId);
    if (element->elementType == built->elementType) {
        element->ApplyPreset(built);
        // The stored values are by the property indices of the record's own
        // preset's type; a stand-in preset's class has other ones.
        if (built == preset && !record->propertyTexts.empty()) {
            // A record's values are logged when first made into an element,
            // not at each spawn of it.
            char owner[96] = {};
            if (!record->valuesLogged)
                std::snprintf(owner, sizeof owner, "element %u (preset \"%.*s\")", record->elementId,
                              int(strnlen(preset->name, kPresetNameSize)), preset->name);
            element->SetPropertiesFromTexts(std::span<const PropertyText>(record->propertyTexts),
                                            record->valuesLogged ? nullptr : owner);
            record->valuesLogged = 1;
        }
    }
    element->spawnerId = record->spawnerId;
    if (!owner->AddElement(element, 1)) {
        delete element;
        ++record->spawnCount;
        return 1;
    }
    // An element that survives a checkpoint restore must not be made again
    // by it, whenever the checkpoint was taken.
    if (element->GetSpawnerId(1) == 0 && !(element->flags & kEnemyFlagRespawnsAtCheckpoint))
        record->checkpointCount = 1;
    if (element->elementType == kElementSpawner)
        ApplySpawnerRecords(dynamic_cast<CEnSpawner*>(element));
    if (g_EditMode)
        element->presetId = record->presetId;
    ++record->spawnCount;
    if (made)
        *made = element;
    return 1;
}

uint32_t CLevelSnapshot::SpawnRecordedElement(uint32_t elementId, uint32_t noText, CEnemy** made) {
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        ElementRecord* record = records.Get<ElementRecord>(i);
        if (record->elementId == elementId)
            return SpawnElementFromRecord(record, noText, made);
    }
    if (made)
        *made = nullptr;
    return 0;
}

bool CLevelSnapshot::ConsiderPendingRecord(int32_t index, float proximity, bool hasUnits) {
    if (index >= records.GetCount())
        return false;
    ElementRecord* record = records.Get<ElementRecord>(index);
    if (record->spawnCount != 0 || record->spawnerId != 0)
        return false;
    if (record->hostile == -1) {
        const CPreset* preset = owner->FindPresetById(int32_t(record->presetId));
        record->hostile = preset && IsHostileType(preset->elementType) ? 1 : 0;
    }
    // Proximity 0 (levels before it was stored) means no limit, once the
    // level has a unit at all, living or not.
    bool due = (proximity == 0.0f && hasUnits) || !record->hostile;
    if (!due) {
        float distance = 0.0f;
        due = FindNearestUnit(&record->position, &distance, true) && distance <= proximity;
    }
    return due && SpawnElementFromRecord(record, 0) != 0;
}

void CLevelSnapshot::SpawnPendingElements() {
    if (!owner)
        return;
    const float proximity = owner->levelHeader.spawnProximity;
    const bool hasUnits = owner->units.GetCount() > 0;
    if (pendingIndex.NeedsFullPass(records, proximity, hasUnits)) {
        for (int32_t index : pendingIndex.Pending())
            ConsiderPendingRecord(index, proximity, hasUnits);
        pendingIndex.AfterFullPass(records, proximity);
        return;
    }
    const std::vector<int32_t>& candidates = pendingIndex.Candidates();
    int32_t used = 0;
    for (int32_t index : candidates) {
        const int32_t units = owner->units.GetCount();
        if (!ConsiderPendingRecord(index, proximity, hasUnits))
            continue;
        ++used;
        // A unit that came with the new element may reach any later record:
        // those are taken as a pass over all of them takes them.
        if (owner->units.GetCount() != units) {
            for (int32_t later : pendingIndex.Pending())
                if (later > index)
                    used += ConsiderPendingRecord(later, proximity, hasUnits) ? 1 : 0;
            break;
        }
    }
    pendingIndex.AfterCandidatePass(records, used);
}

void CLevelSnapshot::UpdateLogic() {
    const int32_t count = sensors.GetCount();
    for (int32_t i = 0; i < count; ++i)
        sensors.Get<CSensor>(i)->ResetSignal();
    // List order decides what a circuit that feeds back into itself reads,
    // so every peer pulls in the same order.
    for (int32_t i = 0; i < count; ++i)
        sensors.Get<CSensor>(i)->GetSignal(kTickLogic);
    SpawnPendingElements();
}
