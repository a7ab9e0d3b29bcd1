/*
 * Converts sensor records between a level file's bytes and one struct shared by the sensor kinds,
 * and also makes new records and limits values that were read. A record is a common head (type,
 * id, position, name) followed by fields that depend on the type, which ReadClassFields and
 * WriteClassFields handle. Reading follows the version it is given, while writing produces one
 * layout, so a change to the written fields needs a matching branch in the reader. Range limits
 * are not applied while reading: the caller runs BoundSensorRecord on the record afterwards.
 */
#include "files/sensor_record.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"

namespace {

// Sensor records hold their names from this version on.
constexpr int32_t kSensorNamesVersion = 3;

// Fields that the version did not store are left alone, so they keep the defaults ReadSensorRecord
// has just put in the record. The && chains read in file order and stop at the first failure;
// their order is the file layout.
bool ReadClassFields(ByteReader& reader, int32_t version, SensorRecord& record) {
    switch (record.type) {
    case kSensorArea:
        if (!reader.ReadU32(record.shape) || !reader.ReadF32(record.halfWidth) ||
            !reader.ReadF32(record.halfHeight) || !reader.ReadF32(record.radius))
            return false;
        // The team lies between the radius and the angle, so this test must stay ahead of the
        // angle.
        if (version >= 43 && !reader.ReadU32(record.team))
            return false;
        // The angle is read only for shape 0 from version 6 on; otherwise the record is complete
        // here and nothing more is consumed.
        return record.shape != 0 || version < 6 || reader.ReadF32(record.angle);
    case kSensorTime:
        // The first two versions kept an input id and a word nothing uses.
        if (version < 2)
            return reader.ReadU32(record.inputIds[0]) && reader.Skip(4);
        if (!reader.ReadI32(record.ticks) || !reader.ReadU32(record.alwaysOn))
            return false;
        // The input id is in the file only when alwaysOn is 0. Reading it regardless would shift
        // the fields after it by four bytes.
        if (record.alwaysOn == 0 && !reader.ReadU32(record.inputIds[0]))
            return false;
        return version < 27 || (reader.ReadU32(record.loop) && reader.ReadU32(record.initialOutput));
    case kSensorSpawn: return reader.ReadU32(record.spawnerId) && reader.ReadU32(record.mode);
    case kSensorLogAnd:
    case kSensorLogOr: return reader.ReadU32(record.inputIds[0]) && reader.ReadU32(record.inputIds[1]);
    case kSensorLogNot: return reader.ReadU32(record.inputIds[0]);
    case kSensorLogSwitch:
        return reader.ReadU32(record.initialState) && reader.ReadU32(record.inputIds[0]) &&
               reader.ReadU32(record.inputIds[1]);
    case kSensorLogChangeDetector: return reader.ReadU32(record.mode) && reader.ReadU32(record.inputIds[0]);
    case kSensorLogDelay:
        return reader.ReadU32(record.inputIds[0]) && reader.ReadU32(record.duration) &&
               reader.ReadU32(record.initialState);
    case kSensorLogExtender: return reader.ReadU32(record.inputIds[0]) && reader.ReadU32(record.duration);
    default: return true;  // kSensorScriptSignal stores nothing of its own
    }
}

// Must keep the field order and the conditions that ReadClassFields uses for its newest versions,
// or the written record cannot be read back.
void WriteClassFields(ByteWriter& writer, const SensorRecord& record) {
    switch (record.type) {
    case kSensorArea:
        writer.WriteU32(record.shape);
        writer.WriteF32(record.halfWidth);
        writer.WriteF32(record.halfHeight);
        writer.WriteF32(record.radius);
        writer.WriteU32(record.team);
        // Same condition as in the reader: other shapes store no angle.
        if (record.shape == 0)
            writer.WriteF32(record.angle);
        break;
    case kSensorTime:
        writer.WriteI32(record.ticks);
        writer.WriteU32(record.alwaysOn);
        if (record.alwaysOn == 0)
            writer.WriteU32(record.inputIds[0]);
        writer.WriteU32(record.loop);
        writer.WriteU32(record.initialOutput);
        break;
    case kSensorSpawn:
        writer.WriteU32(record.spawnerId);
        writer.WriteU32(record.mode);
        break;
    case kSensorLogAnd:
    case kSensorLogOr:
        writer.WriteU32(record.inputIds[0]);
        writer.WriteU32(record.inputIds[1]);
        break;
    case kSensorLogNot: writer.WriteU32(record.inputIds[0]); break;
    case kSensorLogSwitch:
        writer.WriteU32(record.initialState);
        writer.WriteU32(record.inputIds[0]);
        writer.WriteU32(record.inputIds[1]);
        break;
    case kSensorLogChangeDetector:
        writer.WriteU32(record.mode);
        writer.WriteU32(record.inputIds[0]);
        break;
    case kSensorLogDelay:
        writer.WriteU32(record.inputIds[0]);
        writer.WriteU32(record.duration);
        writer.WriteU32(record.initialState);
        break;
    case kSensorLogExtender:
        writer.WriteU32(record.inputIds[0]);
        writer.WriteU32(record.duration);
        break;
    default: break;
    }
}

}  // namespace

// The id is printed as signed, so 0xFFFFFFFF gives "sensor-1". The longest result is 17 characters
// and fits the buffer.
std::string FormatSensorName(uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "sensor%d", int32_t(id));
    return name;
}

SensorRecord NewSensorRecord(uint32_t type, uint32_t id, float x, float y) {
    SensorRecord record;
    record.type = type;
    record.id = id;
    record.x = x;
    record.y = y;
    record.name = FormatSensorName(id);
    // Set for every type, though only a Timer stores it. The duration below is limited to its two
    // types, and others keep 0.
    record.ticks = kNewTimerTicks;
    if (type == kSensorLogDelay || type == kSensorLogExtender)
        record.duration = kNewSensorDuration;
    return record;
}

bool ReadSensorRecord(ByteReader& reader, int32_t version, const Vec3* origin, SensorRecord& record) {
    // Clears what an earlier read left behind; ReadClassFields relies on these defaults.
    record = SensorRecord{};
    if (!reader.ReadU32(record.type))
        return false;
    if (!reader.ReadU32(record.id))
        return false;
    // Set before the early return below, so that a record of an unknown type has a name too.
    record.name = FormatSensorName(record.id);
    // An unknown type counts as read, with the reader standing just past the id.
    if (record.type >= kSensorTypeCount)
        return true;
    if (!reader.ReadF32(record.x) || !reader.ReadF32(record.y))
        return false;
    // Only x and y of the origin are used; null leaves the stored position as it is.
    if (origin) {
        record.x += origin->x;
        record.y += origin->y;
    }
    if (version >= kSensorNamesVersion) {
        // An empty stored name keeps the default one.
        char name[kSensorNameSize] = {};
        if (!reader.ReadCountedText(name))
            return false;
        if (name[0] != 0)
            record.name = name;
    }
    return ReadClassFields(reader, version, record);
}

// The origin is added here as well, not taken off. A stored x of 5 read with origin 100 becomes
// 105, and writing it with origin -100 stores 5 again. The record itself is not changed.
void WriteSensorRecord(ByteWriter& writer, const SensorRecord& record, const Vec3* origin) {
    writer.WriteU32(record.type);
    writer.WriteU32(record.id);
    // An unknown type ends after its id, just where ReadSensorRecord stops.
    if (record.type >= kSensorTypeCount)
        return;
    writer.WriteF32(origin ? record.x + origin->x : record.x);
    writer.WriteF32(origin ? record.y + origin->y : record.y);
    writer.WriteCountedText(record.name);
    WriteClassFields(writer, record);
}

int32_t BoundSensorRecord(SensorRecord& record) {
    int32_t changed = 0;
    // The values are unsigned, so an upper limit is enough. The message is logged before the
    // assignment because it shows the old value, as in 40000 became 36000.
    const auto bound = [&](uint32_t& value, uint32_t most, const char* what) {
        if (value <= most)
            return;
        LogMessagef("Level value out of range: sensor %u (%s), %s: %u became %u", record.id, record.name.c_str(), what,
                    value, most);
        value = most;
        ++changed;
    };
    // A Delay passes both tests, so one with initial state 5 and duration 40000 answers 2.
    if (record.type == kSensorLogSwitch || record.type == kSensorLogDelay)
        bound(record.initialState, 1, "initial state");
    if (record.type == kSensorLogDelay || record.type == kSensorLogExtender)
        bound(record.duration, kMaxSensorDuration, record.type == kSensorLogDelay ? "delay" : "duration");
    return changed;
}
