#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/maths/vector.h"

// One 64-bit word at a time: rotate, mix the word in, multiply by the FNV
// prime; floats go in as their bit patterns, so any difference at all shows.
// A word per step keeps a crowded frame's hash a small share of the frame.
// The play state's hash and every class's own share of it
// (CEnemy::HashOwnState, CSensor::HashOwnState) feed one of these.
class StateHasher {
public:
    static constexpr uint64_t kOffset = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    void Word(uint64_t word) { value = (std::rotl(value, 29) ^ word) * kPrime; }
    void Bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            Word(word);
        }
        // The tail with its length, so "ab" and "ab\0" differ.
        uint64_t tail = uint64_t(size - i) << 56;
        for (size_t k = 0; i + k < size; ++k)
            tail |= uint64_t(bytes[i + k]) << (8 * k);
        Word(tail);
    }
    void U32(uint32_t v) { Word(v); }
    void I32(int32_t v) { Word(uint32_t(v)); }
    void U64(uint64_t v) { Word(v); }
    void F32(float v) { Word(std::bit_cast<uint32_t>(v)); }
    void V3(const Vec3& v) {
        Word(uint64_t(std::bit_cast<uint32_t>(v.x)) | uint64_t(std::bit_cast<uint32_t>(v.y)) << 32);
        F32(v.z);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    uint64_t value = kOffset;
};
