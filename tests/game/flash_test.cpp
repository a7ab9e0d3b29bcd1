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
        EXPECT_GE(flash.renderObject->scale.x, (c.start * 20.0f + 30.0f) * 0.8f - 1e-3f);
        EXPECT_LE(flash.renderObject->scale.x, (c.start * 20.0f + 30.0f) * 1.2f + 1e-3f);
        int32_t frames = 0;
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
    list.Add(nullptr);
    ASSERT_EQ(list.GetCount(), 3);
    list.Update();
    list.Update();
    ASSERT_EQ(list.GetCount(), 2) << "the trail flash is gone after two steps";
    EXPECT_EQ(list.Get(0), first);
    EXPECT_EQ(list.Get(1), third);
    EXPECT_EQ(g_GraphicObjectCount, objects + 2);
}
