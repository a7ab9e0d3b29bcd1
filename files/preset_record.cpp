/*
 * Reads and writes one preset record as two consecutive parts: the head, then the extra records of
 * types that have holders. The element type found in the head decides whether the second part
 * exists, so the head has to go first in both directions. Callers that own a holder element call
 * the two parts themselves; the whole-record functions pass none, and a temporary NoHolder then
 * stands in.
 */
#include "files/preset_record.h"

#include "elements/element_types.h"
#include "elements/presetable_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"

namespace {

// Stands for the holder of a preset that has none: a class without extra
// records, so that the element base reads stored ones past and writes an
// empty block.
class NoHolder final : public CPresetableElement {
public:
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return kPropertyAbsent; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
    void MakePresetHolder() override {}
    void ApplyPreset(CPreset*) override {}
};

}  // namespace

bool ReadPresetRecordHead(ByteReader& reader, int32_t version, PresetRecord& record) {
    record = PresetRecord{};
    if (!reader.ReadI32(record.id))
        return false;
    // Older records hold no base name; it stays empty from the reset above.
    if (version >= kPresetCountedNamesVersion) {
        if (!reader.ReadCountedText(record.name) || !reader.ReadCountedText(record.baseName))
            return false;
    } else {
        if (!reader.ReadBytes(record.name, sizeof record.name))
            return false;
        // A name that fills all 32 bytes has no terminator, so the last byte is given up for one.
        record.name[kPresetNameSize - 1] = '\0';
    }
    // The reads follow the stored order and stop at the first that fails; the size must be known
    // before its block.
    uint32_t blockSize;
    return reader.ReadU32(record.builtIn) && reader.ReadU32(record.elementType) && reader.ReadU32(blockSize) &&
           reader.ReadBlock(record.propertyBlock, blockSize);
}

bool ReadPresetExtraRecords(ByteReader& reader, int32_t version, uint32_t elementType, CPresetableElement* holder) {
    if (!PresetTypeHasHolder(elementType))
        return true;
    NoHolder none;
    CPresetableElement& element = holder ? *holder : none;
    return element.ReadExtraRecords(reader, version) == PropertyBlockResult::kOk;
}

bool ReadPresetRecord(ByteReader& reader, int32_t version, PresetRecord& record) {
    return ReadPresetRecordHead(reader, version, record) &&
           ReadPresetExtraRecords(reader, version, record.elementType, nullptr);
}

void WritePresetRecordHead(ByteWriter& writer, const PresetRecord& record) {
    writer.WriteI32(record.id);
    writer.WriteFieldText(record.name);
    writer.WriteFieldText(record.baseName);
    writer.WriteU32(record.builtIn);
    writer.WriteU32(record.elementType);
    writer.WriteU32(uint32_t(record.propertyBlock.size()));
    writer.WriteBytes(record.propertyBlock.data(), record.propertyBlock.size());
}

void WritePresetExtraRecords(ByteWriter& writer, uint32_t elementType, CPresetableElement* holder) {
    // Must stay the same test as in ReadPresetExtraRecords, or a reader would lose its place at
    // the next record.
    if (!PresetTypeHasHolder(elementType))
        return;
    NoHolder none;
    (holder ? *holder : none).WriteExtraRecords(writer);
}

void WritePresetRecord(ByteWriter& writer, const PresetRecord& record) {
    WritePresetRecordHead(writer, record);
    WritePresetExtraRecords(writer, record.elementType, nullptr);
}
