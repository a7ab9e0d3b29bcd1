// The level geometry: its lights, bounds, the point-in-level rule, the level
// map, the per-frame update, door states and the player light.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/door.h"
#include "engine/maths/angle.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/player_list.h"
#include "tests/elements/hull_fixture.h"

namespace {


// Gives the tests hulls that are ready for collision. Geometry() follows the level's pointer at
// every call, so a test may delete the geometry and put a new one in its place; a reference kept
// from before would then dangle.
class LevelGeometryTest : public HullTest {
protected:
    CLevelGeometry& Geometry() { return *level->levelGeometry; }

    // A built hull of the style with its collision as asked.
    CHull* Built(int32_t style, std::initializer_list<std::pair<float, float>> corners, uint32_t collision = 1) {
        // Hulls made here turn up in the level geometry without a call to AddHull. Collision is
        // set before the hull is built, so the build already sees it.
        CHull* hull = MakeHull(style, corners);
        Set(*hull, kHullPropertyCollision, float(collision));
        hull->BuildGeometry();
        hull->Rebuild();
        return hull;
    }
};

TEST_F(LevelGeometryTest, LightsAndFogAsBuilt) {
    // Set before the geometry is made, because the constructor places the player light at the
    // camera's x and y, with a fixed z of -20.
    renderer->GetCamera()->eye = {30.0f, -40.0f, -700.0f};
    delete level->levelGeometry;
    // Counted after the old geometry has gone and taken its lights along, so the new one must add
    // exactly two.
    const int32_t lightsBefore = renderer->lights->GetCount();
    level->levelGeometry = new CLevelGeometry(1);
    CLevelGeometry& g = Geometry();
    ASSERT_EQ(renderer->lights->GetCount(), lightsBefore + 2);
    EXPECT_EQ(renderer->lights->GetAt(lightsBefore), &g.playerLight) << "the lit geometry's first light";
    EXPECT_EQ(renderer->lights->GetAt(lightsBefore + 1), &g.fillLight);

    const GfxLight& player = g.playerLight.light;
    EXPECT_EQ(player.type, kGfxLightPoint);
    EXPECT_FLOAT_EQ(player.diffuse.r, 0.7f);
    EXPECT_FLOAT_EQ(player.diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(player.ambient.g, 0.0f);
    EXPECT_FLOAT_EQ(player.specular.b, 0.0f);
    EXPECT_FLOAT_EQ(player.position[0], 30.0f);
    EXPECT_FLOAT_EQ(player.position[1], -40.0f);
    EXPECT_FLOAT_EQ(player.position[2], -20.0f);
    EXPECT_FLOAT_EQ(player.range, 2000.0f);
    EXPECT_FLOAT_EQ(player.attenuation0, 0.003f);
    EXPECT_FLOAT_EQ(player.attenuation1, 0.003f);
    const GfxLight& fill = g.fillLight.light;
    EXPECT_EQ(fill.type, kGfxLightDirectional);
    EXPECT_FLOAT_EQ(fill.diffuse.g, 0.2f);
    EXPECT_FLOAT_EQ(fill.ambient.b, 0.1f);
    EXPECT_FLOAT_EQ(fill.direction[0], -0.5f);
    EXPECT_FLOAT_EQ(fill.direction[1], 0.5f);
    EXPECT_FLOAT_EQ(fill.direction[2], 1.0f);
    EXPECT_EQ(g.playerLight.wanted, 1u);
    EXPECT_EQ(g.fillLight.wanted, 1u);
    // Fog follows the camera's distance: at z -700 it starts at 700 + 100 and ends at 700 + 1000.
    // At z -300, further down, the same sums give 400 and 1300 once UpdateFogRange has run.
    EXPECT_FLOAT_EQ(renderer->fogStart, 800.0f);
    EXPECT_FLOAT_EQ(renderer->fogEnd, 1700.0f);
    // Until ComputeBounds runs, the bounds hold only these starting values and say nothing about
    // the level.
    EXPECT_FLOAT_EQ(g.minX, 0.0f);
    EXPECT_FLOAT_EQ(g.maxY, 1.0f);
    ASSERT_NE(g.flashList, nullptr);
    EXPECT_EQ(g.flashList->GetCount(), 0);

    g.SetLightsEnabled(0);
    EXPECT_EQ(g.playerLight.wanted, 0u);
    EXPECT_EQ(g.fillLight.wanted, 0u);
    // A zero argument builds the geometry with both lights unwanted, the same state that
    // SetLightsEnabled(0) leaves.
    CLevelGeometry dark(0);
    EXPECT_EQ(dark.playerLight.wanted, 0u);
    EXPECT_EQ(dark.fillLight.wanted, 0u);

    renderer->GetCamera()->eye.z = -300.0f;
    UpdateFogRange();
    EXPECT_FLOAT_EQ(renderer->fogStart, 400.0f);
    EXPECT_FLOAT_EQ(renderer->fogEnd, 1300.0f);
}

TEST_F(LevelGeometryTest, WithoutCollidingHullsTheBoundsAreTheDefaultSquareAndEveryPointIsIn) {
    // The hulls add up from step to step, so the last step has both the one without collision and
    // the flat one.
    for (int step = 0; step < 3; ++step) {
        // No hulls; then one without collision; then one whose nodes lie on a line.
        if (step == 1)
            Built(0, {{0, 0}, {0, 3000}, {3000, 3000}, {3000, 0}}, 0);
        // All three nodes have x 10, so the extent has no width and the default square from -350
        // to 350 is used in its place.
        if (step == 2)
            Built(1, {{10, 0}, {10, 300}, {10, 200}});
        Geometry().ComputeBounds();
        SCOPED_TRACE(step);
        EXPECT_FLOAT_EQ(Geometry().minX, -350.0f);
        EXPECT_FLOAT_EQ(Geometry().minY, -350.0f);
        EXPECT_FLOAT_EQ(Geometry().maxX, 350.0f);
        EXPECT_FLOAT_EQ(Geometry().maxY, 350.0f);
        // Points are asked only while nothing collides; the third hull does collide, so the rule
        // that every point is in no longer applies. The points reach far outside the default
        // square, which therefore does not limit the answer.
        if (step < 2) {
            for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{-5120, 5120, 0}, Vec3{1000, 1000, 0}})
                EXPECT_EQ(Geometry().IsPointInLevel(p), 1u) << VecText(p);
        }
    }
}

TEST_F(LevelGeometryTest, BoundsSplitListsAndThePointInLevelRule) {
    // Style 0 hulls become areas and the style 1 hull an obstacle, while the one without collision
    // enters neither list and does not widen the bounds. Floor and annex together span 0 to 1300
    // by 0 to 1000, and a margin of 100 on every side gives -100 to 1400 by -100 to 1100.
    CHull* floor = Built(0, {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    CHull* pillar = Built(1, {{400, 400}, {600, 400}, {600, 600}, {400, 600}});
    CHull* decoration = Built(3, {{-900, -900}, {-800, -900}, {-800, -800}}, 0);
    CHull* annex = Built(0, {{1000, 0}, {1000, 200}, {1300, 200}, {1300, 0}});
    Geometry().ComputeBounds();
    EXPECT_FLOAT_EQ(Geometry().minX, -100.0f);
    EXPECT_FLOAT_EQ(Geometry().minY, -100.0f);
    EXPECT_FLOAT_EQ(Geometry().maxX, 1400.0f);
    EXPECT_FLOAT_EQ(Geometry().maxY, 1100.0f);
    ASSERT_EQ(Geometry().areaHulls.GetCount(), 2);
    EXPECT_EQ(Geometry().areaHulls.GetAt(0), floor);
    EXPECT_EQ(Geometry().areaHulls.GetAt(1), annex);
    ASSERT_EQ(Geometry().obstacleHulls.GetCount(), 1);
    EXPECT_EQ(Geometry().obstacleHulls.GetAt(0), pillar);
    (void)decoration;

    // A point is in when an area holds it and no obstacle does. (500, 500) is on the floor but
    // inside the pillar, while (399, 500) just misses the pillar. (1200, 500) and (-50, 500) are
    // within the bounds but in no area, and (-850, -850) lies only in the hull without collision.
    struct Case {
        Vec3 point;
        uint32_t in;
    } cases[] = {
        {{100, 100, 0}, 1},  {{500, 500, 0}, 0},  {{399, 500, 0}, 1},   {{1200, 100, 0}, 1},
        {{1200, 500, 0}, 0}, {{-50, 500, 0}, 0},  {{-850, -850, 0}, 0}, {{2000, 100, 0}, 0},
        {{100, -101, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry().IsPointInLevel(c.point), c.in) << VecText(c.point);

    // Obstacles alone leave no room anywhere.
    Geometry().hulls.RemoveAll();
    // Emptying the list does not delete the hulls, so these two go back under the geometry's
    // ownership. The floor and annex stay out and must be deleted by hand.
    Geometry().hulls.Add(pillar);
    Geometry().hulls.Add(decoration);
    delete floor;
    delete annex;
    // The area and obstacle lists come from the earlier call and have to be made again before
    // another point is asked about.
    Geometry().ComputeBounds();
    ASSERT_EQ(Geometry().obstacleHulls.GetCount(), 1);
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{300, 300, 0}, Vec3{500, 500, 0}, Vec3{650, 650, 0}})
        EXPECT_EQ(Geometry().IsPointInLevel(p), 0u) << VecText(p);
}

TEST_F(LevelGeometryTest, TheLevelMapIsMadeOverTheBoundsOutsideTheEditor) {
    Built(0, {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    // The global pointer is set as soon as the geometry exists, before the map has been created,
    // so code that reads it must also look at the created flag.
    EXPECT_EQ(g_LevelMap, &Geometry().levelMap);
    Geometry().ComputeBounds();
    ASSERT_EQ(Geometry().levelMap.created, 1u);
    // The map starts 55 units outside the bounds: -100 - 55 = -155.
    EXPECT_FLOAT_EQ(Geometry().levelMap.originX, -155.0f);
    EXPECT_FLOAT_EQ(Geometry().levelMap.originY, -155.0f);
    // Batches the hulls changed are rebuilt.
    const NX_CPtrArray& cells = *renderer->renderGroups->cells;
    // Without this check, the loops below would pass on an empty list.
    ASSERT_GT(cells.GetCount(), 0);
    for (int32_t c = 0; c < cells.GetCount(); ++c) {
        const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(c)->batches;
        for (int32_t b = 0; b < batches.GetCount(); ++b)
            EXPECT_EQ(batches.Get<CGeometryBatch>(b)->dirty, 0u);
    }

    delete level->levelGeometry;
    // The destructor clears the global pointer, which would otherwise refer to a map that has been
    // freed.
    EXPECT_EQ(g_LevelMap, nullptr);
    level->levelGeometry = new CLevelGeometry(1);
    PretendEditor();
    Built(0, {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    Geometry().ComputeBounds();
    // In the editor only the map is left out; the bounds are still worked out, here 1000 + 100.
    EXPECT_EQ(Geometry().levelMap.created, 0u);
    EXPECT_FLOAT_EQ(Geometry().maxX, 1100.0f);
}

TEST_F(LevelGeometryTest, UpdateStepsFlashesDrawsHullsAndRunsDoors) {
    Built(2, {{0, 0}, {400, 0}, {400, 50}, {0, 50}});
    Built(2, {{0, 500}, {400, 500}, {400, 550}, {0, 550}});
    CDoor* door = new CDoor(0, 0, 0);
    Geometry().AddDoor(door);
    // A null door or hull is refused with 0 and must not enter its list, as the updates that
    // follow would then have to cope with it.
    EXPECT_EQ(Geometry().AddDoor(nullptr), 0u);
    EXPECT_EQ(Geometry().AddHull(nullptr), 0u);
    EXPECT_EQ(Geometry().CountHullNodes(), 8);
    CFlashList& flashes = *Geometry().flashList;
    flashes.Add(new CFlash(kFlashTrail, {}));
    flashes.Add(new CFlash(kFlashMenu, {}));
    // Drops whatever building the hulls has queued, so that the shape count covers the two updates
    // alone.
    queued->Clear();
    Geometry().Update();
    EXPECT_EQ(flashes.GetCount(), 2);
    Geometry().Update();
    ASSERT_EQ(flashes.GetCount(), 1) << "the trail flash fades in two steps";
    // The flash that remains is the menu one, faded by a factor of 0.925 in each step: 0.3 becomes
    // about 0.257 after two.
    EXPECT_FLOAT_EQ(flashes.Get(0)->value, 0.3f * 0.925f * 0.925f);
    EXPECT_EQ(door->frameCount, 2u);
    // Two updates, two hulls and four edges of three pieces each make 48 shapes.
    EXPECT_EQ(Shapes().size(), 2u * 2 * 12) << "both outlines (three pieces an edge), every frame";
}

TEST_F(LevelGeometryTest, DoorStatesAreKeptForACheckpointAndReturnedTo) {
    // Door a has no segments and door b has two, so restoring has to work with and without them.
    CDoor* a = new CDoor(0, 0, 0);
    CDoor* b = new CDoor(0, 0, 0);
    b->segmentA = new CPhysicsSegment();
    b->segmentB = new CPhysicsSegment();
    Geometry().AddDoor(a);
    Geometry().AddDoor(b);
    b->closed = 0;
    Geometry().SaveDoorStates();
    EXPECT_EQ(a->savedClosed, 1u);
    EXPECT_EQ(b->savedClosed, 0u);
    // Both doors are flipped after saving, so a restore that did nothing would be noticed.
    a->closed = 0;
    b->closed = 1;
    Geometry().RestoreDoorStates();
    EXPECT_EQ(a->closed, 1u);
    EXPECT_EQ(b->closed, 0u);
    // Restoring the open state must also switch off collision on both segments; the flag alone
    // would leave an open door that still blocks.
    EXPECT_EQ(b->segmentA->collisionMode, 0u);
    EXPECT_EQ(b->segmentB->collisionMode, 0u);
}

TEST_F(LevelGeometryTest, TheGeometryTakesItsHullsDoorsLightsAndMapWithIt) {
    Built(1, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    Geometry().AddDoor(new CDoor(0, 0, 0));
    Geometry().ComputeBounds();
    Geometry().flashList->Add(new CFlash(kFlashMenu, {}));
    // Both counts are taken after everything has been added, so the differences below are purely
    // what the deletion removes.
    const int32_t lights = renderer->lights->GetCount();
    const int32_t objects = g_GraphicObjectCount;
    // Makes sure there is batched geometry to lose, since the final check for emptiness would
    // otherwise prove nothing.
    ASSERT_FALSE(Batched().empty());
    delete level->levelGeometry;
    // The pointer still holds the freed address; with null, a later delete of it does nothing.
    level->levelGeometry = nullptr;
    EXPECT_EQ(renderer->lights->GetCount(), lights - 2);
    EXPECT_EQ(g_GraphicObjectCount, objects - 7) << "four corners, the door's marker and its beams, the flash";
    EXPECT_EQ(g_LevelMap, nullptr);
    EXPECT_TRUE(Batched().empty());
}

// Adds a play state with its own geometry, whose player light is ready to move. The order in SetUp
// matters: the camera is placed before the geometry is built, and the light is applied last,
// because UpdatePlayerLight leaves a light without a slot where it is.
class PlayerLightTest : public LevelGeometryTest {
protected:
    void SetUp() override {
        LevelGeometryTest::SetUp();
        playstate = &MakePlaystate();
        renderer->GetCamera()->eye = {100.0f, 50.0f, -800.0f};
        playstate->levelGeometry = new CLevelGeometry(1);
        geometry = playstate->levelGeometry;
        geometry->playerLight.Apply();  // a drawn frame gives it its device slot
        ASSERT_GE(geometry->playerLight.slot, 0);
    }

    CKeltoUnit* AddLocalUnit(const Vec3& position) {
        // The local record's player id is what makes this the unit that the light follows.
        CKeltoUnit* unit = new CKeltoUnit(0, position, int32_t(players->localRecord->playerId), 0, 1, "", 1);
        playstate->AddUnit(unit, 0);
        return unit;
    }

    TestPlaystate* playstate = nullptr;
    CLevelGeometry* geometry = nullptr;
};

TEST_F(PlayerLightTest, ReachesTheUnitIn34FramesFlickeringAndReturnsWithItsColourKept) {
    geometry->lightOffset = {3.0f, -2.0f, 0.0f};
    CKeltoUnit* unit = AddLocalUnit({400.0f, -300.0f, 0.0f});
    float fade = 0.0f, phase1 = 0.0f, phase2 = 0.0f;
    for (int frame = 1; frame <= 34; ++frame) {
        geometry->UpdatePlayerLight();
        // Repeats the same float additions as the light instead of multiplying by the frame
        // number, so rounding builds up alike. After 33 frames the fade is about 0.99, and the
        // 34th would pass 1 and is capped.
        fade = std::fmin(fade + 0.03f, 1.0f);
        phase1 += 0.12364f;
        phase2 += 0.330471f;
        if (phase1 > kTwoPi)
            phase1 -= kTwoPi;
        // Wrapping keeps the phases from growing without limit and losing precision. The second
        // one first passes a full turn at frame 20 (20 * 0.330471 = 6.609), while the first stays
        // below it for all 34 frames.
        if (phase2 > kTwoPi)
            phase2 -= kTwoPi;
        ASSERT_FLOAT_EQ(geometry->lightFade, fade) << frame;
        EXPECT_EQ(geometry->lightFade == 1.0f, frame == 34) << frame;
    }
    const GfxLight& light = geometry->playerLight.light;
    // With the fade complete, the light stands at the unit plus lightOffset: 400 + 3 and -300 - 2.
    // Its z does not follow the unit.
    EXPECT_FLOAT_EQ(light.position[0], 403.0f);
    EXPECT_FLOAT_EQ(light.position[1], -302.0f);
    EXPECT_FLOAT_EQ(light.position[2], -20.0f);
    EXPECT_FLOAT_EQ(geometry->flickerPhase1, phase1);
    EXPECT_FLOAT_EQ(geometry->flickerPhase2, phase2);
    // Sine and cosine add up to at most 2, so the brightness stays within 0.07 of 0.7.
    const float intensity = 0.7f + 0.035f * (std::sin(phase1) + std::cos(phase2));
    EXPECT_NEAR(light.diffuse.r, intensity, 1e-6f);
    EXPECT_FLOAT_EQ(light.diffuse.g, light.diffuse.r);
    EXPECT_FLOAT_EQ(light.diffuse.a, 1.0f);
    EXPECT_EQ(geometry->playerLight.wanted, 1u);

    // The unit goes: back to the camera in 34 frames, colour as it was.
    const GfxColourValue colour = light.diffuse;
    // The unit leaves the list before it is deleted, so that the next update cannot find a freed
    // unit.
    playstate->units.RemoveAll();
    delete unit;
    // The fade runs back at the same rate, from 1 to about 0.01 in 33 frames, and is held at 0 by
    // the 34th. The light variable is a reference and sees each update, while colour is a copy
    // from before.
    for (int frame = 1; frame <= 34; ++frame) {
        geometry->UpdatePlayerLight();
        EXPECT_EQ(geometry->lightFade == 0.0f, frame == 34) << frame;
        EXPECT_FLOAT_EQ(light.diffuse.r, colour.r);
    }
    // The offset also applies at the camera: 100 + 3 and 50 - 2.
    EXPECT_FLOAT_EQ(light.position[0], 103.0f);
    EXPECT_FLOAT_EQ(light.position[1], 48.0f);
    EXPECT_FLOAT_EQ(geometry->flickerPhase1, phase1) << "no flicker without a unit";
}

TEST_F(PlayerLightTest, HeldStillInTheMenuWhilePausedAndBeforeItHasASlot) {
    AddLocalUnit({400.0f, -300.0f, 0.0f});
    // The unit is present throughout, so it is each blocking condition, and not a missing target,
    // that keeps the fade at 0. Each one is lifted again before the next is tried.
    playstate->inGame = 0;  // the main menu's backdrop
    geometry->UpdatePlayerLight();
    EXPECT_FLOAT_EQ(geometry->lightFade, 0.0f);
    playstate->inGame = 1;

    playstate->Pause();
    geometry->UpdatePlayerLight();
    EXPECT_FLOAT_EQ(geometry->lightFade, 0.0f);
    playstate->Resume();

    geometry->playerLight.Disable();
    // Disabling only withdraws the wish for the light; Apply is what gives up the slot, and after
    // Enable it is needed again to get one back.
    geometry->playerLight.Apply();
    ASSERT_LT(geometry->playerLight.slot, 0);
    geometry->UpdatePlayerLight();
    EXPECT_FLOAT_EQ(geometry->lightFade, 0.0f);
    geometry->playerLight.Enable();
    geometry->playerLight.Apply();
    geometry->UpdatePlayerLight();
    // One step of 0.03 also shows that no progress was stored up during the blocked updates.
    EXPECT_FLOAT_EQ(geometry->lightFade, 0.03f);
}

// Outside play there is no local unit: the light stays at the camera.
TEST_F(PlayerLightTest, OutsidePlayTheLightFollowsTheCamera) {
    CLevelGeometry* other = nullptr;
    {
        TestLevelstate& menu = MakeState();
        menu.levelGeometry = new CLevelGeometry(1);
        other = menu.levelGeometry;
        // Without a slot the update would leave the light alone, and the position checks would not
        // test the following.
        other->playerLight.Apply();
        // The camera moves after the geometry has been built, so a light still at its starting
        // place would fail the checks below.
        renderer->GetCamera()->eye = {-70.0f, 20.0f, -500.0f};
        other->UpdatePlayerLight();
        EXPECT_FLOAT_EQ(other->lightFade, 0.0f);
        EXPECT_FLOAT_EQ(other->playerLight.light.position[0], -70.0f);
        EXPECT_FLOAT_EQ(other->playerLight.light.position[1], 20.0f);
    }
}

}  // namespace
