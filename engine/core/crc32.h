#pragma once
#include <cstddef>
#include <cstdint>

// The system's checksum: the reflected CRC-32 table of polynomial 0xEDB88320,
// started at 313581 and never inverted at the end. Files store it as a
// little-endian u32 right after the bytes it covers.
class CCrc32 {
public:
    static constexpr uint32_t kStartValue = 313581;

    CCrc32() = default;
    // A running checksum that goes on from start (a check seeded by a shared draw).
    explicit CCrc32(uint32_t start) : value(start) {}
    void Update(const void* bytes, size_t length);
    uint32_t GetValue() const { return value; }
    // The same update started from 0.
    static uint32_t Compute(const void* bytes, size_t length);

private:
    uint32_t value = kStartValue;  // running checksum
};
