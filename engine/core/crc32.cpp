/*
 * Computes a table-driven CRC-32; Update carries the value between calls, so data fed in pieces
 * gives the same result as in one call.
 */
#include "engine/core/crc32.h"

#include <array>

namespace {

// Each entry is the effect of eight single-bit steps on one byte value, worked out at compile
// time.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Run(uint32_t value, const void* bytes, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        value = (value >> 8) ^ kTable[(value ^ p[i]) & 255];
    return value;
}

}  // namespace

void CCrc32::Update(const void* bytes, size_t length) { value = Run(value, bytes, length); }

uint32_t CCrc32::Compute(const void* bytes, size_t length) { return Run(0, bytes, length); }
