#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;
class CPresetableElement;

constexpr size_t kPresetNameSize = 32;  // bytes, terminator included

// Preset names are stored counted from this version on; before it, as a
// fixed 32-byte field and without a base name.
constexpr int32_t kPresetCountedNamesVersion = 7;

// One preset of a level file's preset section (also the editor's preset
// library and patterns): a named set of property values for one element type.
struct PresetRecord {
    int32_t id = 0;                      // preset id: 1 the player spawn's, negative the level's own defaults, 2 up the user's
    char name[kPresetNameSize] = {};
    char baseName[kPresetNameSize] = {};  // the preset this one is a mutation of; "" none; stored from version 7
    uint32_t builtIn = 0;                // 1 for the presets a level makes by itself
    uint32_t elementType = 0;            // ElementType
    std::vector<uint8_t> propertyBlock;  // the stored property values (the bytes after the block's byte size)
};

// The record is its head (id, names, built-in, type and property block),
// then, for a type whose presets hold their values in an element
// (PresetTypeHasHolder), that element's extra records.

// Reads the head; the record starts afresh. A name longer than its field
// keeps its first 31 characters, and the rest is read past. False when the
// head ends early.
bool ReadPresetRecordHead(ByteReader& reader, int32_t version, PresetRecord& record);
// Reads the extra records of a preset of the type: into the holder element
// (sized by its class), or read past when the preset has none, so that the
// reader keeps its place either way. Nothing for other types. False when
// they end early.
bool ReadPresetExtraRecords(ByteReader& reader, int32_t version, uint32_t elementType, CPresetableElement* holder);
// Head and extra records of a preset without a holder element.
bool ReadPresetRecord(ByteReader& reader, int32_t version, PresetRecord& record);

// Writes the head in the current layout.
void WritePresetRecordHead(ByteWriter& writer, const PresetRecord& record);
// The extra records of a preset of the type: the holder's, or an empty block
// for a type with holders when the preset has none. Nothing for other types.
void WritePresetExtraRecords(ByteWriter& writer, uint32_t elementType, CPresetableElement* holder);
// Head and extra records of a preset without a holder element.
void WritePresetRecord(ByteWriter& writer, const PresetRecord& record);
