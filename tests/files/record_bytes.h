#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/byte_writer.h"

using Bytes = std::vector<uint8_t>;

// Hand-made file bytes, value by value, for the layouts the tests pin down.
class RecordBytes {
public:
    RecordBytes& U(uint32_t value) {
        writer.WriteU32(value);
        return *this;
    }
    RecordBytes& I(int32_t value) {
        writer.WriteI32(value);
        return *this;
    }
    RecordBytes& B(uint8_t value) {
        writer.WriteU8(value);
        return *this;
    }
    RecordBytes& F(float value) {
        writer.WriteF32(value);
        return *this;
    }
    // Counted text without a terminator.
    RecordBytes& Text(std::string_view text) {
        writer.WriteCountedText(text);
        return *this;
    }
    // Counted text with its terminator counted and stored.
    RecordBytes& TextZ(std::string_view text) {
        writer.WriteU32(uint32_t(text.size() + 1));
        writer.WriteBytes(text.data(), text.size());
        writer.WriteU8(0);
        return *this;
    }
    RecordBytes& Raw(const void* bytes, size_t size) {
        writer.WriteBytes(bytes, size);
        return *this;
    }
    RecordBytes& Raw(const Bytes& bytes) { return Raw(bytes.data(), bytes.size()); }
    Bytes bytes() const { return writer.GetBytes(); }

private:
    ByteWriter writer;
};
