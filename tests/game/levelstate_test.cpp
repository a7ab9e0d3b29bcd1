/*
 * Drives level states through their life: publishing themselves, moving the camera, freezing and
 * thawing bodies, loading, saving and clearing levels, and answering the physics about what stands
 * in them. The fixture supplies the surroundings and MakeState puts a TestLevelstate on them;
 * tests that look at the camera start the renderer first. Objects added to a level are left for it
 * to delete, while units that were only created are deleted by the test. Tests with a table of
 * cases share one state, so they reset what matters between cases unless the steps are meant to
 * build on each other.
 */
#include <cmath>
#include <functional>
#include <string>

#include "elements/level_geometry.h"
#include "engine/core/random.h"
#include "files/collection_files.h"
#include "files/level_records.h"
#include "files/sensor_record.h"
#include "game/drone_group.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "script/game/script_text.h"
#include "tests/game/level_fixture.h"

namespace {

// Height is left out, because the camera eye stays far off the level plane and would swamp any
// sideways movement.
float Distance2D(const Vec3& a, float x, float y) { return std::hypot(a.x - x, a.y - y); }

}  // namespace

// The state's life: what it publishes and hands over, and takes back.
TEST_F(LevelTest, StatePublishesItselfToTheGameAndThePhysics) {
    CCamera& camera = StartRenderer();
    (void)camera;
    CGraphicObject background;
    // Set before the state is made, since the state passes it on to the renderer as it starts.
    game->backgroundQuad = &background;
    TestLevelstate& level = MakeState();
    EXPECT_EQ(g_CurrentLevelstate, &level);
    EXPECT_EQ(physics.level, static_cast<NX_IPhysicsLevel*>(&level));
    EXPECT_EQ(renderer->background, &background);
    EXPECT_EQ(renderer->fogEnabled, 1u);
    EXPECT_STREQ(level.stateName, "Test");
    EXPECT_EQ(level.cameraMode, kCameraStill);
    EXPECT_EQ(level.levelHeader.spawnProximity, 0.0f);  // zeroed, not the reader's defaults
    EXPECT_EQ(level.levelHeader.maxPlayers, 0);

    // Both published pointers have to be withdrawn with the state, or the game and the physics
    // would go on using a deleted object.
    state.reset();
    EXPECT_EQ(g_CurrentLevelstate, nullptr);
    EXPECT_EQ(physics.level, nullptr);
    // The quad is a local of this test, so the renderer must let go of it before the test returns.
    renderer->background = nullptr;
}

TEST_F(LevelTest, CameraHeightTargetStaysWithinItsRange) {
    CCamera& camera = StartRenderer();
    TestLevelstate& level = MakeState();
    struct Case {
        float target;
        float stored;
    };
    // Heights are negative and run from -2500, farthest out, to -25, nearest. A target of -10 or 0
    // is therefore stored as -25 and -3000 as -2500, while -25 and -800 lie within the range and
    // stay as they are.
    const Case cases[] = {{-10.0f, -25.0f}, {-3000.0f, -2500.0f}, {-25.0f, -25.0f}, {-800.0f, -800.0f}, {0.0f, -25.0f}};
    for (const Case& c : cases) {
        level.cameraTargetHeight = c.target;
        // With 1 the zoom jumps, so the height and the eye reach the corrected target in a single
        // call.
        level.UpdateCameraZoom(1);
        EXPECT_EQ(level.cameraTargetHeight, c.stored) << c.target;
        EXPECT_EQ(level.cameraHeight, c.stored) << c.target;
        EXPECT_EQ(camera.eye.z, c.stored) << c.target;
    }
}

TEST_F(LevelTest, ZoomMovesASeventhOfTheWayAndNeverPassesItsTarget) {
    CCamera& camera = StartRenderer();
    TestLevelstate& level = MakeState();
    level.cameraTargetHeight = -25.0f;
    level.UpdateCameraZoom(0);
    // The height starts at -800 with 775 to go, so the first frame covers about 110.7 and ends
    // near -689.3.
    EXPECT_NEAR(level.cameraHeight, -800.0f + 775.0f / 7.0f, 1e-3f);
    EXPECT_EQ(camera.eye.z, level.cameraHeight);
    float previous = level.cameraHeight;
    for (int frame = 0; frame < 300; ++frame) {
        level.UpdateCameraZoom(0);
        // Two bounds for each frame: the height never passes the target and never moves back.
        ASSERT_LE(level.cameraHeight, -25.0f) << frame;
        ASSERT_GE(level.cameraHeight, previous) << frame;
        previous = level.cameraHeight;
    }
    // Each step is a share of what is left, so the height closes in on the target rather than
    // landing on it; the zoom counts as finished within this tolerance.
    EXPECT_NEAR(level.cameraHeight, -25.0f, 0.01f);
    EXPECT_EQ(level.IsCameraZooming(), 0u);

    // A fast camera would overshoot: the step is cut at the target.
    level.cameraHeight = -800.0f;
    level.cameraSpeed = 20.0f;
    level.UpdateCameraZoom(0);
    EXPECT_EQ(level.cameraHeight, -25.0f);
}

TEST_F(LevelTest, CameraMovesNineUnitsPerFrameUntilWithinReach) {
    CCamera& camera = StartRenderer();
    TestLevelstate& level = MakeState();
    camera.eye = {0.0f, 0.0f, -800.0f};
    level.cameraTarget = {1000.0f, 0.0f, 55.0f};
    level.UpdateCameraPosition(0, 1);
    // The target always lies on the level plane, so the 55 given above is dropped.
    EXPECT_EQ(level.cameraTarget.z, 0.0f);
    // A tenth of the 1000 units would be 100, which is cut to the limit of 9 per frame.
    EXPECT_NEAR(camera.eye.x, 9.0f, 0.05f);
    EXPECT_EQ(camera.eye.y, 0.0f);
    EXPECT_EQ(camera.previousEye.x, 0.0f);
    // The speed is the distance covered in this frame, which equals eye.x here because the eye
    // started at 0.
    EXPECT_NEAR(camera.speed, camera.eye.x, 0.05f);
    // The camera looks straight down: the point looked at shares x and y with the eye and has z 0.
    EXPECT_EQ(camera.lookAt.x, camera.eye.x);
    EXPECT_EQ(camera.lookAt.y, camera.eye.y);
    EXPECT_EQ(camera.lookAt.z, 0.0f);
    EXPECT_EQ(level.IsCameraMoving(), 1u);

    // Full steps while a tenth of the distance exceeds the limit, then the blend.
    for (int frame = 1; frame < 100; ++frame) {
        const float before = camera.eye.x;
        level.UpdateCameraPosition(0, 1);
        ASSERT_NEAR(camera.eye.x - before, 9.0f, 0.05f) << frame;
    }
    const float remaining = 1000.0f - camera.eye.x;
    // A hundred frames of 9 units cover about 900, which leaves about 100, still just above the 90
    // at which a tenth equals the limit.
    ASSERT_LT(remaining, 110.0f);
    // Runs on until less than 90 is left, where a tenth falls below 9 and the blend takes over.
    // The cap of 30 frames ends the loop even if the camera got stuck.
    for (int frame = 0; frame < 30 && 1000.0f - camera.eye.x > 90.0f; ++frame)
        level.UpdateCameraPosition(0, 1);
    const float before = 1000.0f - camera.eye.x;
    level.UpdateCameraPosition(0, 1);
    EXPECT_NEAR(1000.0f - camera.eye.x, before * 0.9f, 0.01f);

    // The speed scales the limit; without smoothing the whole way is one step, still cut.
    level.cameraSpeed = 2.0f;
    level.cameraSmoothing = 0;
    camera.eye = {0.0f, 0.0f, -800.0f};
    level.cameraTarget = {0.0f, -1000.0f, 0.0f};
    level.UpdateCameraPosition(0, 1);
    // The limit becomes 9 times 2, so of the 1000 units only 18 are covered. The eye moves to
    // negative y while the speed stays positive, being a length.
    EXPECT_NEAR(camera.eye.y, -18.0f, 0.1f);
    EXPECT_NEAR(camera.speed, 18.0f, 0.1f);

    // Immediate jumps; the clamp keeps the target in the world.
    level.cameraTarget = {6000.0f, -7000.0f, 0.0f};
    // The first argument jumps to the target, the second clamps the target to 5120 either way on
    // both axes.
    level.UpdateCameraPosition(1, 1);
    EXPECT_EQ(level.cameraTarget.x, 5120.0f);
    EXPECT_EQ(level.cameraTarget.y, -5120.0f);
    EXPECT_EQ(camera.eye.x, 5120.0f);
    EXPECT_EQ(camera.eye.y, -5120.0f);
    EXPECT_EQ(level.IsCameraMoving(), 0u);
    level.cameraTarget = {6000.0f, 0.0f, 0.0f};
    level.UpdateCameraPosition(1, 0);
    // Without the clamp the same jump goes outside the world, to 6000.
    EXPECT_EQ(camera.eye.x, 6000.0f);
}

TEST_F(LevelTest, CameraModesChooseTheTarget) {
    CCamera& camera = StartRenderer();
    TestLevelstate& level = MakeState();
    CKeltoUnit* local = new CKeltoUnit(0, {100.0f, 50.0f, 0.0f}, 0, 0, 1, "", 1);
    // Belongs to player 3, the id that "player4" has below. The name leads to the player, and the
    // player's id leads to this unit.
    CKeltoUnit* other = new CKeltoUnit(1, {-300.0f, 20.0f, 0.0f}, 3, 0, 1, "", 1);
    level.AddUnit(local, 1);
    level.AddUnit(other, 1);
    TestBot* bot = new TestBot(&scripts, "guide");
    // Placed, not its drawn face set: each tick the bot draws its face where it stands.
    bot->PlaceAt({40.0f, -60.0f, 500.0f});
    level.AddBot(bot, 1);
    CPlayer followed(3, "player4");
    // A known name whose player has no unit in the level, so there is nothing to follow.
    CPlayer unitless(5, "player6");
    TestElement* element = new TestElement(7, 33, &scripts, "boss");
    element->graphic->position = {-20.0f, -30.0f, 0.0f};
    level.AddElement(element, 1);

    struct Case {
        const char* what;
        uint32_t mode;
        const char* name;
        Vec3 expected;
    };
    const Case cases[] = {
        {"local unit", kCameraFollowLocal, "", {100.0f, 50.0f, 0.0f}},
        {"bot", kCameraFollowObject, "guide", {40.0f, -60.0f, 0.0f}},
        {"player's unit", kCameraFollowObject, "player4", {-300.0f, 20.0f, 0.0f}},
        {"element centre", kCameraFollowObject, "boss", {-20.0f, -30.0f, 0.0f}},
        {"player without unit", kCameraFollowObject, "player6", {1.0f, 2.0f, 0.0f}},
        {"no such object", kCameraFollowObject, "nobody", {1.0f, 2.0f, 0.0f}},
        {"hold", kCameraHoldTarget, "guide", {1.0f, 2.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        level.cameraMode = c.mode;
        level.cameraTargetName = c.name;
        // A start value that no object stands at, so a case that finds nothing shows that the old
        // target was kept. It also lies off the eye's 0, 0, so the camera moves even then.
        level.cameraTarget = {1.0f, 2.0f, 0.0f};
        camera.eye = {0.0f, 0.0f, -800.0f};
        level.RunFrame();
        EXPECT_EQ(level.cameraTarget.x, c.expected.x) << c.what;
        EXPECT_EQ(level.cameraTarget.y, c.expected.y) << c.what;
        EXPECT_EQ(level.cameraTarget.z, 0.0f) << c.what;
        EXPECT_GT(Distance2D(camera.eye, 0.0f, 0.0f), 0.0f) << c.what;  // it moved toward the target
    }

    // Mode 3, a paused state and a stalled frame leave the camera alone.
    level.cameraMode = kCameraStill;
    camera.eye = {0.0f, 0.0f, -800.0f};
    // The target is still off the eye here, so only the mode holds the camera back.
    level.RunFrame();
    EXPECT_EQ(camera.eye.x, 0.0f);
    level.cameraMode = kCameraFollowLocal;
    SetFrameReady(false);
    level.RunFrame();
    EXPECT_EQ(camera.eye.x, 0.0f);
    SetFrameReady(true);
    level.Pause();
    level.RunFrame();
    EXPECT_EQ(camera.eye.x, 0.0f);
    level.Resume();
    level.RunFrame();
    // The same mode and eye as in the stalled and paused frames, so it was those two states that
    // stopped the movement.
    EXPECT_GT(camera.eye.x, 0.0f);
}

TEST_F(LevelTest, FollowedPlayerIsTheLocalOneOrANamedPlayer) {
    TestLevelstate& level = MakeState();
    CKeltoUnit* unit = new CKeltoUnit(0, {}, 2, 0, 1, "", 1);
    level.AddUnit(unit, 1);
    // Makes player 2 the local one, which is what ties the unit above to the local player.
    players->localRecord->playerId = 2;
    CPlayer named(4, "player5");

    CKeltoUnit* found = nullptr;
    int32_t id = -1;
    level.cameraMode = kCameraFollowLocal;
    EXPECT_EQ(level.GetFollowedPlayer(&found, &id), 1u);
    EXPECT_EQ(found, unit);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(level.GetLocalUnit(), unit);

    level.cameraMode = kCameraFollowObject;
    level.cameraTargetName = "player5";
    EXPECT_EQ(level.GetFollowedPlayer(&found, &id), 1u);
    // Success means that a player was found, not that it has a unit: the output is set to null,
    // replacing the unit from the earlier call. A caller has to check the unit separately.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(id, 4);

    level.cameraTargetName = "nobody";
    EXPECT_EQ(level.GetFollowedPlayer(&found, &id), 0u);
    level.cameraMode = kCameraStill;
    // Both outputs are null here, which the call has to accept when it follows nobody.
    EXPECT_EQ(level.GetFollowedPlayer(nullptr, nullptr), 0u);
}

// Bodies of every kind, some in physics and some out, frozen and thawed.
class PauseTest : public LevelTest {
protected:
    void SetUp() override {
        // The base fixture has to be up before MakeState can build on it.
        LevelTest::SetUp();
        TestLevelstate& level = MakeState();
        unit = new CKeltoUnit(0, {}, 0, 0, 1, "", 1);
        unit->body->EnablePhysics();
        level.AddUnit(unit, 1);
        unit->droneGroup->AddDrones(2, 0, 1);
        // The two drones differ on purpose: this one is in physics, the next is taken out before
        // any pause. A resume that switched physics on for every body would be caught by the
        // second.
        activeDrone = unit->droneGroup->drones.Get<CDrone>(0);
        activeDrone->renderObject->EnablePhysics();
        strayDrone = unit->droneGroup->drones.Get<CDrone>(1);  // a body out of physics
        strayDrone->state = kDroneStray;
        strayDrone->renderObject->DisablePhysics();
        flying = new TestElement(1, 33);
        flying->graphic->EnablePhysics();
        level.AddElement(flying, 1);
        root = new TestElement(2, 33, nullptr, {}, 1);  // a composite root never takes part in physics
        level.AddElement(root, 1);
    }

    // Checks the five bodies together. Animation has to match the argument both ways, while
    // physics is checked only for a freeze.
    void ExpectFrozen(bool frozen) {
        for (CGraphicObject* body : {unit->body, activeDrone->renderObject, strayDrone->renderObject, flying->graphic,
                                     root->graphic}) {
            EXPECT_EQ(body->animationPaused, frozen ? 1u : 0u);
            // After a thaw physics differs from body to body: the stray drone and the composite
            // root stay out of it. The tests check those values one by one.
            if (frozen) {
                EXPECT_EQ(body->physicsEnabled, 0u);
            }
        }
    }

    // These point into objects that the level holds; they are for looking at, and no test deletes
    // them.
    CKeltoUnit* unit = nullptr;
    CDrone* activeDrone = nullptr;
    CDrone* strayDrone = nullptr;
    TestElement* flying = nullptr;
    TestElement* root = nullptr;
};

TEST_F(PauseTest, ResumeReturnsPhysicsOnlyToBodiesThatHadIt) {
    state->Pause();
    EXPECT_EQ(state->IsPaused(), 1u);
    EXPECT_EQ(particles.paused, 1u);
    ExpectFrozen(true);

    state->Resume();
    EXPECT_EQ(state->IsPaused(), 0u);
    EXPECT_EQ(particles.paused, 0u);
    ExpectFrozen(false);
    // The pause switched physics off for all five bodies, so it has to remember which of them had
    // it. These three get it back, and the two below, which never had it, do not.
    EXPECT_EQ(unit->body->physicsEnabled, 1u);
    EXPECT_EQ(activeDrone->renderObject->physicsEnabled, 1u);
    EXPECT_EQ(flying->graphic->physicsEnabled, 1u);
    EXPECT_EQ(strayDrone->renderObject->physicsEnabled, 0u);
    EXPECT_EQ(root->graphic->physicsEnabled, 0u);
}

TEST_F(PauseTest, FreezeLastsWhileAnyHolderKeepsIt) {
    CLevelstate& level = *state;
    // The argument is 0 to freeze and 1 to thaw. Each freeze adds one to the depth and each thaw
    // takes one off, so two freezes and one thaw leave a depth of 1 and the bodies still frozen.
    level.SetPaused(0);
    level.SetPaused(0);
    level.SetPaused(1);
    EXPECT_EQ(level.GetPauseDepth(), 1u);
    ExpectFrozen(true);
    level.SetPaused(1);
    ExpectFrozen(false);
    level.SetPaused(1);  // more thaws than freezes change nothing
    EXPECT_EQ(level.GetPauseDepth(), 0u);

    // The user's pause and another holder: the first Resume clears the flag only.
    level.Pause();
    // A second Pause while already paused adds no hold. Together with the freeze on the next line
    // the depth is therefore 2, not 3.
    level.Pause();
    level.SetPaused(0);
    EXPECT_EQ(level.GetPauseDepth(), 2u);
    level.Resume();
    EXPECT_EQ(level.IsPaused(), 0u);
    ExpectFrozen(true);
    // The pause flag is already clear, so this must not take away the hold that belongs to the
    // other holder. Only that holder's own thaw brings the bodies back.
    level.Resume();
    ExpectFrozen(true);
    level.SetPaused(1);
    ExpectFrozen(false);
    EXPECT_EQ(unit->body->physicsEnabled, 1u);
}

TEST_F(PauseTest, MultiplayerCannotPause) {
    game->multiplayer = 1;
    state->Pause();
    // The refused pause has to leave no trace: no flag, no depth, no frozen body and no paused
    // particles.
    EXPECT_EQ(state->IsPaused(), 0u);
    EXPECT_EQ(state->GetPauseDepth(), 0u);
    ExpectFrozen(false);
    EXPECT_EQ(particles.paused, 0u);
}

TEST_F(PauseTest, PausedAndStalledFramesSwitchThePhysicsStepOff) {
    // The fixture keeps the state by its base type, but RunFrame and the update count are used
    // through the test class.
    TestLevelstate& level = static_cast<TestLevelstate&>(*state);
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t enabled;
    };
    // The order matters, since each step changes only one thing and relies on what the earlier
    // ones left. Moving "resumed" before "paused", for example, would leave the level paused for
    // the rest.
    const Step steps[] = {
        {"running", [] {}, 1},
        {"paused", [&] { level.Pause(); }, 0},
        {"resumed", [&] { level.Resume(); }, 1},
        {"stalled", [&] { SetFrameReady(false); }, 0},
        {"ready again", [&] { SetFrameReady(true); }, 1},
    };
    for (const Step& step : steps) {
        step.change();
        level.RunFrame();
        EXPECT_EQ(physics.enabled, step.enabled) << step.what;
    }
    // One update for each of the five steps, including the paused and the stalled one.
    EXPECT_EQ(level.updates, 5);  // the state's own update runs and decides for itself
}

// Multiplayer peers draw the cosmetic index on the frames they all run; a
// single-player pause draws it; a pass the lockstep queue holds never does,
// so a held run stays with one that was not.
TEST_F(LevelTest, RandomTableIndexIsDrawnOnRunFramesAndSinglePlayerPausesOnly) {
    TestLevelstate& level = MakeState();
    TestBot* bot = new TestBot(nullptr, "guide");
    level.AddBot(bot, 1);
    SeedRand(5);
    // The first value after seeding with 5. If a frame draws nothing, the generator still stands
    // there and gives this value next.
    const int32_t next = Rand();
    SeedRand(5);
    // Seeded again first, so this is the index that a frame gets when its draw is the first after
    // the seed.
    const uint32_t drawn = uint32_t(RandomInt(int32_t(kRandomTableSize)));
    struct Case {
        const char* name;
        uint32_t multiplayer;
        bool paused;
        bool ready;
        bool draws;
    };
    const Case cases[] = {
        {"single player, running", 0, false, true, true},
        {"single player, paused", 0, true, true, true},
        {"single player, held", 0, false, false, false},
        {"single player, paused and held", 0, true, false, false},
        {"multiplayer, running", 1, false, true, true},
        {"multiplayer, stalled", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->multiplayer = c.multiplayer;
        if (c.paused)
            level.Pause();
        SetFrameReady(c.ready);
        SeedRand(5);
        // A marker that stays in place when the frame draws no index.
        g_RandomTableIndex = 123456;
        level.RunFrame();
        EXPECT_EQ(g_RandomTableIndex, c.draws ? drawn : 123456u);
        // An unchanged index alone would not rule out a draw whose result was thrown away, so the
        // generator's position is checked as well.
        if (!c.draws) {
            EXPECT_EQ(Rand(), next) << "drew from the gameplay generator";
        }
        EXPECT_EQ(bot->frameFlag, 1u);
        // Ends the pause of this case before the next; for a case that never paused it changes
        // nothing.
        level.Resume();
    }
}

TEST_F(LevelTest, ClearLevelDeletesEverythingAndRestartsIds) {
    TestLevelstate& level = MakeState();
    // Counted with the state standing but no level loaded, so the later checks show whether the
    // clears gave back every graphic object.
    const int32_t objectsBefore = g_GraphicObjectCount;
    ASSERT_EQ(LoadEmptyLevel(level), kResultSuccess);
    CDroneGroup* flock = new CDroneGroup(nullptr);  // the menu flock: no unit owns it
    flock->AddDrones(3, 0, 1);
    level.AddUnit(new CKeltoUnit(0, {}, 0, 0, 1, "", 1), 1);
    level.AddUnit(new CKeltoUnit(1, {}, 1, 0, 1, "", 1), 1);
    // One group from each of the two units and the flock, which was never added by hand: making a
    // group is enough to list it.
    ASSERT_EQ(level.droneGroups.GetCount(), 3);
    level.AddElement(new TestElement(level.NextElementId(), 33), 1);
    level.AddBot(new TestBot(nullptr, "b"), 1);
    level.AddScriptText(new CScriptText("Startup.txt"));
    level.CreateDefaultPresets();
    CHull* hull = new CHull(level.NextHullId());
    hull->AddNode(0.0f, 0.0f)->id = level.NextNodeId();
    level.AddHull(hull, 1);
    CLevelGeometry* geometry = level.levelGeometry;

    // With 1 the geometry survives the clear, while everything else in the level goes.
    level.ClearLevel(1);
    EXPECT_EQ(level.droneGroups.GetCount(), 0);
    EXPECT_EQ(level.units.GetCount(), 0);
    EXPECT_EQ(level.elements.GetCount(), 0);
    EXPECT_EQ(level.bots.GetCount(), 0);
    EXPECT_EQ(level.presets.GetCount(), 0);
    EXPECT_EQ(level.scriptTexts.GetCount(), 0);
    EXPECT_EQ(level.defaultPresetsMade, 0u);
    EXPECT_EQ(level.levelSnapshot, nullptr);
    EXPECT_EQ(level.levelGeometry, geometry);  // kept
    EXPECT_EQ(g_GraphicObjectCount, objectsBefore + 1);  // the kept hull's node
    // No element is left, so their ids start again at 1. The hull and its node were kept with id
    // 1, so the next ids for those are 2.
    EXPECT_EQ(level.NextElementId(), 1u);
    EXPECT_EQ(level.NextHullId(), 2u);  // above the kept hull
    EXPECT_EQ(level.NextNodeId(), 2u);

    // With 0 the geometry goes too, and with it the last node and the reason to hold the hull ids
    // up.
    level.ClearLevel(0);
    EXPECT_EQ(level.levelGeometry, nullptr);
    EXPECT_EQ(g_GraphicObjectCount, objectsBefore);
    EXPECT_EQ(level.NextHullId(), 1u);
}

namespace {

// A level whose id counters (element 2, hull 40) lag behind its own records:
// sensor 6, elements 9 and 14 of presets no level has, hull 12 of nodes 28
// to 30, door 3 between two of them.
std::vector<uint8_t> LaggingCountersLevel() {
    ByteWriter sections;
    WriteSectionStart(sections, kSectionSensors, 1);
    WriteSensorRecord(sections, NewSensorRecord(kSensorLogAnd, 6, 0.0f, 0.0f), nullptr);
    WriteSectionStart(sections, kSectionElements, 2);
    for (uint32_t id : {9u, 14u}) {
        ElementRecord element;
        element.elementId = id;
        element.presetId = 900 + id;
        WriteElementRecord(sections, element, {}, nullptr);
    }
    HullRecord hull;
    hull.id = 12;
    hull.nodes = {HullNodeRecord{28, 0.0f, 0.0f}, HullNodeRecord{29, 100.0f, 0.0f}, HullNodeRecord{30, 0.0f, 100.0f}};
    LevelIdCounters counters;
    WriteSectionStart(sections, kSectionHulls, 1);
    WriteHullRecord(sections, hull, nullptr, counters);
    WriteSectionStart(sections, kSectionDoors, 1);
    WriteDoorRecord(sections, DoorRecord{3, 6, 29, 30});
    WriteSectionStart(sections, kSectionIdCounters);
    // A counter holds the last id given out. Element 2 is below the 9 and 14 in use and has to be
    // raised on load, while hull 40 is above 12 and has to stand.
    WriteLevelIdCounters(sections, LevelIdCounters{2, 40, 0, 0, 0});
    return LevelFileBytes(PlayableLevelHeader(), sections.TakeBytes());
}

}  // namespace

TEST_F(LevelTest, LoadLevelAnswersTheReaderAndKeepsIdsAboveTheLevel) {
    TestLevelstate& level = MakeState();
    EXPECT_EQ(level.LoadLevel("", "A", 0), kResultInvalidLevelName);
    // Even a refused name leaves a geometry and a snapshot in place.
    ASSERT_NE(level.levelGeometry, nullptr);
    ASSERT_NE(level.levelSnapshot, nullptr);
    EXPECT_EQ(level.LoadLevel(nullptr, "A", 0), kResultInvalidLevelName);
    EXPECT_EQ(level.presets.GetCount(), 0) << "no file was read: a read makes the default presets";

    LevelHeader newer = PlayableLevelHeader();
    // One version above the one this program writes, so the reader has to turn the file down.
    newer.version = kLevelFileVersion + 1;
    WriteTestFile(temp / "levels/new.lvl", LevelFileBytes(newer));
    EXPECT_EQ(ReadLevelAt(level, temp / "levels/new.lvl"), 53) << "the reader's code";

    const std::string lagging = temp / "levels/lagging.lvl";
    WriteTestFile(lagging, LaggingCountersLevel());
    ASSERT_EQ(ReadLevelAt(level, lagging), kResultSuccess);
    // No element can be made without its preset, so both records wait in the snapshot. Their ids
    // still count, although no element of the level carries them.
    EXPECT_EQ(level.levelSnapshot->records.GetCount(), 2);
    // The larger of the counter 2 and the highest record id 14, plus one. Sensors, nodes and doors
    // follow the same rule: 6 gives 7, 30 gives 31 and 3 gives 4.
    EXPECT_EQ(level.NextElementId(), 15u);
    EXPECT_EQ(level.NextSensorId(), 7u);
    EXPECT_EQ(level.NextHullId(), 41u) << "a counter above every id stays";
    EXPECT_EQ(level.NextNodeId(), 31u);
    EXPECT_EQ(level.NextDoorId(), 4u);

    // Keeping the geometry keeps its hulls and doors, reads the file's past
    // and relinks the doors.
    CLevelGeometry* geometry = level.levelGeometry;
    CHull* hull = level.FindHullById(12);
    CDoor* door = level.FindDoorById(3);
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(door, nullptr);
    // A mark on the door: it shows that the load below relinks this door, which sets the count
    // back to 0.
    door->frameCount = 50;
    EXPECT_EQ(ReadLevelAt(level, lagging, 1), kResultSuccess);
    EXPECT_EQ(level.levelGeometry, geometry);
    // The file holds the same hull and door again. Counts of 1 show that they were read past and
    // not added a second time.
    EXPECT_EQ(level.levelGeometry->hulls.GetCount(), 1);
    EXPECT_EQ(level.levelGeometry->doors.GetCount(), 1);
    EXPECT_EQ(level.FindHullById(12), hull);
    EXPECT_EQ(door->frameCount, 0u);
    EXPECT_EQ(LoadEmptyLevel(level, 1), kResultSuccess);
    // The counter of 40 went with the earlier level, so only the kept hull 12 holds the next id
    // up.
    EXPECT_EQ(level.NextHullId(), 13u) << "above the kept hull";

    // A kept geometry that never existed is made.
    level.ClearLevel(0);
    EXPECT_EQ(LoadEmptyLevel(level, 1), kResultSuccess);
    EXPECT_NE(level.levelGeometry, nullptr);

    // The editor makes no element of an unknown preset: it keeps the record
    // to save it back, and no new element may take its id.
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    ASSERT_EQ(ReadLevelAt(*editor, lagging), kResultSuccess);
    // In play these two would be records that wait to be spawned; here they go to the kept
    // elements instead. The next id is 15 all the same.
    EXPECT_EQ(editor->levelSnapshot->records.GetCount(), 0);
    EXPECT_EQ(editor->levelSnapshot->keptElements.size(), 2u);
    EXPECT_EQ(editor->NextElementId(), 15u);
}

TEST_F(LevelTest, SaveLevelNeedsAPathAndWritesTheLevelThere) {
    TestLevelstate& level = MakeState();
    const std::string early = temp / "x.lvl";
    // The path is good here, so it is the lack of a loaded level that refuses the save, and no
    // file may be left behind.
    EXPECT_EQ(level.SaveLevel(early.c_str(), 1), 0u) << "no level loaded";
    EXPECT_FALSE(OsFileExists(early));
    ASSERT_EQ(LoadEmptyLevel(level), kResultSuccess);
    EXPECT_EQ(level.SaveLevel("", 1), 0u);
    EXPECT_EQ(level.SaveLevel(nullptr, 1), 0u);
    const std::string saved = temp / "b.lvl";
    EXPECT_EQ(level.SaveLevel(saved.c_str(), 1), 1u);
    LevelHeader header;
    // Read back from disk, so the check covers what was written and not what the level holds in
    // memory.
    ASSERT_EQ(ReadLevelHeaderFile(saved, &header), 1u);
    EXPECT_EQ(header.version, kLevelFileVersion);
    EXPECT_STREQ(header.levelName, "Empty") << "a save by path names the level in its header";
}

TEST_F(LevelTest, CreateKeltoUnitSpreadsUnitsOnlyInPlay) {
    players->localRecord->playerId = 0;
    {
        TestLevelstate& level = MakeState();
        CKeltoUnit* unit = level.CreateKeltoUnit(2, {10.0f, 20.0f, 0.0f}, 0, 11, 1, 1, 1, "");
        EXPECT_EQ(unit->body->position.x, 10.0f);
        EXPECT_EQ(unit->body->position.y, 20.0f);
        EXPECT_EQ(unit->name, "");
        EXPECT_EQ(level.units.GetCount(), 0);  // in no list yet
        // The unit was made for player 0, the local one, so its colour index goes into the local
        // player's record as well.
        EXPECT_EQ(players->localRecord->colorIndex, 11u);
        // The unit was never added to the level, so nothing else would delete it.
        delete unit;

        PretendEditor();
        unit = level.CreateKeltoUnit(2, {}, 5, 3, 1, 1, 0, "");
        // In the editor an empty name is filled in, unlike in the call above, while a given name
        // is kept as it is.
        EXPECT_EQ(unit->name, "playerSpawn3");
        delete unit;
        unit = level.CreateKeltoUnit(2, {}, 5, 3, 1, 1, 0, "start");
        EXPECT_EQ(unit->name, "start");
        delete unit;
        g_EditMode = nullptr;
    }
    TestPlaystate& play = MakePlaystate();
    SeedRand(9);
    CKeltoUnit* a = play.CreateKeltoUnit(0, {10.0f, 20.0f, 0.0f}, 0, 0, 1, 1, 1, "a");
    // Seeding again makes both units take the same draws, as two peers with one seed would.
    SeedRand(9);
    CKeltoUnit* b = play.CreateKeltoUnit(0, {10.0f, 20.0f, 0.0f}, 0, 0, 1, 1, 1, "b");
    for (CKeltoUnit* unit : {a, b}) {
        // The spread adds between 0.125 and 0.275 on each axis, so a unit made in play never
        // stands exactly on the point it was given.
        EXPECT_GE(unit->body->position.x, 10.125f);
        EXPECT_LE(unit->body->position.x, 10.275f);
        EXPECT_GE(unit->body->position.y, 20.125f);
        EXPECT_LE(unit->body->position.y, 20.275f);
    }
    EXPECT_EQ(a->body->position.x, b->body->position.x);  // the same draws on every peer
    EXPECT_EQ(a->body->position.y, b->body->position.y);
    delete a;
    delete b;
}

TEST_F(LevelTest, SensorNamesAndKinds) {
    TestLevelstate& level = MakeState();
    EXPECT_EQ(CLevelstate::FormatSensorName(7), "sensor7");
    EXPECT_EQ(CLevelstate::FormatSensorName(1000), "sensor1000");
    EXPECT_EQ(level.CreateSensor(11, 7, {}), nullptr);
    // As a signed number this would be -1, so a test against the upper end alone could let it
    // through.
    EXPECT_EQ(level.CreateSensor(0xFFFFFFFFu, 7, {}), nullptr);
}

TEST_F(LevelTest, ScriptTextsAreFoundByExactName) {
    TestLevelstate& level = MakeState();
    CScriptText* first = new CScriptText("Startup.txt");
    first->text = "a";
    level.AddScriptText(first);
    CScriptText* second = new CScriptText("Startup.txt");
    second->text = "b";
    level.AddScriptText(second);  // dropped
    level.AddScriptText(nullptr);
    // Three adds leave one text: the second has a name already listed and the third is null. The
    // text found below is that of the first.
    EXPECT_EQ(level.scriptTexts.GetCount(), 1);
    std::string text;
    EXPECT_EQ(level.FindScriptText("Startup.txt", text), 1u);
    EXPECT_EQ(text, "a");
    // Upper and lower case count, so a name that differs only in its first letter is not found.
    EXPECT_EQ(level.FindScriptText("startup.txt", text), 0u);
}

TEST_F(LevelTest, ARemovedElementIsCountedDownAtItsSpawner) {
    TestLevelstate& level = MakeState();
    TestSpawner* spawner = new TestSpawner(5);
    spawner->alive = 2;
    // The spawner has to be in the level, because the spawned element knows it only by its id 5.
    level.AddElement(spawner, 1);
    TestElement* spawned = new TestElement(6, 33);
    spawned->spawnerId = 5;
    TestElement* part = new TestElement(8, 33, nullptr, {}, 1, spawned);  // a part answers for its root's spawner
    TestElement* loose = new TestElement(7, 33);
    level.AddElement(spawned, 1);
    level.AddElement(part, 1);
    level.AddElement(loose, 1);

    level.ReleaseFromSpawner(spawned);
    EXPECT_EQ(spawner->alive, 1u);
    // The part has no spawner id of its own; the release goes through its root to spawner 5 and
    // takes the count from 1 to 0.
    level.ReleaseFromSpawner(part);
    EXPECT_EQ(spawner->alive, 0u);
    level.ReleaseFromSpawner(spawned);
    EXPECT_EQ(spawner->alive, 0u);  // never below 0
    // Neither an element without a spawner nor a null has anything to count down, and both have to
    // pass quietly.
    level.ReleaseFromSpawner(loose);
    level.ReleaseFromSpawner(nullptr);
}

TEST_F(LevelTest, ThePhysicsSeesBodiesAndWalls) {
    TestLevelstate& level = MakeState();
    LoadEmptyLevel(level);
    EXPECT_TRUE(level.IsLevelRunning());
    CKeltoUnit* unit = new CKeltoUnit(0, {}, 3, 0, 1, "", 1);
    level.AddUnit(unit, 1);
    unit->droneGroup->AddDrones(2, 0, 1);
    CDroneGroup* flock = new CDroneGroup(nullptr);
    TestElement* element = new TestElement(1, 33);
    level.AddElement(element, 1);
    CHull* solid = new CHull(1);
    // The segment is put in by hand, so the edge count expected below is exactly 1.
    solid->collisionSegments.Add(new CPhysicsSegment());
    CHull* open = new CHull(2);
    open->collision = 0;
    level.AddHull(solid, 1);
    level.AddHull(open, 1);
    CDoor* door = new CDoor(0, 0, 0);
    door->segmentA = new CPhysicsSegment();
    door->segmentB = new CPhysicsSegment();
    level.AddDoor(door, 1);

    // Asked through the interface, and as const, so the test uses only what the physics itself can
    // reach.
    const NX_IPhysicsLevel& view = level;
    ASSERT_EQ(view.GetUnitCount(), 1);
    EXPECT_EQ(view.GetUnitBody(0), unit->body);
    EXPECT_EQ(unit->body->typeId, 103);
    ASSERT_EQ(view.GetDroneGroupCount(), 2);
    int32_t owner = -1;
    // Group 0 was made by the unit, so its owner is the unit's player, 3. Group 1 is the flock,
    // which has no unit and so reports no owner.
    EXPECT_TRUE(view.GetDroneGroupOwner(0, owner));
    EXPECT_EQ(owner, 3);
    EXPECT_FALSE(view.GetDroneGroupOwner(1, owner));
    EXPECT_EQ(view.GetDroneCount(0), unit->droneGroup->drones.GetCount());
    EXPECT_EQ(view.GetDroneBody(0, 1), unit->droneGroup->drones.Get<CDrone>(1)->renderObject);
    EXPECT_EQ(view.GetElementBody(0), element->graphic);
    ASSERT_EQ(view.GetHullCount(), 2);
    // The answer follows the hull's collision switch, which was set to 0 for the second hull.
    EXPECT_EQ(view.GetHullSolid(0), 1u);
    EXPECT_EQ(view.GetHullSolid(1), 0u);
    EXPECT_EQ(view.GetHullEdgeCount(0), 1);
    EXPECT_EQ(view.GetHullEdge(0, 0), solid->collisionSegments.Get<CPhysicsSegment>(0));
    ASSERT_EQ(view.GetDoorCount(), 1);
    // The second argument picks the side: 0 gives segmentA and 1 gives segmentB.
    EXPECT_EQ(view.GetDoorSegment(0, 0), door->segmentA);
    EXPECT_EQ(view.GetDoorSegment(0, 1), door->segmentB);

    PretendEditor();
    // The level is still loaded, so editing alone is enough to make it count as not running.
    EXPECT_FALSE(view.IsLevelRunning());
    g_EditMode = nullptr;
    // No unit owns the flock, so the test deletes it. The group leaves the level's list as it
    // goes, and the physics sees only the unit's group.
    delete flock;
    EXPECT_EQ(view.GetDroneGroupCount(), 1);
}
