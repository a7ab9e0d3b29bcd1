// Reads arbitrary bytes as the property block of a level record and, after
// it, as extra records. The first byte picks the file version and the class's
// extra-record count. Blocks must be taken whole or refused, entries set
// through the value table only within its ids, and no read may pass the end.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "elements/presetable_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"

namespace {

// Versions around the changes of the extra-record layout.
constexpr int32_t kVersions[] = {6, 25, 26, 27, 28, 63, 64};

// A class with a property of each stored form, whose setters check what they get.
class Stand : public CPresetableElement {
public:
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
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
