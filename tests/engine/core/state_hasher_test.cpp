#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/state_hasher.h"

namespace {

uint64_t HashedWords(const std::vector<uint64_t>& words) {
    StateHasher h;
    for (const uint64_t word : words)
        h.Word(word);
    return h.Value();
}

// Streams of 1 to 13 words: each lane, an open turn of the lanes and a few whole turns.
std::vector<uint64_t> WordStream(size_t count) {
    std::vector<uint64_t> words;
    for (size_t i = 0; i < count; ++i)
        words.push_back(0x0123456789ABCDEFull * (i + 1));
    return words;
}

TEST(StateHasher, EveryBitOfEveryWordChangesTheValue) {
    for (size_t count = 1; count <= 13; ++count) {
        const std::vector<uint64_t> words = WordStream(count);
        const uint64_t base = HashedWords(words);
        std::set<uint64_t> seen{base};
        for (size_t w = 0; w < count; ++w)
            for (int bit = 0; bit < 64; ++bit) {
                std::vector<uint64_t> flipped = words;
                flipped[w] ^= uint64_t(1) << bit;
                EXPECT_TRUE(seen.insert(HashedWords(flipped)).second)
                    << count << " words: word " << w << " bit " << bit << " collides";
            }
    }
}

TEST(StateHasher, OrderLengthAndHalvesShow) {
    const std::vector<uint64_t> words = WordStream(9);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        std::vector<uint64_t> swapped = words;
        std::swap(swapped[i], swapped[i + 1]);
        EXPECT_NE(HashedWords(swapped), HashedWords(words)) << "words " << i << " and " << i + 1 << " swapped";
    }
    std::vector<uint64_t> longer = words;
    longer.push_back(0);
    EXPECT_NE(HashedWords(longer), HashedWords(words)) << "a trailing zero word";
    EXPECT_NE(HashedWords({}), HashedWords({0}));

    StateHasher ab, ba;
    ab.Pair(1u, 2u);
    ba.Pair(2u, 1u);
    EXPECT_NE(ab.Value(), ba.Value()) << "a pair's halves have their places";
    StateHasher plus, minus;
    plus.F32(0.0f);
    minus.F32(-0.0f);
    EXPECT_NE(plus.Value(), minus.Value()) << "floats go in as their bits";
}

// Two adjacent 32-bit fields read as one word make the word Pair makes of
// them, whatever their bits.
TEST(StateHasher, AdjacentFieldsReadAtOnceMakeThePairsWord) {
    const struct {
        float first;
        int32_t second;
    } cases[] = {{0.0f, 0}, {-0.0f, -1}, {1.5f, 7}, {-3.25e-20f, INT32_MIN}, {3.0e38f, INT32_MAX}};
    for (const auto& c : cases) {
        StateHasher pair, adjacent;
        pair.Pair(c.first, c.second);
        adjacent.PairAt(&c.first);
        EXPECT_EQ(adjacent.Value(), pair.Value()) << c.first << ", " << c.second;
    }
}

TEST(StateHasher, BytesCarryTheirLength) {
    const struct {
        std::string a, b;
    } cases[] = {
        {std::string("ab"), std::string("ab\0", 3)},
        {std::string(""), std::string("\0", 1)},
        {std::string("abcdefgh"), std::string("abcdefgh\0", 9)},
        {std::string("abcdefgh"), std::string("abcdefg")},
    };
    for (const auto& c : cases) {
        StateHasher a, b;
        a.Text(c.a);
        b.Text(c.b);
        EXPECT_NE(a.Value(), b.Value()) << c.a.size() << " and " << c.b.size() << " bytes";
    }
}

// Bytes spelled out: each whole 8 read byte by byte in memory order and
// fed through Word, then the tail with its length in the top byte. Any
// faster Bytes must feed what this feeds.
void ReferenceBytes(StateHasher& h, const unsigned char* bytes, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word = 0;
        for (size_t k = 0; k < 8; ++k)
            word |= uint64_t(bytes[i + k]) << (8 * k);
        h.Word(word);
    }
    uint64_t tail = uint64_t(size - i) << 56;
    for (size_t k = 0; i + k < size; ++k)
        tail |= uint64_t(bytes[i + k]) << (8 * k);
    h.Word(tail);
}

// Every length to past a few turns of four words, at every alignment, with
// the lanes at each point of their turn when the bytes come and words after.
TEST(StateHasher, BytesFeedTheWordsOneAtATimeWould) {
    unsigned char buffer[160];
    for (size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t size = 0; size <= 140; ++size)
        for (size_t offset = 0; offset < 8; ++offset)
            for (uint32_t before = 0; before < 4; ++before) {
                StateHasher fast, reference;
                for (uint32_t w = 0; w < before; ++w) {
                    fast.U32(w);
                    reference.U32(w);
                }
                fast.Bytes(buffer + offset, size);
                ReferenceBytes(reference, buffer + offset, size);
                ASSERT_EQ(fast.Value(), reference.Value())
                    << size << " bytes at offset " << offset << " after " << before << " words";
                fast.U32(99);
                reference.U32(99);
                ASSERT_EQ(fast.Value(), reference.Value())
                    << size << " bytes at offset " << offset << " after " << before << " words, then a word";
            }
    StateHasher fast, reference;
    fast.Bytes(nullptr, 0);
    ReferenceBytes(reference, nullptr, 0);
    EXPECT_EQ(fast.Value(), reference.Value()) << "no bytes at all";
}

TEST(StateHasher, ValueLeavesTheStreamOpen) {
    StateHasher h;
    h.U32(7);
    const uint64_t first = h.Value();
    EXPECT_EQ(h.Value(), first);
    h.U32(8);
    StateHasher whole;
    whole.U32(7);
    whole.U32(8);
    EXPECT_EQ(h.Value(), whole.Value());
}

// Peers built by either compiler, on any machine, compare these values: a
// change to them is a change of every hash log.
TEST(StateHasherDeterminism, ValuesArePinned) {
    StateHasher h;
    EXPECT_EQ(h.Value(), 0x456c73c3334de73bull) << std::hex << h.Value();
    h.U32(1);
    h.I32(-2);
    h.F32(0.5f);
    h.Pair(3.25f, -4);
    h.V3(Vec3{1.0f, -2.0f, 3.0f});
    h.U64(0xFEDCBA9876543210ull);
    h.Text("kelto");
    h.Bytes("0123456789", 10);
    EXPECT_EQ(h.Value(), 0xd8eca8a99f86d9f2ull) << std::hex << h.Value();

    // Bytes long enough for whole turns of four words and a tail.
    StateHasher longer;
    unsigned char bytes[75];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    longer.U32(5);
    longer.Bytes(bytes, sizeof bytes);
    longer.Text(std::string(40, 'k'));
    EXPECT_EQ(longer.Value(), 0xcba2fa0eed6d47a6ull) << std::hex << longer.Value();
}

}  // namespace
