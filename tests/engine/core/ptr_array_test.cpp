#include "engine/core/ptr_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int g_items[8];
void* Item(int i) { return &g_items[i]; }

std::vector<void*> Contents(const NX_CPtrArray& list) {
    std::vector<void*> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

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
    for (int i = 1; i < 17; ++i)
        list.Add(Item(i % 8));
    EXPECT_EQ(list.GetCapacity(), 32);
    EXPECT_EQ(list.GetCount(), 17);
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
    list->FreeData();
    EXPECT_EQ(list->GetCapacity(), 0);
    EXPECT_EQ(list->GetCount(), 0);
    delete list;
}
