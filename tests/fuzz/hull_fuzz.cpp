// Builds a hull from arbitrary bytes: a property block as a preset in a level
// file holds it (applied by id, as the loader does), then corners, then a
// hole. Whatever the values, the hull must build a mesh of bounded size, keep
// its slots within the cache, and answer the point test; a hole is bridged
// into the cap outline only when it fits, and never leaves it short.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "engine/core/byte_reader.h"

namespace {

constexpr int32_t kMaxCorners = 48;

void AddCorners(CHull& hull, ByteReader& reader) {
    uint8_t count = 0;
    reader.ReadU8(count);
    for (int32_t i = 0; i < count % kMaxCorners; ++i) {
        float xy[2] = {};
        if (!reader.ReadF32(xy[0]) || !reader.ReadF32(xy[1]))
            return;
        hull.AddNode(xy[0], xy[1]);
    }
}

void Check(const CHull& hull) {
    if (hull.GetStyleIndex() < 0 || hull.GetStyleIndex() >= kHullStyleCount)
        __builtin_trap();
    for (int32_t s = 0; s < hull.GetSlotCount(); ++s) {
        const HullSlot& slot = hull.GetSlot(s);
        if (slot.material < 0 || slot.material >= kHullMaterialCount || slot.colour < 0 ||
            slot.colour >= kHullColourCount)
            __builtin_trap();
    }
    const CHullStyle* style = hull.GetStyle();
    if (style && hull.profile.size() > style->profile.size() * 256)
        __builtin_trap();
    if (!hull.invalid && hull.edges.GetCount() != hull.nodes.GetCount())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CHullResources resources;
    ByteReader reader(data, size);

    CHull hull(1);
    std::vector<StoredProperty> entries;
    if (ReadPropertyBlock(reader, entries) == PropertyBlockResult::kOk) {
        static std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
        std::fill(table.begin(), table.end(), PropertyIdEntry{});
        EnterPropertyEntries(entries, table);
        hull.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    }
    AddCorners(hull, reader);
    hull.BuildGeometry();
    Check(hull);
    const std::vector<Vec3> outline = hull.capOutline;

    CHull hole(2);
    hole.Link(1);
    AddCorners(hole, reader);
    hole.BuildGeometry();
    Check(hole);
    if (hull.MergeHoleIntoCap(hole)) {
        if (hull.capOutline.size() != outline.size() + size_t(hole.nodes.GetCount()) + 2)
            __builtin_trap();
    } else if (hull.capOutline.size() != outline.size() ||
               (!outline.empty() &&
                std::memcmp(hull.capOutline.data(), outline.data(), outline.size() * sizeof(Vec3)) != 0)) {
        __builtin_trap();
    }

    float point[2] = {};
    if (reader.ReadF32(point[0]) && reader.ReadF32(point[1])) {
        const uint32_t answer = hull.TestPoint({point[0], point[1], 0.0f});
        if (answer > 1)
            __builtin_trap();
    }
    hull.Rebuild();
    return 0;
}
