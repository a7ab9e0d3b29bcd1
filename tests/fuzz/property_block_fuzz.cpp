// Reads arbitrary bytes as the property block of a level record and, after
// it, as extra records; or, picked by the top bits of the first byte, as a
// preset record (with a holder element, its block converted from the file's
// version), as a sensor record, or as a run of level records read by the
// level's own readers (presets into holders of the game's own classes, element
// records with their own values by property index, sensors, player starts) and
// saved again. The rest of the first byte picks the file version and the test
// class's extra-record count. Blocks must be taken whole or
// refused, entries set through the value table only within its ids, no read
// may pass the end, and what was read must write back the same way twice.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "elements/enemy.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/sensor_record.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "tests/elements/element_makers.h"
#include "tests/support/edit_mode_stand_in.h"

namespace {

// Versions around the changes of the extra-record layout.
constexpr int32_t kVersions[] = {6, 25, 26, 27, 28, 63, 64};

// A class with a property of each stored form, whose setters check what they
// get; on its own or as an element the factory makes.
template <typename Base>
class StandOf : public Base {
public:
    template <typename... BaseArguments>
    explicit StandOf(BaseArguments&&... arguments) : Base(std::forward<BaseArguments>(arguments)...) {}
    uint32_t DescribeProperty(int32_t index, uint32_t, int32_t) override {
        if (index < 0 || index >= 3)
            return kPropertyAbsent;
        g_PropertyDescriptor.kind = index == 1 ? kPropertyText : kPropertyNumber;
        g_PropertyDescriptor.flag = index == 2 ? 1 : 0;
        g_PropertyDescriptor.value = number;
        g_PropertyDescriptor.SetText(text);
        return kPropertyApplies;
    }
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override {
        if (index == 1)
            text.assign(PropertyTextValue(value, maxLength));
        else
            std::memcpy(&number, value, sizeof number);
        if (text.size() > 64)
            __builtin_trap();
        return 1;
    }
    void MakePresetHolder() override {}
    void ApplyPreset(CPreset*) override {}
    int32_t GetPropertyId(int32_t index) override { return index < 3 ? index * 700 : -1; }
    int32_t GetExtraRecordCount() override { return extraCount; }

    int32_t extraCount = 0;
    float number = 0.0f;
    std::string text;
};
using Stand = StandOf<CPresetableElement>;

// Preset holders as the element factory makes them, of every type, with the
// extra-record count the input picked.
int32_t g_HolderExtraCount = 0;

CEnemy* MakeStand(uint32_t type, const ElementConstruction& c) {
    auto* stand = new StandOf<CEnemy>(c.engine, c.elementId, c.position, c.name);
    stand->elementType = type;
    stand->extraCount = g_HolderExtraCount;
    return stand;
}

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kModeLevel = 1;
constexpr uint8_t kModePreset = 2;
constexpr uint8_t kModeSensor = 3;

void FuzzPreset(ByteReader& reader, int32_t version, int32_t extraCount) {
    ScopedElementMakers<MakeStand> makers;
    g_HolderExtraCount = extraCount;

    // The block as an element record's would be converted, too.
    const size_t start = reader.GetPosition();
    PresetRecord head;
    if (ReadPresetRecordHead(reader, version, head)) {
        static std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
        if (ConvertPropertyList(head.elementType, std::span<const uint8_t>(head.propertyBlock), version, 0,
                                std::span<PropertyIdEntry>(table)) > kPropertyIdTableSize)
            __builtin_trap();
        if (std::strlen(head.name) >= kPresetNameSize || std::strlen(head.baseName) >= kPresetNameSize)
            __builtin_trap();
    }
    reader.Seek(start);

    // Ids the type does not keep are dropped by the first rewrite; after it
    // the record must stay the same.
    CPreset* preset = CPreset::Read(reader, version);
    Bytes previous;
    for (int32_t round = 0; preset && round < 3; ++round) {
        ByteWriter writer;
        preset->Write(writer);
        if (round == 2 && writer.GetBytes() != previous)
            __builtin_trap();
        previous = writer.GetBytes();
        delete preset;
        ByteReader again(previous);
        preset = CPreset::Read(again, 64);
        if (!preset || !again.IsAtEnd())
            __builtin_trap();
    }
    delete preset;
}

void FuzzSensor(ByteReader& reader, int32_t version) {
    SensorRecord record;
    if (!ReadSensorRecord(reader, version, nullptr, record))
        return;
    if (record.name.size() >= kSensorNameSize)
        __builtin_trap();
    ByteWriter first;
    WriteSensorRecord(first, record, nullptr);
    ByteReader again(first.GetBytes());
    SensorRecord back;
    if (!ReadSensorRecord(again, 64, nullptr, back) || !again.IsAtEnd())
        __builtin_trap();
    ByteWriter second;
    WriteSensorRecord(second, back, nullptr);
    if (second.GetBytes() != first.GetBytes())
        __builtin_trap();
}

class FuzzLevel final : public CLevelstate {
public:
    FuzzLevel() : CLevelstate("Fuzz") {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Fuzz"); }
};

// Counted records of a written section, read back with the record readers.
template <typename Read>
void ReadBackSection(ByteReader& reader, LevelSectionTag tag, Read read) {
    if (ReadSectionTag(reader) != tag)
        __builtin_trap();
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        __builtin_trap();
    for (uint32_t i = 0; i < count; ++i)
        if (!read(reader))
            __builtin_trap();
}

// The presets' holders and the elements are the game's own classes.
void FuzzLevelRecords(ByteReader& reader, int32_t version) {
    {
        FuzzLevel level;
        level.levelSnapshot = new CLevelSnapshot(&level);
        CLevelSnapshot& snapshot = *level.levelSnapshot;
        // Presets of a text, an enemy (the largest id table) and a ball.
        level.AddPreset(new CPreset(2, 21, "Text", 0), 1);
        level.AddPreset(new CPreset(3, 33, "Enemy", 0), 1);
        level.AddPreset(new CPreset(4, 38, "Ball", 0), 1);
        for (bool whole = true; whole;) {
            uint8_t kind = 0;
            if (!reader.ReadU8(kind))
                break;
            switch (kind % 5) {
            case 0: whole = snapshot.ReadPreset(reader, version); break;
            case 1: whole = snapshot.ReadElement(reader, nullptr, version, nullptr); break;
            case 2: {
                // The editor keeps the records whose element cannot be made.
                static EditModeStandIn editorStandIn;
                g_EditMode = &editorStandIn;
                whole = snapshot.ReadElement(reader, nullptr, version, nullptr);
                g_EditMode = nullptr;
                break;
            }
            case 3: whole = snapshot.ReadSensor(reader, nullptr, version); break;
            default: whole = snapshot.ReadPlayerRecord(reader, nullptr, version); break;
            }
        }
        if (snapshot.sensors.GetCount() > kMaxSensors || level.presets.GetCount() > kMaxPresets)
            __builtin_trap();
        snapshot.SpawnPendingElements();

        // What was kept is saved in a file whose every record reads back.
        ByteWriter writer;
        snapshot.WriteLevelBytes(writer, 1);
        ByteReader back(writer.GetBytes());
        LevelHeader header;
        ReadLevelHeader(back, header);
        ReadBackSection(back, kSectionSensors, [](ByteReader& r) {
            SensorRecord record;
            return ReadSensorRecord(r, kLevelFileVersion, nullptr, record);
        });
        const size_t beforePresets = back.GetPosition();
        if (ReadSectionTag(back) == kSectionPresets) {
            back.Seek(beforePresets);
            ReadBackSection(back, kSectionPresets, [](ByteReader& r) {
                CPreset* preset = CPreset::Read(r, kLevelFileVersion);
                delete preset;
                return preset != nullptr;
            });
        } else {
            back.Seek(beforePresets);
        }
        ReadBackSection(back, kSectionPlayerStarts, [](ByteReader& r) {
            PlayerStartRecord record;
            return ReadPlayerStartRecord(r, kLevelFileVersion, nullptr, record);
        });
        ReadBackSection(back, kSectionElements, [](ByteReader& r) {
            ElementRecord record;
            return ReadElementRecord(r, kLevelFileVersion, nullptr, record, nullptr);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] >> 6;
    if (mode == kModePreset || mode == kModeSensor || mode == kModeLevel) {
        if (size < 2)
            return 0;
        // Every version, so that each conversion step and layout change is reached.
        const int32_t version = data[1] % 65;
        ByteReader reader(data + 2, size - 2);
        if (mode == kModePreset)
            FuzzPreset(reader, version, (data[0] >> 4) % 4);
        else if (mode == kModeLevel)
            FuzzLevelRecords(reader, version);
        else
            FuzzSensor(reader, version);
        return 0;
    }
    const int32_t version = kVersions[data[0] % std::size(kVersions)];
    Stand stand;
    stand.extraCount = (data[0] >> 4) % 4;
    ByteReader reader(data + 1, size - 1);

    std::vector<StoredProperty> entries;
    const PropertyBlockResult block = ReadPropertyBlock(reader, entries);
    if (block != PropertyBlockResult::kOk && !entries.empty())
        __builtin_trap();
    if (block == PropertyBlockResult::kOk) {
        static std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
        std::fill(table.begin(), table.end(), PropertyIdEntry{});
        if (EnterPropertyEntries(entries, table) > int32_t(entries.size()))
            __builtin_trap();
        stand.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
        ByteWriter writer;
        stand.WritePropertyList(writer, kPropertyListAll);
    }

    const size_t before = reader.GetPosition();
    const PropertyBlockResult extra = stand.ReadExtraRecords(reader, version);
    if (reader.GetPosition() < before || reader.GetPosition() > reader.GetSize())
        __builtin_trap();
    if (extra == PropertyBlockResult::kOk && version >= 26 && stand.extraCount != 0 &&
        stand.extraRecords.size() != size_t(stand.extraCount))
        __builtin_trap();
    return 0;
}
