#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "elements/presetable_element.h"
#include "files/preset_record.h"

class ByteReader;
class ByteWriter;
class NX_CPtrArray;

// Where a preset's holder element stands: far outside any level.
constexpr float kPresetHolderPosition = 7680.0f;

// Clone and MakeNumberedName modes.
constexpr int32_t kPresetNumberedCopy = 0;  // "Foo" -> "Foo 2", "Foo7" -> "Foo8"
constexpr int32_t kPresetMutation = 1;      // "Foo" -> "Foo M1"
constexpr int32_t kPresetSameName = 2;      // Clone only: the name and the built-in flag stay

// A named set of property values for one element type. Elements refer to a
// preset by id and take its preset properties; a preset may be a mutation of
// a base preset, named by its base name, while its values differ from the
// base's. The values live in a holder element of the preset's type, made
// through the element factory and kept out of play.
class CPreset {
public:
    // The name is cut to 31 characters; a holder element is made for every
    // type but the player spawn (when the factory builds one), with its extra
    // records.
    CPreset(int32_t presetId, uint32_t type, const char* presetName, uint32_t isBuiltIn);
    ~CPreset();
    CPreset(const CPreset&) = delete;
    CPreset& operator=(const CPreset&) = delete;

    // A new preset of the same type and values, with a new id and no base
    // name; null without a level state. kPresetSameName keeps the name and
    // the built-in flag; the other modes name it with MakeNumberedName (null
    // when no name is free) and make it the user's.
    CPreset* Clone(int32_t mode, uint32_t useLibrary) const;
    // A new type gets a new holder element (with empty values).
    void SetType(uint32_t type);
    // Every stored value of the other's holder, when both have the type (not
    // the player spawn) and holders.
    void CopyPropertiesFrom(const CPreset& other);
    // SetProperty on the holder element (a 4-byte value).
    void SetHelperProperty(int32_t index, float value);
    // Deletes the holder element.
    void DestroyHelper();

    // 1 when both carry the same values: 0 when the types differ or only one
    // has a holder, 1 when neither has one; otherwise every property that
    // applies to this holder is compared with the other's at the same index,
    // texts as texts and numbers exactly.
    uint32_t CompareProperties(const CPreset& other) const;
    // 0 without a base name; 1 when the level has no preset of the base name
    // (it was deleted) or its values differ from this one's.
    uint32_t IsMutation() const;
    // A preset was renamed: the holder's references and the base name follow.
    void RenameBase(const char* oldName, const char* newName);

    // The preset record: the head, the holder's preset properties and its
    // extra records.
    void Write(ByteWriter& writer) const;
    // A new preset from a record written at the version; null when the
    // record ends early. A block that cannot be read sets no values, but the
    // reader keeps its place. During play the holder keeps the list of the
    // properties that applied, so that applying the preset copies exactly those.
    static CPreset* Read(ByteReader& reader, int32_t version);

    int32_t id;                         // unique in the level; 1 the player spawn, negative the other built-in ones
    uint32_t builtIn;                   // 1 for the level's default presets
    uint32_t elementType;               // ElementType
    char name[kPresetNameSize] = {};
    char baseName[kPresetNameSize] = {};  // the preset this one is a mutation of; "" = none
    CPresetableElement* holder = nullptr; // owned element holding the values; null for type 0 or when none is built

private:
    void CreateHelper();
};

// Finds a preset name that no other preset uses, from name, into out (size
// bytes, terminator included). kPresetNumberedCopy continues a trailing
// number ("Foo7" -> "Foo8") or starts one after a blank ("Foo" -> "Foo 2");
// kPresetMutation gives "Foo M1", "Foo M2" and so on. keepNumber starts with
// the name's own number (1, that is the bare name, without one) and allows the
// name itself. The presets searched are the level's, or with useLibrary in
// the editor the preset library's; preset itself (may be null) does not
// count. 1 when a name was written; 0 when none fits or is free.
uint32_t MakeNumberedName(int32_t mode, const CPreset* preset, const char* name, char* out, size_t size,
                          uint32_t useLibrary, uint32_t keepNumber);

// Enters the entries of a stored property block of an element of the type,
// written at the version, into table (indexed by property id), and converts
// them to the current layout. Ids the type does not keep (and ids beyond the
// table) are left out. Element records (presetRecord 0) and preset records
// (1) differ in one step. Answers how many ids hold a value afterwards: the
// entries entered and those a step added.
int32_t ConvertPropertyList(uint32_t type, std::span<const StoredProperty> entries, int32_t version,
                            uint32_t presetRecord, std::span<PropertyIdEntry> table);
// The same from the bytes of a block after its byte size; a damaged block
// enters nothing.
int32_t ConvertPropertyList(uint32_t type, std::span<const uint8_t> block, int32_t version, uint32_t presetRecord,
                            std::span<PropertyIdEntry> table);
