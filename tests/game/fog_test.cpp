// Fog generators and the fog renderer: emission, the barrels, the pre-tick
// and its rules, the screen cells and the culling of crowded areas; and the
// editor tools' transform target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/fog.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/transform_target.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "game/level_snapshot.h"
#include "menus/gui_manager.h"
#include "tests/game/play_fixture.h"

namespace {

// Gives each test a running, empty level, a filled random table and one sensor that serves as the
// input of every fog made here. Tests step fogs directly through UpdateClouds, or let the
// renderer's Draw run the pre-tick and the culling.
class FogTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        FillRandomTable();
        pool = std::make_unique<CMemoryManager>(64, size_t(1) << 20);
        gui = std::make_unique<CGuiManager>();
        RecordingPlaystate& play = MakePlay();
        EXPECT_EQ(LoadEmptyLevel(play), kResultSuccess);
        play.phase = kPhaseRunning;
        sensor = new TestSensor(7);
        play.levelSnapshot->AddSensor(sensor);
    }
    // The pool is made before the level and released last, so that whatever is torn down in
    // between can still reach it.
    void TearDown() override {
        state.reset();
        gui.reset();
        PlayTest::TearDown();
        particles.Clear();
        pool.reset();
    }

    // A fog of the level whose input is the test's sensor, high or low.
    CFog& MakeFog(bool inputHigh = true, Vec3 at = {}) {
        CEnemy* made = CreateElement(kElementFogGenerator, 30, at, nullptr, "", 0, 0);
        auto* fog = dynamic_cast<CFog*>(made);
        EXPECT_NE(fog, nullptr);
        // The id is that of the sensor made in SetUp, and the signal is set before the fog joins
        // the level. As all fogs share this sensor, making another one or calling Signal changes
        // the input of the earlier ones too.
        fog->SetInputId(7);
        Signal(inputHigh);
        EXPECT_TRUE(Play().AddElement(made, 1));
        return *fog;
    }
    void Signal(bool high) {
        sensor->ResetSignal();
        sensor->override = high ? kOutputForcedHigh : kOutputForcedLow;
    }
    // Takes the property's index, not its id, and the value in the unit shown to the user: 35 for
    // index 14 is stored as a speed of 0.35.
    static void Set(CFog& fog, int32_t index, float value) { fog.SetProperty(index, &value, 0); }
    CFogRenderer& Renderer() { return particles.fogRenderer; }

    TestSensor* sensor = nullptr;
    std::unique_ptr<CMemoryManager> pool;
    std::unique_ptr<CGuiManager> gui;
};

TEST_F(FogTest, ParticlesPerSecondAreCloudsPerSixtyFrames) {
    struct Case {
        float perSecond;
        int32_t frames;
        uint32_t clouds;
    };
    // The rate adds up frame by frame and each full 60 gives a cloud: at 1 a second, 59 frames
    // leave 59 and no cloud, the 60th gives the first and the 120th the second. Each case makes
    // its own fog, so no remainder carries over.
    for (const Case& c : {Case{60.0f, 1, 1}, Case{60.0f, 30, 30}, Case{1.0f, 59, 0}, Case{1.0f, 60, 1},
                          Case{1.0f, 120, 2}}) {
        SCOPED_TRACE(testing::Message() << c.perSecond << " a second, " << c.frames << " frames");
        CFog& fog = MakeFog();
        Set(fog, 1, c.perSecond);
        for (int32_t frame = 0; frame < c.frames; ++frame)
            fog.UpdateClouds(1);
        EXPECT_EQ(fog.count, c.clouds);
    }
}

// A rate that taking 60 away no longer changes (or infinity, or not a
// number) set past any range still ends each frame, with the room full.
TEST_F(FogTest, ARateNoRangeHeldStillEndsEveryFrame) {
    // Floats near 3e9 lie 256 apart, so taking 60 away rounds back to the same number; infinity
    // stays infinite and a NaN fails every ordered comparison. Emission therefore has to stop at
    // the cloud limit and cannot wait for the remainder to run down.
    for (const float perSecond : {3e9f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(testing::Message() << perSecond << " a second");
        CFog& fog = MakeFog();
        Set(fog, 1, perSecond);
        for (int32_t frame = 0; frame < 3; ++frame)
            fog.UpdateClouds(1);
        EXPECT_EQ(fog.count, uint32_t(kFogMaxClouds));
    }
}

TEST_F(FogTest, AnUnluckyTableStillEndsEveryDraw) {
    // With every entry equal, another draw brings nothing new, so a loop that draws until a point
    // fits needs an end of its own. SetUp fills the table again for the next test.
    std::fill(std::begin(g_RandomTable), std::end(g_RandomTable), 0);
    CFog& fog = MakeFog();
    Set(fog, 4, float(kFogSphere));
    Set(fog, 1, 60.0f);
    // Without speed a cloud stays where it was born, so its position shows the draw itself.
    Set(fog, 14, 0.0f);
    Set(fog, 15, 0.0f);
    fog.UpdateClouds(1);
    ASSERT_EQ(fog.count, 1u);
    EXPECT_EQ(fog.clouds[0].position.x, 0.0f) << "at the centre";
    EXPECT_EQ(fog.clouds[0].position.y, 0.0f);
}

TEST_F(FogTest, CloudsLiveTheirLifetimeAndTheOrderStays) {
    CFog& fog = MakeFog();
    Set(fog, 1, 60.0f);
    Set(fog, 12, 100.0f);
    Set(fog, 13, 0.0f);
    // An argument of 1 lets the fog emit, 0 only ages what is there. Three clouds are born in the
    // first three calls, and the birth call counts as a step: after 100 calls their ages would be
    // 100, 99 and 98, and the first is removed on reaching 100.
    for (int32_t frame = 0; frame < 100; ++frame)
        fog.UpdateClouds(frame < 3 ? 1 : 0);
    EXPECT_EQ(fog.count, 2u) << "the first cloud reached its lifetime";
    EXPECT_EQ(fog.clouds[0].age, 99);
    EXPECT_EQ(fog.clouds[1].age, 98);
    // The ages 99 and 98 reach 100 one call apart, so two more calls empty the fog.
    fog.UpdateClouds(0);
    fog.UpdateClouds(0);
    EXPECT_EQ(fog.count, 0u);
}

TEST_F(FogTest, ASphereOfRadiusZeroPutsEveryCloudAtItsOrigin) {
    CFog& fog = MakeFog(true, Vec3{40.0f, -30.0f, 0.0f});
    Set(fog, 4, float(kFogSphere));
    Set(fog, 8, 0.0f);
    Set(fog, 14, 0.0f);
    Set(fog, 15, 0.0f);
    Set(fog, 1, 60.0f);
    for (int32_t frame = 0; frame < 20; ++frame)
        fog.UpdateClouds(1);
    ASSERT_EQ(fog.count, 20u);
    for (uint32_t i = 0; i < fog.count; ++i) {
        EXPECT_EQ(fog.clouds[i].position.x, 40.0f);
        EXPECT_EQ(fog.clouds[i].position.y, -30.0f);
        // The depth comes from the fog's own settings: the element itself was placed at z 0.
        EXPECT_EQ(fog.clouds[i].position.z, 500.0f);
    }
}

TEST_F(FogTest, ABoxKeepsItsCloudsWithinItsTurnedExtents) {
    CFog& fog = MakeFog();
    fog.SetRotation(0.0f);  // the box turned a quarter: its width runs along y
    Set(fog, 5, 400.0f);
    Set(fog, 6, 20.0f);
    Set(fog, 1, 60.0f);
    Set(fog, 14, 0.0f);
    Set(fog, 15, 0.0f);
    for (int32_t frame = 0; frame < 50; ++frame)
        fog.UpdateClouds(1);
    for (uint32_t i = 0; i < fog.count; ++i) {
        // Half of each extent lies on either side of the origin: 20 / 2 = 10 along x and 400 / 2 =
        // 200 along y. The extra 0.001 allows for rounding in the rotation.
        EXPECT_LE(std::abs(fog.clouds[i].position.x), 10.001f);
        EXPECT_LE(std::abs(fog.clouds[i].position.y), 200.001f);
    }
}

TEST_F(FogTest, ThePretickFillsAFogOnceBeforeItIsSeen) {
    CFog& fog = MakeFog();
    Set(fog, 1, 30.0f);
    Set(fog, 13, 0.0f);
    Set(fog, 3, 1.0f);  // a change outside a batch restarts it: registered
    ASSERT_EQ(Renderer().fogs.GetCount(), 1);
    fog.OnPhaseStart();
    EXPECT_EQ(Renderer().fogs.GetCount(), 1) << "once, however often it asks";
    // Draw runs the pre-tick of the registered fogs and empties the list, so a fog is filled once
    // per registration.
    Renderer().Draw();
    EXPECT_EQ(Renderer().fogs.GetCount(), 0);
    // At 30 a second a cloud comes every second frame, and over the default lifetime of 600 frames
    // that makes 300 alive at once.
    EXPECT_EQ(fog.count, 30u * 600u / 60u) << "a full field: every cloud of the last lifetime";

    CFog& plain = MakeFog();
    plain.OnPhaseStart();
    EXPECT_EQ(Renderer().fogs.GetCount(), 0) << "no pretick without the setting";
    Signal(false);
    Set(fog, 3, 1.0f);
    EXPECT_EQ(Renderer().fogs.GetCount(), 0) << "nor while the input is low";
}

TEST_F(FogTest, ARestoreWhereItEmittedRefillsItEvenWithoutPretick) {
    CFog& fog = MakeFog();
    fog.UpdateClass();
    ASSERT_EQ(fog.emitting, 1u);
    // The checkpoint keeps whether the fog was emitting, which UpdateClass has just taken from the
    // input; it has to run before the save.
    fog.SaveCheckpoint();
    Signal(true);
    fog.RestoreCheckpoint();
    // The restore itself only drops the clouds and registers the fog; the next Draw refills it.
    EXPECT_EQ(fog.count, 0u);
    ASSERT_EQ(Renderer().fogs.GetCount(), 1);
    Renderer().Draw();
    EXPECT_GT(fog.count, 50u);

    Signal(false);
    fog.UpdateClass();
    fog.SaveCheckpoint();
    fog.RestoreCheckpoint();
    EXPECT_EQ(Renderer().fogs.GetCount(), 0) << "it did not emit at the checkpoint";
}

TEST_F(FogTest, AGoneFogLeavesThePretickList) {
    CFog& fog = MakeFog();
    Set(fog, 3, 1.0f);
    ASSERT_EQ(Renderer().fogs.GetCount(), 1);
    for (int32_t i = 0; i < Play().elements.GetCount(); ++i)
        if (Play().elements.GetAt(i) == &fog)
            Play().elements.RemoveAt(i);
    // Taken out of the level's elements first, so that the level no longer refers to it when the
    // test deletes it. The destructor must also unregister the fog, or the Draw below would reach
    // freed memory.
    delete &fog;
    EXPECT_EQ(Renderer().fogs.GetCount(), 0);
    Renderer().Draw();
}

TEST_F(FogTest, ScreenCellsFollowTheSnappedCameraAndTheDepth) {
    const Vec3 eye{0.0f, 0.0f, 0.0f};
    FogCells centre = CFogRenderer::FindCells(Vec3{0.0f, 0.0f, 500.0f}, 10.0f, eye);
    EXPECT_FALSE(centre.offScreen);
    EXPECT_EQ(centre.column, 11);
    EXPECT_EQ(centre.row, 6);
    EXPECT_EQ(centre.reachX, 0);
    FogCells big = CFogRenderer::FindCells(Vec3{0.0f, 0.0f, 500.0f}, 300.0f, eye);
    // The exact result is 5, right where the cast to an integer could drop to 4 after rounding.
    // Repeating the expression in the same order gives the same rounding. A radius of 10 comes to
    // about 0.17, hence the reach of 0 above.
    EXPECT_EQ(big.reachX, int32_t(300.0f / 0.55f / 2400.0f * 22.0f));
    EXPECT_TRUE(CFogRenderer::FindCells(Vec3{5000.0f, 0.0f, 500.0f}, 10.0f, eye).offScreen);
    EXPECT_TRUE(CFogRenderer::FindCells(Vec3{0.0f, 0.0f, -10.0f}, 10.0f, eye).offScreen) << "behind the camera";
    // The camera snaps to 109 across: 100 is still the grid's 0.
    const FogCells moved = CFogRenderer::FindCells(Vec3{0.0f, 0.0f, 500.0f}, 10.0f, Vec3{100.0f, 0.0f, 0.0f});
    // By the reach expression a column at this depth is 0.55 * 2400 / 22 = 60 units wide, so an
    // eye moved by 100 without snapping would shift the cloud by more than a column. The snap goes
    // down, not to the nearest step, which would be 109.
    EXPECT_EQ(moved.column, centre.column);
}

TEST_F(FogTest, TheLeastCrowdedLayerTakesACloudAndAFullAreaSaysSo) {
    CFogRenderer& renderer = Renderer();
    const FogCells cells = CFogRenderer::FindCells(Vec3{0.0f, 0.0f, 500.0f}, 200.0f, Vec3{});
    int32_t layer = -1;
    float crowding = 0.0f;
    EXPECT_EQ(renderer.ChooseLayer(cells, layer, crowding), kFogShown);
    // All layers are empty, and a tie goes to the lowest index.
    EXPECT_EQ(layer, 0);
    renderer.Count(0, cells, 1.0f);
    renderer.Count(1, cells, 1.0f);
    EXPECT_EQ(renderer.ChooseLayer(cells, layer, crowding), kFogShown);
    EXPECT_EQ(layer, 2);
    for (int32_t l = 0; l < kFogLayerCount; ++l)
        for (int32_t n = 0; n < 25; ++n)
            renderer.Count(l, cells, 1.0f);
    // The area counts as full only when even its least crowded layer has reached the limit; the
    // call then reports that layer's crowding.
    EXPECT_EQ(renderer.ChooseLayer(cells, layer, crowding), kFogFull);
    EXPECT_GE(crowding, kFogCellFull);
}

// A layer stops being read once it cannot be the least crowded: over
// layers crowded unevenly (empty ones, ties, a residue below zero left by
// raising and lowering a fraction) the choice stays the full scan's.
TEST_F(FogTest, TheLayerChosenIsTheFullScansOverUnevenLayers) {
    CFogRenderer& renderer = Renderer();
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t below) {
        // A fixed seed makes every run check the same grids. The low bits of such a generator
        // repeat after short periods, so the result is taken from bit 8 up.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    int32_t compared = 0;
    for (int32_t round = 0; round < 200; ++round) {
        for (FogLayer& layer : renderer.layers)
            for (auto& row : layer.cells)
                for (float& cell : row) {
                    const uint32_t pick = next(8);
                    // Three picks in eight give an empty cell, one the small negative residue, and
                    // the rest 0 to 14.5 in steps of a half, which makes ties frequent.
                    cell = pick < 3 ? 0.0f : pick == 3 ? -1e-7f : float(next(30)) * 0.5f;
                }
        for (int32_t probe = 0; probe < 10; ++probe) {
            const Vec3 at{float(next(2400)) - 1200.0f, float(next(1400)) - 700.0f, 200.0f + float(next(800))};
            const FogCells cells = CFogRenderer::FindCells(at, 10.0f + float(next(300)), Vec3{});
            int32_t layer = -1;
            float crowding = -1.0f;
            const uint32_t answer = renderer.ChooseLayer(cells, layer, crowding);
            if (cells.offScreen) {
                EXPECT_EQ(answer, kFogOffScreen);
                continue;
            }
            int32_t expectedLayer = 0;
            float least = 0.0f;
            for (int32_t l = 0; l < kFogLayerCount; ++l) {
                // Starting at zero makes a negative residue count as empty, so the crowding is
                // never below zero.
                float most = 0.0f;
                for (int32_t row = std::max(cells.row - cells.reachY, 0);
                     row <= std::min(cells.row + cells.reachY, kFogCellRows - 1); ++row)
                    for (int32_t column = std::max(cells.column - cells.reachX, 0);
                         column <= std::min(cells.column + cells.reachX, kFogCellColumns - 1); ++column)
                        most = std::max(most, renderer.layers[l].cells[row][column]);
                // The strict comparison keeps the lower layer on a tie, which ChooseLayer must do
                // as well.
                if (l == 0 || most < least) {
                    least = most;
                    expectedLayer = l;
                }
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " probe " << probe);
            EXPECT_EQ(layer, expectedLayer);
            EXPECT_EQ(crowding, least);
            EXPECT_EQ(answer, least >= kFogCellFull ? kFogFull : kFogShown);
            compared++;
        }
    }
    // Off-screen probes are skipped, so this makes sure that more than half of the 2000 were
    // really compared.
    EXPECT_GT(compared, 1000);
    renderer.Reset();
}

// A crowd of clouds in one spot fills every layer there: the densest die at
// once, while a lone cloud in another part of the screen lives on.
TEST_F(FogTest, AFullAreaMakesTheDensestCloudsDieAtOnce) {
    // Puts the given number of clouds on one spot: a sphere of radius zero, no speed, one cloud a
    // frame. The lifetime of 1000 outlasts the 200 steps, so no cloud is lost to age before the
    // culling.
    const auto settle = [](CFog& fog, int32_t clouds) {
        Set(fog, 4, float(kFogSphere));
        Set(fog, 8, 0.0f);
        Set(fog, 1, 60.0f);
        Set(fog, 11, 0.0f);
        Set(fog, 12, 1000.0f);
        Set(fog, 13, 0.0f);
        Set(fog, 14, 0.0f);
        Set(fog, 15, 0.0f);
        for (int32_t frame = 0; frame < clouds; ++frame)
            fog.UpdateClouds(1);
    };
    CFog& crowd = MakeFog();
    settle(crowd, 200);
    CFog& lone = MakeFog(true, Vec3{500.0f, 0.0f, 0.0f});
    settle(lone, 1);
    Renderer().Draw();
    uint32_t culled = 0;
    for (uint32_t i = 0; i < crowd.count; ++i)
        culled += crowd.clouds[i].culled;
    EXPECT_GT(culled, 0u);
    EXPECT_EQ(lone.clouds[0].culled, 0u);
    EXPECT_EQ(lone.clouds[0].result, kFogShown);
    // Draw only marks the clouds; the next step removes them. With 0 nothing new is emitted, so
    // the drop in the count equals the number marked.
    crowd.UpdateClouds(0);
    lone.UpdateClouds(0);
    EXPECT_EQ(crowd.count, 200u - culled) << "culled clouds die on their next step";
    EXPECT_EQ(lone.count, 1u);
}

TEST_F(FogTest, PropertiesKeepTheirIdsUnitsAndBarrels) {
    CFog& fog = MakeFog();
    EXPECT_EQ(fog.GetPropertyId(0), 17);
    EXPECT_EQ(fog.GetPropertyId(7), 6);
    EXPECT_EQ(fog.GetPropertyId(8), 8) << "id 7 is not used";
    EXPECT_EQ(fog.GetPropertyId(16), 16);
    EXPECT_EQ(fog.GetPropertyId(17), -1);
    EXPECT_EQ(fog.DescribeProperty(5, 1, 0), kPropertyApplies);
    // A new fog is a box, so the sphere's properties do not apply until the shape is changed
    // below.
    EXPECT_EQ(fog.DescribeProperty(8, 1, 0), kPropertyNotApplicable);
    Set(fog, 4, float(kFogSphere));
    EXPECT_EQ(fog.DescribeProperty(5, 1, 0), kPropertyNotApplicable);
    EXPECT_EQ(fog.DescribeProperty(9, 1, 0), kPropertyApplies);
    EXPECT_STREQ(g_PropertyDescriptor.label, "     Z Scale");
    Set(fog, 14, 35.0f);
    EXPECT_FLOAT_EQ(fog.cloudSpeed, 0.35f);
    // DescribeProperty writes into the one global descriptor, so it has to be called for a
    // property right before that property's fields are read.
    fog.DescribeProperty(14, 1, 0);
    EXPECT_FLOAT_EQ(g_PropertyDescriptor.value, 35.0f);
    EXPECT_EQ(g_PropertyDescriptor.unitMark, '%');
    EXPECT_EQ(fog.DescribeProperty(16, 1, 0), kPropertyApplies);
    EXPECT_EQ(g_PropertyDescriptor.flag, 0u) << "the element's own";
    EXPECT_EQ(fog.DescribeProperty(17, 1, 0), kPropertyAbsent);
}

TEST_F(FogTest, TheTransformTargetMovesPositionsCornersAndSensorsWithinTheWorld) {
    Vec3 position{5100.0f, -20.0f, 3.0f};
    CTransformTarget plain(kTransformPosition, &position);
    plain.Offset(Vec3{100.0f, 0.0f, 0.0f});
    // 5100 + 100 would be 5200; coordinates are held within 5120 either way.
    EXPECT_EQ(position.x, 5120.0f);
    EXPECT_EQ(position.y, -20.0f);
    Vec3 read;
    plain.ReadMatrix(read);
    EXPECT_EQ(read.z, 3.0f);

    CHull hull(1);
    auto* node = new CHullNode(&hull, 10.0f, 20.0f);
    hull.nodes.Add(node);
    // Cleared first, so that the 1 checked below can only come from moving the corner.
    hull.dirty = 0;
    CTransformTarget corner(kTransformCorner, node);
    corner.WriteMatrix(Vec3{-9000.0f, 40.0f, 0.0f});
    EXPECT_EQ(node->GetPosition().x, -5120.0f);
    EXPECT_EQ(node->GetPosition().y, 40.0f);
    EXPECT_EQ(hull.dirty, 1u) << "its wall is rebuilt";

    CTransformTarget onSensor(kTransformSensor, sensor);
    onSensor.Offset(Vec3{7.0f, 8.0f, 0.0f});
    EXPECT_EQ(sensor->position.x, 7.0f);
    EXPECT_EQ(sensor->position.y, 8.0f);
}

}  // namespace
