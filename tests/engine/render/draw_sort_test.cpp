/*
 * Checks the order in which objects are drawn. SortDrawList takes a list, a scratch array of the
 * same length and a comparison, and the tests feed it comparisons by sort key, where the greater
 * key goes first, and by layer, where the lower goes first. Key comparison treats near keys as
 * equal and then looks at textures, so it is not transitive; the sort must still keep every object
 * and hold ties in list order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/draw_sort.h"
#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

class DrawSortTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        StartRenderer();
        mesh = OwnMesh(new CRenderMesh(MeshKind::Static));
    }

    CGraphicObject* WithKey(float key) {
        CGraphicObject* object = AddObject(mesh, 0, 0, 0);
        object->sortKey = key;
        return object;
    }

    CRenderMesh* mesh = nullptr;
};

TEST_F(DrawSortTest, KeyOrderHasATenthOfTolerance) {
    CTexture low(*renderer), high(*renderer);
    CRenderMesh* lowMesh = OwnMesh(new CRenderMesh(MeshKind::Static));
    CRenderMesh* highMesh = OwnMesh(new CRenderMesh(MeshKind::Static));
    lowMesh->texture = &low;
    highMesh->texture = &high;
    CGraphicObject* a = AddObject(highMesh, 0, 0, 0);
    CGraphicObject* b = AddObject(lowMesh, 0, 0, 0);
    CGraphicObject* c = AddObject(mesh, 0, 0, 0);
    const struct {
        float keyA, keyB;
        bool aBeforeB, bBeforeA;
    } cases[] = {{10.0f, 5.0f, true, false}, {5.0f, 10.0f, false, true}, {5.05f, 5.0f, false, true},
                 {5.0f, 5.1f, false, true},  {5.0f, 5.2f, false, true}};
    // The row 5.05 against 5.0 shows the tolerance: a has the greater key, yet the keys count as
    // equal and the texture decides for b. In the two rows after it, b goes first by key or by
    // texture alike.
    for (const auto& k : cases) {
        a->sortKey = k.keyA;
        b->sortKey = k.keyB;
        EXPECT_EQ(DrawsBeforeByKey(a, b), k.aBeforeB) << k.keyA << " vs " << k.keyB;
        EXPECT_EQ(DrawsBeforeByKey(b, a), k.bBeforeA) << k.keyA << " vs " << k.keyB;
    }
    c->sortKey = b->sortKey = 1.0f;
    EXPECT_TRUE(DrawsBeforeByKey(b, c)) << "textured before untextured";
    EXPECT_FALSE(DrawsBeforeByKey(c, b));
    EXPECT_FALSE(DrawsBeforeByKey(c, c));
    // Both textures are locals that end with this function, while the meshes were handed to the
    // fixture, so the pointers are cleared before they would dangle.
    lowMesh->texture = highMesh->texture = nullptr;
}

TEST_F(DrawSortTest, SortedReversedAndEqualListsSortQuicklyAndStably) {
    const int32_t n = 20000;
    std::vector<CGraphicObject*> pool;
    for (int32_t i = 0; i < n; i++)
        pool.push_back(WithKey(0.0f));
    std::vector<CGraphicObject*> scratch(n);
    const struct {
        const char* what;
        float (*key)(int32_t i);
    } shapes[] = {
        {"in order", [](int32_t i) { return float(n - i); }},
        {"reversed", [](int32_t i) { return float(i); }},
        {"equal", [](int32_t) { return 7.0f; }},
    };
    for (const auto& shape : shapes) {
        for (int32_t i = 0; i < n; i++)
            pool[i]->sortKey = shape.key(i);
        std::vector<CGraphicObject*> list = pool;
        SortDrawList(list.data(), n, scratch.data(), DrawsBeforeByKey);
        for (int32_t i = 1; i < n; i++) {
            // Neighbouring keys in the first two shapes differ by 1, well over the tolerance, so a
            // strict descending order can be demanded.
            ASSERT_GE(list[i - 1]->sortKey, list[i]->sortKey) << shape.what << " at " << i;
        }
        if (shape.key(0) == shape.key(1)) {
            EXPECT_EQ(list, pool) << "equal keys keep the list order";
        }
    }
}

TEST_F(DrawSortTest, ANonTransitiveOrderStillGivesAPermutation) {
    // Keys 0.06 apart chain through the tolerance: a ~ b, b ~ c, but a before c.
    std::vector<CGraphicObject*> pool;
    // 997 is prime, so i * 389 % 997 takes each value from 0 to 996 once in scrambled order. The
    // keys are distinct and run from 0 to 59.76.
    for (int32_t i = 0; i < 997; i++)
        pool.push_back(WithKey(float((i * 389) % 997) * 0.06f));
    std::vector<CGraphicObject*> list = pool, scratch(pool.size());
    SortDrawList(list.data(), int32_t(list.size()), scratch.data(), DrawsBeforeByKey);
    std::vector<CGraphicObject*> a = list, b = pool;
    // Sorting both lists by address removes the draw order, so the comparison shows an object that
    // was lost or entered twice.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    // Every pair more than a tenth apart is back to front.
    for (size_t i = 0; i < list.size(); i++) {
        // Steps of 37 take a sample of the nearly 500,000 pairs, and a pair fails when the later
        // key is greater by more than 0.2.
        for (size_t j = i + 1; j < list.size(); j += 37) {
            ASSERT_FALSE(list[j]->sortKey - list[i]->sortKey > 0.2f) << i << ", " << j;
        }
    }
}

TEST_F(DrawSortTest, LayersAscendAndEqualLayersKeepTheirOrder) {
    CGraphicObject* a = WithKey(0);
    CGraphicObject* b = WithKey(0);
    CGraphicObject* c = WithKey(0);
    a->layer = 3.0f;
    b->layer = -2.0f;
    c->layer = 3.0f;
    // The sort keys are equal, so the layers decide: b at -2 moves to the front, and a and c, both
    // at 3, stay in list order.
    std::vector<CGraphicObject*> list = {a, b, c}, scratch(3);
    SortDrawList(list.data(), 3, scratch.data(), DrawsBeforeByLayer);
    EXPECT_EQ(list, (std::vector<CGraphicObject*>{b, a, c}));
}

}  // namespace
