#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"

class CEnSpawner;
class CLevelstate;
class CSensor;

// The level's file-and-logic object: the sensors and the element records of
// the loaded level, from which elements are made now or later by spawners,
// and the checkpoint copy of both. The level state makes one per load and
// deletes it when the level is cleared.
class CLevelSnapshot {
public:
    explicit CLevelSnapshot(CLevelstate* owner);
    // Clear.
    ~CLevelSnapshot();
    CLevelSnapshot(const CLevelSnapshot&) = delete;
    CLevelSnapshot& operator=(const CLevelSnapshot&) = delete;

    // Appends a non-null sensor; the level state's adder checks the limit.
    void AddSensor(CSensor* sensor);
    // The first sensor with that object id; null for ids below 1.
    CSensor* FindSensor(int32_t id) const;
    // The sensors' part of a running frame's logic step: every sensor is
    // reset, then each one's signal is pulled once, in list order.
    void UpdateSensors();
    // Every sensor saves its state and every record its spawn count.
    void SaveCheckpoint();
    // Every sensor and record returns to the checkpoint, then every element
    // of the owner's list; elements made after the checkpoint count as not
    // made again.
    void RestoreCheckpoint();
    // Outside the editor: hands the spawner, in list order, every record that
    // names it, and marks it started when one of them was already spawned.
    void ApplySpawnerRecords(CEnSpawner* spawner);
    // Deletes the sensors and the records.
    void Clear();

    CLevelstate* owner;      // the level state that made it; not owned
    NX_CPtrArray sensors{4}; // owned CSensor, in file order
    NX_CPtrArray records{16};  // owned ElementRecord, in file order
};
