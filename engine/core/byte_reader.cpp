/*
 * Decodes little-endian values from a borrowed block of bytes. Reads all go through Take, which
 * checks the bound and then either advances the position or latches the failure, so the typed
 * readers only convert bytes already known to be there.
 */
#include "engine/core/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/core/little_endian.h"

void ByteReader::Seek(size_t newPosition) {
    // Take relies on position never exceeding size.
    position = std::min(newPosition, size);
    failed = false;
}

bool ByteReader::Take(size_t count, const uint8_t*& bytes) {
    // Compared with what is left, because position + count could wrap for a huge count. With size
    // 10 and position 8, a read of 4 fails since 4 > 2, and the position becomes 10.
    if (failed || count > size - position) {
        failed = true;
        position = size;
        return false;
    }
    bytes = data + position;
    position += count;
    return true;
}

bool ByteReader::ReadU8(uint8_t& value) {
    const uint8_t* bytes;
    if (!Take(1, bytes))
        return false;
    value = bytes[0];
    return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
    const uint8_t* bytes;
    if (!Take(2, bytes))
        return false;
    value = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
    const uint8_t* bytes;
    if (!Take(4, bytes))
        return false;
    value = ReadLittleU32(bytes);
    return true;
}

bool ByteReader::ReadI32(int32_t& value) {
    uint32_t word;
    if (!ReadU32(word))
        return false;
    value = int32_t(word);
    return true;
}

bool ByteReader::ReadU64(uint64_t& value) {
    const uint8_t* bytes;
    if (!Take(8, bytes))
        return false;
    value = uint64_t(ReadLittleU32(bytes)) | uint64_t(ReadLittleU32(bytes + 4)) << 32;
    return true;
}

bool ByteReader::ReadF32(float& value) {
    uint32_t word;
    if (!ReadU32(word))
        return false;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &word, sizeof value);
    return true;
}

bool ByteReader::ReadBytes(void* out, size_t count) {
    const uint8_t* bytes;
    if (!Take(count, bytes))
        return false;
    // An empty read may come with null pointers, which memcpy does not allow even for zero bytes.
    if (count != 0)
        std::memcpy(out, bytes, count);
    return true;
}

bool ByteReader::ReadString(std::string& text, size_t count) {
    const uint8_t* bytes;
    if (!Take(count, bytes))
        return false;
    if (count == 0)
        text.clear();
    else
        text.assign(reinterpret_cast<const char*>(bytes), count);
    return true;
}

bool ByteReader::ReadBlock(std::vector<uint8_t>& block, size_t count) {
    const uint8_t* bytes;
    if (!Take(count, bytes))
        return false;
    block.assign(bytes, bytes + count);
    return true;
}

bool ByteReader::Skip(size_t count) {
    const uint8_t* bytes;
    return Take(count, bytes);
}

bool ByteReader::SkipCountedBytes() {
    uint32_t count;
    return ReadU32(count) && Skip(count);
}

bool ByteReader::ReadCountedText(char* field, size_t capacity) {
    uint32_t count;
    if (!ReadU32(count))
        return false;
    const uint8_t* bytes;
    if (!Take(count, bytes))
        return false;
    // With capacity 8 and count 12, 7 bytes are kept and the terminator goes to field[7], while
    // Take has already moved past all 12.
    const size_t kept = std::min<size_t>(count, capacity - 1);
    if (kept != 0)
        std::memcpy(field, bytes, kept);
    field[kept] = '\0';
    return true;
}
