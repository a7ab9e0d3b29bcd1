#include "elements/presetable_element.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/log.h"

PropertyDescriptor g_PropertyDescriptor;

namespace {

constexpr uint32_t kStoredValueSize = 4;

// Extra records came with version 26, their byte size with 28, and only
// version-64 files hold records the current classes can take.
constexpr int32_t kExtraRecordsVersion = 26;
constexpr int32_t kExtraRecordSizeVersion = 28;
constexpr int32_t kExtraRecordContentVersion = 64;

// A described property's value, copied out of the shared descriptor before
// SetProperty runs (which may describe properties itself).
struct HeldValue {
    uint32_t kind;
    float number;
    char text[kPropertyTextSize];

    HeldValue() : kind(0), number(0.0f), text{} {}
    explicit HeldValue(const PropertyDescriptor& descriptor)
        : kind(descriptor.kind), number(descriptor.value) {
        std::memcpy(text, descriptor.text, sizeof text);
    }
    const void* Pointer() const { return IsTextProperty(kind) ? static_cast<const void*>(text) : &number; }
};

bool Admits(int32_t mode, uint32_t flag) {
    if (mode == kPropertyListPreset)
        return flag == 1;
    if (mode == kPropertyListElement)
        return flag == 0;
    return true;
}

bool IsTextEntry(uint32_t kind) { return IsTextProperty(kind) != 0; }

}  // namespace

void PropertyDescriptor::Clear() { *this = PropertyDescriptor{}; }

void PropertyDescriptor::SetText(std::string_view value) {
    std::memset(text, 0, sizeof text);
    std::memcpy(text, value.data(), std::min(value.size(), sizeof text));
}

void PropertyDescriptor::SetLabel(std::string_view value) {
    std::memset(label, 0, sizeof label);
    std::memcpy(label, value.data(), std::min(value.size(), sizeof label - 1));
}

std::string_view PropertyDescriptor::GetText() const { return {text, strnlen(text, sizeof text)}; }

std::string_view PropertyTextValue(const void* value, int32_t maxLength) {
    if (!value || maxLength <= 0)
        return {};
    const char* chars = static_cast<const char*>(value);
    return {chars, strnlen(chars, size_t(std::min(maxLength, kPropertyTextSize)))};
}

uint32_t CPresetableElement::Describe(int32_t index, uint32_t labelWanted) {
    g_PropertyDescriptor.Clear();
    return DescribeProperty(index, labelWanted, kPropertyTextSize);
}

void CPresetableElement::ClearExtraRecords() {
    if (!extraRecords.empty())
        extraRecords.front().words[0] = 0;
}

void CPresetableElement::WritePropertyEntries(ByteWriter& writer, int32_t mode) {
    // The entries go to a buffer first: the count precedes them, and one walk
    // can neither count more entries than it writes nor fewer.
    ByteWriter entries;
    uint32_t count = 0;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        const uint32_t answer = Describe(index, 0);
        if (answer == kPropertyAbsent)
            break;
        const PropertyDescriptor& d = g_PropertyDescriptor;
        if (answer != kPropertyApplies || !IsStoredKind(d.kind) || !Admits(mode, d.flag))
            continue;
        entries.WriteU32(uint32_t(GetPropertyId(index)));
        entries.WriteU32(d.kind);
        if (IsTextEntry(d.kind))
            entries.WriteBytes(d.text, sizeof d.text);
        else
            entries.WriteF32(d.value);
        ++count;
    }
    if (count == 0)
        return;
    writer.WriteU32(count);
    writer.WriteBytes(entries.GetBytes().data(), entries.GetSize());
}

uint32_t CPresetableElement::WritePropertyList(ByteWriter& writer, int32_t mode) {
    ByteWriter body;
    WritePropertyEntries(body, mode);
    writer.WriteU32(uint32_t(body.GetSize()));
    writer.WriteBytes(body.GetBytes().data(), body.GetSize());
    return uint32_t(4 + body.GetSize());
}

namespace {

// A choice inside its table: the described range when there is one, else
// the kind's labels.
bool IsChoiceInTable(const PropertyDescriptor& d, float value) {
    if (!std::isfinite(value))
        return false;
    if (d.maximum > d.minimum)
        return value >= d.minimum && value <= d.maximum;
    return !HasChoiceLabels(d.kind) || !GetPropertyChoiceLabel(d.kind, value).empty();
}

// The range a number or check box is held to: check boxes without one take
// 0 and 1; false for a number without a range.
bool HeldRangeOf(const PropertyDescriptor& d, float& low, float& high) {
    low = d.minimum;
    high = d.maximum;
    if ((d.kind == kPropertyCheckBox || d.kind == kPropertyCheckBoxLabel) && !(high > low))
        low = 0.0f, high = 1.0f;
    return high > low;
}

void LogHeldValue(const char* owner, const PropertyDescriptor& d, float given, float now) {
    const char* label = d.label;
    while (*label == ' ')
        ++label;
    LogMessagef("Level value out of range: %s, property \"%.63s\": %g became %g", owner, label, double(given),
                double(now));
}

}  // namespace

int32_t CPresetableElement::SetBounded(std::span<const BoundEntry> entries, const char* owner) {
    // Numbers go in first and are held to their ranges after the batch: one
    // property's range may hang on another set later in it. A choice's
    // table hangs on nothing, so a choice outside it never goes in.
    std::vector<BoundEntry> numbers;
    int32_t changed = 0;
    for (const BoundEntry& entry : entries) {
        const uint32_t answer = Describe(entry.index, 1);
        const PropertyDescriptor& d = g_PropertyDescriptor;
        if (answer == kPropertyAbsent || !IsStoredKind(d.kind) || IsTextProperty(d.kind)) {
            SetProperty(entry.index, entry.value, kPropertyTextSize);
            continue;
        }
        float given;
        std::memcpy(&given, entry.value, sizeof given);
        if (IsChoiceKind(d.kind)) {
            if (IsChoiceInTable(d, given)) {
                SetProperty(entry.index, &given, kPropertyTextSize);
            } else {
                ++changed;
                if (owner)
                    LogHeldValue(owner, d, given, d.value);
            }
            continue;
        }
        numbers.push_back(BoundEntry{entry.index, entry.value, given, d.value});
        // Not a number keeps what the property held; an infinity goes in as
        // the largest finite number of its sign and meets its bound below.
        if (std::isnan(given))
            continue;
        const float finite = std::isinf(given) ? std::copysign(FLT_MAX, given) : given;
        SetProperty(entry.index, &finite, kPropertyTextSize);
    }
    for (const BoundEntry& entry : numbers) {
        const uint32_t answer = Describe(entry.index, 1);
        if (answer == kPropertyAbsent)
            continue;
        const PropertyDescriptor& d = g_PropertyDescriptor;
        // A property that does not apply drives nothing, and the value that
        // switches it off may lie outside its range (a start animation of
        // 0 ticks): it is only made finite. A given value inside the range
        // stands, whatever rounding the class's units give its description.
        float low, high, now = d.value;
        if (answer == kPropertyApplies && HeldRangeOf(d, low, high)) {
            if (entry.given >= low && entry.given <= high)
                continue;
            now = std::clamp(std::isnan(d.value) ? entry.before : d.value, low, high);
        } else if (std::isfinite(entry.given)) {
            continue;
        }
        ++changed;
        if (owner)
            LogHeldValue(owner, d, entry.given, now);
        if (!(now == d.value))
            SetProperty(entry.index, &now, kPropertyTextSize);
    }
    return changed;
}

int32_t CPresetableElement::SetPropertiesFromTexts(std::span<const PropertyText> byIndex, const char* owner) {
    std::vector<BoundEntry> entries;
    for (const PropertyText& entry : byIndex) {
        if (entry.index == -1)
            break;
        entries.push_back(BoundEntry{entry.index, entry.value});
    }
    BeginChange(0);
    const int32_t changed = SetBounded(entries, owner);
    EndChange();
    return changed;
}

int32_t CPresetableElement::SetPropertiesFromTexts(std::span<const PropertyIdEntry> byId, const char* owner) {
    std::vector<BoundEntry> entries;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        const int32_t id = GetPropertyId(index);
        if (id == -1)
            break;
        if (id < 0 || size_t(id) >= byId.size() || !byId[size_t(id)].present)
            continue;
        entries.push_back(BoundEntry{index, byId[size_t(id)].value});
    }
    BeginChange(0);
    const int32_t changed = SetBounded(entries, owner);
    EndChange();
    return changed;
}

void CPresetableElement::ApplyPropertyList(CPresetableElement& source, int32_t mode, int32_t group) {
    BeginChange(group);
    if (mode == kPropertyListPreset && group == 0 && source.applicableList) {
        for (int32_t index : *source.applicableList) {
            // The list decides, not the flag or whether the property applies now.
            if (source.Describe(index, 0) == kPropertyAbsent)
                continue;
            const HeldValue held(g_PropertyDescriptor);
            SetProperty(index, held.Pointer(), kPropertyTextSize);
        }
        EndChange();
        return;
    }
    // Groups are filled only when labels are asked for.
    const uint32_t labels = mode == kPropertyListPreset && group != 0 ? 1 : 0;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        const uint32_t answer = source.Describe(index, labels);
        if (answer == kPropertyAbsent)
            break;
        const PropertyDescriptor& d = g_PropertyDescriptor;
        if (answer != kPropertyApplies)
            continue;
        bool copy;
        if (mode != kPropertyListPreset)
            copy = IsStoredKind(d.kind) && Admits(mode, d.flag);
        else
            copy = d.flag == 1 && (group == 0 || d.group == 0 || d.group == uint32_t(group));
        if (!copy)
            continue;
        const HeldValue held(d);
        SetProperty(index, held.Pointer(), kPropertyTextSize);
    }
    EndChange();
}

void CPresetableElement::ClampToRange(int32_t index) {
    if (Describe(index, 1) != kPropertyApplies)
        return;
    const PropertyDescriptor& d = g_PropertyDescriptor;
    if (!IsStoredKind(d.kind) || IsTextProperty(d.kind))
        return;
    float bound;
    if (d.value < d.minimum)
        bound = d.minimum;
    else if (d.value > d.maximum)
        bound = d.maximum;
    else
        return;
    SetProperty(index, &bound, kPropertyTextSize);
}

void CPresetableElement::BuildApplicableList() {
    std::vector<int32_t> indices;
    for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
        const uint32_t answer = Describe(index, 1);
        if (answer == kPropertyAbsent)
            break;
        if (answer == kPropertyApplies)
            indices.push_back(index);
    }
    applicableList = std::move(indices);
}

void CPresetableElement::AllocateExtraRecords() {
    const int32_t count = GetExtraRecordCount();
    extraRecords.assign(size_t(std::max(count, 0)), ExtraRecord{});
}

void CPresetableElement::WriteExtraRecords(ByteWriter& writer) {
    const uint32_t count = uint32_t(std::max(GetExtraRecordCount(), 0));
    writer.WriteU32(count * uint32_t(sizeof(ExtraRecord)));
    writer.WriteU32(count);
    // The byte size promises count records: a missing buffer writes zeroed
    // ones, so a reader skipping by that size lands on the next field.
    for (uint32_t i = 0; i < count; ++i) {
        const ExtraRecord record = i < extraRecords.size() ? extraRecords[i] : ExtraRecord{};
        for (uint32_t word : record.words)
            writer.WriteU32(word);
    }
}

PropertyBlockResult CPresetableElement::ReadExtraRecords(ByteReader& reader, int32_t version) {
    if (version < kExtraRecordsVersion)
        return PropertyBlockResult::kOk;
    const uint32_t classCount = uint32_t(std::max(GetExtraRecordCount(), 0));
    const uint64_t classBytes = uint64_t(classCount) * sizeof(ExtraRecord);
    uint64_t byteSize = classBytes;
    if (version >= kExtraRecordSizeVersion) {
        uint32_t stored;
        if (!reader.ReadU32(stored))
            return PropertyBlockResult::kEndsEarly;
        byteSize = stored;
    }
    // Records not taken from the file stay zero, never left as they were.
    if (classCount != 0)
        extraRecords.assign(classCount, ExtraRecord{});
    uint32_t storedCount;
    if (!reader.ReadU32(storedCount))
        return PropertyBlockResult::kEndsEarly;
    if (byteSize > reader.GetRemaining())
        return PropertyBlockResult::kEndsEarly;
    if (storedCount == classCount && version >= kExtraRecordContentVersion && byteSize == classBytes) {
        for (ExtraRecord& record : extraRecords)
            for (uint32_t& word : record.words)
                reader.ReadU32(word);
        return PropertyBlockResult::kOk;
    }
    reader.Skip(size_t(byteSize));
    return PropertyBlockResult::kOk;
}

namespace {

PropertyBlockResult ParseEntries(std::span<const uint8_t> body, std::vector<StoredProperty>& entries) {
    if (body.empty())
        return PropertyBlockResult::kOk;
    ByteReader reader(body);
    uint32_t count;
    if (!reader.ReadU32(count))
        return PropertyBlockResult::kDamaged;
    // Every entry takes at least an id, a kind and a 4-byte value.
    constexpr size_t kSmallestEntry = 12;
    if (count > reader.GetRemaining() / kSmallestEntry)
        return PropertyBlockResult::kDamaged;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        StoredProperty entry{};
        if (!reader.ReadU32(entry.id) || !reader.ReadU32(entry.kind))
            return PropertyBlockResult::kDamaged;
        if (!IsKnownStoredKind(entry.kind))
            return PropertyBlockResult::kDamaged;
        const size_t valueSize = IsTextEntry(entry.kind) ? sizeof entry.value : kStoredValueSize;
        if (!reader.ReadBytes(entry.value, valueSize))
            return PropertyBlockResult::kDamaged;
        entries.push_back(entry);
    }
    return PropertyBlockResult::kOk;
}

}  // namespace

PropertyBlockResult ParsePropertyBlock(std::span<const uint8_t> body, std::vector<StoredProperty>& entries) {
    entries.clear();
    const PropertyBlockResult result = ParseEntries(body, entries);
    // A damaged block gives nothing, not the entries before the damage.
    if (result != PropertyBlockResult::kOk)
        entries.clear();
    return result;
}

PropertyBlockResult ReadPropertyBlock(ByteReader& reader, std::vector<StoredProperty>& entries) {
    entries.clear();
    uint32_t byteSize;
    if (!reader.ReadU32(byteSize))
        return PropertyBlockResult::kEndsEarly;
    std::vector<uint8_t> body;
    if (!reader.ReadBlock(body, byteSize))
        return PropertyBlockResult::kEndsEarly;
    return ParsePropertyBlock(body, entries);
}

int32_t EnterPropertyEntries(std::span<const StoredProperty> entries, std::span<PropertyIdEntry> table) {
    int32_t entered = 0;
    for (const StoredProperty& entry : entries) {
        if (entry.id >= table.size())
            continue;
        PropertyIdEntry& slot = table[entry.id];
        slot.present = 1;
        std::memcpy(slot.value, entry.value, sizeof slot.value);
        ++entered;
    }
    return entered;
}
