#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;

constexpr size_t kPresetNameSize = 32;  // bytes, terminator included

// One preset of a level file's preset section (also the editor's preset
// library and patterns): a named set of property values for one element type.
struct PresetRecord {
    int32_t id = 0;                      // preset id: 1 the player spawn's, negative the level's own defaults, 2 up the user's
    char name[kPresetNameSize] = {};
    char baseName[kPresetNameSize] = {};  // the preset this one is a mutation of; "" none; stored from version 7
    uint32_t builtIn = 0;                // 1 for the presets a level makes by itself
    uint32_t elementType = 0;            // ElementType
    std::vector<uint8_t> propertyBlock;  // the stored property values (the bytes after the block's byte count)
};

// Whether a preset of the type holds its values in an element of that type:
// only such presets store the extra-record block after their properties.
bool PresetTypeHasHolder(uint32_t elementType);

// Reads one preset record; the record starts afresh. Names longer than the
// field are cut (the rest is read past). Stored extra records are read past:
// no element class keeps any. False when the record ends early.
bool ReadPresetRecord(ByteReader& reader, int32_t version, PresetRecord& record);
// Writes the record in the current layout, with an empty extra-record block
// for the types that have a holder.
void WritePresetRecord(ByteWriter& writer, const PresetRecord& record);
