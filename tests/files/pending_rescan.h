#pragma once
// The spawning pass as a plain rescan of every record, each pass: the
// reference that the level's own pass, which visits only the records that
// can spawn, must match spawn for spawn and in the same order.

#include "elements/element_types.h"
#include "elements/preset.h"
#include "files/level_records.h"
#include "files/nearest_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"

inline void SpawnPendingElementsByRescan(CLevelSnapshot& snapshot) {
    CLevelstate* owner = snapshot.owner;
    if (!owner)
        return;
    const float proximity = owner->levelHeader.spawnProximity;
    const bool hasUnits = owner->units.GetCount() > 0;
    for (int32_t i = 0; i < snapshot.records.GetCount(); ++i) {
        ElementRecord* record = snapshot.records.Get<ElementRecord>(i);
        if (record->spawnCount != 0 || record->spawnerId != 0)
            continue;
        if (record->hostile == -1) {
            const CPreset* preset = owner->FindPresetById(int32_t(record->presetId));
            record->hostile = preset && IsHostileType(preset->elementType) ? 1 : 0;
        }
        bool due = (proximity == 0.0f && hasUnits) || !record->hostile;
        if (!due) {
            float distance = 0.0f;
            due = FindNearestUnit(&record->position, &distance, true) && distance <= proximity;
        }
        if (due)
            snapshot.SpawnElementFromRecord(record, 0);
    }
}
