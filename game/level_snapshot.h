#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class ByteReader;
class CEnSpawner;
class CLevelstate;
class CSensor;
struct ElementRecord;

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

    // Pending elements: elements are made from the level file's element
    // records only when they are due. Non-hostile ones at the first spawning
    // pass, hostile ones once a living unit comes within the level's spawn
    // proximity, and those of a spawner only when it releases them. The
    // passes run in record order and read no clock, so every machine of a
    // lockstep game makes the same elements in the same frames.

    // Reads one element record; its stored property values become the
    // record's own property list when its preset is known (rawPropertyBlock,
    // when given, then receives the stored block; else it is emptied). In the
    // level editor the element is made at once and the record dropped;
    // otherwise the record is kept. False when the record ends early: then
    // nothing is kept or made.
    bool ReadElement(ByteReader& reader, const Vec3* origin, int32_t version, std::vector<uint8_t>* rawPropertyBlock);
    // Makes the record's element (with an empty text when noText is set).
    // 1 when the record was used, also when it was used up without an
    // element (unknown preset, nothing built, element list full); 0 when it
    // was refused (no record, no level, already used, or its spawner's limit
    // reached).
    uint32_t SpawnElementFromRecord(ElementRecord* record, uint32_t noText);
    // The same for the first record with that element id; 0 when there is none.
    uint32_t SpawnRecordedElement(uint32_t elementId, uint32_t noText);
    // One spawning pass over the records not yet used that no spawner owns.
    void SpawnPendingElements();
    // The level's logic of one frame: every sensor's signal is reset, then
    // every sensor evaluated, in list order; then one spawning pass.
    void UpdateLogic();

    CLevelstate* owner;      // the level state that made it; not owned
    NX_CPtrArray sensors{4}; // owned CSensor, in file order
    NX_CPtrArray records{16};  // owned ElementRecord, in file order
};
