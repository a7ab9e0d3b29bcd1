// The local player's steering and buttons as queued input records: the
// frame marker every frame, axes from the pad or else the keyboard, held and
// pressed buttons, nothing but the marker while a menu or the chat is open.
#include "menus/input_sampler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "game/chat_box.h"
#include "game/input_actions.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/play_fixture.h"

namespace {

// Action ids of the game's table.
constexpr uint32_t kUp = 0, kDown = 2, kRight = 4, kLeft = 6, kShoot = 8, kDash = 10;
constexpr uint32_t kPadUp = 1, kPadDown = 3, kPadRight = 5, kPadDash = 11;
constexpr uint32_t kSpeedUpText = 26, kSkip = 25, kPadSkip = 21;
constexpr uint32_t kPadDeadZoneSetting = 20;  // the pad actions' dead zone is 200 thousandths

struct Record {
    uint32_t kind, subKind;
    int32_t value;
    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* out) { *out << "{" << r.kind << "," << r.subKind << "," << r.value << "}"; }

class InputSamplerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        input = std::make_unique<CInput>(device);
        RegisterGameActions(*input, kPadDeadZoneSetting);
        engine->input = input.get();
        players->localRecord->playerId = 2;
    }
    void TearDown() override {
        engine->input = nullptr;
        input.reset();
        PlayTest::TearDown();
    }

    // Every action at rest, then the given values, held since the frame before.
    void Hold(std::initializer_list<std::pair<uint32_t, float>> values, bool pressedNow = false) {
        for (int32_t i = 0; i < input->GetActionCount(); ++i) {
            CInputAction* action = input->GetAction(i);
            action->value = 0.0f;
            action->previousValue = 0.0f;
        }
        for (const auto& [id, value] : values) {
            CInputAction* action = input->FindAction(id);
            action->value = value;
            action->previousValue = pressedNow ? 0.0f : value;
        }
    }
    // What one update queued for this frame, all of it for the local player.
    std::vector<Record> Sample() {
        NextFrame();
        sampler.Update();
        std::vector<Record> out;
        sync->ResetIteration();
        while (const CQueuedAction* action = sync->NextAction()) {
            EXPECT_EQ(action->player, 2u);
            out.push_back({action->kind, action->subKind, action->value});
        }
        return out;
    }

    static constexpr Record kMarker = {kActionPresence, 0, 0};
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    CInputSampler sampler;
};

TEST_F(InputSamplerTest, SteeringAndHeldButtons) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint32_t, float>> held;
        std::vector<Record> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {kMarker}},
        {"right key", {{kRight, 1.0f}}, {kMarker, {kActionAxis, kAxisHorizontalAbove, 1000}}},
        {"down key", {{kDown, 1.0f}}, {kMarker, {kActionAxis, kAxisVerticalBelow, -1000}}},
        {"diagonal keys", {{kUp, 1.0f}, {kLeft, 1.0f}},
         {kMarker, {kActionAxis, kAxisHorizontalBelow, -707}, {kActionAxis, kAxisVerticalAbove, 707}}},
        {"opposite keys cancel", {{kLeft, 1.0f}, {kRight, 1.0f}}, {kMarker}},
        {"stick at full tilt", {{kPadRight, 1.0f}}, {kMarker, {kActionAxis, kAxisHorizontalAbove, 1000}}},
        // 95 % of the travel beyond the 0.2 dead zone already gives the full value.
        {"stick at 96 %", {{kPadUp, 0.96f}}, {kMarker, {kActionAxis, kAxisVerticalAbove, 1000}}},
        {"stick halfway", {{kPadUp, 0.6f}}, {kMarker, {kActionAxis, kAxisVerticalAbove, 526}}},
        {"stick wins over keys", {{kPadDown, 1.0f}, {kRight, 1.0f}},
         {kMarker, {kActionAxis, kAxisVerticalBelow, -1000}}},
        {"stick in its dead zone lets the keys steer", {{kPadDown, 0.1f}, {kRight, 1.0f}},
         {kMarker, {kActionAxis, kAxisHorizontalAbove, 1000}}},
        {"held shoot and dash", {{kShoot, 1.0f}, {kPadDash, 0.75f}},
         {kMarker, {kActionButton, kButtonShoot, 0}, {kActionButton, kButtonDash, 0}}},
        {"half pressed is not pressed", {{kDash, 0.5f}}, {kMarker}},
        {"held skip and speed-up are not sampled again", {{kSkip, 1.0f}, {kSpeedUpText, 1.0f}}, {kMarker}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hold(c.held);
        EXPECT_EQ(Sample(), c.expected);
    }
}

TEST_F(InputSamplerTest, SkipAndSpeedUpTextOnlyOnTheFrameTheyWentDown) {
    Hold({{kPadSkip, 1.0f}, {kSpeedUpText, 1.0f}}, true);
    EXPECT_EQ(Sample(), (std::vector<Record>{kMarker, {kActionButton, kButtonSpeedUpText, 0},
                                              {kActionButton, kButtonSkip, 0}}));
    Hold({{kPadSkip, 1.0f}, {kSpeedUpText, 1.0f}});
    EXPECT_EQ(Sample(), std::vector<Record>{kMarker});
}

// A press is one frame long; a frame whose queue takes no input must not lose it.
TEST_F(InputSamplerTest, APressTheQueueRefusesIsQueuedOnTheNextFrameThatTakesInput) {
    // A stalled frame takes nothing, not even the marker.
    sync->HoldSteps(1);
    Hold({{kSkip, 1.0f}, {kSpeedUpText, 1.0f}}, true);
    EXPECT_EQ(Sample(), std::vector<Record>{});
    Hold({{kSkip, 1.0f}, {kSpeedUpText, 1.0f}});  // still down: no new press
    EXPECT_EQ(Sample(), (std::vector<Record>{kMarker, {kActionButton, kButtonSpeedUpText, 0},
                                              {kActionButton, kButtonSkip, 0}}));
    EXPECT_EQ(Sample(), std::vector<Record>{kMarker}) << "taken once";

    // Multiplayer input goes out on odd frames only: a press on an even one waits a frame.
    online.multiplayer = true;
    online.frame = 1;
    Hold({{kPadSkip, 1.0f}}, true);
    NextFrame();  // frame 2
    sampler.Update();
    EXPECT_EQ(sync->GetPendingCount(), 0);
    Hold({{kPadSkip, 1.0f}});
    NextFrame();  // frame 3
    sampler.Update();
    EXPECT_EQ(sync->GetPendingCount(), 2) << "the marker and the skip";
    NextFrame();
    sampler.Update();
    NextFrame();  // frame 5
    sampler.Update();
    EXPECT_EQ(sync->GetPendingCount(), 3) << "only a marker more";

    // An open menu drops a waiting press: it was made for the game, not the menu.
    Hold({{kPadSkip, 1.0f}}, true);
    NextFrame();  // frame 6: refused
    sampler.Update();
    CGuiManager gui;
    gui.menu->ShowPage(kGuiPagePause);
    NextFrame();
    sampler.Update();
    gui.CloseMenu(0, 1);
    Hold({});
    NextFrame();  // frame 8, then 9
    sampler.Update();
    NextFrame();
    sampler.Update();
    EXPECT_EQ(sync->GetPendingCount(), 5) << "markers of frames 7 and 9 only";
}

TEST_F(InputSamplerTest, SpeedUpTextWaitsWhileThePlayStateTakesNoStickInput) {
    RecordingPlaystate& play = MakePlay();
    play.inputBlocked = 1;
    Hold({{kSpeedUpText, 1.0f}, {kSkip, 1.0f}}, true);
    EXPECT_EQ(Sample(), (std::vector<Record>{kMarker, {kActionButton, kButtonSkip, 0}}));
    play.inputBlocked = 0;
    Hold({{kSpeedUpText, 1.0f}}, true);
    EXPECT_EQ(Sample(), (std::vector<Record>{kMarker, {kActionButton, kButtonSpeedUpText, 0}}));
}

TEST_F(InputSamplerTest, AnOpenPauseMenuLeavesOnlyTheFrameMarker) {
    CGuiManager gui;
    gui.menu->ShowPage(kGuiPagePause);
    Hold({{kRight, 1.0f}, {kShoot, 1.0f}, {kSkip, 1.0f}}, true);
    EXPECT_EQ(Sample(), std::vector<Record>{kMarker});
    gui.CloseMenu(0, 1);
    EXPECT_EQ(Sample().size(), 4u) << "steering, shooting and the skip press come back once it closes";
}

TEST_F(InputSamplerTest, PressesWhileTheCursorIsOverTheGuiMenuAreTheMenusButSteeringGoesOn) {
    CGuiManager gui;
    gui.hover = 1;  // over a page of its menu, which may still be fading out
    Hold({{kRight, 1.0f}, {kSkip, 1.0f}, {kSpeedUpText, 1.0f}}, true);
    const std::vector<Record> sampled = Sample();
    ASSERT_EQ(sampled.size(), 2u);
    EXPECT_EQ(sampled[1].kind, kActionAxis);
    gui.hover = 0;
    Hold({{kSkip, 1.0f}}, true);
    EXPECT_EQ(Sample(), (std::vector<Record>{kMarker, {kActionButton, kButtonSkip, 0}}));
}

TEST_F(InputSamplerTest, AnOpenChatLineLeavesOnlyTheFrameMarker) {
    RecordingPlaystate& play = MakePlay();
    play.chatBox = new CChatBox();
    play.chatBox->Open(kChatModeAll);
    ASSERT_TRUE(play.IsChatOpen());
    Hold({{kRight, 1.0f}, {kDash, 1.0f}, {kSkip, 1.0f}}, true);
    EXPECT_EQ(Sample(), std::vector<Record>{kMarker});
    play.chatBox->Close();
    EXPECT_EQ(Sample().size(), 4u);
}

}  // namespace
