#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "elements/element_types.h"
#include "engine/maths/vector.h"

class ByteReader;
class ByteWriter;

// Bytes of a sensor's script name, terminator included: a longer stored
// name keeps its first 31 characters.
constexpr size_t kSensorNameSize = 32;

// Defaults of a new sensor of the editor that the record's own defaults do
// not give: a Timer's period, a Delay's delay and an Extender's duration.
constexpr int32_t kNewTimerTicks = 60;
constexpr uint32_t kNewSensorDuration = 60;

// One sensor of a level file's sensor section, the fields of every kind in
// one record: each kind stores the fields its comments name, and the others
// keep the values below (which are also the kinds' defaults for fields that
// older versions did not store). A record of a type above 10 holds only its
// type and id, and no sensor is made from it.
struct SensorRecord {
    uint32_t type = kSensorTypeCount;  // SensorType; kSensorTypeCount when the word could not be read
    uint32_t id = 0;                // sensor id, from 1
    float x = 0.0f;                 // position on the level plane, world units
    float y = 0.0f;
    std::string name;               // script name, at most 31 characters; stored from version 3, else "sensor%d" of the id

    uint32_t shape = 0;             // Player Detector: 0 "Rectangle", 1 "Circle"
    float halfWidth = 50.0f;        // Player Detector rectangle, world units
    float halfHeight = 10.0f;
    float radius = 50.0f;           // Player Detector circle
    uint32_t team = 0;              // Player Detector team filter, 0 every team; stored from version 43
    float angle = 0.0f;             // Player Detector rectangle's rotation, radians; stored from version 6
    int32_t ticks = 0;              // Timer: length of one period, logic ticks
    uint32_t alwaysOn = 1;          // Timer: 1 counts on every tick, 0 only while its input is high
    uint32_t loop = 0;              // Timer: 1 reloads after each flip; stored from version 27
    uint32_t initialOutput = 0;     // Timer: stored from version 27
    uint32_t spawnerId = 0;         // Spawn Tracker: element id of the spawner it watches
    uint32_t mode = 0;              // Spawn Tracker: 0 all killed, 1 finished, 2 alive; Change Detector: 0 up, 1 down, 2 both
    uint32_t initialState = 0;      // Switch, Delay
    uint32_t duration = 0;          // Delay: delay; Extender: duration; logic ticks
    uint32_t inputIds[2] = {};      // input sensor ids, 0 unlinked: the first for Timer (when not always on),
                                    // Not, Change Detector, Delay and Extender; both for And, Or and Switch
};

// The script name of a sensor that has none stored: "sensor%d" of the id.
std::string FormatSensorName(uint32_t id);
// A record of a new sensor of the type as the editor makes it: the record's
// defaults, with a Timer's period and a Delay's or Extender's duration of 60.
SensorRecord NewSensorRecord(uint32_t type, uint32_t id, float x, float y);

// The longest delay or extension a Delay or an Extender takes, in logic
// ticks (ten minutes): a Delay keeps an entry for each input change for
// that long.
constexpr uint32_t kMaxSensorDuration = 36000;
// Holds the values of a record read from a file to what its sensor takes:
// a Switch's or a Delay's initial state to 0 or 1, a Delay's or an
// Extender's duration to kMaxSensorDuration. Each value changed is logged
// with the sensor's id and name; answers how many changed.
int32_t BoundSensorRecord(SensorRecord& record);

// Reads one sensor record; the record starts afresh. The origin, when given,
// is added to the position. A stored name longer than the field is cut and
// the rest read past. False when the record ends early.
bool ReadSensorRecord(ByteReader& reader, int32_t version, const Vec3* origin, SensorRecord& record);
// Writes the record in the current layout, the origin added to the position.
void WriteSensorRecord(ByteWriter& writer, const SensorRecord& record, const Vec3* origin);
