/*
 * Keeps named sets of property values, each held by an element that the preset owns. Reading
 * enters a stored block into a table indexed by property id, steps that table up to the current
 * layout and hands the present ids to the holder; writing asks the holder for its preset
 * properties. Copying and comparing match two holders by property index, so both must be of one
 * type. Descriptions land in one shared descriptor, so a value is copied out before the next is
 * asked for. Naming tries numbered candidates until one is free among the presets searched.
 */
#include "elements/preset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/labels.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/ptr_array.h"
#include "files/game_values.h"
#include "game/edit_mode.h"
#include "game/levelstate.h"
#include "game/playstate.h"
#include "script/token.h"

namespace {

constexpr const char* kHolderNamePrefix = "PresetHelperEntity";
constexpr uint32_t kCurrentPropertyVersion = 64;

// Clears the whole field first, because Write copies all its bytes and not just the text. The last
// byte stays zero as terminator; null gives an empty name.
void CopyName(char (&field)[kPresetNameSize], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text)
        std::memcpy(field, text, strnlen(text, kPresetNameSize - 1));
}

// The holder's script name: the prefix and the preset name without blanks.
std::string HolderName(const char* presetName) {
    // "Foo 2" gives "PresetHelperEntityFoo2", the same as "Foo2" would, so holder names are not
    // unique keys.
    std::string made = kHolderNamePrefix;
    for (const char* c = presetName; *c; ++c)
        if (*c != ' ')
            made += *c;
    return made;
}

// A described value, copied out of the shared descriptor before the next
// description overwrites it.
struct DescribedValue {
    uint32_t kind;
    float number;
    char text[kPropertyTextSize];

    explicit DescribedValue(const PropertyDescriptor& d) : kind(d.kind), number(d.value) {
        std::memcpy(text, d.text, sizeof text);
    }
    // This side's kind decides how both are compared. Texts are compared over the full buffer,
    // including the bytes after the terminator.
    bool Equals(const PropertyDescriptor& d) const {
        if (IsTextProperty(kind))
            return std::memcmp(text, d.text, sizeof text) == 0;
        return number == d.value;
    }
};

// A whole-number view of a stored value; the table keeps every number as f32.
class ValueTable {
public:
    explicit ValueTable(std::span<PropertyIdEntry> entries) : table(entries) {}

    bool Has(int32_t id) const { return Reaches(id) && table[size_t(id)].present; }
    float Number(int32_t id) const {
        // An id beyond the table reads as 0, so a step that must tell a stored 0 from a missing
        // value asks Has first.
        float value = 0.0f;
        if (Reaches(id))
            std::memcpy(&value, table[size_t(id)].value, sizeof value);
        return value;
    }
    int32_t Whole(int32_t id) const { return TruncateToInt(Number(id)); }
    // Stores the number and marks the id present.
    void Set(int32_t id, float value) {
        if (!Reaches(id))
            return;
        PropertyIdEntry& entry = table[size_t(id)];
        entry.present = 1;
        // The field is large enough for a text; clearing it leaves no old bytes behind the four of
        // the number.
        std::memset(entry.value, 0, sizeof entry.value);
        std::memcpy(entry.value, &value, sizeof value);
    }
    // Changes the number of an id that is present; an absent id stays absent.
    void Change(int32_t id, float value) {
        if (Has(id))
            Set(id, value);
    }

private:
    bool Reaches(int32_t id) const { return id >= 0 && size_t(id) < table.size(); }
    std::span<PropertyIdEntry> table;
};

// The wall's materials and named colours for its old combined style values
// 0..34 (step from version 37 to 48); a colour of -1 stays absent.
struct WallVariant {
    int32_t material;
    int32_t colour;
};
constexpr WallVariant kOldWallVariants[] = {
    {8, -1}, {1, 0},  {1, 0},  {1, 6},  {1, 2},  {1, 0},  {1, 12}, {1, 6},  {0, 0},  {0, 6},  {0, 2},  {0, 0},
    {0, 12}, {0, 6},  {2, 0},  {2, 12}, {2, 6},  {3, 0},  {3, 6},  {3, 2},  {3, 12}, {3, 6},  {4, 0},  {4, 6},
    {4, 2},  {4, 12}, {4, 6},  {5, 13}, {5, 14}, {0, 4},  {0, 0},  {6, 0},  {6, 11}, {0, 7},  {0, 7},
};
static_assert(std::size(kOldWallVariants) == 35);
// Old values the table does not know become the plain wall.
constexpr WallVariant kUnknownWallVariant = {0, 0};

// Does one step and answers the version reached. A version 30 wall passes through 31, 36, 37, 48,
// 59 and 64, and each step expects the numbering that the one before it left.
int32_t ConvertWall(ValueTable& values, int32_t version) {
    constexpr int32_t kSlotIds[] = {2, 3, 4};
    if (version <= 30) {
        for (int32_t id : kSlotIds)
            values.Change(id, values.Number(id) + 1.0f);
        return 31;
    }
    if (version <= 35) {
        for (int32_t id : kSlotIds) {
            const int64_t old = values.Whole(id);
            // Opens gaps in the numbering: 2 to 4 rise by 3, 5 to 9 by 6, 10 by 9, and 11 upwards
            // by 12. So 4 becomes 7, 5 becomes 11, 10 becomes 19 and 11 becomes 23.
            const int32_t rise = old >= 11 ? 12 : old >= 10 ? 9 : old >= 5 ? 6 : old >= 2 ? 3 : 0;
            if (rise != 0)
                values.Change(id, float(old + rise));
        }
        return 36;
    }
    if (version == 36) {
        for (int32_t id : kSlotIds) {
            const int64_t old = values.Whole(id);
            int64_t next = old;
            // Swaps 14 and 15 and frees 17, 21, 26 and 30: 16 stays, 17 becomes 18, 20 becomes 22,
            // 24 becomes 27 and 27 becomes 31.
            if (old >= 27)
                next = old + 4;
            else if (old >= 24)
                next = old + 3;
            else if (old >= 20)
                next = old + 2;
            else if (old > 16)
                next = old + 1;
            else if (old == 15)
                next = 14;
            else if (old == 14)
                next = 15;
            if (next != old)
                values.Change(id, float(next));
        }
        return 37;
    }
    if (version <= 47) {
        for (int32_t slot = 0; slot < 3; ++slot) {
            const int32_t id = kSlotIds[slot];
            if (!values.Has(id))
                continue;
            const int32_t old = values.Whole(id);
            const WallVariant variant =
                old >= 0 && old < int32_t(std::size(kOldWallVariants)) ? kOldWallVariants[old] : kUnknownWallVariant;
            // Slot ids 2, 3 and 4 fill the pairs 12/13, 14/15 and 16/17, material first and colour
            // second. An old value of 3 in id 2 stores material 1 in id 12 and colour 6 in id 13.
            const int32_t materialId = 12 + 2 * slot;
            values.Set(materialId, float(variant.material));
            if (variant.colour >= 0)
                values.Set(materialId + 1, float(variant.colour));
        }
        return 48;
    }
    if (version <= 58) {
        const int32_t geometry = values.Whole(1);
        if (values.Has(1) && (geometry == 8 || geometry == 9))
            values.Set(1, 1.0f);
        return 59;
    }
    return 64;
}

int32_t ConvertText(ValueTable& values, int32_t version, uint32_t presetRecord) {
    // Element records kept the text's settings in the current form all along.
    if (!presetRecord)
        return 64;
    if (version <= 10) {
        if (values.Has(3)) {
            // Moves each mode up by one and wraps the last: 0 becomes 1, 4 becomes 5 and 5 becomes
            // 0. The next step reads the modes in this new numbering.
            const int64_t mode = int64_t(values.Whole(3)) + 1;
            values.Set(3, float(mode == 6 ? 0 : mode));
        }
        return 11;
    }
    if (version <= 62) {
        // Splits the single mode into separate switches. Mode 1 sets ids 9, 11, 14 and 16, mode 2
        // sets 10 and 14, and mode 5 sets 9, 10, 11 and 14; a missing mode counts as 0 and sets
        // none.
        const int32_t mode = values.Has(3) ? values.Whole(3) : 0;
        if (mode == 1 || mode == 3 || mode == 5)
            values.Set(9, 1.0f);
        if (mode == 2 || mode == 4 || mode == 5)
            values.Set(10, 1.0f);
        if (mode == 1 || mode == 5)
            values.Set(11, 1.0f);
        // Must follow the switches above, since Set marks their ids present and this asks whether
        // any of the three is.
        if (!values.Has(9) && !values.Has(10) && !values.Has(11))
            values.Change(4, 0.0f);
        if (values.Has(1) && values.Number(1) == 0.0f)
            values.Set(12, 1.0f);
        if (mode != 0)
            values.Set(14, 1.0f);
        if (mode == 1)
            values.Set(16, 1.0f);
        return 63;
    }
    return 64;
}

int32_t ConvertEnemy(ValueTable& values, int32_t version) {
    if (version <= 34) {
        for (int32_t id : {5, 6})
            if (values.Has(id) && !IsBodyGraphic(values.Whole(id)))
                values.Set(id, 0.0f);
        // Eight ids, 12, 20 and so on up to 68; a value that is no part graphic falls back to 4,
        // where the body ids above fall back to 0.
        for (int32_t id = 12; id <= 68; id += 8)
            if (values.Has(id) && !IsPartGraphic(values.Whole(id)))
                values.Set(id, 4.0f);
        return 35;
    }
    if (version <= 54) {
        // Eight groups of ids, 11 apart: group 0 uses 76, 77 and 81, group 1 uses 87, 88 and 92.
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t used = 76 + 11 * k;
            const int32_t count = values.Whole(77 + 11 * k);
            const int32_t reduced = 81 + 11 * k;
            if (values.Has(used) && values.Number(used) != 0.0f && count > 1) {
                const float value = values.Number(reduced);
                // Takes one share off: 10 with a count of 5 becomes 8. The test for a count above
                // 1 keeps out a division by zero, and a count of 1, which would leave nothing.
                values.Change(reduced, value - value / float(count));
            }
        }
        return 55;
    }
    return 64;
}

// One conversion step for the type from the version; answers the next version.
int32_t ConvertStep(uint32_t type, ValueTable& values, int32_t version, uint32_t presetRecord) {
    // Each answer must be higher than the version passed in, because ConvertPropertyList calls
    // this until the current version is reached and would otherwise loop forever.
    switch (type) {
    case kElementLevelEnd:
        // Id 1 becomes the opposite of id 0: a stored 0 gives 1, other whole numbers give 0.
        if (values.Has(0))
            values.Set(1, values.Whole(0) == 0 ? 1.0f : 0.0f);
        return 64;
    case kElementMusic:
        if (version <= 49) {
            // Values from 9 upwards close up by one, so old 9 joins 8 and old 10 becomes 9.
            if (values.Has(0) && values.Whole(0) >= 9)
                values.Set(0, values.Number(0) - 1.0f);
            return 50;
        }
        return 64;
    case kElementText: return ConvertText(values, version, presetRecord);
    case kElementEnemy: return ConvertEnemy(values, version);
    case kElementWall: return ConvertWall(values, version);
    default: return 64;
    }
}

int32_t CountPresent(std::span<const PropertyIdEntry> table) {
    return int32_t(std::count_if(table.begin(), table.end(), [](const PropertyIdEntry& e) { return e.present != 0; }));
}

// The presets a new name must not repeat.
const NX_CPtrArray* PresetsToSearch(uint32_t useLibrary) {
    // Without an editor the library request falls back to the level's list. Null means there is
    // nothing to search, and NameTaken then calls every name free.
    if (useLibrary && g_EditMode)
        return &g_EditMode->PresetLibrary();
    return g_CurrentLevelstate ? &g_CurrentLevelstate->presets : nullptr;
}

bool NameTaken(const NX_CPtrArray* presets, const CPreset* self, const std::string& candidate) {
    if (!presets)
        return false;
    for (int32_t i = 0; i < presets->GetCount(); ++i) {
        const CPreset* other = presets->Get<CPreset>(i);
        // The preset itself is told apart by address, not by name, so its own name does not block
        // it.
        if (other != self && candidate == other->name)
            return true;
    }
    return false;
}

}  // namespace

CPreset::CPreset(int32_t presetId, uint32_t type, const char* presetName, uint32_t isBuiltIn)
    : id(presetId), builtIn(isBuiltIn), elementType(type) {
    // The name must be in place before the holder is made, since the holder's script name is built
    // from it.
    CopyName(name, presetName);
    CreateHelper();
}

CPreset::~CPreset() { DestroyHelper(); }

// Expects holder to be null on entry: it overwrites the pointer, and leaves it as it is for the
// player spawn.
void CPreset::CreateHelper() {
    if (elementType == kElementPlayerSpawn)
        return;
    const Vec3 where{kPresetHolderPosition, kPresetHolderPosition, 0.0f};
    holder = CreatePresetElement(elementType, 0, where, HolderName(name));
    if (!holder)
        return;
    holder->MakePresetHolder();
    holder->AllocateExtraRecords();
}

void CPreset::DestroyHelper() {
    delete holder;
    // CreateHelper may return without making a new holder, so the old pointer must not survive
    // here.
    holder = nullptr;
}

void CPreset::SetHelperProperty(int32_t index, float value) {
    if (holder)
        holder->SetProperty(index, &value, kPropertyTextSize);
}

CPreset* CPreset::Clone(int32_t mode, uint32_t useLibrary) const {
    if (!g_CurrentLevelstate)
        return nullptr;
    char newName[kPresetNameSize];
    uint32_t newBuiltIn = 0;
    // Only this branch skips the search for a free name, so two presets may then share one.
    if (mode == kPresetSameName) {
        CopyName(newName, name);
        newBuiltIn = builtIn;
    } else if (!MakeNumberedName(mode, this, name, newName, sizeof newName, useLibrary, 0)) {
        return nullptr;
    }
    // Comes after the naming, so a failed search uses up no preset id. The constructor leaves the
    // base name empty.
    CPreset* copy = new CPreset(g_CurrentLevelstate->NewPresetId(), elementType, newName, newBuiltIn);
    if (copy->holder && holder)
        copy->holder->ApplyPropertyList(*holder, kPropertyListAll, 0);
    return copy;
}

void CPreset::SetType(uint32_t type) {
    if (type == elementType)
        return;
    DestroyHelper();
    // Set between the two calls because CreateHelper reads it to choose the element to build.
    elementType = type;
    CreateHelper();
}

void CPreset::CopyPropertiesFrom(const CPreset& other) {
    if (other.elementType != elementType || elementType == kElementPlayerSpawn || !holder || !other.holder)
        return;
    holder->ApplyPropertyList(*other.holder, kPropertyListAll, 0);
}

uint32_t CPreset::CompareProperties(const CPreset& other) const {
    if (elementType != other.elementType || (holder == nullptr) != (other.holder == nullptr))
        return 0;
    if (!holder)
        return 1;
    // Only the properties that apply to this holder are compared, so the end of its list without a
    // difference means equal.
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        g_PropertyDescriptor.Clear();
        const uint32_t answer = holder->DescribeProperty(index, 0, kPropertyTextSize);
        if (answer == kPropertyAbsent)
            return 1;
        if (answer != kPropertyApplies)
            continue;
        const DescribedValue mine(g_PropertyDescriptor);
        // Cleared again so that nothing described for this holder can pass for the other's value.
        g_PropertyDescriptor.Clear();
        other.holder->DescribeProperty(index, 0, kPropertyTextSize);
        if (!mine.Equals(g_PropertyDescriptor))
            return 0;
    }
    return 1;
}

uint32_t CPreset::IsMutation() const {
    if (baseName[0] == 0)
        return 0;
    // The base is looked up by name on every call, so a renamed base is found again only after
    // RenameBase has updated the stored name.
    const CPreset* base = g_CurrentLevelstate ? g_CurrentLevelstate->FindPresetByName(baseName) : nullptr;
    if (!base)
        return 1;
    return CompareProperties(*base) ? 0 : 1;
}

void CPreset::RenameBase(const char* oldName, const char* newName) {
    if (!oldName || !newName)
        return;
    if (holder)
        holder->RenamePresetReference(oldName, newName);
    // The holder's references above are updated in any case; the base name changes only on an
    // exact match.
    if (std::strcmp(baseName, oldName) == 0)
        CopyName(baseName, newName);
}

void CPreset::Write(ByteWriter& writer) const {
    PresetRecord record;
    record.id = id;
    std::memcpy(record.name, name, sizeof name);
    std::memcpy(record.baseName, baseName, sizeof baseName);
    record.builtIn = builtIn;
    record.elementType = elementType;
    // Without a holder the property block stays empty, which Read takes as no values to set.
    if (holder) {
        ByteWriter entries;
        holder->WritePropertyEntries(entries, kPropertyListPreset);
        record.propertyBlock = entries.TakeBytes();
    }
    WritePresetRecordHead(writer, record);
    WritePresetExtraRecords(writer, elementType, holder);
}

CPreset* CPreset::Read(ByteReader& reader, int32_t version) {
    PresetRecord record;
    if (!ReadPresetRecordHead(reader, version, record))
        return nullptr;
    CPreset* preset = new CPreset(record.id, record.elementType, record.name, record.builtIn);
    // The constructor takes no base name, so it is filled in here from the record.
    std::memcpy(preset->baseName, record.baseName, sizeof preset->baseName);
    CPresetableElement* holder = preset->holder;
    if (holder && !record.propertyBlock.empty() && holder->elementType == record.elementType) {
        // A level reads every preset through it: one table of this thread's
        // instead of 92 KB made anew per preset. Only the type's ids take
        // part, and the conversion clears those first.
        thread_local std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
        const int32_t maxId = MaxPropertyId(record.elementType);
        // Ids start at 0, so a highest id of 98 needs 99 entries. A type without ids gets an empty
        // span.
        const size_t ids = maxId == kNoPropertyIds ? 0 : std::min(table.size(), size_t(maxId) + 1);
        const std::span<PropertyIdEntry> kept = std::span<PropertyIdEntry>(table).first(ids);
        ConvertPropertyList(record.elementType, std::span<const uint8_t>(record.propertyBlock), version, 1, kept);
        // The 16 extra bytes cover the 10 that the word, blank, two quotes and terminator need
        // around the name.
        char owner[kPresetNameSize + 16];
        std::snprintf(owner, sizeof owner, "preset \"%.*s\"", int(strnlen(preset->name, kPresetNameSize)),
                      preset->name);
        // Numbers outside their ranges are held to them on the way in, and the log names this
        // preset as the owner.
        holder->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(kept), owner);
    }
    // Without a holder the extra records are still read past: a preset whose
    // element could not be made must not cost the rest of the file.
    if (!ReadPresetExtraRecords(reader, version, record.elementType, holder)) {
        delete preset;
        return nullptr;
    }
    // Runs after the values are in, because which properties apply can depend on them.
    if (holder && g_Playstate)
        holder->BuildApplicableList();
    return preset;
}

uint32_t MakeNumberedName(int32_t mode, const CPreset* preset, const char* name, char* out, size_t size,
                          uint32_t useLibrary, uint32_t keepNumber) {
    if (!out || size == 0)
        return 0;
    std::string base = name ? std::string(name, strnlen(name, kPresetNameSize - 1)) : std::string();
    const std::string given = base;
    int64_t number = mode == kPresetMutation ? 1 : 2;
    int32_t digitCount = 0;
    std::string separator = " ";
    if (mode == kPresetNumberedCopy) {
        size_t firstDigit = base.size();
        // Walks back over the trailing digits: "Foo12" leaves the base "Foo" and a digit count of
        // 2.
        while (firstDigit > 0 && base[firstDigit - 1] >= '0' && base[firstDigit - 1] <= '9')
            --firstDigit;
        digitCount = int32_t(base.size() - firstDigit);
        if (digitCount > 0) {
            number = 0;
            // Stops as soon as the number passes the 32-bit limit, so the 64-bit sum cannot
            // overflow; the search below is then not entered and the answer is 0.
            for (size_t i = firstDigit; i < base.size() && number <= INT32_MAX; ++i)
                number = number * 10 + (base[i] - '0');
            base.resize(firstDigit);
            if (!keepNumber)
                ++number;
            // The digits join the base directly, as any blank before them is still part of it:
            // "Foo 7" becomes "Foo 8".
            separator.clear();
        } else {
            number = keepNumber ? 1 : 2;
        }
        // An empty name gives "2" and not a number after a blank.
        if (base.empty())
            separator.clear();
    }
    const NX_CPtrArray* presets = PresetsToSearch(useLibrary);
    // Candidates differ by their numbers and the list is finite, so the search
    // ends; a number that no longer fits ends it too.
    for (; number >= 0 && number <= INT32_MAX; ++number) {
        std::string digits = std::to_string(number);
        // Keeps the width of the old number: "Foo007" leads to "Foo008", while "Foo999" grows to
        // "Foo1000".
        if (int32_t(digits.size()) < digitCount)
            digits.insert(0, size_t(digitCount) - digits.size(), '0');
        // Only keepNumber starts an undigited name at 1, so "Foo" is tried as it stands before
        // "Foo 2".
        const bool bare = mode == kPresetNumberedCopy && number == 1 && !base.empty() && digitCount == 0;
        const std::string suffix = bare ? std::string() : (mode == kPresetMutation ? " M" : separator) + digits;
        if (suffix.size() >= size)
            return 0;
        // The base gives way to the suffix: with 32 bytes and " 2", at most 29 characters of it
        // are kept beside the terminator.
        const std::string candidate = base.substr(0, std::min(base.size(), size - 1 - suffix.size())) + suffix;
        // Shortening can rebuild the given name: 31 characters ending in " M1" are cut to 28 and
        // get " M1" again, so that candidate is passed over.
        if (!keepNumber && candidate == given)
            continue;
        if (NameTaken(presets, preset, candidate))
            continue;
        std::memcpy(out, candidate.c_str(), candidate.size() + 1);
        return 1;
    }
    return 0;
}

int32_t ConvertPropertyList(uint32_t type, std::span<const StoredProperty> entries, int32_t version,
                            uint32_t presetRecord, std::span<PropertyIdEntry> table) {
    const int32_t maxId = MaxPropertyId(type);
    if (maxId == kNoPropertyIds)
        return 0;
    // Only the ids the type keeps take part, so a stored id beyond them never
    // lands in the table.
    const std::span<PropertyIdEntry> kept = table.first(std::min(table.size(), size_t(maxId) + 1));
    // The caller may hand in a table used before, as Read does, and old entries would count as
    // present.
    std::fill(kept.begin(), kept.end(), PropertyIdEntry{});
    EnterPropertyEntries(entries, kept);
    ValueTable values(kept);
    int32_t at = version;
    // Version 40 music goes to 50 and then 64; a record already at the current version or above
    // takes no step.
    while (at < int32_t(kCurrentPropertyVersion))
        at = ConvertStep(type, values, at, presetRecord);
    return CountPresent(kept);
}

int32_t ConvertPropertyList(uint32_t type, std::span<const uint8_t> block, int32_t version, uint32_t presetRecord,
                            std::span<PropertyIdEntry> table) {
    std::vector<StoredProperty> entries;
    // The result can be ignored: a damaged block leaves entries empty, and the call below then
    // clears the table and answers 0.
    ParsePropertyBlock(block, entries);
    return ConvertPropertyList(type, std::span<const StoredProperty>(entries), version, presetRecord, table);
}
