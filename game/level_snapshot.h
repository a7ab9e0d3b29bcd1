#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "files/level_records.h"
#include "files/pending_record_index.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"

class ByteReader;
class ByteWriter;
class CDoor;
class CEnemy;
class CEnSpawner;
class CHull;
class CKeltoUnit;
class CLevelCollection;
class CLevelstate;
class CPreset;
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
    // reached). made, when given, receives the element added to the level,
    // null when none was.
    uint32_t SpawnElementFromRecord(ElementRecord* record, uint32_t noText, CEnemy** made = nullptr);
    // The same for the first record with that element id; 0 when there is none.
    uint32_t SpawnRecordedElement(uint32_t elementId, uint32_t noText, CEnemy** made = nullptr);
    // One spawning pass over the records not yet used that no spawner owns.
    // It visits only the records that can spawn in it, in record order.
    void SpawnPendingElements();
    // To be called when a used record may be pending again (its spawn count
    // set back), so the next pass considers it.
    void RecordsChanged() { pendingIndex.Invalidate(); }
    // The level's logic of one frame: every sensor's signal is reset, then
    // every sensor evaluated, in list order; then one spawning pass.
    void UpdateLogic();

    // Level files. ReadLevelFile reads the level named name (a full path with
    // byPath, only for the user's own sequences) from the current sequence's
    // files into the owner and answers a ResultCode: 61 loaded; 46 the
    // Workshop copy changed; 51 not playable (56 in a built-in sequence or a
    // multiplayer game); 52 a bad or missing name; 53 a newer file version;
    // 54 no readable file; 55 a script missing. With keepGeometry the file's
    // hulls and doors are read past. Temporary files are gone afterwards.
    int32_t ReadLevelFile(const std::string& name, uint32_t byPath, uint32_t keepGeometry);
    // Saves the owner's level under the name in the current sequence (with
    // byPath at the full path, with the level name in the header and no
    // editor view); a save by name gives the sequence entry it was loaded
    // from the new name. 1 when the file and the sequence were saved. A
    // level whose reading ended early is not saved over the file it was read
    // from (that would lose what the reading dropped) until
    // AcceptDroppedSections; under another name it is.
    uint32_t WriteLevelFile(const std::string& name, uint32_t byPath);
    // The author was warned of what the reading dropped and saves anyway.
    void AcceptDroppedSections() { readEndedEarly = 0; }
    // The whole level file in memory.
    void WriteLevelBytes(ByteWriter& writer, uint32_t byPath);
    // One record each at the reader's position; the origin, when given, is
    // added to its positions. False when the record ends early.
    bool ReadPreset(ByteReader& reader, int32_t version);
    bool ReadPlayerRecord(ByteReader& reader, const Vec3* origin, int32_t version);
    bool ReadHull(ByteReader& reader, const Vec3* origin, int32_t version, uint32_t skip);
    bool ReadSensor(ByteReader& reader, const Vec3* origin, int32_t version);
    bool ReadDoor(ByteReader& reader, uint32_t skip);
    // A place, size or angle of the file made finite and bounded as it
    // enters the level; each value changed is counted for the load's log line.
    void BoundPlace(float& x, float& y);
    void BoundSize(float& size);
    void BoundAngle(float& angle);
    // A hull without id takes the level's next one.
    void WriteHull(ByteWriter& writer, CHull& hull, const Vec3* origin);

    CLevelstate* owner;      // the level state that made it; not owned
    NX_CPtrArray sensors{4}; // owned CSensor, in file order
    NX_CPtrArray records{16};  // owned ElementRecord, in file order
    // Records of the level file kept until their objects' classes exist, so
    // that saving the level writes them back as they were read. order is the
    // record's place among its section's records, which a save keeps.
    struct KeptElementRecord {
        ElementRecord record;
        std::vector<uint8_t> propertyBlock;  // as stored
        int32_t order;
        int32_t version;                     // of the file it came from: the block's layout
    };
    // Player starts outside the editor (where units stand for them).
    std::vector<PlayerStartRecord> playerStarts;
    // Presets whose values have no holder element yet, with their extra
    // records as stored (a file of the current version; else none).
    struct KeptPresetRecord {
        PresetRecord record;
        std::vector<uint8_t> extraRecords;
    };
    std::vector<KeptPresetRecord> presetRecords;
    // The editor's element records whose element could not be made.
    std::vector<KeptElementRecord> keptElements;
    int32_t elementOrder = 0;  // element records read so far
    std::string loadedName;  // the level name the last successful load used; "" none
    uint32_t readEndedEarly = 0;  // 1: the last read lost records or bytes to a section that ended early
    std::string readPath;         // the file the last read took the level from; "" none
    // 1: the last read reached the id counters, the section the editor writes
    // last, so an editor's file that has it was read to its end.
    uint32_t readIdCounters = 0;
    uint32_t boundedValues = 0;  // values the last read made finite or bounded

private:
    // Where a level's files come from during one load.
    struct LevelSource {
        CLevelCollection* collection = nullptr;
        bool modding = false;       // the user's own sequence: files in its mod item folder
        bool builtIn = false;       // the game's own container
        std::string container;      // the container of the entries; "" for a mod item
        std::string tempContainer;  // a built-in container extracted for this load; deleted after
    };
    int32_t LoadLevelFile(LevelSource& source, const std::string& name, uint32_t byPath, uint32_t keepGeometry);
    // 51, or 56 where an unplayable level is never started.
    int32_t RefuseUnplayable() const;
    void ReadSections(ByteReader& reader, int32_t version, uint32_t keepGeometry);
    // Every hull's outline, then every hull's cap and collision.
    void BuildHullGeometry();
    // A preset without holder writes its kept record back.
    void WritePreset(ByteWriter& writer, const CPreset& preset) const;
    // The pass's step for one record; true when it was used.
    bool ConsiderPendingRecord(int32_t index, float proximity, bool hasUnits);
    void IndexSensors() const;

    PendingRecordIndex pendingIndex;
    // The sensors by id, for the links that resolve ids every frame: {id,
    // place in the list}, by id and then place. It is made again when the
    // list's count or the sensors' deletion count moves.
    mutable std::vector<std::pair<int32_t, int32_t>> sensorsById;
    mutable int32_t indexedSensors = -1;
    mutable uint32_t indexedDeletions = 0;
};

// Record writers of the level file, the editor's copy buffer and patterns.
void WritePlayerRecord(ByteWriter& writer, const CKeltoUnit& unit, const Vec3* origin);
void WriteElementRecord(ByteWriter& writer, CEnemy& element, const Vec3* origin);
void WriteDoorRecord(ByteWriter& writer, const CDoor& door);
