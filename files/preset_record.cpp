#include "files/preset_record.h"

#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"

namespace {

// Extra records came with version 26; their byte count with version 28.
bool SkipExtraRecords(ByteReader& reader, int32_t version) {
    if (version < 26)
        return true;
    uint32_t byteCount = 0;
    if (version >= 28 && !reader.ReadU32(byteCount))
        return false;
    uint32_t count;
    return reader.ReadU32(count) && reader.Skip(byteCount);
}

}  // namespace

bool PresetTypeHasHolder(uint32_t elementType) {
    // The types the element factory builds an element for, and the wall.
    return elementType == 8 || elementType == 15 || (elementType >= 19 && elementType <= 24) ||
           (elementType >= 31 && elementType <= 39);
}

bool ReadPresetRecord(ByteReader& reader, int32_t version, PresetRecord& record) {
    record = PresetRecord{};
    if (!reader.ReadI32(record.id))
        return false;
    if (version >= 7) {
        if (!reader.ReadCountedText(record.name) || !reader.ReadCountedText(record.baseName))
            return false;
    } else {
        if (!reader.ReadBytes(record.name, sizeof record.name))
            return false;
        record.name[kPresetNameSize - 1] = '\0';
    }
    uint32_t blockSize;
    if (!reader.ReadU32(record.builtIn) || !reader.ReadU32(record.elementType) || !reader.ReadU32(blockSize) ||
        !reader.ReadBlock(record.propertyBlock, blockSize))
        return false;
    return !PresetTypeHasHolder(record.elementType) || SkipExtraRecords(reader, version);
}

void WritePresetRecord(ByteWriter& writer, const PresetRecord& record) {
    writer.WriteI32(record.id);
    writer.WriteFieldText(record.name);
    writer.WriteFieldText(record.baseName);
    writer.WriteU32(record.builtIn);
    writer.WriteU32(record.elementType);
    writer.WriteU32(uint32_t(record.propertyBlock.size()));
    writer.WriteBytes(record.propertyBlock.data(), record.propertyBlock.size());
    if (PresetTypeHasHolder(record.elementType)) {
        writer.WriteU32(0);  // byte count
        writer.WriteU32(0);  // record count
    }
}
