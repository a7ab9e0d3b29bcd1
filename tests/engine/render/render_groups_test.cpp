/*
 * Drives the renderer's batching of loose triangles from AddToBatches through to the draws the
 * null device records. A triangle is placed in a grid cell by its centroid and, inside that cell,
 * in a batch by its material; its tag later selects it for hiding, showing or removal. Changes
 * mark a batch dirty, RebuildBatches turns its shown triangles into a vertex buffer, and
 * UpdateGroupVisibility lists the batches of cells in view. Some tests call these steps one by one
 * to see the state between them, others run a whole frame and read the draw records. Every test
 * shares one fixture that starts a renderer and keeps the lights alive.
 */
#include "engine/render/render_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/effect.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/light.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// A triangle whose centroid is exactly (x, y, z).
GeometryRecord Triangle(float x, float y, float z) {
    GeometryRecord r;
    // Clears the fields that are not set below, so records hold no stray bytes when a buffer is
    // compared with them by memcmp.
    std::memset(&r, 0, sizeof r);
    // The offsets cancel over the three corners: x gets 0 + 3 - 3 and y gets 3 - 3 + 0, so the
    // mean stays at (x, y). The first corner keeps x itself, which Xs relies on.
    const float corners[3][2] = {{x, y + 3.0f}, {x + 3.0f, y - 3.0f}, {x - 3.0f, y}};
    for (int i = 0; i < 3; i++) {
        r.vertices[i].position[0] = corners[i][0];
        r.vertices[i].position[1] = corners[i][1];
        r.vertices[i].position[2] = z;
        r.vertices[i].normal[2] = -1.0f;
        r.vertices[i].u = float(i);
    }
    return r;
}

// Starts from a zeroed struct because batches are told apart by the bytes of the whole material,
// the tail of the name array included. The red values 0.5, 0.25 and 1 differ so that the lighting
// test can tell which colour went into a parameter.
GeometryMaterial Material(uint32_t transparent, uint32_t lit, const char* texture = "") {
    GeometryMaterial m{};
    m.transparent = transparent;
    m.lit = lit;
    m.material.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    m.material.ambient = {0.25f, 0.25f, 0.25f, 1.0f};
    m.material.specular = {1.0f, 0.0f, 0.0f, 1.0f};
    // Bounded by the array: a longer name would be cut and still end in a zero.
    std::snprintf(m.texture, sizeof m.texture, "%s", texture);
    return m;
}

class RenderGroupsTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Written before the renderer starts, so the effect and the texture can be found from its
        // first lookup on.
        WriteContainer({{"shader\\lightning.fx", TextBytes("lightning")},
                        {"textures\\wall.tga", MakeTga(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF))}});
        StartRenderer();
    }
    void TearDown() override {
        // Members of this class would otherwise live until after the base's TearDown has run.
        // Clearing the list here destroys the lights while what the base owns still exists.
        lights.clear();
        RenderTest::TearDown();
    }

    // Feeds one record per call, so the order of calls is the order of triangles within a batch.
    void Add(const GeometryRecord& record, const GeometryMaterial& material, uint32_t tag) {
        renderer->AddToBatches(&record, 1, &material, tag);
    }
    NX_CPtrArray& Cells() const { return *renderer->renderGroups->cells; }
    CRenderGroup* Cell(int32_t i) const { return Cells().Get<CRenderGroup>(i); }
    // The pointer is borrowed from the cell; DropEmptyGroups may delete the batch, and cells may
    // change their index then, so look it up again afterwards.
    CGeometryBatch* Batch(int32_t cell, int32_t i) const { return Cell(cell)->batches->Get<CGeometryBatch>(i); }
    // The x of each shown (or hidden) triangle's centroid, in order.
    static std::vector<float> Xs(const GeometryRecordList& list) {
        // Reads the first vertex, which stands for the centroid just because Triangle puts that
        // corner at the same x.
        std::vector<float> xs;
        for (int32_t i = 0; i < list.count; i++)
            xs.push_back(list.records[i].vertices[0].position[0]);
        return xs;
    }
    void Frame() {
        renderer->RenderFrame();
        // The draw records are read after this returns, so presenting has to be finished first.
        renderer->WaitPresentIdle();
    }
    // Constructing a light is enough for the renderer to count it. Each one is allocated
    // separately, so a pointer handed out earlier stays valid when the vector grows.
    NX_CLight* Light() {
        lights.push_back(std::make_unique<NX_CLight>());
        return lights.back().get();
    }

    std::vector<std::unique_ptr<NX_CLight>> lights;
};

// Cells measure 400 x 400 x 600 and include their lower faces but not their upper ones. Indices
// round down rather than towards zero: x = -0.5 gives floor(-0.5 / 400) = -1 and a cell starting
// at -400, while y = -400 lies exactly on a lower face and starts its own cell.
TEST_F(RenderGroupsTest, CellsHoldTheCentroidsOfTheirGridBox) {
    const struct {
        Vec3 centroid;
        Vec3 minimum;
    } cases[] = {
        {{400.0f, 0.0f, 0.0f}, {400.0f, 0.0f, 0.0f}},  // on x = 400: the cell starting there
        {{399.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{10.0f, 400.0f, 599.5f}, {0.0f, 400.0f, 0.0f}},
        {{10.0f, 10.0f, 600.0f}, {0.0f, 0.0f, 600.0f}},
        {{-0.5f, -400.0f, -1.0f}, {-400.0f, -400.0f, -600.0f}},
    };
    const GeometryMaterial material = Material(0, 0);
    for (const auto& c : cases) {
        Add(Triangle(c.centroid.x, c.centroid.y, c.centroid.z), material, 0);
        // Each case opens a new cell, and new cells go to the end of the list, so the last one
        // belongs to this case.
        const CRenderGroup* cell = Cell(Cells().GetCount() - 1);
        EXPECT_EQ(cell->minimum.x, c.minimum.x) << c.centroid.x;
        EXPECT_EQ(cell->minimum.y, c.minimum.y) << c.centroid.y;
        EXPECT_EQ(cell->minimum.z, c.minimum.z) << c.centroid.z;
        EXPECT_EQ(cell->maximum.x, c.minimum.x + 400.0f);
        EXPECT_EQ(cell->maximum.z, c.minimum.z + 600.0f);
        EXPECT_EQ(cell->centre.y, c.minimum.y + 200.0f);
        EXPECT_TRUE(cell->Contains(c.centroid));
    }
    EXPECT_EQ(Cells().GetCount(), 5);
    Add(Triangle(20.0f, 20.0f, 20.0f), material, 0);
    EXPECT_EQ(Cells().GetCount(), 5) << "an existing cell takes it";
    // Cell 1 came from the second case and spans x 0 to 400, y 0 to 400 and z 0 to 600, so (20,
    // 20, 20) joins it. The material is the same too, hence one batch with two triangles.
    EXPECT_EQ(Batch(1, 0)->shown.count, 2);
    GeometryRecord broken = Triangle(0, 0, 0);
    // One bad coordinate is enough, since the centroid's x is computed from all three corners and
    // becomes NaN.
    broken.vertices[1].position[0] = NAN;
    Add(broken, material, 0);
    EXPECT_EQ(Cells().GetCount(), 5) << "no cell for a point that is not finite";
}

// Batch identity covers the raw bytes of the material, not just what a reader of the texture name
// would see. Two materials that look the same but carry different bytes past the terminator are
// therefore not merged.
TEST_F(RenderGroupsTest, MaterialsThatDifferInAnyByteGetBatchesOfTheirOwn) {
    GeometryMaterial a = Material(0, 0, "textures\\wall.tga");
    GeometryMaterial b = a;
    b.texture[200] = 1;  // after the name's end
    GeometryMaterial c = a;
    c.material.power = 2.0f;
    EXPECT_NE(GeometryMaterialKey(a), GeometryMaterialKey(b));
    EXPECT_NE(GeometryMaterialKey(a), GeometryMaterialKey(c));
    // The first material comes again at the end and must find its batch behind two newer ones:
    // four adds, three batches, two triangles in the first.
    for (const GeometryMaterial* m : {&a, &b, &c, &a})
        Add(Triangle(10, 10, 10), *m, 0);
    ASSERT_EQ(Cells().GetCount(), 1);
    ASSERT_EQ(Cell(0)->batches->GetCount(), 3);
    EXPECT_EQ(Batch(0, 0)->shown.count, 2);
    EXPECT_EQ(Batch(0, 0)->key, GeometryMaterialKey(a));
    EXPECT_EQ(std::memcmp(&Batch(0, 1)->material, &b, sizeof b), 0);
}

// Follows six triangles of one batch through hiding, removal and showing. The tags handed out
// start at 1, which leaves 0 free to mean untagged, so operations on tag 0 must not touch
// anything.
TEST_F(RenderGroupsTest, TagsRemoveHideAndShowKeepingOrder) {
    EXPECT_EQ(renderer->NewBatchTag(), 1u);
    EXPECT_EQ(renderer->NewBatchTag(), 2u);
    const GeometryMaterial material = Material(0, 0);
    const struct {
        float x;
        uint32_t tag;
    } adds[] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 3}, {6, 1}};
    for (const auto& a : adds)
        Add(Triangle(a.x, 0, 0), material, a.tag);
    CGeometryBatch* batch = Batch(0, 0);
    // Gives a brace list a type, since a bare one cannot be passed as an argument of EXPECT_EQ.
    auto xs = [](std::initializer_list<float> v) { return std::vector<float>(v); };

    // Clears the dirty flag left by the adds; without this the next check could not tell whether
    // the tag 0 calls changed something.
    renderer->RebuildBatches();
    renderer->RemoveTagFromBatches(0);
    renderer->HideTagInBatches(0, 0);
    EXPECT_EQ(batch->dirty, 0u) << "tag 0 changes nothing";
    EXPECT_EQ(Xs(batch->shown), xs({1, 2, 3, 4, 5, 6}));

    // A second argument of 0 hides and 1 shows. Hiding moves the records to the other list, and
    // both lists keep their relative order.
    renderer->HideTagInBatches(1, 0);
    EXPECT_EQ(Xs(batch->shown), xs({2, 4, 5}));
    EXPECT_EQ(Xs(batch->hidden), xs({1, 3, 6}));
    EXPECT_EQ(batch->dirty, 1u);
    renderer->RemoveTagFromBatches(1);
    EXPECT_EQ(Xs(batch->hidden), xs({1, 3, 6})) << "removal takes shown triangles only";
    // Takes 2 and 4 out of the shown list and leaves 5, the sole triangle with tag 3.
    renderer->RemoveTagFromBatches(2);
    EXPECT_EQ(Xs(batch->shown), xs({5}));
    // Triangles shown again are appended, not put back in their old places: 1, 3 and 6 now come
    // after 5.
    renderer->HideTagInBatches(1, 1);
    EXPECT_EQ(Xs(batch->shown), xs({5, 1, 3, 6}));
    EXPECT_EQ(batch->hidden.count, 0);
    // Tags must travel with their records through each move, or a later call would act on the
    // wrong triangles.
    for (int32_t i = 0; i < batch->shown.count; i++)
        EXPECT_EQ(batch->shown.tags[i], Xs(batch->shown)[size_t(i)] == 5 ? 3u : 1u);

    renderer->RebuildBatches();
    // Tag 2 was removed above, so this finds nothing and must not cause a needless rebuild.
    renderer->HideTagInBatches(2, 0);
    EXPECT_EQ(batch->dirty, 0u) << "a batch without the tag is unchanged";
}

// A batch may be dropped when both its lists are empty; hidden triangles exist nowhere else and
// could not be shown again if it went.
TEST_F(RenderGroupsTest, DroppingKeepsBatchesWithHiddenTriangles) {
    const GeometryMaterial one = Material(0, 0), two = Material(1, 0);
    Add(Triangle(10, 10, 0), one, 1);     // cell A: hidden only
    Add(Triangle(10, 10, 0), two, 2);     // cell A: removed
    Add(Triangle(410, 10, 0), one, 2);    // cell B: removed, the cell goes
    Add(Triangle(810, 10, 0), one, 3);    // cell C: stays shown
    renderer->HideTagInBatches(1, 0);
    renderer->RemoveTagFromBatches(2);
    // Runs before the drop so that the visible lists have been built already. They hold plain
    // pointers to batches, so the drop has to empty them.
    renderer->UpdateGroupVisibility();
    renderer->DropEmptyGroups();
    ASSERT_EQ(Cells().GetCount(), 2);
    EXPECT_EQ(Cell(0)->minimum.x, 0.0f);
    // Cell C moves from index 2 to the index 1 that cell B had, so an index does not identify a
    // cell across a drop.
    EXPECT_EQ(Cell(1)->minimum.x, 800.0f) << "the last fills the hole";
    ASSERT_EQ(Cell(0)->batches->GetCount(), 1);
    EXPECT_EQ(Batch(0, 0)->hidden.count, 1);
    EXPECT_EQ(renderer->renderGroups->visibleOpaque->GetCount(), 0) << "no deleted batch stays listed";
    renderer->HideTagInBatches(1, 1);
    EXPECT_EQ(Batch(0, 0)->shown.count, 1);
}

// Walks the dirty flag through its cases: cleared by a successful build, kept while nothing is
// shown, and cleared by a failed build as well.
TEST_F(RenderGroupsTest, BatchesRebuildOnlyAfterAChange) {
    const GeometryMaterial material = Material(0, 0, "textures\\wall.tga");
    Add(Triangle(10, 10, 0), material, 1);
    Add(Triangle(20, 10, 0), material, 1);
    CGeometryBatch* batch = Batch(0, 0);
    renderer->RebuildBatches();
    ASSERT_NE(batch->vertexBuffer, nullptr);
    EXPECT_EQ(batch->dirty, 0u);
    const GfxVertexBufferDesc desc = batch->vertexBuffer->GetDesc();
    // A record is 96 bytes: three vertices of 32 bytes, which is also the stride of the draw.
    EXPECT_EQ(desc.length, 2u * 96u);
    EXPECT_EQ(desc.fvf, kGfxFvfPosNormalTex);
    EXPECT_EQ(desc.pool, GfxPool::Managed);
    const auto* held = static_cast<GfxNullVertexBuffer*>(batch->vertexBuffer);
    // The buffer is a straight copy of the shown records, so their layout has to match the vertex
    // format.
    EXPECT_EQ(std::memcmp(held->bytes.data(), batch->shown.records, 2 * 96), 0);
    ASSERT_NE(batch->texture, nullptr);
    EXPECT_STREQ(batch->texture->name, "textures\\wall.tga");
    renderer->RebuildBatches();
    EXPECT_EQ(batch->vertexBuffer, held) << "not rebuilt without a change";

    renderer->HideTagInBatches(1, 0);
    // With no triangles left to show, the old buffer is released and no new one is made.
    renderer->RebuildBatches();
    EXPECT_EQ(batch->vertexBuffer, nullptr);
    EXPECT_EQ(batch->dirty, 1u) << "nothing shown: stays dirty";

    // A buffer that cannot be made leaves the batch undrawn until the next change.
    GfxNullConfig().vertexBufferFailures = 1;
    // Showing the two triangles again gives the rebuild something to upload, and that attempt uses
    // up the single failure set above.
    renderer->HideTagInBatches(1, 1);
    renderer->RebuildBatches();
    EXPECT_EQ(batch->vertexBuffer, nullptr);
    // The flag is cleared despite the failure, so the device is not asked again each frame. The
    // add below sets it once more, and the next build holds three triangles, 288 bytes.
    EXPECT_EQ(batch->dirty, 0u);
    Add(Triangle(30, 10, 0), material, 1);
    renderer->RebuildBatches();
    ASSERT_NE(batch->vertexBuffer, nullptr);
    EXPECT_EQ(batch->vertexBuffer->GetDesc().length, 3u * 96u);
}

// Visibility is decided per cell, and the batches of the cells that pass are gathered into an
// opaque and a transparent list.
TEST_F(RenderGroupsTest, VisibleCellsGiveTheirBatchesSortedByKey) {
    // The default camera at (0, 0, -500) looks along +z.
    const GeometryMaterial materials[] = {Material(0, 0, "a"), Material(0, 0, "b"), Material(0, 0, "c"),
                                          Material(1, 0, "d")};
    for (const GeometryMaterial& m : materials)
        Add(Triangle(10, 10, 10), m, 0);
    Add(Triangle(4010, 10, 10), materials[0], 0);   // far to the right
    Add(Triangle(10, -3010, 10), materials[0], 0);  // far below
    Add(Triangle(10, 10, -2000), materials[0], 0);  // behind the eye, but on its axis
    renderer->UpdateGroupVisibility();
    const NX_CPtrArray& opaque = *renderer->renderGroups->visibleOpaque;
    const NX_CPtrArray& transparent = *renderer->renderGroups->visibleTransparent;
    // Three batches from the cell at the origin, and one from the cell behind the eye, which
    // passes because it lies on the view axis.
    ASSERT_EQ(opaque.GetCount(), 4);
    ASSERT_EQ(transparent.GetCount(), 1);
    EXPECT_EQ(transparent.Get<CGeometryBatch>(0)->material.texture[0], 'd');
    // Equal neighbours are allowed: the same material in two cells gives two batches with one key.
    // Sorting puts them next to each other.
    for (int32_t i = 1; i < opaque.GetCount(); i++)
        EXPECT_LE(opaque.Get<CGeometryBatch>(i - 1)->key, opaque.Get<CGeometryBatch>(i)->key);
    for (int32_t i = 0; i < opaque.GetCount(); i++) {
        const float x = opaque.Get<CGeometryBatch>(i)->shown.records[0].vertices[0].position[0];
        EXPECT_LT(x, 1000.0f) << "only the cells in view";
    }

    // A wider screen sees farther to the sides.
    renderer->camera->eye = {2700.0f, 10.0f, -500.0f};
    renderer->screenWidth = 800;
    renderer->screenHeight = 600;
    renderer->UpdateGroupVisibility();
    // The list is a live reference that the next update refills, so the count is copied first.
    // Doubling the width at the same height takes the aspect from 4:3 to 8:3.
    const int32_t narrow = opaque.GetCount();
    renderer->screenWidth = 1600;
    renderer->UpdateGroupVisibility();
    EXPECT_GT(opaque.GetCount(), narrow);
}

// The draw records of the geometry's format.
std::vector<GfxNullDrawRecord> GeometryDraws(const GfxNullDevice& device) {
    // Leaves out draws in other formats, such as those of objects, so a count here is a count of
    // batches.
    std::vector<GfxNullDrawRecord> draws;
    for (const GfxNullDrawRecord& d : device.draws)
        if (d.fvf == kGfxFvfPosNormalTex)
            draws.push_back(d);
    return draws;
}

// The transparent triangle is added before the opaque ones, so the order seen in the draws comes
// from the renderer and not from the adds. The two triangles that share a material must come out
// as one draw of two primitives.
TEST_F(RenderGroupsTest, TheFrameDrawsOpaqueThenTransparentBeforeTheObjects) {
    AddObject(OwnMesh(new CRenderMesh(static_cast<const char*>(nullptr))), 0, 0, 0);
    Add(Triangle(10, 10, 10), Material(1, 0), 0);
    Add(Triangle(10, 10, 10), Material(0, 0, "textures\\wall.tga"), 0);
    Add(Triangle(20, 10, 10), Material(0, 0, "textures\\wall.tga"), 0);
    Add(Triangle(30, 10, 10), Material(0, 0), 5);
    renderer->HideTagInBatches(5, 0);
    Frame();
    ASSERT_EQ(device->draws.size(), 3u) << "two batches, then the object; the hidden one not";
    const GfxNullDrawRecord& opaque = device->draws[0];
    const GfxNullDrawRecord& transparent = device->draws[1];
    EXPECT_EQ(opaque.fvf, kGfxFvfPosNormalTex);
    EXPECT_EQ(opaque.stride, 32u);
    EXPECT_EQ(opaque.primitiveCount, 2u);
    EXPECT_NE(opaque.texture, nullptr);
    EXPECT_EQ(opaque.effectPass, nullptr);
    EXPECT_EQ(opaque.pixelShader, nullptr);
    // The world matrix is checked because batch vertices are already in world space; one left over
    // from an object would move them.
    EXPECT_EQ(opaque.world[0], 1.0f);
    EXPECT_EQ(opaque.world[12], 0.0f);
    // Each draw record carries the states in force at that draw, so the two batches can be
    // compared although the second changes them.
    EXPECT_EQ(opaque.renderStates[uint32_t(GfxRenderState::AlphaBlendEnable)], 0u);
    EXPECT_EQ(opaque.renderStates[uint32_t(GfxRenderState::ZWriteEnable)], 1u);
    EXPECT_EQ(opaque.renderStates[uint32_t(GfxRenderState::CullMode)], uint32_t(kGfxCullCounterClockwise));
    EXPECT_EQ(opaque.renderStates[uint32_t(GfxRenderState::Lighting)], 0u);
    EXPECT_EQ(transparent.primitiveCount, 1u);
    EXPECT_EQ(transparent.texture, nullptr);
    EXPECT_EQ(transparent.renderStates[uint32_t(GfxRenderState::AlphaBlendEnable)], 1u);
    // Transparent geometry adds onto what is there, leaves depth alone and shows both sides of a
    // triangle.
    EXPECT_EQ(transparent.renderStates[uint32_t(GfxRenderState::DestBlend)], uint32_t(kGfxBlendOne));
    EXPECT_EQ(transparent.renderStates[uint32_t(GfxRenderState::ZWriteEnable)], 0u);
    EXPECT_EQ(transparent.renderStates[uint32_t(GfxRenderState::CullMode)], uint32_t(kGfxCullNone));
    EXPECT_EQ(device->draws[2].fvf, kGfxFvfPosTex);
}

// The lit shader takes values from two lights, so with fewer the lit batch is skipped while the
// unlit one still draws.
TEST_F(RenderGroupsTest, LitGeometryNeedsTwoLights) {
    Add(Triangle(10, 10, 10), Material(0, 1), 0);
    Add(Triangle(10, 10, 10), Material(0, 0), 0);
    NX_CLight* first = Light();
    Frame();
    EXPECT_EQ(GeometryDraws(*device).size(), 1u) << "one light: only the unlit batch";

    NX_CLight* second = Light();
    // Values differ between the lights, so each parameter below shows which light it was taken
    // from.
    first->light.position[0] = 11.0f;
    first->light.position[1] = 12.0f;
    first->light.position[2] = 13.0f;
    first->light.diffuse.r = 0.8f;
    first->light.ambient.r = 0.1f;
    second->light.diffuse.r = 0.6f;
    second->light.ambient.r = 0.3f;
    // Forgets the first frame's draw, which would otherwise be counted with those of the second.
    device->ClearRecords();
    Frame();
    const std::vector<GfxNullDrawRecord> draws = GeometryDraws(*device);
    ASSERT_EQ(draws.size(), 2u);
    CEffect* effect = renderer->GetEffect("shader\\lightning.fx", kEffectIdLightning);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->vertexShaderFlag, 1u);
    // Both batches are opaque and ordered by key, so either may come first; the presence of an
    // effect pass tells them apart.
    const GfxNullDrawRecord& lit = draws[0].effectPass ? draws[0] : draws[1];
    const GfxNullDrawRecord& unlit = draws[0].effectPass ? draws[1] : draws[0];
    EXPECT_EQ(lit.effectPass, effect->effect);
    EXPECT_EQ(unlit.effectPass, nullptr);
    EXPECT_EQ(unlit.pixelShader, nullptr) << "the lit batch's shaders are unbound";
    const auto& floats = static_cast<GfxNullEffect*>(effect->effect)->Floats();
    // With the red values above, dirlight is 1.2 and uses the second light, ambient is 0.25 x 0.4
    // = 0.1 and sums both, and diffuse is 0.8 x 0.5 = 0.4 from the first. The position is the
    // first light's.
    const struct {
        const char* name;
        float value;
    } parameters[] = {
        {"lightx", 11.0f},
        {"lighty", 12.0f},
        {"lightz", 13.0f},
        {"dirlight", 2.0f * 0.6f * 0.5f * (1.0f + 1.0f)},
        {"ambient", 0.25f * (0.1f + 0.3f)},
        {"diffuse", 0.8f * 0.5f},
    };
    for (const auto& p : parameters) {
        // Stops here if the name was not set, since at() would throw on a missing key.
        ASSERT_EQ(floats.count(p.name), 1u) << p.name;
        EXPECT_FLOAT_EQ(floats.at(p.name)[0], p.value) << p.name;
    }
    // There is no world matrix in the product, as the vertices need none.
    const Matrix4 expected = Matrix4Multiply(renderer->projection, renderer->view);
    ASSERT_EQ(floats.count("WorldViewProjection"), 1u);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(floats.at("WorldViewProjection")[size_t(i)], expected.m[i]) << i;
}

TEST_F(RenderGroupsTest, ABatchWithoutItsEffectIsNotDrawn) {
    SetResourceContainerName("");
    // Two lights are present, so a shortage of lights cannot be the reason that nothing is drawn.
    Light();
    Light();
    Add(Triangle(10, 10, 10), Material(0, 1), 0);
    Frame();
    EXPECT_EQ(GeometryDraws(*device).size(), 0u);
}

}  // namespace
