/*
 * Pins the exact sequence of the random generator, the ranges its integer and float helpers may
 * answer, and the table of values drawn in advance. The generator, g_RandomTable and
 * g_RandomTableIndex are global state, so each test seeds before it draws. The table tests seed,
 * call FillRandomTable, then compare table draws with direct draws from the same seed.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Random, FirstValuesAfterSeedOneArePinned) {
    // Every peer and every replay depends on this sequence.
    SeedRand(1);
    const int32_t expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int32_t value : expected)
        EXPECT_EQ(Rand(), value);
}

TEST(Random, SeedRestartsTheSequenceAndValuesStayInRange) {
    SeedRand(12345);
    std::vector<int32_t> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(Rand());
    SeedRand(12345);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Rand(), first[size_t(i)]) << "draw " << i;

    int32_t low = kRandMax, high = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int32_t v = Rand();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, kRandMax);
}

TEST(Random, IntRanges) {
    SeedRand(99);
    struct Case {
        int32_t n;
        int32_t low, high;   // inclusive bounds of the answers
    };
    // A negative n mirrors the range: the product is truncated towards zero, so -4 gives -3 to 0.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {99999, 0, 99998}, {-4, -3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (int i = 0; i < 20000; ++i) {
            const int32_t v = RandomInt(c.n);
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
        }
    }
    SeedRand(1);
    EXPECT_EQ(RandomInt(100), 51) << "trunc(16838 / 32768 * 100)";
    SeedRand(1);
    // 16838 / 32768 * 2147483647 is about 1103495167.49; f32 steps are 128 wide at that size, so
    // it rounds to 1103495168.
    EXPECT_EQ(RandomInt(INT32_MAX), 1103495168) << "the exact product rounded once to f32";
}

TEST(Random, FloatRangesAndSteps) {
    SeedRand(1);
    // 16838 / 32768 * 100001 is about 51386.01, cut to 51386; scaling by 100000 would give 51385.
    // The next two checks use the second and third draws.
    EXPECT_EQ(RandomFloat(1.0f), 0.51386f) << "trunc(16838 / 32768 * 100001) / 100000";
    EXPECT_EQ(RandomFloat(1.0f), 0.17572f);
    EXPECT_EQ(RandomFloatCentered(1.0f), 0.30862f - 0.5f);

    SeedRand(7);
    for (int i = 0; i < 20000; ++i) {
        const float v = RandomFloat(6.2831855f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 6.2831855f);
        const double steps = std::round(double(v) * 100000.0);
        ASSERT_EQ(float(steps) / 100000.0f, v) << "steps of 0.00001";
        const float c = RandomFloatCentered(0.4f);
        ASSERT_GE(c, -0.2f);
        ASSERT_LE(c, 0.2f);
    }
    // Absurd ranges from level data saturate instead of overflowing.
    const float huge = RandomFloat(1e30f);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LE(huge, 21474.84f);
    EXPECT_EQ(RandomFloat(std::nanf("")), 0.0f);
}

TEST(RandomTable, FilledFromTheGeneratorInOrder) {
    SeedRand(42);
    std::vector<int32_t> draws;
    for (uint32_t i = 0; i < kRandomTableSize; ++i)
        draws.push_back(Rand());
    // This is the draw right after the table's last one, so meeting it again at the end proves
    // that filling takes exactly kRandomTableSize draws and table draws take none.
    const int32_t after = Rand();

    g_RandomTableIndex = 500;
    SeedRand(42);
    FillRandomTable();
    EXPECT_EQ(g_RandomTableIndex, 0u);
    for (uint32_t i = 0; i < kRandomTableSize; ++i)
        ASSERT_EQ(g_RandomTable[i], draws[i]) << "entry " << i;

    // Table draws leave the generator where it was.
    TableRandomInt(10);
    TableRandomFloat(1.0f);
    TableRandomFloatCentered(1.0f);
    EXPECT_EQ(Rand(), after);
}

TEST(RandomTable, EveryEntryOnceThenFromTheStart) {
    SeedRand(3);
    FillRandomTable();
    // With n = 32768 the answer is the entry itself.
    for (uint32_t i = 0; i < kRandomTableSize; ++i)
        ASSERT_EQ(TableRandomInt(32768), g_RandomTable[i]) << "draw " << i;
    EXPECT_EQ(g_RandomTableIndex, 0u);
    EXPECT_EQ(TableRandomInt(32768), g_RandomTable[0]);
    EXPECT_EQ(g_RandomTableIndex, 1u);
}

TEST(RandomTable, VariantsMatchTheDirectForms) {
    SeedRand(5);
    FillRandomTable();
    SeedRand(5);
    // Three table draws a round for 300 rounds end at index 900. Both sides must use up one value
    // per call, or the later comparisons would drift apart.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(TableRandomInt(1000), RandomInt(1000));
        ASSERT_EQ(TableRandomFloat(2.5f), RandomFloat(2.5f));
        ASSERT_EQ(TableRandomFloatCentered(0.05f), RandomFloatCentered(0.05f));
    }
    EXPECT_EQ(g_RandomTableIndex, 900u);
}

TEST(RandomTable, StrayIndexStaysInside) {
    SeedRand(8);
    FillRandomTable();
    // Taken modulo the table size this index is 2, so entry 2 is read and the index moves on to 3.
    g_RandomTableIndex = 2 * kRandomTableSize + 2;
    EXPECT_EQ(TableRandomInt(32768), g_RandomTable[2]);
    EXPECT_EQ(g_RandomTableIndex, 3u);
}
