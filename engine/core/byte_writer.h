#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Builds the bytes of the game's binary formats in memory: little-endian
// words, IEEE singles and counted texts, the counterpart of ByteReader. The
// caller hands the finished bytes to the file layer in one write, so a format
// never depends on how a file stream buffers.
class ByteWriter {
public:
    size_t GetSize() const { return bytes.size(); }
    const std::vector<uint8_t>& GetBytes() const { return bytes; }
    // Hands the bytes over; the writer is empty afterwards.
    std::vector<uint8_t> TakeBytes();

    void WriteU8(uint8_t value) { bytes.push_back(value); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(uint32_t(value)); }
    void WriteU64(uint64_t value);
    void WriteF32(float value);
    void WriteBytes(const void* data, size_t count);
    // u32 byte count, then the bytes, with no terminator.
    void WriteCountedText(std::string_view text);
    // A fixed text field of size bytes as a counted text: the bytes before its
    // terminator, never more than size - 1, so that it reads back whole into
    // a field of the same size (ByteReader::ReadCountedText).
    void WriteFieldText(const char* field, size_t size);
    template <size_t N>
    void WriteFieldText(const char (&field)[N]) { WriteFieldText(field, N); }

private:
    std::vector<uint8_t> bytes;
};
