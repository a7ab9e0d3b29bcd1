/*
 * Checks a growable list of raw pointers: how its capacity rises, what a failed growth leaves
 * behind, how edits reorder entries, and how it works on a block lent by someone else. The entries
 * are addresses of a static array, so results are compared by identity and nothing is owned
 * through the list. Several tests swap the list's realloc function to count, watch or fail
 * growths. That setting outlasts a list, so each of them puts the default back with a null pointer
 * before it ends.
 */
#include "engine/core/ptr_array.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Only the addresses matter, the values are never read. Item takes 0 to 7, which is why longer
// lists use i % 8.
int g_items[8];
void* Item(int i) { return &g_items[i]; }

std::vector<void*> Contents(const NX_CPtrArray& list) {
    std::vector<void*> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

// The caller owns the list and must delete it. As entries are added one by one, a list of n
// entries has grown just as far as its step makes it.
NX_CPtrArray* Filled(int32_t growStep, int n) {
    auto* list = new NX_CPtrArray(growStep);
    for (int i = 0; i < n; ++i)
        list->Add(Item(i));
    return list;
}

}  // namespace

TEST(PtrArray, FirstAddAllocatesOneGrowStep) {
    NX_CPtrArray list(16);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.Add(Item(0)), Item(0));
    EXPECT_EQ(list.GetCapacity(), 16);
    // Item 0 is already in, so this brings the count to 17: one more than the first block holds,
    // which forces a second step of 16.
    for (int i = 1; i < 17; ++i)
        list.Add(Item(i % 8));
    EXPECT_EQ(list.GetCapacity(), 32);
    EXPECT_EQ(list.GetCount(), 17);
}

TEST(PtrArray, LongListsGrowByHalfTheirCapacity) {
    // Growth by the grow step alone copies a long list once per step; by at
    // least half the capacity it grows in a logarithmic number of copies.
    static int s_grows = 0;
    SetPtrArrayRealloc([](void* block, size_t bytes) {
        ++s_grows;
        return std::realloc(block, bytes);
    });
    const struct {
        // Each growth adds the larger of the step and half the capacity, rounded down. With step
        // 1, 4 goes to 6, 9 to 13 and 13 to 19; with step 16, 32 goes to 48 by the step and 48 to
        // 72 by half.
        int32_t growStep;
        std::vector<int32_t> capacities;  // after each growth
    } cases[] = {
        {1, {1, 2, 3, 4, 6, 9, 13, 19, 28}},
        {16, {16, 32, 48, 72, 108}},
        {5000, {5000, 10000, 15000, 22500}},
    };
    for (const auto& c : cases) {
        NX_CPtrArray list(c.growStep);
        std::vector<int32_t> seen;
        while (seen.size() < c.capacities.size()) {
            list.Add(Item(0));
            // Records a capacity only when it changes, so the list holds one number per growth
            // however many entries were added between.
            if (seen.empty() || seen.back() != list.GetCapacity())
                seen.push_back(list.GetCapacity());
        }
        EXPECT_EQ(seen, c.capacities) << "grow step " << c.growStep;
    }
    // The cases above have counted too, so the count starts again for the big list.
    s_grows = 0;
    NX_CPtrArray big(1);
    for (int i = 0; i < 1000000; ++i)
        big.Add(Item(i % 8));
    // By the same rule, step 1 reaches 1,049,869 slots after 35 growths; growing by the step alone
    // would take a million.
    EXPECT_LT(s_grows, 40) << "a million entries one by one";
    SetPtrArrayRealloc(nullptr);
}

TEST(PtrArray, AFailedGrowthKeepsTheOldBlockAndSaysSo) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    // Four entries in a block of four: the list is full, so the next Add or InsertAt has to grow.
    NX_CPtrArray* list = Filled(4, 4);
    SetPtrArrayRealloc([](void*, size_t) -> void* { return nullptr; });
    EXPECT_EQ(list->Add(Item(5)), nullptr) << "not stored";
    EXPECT_FALSE(list->InsertAt(Item(6), 0));
    SetPtrArrayRealloc(nullptr);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetCapacity(), 4);
    EXPECT_EQ(Contents(*list), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)})) << "the old block is intact";
    // The default realloc is back by now, so the earlier failure must not have left the list in a
    // state that blocks it.
    EXPECT_EQ(list->Add(Item(7)), Item(7)) << "the list grows again once memory is there";
    EXPECT_EQ(list->GetAt(4), Item(7));
    delete list;
    SetEngineFolders("", "");
    std::ifstream log(dir / "log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    // One line for the failed Add and one for the failed InsertAt; the later growth that succeeds
    // logs nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"fatal: realloc+ failed", "fatal: realloc+ failed"}));
}

TEST(PtrArray, EditsTable) {
    struct Case {
        const char* name;
        void (*edit)(NX_CPtrArray&);
        std::vector<int> expected;  // item numbers left in order
    };
    const Case cases[] = {
        {"RemoveAt last only lowers the count", [](NX_CPtrArray& l) { l.RemoveAt(3); }, {0, 1, 2}},
        {"RemoveAt keeps order", [](NX_CPtrArray& l) { l.RemoveAt(1); }, {0, 2, 3}},
        {"RemoveAtUnordered moves the last into the hole", [](NX_CPtrArray& l) { l.RemoveAtUnordered(0); }, {3, 1, 2}},
        {"RemoveAtUnordered of the last", [](NX_CPtrArray& l) { l.RemoveAtUnordered(3); }, {0, 1, 2}},
        {"InsertAt count appends", [](NX_CPtrArray& l) { l.InsertAt(Item(7), 4); }, {0, 1, 2, 3, 7}},
        {"InsertAt 0 shifts all", [](NX_CPtrArray& l) { l.InsertAt(Item(7), 0); }, {7, 0, 1, 2, 3}},
        {"InsertAt middle", [](NX_CPtrArray& l) { l.InsertAt(Item(7), 2); }, {0, 1, 7, 2, 3}},
        {"Swap", [](NX_CPtrArray& l) { l.Swap(0, 3); }, {3, 1, 2, 0}},
        {"SetAt", [](NX_CPtrArray& l) { l.SetAt(2, Item(6)); }, {0, 1, 6, 3}},
        {"RemoveAll", [](NX_CPtrArray& l) { l.RemoveAll(); }, {}},
    };
    for (const Case& c : cases) {
        // Steps 1 and 4 leave four entries in exactly four slots, so an insertion must grow first;
        // step 100 leaves 96 slots free and inserts in place.
        for (int32_t step : {1, 4, 100}) {  // full and roomy blocks
            NX_CPtrArray* list = Filled(step, 4);
            c.edit(*list);
            std::vector<void*> expected;
            for (int i : c.expected)
                expected.push_back(Item(i));
            EXPECT_EQ(Contents(*list), expected) << c.name << " (grow step " << step << ")";
            delete list;
        }
    }
}

TEST(PtrArray, GetAtWrapped) {
    NX_CPtrArray empty(4);
    // An empty list has no length to wrap by, so any index gives null.
    EXPECT_EQ(empty.GetAtWrapped(0), nullptr);
    EXPECT_EQ(empty.GetAtWrapped(-1), nullptr);

    NX_CPtrArray* list = Filled(4, 3);
    const struct {
        int32_t index;
        int expected;
    } cases[] = {{0, 0}, {2, 2}, {3, 0}, {7, 1}, {-1, 2}, {-3, 0}, {-4, 2}, {-7, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(list->GetAtWrapped(c.index), Item(c.expected)) << "index " << c.index;
    delete list;
}

TEST(PtrArray, RemoveAllThenAddReusesBlock) {
    NX_CPtrArray* list = Filled(4, 4);
    list->RemoveAll();
    for (int i = 0; i < 4; ++i)
        list->Add(Item(i));
    EXPECT_EQ(list->GetCapacity(), 4);
    // RemoveAll kept the block, FreeData gives it up. Deleting the list afterwards must not free
    // it a second time.
    list->FreeData();
    EXPECT_EQ(list->GetCapacity(), 0);
    EXPECT_EQ(list->GetCount(), 0);
    delete list;
}

// A list on a lent block (the level map's pool) keeps its entries there,
// never frees or reallocates it, moves to a block of its own when it must
// grow past it, and gives it up empty.
TEST(PtrArray, ABorrowedBlockStaysTheLenders) {
    static int s_reallocated = 0;
    static void* s_handed = nullptr;
    // Statics keep their values if the test is run again in the same process.
    s_reallocated = 0;
    SetPtrArrayRealloc([](void* block, size_t bytes) {
        ++s_reallocated;
        s_handed = block;
        return std::realloc(block, bytes);
    });
    // Declared outside the inner scope, so the lent slots outlive the list that uses them.
    void* lent[3] = {};
    {
        std::unique_ptr<NX_CPtrArray> list(Filled(4, 2));
        list->Borrow(lent, 3);
        // The capacity is now that of the loan, 3, and not the 4 slots of the list's own block.
        EXPECT_EQ(list->GetCapacity(), 3);
        EXPECT_EQ(lent[0], Item(0)) << "the entries move to the lent block";
        EXPECT_EQ(lent[1], Item(1));
        list->Add(Item(2));
        EXPECT_EQ(lent[2], Item(2));
        const int before = s_reallocated;
        list->Add(Item(3));  // past the lent block
        EXPECT_EQ(s_reallocated, before + 1);
        EXPECT_EQ(s_handed, nullptr) << "the lent block is never reallocated";
        EXPECT_EQ(Contents(*list), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)}));
        // Four entries would not fit the three lent slots; without the first, items 1 to 3 fill
        // them exactly.
        list->RemoveAt(0);
        list->Borrow(lent, 3);  // an own block given up for a lent one is freed
        EXPECT_EQ(lent[0], Item(1));
        EXPECT_EQ(lent[2], Item(3));
        // Giving the loan back leaves no block at all, so the entries go with it.
        list->Borrow(nullptr, 0);
        EXPECT_EQ(list->GetCount(), 0);
        EXPECT_EQ(list->GetCapacity(), 0);
        list->Borrow(lent, 3);
    }  // the sanitizer stops a free of the lent block here
    SetPtrArrayRealloc(nullptr);
}

TEST(PtrArray, AppendKeepsOrderInRoomAndPastIt) {
    struct Case {
        int32_t room;  // slots lent before appending; 0: the list's own growth
        int held;
        int added;
    };
    // In order: room to spare, an exact fit, a loan too short for the five entries, a list without
    // a loan, and an empty source.
    for (const Case c : {Case{8, 2, 3}, Case{5, 2, 3}, Case{3, 2, 3}, Case{0, 0, 5}, Case{4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", held " << c.held << ", added " << c.added);
        void* lent[8] = {};
        std::unique_ptr<NX_CPtrArray> list(Filled(2, c.held));
        if (c.room > 0)
            list->Borrow(lent, c.room);
        std::unique_ptr<NX_CPtrArray> from(new NX_CPtrArray(4));
        // Numbers go on where the held entries stop, so the joined list must read 0, 1, 2 and so
        // on without a gap.
        for (int i = 0; i < c.added; ++i)
            from->Add(Item(c.held + i));
        EXPECT_TRUE(list->Append(*from));
        std::vector<void*> expected;
        for (int i = 0; i < c.held + c.added; ++i)
            expected.push_back(Item(i));
        EXPECT_EQ(Contents(*list), expected);
        EXPECT_EQ(Contents(*from).size(), size_t(c.added)) << "the source is left as it was";
        // With room 8 or 5 the last entry is item 4 in lent[4]. The short loan has no such slot,
        // and with nothing held or added the index would be -1.
        if (c.room >= c.held + c.added && c.added > 0)
            EXPECT_EQ(lent[c.held + c.added - 1], Item(c.held + c.added - 1)) << "filled in the lent block";
    }
}
