#include "game/level_snapshot.h"

#include <algorithm>

#include "elements/enemy.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "files/level_records.h"
#include "game/edit_mode.h"
#include "game/levelstate.h"

CLevelSnapshot::CLevelSnapshot(CLevelstate* levelOwner) : owner(levelOwner) {}

CLevelSnapshot::~CLevelSnapshot() { Clear(); }

void CLevelSnapshot::AddSensor(CSensor* sensor) {
    if (!sensor)
        return;
    const bool indexed = indexedSensors == sensors.GetCount() && indexedDeletions == CSensor::GetDeletionCount();
    const int32_t place = sensors.GetCount();
    sensors.Add(sensor);
    if (!indexed || sensors.GetCount() != place + 1)
        return;
    // After every earlier sensor of the same id: the first in the list wins.
    const std::pair<int32_t, int32_t> entry = {sensor->id, place};
    sensorsById.insert(std::upper_bound(sensorsById.begin(), sensorsById.end(), entry), entry);
    indexedSensors = sensors.GetCount();
}

void CLevelSnapshot::IndexSensors() const {
    sensorsById.clear();
    for (int32_t i = 0; i < sensors.GetCount(); ++i)
        sensorsById.emplace_back(sensors.Get<CSensor>(i)->id, i);
    std::sort(sensorsById.begin(), sensorsById.end());
    indexedSensors = sensors.GetCount();
    indexedDeletions = CSensor::GetDeletionCount();
}

CSensor* CLevelSnapshot::FindSensor(int32_t id) const {
    if (id < 1)
        return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 || indexedSensors != sensors.GetCount() || indexedDeletions != CSensor::GetDeletionCount())
            IndexSensors();
        const auto entry = std::lower_bound(sensorsById.begin(), sensorsById.end(), std::pair<int32_t, int32_t>{id, 0});
        if (entry == sensorsById.end() || entry->first != id)
            return nullptr;
        // Sensors leave the list only to be deleted, which the deletion count
        // shows; a place that holds another sensor all the same means the
        // list was changed some other way.
        CSensor* sensor = sensors.Get<CSensor>(entry->second);
        if (sensor->id == id)
            return sensor;
    }
    return nullptr;
}

void CLevelSnapshot::SaveCheckpoint() {
    for (int32_t i = 0; i < sensors.GetCount(); ++i)
        sensors.Get<CSensor>(i)->SaveCheckpoint();
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        ElementRecord* record = records.Get<ElementRecord>(i);
        record->checkpointCount = record->spawnCount;
        record->stoodAtCheckpoint = 0;
    }
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i) {
        const CEnemy* element = owner->elements.Get<CEnemy>(i);
        if (element->dead || !(element->flags & kEnemyFlagRespawnsAtCheckpoint))
            continue;
        // A restart takes what a spawner has out; its record is the spawner's
        // to release again, or the spawner could never finish.
        if (const uint32_t spawnerId = element->GetSpawnerId(1)) {
            for (int32_t r = 0; r < records.GetCount(); ++r) {
                ElementRecord* record = records.Get<ElementRecord>(r);
                if (record->elementId == element->elementId && record->spawnerId == spawnerId &&
                    record->checkpointCount != 0) {
                    --record->checkpointCount;
                    break;
                }
            }
            continue;
        }
        for (int32_t r = 0; r < records.GetCount(); ++r) {
            ElementRecord* record = records.Get<ElementRecord>(r);
            if (record->elementId == element->elementId && record->spawnerId == 0 && record->spawnCount != 0) {
                record->stoodAtCheckpoint = 1;
                break;
            }
        }
    }
}

void CLevelSnapshot::RestoreCheckpoint() {
    for (int32_t i = 0; i < sensors.GetCount(); ++i)
        sensors.Get<CSensor>(i)->RestoreCheckpoint();
    // The restart has taken every element that carries the restart flag out
    // of the level: those that stood there at the checkpoint are made anew,
    // whatever became of them since; those made later are pending again.
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        ElementRecord* record = records.Get<ElementRecord>(i);
        record->spawnCount = record->stoodAtCheckpoint ? 0 : record->checkpointCount;
    }
    RecordsChanged();
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->elements.GetCount(); ++i)
        owner->elements.Get<CEnemy>(i)->RestoreCheckpoint();
}

void CLevelSnapshot::ApplySpawnerRecords(CEnSpawner* spawner) {
    // Id 0 means "no spawner" in a record, so a spawner without id owns none.
    if (!spawner || spawner->elementId == 0 || g_EditMode)
        return;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        const ElementRecord* record = records.Get<ElementRecord>(i);
        if (record->spawnerId != spawner->elementId)
            continue;
        if (record->spawnCount != 0)
            spawner->started = 1;
        spawner->AddSpawnEntry(record->elementId, record->spawnCount);
    }
}

void CLevelSnapshot::Clear() {
    for (int32_t i = 0; i < sensors.GetCount(); ++i)
        delete sensors.Get<CSensor>(i);
    sensors.RemoveAll();
    for (int32_t i = 0; i < records.GetCount(); ++i)
        delete records.Get<ElementRecord>(i);
    records.RemoveAll();
    RecordsChanged();
    playerStarts.clear();
    presetRecords.clear();
    keptElements.clear();
    elementOrder = 0;
}
