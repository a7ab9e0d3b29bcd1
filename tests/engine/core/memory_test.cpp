#include "engine/core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/engine.h"
#include "engine/core/object_pool.h"
#include "engine/core/folders.h"
#include "engine/core/profiler.h"
#include "engine/render/graphic_object.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kBlock = 64;
constexpr size_t kMaxRun = CMemoryManager::kMaxRunBlocks;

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

TEST_F(MemoryTest, FreedRunsServeTheirSizeAndMergeOnceTheUntouchedBlocksRunOut) {
    CMemoryManager pool(kBlock, 16 * kBlock);
    uint8_t* base = static_cast<uint8_t*>(pool.Alloc(0));   // block 0
    void* run1 = pool.Alloc(3 * kBlock - 1);                 // blocks 1-3
    void* run2 = pool.Alloc(kBlock);                         // blocks 4-5
    void* run3 = pool.Alloc(0);                              // block 6
    ASSERT_EQ(BlockOf(pool, base, run3), 6u);

    pool.Free(run2);
    EXPECT_EQ(pool.GetFirstFreeHint(), 4u) << "the lowest free block is the freed run's";
    pool.Free(run1);
    EXPECT_EQ(pool.GetFirstFreeHint(), 1u);
    EXPECT_EQ(pool.Alloc(kBlock), run2) << "a freed run serves its own size again";
    pool.Free(run2);

    // Other sizes take untouched blocks while there are any.
    EXPECT_EQ(BlockOf(pool, base, pool.Alloc(4 * kBlock - 1)), 7u);
    EXPECT_EQ(BlockOf(pool, base, pool.Alloc(5 * kBlock - 1)), 11u);
    // None left: the two freed runs merge into the hole 1-5, cut from its start.
    EXPECT_EQ(BlockOf(pool, base, pool.Alloc(4 * kBlock - 1)), 1u);
    EXPECT_EQ(pool.GetFirstFreeHint(), 5u);
    EXPECT_EQ(BlockOf(pool, base, pool.Alloc(0)), 5u);
    EXPECT_EQ(pool.GetFirstFreeHint(), 16u) << "every block is taken";
    EXPECT_EQ(pool.Alloc(0), nullptr);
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

// Random requests and frees in random order against a map of the blocks in
// use: a record never overlaps another or leaves the pool, a request fails
// exactly when no free stretch is long enough for it, and the lowest free
// block is the one the pool reports; through fragmentation, the longest runs,
// merges of freed runs and a full pool.
TEST_F(MemoryTest, RandomChurnNeverOverlapsAndFailsOnlyWhenNothingFits) {
    struct Case {
        const char* name;
        size_t blocks;     // pool size
        size_t maxNeed;    // requests of 1..maxNeed blocks
        int steps;
        int freeOneIn;     // a free at about one step in this many
        size_t longRuns = 0;  // runs of the longest length taken first, freed at random like the rest
    };
    const Case cases[] = {
        {"small records, churn", 4096, 4, 40000, 2},
        {"mixed sizes up to the longest run", 20000, 255, 20000, 2},
        {"filling up: most requests fail at the end", 3001, 40, 8000, 4},
        {"one word", 64, 8, 2000, 2},
        {"a full pool of the longest runs, churned", 300000, 255, 6000, 2, 1176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryManager pool(kBlock, c.blocks * kBlock);
        std::vector<bool> used(c.blocks, false);
        const auto longestFree = [&] {
            size_t longest = 0, run = 0;
            for (bool u : used) {
                run = u ? 0 : run + 1;
                longest = std::max(longest, run);
            }
            return longest;
        };
        const auto firstFree = [&] {
            return size_t(std::find(used.begin(), used.end(), false) - used.begin());
        };
        std::mt19937 random(54);
        struct Record {
            uint8_t* p;
            size_t blocks;
        };
        std::vector<Record> live;
        uint8_t* const base = static_cast<uint8_t*>(pool.Alloc(0));
        pool.Free(base);
        int failures = 0;
        const auto request = [&](size_t need) {
            uint8_t* p = static_cast<uint8_t*>(pool.Alloc(need * kBlock - 1));
            if (!p) {
                ++failures;
                return longestFree() < need;
            }
            const size_t first = size_t(p - base) / kBlock;
            if (p < base || first + need > c.blocks)
                return false;
            for (size_t b = first; b < first + need; ++b) {
                if (used[b])
                    return false;
                used[b] = true;
            }
            live.push_back({p, need});
            return true;
        };
        for (size_t i = 0; i < c.longRuns; ++i)
            ASSERT_TRUE(request(kMaxRun)) << i;
        for (int step = 0; step < c.steps; ++step) {
            if (!live.empty() && random() % uint32_t(c.freeOneIn) == 0) {
                const size_t k = random() % live.size();
                pool.Free(live[k].p);
                const size_t first = size_t(live[k].p - base) / kBlock;
                std::fill(used.begin() + long(first), used.begin() + long(first + live[k].blocks), false);
                live[k] = live.back();
                live.pop_back();
            } else {
                ASSERT_TRUE(request(1 + random() % c.maxNeed)) << "step " << step;
            }
            ASSERT_EQ(pool.GetFirstFreeHint(), firstFree()) << "step " << step;
        }
        if (c.blocks == 3001) {
            EXPECT_GT(failures, 100) << "the pool ran full";
        }
    }
}

// 65,536 live records of one and two blocks fill the pool exactly; half of
// them freed in random order give back exactly their blocks to one-block
// records; once everything is freed, the longest run fits at block 0 again.
TEST_F(MemoryTest, ChurnWith65536LiveRecordsFillsAndEmptiesTheWholePool) {
    constexpr size_t kLive = 65536;
    CMemoryManager pool(kBlock, kLive * 3 / 2 * kBlock);
    std::vector<std::pair<uint8_t*, size_t>> live;  // record, blocks
    for (size_t i = 0; i < kLive; ++i) {
        const size_t blocks = 1 + i % 2;
        live.emplace_back(static_cast<uint8_t*>(pool.Alloc(blocks * kBlock - 1)), blocks);
        ASSERT_NE(live.back().first, nullptr) << i;
    }
    uint8_t* const base = live.front().first;
    EXPECT_EQ(pool.Alloc(0), nullptr) << "every block is taken";

    std::mt19937 random(65536);
    std::shuffle(live.begin(), live.end(), random);
    size_t freedBlocks = 0;
    for (size_t i = 0; i < kLive / 2; ++i) {
        pool.Free(live[i].first);
        freedBlocks += live[i].second;
    }
    live.erase(live.begin(), live.begin() + kLive / 2);
    size_t refilled = 0;
    while (uint8_t* p = static_cast<uint8_t*>(pool.Alloc(0))) {
        live.emplace_back(p, 1);
        ++refilled;
    }
    EXPECT_EQ(refilled, freedBlocks);

    std::shuffle(live.begin(), live.end(), random);
    for (const auto& record : live)
        pool.Free(record.first);
    EXPECT_EQ(pool.GetFirstFreeHint(), 0u);
    EXPECT_EQ(pool.Alloc(16319), base);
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

// The pool of records of one size (graphic objects).
namespace memory_test_object_pool {

constexpr size_t kRecord = 296;  // a graphic object's size when this was written

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Records made one after another lie one slot apart in rising order, though
// the heap is used between them; every record is aligned as the heap's.
TEST(ObjectPool, RecordsMadeInTurnLieInARow) {
    constexpr size_t kChunk = CObjectPool::kSlotsPerChunk;
    CObjectPool pool(kRecord, 4 * kChunk);
    std::vector<void*> records;
    std::vector<void*> between;
    for (size_t i = 0; i < 2 * kChunk + 100; ++i) {
        records.push_back(CObjectPool::Allocate(&pool, kRecord));
        between.push_back(std::malloc(64 + i % 100 * 7));
    }
    ASSERT_EQ(pool.GetSlotBytes() % 64, 0u);
    ASSERT_GE(pool.GetSlotBytes(), kRecord + CObjectPool::kTagBytes);
    EXPECT_EQ(pool.GetLiveCount(), 2 * kChunk + 100);
    EXPECT_EQ(pool.GetChunkCount(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(pool.Holds(records[i])) << i;
        EXPECT_EQ(Address(records[i]) % 16, 0u) << i;
        // The record's bytes are its own: nothing else is written over them.
        std::memset(records[i], int(i % 256), kRecord);
        if (i % kChunk != 0)
            EXPECT_EQ(Address(records[i]) - Address(records[i - 1]), pool.GetSlotBytes()) << i;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(static_cast<const uint8_t*>(records[i])[kRecord - 1], uint8_t(i % 256)) << i;
        CObjectPool::Release(records[i]);
        std::free(between[i]);
    }
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// A released slot is the next one taken, the lowest first, so a pool that
// churns stays together rather than spreading over new chunks.
TEST(ObjectPool, TakesTheLowestFreeSlot) {
    constexpr size_t kChunk = CObjectPool::kSlotsPerChunk;
    CObjectPool pool(kRecord, 4 * kChunk);
    std::vector<void*> records;
    for (size_t i = 0; i < kChunk + 130; ++i)
        records.push_back(CObjectPool::Allocate(&pool, kRecord));
    CObjectPool::Release(records[kChunk + 100]);
    CObjectPool::Release(records[3]);
    CObjectPool::Release(records[kChunk + 6]);
    CObjectPool::Release(records[200]);
    EXPECT_EQ(CObjectPool::Allocate(&pool, kRecord), records[3]);
    EXPECT_EQ(CObjectPool::Allocate(&pool, kRecord), records[200]);
    EXPECT_EQ(CObjectPool::Allocate(&pool, kRecord), records[kChunk + 6]);
    EXPECT_EQ(CObjectPool::Allocate(&pool, kRecord), records[kChunk + 100]);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    for (void* record : records)
        CObjectPool::Release(record);
}

// What the pool cannot hold comes from the heap and goes back there: a full
// pool, a record larger than a slot, no pool at all. A slot freed in a full
// pool is taken again.
TEST(ObjectPool, WhatItCannotHoldComesFromTheHeap) {
    CObjectPool pool(kRecord, 64);
    std::vector<void*> records;
    for (size_t i = 0; i < CObjectPool::kSlotsPerChunk; ++i)
        records.push_back(CObjectPool::Allocate(&pool, kRecord));
    void* overflow = CObjectPool::Allocate(&pool, kRecord);
    void* large = CObjectPool::Allocate(&pool, kRecord + 1);
    void* unpooled = CObjectPool::Allocate(nullptr, kRecord);
    for (void* heap : {overflow, large, unpooled}) {
        ASSERT_NE(heap, nullptr);
        EXPECT_FALSE(pool.Holds(heap));
        EXPECT_EQ(Address(heap) % 16, 0u);
    }
    std::memset(large, 1, kRecord + 1);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetLiveCount(), CObjectPool::kSlotsPerChunk);
    CObjectPool::Release(records[10]);
    CObjectPool::Release(overflow);
    EXPECT_EQ(CObjectPool::Allocate(&pool, kRecord), records[10]);
    CObjectPool::Release(large);
    CObjectPool::Release(unpooled);
    CObjectPool::Release(nullptr);
    for (void* record : records)
        CObjectPool::Release(record);
    EXPECT_EQ(pool.GetLiveCount(), 0u);
}

// Records that outlive their pool stay usable and are released after it
// (the sanitizer build reports a record read after its chunk went, and a
// chunk never freed); a new pool does not take them over.
TEST(ObjectPool, RecordsOutliveTheirPool) {
    auto pool = std::make_unique<CObjectPool>(kRecord, 1000);
    void* kept[3];
    for (void*& record : kept) {
        record = CObjectPool::Allocate(pool.get(), kRecord);
        std::memset(record, 7, kRecord);
    }
    void* released = CObjectPool::Allocate(pool.get(), kRecord);
    CObjectPool::Release(released);
    pool.reset();
    CObjectPool next(kRecord, 1000);
    for (void* record : kept)
        EXPECT_FALSE(next.Holds(record));
    CObjectPool::Release(kept[1]);
    EXPECT_EQ(static_cast<const uint8_t*>(kept[0])[kRecord - 1], 7);
    CObjectPool::Release(kept[0]);
    EXPECT_EQ(static_cast<const uint8_t*>(kept[2])[0], 7);
    CObjectPool::Release(kept[2]);
}

// Graphic objects come from the pool of the engine running when they are
// made, and may be deleted after that engine is gone; without an engine
// they come from the heap.
TEST(ObjectPool, GraphicObjectsLieInTheEnginesPool) {
    CEngine* const previous = g_Engine;
    auto engine = std::make_unique<CEngine>();
    g_Engine = engine.get();
    std::vector<std::unique_ptr<CGraphicObject>> objects;
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(std::make_unique<CGraphicObject>());
        between.push_back(std::make_unique<char[]>(500));
    }
    ASSERT_NE(engine->graphicObjectPool, nullptr);
    for (const auto& object : objects)
        EXPECT_TRUE(engine->graphicObjectPool->Holds(object.get()));
    EXPECT_EQ(Address(objects[1].get()) - Address(objects[0].get()), engine->graphicObjectPool->GetSlotBytes());
    objects[1].reset();
    EXPECT_EQ(engine->graphicObjectPool->GetLiveCount(), 2u);
    engine.reset();  // clears g_Engine
    ASSERT_EQ(g_Engine, nullptr);
    objects.push_back(std::make_unique<CGraphicObject>());
    objects.back()->position.x = 3.0f;
    objects[0]->position.x = 1.0f;
    EXPECT_EQ(objects[0]->position.x + objects.back()->position.x, 4.0f);
    objects.clear();
    g_Engine = previous;
}

}  // namespace memory_test_object_pool
