// The entity tool's records in step, pattern and paste files.

#include "editor/le_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "editor/le_hull.h"
#include "editor/le_entity_shared.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"

using le_entity_shared::PresetOf;

namespace {

// Every record holds at least one word: a count above the bytes left / 4 is a damaged file.
constexpr size_t kEntityMinimumRecordBytes = 4;

// Dividing the bytes left, rather than multiplying the count, means no product can overflow. With
// 10 bytes left, 10 / 4 gives 2, so a count of 2 passes and 3 fails. Passing is only a first
// sieve: each record read can still fail on its own.
bool EntityCountFits(uint32_t count, const ByteReader& reader) {
    return size_t(count) <= reader.GetRemaining() / kEntityMinimumRecordBytes;
}

}  // namespace

// ---- Records ----------------------------------------------------------------

void CLeEntity::AddRemap(uint32_t kind, uint32_t oldId, uint32_t newId) {
    AppendRemapRecord(owner, kind, 0, oldId, newId);
}

// A result of 0 cannot be told from a missing record by itself, so callers must test *found before
// using the returned id.
uint32_t CLeEntity::FindRemap(uint32_t kind, uint32_t oldId, uint32_t* found) const {
    const uint32_t* record = FindRemapRecord(owner, kind, 0, oldId);
    *found = record ? 1 : 0;
    return record ? record[3] : 0;
}

// Presets shared by several elements are written once, in the order they are first met: elements
// using A, B, A give a count of 2, then A and B. Mutation presets are left out.
void CLeEntity::WriteReferencedRecords(ByteWriter& writer) {
    std::vector<CPreset*> used;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CPreset* preset = PresetOf(*SelectedElement(i));
        if (preset && !preset->IsMutation() && std::find(used.begin(), used.end(), preset) == used.end())
            used.push_back(preset);
    }
    writer.WriteU32(uint32_t(used.size()));
    for (const CPreset* preset : used)
        preset->Write(writer);
}

// Runs before ReadSelection, which needs both the pastedPresets list and the preset remaps made
// here. A conflict or a full preset list does not stop the loop: the first such answer is kept and
// the remaining records are still read. Only damaged data ends it early.
int32_t CLeEntity::ReadReferencedRecords(ByteReader& reader, uint32_t version) {
    if (!owner)
        return kPastePresetConflict;
    uint32_t count = 0;
    if (!reader.ReadU32(count))
        return kToolReadDamaged;
    // The sum is made in 64 bits so that a huge count from the file cannot wrap round and slip
    // under the limit.
    if (owner->presets.GetCount() + int64_t(count) > kMaxPresets)
        return kPastePresetLimit;
    if (!EntityCountFits(count, reader))
        return kToolReadDamaged;
    if (!owner->pastedPresets)
        owner->pastedPresets = new NX_CPtrArray(16);
    int32_t answer = kToolReadOk;
    for (uint32_t n = 0; n < count; ++n) {
        CPreset* preset = CPreset::Read(reader, int32_t(version));
        if (!preset)
            return kToolReadDamaged;
        // The name decides whether the level already has this preset. If it does, the level's own
        // one is used and the read one serves only to lead ReadSelection from id to name. It is a
        // conflict when the element types differ or the read preset is a mutation.
        if (CPreset* same = owner->FindPresetByName(preset->name)) {
            if (answer == kToolReadOk && (same->elementType != preset->elementType || preset->IsMutation()))
                answer = kPastePresetConflict;
        } else {
            // A new name can still arrive with an id the level uses. If the file says 7, the level
            // has a 7 and the fresh id is 12, the remap 7 to 12 lets ReadSelection translate
            // element records that still say 7.
            if (owner->FindPresetById(preset->id)) {
                const int32_t newId = owner->NewPresetId();
                AddRemap(kRemapPreset, uint32_t(preset->id), uint32_t(newId));
                preset->id = newId;
            }
            if (!owner->AddPreset(preset, 1) && answer == kToolReadOk)
                answer = kPastePresetLimit;
        }
        // The editor frees the read presets that did not join the level.
        if (!owner->pastedPresets->Add(preset))
            delete preset;
    }
    return answer;
}

void CLeEntity::WriteSelection(ByteWriter& writer) {
    // The negated cursor makes stored positions relative to it, and ReadSelection adds the cursor
    // of the moment back. Copied at cursor (100, 50), an element at (130, 60) is stored as (30,
    // 10); pasted at cursor (500, 200) it lands at (530, 210).
    const Vec3 origin = owner ? Vec3{-owner->cursorWorld.x, -owner->cursorWorld.y, 0.0f} : Vec3{};
    writer.WriteU32(uint32_t(selectedSpawns.GetCount()));
    for (int32_t i = 0; i < selectedSpawns.GetCount(); ++i)
        WritePlayerRecord(writer, *SelectedSpawn(i), &origin);
    // The count goes in front of the records, so the elements that pass HasPlainPreset are
    // gathered first. Writing the selection's full count would make the reader expect records that
    // are not there.
    std::vector<CEnemy*> written;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i)
        if (HasPlainPreset(*SelectedElement(i)))
            written.push_back(SelectedElement(i));
    writer.WriteU32(uint32_t(written.size()));
    for (CEnemy* element : written)
        WriteElementRecord(writer, *element, &origin);
}

// Objects join the level one by one as their records are read, so an early return does not take
// back those already added. The spawns come first, then the elements, in the order WriteSelection
// uses.
int32_t CLeEntity::ReadSelection(ByteReader& reader, uint32_t version) {
    if (!owner || !owner->levelSnapshot)
        return kPastePresetConflict;
    const Vec3 origin{owner->cursorWorld.x, owner->cursorWorld.y, 0.0f};
    uint32_t spawns = 0;
    if (!reader.ReadU32(spawns))
        return kToolReadDamaged;
    if (owner->units.GetCount() + int64_t(spawns) > kMaxEditorUnits) {
        owner->pasteLimitType = kElementPlayerSpawn;
        return kPasteSpawnLimit;
    }
    if (!EntityCountFits(spawns, reader))
        return kToolReadDamaged;
    for (uint32_t n = 0; n < spawns; ++n) {
        const int32_t before = owner->units.GetCount();
        if (!owner->levelSnapshot->ReadPlayerRecord(reader, &origin, int32_t(version)))
            return kToolReadDamaged;
        // A record can be read successfully without adding a unit. Without this test the last unit
        // would be an old one, and its slot could be changed below.
        if (owner->units.GetCount() == before)
            continue;
        CKeltoUnit* unit = owner->units.Get<CKeltoUnit>(owner->units.GetCount() - 1);
        // The new unit is compared with those that were there before it. On a shared slot it gets
        // a free one, and its name is rebuilt because the name is formed from the slot.
        for (int32_t i = 0; i < before; ++i) {
            if (owner->units.Get<CKeltoUnit>(i)->slot != unit->slot)
                continue;
            unit->slot = owner->NewUnitSlot();
            unit->name = FormatPlayerSpawnName(unit->slot);
            break;
        }
        selectedSpawns.Add(unit);
    }
    uint32_t elements = 0;
    if (!reader.ReadU32(elements))
        return kToolReadDamaged;
    // No element record has been read yet, so no particular type can be reported here. The check
    // inside the loop reports the preset's type instead.
    if (owner->elements.GetCount() + int64_t(elements) > kMaxElements) {
        owner->pasteLimitType = kElementNoType;
        return kPasteElementLimit;
    }
    if (!EntityCountFits(elements, reader))
        return kToolReadDamaged;
    for (uint32_t n = 0; n < elements; ++n) {
        // The record is read whole before anything is made: a record that
        // fails leaves nothing behind in the level.
        ElementRecord record;
        std::vector<uint8_t> block;
        if (!ReadElementRecord(reader, int32_t(version), &origin, record, &block))
            return kToolReadDamaged;
        uint32_t found = 0;
        const uint32_t remapped = FindRemap(kRemapPreset, record.presetId, &found);
        const int32_t presetId = int32_t(found ? remapped : record.presetId);
        const CPreset* read = nullptr;
        if (owner->pastedPresets)
            for (int32_t i = 0; i < owner->pastedPresets->GetCount() && !read; ++i)
                if (owner->pastedPresets->Get<CPreset>(i)->id == presetId)
                    read = owner->pastedPresets->Get<CPreset>(i);
        // The element must refer to the level's preset, not to the read copy, which may never have
        // joined the level. So the id finds the read preset, and its name finds the level's.
        CPreset* preset = read ? owner->FindPresetByName(read->name) : nullptr;
        if (!preset)
            return kPastePresetConflict;
        if (owner->elements.GetCount() >= kMaxElements) {
            owner->pasteLimitType = preset->elementType;
            return kPasteElementLimit;
        }
        const uint32_t newId = owner->NextElementId();
        CEnemy* element = CreateElement(preset->elementType, newId, record.position, nullptr, std::string(), 0, 0);
        if (!element)
            continue;
        // Recorded only once the element exists: if creating a spawner fails, its old id has no
        // mapping and Validate clears the links to it.
        AddRemap(kRemapElement, record.elementId, newId);
        element->SetInputId(record.inputId);
        element->ApplyPreset(preset);
        element->presetId = uint32_t(preset->id);
        if (!block.empty() && preset->holder) {
            const int32_t maxId = MaxPropertyId(preset->elementType);
            if (maxId != kNoPropertyIds) {
                // Ids run from 0 to maxId, hence the extra entry: a maxId of 5 needs 6. The
                // element's own values are set after ApplyPreset so that the preset does not
                // overwrite them.
                std::vector<PropertyIdEntry> table(size_t(maxId) + 1);
                ConvertPropertyList(preset->elementType, std::span<const uint8_t>(block), int32_t(version), 0,
                                    std::span<PropertyIdEntry>(table));
                element->SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
            }
        }
        element->SetRotation(record.angle);
        // The old id: Validate maps it to the spawner's copy or clears it.
        element->spawnerId = record.spawnerId;
        owner->AddElement(element, 0);
        selectedElements.Add(element);
    }
    changed = 1;
    refresh = 1;
    return kToolReadOk;
}

// Needs the remaps of the whole paste, sensors included, so it belongs after all records are read.
// A link to something pasted along follows the copy, and a link to anything else is cleared: with
// spawner 12 pasted as 40, a spawnerId of 12 becomes 40, while 15 without a remap becomes 0.
int32_t CLeEntity::Validate() {
    if (!owner)
        return kToolReadOk;
    for (int32_t i = 0; i < selectedElements.GetCount(); ++i) {
        CEnemy* element = SelectedElement(i);
        if (const uint32_t input = element->GetInputId(); input != 0) {
            uint32_t found = 0;
            const uint32_t newId = FindRemap(kRemapSensor, input, &found);
            if (found) {
                CSensor* sensor = owner->levelSnapshot ? owner->levelSnapshot->FindSensor(int32_t(newId)) : nullptr;
                // A remap that leads to no object is an error, unlike a missing remap, which just
                // clears the link.
                if (!sensor)
                    return kToolUnresolvedLink;
                element->SetInputSensor(sensor);
            } else {
                element->SetInputId(0);
            }
        }
        if (const uint32_t spawner = element->spawnerId; spawner != 0) {
            uint32_t found = 0;
            const uint32_t newId = FindRemap(kRemapElement, spawner, &found);
            if (found) {
                if (!owner->FindSpawnerById(newId))
                    return kToolUnresolvedLink;
                element->SetSpawnerId(newId);
            } else {
                element->SetSpawnerId(0);
            }
        }
    }
    return kToolReadOk;
}
