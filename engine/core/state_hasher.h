#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/maths/vector.h"

// One 64-bit word at a time: mix it into a lane, multiply, fold. Four
// lanes take the words in turn, so four multiplies are in flight where one
// chain waited on each; a crowded frame's hash was bound by that wait. Pair
// and V3 put two 32-bit fields in one word. Floats go in as their bit
// patterns, so any difference at all shows. Each step is a bijection of its
// lane for a given word and the end is one of every lane, so one changed
// word always changes the value; the count of words goes into the end too.
// Plain integer operations only: every compiler and machine gives the same
// bits. The play state's hash and every class's own share of it
// (CEnemy::HashOwnState, CSensor::HashOwnState) feed one of these.
// Every step is inlined wherever it is fed: a long function such as a
// unit's hash called Word out of line, and its lanes then went through
// memory at every word.
class StateHasher {
public:
    [[gnu::always_inline]] void Word(uint64_t word) {
        // The shift brings the high bits down, where the next multiply
        // spreads them: a multiply alone leaves a change of the top bit a
        // change of that bit only, which one bit of the lane's next word
        // would cancel. A lane keeps its product as it came and is folded
        // when it is next read, beside the word's mix: one step fewer on
        // the chain each lane waits on, which bound a crowded frame's hash
        // once its bodies were read as whole words; the values are those of
        // folding each product at once. The lanes turn by renaming: no lane
        // is indexed.
        const uint64_t next = (a ^ word ^ (a >> 32)) * kMix;
        a = b;
        b = c;
        c = d;
        d = next;
        ++words;
    }
    void Bytes(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            // Bytes in memory order on every machine.
            if constexpr (std::endian::native == std::endian::big) {
                word = 0;
                for (size_t k = 0; k < 8; ++k)
                    word |= uint64_t(bytes[i + k]) << (8 * k);
            }
            Word(word);
        }
        // The tail with its length, so "ab" and "ab\0" differ.
        uint64_t tail = uint64_t(size - i) << 56;
        for (size_t k = 0; i + k < size; ++k)
            tail |= uint64_t(bytes[i + k]) << (8 * k);
        Word(tail);
    }
    [[gnu::always_inline]] void U32(uint32_t v) { Word(v); }
    [[gnu::always_inline]] void I32(int32_t v) { Word(uint32_t(v)); }
    [[gnu::always_inline]] void U64(uint64_t v) { Word(v); }
    [[gnu::always_inline]] void F32(float v) { Word(Bits(v)); }
    // Two fields in one word, the first in the low half.
    template <typename First, typename Second>
    [[gnu::always_inline]] void Pair(First first, Second second) {
        Word(uint64_t(Bits(first)) | uint64_t(Bits(second)) << 32);
    }
    // Two adjacent 32-bit fields, the first at `first`: the word Pair makes
    // of them, read at once.
    [[gnu::always_inline]] void PairAt(const void* first) {
        uint64_t word;
        std::memcpy(&word, first, sizeof word);
        if constexpr (std::endian::native == std::endian::big)
            word = std::rotl(word, 32);
        Word(word);
    }
    [[gnu::always_inline]] void V3(const Vec3& v) {
        Pair(v.x, v.y);
        F32(v.z);
    }
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }

    // What was fed so far; feeding may go on after.
    uint64_t Value() const {
        // The lanes side by side, not in a chain: most entries are a few
        // words, and a chained end would cost more than their words. Each
        // lane is spread first: a multiply carries a change only upward, so
        // the top bits of two lanes' last words would otherwise cancel.
        uint64_t h = Spread(a, kMix) ^ std::rotl(Spread(b, kEnd), 16) ^ std::rotl(Spread(c, kFinalA), 32) ^
                     std::rotl(Spread(d, kFinalB), 48) ^ words;
        // Every bit of the value depends on every bit of the lanes.
        h ^= h >> 33;
        h *= kFinalA;
        h ^= h >> 29;
        h *= kFinalB;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr uint64_t kMix = 0x9E3779B185EBCA87ull;
    static constexpr uint64_t kEnd = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t kFinalA = 0xFF51AFD7ED558CCDull;
    static constexpr uint64_t kFinalB = 0xC4CEB9FE1A85EC53ull;

    // A bijection of a lane. Its high bits come down before the multiply:
    // a lane holds its product unfolded, which is what a fold of the folded
    // product gives.
    static uint64_t Spread(uint64_t x, uint64_t k) {
        x *= k;
        return x ^ (x >> 29);
    }
    // Its own inverse: folding twice gives back the word.
    static constexpr uint64_t Fold(uint64_t x) { return x ^ (x >> 32); }
    static uint32_t Bits(uint32_t v) { return v; }
    static uint32_t Bits(int32_t v) { return uint32_t(v); }
    static uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

    // The lanes' first values, unfolded as every product is kept.
    uint64_t a = Fold(0x6A09E667F3BCC908ull);
    uint64_t b = Fold(0xBB67AE8584CAA73Bull);
    uint64_t c = Fold(0x3C6EF372FE94F82Bull);
    uint64_t d = Fold(0xA54FF53A5F1D36F1ull);
    uint64_t words = 0;
};
