#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"

// FNV-1a over the bytes given; floats go in as their bit patterns, so any
// difference at all shows. The play state's hash and every class's own share
// of it (CEnemy::HashOwnState, CSensor::HashOwnState) feed one of these.
class StateHasher {
public:
    static constexpr uint64_t kOffset = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    void Bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            value ^= bytes[i];
            value *= kPrime;
        }
    }
    void U32(uint32_t v) { Bytes(&v, sizeof v); }
    void I32(int32_t v) { Bytes(&v, sizeof v); }
    void U64(uint64_t v) { Bytes(&v, sizeof v); }
    void F32(float v) { Bytes(&v, sizeof v); }
    void V3(const Vec3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Text(const std::string& text) {
        U32(uint32_t(text.size()));
        Bytes(text.data(), text.size());
    }
    uint64_t value = kOffset;
};
