// An element record's own values come from the level file, and downloaded
// levels may hold anything. The input is read as the property block of a
// level end and of a script trigger, entered by id as the level reader does,
// and also given as one raw value to every property index. The outcome must
// stay one of the three, the script name terminated, and what the elements
// then write must read back to the same elements.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "elements/level_end_element.h"
#include "elements/presetable_element.h"
#include "elements/script_trigger.h"
#include "engine/core/byte_writer.h"

namespace {

void Check(const CEnLevelEnd& end, const CEnScript& trigger) {
    if (end.outcome >= kLevelEndOutcomeCount)
        __builtin_trap();
    if (strnlen(trigger.scriptName, sizeof trigger.scriptName) >= sizeof trigger.scriptName)
        __builtin_trap();
}

// The element's own values, written and read into a fresh element of its class.
template <typename Element>
void RoundTrip(Element& element) {
    ByteWriter writer;
    element.WritePropertyEntries(writer, kPropertyListElement);
    std::vector<StoredProperty> entries;
    if (ParsePropertyBlock(writer.GetBytes(), entries) != PropertyBlockResult::kOk)
        __builtin_trap();
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    EnterPropertyEntries(entries, table);
    Element copy(nullptr, 0, Vec3{}, {});
    copy.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    ByteWriter again;
    copy.WritePropertyEntries(again, kPropertyListElement);
    if (again.GetBytes() != writer.GetBytes())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CEnLevelEnd end(nullptr, 1, Vec3{}, {});
    CEnScript trigger(nullptr, 2, Vec3{}, {});

    std::vector<StoredProperty> entries;
    if (ParsePropertyBlock(std::span<const uint8_t>(data, size), entries) == PropertyBlockResult::kOk) {
        static std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
        std::fill(table.begin(), table.end(), PropertyIdEntry{});
        EnterPropertyEntries(entries, table);
        end.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
        trigger.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
        Check(end, trigger);
    }

    // The raw bytes as one value of every kind, however short.
    char value[kPropertyTextSize] = {};
    std::memcpy(value, data, size < sizeof value ? size : sizeof value);
    const int32_t length = int32_t(size < sizeof value ? size : sizeof value);
    for (int32_t index = -1; index < 3; ++index) {
        end.SetProperty(index, value, length);
        trigger.SetProperty(index, value, length);
    }
    Check(end, trigger);
    RoundTrip(end);
    RoundTrip(trigger);
    return 0;
}
