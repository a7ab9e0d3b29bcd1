#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "elements/property_kinds.h"
#include "files/level_records.h"

class ByteReader;
class ByteWriter;
class CMenuItem;
class CMenuPanel;
class CPreset;

// One property as DescribeProperty reports it; the walk fills the one shared
// record g_PropertyDescriptor, one property at a time.
struct PropertyDescriptor {
    uint32_t kind;                    // PropertyKind
    uint32_t flag;                    // 1 a preset property (stored with the preset); 0 the element's own
    float value;                      // number-like kinds (whole numbers, choices, check boxes)
    char text[kPropertyTextSize];     // text kinds; all 64 bytes may be characters (no terminator then)
    float minimum;                    // number and choice kinds
    float maximum;
    char label[kPropertyTextSize];    // display name, zero-terminated
    uint32_t group;                   // property group 1..5; 0 none
    uint32_t extraWord;               // the configurable enemy's own word
    char unitMark;                    // shown after minimum and maximum ('%'); 0 none
    uint32_t companionValue;          // a wall slot's material, for its colour property

    // Zero everywhere, so that a walk never carries a value of the previous property.
    void Clear();
    // Copies at most 64 characters; the rest of the field is zero.
    void SetText(std::string_view value);
    // Cut to 63 characters.
    void SetLabel(std::string_view value);
    // The text value, at most 64 characters.
    std::string_view GetText() const;
};
extern PropertyDescriptor g_PropertyDescriptor;

// The group of a change batch that rebuilds no group: single values set on an
// object that keeps all its others.
constexpr int32_t kChangeNoGroup = -1;

// DescribeProperty answers.
constexpr uint32_t kPropertyAbsent = 0;         // no such property: the walk ends
constexpr uint32_t kPropertyApplies = 1;
constexpr uint32_t kPropertyNotApplicable = 2;  // exists, hidden by another setting

// WritePropertyList and ApplyPropertyList modes.
constexpr int32_t kPropertyListPreset = 0;   // preset properties only (flag 1)
constexpr int32_t kPropertyListElement = 1;  // the element's own properties only (flag 0)
constexpr int32_t kPropertyListAll = 2;

// A walk never goes beyond this index, whatever a class answers.
constexpr int32_t kMaxPropertyIndex = 4096;

// Ids of the value table that presets are read through: ids 0 to 1411.
constexpr int32_t kPropertyIdTableSize = 1412;

// An extra record: eight words a class keeps beside its properties.
struct ExtraRecord {
    uint32_t words[8];
};
static_assert(sizeof(ExtraRecord) == 32);

// One entry of the value table by property id.
struct PropertyIdEntry {
    uint8_t present;                  // non-zero: value holds a stored value for this id
    char value[kPropertyTextSize];    // text (up to 64 characters), or an f32 in the first four bytes
};
static_assert(sizeof(PropertyIdEntry) == 65);

// One entry of a property block as read from a file.
struct StoredProperty {
    uint32_t id;                      // property id of the class
    uint32_t kind;                    // PropertyKind: a stored one
    char value[kPropertyTextSize];    // text kinds: 64 bytes as stored; others: the f32 in the first four, rest zero
};

enum class PropertyBlockResult : int32_t {
    kOk = 0,
    kEndsEarly = 1,  // the bytes end inside the block
    kDamaged = 2,    // a count, kind or length that the block's size cannot hold
};

// The editable-property interface of every placeable element and of walls.
// Properties are walked by index; each has a stored id that files keep, so a
// class may reorder or insert properties without breaking stored levels.
class CPresetableElement {
public:
    CPresetableElement() = default;
    virtual ~CPresetableElement() = default;
    CPresetableElement(const CPresetableElement&) = delete;
    CPresetableElement& operator=(const CPresetableElement&) = delete;

    // Fills g_PropertyDescriptor for the index; kPropertyAbsent,
    // kPropertyApplies or kPropertyNotApplicable. Without labelWanted only
    // kind, flag and value (or text) are filled. maxLength is always 64.
    virtual uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) = 0;
    // value points at an f32, or for text kinds at up to maxLength characters
    // that need not be terminated.
    virtual uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) = 0;
    // Around a batch of SetProperty calls. A preset holder clears what the
    // group rebuilds (0 every group); kChangeNoGroup clears nothing, for
    // values set one by one.
    virtual void BeginChange(int32_t group) { (void)group; }
    virtual void EndChange() {}
    // Turns the object into the holder of a preset's values.
    virtual void MakePresetHolder() = 0;
    // Takes the values of the preset.
    virtual void ApplyPreset(CPreset* preset) = 0;
    // 1 when the object refers to the preset by name.
    virtual uint32_t UsesPreset(const CPreset* preset) {
        (void)preset;
        return 0;
    }
    // The n-th preset name the object refers to that the level lacks; null when none.
    virtual const char* GetMissingPresetName(int32_t n) {
        (void)n;
        return nullptr;
    }
    // The heading of group 1..5 into text; 0 when the group has none.
    virtual uint32_t GetGroupName(int32_t group, char* text, size_t size) {
        (void)group, (void)text, (void)size;
        return 0;
    }
    virtual uint32_t HasGroups() { return 0; }
    virtual void RenamePresetReference(const char* oldName, const char* newName) { (void)oldName, (void)newName; }
    // The stored id of the property; -1 for none.
    virtual int32_t GetPropertyId(int32_t index) {
        (void)index;
        return -1;
    }
    virtual int32_t GetExtraRecordCount() { return 0; }
    // The first word of the extra records becomes 0.
    virtual void ClearExtraRecords();
    // The object's own entries of the editor's context menu.
    virtual void AddEditorMenuItems(CMenuPanel* panel, int32_t firstAction, float width) {
        (void)panel, (void)firstAction, (void)width;
    }
    // 1 when the entry was the object's.
    virtual uint32_t OnEditorMenuItem(int32_t item, float value) {
        (void)item, (void)value;
        return 0;
    }
    // Builds entry number entry; null for none.
    virtual CMenuItem* AddEditorMenuItem(int32_t entry, CMenuPanel* panel, int32_t action, float value) {
        (void)entry, (void)panel, (void)action, (void)value;
        return nullptr;
    }

    // Property blocks. WritePropertyList writes the block (byte size, then
    // the entries) and answers the bytes written; WritePropertyEntries writes
    // only what follows the byte size. A property is written when it applies,
    // its kind is stored and the mode admits its flag.
    uint32_t WritePropertyList(ByteWriter& writer, int32_t mode);
    void WritePropertyEntries(ByteWriter& writer, int32_t mode);

    // Sets properties between BeginChange(0) and EndChange: by index from a
    // list ended by index -1 (or by its end), or by id from a value table.
    // Ids the table does not reach are ignored; the walk by index ends at the
    // first index without an id. Values come from files and scripts, so each
    // number is held to its property: not a number keeps the value the
    // property had, others are clamped into the minimum and maximum
    // described once the whole batch is in (check boxes into 0 and 1; a
    // number without a range, or of a property that then does not apply, is
    // only made finite), and a choice outside its table keeps the value the
    // property had; texts are taken as they are. Each value changed so is
    // logged with owner (naming the element) when owner is given. Answers how
    // many values were changed.
    int32_t SetPropertiesFromTexts(std::span<const PropertyText> byIndex, const char* owner = nullptr);
    int32_t SetPropertiesFromTexts(std::span<const PropertyIdEntry> byId, const char* owner = nullptr);

    // Copies values from another object of the same class between
    // BeginChange(group) and EndChange. Mode 2 every stored property, mode 1
    // the element's own; mode 0 the preset properties, of one group when
    // group is not 0, else those of the source's applicable list when it
    // has one.
    void ApplyPropertyList(CPresetableElement& source, int32_t mode, int32_t group);
    // A stored number outside its range is set to the nearer bound.
    void ClampToRange(int32_t index);
    // Keeps the indices of the properties that apply now.
    void BuildApplicableList();
    const std::optional<std::vector<int32_t>>& GetApplicableList() const { return applicableList; }

    // Extra records: byte size, count, then the records.
    void WriteExtraRecords(ByteWriter& writer);
    // Files before version 26 hold none; the byte size is stored from 28 on;
    // the records themselves are taken only from a version-64 file whose
    // count matches the class's, otherwise skipped (the buffer stays zero).
    PropertyBlockResult ReadExtraRecords(ByteReader& reader, int32_t version);
    // A zeroed buffer for the class's count; none when the count is 0.
    void AllocateExtraRecords();

    uint32_t elementType = 40;                 // ElementType; 40 = no type
    uint32_t presetId = 0;                     // preset whose values the object carries; 0 = none
    std::vector<ExtraRecord> extraRecords;     // empty = none
    std::optional<std::vector<int32_t>> applicableList;  // indices that applied when built; none until built

protected:
    // Clears g_PropertyDescriptor, then describes the index.
    uint32_t Describe(int32_t index, uint32_t labelWanted);

private:
    struct BoundEntry {
        int32_t index;
        const char* value;  // 64 bytes: a text, or an f32 in the first four
        float given = 0.0f;
        float before = 0.0f;
    };
    int32_t SetBounded(std::span<const BoundEntry> entries, const char* owner);
};

// Reads the entries of a property block whose byte size was already read:
// body is exactly that many bytes. Entries that would run past the body, an
// entry count the body cannot hold, and kinds that are unknown or never
// stored make the block damaged (and entries empty); bytes after the last
// entry are ignored.
PropertyBlockResult ParsePropertyBlock(std::span<const uint8_t> body, std::vector<StoredProperty>& entries);
// Reads a whole block: its byte size, then the entries.
PropertyBlockResult ReadPropertyBlock(ByteReader& reader, std::vector<StoredProperty>& entries);
// Marks each entry's id present in the table with its value; ids the table
// does not reach are left out. Answers how many were entered.
int32_t EnterPropertyEntries(std::span<const StoredProperty> entries, std::span<PropertyIdEntry> table);

// The text of a property value: at most maxLength (and at most 64)
// characters, ending at the first zero.
std::string_view PropertyTextValue(const void* value, int32_t maxLength);
