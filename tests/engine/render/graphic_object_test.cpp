/*
 * Tests the life cycle, physics switch, parameter block, animation and world matrix of
 * CGraphicObject against recording fakes. The fixture wires an engine, an object list, a physics
 * and a renderer together, and objects reach the first three through g_Engine, the renderer
 * through SetGraphicObjectRenderer. That wiring must stand before a test builds its first object,
 * because construction already lists the object. The tests then act on an object and read back its
 * fields, the list and what the fakes recorded, including the order of two removals.
 */
#include "engine/render/graphic_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_engine.h"
#include "tests/engine/maths/cos_table.h"

namespace {

// Stand-ins for render meshes and animations: only their addresses matter here.
struct FakeResource {
    // Read back through GetTriangleCount. At the default of 0 an object with this mesh is not
    // drawn, so tests that expect a draw set a count.
    uint32_t triangles = 0;
};
// The result may go only to code that treats the mesh as a handle and asks the renderer about it;
// reading a CRenderMesh field through it would read a FakeResource.
CRenderMesh* AsMesh(FakeResource& r) { return reinterpret_cast<CRenderMesh*>(&r); }
CAnimation* AsAnimation(FakeResource& r) { return reinterpret_cast<CAnimation*>(&r); }

class RecordingRenderer final : public IGraphicObjectRenderer {
public:
    // Undoes the cast of AsMesh and dereferences at once, so a null mesh must be turned away
    // before the renderer is asked.
    uint32_t GetTriangleCount(const CRenderMesh* mesh) override {
        return reinterpret_cast<const FakeResource*>(mesh)->triangles;
    }
    // Answers the same for whichever animation is passed; a test chooses the mesh through
    // animationMesh.
    CRenderMesh* GetAnimationMesh(const CAnimation*) override { return animationMesh; }
    int32_t GetAnimationFrameCount(const CAnimation*) override { return frameCount; }
    int32_t GetAnimationFramesPerImage(const CAnimation*) override { return framesPerImage; }
    void DrawObjectMesh(CGraphicObject* object, const Matrix4& world) override {
        drawn.push_back(object);
        // Copied, because the caller's matrix need not outlive the call.
        lastWorld = world;
    }

    CRenderMesh* animationMesh = nullptr;
    // Three images of two draws each make a cycle of six draws.
    int32_t frameCount = 3;
    int32_t framesPerImage = 2;
    std::vector<CGraphicObject*> drawn;
    Matrix4 lastWorld;
};

// Notes each body added or removed, and on removal also the length of the object list, so that a
// test can tell afterwards which of the two an object left first.
class RecordingPhysics final : public NX_IPhysicsEngine {
public:
    explicit RecordingPhysics(const NX_CPtrArray& list) : list(list) {}
    void Step() override {}
    void AddBody(CTransform* body) override { added.push_back(body); }
    void RemoveBody(CTransform* body) override {
        removed.push_back(body);
        countAtRemoval.push_back(list.GetCount());
    }
    void SetContactCallback(ContactCallback) override {}

    // A reference, so countAtRemoval sees the live length; the list must outlive this object.
    const NX_CPtrArray& list;
    std::vector<CTransform*> added;
    std::vector<CTransform*> removed;
    std::vector<int32_t> countAtRemoval;  // list length when RemoveBody ran
};

class GraphicObjectTest : public ::testing::Test {
protected:
    GraphicObjectTest() : physics(list) {
        engine.objectList = &list;
        engine.physics = &physics;
        g_Engine = &engine;
        SetGraphicObjectRenderer(&renderer);
    }
    // The body runs before the members go. Since engine is destroyed after list and physics, it
    // must let go of their addresses here.
    ~GraphicObjectTest() override {
        engine.objectList = nullptr;
        engine.physics = nullptr;
        SetGraphicObjectRenderer(nullptr);
    }

    // Declared first and so destroyed last; physics likewise follows list because it holds a
    // reference to it.
    CEngine engine;  // clears g_Engine when it goes
    NX_CPtrArray list{5000};
    RecordingPhysics physics;
    RecordingRenderer renderer;
    ScopedCosTable cosTable;
};

// Takes the array by reference, so that a table of another length does not compile. Elements are
// compared in storage order, where the translation along x is element 12.
void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[16], float tolerance) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
}

TEST_F(GraphicObjectTest, StartsWithTheDocumentedDefaults) {
    // A mesh is passed because an object built without one starts with visible at 0.
    FakeResource mesh{2};
    CGraphicObject object(AsMesh(mesh));
    EXPECT_EQ(object.visible, 1u);
    EXPECT_EQ(object.mesh, AsMesh(mesh));
    EXPECT_EQ(object.scale.x, 1.0f);
    EXPECT_EQ(object.scale.z, 1.0f);
    EXPECT_EQ(object.axisX.x, 1.0f);
    EXPECT_EQ(object.axisY.y, 1.0f);
    EXPECT_EQ(object.axisZ.z, 1.0f);
    EXPECT_EQ(object.linearDamping, 0.04f);
    EXPECT_EQ(object.angularDamping, 0.04f);
    EXPECT_EQ(object.scaleRateDamping, 0.04f);
    EXPECT_EQ(object.maxSpeed, -1.0f);
    EXPECT_EQ(object.mass, 1.0f);
    EXPECT_EQ(object.radius, 1.0f);
    EXPECT_EQ(object.typeId, 9999999);
    EXPECT_EQ(object.shape, 0u);
    EXPECT_EQ(object.collisionMode, 0u);
    EXPECT_EQ(object.physicsEnabled, 0u);
    EXPECT_EQ(object.stretchFactor, 1.0f);
    EXPECT_EQ(object.stretchCos, 1.0f);
    EXPECT_EQ(object.stretchSin, 0.0f);
    EXPECT_EQ(object.distanceCull, 1u);
    EXPECT_EQ(object.overlay, 0u);
    EXPECT_EQ(object.paramBlock, nullptr);
}

TEST_F(GraphicObjectTest, ConstructionListsAndCountsDestructionUndoes) {
    // The count is global, so the test compares with its starting value and does not assume zero.
    const int32_t before = g_GraphicObjectCount;
    {
        CGraphicObject a;
        CGraphicObject b;
        EXPECT_EQ(g_GraphicObjectCount, before + 2);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetAt(a.listIndex), &a);
        EXPECT_EQ(list.GetAt(b.listIndex), &b);
    }
    EXPECT_EQ(g_GraphicObjectCount, before);
    EXPECT_EQ(list.GetCount(), 0);
}

// Heap objects let the test choose the order of deletion. The list goes from [a, b, c, d] to [a,
// b, c] to [c, b]. The object that is moved must get its new listIndex, or its own removal later
// would empty the wrong slot.
TEST_F(GraphicObjectTest, RemovalMovesTheLastObjectIntoTheHole) {
    auto* a = new CGraphicObject;
    auto* b = new CGraphicObject;
    auto* c = new CGraphicObject;
    auto* d = new CGraphicObject;

    delete d;  // the last: nobody else moves
    EXPECT_EQ(a->listIndex, 0);
    EXPECT_EQ(b->listIndex, 1);
    EXPECT_EQ(c->listIndex, 2);

    delete a;  // c fills slot 0
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(c->listIndex, 0);
    EXPECT_EQ(list.GetAt(0), c);
    EXPECT_EQ(b->listIndex, 1);
    EXPECT_EQ(list.GetAt(1), b);
    delete b;
    delete c;
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(GraphicObjectTest, RemovingAnUnlistedObjectChangesNothing) {
    CGraphicObject listed;
    CGraphicObject* loose = nullptr;
    {
        NX_CPtrArray* kept = engine.objectList;
        // The list is hidden only while the object is built. It is back before the delete, so the
        // destructor does find a list and has to recognise by the index -1 that the object is not
        // in it.
        engine.objectList = nullptr;  // made while no list exists
        loose = new CGraphicObject;
        engine.objectList = kept;
    }
    EXPECT_EQ(loose->listIndex, -1);
    delete loose;
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), &listed);
    EXPECT_EQ(listed.listIndex, 0);
}

// The object also dies while g_Engine is null and its physics flag is 1, so the destructor has to
// cope without an engine as well. The flag changes even though there is no physics to tell.
TEST_F(GraphicObjectTest, WithoutAnEngineObjectsAreNeitherListedNorReported) {
    g_Engine = nullptr;
    CGraphicObject loose;
    EXPECT_EQ(loose.listIndex, -1);
    loose.EnablePhysics();
    EXPECT_EQ(loose.physicsEnabled, 1u);
    EXPECT_TRUE(physics.added.empty());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(GraphicObjectTest, EngineShutdownDeletesListedObjects) {
    new CGraphicObject;
    new CGraphicObject;
    // Slot 0 is used both times: deleting the first object moves the second into it, so taking
    // slot 0 until the list is empty reaches them all.
    DeleteGraphicObject(list.Get<CGraphicObject>(0));
    ASSERT_EQ(list.GetCount(), 1);
    DeleteGraphicObject(list.Get<CGraphicObject>(0));
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(GraphicObjectTest, DestroyingABodyLeavesThePhysicsBeforeTheList) {
    auto* body = new CGraphicObject;
    body->EnablePhysics();
    delete body;
    ASSERT_EQ(physics.removed.size(), 1u);
    EXPECT_EQ(physics.removed[0], static_cast<CTransform*>(body));
    EXPECT_EQ(physics.countAtRemoval[0], 1) << "still listed when the physics let go";
    EXPECT_EQ(list.GetCount(), 0);

    auto* plain = new CGraphicObject;
    delete plain;
    EXPECT_EQ(physics.removed.size(), 1u) << "no RemoveBody for an object that is no body";

    // The level files bodies by their collision mode, whatever their physics flag.
    auto* filed = new CGraphicObject;
    // physicsEnabled stays 0, so the removal recorded below can come only from the collision mode.
    filed->collisionMode = 1;
    delete filed;
    ASSERT_EQ(physics.removed.size(), 2u) << "a body the level may file leaves the physics too";
    EXPECT_EQ(physics.removed[1], static_cast<CTransform*>(filed));
}

TEST_F(GraphicObjectTest, PhysicsSwitchCallsThePhysicsOnlyOnChange) {
    CGraphicObject object;
    struct Case {
        const char* name;
        uint32_t on;
        uint32_t flagAfter;
        size_t addsAfter;
        size_t removesAfter;
    };
    // The rows run in order on one object and the add and remove counts add up, so each row starts
    // from the state the previous one left. The values 7 and 2 show that only 0 and 1 are acted
    // on: 2 does not switch an object on, and 7 does not switch it off.
    const Case cases[] = {
        {"off to off", 0, 0, 0, 0},       {"off to on", 1, 1, 1, 0},
        {"on to on", 1, 1, 1, 0},         {"other value while on", 7, 1, 1, 0},
        {"on to off", 0, 0, 1, 1},        {"other value while off", 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        object.SetPhysics(c.on);
        EXPECT_EQ(object.physicsEnabled, c.flagAfter) << c.name;
        EXPECT_EQ(physics.added.size(), c.addsAfter) << c.name;
        EXPECT_EQ(physics.removed.size(), c.removesAfter) << c.name;
    }
    // The table leaves the object off, after one add and one remove.
    object.DisablePhysics();
    EXPECT_EQ(physics.removed.size(), 1u) << "disabling a non-body does nothing";
}

TEST_F(GraphicObjectTest, EnablePhysicsCopiesTheDescriptorOnce) {
    CGraphicObject object;
    // Filled by position, with angular damping ahead of linear damping. The sixth value, 99,
    // differs from the default mass of 1, so it would show if it were copied there.
    const PhysicsBodyDesc desc{2, 0.1f, 0.2f, 0.3f, 4.0f, 99.0f, 0.25f, 2, 1};
    object.EnablePhysics(&desc);
    EXPECT_EQ(object.shape, 2u);
    EXPECT_EQ(object.angularDamping, 0.1f);
    EXPECT_EQ(object.linearDamping, 0.2f);
    EXPECT_EQ(object.scaleRateDamping, 0.3f);
    EXPECT_EQ(object.maxSpeed, 4.0f);
    EXPECT_EQ(object.bounceLoss, 0.25f);
    EXPECT_EQ(object.collisionMode, 2u);
    EXPECT_EQ(object.isStatic, 1);
    EXPECT_EQ(object.mass, 1.0f) << "the descriptor carries no mass";

    // Its shape of 0 differs from the first descriptor's 2, so a second copy would be noticed.
    const PhysicsBodyDesc other{0, 0, 0, 0, 0, 0, 0, 1, 0};
    object.EnablePhysics(&other);
    EXPECT_EQ(object.shape, 2u) << "already a body: the second descriptor is ignored";
    EXPECT_EQ(physics.added.size(), 1u);
}

TEST_F(GraphicObjectTest, ParamBlockIsMadeZeroedAndClearedOnReuse) {
    CGraphicObject object;
    object.EnsureParamBlock();
    ASSERT_NE(object.paramBlock, nullptr);
    EXPECT_EQ(object.paramBlock->count, 0);
    EffectParamBlock* block = object.paramBlock;
    // Entry 2 is filled by hand to show that reuse wipes the values and names too, and not just
    // the count.
    block->count = 3;
    block->values[2] = 5.0f;
    std::strcpy(block->names[2], "blurx");
    object.EnsureParamBlock();
    EXPECT_EQ(object.paramBlock, block) << "the same block is reused";
    EXPECT_EQ(block->count, 0);
    EXPECT_EQ(block->values[2], 0.0f);
    EXPECT_EQ(block->names[2][0], '\0');
}

TEST_F(GraphicObjectTest, ObjectWithoutMeshOrTrianglesIsNeverDrawn) {
    CGraphicObject noMesh;
    EXPECT_EQ(noMesh.visible, 0u);
    // Forced on, so that the missing mesh is the one reason left for not drawing.
    noMesh.visible = 1;
    noMesh.Draw();

    FakeResource empty{0};
    CGraphicObject emptyMesh(AsMesh(empty));
    FakeResource animationSource;
    // Set directly and not through the constructor, so the object keeps its mesh of zero
    // triangles.
    emptyMesh.animation = AsAnimation(animationSource);
    emptyMesh.Draw();
    EXPECT_TRUE(renderer.drawn.empty());
    EXPECT_EQ(emptyMesh.frameTick, 0) << "no animation tick without drawing";

    FakeResource filled{2};
    // The object refused above is drawn once it has a mesh with triangles; nothing else about it
    // changed.
    noMesh.mesh = AsMesh(filled);
    noMesh.Draw();
    ASSERT_EQ(renderer.drawn.size(), 1u);
    EXPECT_EQ(renderer.drawn[0], &noMesh);
}

TEST_F(GraphicObjectTest, AnimationStartsAtItsFirstImageAndAdvancesWithDraws) {
    FakeResource firstImage{2};
    FakeResource source;
    // Must be set before the object is built, because the constructor takes its mesh from the
    // animation's first image. The two triangles matter as well: without them no draw would
    // advance the animation.
    renderer.animationMesh = AsMesh(firstImage);
    CGraphicObject object(AsAnimation(source));
    EXPECT_EQ(object.mesh, AsMesh(firstImage));
    EXPECT_EQ(object.visible, 1u);
    EXPECT_EQ(object.frameIndex, 0);

    // Two draws per image over three images, then back to the first.
    const int expectedImage[] = {0, 1, 1, 2, 2, 0, 0};
    for (int draw = 0; draw < 7; ++draw) {
        object.Draw();
        EXPECT_EQ(object.frameIndex, expectedImage[draw]) << "after draw " << draw + 1;
    }
    object.animationPaused = 1;
    const int32_t frozen = object.frameIndex;
    // Two calls span a whole image, so without the pause one of them would change the index.
    object.AdvanceAnimation();
    object.AdvanceAnimation();
    EXPECT_EQ(object.frameIndex, frozen);
}

TEST_F(GraphicObjectTest, WorldMatrixScalesTurnsThenTranslates) {
    CGraphicObject object;
    // The x and y scales differ because equal ones would hide a scale applied on the wrong side of
    // a turn in that plane.
    object.scale = {2.0f, 3.0f, 1.0f};
    object.SetTransform(0.0f, 0.0f, std::numbers::pi_v<float> / 2);
    object.position = {10.0f, 20.0f, 5.0f};
    Matrix4 world;
    object.ComputeWorldMatrix(world);

    // A row vector is scaled, then projected on the axes, then moved.
    const Vec3 p{1.0f, 1.0f, 0.0f};
    const Vec3 scaled{p.x * object.scale.x, p.y * object.scale.y, p.z * object.scale.z};
    // Built from the object's own axes, so the test checks the order of the steps and does not
    // depend on which way SetTransform turns.
    const Vec3 expected{Vec3Dot(scaled, object.axisX) + 10.0f, Vec3Dot(scaled, object.axisY) + 20.0f,
                        Vec3Dot(scaled, object.axisZ) + 5.0f};
    const Vec3 actual = Vec3TransformCoord(p, world);
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(GraphicObjectTest, StretchStartsAboveTheThreshold) {
    struct Case {
        const char* name;
        // 0 leaves the object alone, 1 stretches along the direction and squashes across it, 2
        // only stretches.
        uint32_t mode;
        float factor;
        float cosine, sine;
        float expected[16];
    };
    // The squash grows with 0.15 of the excess over 1: for 1.02 that is 0.02 * 0.15 = 0.003, hence
    // 1 / 1.003.
    const float q = 1.0f / 1.003f;
    const Case cases[] = {
        {"mode 0 never stretches", 0, 3.0f, 1, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"exactly 1.01 does not", 1, 1.01f, 1, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"1.02 squashes across x", 1, 1.02f, 1, 0, {1.02f, 0, 0, 0, 0, q, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"mode 2 does not squash", 2, 1.02f, 1, 0, {1.02f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"along y", 1, 1.02f, 0, 1, {q, 0, 0, 0, 0, 1.02f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"zero direction is skipped", 1, 2.0f, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object has unit scale, unturned axes and no offset, so its world matrix is the
        // stretch alone.
        CGraphicObject object;
        object.stretchMode = c.mode;
        object.stretchFactor = c.factor;
        object.stretchCos = c.cosine;
        object.stretchSin = c.sine;
        Matrix4 world;
        object.ComputeWorldMatrix(world);
        ExpectMatrixNear(world, c.expected, 1e-6f);
    }
}

TEST_F(GraphicObjectTest, DiagonalStretchLengthensAlongItsDirectionOnly) {
    CGraphicObject object;
    object.stretchMode = 1;
    object.stretchFactor = 3.0f;
    // Cosine and sine of 45 degrees, a direction of unit length halfway between x and y.
    object.stretchCos = std::numbers::sqrt2_v<float> / 2;
    object.stretchSin = std::numbers::sqrt2_v<float> / 2;
    Matrix4 world;
    object.ComputeWorldMatrix(world);
    // One point lies on the stretch direction and one at a right angle to it, so each should only
    // change in length: (1, 1) becomes (3, 3), and (1, -1) shrinks to about (0.769, -0.769).
    const Vec3 along = Vec3TransformCoord({1.0f, 1.0f, 0.0f}, world);
    const Vec3 across = Vec3TransformCoord({1.0f, -1.0f, 0.0f}, world);
    // The excess is 3 - 1 = 2, which gives 1 / 1.3.
    const float cross = 1.0f / (2.0f * 0.15f + 1.0f);
    EXPECT_NEAR(along.x, 3.0f, 1e-5f);
    EXPECT_NEAR(along.y, 3.0f, 1e-5f);
    EXPECT_NEAR(across.x, cross, 1e-5f);
    EXPECT_NEAR(across.y, -cross, 1e-5f);
}

TEST_F(GraphicObjectTest, DrawHandsTheWorldMatrixToTheRenderer) {
    FakeResource mesh{4};
    CGraphicObject object(AsMesh(mesh));
    object.position = {1.0f, 2.0f, 3.0f};
    object.scale = {5.0f, 5.0f, 5.0f};
    object.Draw();
    Matrix4 expected;
    object.ComputeWorldMatrix(expected);
    ASSERT_EQ(renderer.drawn.size(), 1u);
    // Compared bit for bit with no tolerance, since both matrices come from the same computation
    // on the same fields. This also requires that Draw leaves the transform unchanged.
    EXPECT_EQ(std::memcmp(renderer.lastWorld.m, expected.m, sizeof expected.m), 0);
    EXPECT_EQ(renderer.lastWorld.m[12], 1.0f);
    EXPECT_EQ(renderer.lastWorld.m[0], 5.0f);
}

}  // namespace
