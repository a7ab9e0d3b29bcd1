/*
 * Appends values to a growing vector, low byte first, building the wider writes from the narrower
 * ones.
 */
#include "engine/core/byte_writer.h"

#include <cstring>

#include "engine/core/little_endian.h"

std::vector<uint8_t> ByteWriter::TakeBytes() {
    std::vector<uint8_t> taken;
    // The swap leaves the writer with an empty vector, ready for reuse, and copies no bytes.
    taken.swap(bytes);
    return taken;
}

void ByteWriter::WriteU16(uint16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void ByteWriter::WriteU32(uint32_t value) {
    uint8_t word[4];
    WriteLittleU32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

void ByteWriter::WriteU64(uint64_t value) {
    WriteU32(uint32_t(value));
    WriteU32(uint32_t(value >> 32));
}

void ByteWriter::WriteF32(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    WriteU32(word);
}

void ByteWriter::WriteBytes(const void* data, size_t count) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    // Empty data may be a null pointer, so nothing is done with it.
    if (count != 0)
        bytes.insert(bytes.end(), first, first + count);
}

void ByteWriter::WriteCountedText(std::string_view text) {
    WriteU32(uint32_t(text.size()));
    WriteBytes(text.data(), text.size());
}

void ByteWriter::WriteFieldText(const char* field, size_t size) {
    // A field of 8 bytes with no terminator yields 7. Size 0 is tested first because size - 1
    // would wrap.
    WriteCountedText(std::string_view(field, size == 0 ? 0 : strnlen(field, size - 1)));
}
