#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/maths/vector.h"

class ByteReader;
class ByteWriter;

// The sections of a level file after its header. Each is a u32 tag; the
// counted ones follow it with a u32 record count, then the records. Any other
// tag ends the file's sections.
enum LevelSectionTag : uint32_t {
    kSectionPresets = 1,        // counted: preset records
    kSectionPlayerStarts = 2,   // counted: PlayerStartRecord
    kSectionElements = 3,       // counted: element records
    kSectionHulls = 4,          // counted: HullRecord
    kSectionSensors = 5,        // counted: sensor records
    kSectionDoors = 6,          // counted: DoorRecord
    kSectionIdCounters = 7,     // LevelIdCounters
    kSectionEditorGrid = 8,     // EditorGridRecord
    kSectionEditorCamera = 9,   // EditorCameraRecord
    kSectionLegacyBlocks = 19,  // counted: {u32 n, n bytes}, skipped
};

bool IsLevelSectionTag(uint32_t tag);
// True for the sections whose tag is followed by a record count.
bool LevelSectionHasCount(uint32_t tag);
// The next section tag; kTagReadFailed when it cannot be read.
uint32_t ReadSectionTag(ByteReader& reader);
// The section's tag, and its record count when it has one.
void WriteSectionStart(ByteWriter& writer, LevelSectionTag tag, uint32_t count = 0);

// The readers below take an optional origin that is added to every position
// they read, and the writers one that is added to every position they write
// (the editor's copy buffer and patterns pass one; the level file none).
// Each reader starts its record afresh (the defaults below) and answers false
// when the record ends early; the fields read before that keep their values.

constexpr size_t kPlayerNameSize = 64;   // bytes, terminator included
constexpr size_t kElementTextSize = 64;  // bytes, terminator included
constexpr size_t kPropertyValueSize = 64;

// One player start.
struct PlayerStartRecord {
    uint32_t slot = 0;                   // player slot
    uint32_t playerId = 0;               // from version 2
    float x = 0.0f;                      // position on the level plane, world units
    float y = 0.0f;
    uint32_t colorIndex = 0;             // player colour; from version 42
    char name[kPlayerNameSize] = {};     // player name; from version 42; "" = none
};
bool ReadPlayerStartRecord(ByteReader& reader, int32_t version, const Vec3* origin,
                           PlayerStartRecord& record);
// Writes the current layout: the name with its terminator counted.
void WritePlayerStartRecord(ByteWriter& writer, const PlayerStartRecord& record, const Vec3* origin);

// One of an element's own property values, in the list form that elements
// take their values from; a list ends with index -1.
struct PropertyText {
    int32_t index;                       // property index of the element's class; -1 ends a list
    char value[kPropertyValueSize];      // the value as text, zero-terminated
};

// One entry of a table of property values indexed by property id, into which
// a stored property block is converted.
struct PropertyTableEntry {
    uint8_t present;                     // 1 when the id has a value
    char value[kPropertyValueSize];      // a text, or a number in its first four bytes
};
static_assert(sizeof(PropertyTableEntry) == 65, "the converter fills 65-byte entries");

// A level element as the level keeps it until the element is made.
struct ElementRecord {
    uint32_t spawnCount = 0;             // times an element was made from the record (or it was used up without one)
    uint32_t checkpointCount = 0;        // spawnCount at the last checkpoint
    uint32_t stoodAtCheckpoint = 0;      // 1: its element, one a restart makes anew, was in the level then
    uint32_t inputId = 0;                // sensor linked to the element's input 0; 0 none
    Vec3 position;                       // x, y from the file plus the origin; z is the origin's z
    float angle = 0.0f;                  // radians
    uint32_t presetId = 0;
    uint32_t elementId = 0;
    uint32_t spawnerId = 0;              // element id of the spawner that owns the record; 0 none
    char text[kElementTextSize] = {};    // the element's text; "" = none
    uint32_t propertyDataSize = 0;       // bytes of the property block in the file
    int32_t hostile = -1;                // -1 not yet known; 1 hostile; 0 not, or unknown preset
    std::vector<PropertyText> propertyTexts;  // own property values ended by index -1; empty = none
    uint8_t valuesLogged = 0;            // 1 once its values out of range were logged
};
// Reads one element record; the record starts afresh. The property block's
// bytes go to propertyBlock when given (it is emptied first), else are skipped.
bool ReadElementRecord(ByteReader& reader, int32_t version, const Vec3* origin, ElementRecord& record,
                       std::vector<uint8_t>* propertyBlock);
// Writes one element record in the current layout with the given property
// block (the element's own values, as its property writer makes them).
void WriteElementRecord(ByteWriter& writer, const ElementRecord& record,
                        std::span<const uint8_t> propertyBlock, const Vec3* origin);

// The level's five id counters, from which new ids are drawn (the last id
// given out; 0 = none yet).
struct LevelIdCounters {
    uint32_t element = 0;
    uint32_t hull = 0;   // stored from version 33
    uint32_t node = 0;
    uint32_t sensor = 0;
    uint32_t door = 0;
};
bool ReadLevelIdCounters(ByteReader& reader, int32_t version, LevelIdCounters& counters);
void WriteLevelIdCounters(ByteWriter& writer, const LevelIdCounters& counters);

constexpr int32_t kHullIdUnset = -1;

struct HullNodeRecord {
    uint32_t id = 0;     // node id
    float x = 0.0f;      // world units
    float y = 0.0f;
};

// One wall: its corner nodes in order and the hulls it forms holes in.
struct HullRecord {
    int32_t id = kHullIdUnset;            // hull id; files before version 33 store none
    uint32_t presetId = 0;
    std::vector<HullNodeRecord> nodes;
    std::vector<uint32_t> linkedHullIds;  // hulls whose caps this one is cut out of; from version 34
};
// Nodes take only the origin's x and y.
bool ReadHullRecord(ByteReader& reader, int32_t version, const Vec3* origin, HullRecord& record);
// A hull whose id is unset gets the next id of the level's hull counter first.
void WriteHullRecord(ByteWriter& writer, HullRecord& record, const Vec3* origin,
                     LevelIdCounters& counters);

// A door between two hull nodes, opened and closed by a sensor.
struct DoorRecord {
    uint32_t id = 0;
    uint32_t sensorId = 0;   // the sensor that drives the door; 0 none
    uint32_t anchorA = 0;    // node id of the first anchor
    uint32_t anchorB = 0;    // node id of the second anchor
};
bool ReadDoorRecord(ByteReader& reader, DoorRecord& record);
void WriteDoorRecord(ByteWriter& writer, const DoorRecord& record);

// The editor's grid when the level was saved.
struct EditorGridRecord {
    uint32_t gridStepIndex = 0;  // 0..4 for steps 5, 10, 20, 40, 80
    uint32_t snapping = 0;       // 0 or 1
    uint32_t gridShown = 0;      // 0 or 1
};
bool ReadEditorGridRecord(ByteReader& reader, EditorGridRecord& record);
void WriteEditorGridRecord(ByteWriter& writer, const EditorGridRecord& record);

// The editor's camera when the level was saved.
struct EditorCameraRecord {
    float x = 0.0f;             // camera position, world units
    float y = 0.0f;
    float heightTarget = 0.0f;  // camera height target
};
bool ReadEditorCameraRecord(ByteReader& reader, EditorCameraRecord& record);
void WriteEditorCameraRecord(ByteWriter& writer, const EditorCameraRecord& record);

// Reads past the legacy blocks section (after its tag): a count, then
// count times {u32 n, n bytes}.
bool SkipLegacyBlocks(ByteReader& reader);
