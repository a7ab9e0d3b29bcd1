/*
 * Checks how a flash fades and how a flash list keeps, drops and reuses its flashes. A flash
 * multiplies its value by its decay each step and is finished once that falls below 0.01; the list
 * steps its flashes in Update and takes out those that finish. PlayFlashes plays one scripted
 * scene from a fixed seed, with new flashes or with reused records, and the two resulting FlashRun
 * snapshots must be equal. Object counts are global to the engine, so the tests that look at them
 * take a baseline first.
 */
#include "tests/game/effects_fixture.h"

namespace {

class FlashTest : public EffectsTest {};

}  // namespace

TEST_F(FlashTest, KindsFadeAtTheirOwnPace) {
    struct Case {
        uint32_t kind;
        float start;
        float decay;
        uint32_t visible;
        // The menu flash still holds about 0.0105 after 43 steps and 0.0097 after 44; the trail
        // flash goes from 0.28 to 0.014 to 0.0007, so it ends on the second.
        int32_t frames;  // steps until the value is below 0.01
    };
    const Case cases[] = {{kFlashMenu, 0.3f, 0.925f, 1, 44}, {kFlashTrail, 0.28f, 0.05f, 0, 2}};
    for (const Case& c : cases) {
        CFlash flash(c.kind, {10.0f, 20.0f, 0.0f});
        EXPECT_EQ(flash.startValue, c.start) << c.kind;
        EXPECT_EQ(flash.decay, c.decay) << c.kind;
        EXPECT_EQ(flash.renderObject->visible, 0u) << "no flash animation in this test's data";
        EXPECT_EQ(flash.renderObject->physicsEnabled, 1u) << c.kind;
        EXPECT_EQ(flash.renderObject->linearDamping, 0.0f) << c.kind;
        EXPECT_LE(std::fabs(flash.renderObject->velocity.x), 0.1f) << c.kind;
        EXPECT_NEAR(flash.renderObject->alpha, 0.7f, 1e-6f) << c.kind;
        // The size varies by up to a fifth around start * 20 + 30: for the menu flash that is 36,
        // so 28.8 to 43.2. The extra 0.001 takes up float rounding.
        EXPECT_GE(flash.renderObject->scale.x, (c.start * 20.0f + 30.0f) * 0.8f - 1e-3f);
        EXPECT_LE(flash.renderObject->scale.x, (c.start * 20.0f + 30.0f) * 1.2f + 1e-3f);
        int32_t frames = 0;
        // The cap turns a flash that never finishes into a failed count instead of a hang.
        while (!flash.finished && frames < 1000) {
            flash.Step();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.kind;
    }
    CFlash menu(kFlashMenu, {});
    EXPECT_EQ(menu.renderObject->colorGreen, 1.0f);
    EXPECT_EQ(menu.renderObject->colorBlue, 0.8f);
    EXPECT_EQ(menu.renderObject->colorRed, 0.0f);
}

TEST_F(FlashTest, TheListDeletesFinishedFlashesAndKeepsTheRestInOrder) {
    const int32_t objects = g_GraphicObjectCount;
    CFlashList list;
    CFlash* first = new CFlash(kFlashMenu, {});
    list.Add(new CFlash(kFlashTrail, {}));
    list.Add(first);
    CFlash* third = new CFlash(kFlashMenu, {});
    list.Add(third);
    // A null flash is not stored: the count stays 3.
    list.Add(nullptr);
    ASSERT_EQ(list.GetCount(), 3);
    list.Update();
    list.Update();
    ASSERT_EQ(list.GetCount(), 2) << "the trail flash is gone after two steps";
    EXPECT_EQ(list.Get(0), first);
    EXPECT_EQ(list.Get(1), third);
    EXPECT_EQ(g_GraphicObjectCount, objects + 2);
}

namespace {

// What a run of flashes leaves behind: the engine's objects made since it
// began, in list order (the physics steps them in that order), each live
// flash's look and drift, and the gameplay generator.
struct FlashRun {
    std::vector<float> listed;  // x of each object's position
    std::vector<float> flashes;
    uint32_t random = 0;
    int32_t remade = 0;  // flashes made in a kept record
    // The remade count is left out, as it differs between the two ways of running by design.
    bool operator==(const FlashRun& o) const {
        return listed == o.listed && flashes == o.flashes && random == o.random;
    }
};

// Flashes of both kinds come and go among other objects that come and go;
// the run makes each flash anew, or as the game does, through the list.
FlashRun PlayFlashes(bool throughList) {
    SeedRand(7);
    const int32_t before = g_Engine->objectList->GetCount();
    FlashRun run;
    {
        CFlashList list;
        std::vector<std::unique_ptr<CGraphicObject>> others;
        for (int32_t frame = 0; frame < 40; ++frame) {
            const uint32_t kind = frame % 7 == 3 ? kFlashMenu : kFlashTrail;
            const Vec3 at = {float(100 + frame), 0.0f, 0.0f};
            if (throughList) {
                // Counted before AddFlash, which takes a record out of the spares when there is
                // one.
                run.remade += list.spareFlashes.GetCount() > 0;
                list.AddFlash(kind, at);
            } else {
                list.Add(new CFlash(kind, at));
            }
            if (frame % 3 == 0) {
                others.push_back(std::make_unique<CGraphicObject>());
                others.back()->position.x = float(-frame);
            }
            // The vector is never empty here: by frame 4 two objects have been added, and
            // additions come more often than removals.
            if (frame % 5 == 4)
                others.erase(others.begin());
            list.Update();
        }
        // Objects that were in the list before the run are skipped.
        for (int32_t i = before; i < g_Engine->objectList->GetCount(); ++i)
            run.listed.push_back(g_Engine->objectList->Get<CGraphicObject>(i)->position.x);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const CFlash& flash = *list.Get(i);
            const CGraphicObject& o = *flash.renderObject;
            run.flashes.insert(run.flashes.end(), {float(flash.kind), flash.value, o.scale.x, o.alpha, o.velocity.x,
                                                   o.velocity.y, o.axisX.x, o.axisX.y, o.colorRed, float(o.visible),
                                                   float(o.physicsEnabled), float(o.listIndex)});
        }
    }
    // Read after the inner block, whose end destroys the flashes, the spares and the other
    // objects; the count check below needs them gone.
    run.random = GetRandState();
    EXPECT_EQ(g_Engine->objectList->GetCount(), before) << "every object of the run is gone with it";
    return run;
}

}  // namespace

TEST_F(FlashTest, AFlashMadeInAFinishedOnesRecordIsTheFlashANewOneWouldBe) {
    const int32_t objects = g_GraphicObjectCount;
    const FlashRun fresh = PlayFlashes(false);
    const FlashRun reused = PlayFlashes(true);
    EXPECT_GT(reused.remade, 20) << "trail flashes finish in two frames: nearly every one reuses a record";
    EXPECT_FALSE(fresh.flashes.empty());
    EXPECT_TRUE(reused == fresh) << "the same objects in the same order, the same draws";
    EXPECT_EQ(g_GraphicObjectCount, objects);
}

TEST_F(FlashTest, AListKeepsAtMostItsSpareCapOfFinishedFlashes) {
    CFlashList list;
    // Made together with the same decay, these all finish in the same Update, which overfills the
    // spares by ten.
    for (int32_t i = 0; i < kMaxSpareFlashes + 10; ++i)
        list.AddFlash(kFlashMenu, {});
    for (int32_t frame = 0; frame < 100 && list.GetCount() > 0; ++frame)
        list.Update();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.spareFlashes.GetCount(), kMaxSpareFlashes) << "the rest are freed";
    // This takes one menu record out of the spares and turns it into a trail flash.
    list.AddFlash(kFlashTrail, {});
    EXPECT_EQ(list.spareFlashes.GetCount(), kMaxSpareFlashes - 1);
    const CFlash fresh(kFlashTrail, {});
    const CGraphicObject& remade = *list.Get(0)->renderObject;
    EXPECT_EQ(remade.colorRed, fresh.renderObject->colorRed) << "nothing of the menu flash it was is left";
    EXPECT_EQ(remade.visible, 0u);
    EXPECT_EQ(list.Get(0)->decay, fresh.decay);
    EXPECT_EQ(list.Get(0)->finished, 0u);
}
