// Reads arbitrary bytes as a level file. The first byte chooses: a whole file
// (the header, then its sections at the header's version, as a level load
// walks them), or one section's body (the second byte picks the version).
// Every reader must stay within the bytes; what it took must write and read
// back to the same bytes, so that saving a loaded level loses nothing more.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"

namespace {

// Written, read back at the current version and written again: the same bytes.
template <typename Record, typename Read, typename Write>
void CheckRoundTrip(const Record& record, Read read, Write write) {
    ByteWriter first;
    write(first, record);
    ByteReader reader(first.GetBytes());
    Record back;
    if (!read(reader, back) || !reader.IsAtEnd())
        std::abort();
    ByteWriter second;
    write(second, back);
    if (second.GetBytes() != first.GetBytes())
        std::abort();
}

// Reads count records with read, each checked by a round trip.
template <typename Record, typename Read, typename Write>
bool ReadRecords(ByteReader& reader, uint32_t count, int32_t version, Read read, Write write) {
    for (uint32_t i = 0; i < count; ++i) {
        Record record;
        if (!read(reader, version, record))
            return false;
        CheckRoundTrip(
            record, [&](ByteReader& r, Record& out) { return read(r, kLevelFileVersion, out); }, write);
    }
    return true;
}

// An element record with the property block that came with it.
struct ElementWithBlock {
    ElementRecord record;
    std::vector<uint8_t> block;
};

bool ReadElement(ByteReader& reader, int32_t version, ElementWithBlock& out) {
    return ReadElementRecord(reader, version, nullptr, out.record, &out.block);
}

void WriteElement(ByteWriter& writer, const ElementWithBlock& element) {
    WriteElementRecord(writer, element.record, element.block, nullptr);
}

bool ReadSectionBody(ByteReader& reader, uint32_t tag, int32_t version) {
    if (tag == kSectionLegacyBlocks)
        return SkipLegacyBlocks(reader);
    uint32_t count = 1;
    if (LevelSectionHasCount(tag) && !reader.ReadU32(count))
        return false;
    switch (tag) {
    case kSectionPresets:
        return ReadRecords<PresetRecord>(reader, count, version, ReadPresetRecord, WritePresetRecord);
    case kSectionPlayerStarts:
        return ReadRecords<PlayerStartRecord>(
            reader, count, version,
            [](ByteReader& r, int32_t v, PlayerStartRecord& out) { return ReadPlayerStartRecord(r, v, nullptr, out); },
            [](ByteWriter& w, const PlayerStartRecord& record) { WritePlayerStartRecord(w, record, nullptr); });
    case kSectionElements:
        return ReadRecords<ElementWithBlock>(reader, count, version, ReadElement, WriteElement);
    case kSectionHulls:
        return ReadRecords<HullRecord>(
            reader, count, version,
            [](ByteReader& r, int32_t v, HullRecord& out) { return ReadHullRecord(r, v, nullptr, out); },
            [](ByteWriter& w, const HullRecord& record) {
                HullRecord copy = record;
                LevelIdCounters counters;
                WriteHullRecord(w, copy, nullptr, counters);
            });
    case kSectionSensors:
        return ReadRecords<SensorRecord>(
            reader, count, version,
            [](ByteReader& r, int32_t v, SensorRecord& out) { return ReadSensorRecord(r, v, nullptr, out); },
            [](ByteWriter& w, const SensorRecord& record) { WriteSensorRecord(w, record, nullptr); });
    case kSectionDoors:
        return ReadRecords<DoorRecord>(
            reader, count, version, [](ByteReader& r, int32_t, DoorRecord& out) { return ReadDoorRecord(r, out); },
            WriteDoorRecord);
    case kSectionIdCounters:
        return ReadRecords<LevelIdCounters>(reader, count, version, ReadLevelIdCounters, WriteLevelIdCounters);
    case kSectionEditorGrid:
        return ReadRecords<EditorGridRecord>(
            reader, count, version,
            [](ByteReader& r, int32_t, EditorGridRecord& out) { return ReadEditorGridRecord(r, out); },
            WriteEditorGridRecord);
    case kSectionEditorCamera:
        return ReadRecords<EditorCameraRecord>(
            reader, count, version,
            [](ByteReader& r, int32_t, EditorCameraRecord& out) { return ReadEditorCameraRecord(r, out); },
            WriteEditorCameraRecord);
    default: return false;
    }
}

// A header written from what was read settles after one more pass: the
// conditional tags drop what the first write had no place for.
void CheckHeaderRoundTrip(const LevelHeader& header) {
    LevelHeader current = header;
    std::vector<uint8_t> previous;
    for (int pass = 0; pass < 3; ++pass) {
        ByteWriter writer;
        WriteLevelHeader(current.levelName, writer, current, 1);
        ByteReader reader(writer.GetBytes());
        ReadLevelHeader(reader, current);
        if (reader.GetPosition() != writer.GetSize())
            std::abort();
        if (pass == 2 && writer.GetBytes() != previous)
            std::abort();
        previous = writer.TakeBytes();
    }
}

void ReadWholeFile(ByteReader& reader) {
    LevelHeader header;
    ReadLevelHeader(reader, header);
    if (reader.GetPosition() > reader.GetSize())
        std::abort();
    CheckHeaderRoundTrip(header);
    for (;;) {
        const uint32_t tag = ReadSectionTag(reader);
        if (!IsLevelSectionTag(tag) || !ReadSectionBody(reader, tag, header.version))
            return;
    }
}

constexpr uint32_t kSectionTags[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 19};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t choice = data[0] % 11;
    if (choice == 10) {
        ByteReader reader(data + 1, size - 1);
        ReadWholeFile(reader);
    } else {
        const int32_t version = int32_t(data[1] % 72) - 3;
        ByteReader reader(data + 2, size - 2);
        ReadSectionBody(reader, kSectionTags[choice], version);
    }
    return 0;
}
