/*
 * Turns level file records into structs and back, moving a caller's ByteReader or ByteWriter along
 * so that after a successful call it stands at the next item. Readers of records whose layout has
 * changed take the file's version and leave absent fields at their defaults, while the writers
 * produce one layout, so data from an older file is upgraded by being written. The order of the
 * calls inside a reader is the format itself, and its writer must match it. The hull writer can
 * also draw new ids from the level's counters, which ties the order in which sections are saved.
 */
#include "files/level_records.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"

namespace {

// The angle of elements stored before angles were: pointing up.
constexpr float kDefaultElementAngle = 1.5707964f;

float OffsetX(float x, const Vec3* origin) { return origin ? x + origin->x : x; }
float OffsetY(float y, const Vec3* origin) { return origin ? y + origin->y : y; }

// The origin is added once both coordinates have been read, so after a failure x and y are not to
// be used as shifted positions.
bool ReadPosition(ByteReader& reader, const Vec3* origin, float& x, float& y) {
    if (!reader.ReadF32(x) || !reader.ReadF32(y))
        return false;
    x = OffsetX(x, origin);
    y = OffsetY(y, origin);
    return true;
}

// The origin is added here as well, not taken off again. A stored 100 read with origin 50 becomes
// 150, and writing it with the same origin gives 200; to get 100 back, pass the negated origin.
void WritePosition(ByteWriter& writer, float x, float y, const Vec3* origin) {
    writer.WriteF32(OffsetX(x, origin));
    writer.WriteF32(OffsetY(y, origin));
}

// Room for count items of itemSize bytes, but never more than the bytes left
// could hold, so a count from a stranger's file cannot reserve the memory away.
template <typename T>
void ReserveForStored(std::vector<T>& items, uint32_t count, const ByteReader& reader, size_t itemSize) {
    // itemSize is the item's size in the file, not sizeof(T), and must not be 0. A count of
    // 1000000 with 1200 bytes left and 12-byte items reserves 100.
    items.reserve(std::min<size_t>(count, reader.GetRemaining() / itemSize));
}

}  // namespace

// The range test needs the tags from presets to editor camera to stay consecutive. Tags 0 and 10
// to 18 answer false, so a new section outside 1 to 9 has to be added here.
bool IsLevelSectionTag(uint32_t tag) {
    return (tag >= kSectionPresets && tag <= kSectionEditorCamera) || tag == kSectionLegacyBlocks;
}

bool LevelSectionHasCount(uint32_t tag) {
    return (tag >= kSectionPresets && tag <= kSectionDoors) || tag == kSectionLegacyBlocks;
}

uint32_t ReadSectionTag(ByteReader& reader) {
    // The result of the read is not tested: the failure value set here has to survive a failed
    // ReadU32 to reach the caller.
    uint32_t tag = kTagReadFailed;
    reader.ReadU32(tag);
    return tag;
}

void WriteSectionStart(ByteWriter& writer, LevelSectionTag tag, uint32_t count) {
    writer.WriteU32(tag);
    // For the id counters, editor grid and editor camera the count is dropped, as a reader would
    // take it for the first field.
    if (LevelSectionHasCount(tag))
        writer.WriteU32(count);
}

bool ReadPlayerStartRecord(ByteReader& reader, int32_t version, const Vec3* origin,
                           PlayerStartRecord& record) {
    record = PlayerStartRecord{};
    if (!reader.ReadU32(record.slot))
        return false;
    if (version >= 2 && !reader.ReadU32(record.playerId))
        return false;
    if (!ReadPosition(reader, origin, record.x, record.y))
        return false;
    // Versions 32 to 46 kept a word after the position that nothing uses.
    if (version >= 32 && version <= 46 && !reader.Skip(4))
        return false;
    // Version 40 thus ends after the skipped word, versions 42 to 46 have both that word and the
    // name, and from 47 on the name follows the position directly, which is the layout written
    // below.
    if (version < 42)
        return true;
    return reader.ReadU32(record.colorIndex) && reader.ReadCountedText(record.name);
}

void WritePlayerStartRecord(ByteWriter& writer, const PlayerStartRecord& record, const Vec3* origin) {
    writer.WriteU32(record.slot);
    writer.WriteU32(record.playerId);
    WritePosition(writer, record.x, record.y, origin);
    writer.WriteU32(record.colorIndex);
    // The stored name counts its terminator.
    const size_t length = strnlen(record.name, kPlayerNameSize - 1);
    // "Ann" is stored as 4, three letters and a zero, and an empty name as 1 and a zero. The cap
    // on length keeps the count within kPlayerNameSize even if the array has no terminator.
    writer.WriteU32(uint32_t(length + 1));
    writer.WriteBytes(record.name, length);
    writer.WriteU8(0);
}

bool ReadElementRecord(ByteReader& reader, int32_t version, const Vec3* origin, ElementRecord& record,
                       std::vector<uint8_t>* propertyBlock) {
    record = ElementRecord{};
    if (propertyBlock)
        propertyBlock->clear();
    // The file holds no height for an element, so z can come from nowhere but the origin.
    if (origin)
        record.position.z = origin->z;
    // Set ahead of the version test so that files before version 25 keep it; the struct's own
    // default is 0.
    record.angle = kDefaultElementAngle;
    if (!reader.ReadU32(record.elementId) || !reader.ReadU32(record.presetId) ||
        !ReadPosition(reader, origin, record.position.x, record.position.y))
        return false;
    if (version >= 25 && !reader.ReadF32(record.angle))
        return false;
    if (!reader.ReadU32(record.spawnerId) || !reader.ReadU32(record.inputId))
        return false;
    if (version >= 4 && !reader.ReadCountedText(record.text))
        return false;
    uint32_t size;
    if (!reader.ReadU32(size))
        return false;
    // Kept even when the block is skipped, so the caller still learns how large it was.
    record.propertyDataSize = size;
    return propertyBlock ? reader.ReadBlock(*propertyBlock, size) : reader.Skip(size);
}

void WriteElementRecord(ByteWriter& writer, const ElementRecord& record,
                        std::span<const uint8_t> propertyBlock, const Vec3* origin) {
    writer.WriteU32(record.elementId);
    writer.WriteU32(record.presetId);
    WritePosition(writer, record.position.x, record.position.y, origin);
    writer.WriteF32(record.angle);
    writer.WriteU32(record.spawnerId);
    writer.WriteU32(record.inputId);
    writer.WriteFieldText(record.text);
    // The size comes from the block passed in; record.propertyDataSize describes the block once
    // read and may differ by now.
    writer.WriteU32(uint32_t(propertyBlock.size()));
    writer.WriteBytes(propertyBlock.data(), propertyBlock.size());
}

bool ReadLevelIdCounters(ByteReader& reader, int32_t version, LevelIdCounters& counters) {
    counters = LevelIdCounters{};
    if (!reader.ReadU32(counters.element))
        return false;
    // Older files leave the hull counter at 0. Their hulls carry no ids either, so WriteHullRecord
    // can number them from 1.
    if (version >= 33 && !reader.ReadU32(counters.hull))
        return false;
    return reader.ReadU32(counters.node) && reader.ReadU32(counters.sensor) && reader.ReadU32(counters.door);
}

// Write the hulls before this, since WriteHullRecord may raise counters.hull. Counters saved
// earlier would lag behind, and a later hull could be given an id already in use.
void WriteLevelIdCounters(ByteWriter& writer, const LevelIdCounters& counters) {
    writer.WriteU32(counters.element);
    writer.WriteU32(counters.hull);
    writer.WriteU32(counters.node);
    writer.WriteU32(counters.sensor);
    writer.WriteU32(counters.door);
}

bool ReadHullRecord(ByteReader& reader, int32_t version, const Vec3* origin, HullRecord& record) {
    record = HullRecord{};
    if (version >= 33 && !reader.ReadI32(record.id))
        return false;
    uint32_t nodeCount;
    if (!reader.ReadU32(record.presetId) || !reader.ReadU32(nodeCount))
        return false;
    // A stored node takes 12 bytes: a u32 id and two floats. A count larger than the data still
    // fails in the loop, when a read runs out.
    ReserveForStored(record.nodes, nodeCount, reader, 12);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        HullNodeRecord node;
        if (!reader.ReadU32(node.id) || !ReadPosition(reader, origin, node.x, node.y))
            return false;
        record.nodes.push_back(node);
    }
    if (version < 34)
        return true;
    uint32_t linkCount;
    if (!reader.ReadU32(linkCount))
        return false;
    ReserveForStored(record.linkedHullIds, linkCount, reader, 4);
    for (uint32_t i = 0; i < linkCount; ++i) {
        uint32_t id;
        if (!reader.ReadU32(id))
            return false;
        record.linkedHullIds.push_back(id);
    }
    return true;
}

void WriteHullRecord(ByteWriter& writer, HullRecord& record, const Vec3* origin,
                     LevelIdCounters& counters) {
    // The counter holds the last id given out, so it is raised first: at 7, the hull gets 8 and
    // the counter stays at 8. The id is kept in the record, which is why it is not const, and a
    // second write reuses it.
    if (record.id == kHullIdUnset)
        record.id = int32_t(++counters.hull);
    writer.WriteI32(record.id);
    writer.WriteU32(record.presetId);
    writer.WriteU32(uint32_t(record.nodes.size()));
    for (const HullNodeRecord& node : record.nodes) {
        writer.WriteU32(node.id);
        WritePosition(writer, node.x, node.y, origin);
    }
    writer.WriteU32(uint32_t(record.linkedHullIds.size()));
    for (uint32_t id : record.linkedHullIds)
        writer.WriteU32(id);
}

// Doors need no origin, because their anchors are node ids and not positions. The chain stops at
// the first failed read, leaving the later fields at 0.
bool ReadDoorRecord(ByteReader& reader, DoorRecord& record) {
    record = DoorRecord{};
    return reader.ReadU32(record.id) && reader.ReadU32(record.sensorId) && reader.ReadU32(record.anchorA) &&
           reader.ReadU32(record.anchorB);
}

void WriteDoorRecord(ByteWriter& writer, const DoorRecord& record) {
    writer.WriteU32(record.id);
    writer.WriteU32(record.sensorId);
    writer.WriteU32(record.anchorA);
    writer.WriteU32(record.anchorB);
}

bool ReadEditorGridRecord(ByteReader& reader, EditorGridRecord& record) {
    record = EditorGridRecord{};
    return reader.ReadU32(record.gridStepIndex) && reader.ReadU32(record.snapping) &&
           reader.ReadU32(record.gridShown);
}

void WriteEditorGridRecord(ByteWriter& writer, const EditorGridRecord& record) {
    writer.WriteU32(record.gridStepIndex);
    writer.WriteU32(record.snapping);
    writer.WriteU32(record.gridShown);
}

bool ReadEditorCameraRecord(ByteReader& reader, EditorCameraRecord& record) {
    record = EditorCameraRecord{};
    return reader.ReadF32(record.x) && reader.ReadF32(record.y) && reader.ReadF32(record.heightTarget);
}

void WriteEditorCameraRecord(ByteWriter& writer, const EditorCameraRecord& record) {
    writer.WriteF32(record.x);
    writer.WriteF32(record.y);
    writer.WriteF32(record.heightTarget);
}

// Reads the count itself, so call it straight after the tag; a caller that has already taken the
// count would have the first block's size read as the count.
bool SkipLegacyBlocks(ByteReader& reader) {
    uint32_t count;
    if (!reader.ReadU32(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!reader.SkipCountedBytes())
            return false;
    return true;
}
