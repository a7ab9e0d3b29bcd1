#include "engine/core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/folders.h"
#include "engine/core/profiler.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kBlock = 64;

std::string ReadLog(const TempDir& dir) { return ReadText(dir / "log.txt"); }

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override { SetEngineFolders(dir.path(), dir / "data"); }
    void TearDown() override { SetEngineFolders("", ""); }

    // Block index of a pointer handed out by the pool.
    static size_t BlockOf(const CMemoryManager& pool, const void* base, const void* p) {
        return size_t(static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(base)) / pool.GetBlockSize();
    }

    TempDir dir;
};

}  // namespace

TEST_F(MemoryTest, SmallRequestsTakeBlocksInOrderAndReuseFreedOnes) {
    CMemoryManager pool(kBlock, 16 * kBlock);
    uint8_t* a = static_cast<uint8_t*>(pool.Alloc(1));
    uint8_t* b = static_cast<uint8_t*>(pool.Alloc(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + kBlock) << "blocks 0 and 1";
    pool.Free(a);
    EXPECT_EQ(pool.Alloc(63), a) << "63 bytes fit the freed block 0";
}

TEST_F(MemoryTest, RequestSizeToBlocks) {
    // bytes / 64 + 1 blocks: an exact multiple takes one block more than it fills.
    struct Case {
        size_t bytes;
        size_t blocks;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {63, 1}, {64, 2}, {127, 2}, {128, 3}, {2116, 34}, {16319, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CMemoryManager pool(kBlock, 512 * kBlock);
        uint8_t* first = static_cast<uint8_t*>(pool.Alloc(c.bytes));
        uint8_t* next = static_cast<uint8_t*>(pool.Alloc(1));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(next, first + c.blocks * kBlock);
    }
}

TEST_F(MemoryTest, RequestsOverTheRunLengthAreRefused) {
    CMemoryManager pool(kBlock, 1024 * kBlock);
    EXPECT_EQ(pool.Alloc(16320), nullptr) << "256 blocks do not fit a one-byte run length";
    EXPECT_EQ(pool.Alloc(size_t(1) << 40), nullptr);
    EXPECT_NE(ReadLog(dir).find("Memory Manager refused 16320 bytes"), std::string::npos);

    // The refusal left the map untouched: the largest run still lands at block 0
    // and the block after it is free.
    uint8_t* big = static_cast<uint8_t*>(pool.Alloc(16319));
    uint8_t* next = static_cast<uint8_t*>(pool.Alloc(1));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(next, big + 255 * kBlock);
    pool.Free(big);
    EXPECT_EQ(pool.Alloc(16319), big);
}

TEST_F(MemoryTest, FreeLowersTheHintAndFirstFitSkipsRuns) {
    CMemoryManager pool(kBlock, 16 * kBlock);
    uint8_t* base = static_cast<uint8_t*>(pool.Alloc(0));   // block 0
    void* run1 = pool.Alloc(3 * kBlock - 1);                 // blocks 1-3
    void* run2 = pool.Alloc(kBlock);                         // blocks 4-5
    void* run3 = pool.Alloc(0);                              // block 6
    ASSERT_EQ(BlockOf(pool, base, run3), 6u);

    pool.Free(run2);
    EXPECT_EQ(pool.GetFirstFreeHint(), 4u) << "the free moved the hint down to the freed run";
    pool.Free(run1);
    EXPECT_EQ(pool.GetFirstFreeHint(), 1u);

    // The two freed runs are one hole 1-5 now.
    void* four = pool.Alloc(4 * kBlock - 1);
    EXPECT_EQ(BlockOf(pool, base, four), 1u);
    // 2 blocks: block 5 is too short a hole, run 6 is skipped, 7-8 is taken.
    void* two = pool.Alloc(kBlock);
    EXPECT_EQ(BlockOf(pool, base, two), 7u);
    EXPECT_EQ(pool.GetFirstFreeHint(), 5u) << "the hint rises to the first free block the search met";
    EXPECT_EQ(BlockOf(pool, base, pool.Alloc(0)), 5u);
}

TEST_F(MemoryTest, ExhaustionReturnsNullAndLogs) {
    CMemoryManager pool(kBlock, 8 * kBlock);
    std::vector<void*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(pool.Alloc(kBlock));   // two blocks each
    for (void* p : taken)
        ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.Alloc(0), nullptr);
    EXPECT_NE(ReadLog(dir).find("Fatal Error: Memory Manager out of memory\n"), std::string::npos);

    pool.Free(taken[2]);
    EXPECT_EQ(pool.Alloc(100), taken[2]) << "a freed run serves again";
    EXPECT_EQ(pool.Alloc(0), nullptr);
}

TEST_F(MemoryTest, ForeignAndRepeatedFreesAreIgnored) {
    CMemoryManager pool(kBlock, 8 * kBlock);
    uint8_t* a = static_cast<uint8_t*>(pool.Alloc(3 * kBlock - 1));   // blocks 0-2
    uint8_t* b = static_cast<uint8_t*>(pool.Alloc(0));                 // block 3
    ASSERT_EQ(b, a + 3 * kBlock);

    int onStack = 0;
    std::vector<uint8_t> elsewhere(64);
    pool.Free(nullptr);
    pool.Free(&onStack);
    pool.Free(elsewhere.data());
    pool.Free(a - 1);
    pool.Free(a + 8 * kBlock);     // one past the pool
    pool.Free(a + kBlock);         // inside run 0-2, not its start
    pool.Free(b);
    pool.Free(b);                  // twice
    EXPECT_EQ(pool.GetFirstFreeHint(), 3u);

    // Only block 3 came free; run 0-2 is whole.
    EXPECT_EQ(pool.Alloc(0), b);
    EXPECT_EQ(pool.Alloc(4 * kBlock - 1), b + kBlock);   // blocks 4-7
    EXPECT_EQ(pool.Alloc(0), nullptr);
}

TEST_F(MemoryTest, FreedBlocksKeepTheirBytes) {
    CMemoryManager pool(kBlock, 4 * kBlock);
    uint8_t* a = static_cast<uint8_t*>(pool.Alloc(10));
    EXPECT_EQ(a[0], 0) << "the pool starts zero-filled";
    std::memset(a, 0xC3, 10);
    pool.Free(a);
    uint8_t* again = static_cast<uint8_t*>(pool.Alloc(10));
    ASSERT_EQ(again, a);
    EXPECT_EQ(again[9], 0xC3) << "nothing zeroes a block when it is handed out again";
}

TEST_F(MemoryTest, GlobalPointerFollowsTheGamePool) {
    EXPECT_EQ(g_MemoryManager, nullptr);
    {
        CMemoryManager pool(kBlock);
        EXPECT_EQ(g_MemoryManager, &pool);
        EXPECT_EQ(pool.GetBlockCount(), 4194304u) << "256 MiB of 64-byte blocks";
        void* p = pool.Alloc(2116);
        ASSERT_NE(p, nullptr);
        pool.Free(p);
    }
    EXPECT_EQ(g_MemoryManager, nullptr);
}

TEST_F(MemoryTest, PoolThatCannotBeMadeEndsTheProcess) {
    // A pool without one whole block fails like a failed allocation.
    EXPECT_EXIT({ CMemoryManager pool(kBlock, kBlock - 1); }, ::testing::ExitedWithCode(1),
                "Please restart Kelto Pardovel manually\\.");
    EXPECT_NE(ReadLog(dir).find("Fatal Error: Memory manager allocation failed\n"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
#define KELTO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELTO_ASAN 1
#endif
#endif

TEST_F(MemoryTest, PoolLargerThanMemoryEndsTheProcess) {
#ifdef KELTO_ASAN
    GTEST_SKIP() << "the sanitizer aborts oversized requests before they can fail";
#else
    EXPECT_EXIT({ CMemoryManager pool(kBlock, size_t(1) << 62); }, ::testing::ExitedWithCode(1),
                "Please restart Kelto Pardovel manually\\.");
#endif
}

TEST(Allocator, PublishesItselfAndItsProfiler) {
    EXPECT_EQ(g_Allocator, nullptr);
    EXPECT_EQ(g_Profiler, nullptr);
    {
        CAllocator allocator;
        EXPECT_EQ(g_Allocator, &allocator);
        ASSERT_NE(g_Profiler, nullptr);
        EXPECT_EQ(g_Profiler, allocator.GetProfiler());
        allocator.Frame();
        g_Profiler->ProfileBegin(kProfileGame);
        g_Profiler->ProfileEnd(kProfileGame);
    }
    EXPECT_EQ(g_Allocator, nullptr);
    EXPECT_EQ(g_Profiler, nullptr);
}

TEST(Allocator, ProfilerSectionNames) {
    const char* expected[] = {"RLoop", "RWait", "PreGS", "PostGS", "Scripts", "Game"};
    for (int32_t i = 0; i < kProfileSectionCount; ++i)
        EXPECT_STREQ(CProfiler::GetSectionName(i), expected[i]);
    EXPECT_STREQ(CProfiler::GetSectionName(-1), "");
    EXPECT_STREQ(CProfiler::GetSectionName(kProfileSectionCount), "");
}
