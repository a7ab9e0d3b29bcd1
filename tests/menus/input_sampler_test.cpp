// The input sampler: what the local player's keys and pad put into the
// lockstep queue each frame.
#include "menus/input_sampler.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "game/input_actions.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/play_fixture.h"

namespace {

constexpr uint8_t kUpKey = 200, kDownKey = 208, kLeftKey = 203, kRightKey = 205;
constexpr uint8_t kShootKey = 56, kDashKey = 29, kSpeedUpTextKey = 28, kSkipKey = 57;
constexpr uint32_t kPadDeadZoneSetting = 16;  // 160 thousandths on the pad actions

// A queued record without its frame and stamp.
struct Record {
    uint32_t kind, subKind;
    int32_t value;
    bool operator==(const Record& other) const {
        return kind == other.kind && subKind == other.subKind && value == other.value;
    }
};

std::string Describe(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records)
        text += "{" + std::to_string(r.kind) + "," + std::to_string(r.subKind) + "," + std::to_string(r.value) + "} ";
    return text;
}

class InputSamplerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay(1);
        players->localRecord->playerId = 2;
    }
    void TearDown() override {
        engine->input = nullptr;
        input.reset();
        PlayTest::TearDown();
    }

    // The input object with the game's actions, a pad in slot 0 when asked.
    void StartInput(bool withPad = false) {
        if (withPad)
            pad = device.AttachPad("Xbox Controller", "Xbox Controller");
        input = std::make_unique<CInput>(device);
        RegisterGameActions(*input, kPadDeadZoneSetting);
        input->LoadControls();
        engine->input = input.get();
    }
    // One game frame: the devices are read, the queue steps, the sampler
    // samples; answers the local player's records of the frame.
    std::vector<Record> Frame() {
        if (input)
            input->Update();
        NextFrame();
        sampler.Update();
        std::vector<Record> records;
        sync->ResetIteration();
        while (const CQueuedAction* action = sync->NextAction()) {
            EXPECT_EQ(action->player, 2u);
            records.push_back({action->kind, action->subKind, action->value});
        }
        return records;
    }
    // The same without the frame marker, which leads every frame's records.
    std::vector<Record> Sampled() {
        std::vector<Record> records = Frame();
        EXPECT_FALSE(records.empty());
        if (records.empty())
            return records;
        EXPECT_EQ(records.front(), (Record{kActionPresence, 0, 0}));
        records.erase(records.begin());
        return records;
    }
    void Hold(std::initializer_list<uint8_t> keys) {
        device.ReleaseAllKeys();
        for (uint8_t key : keys)
            device.SetKey(key, true);
    }

    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    int32_t pad = -1;
    CInputSampler sampler;
};

}  // namespace

TEST_F(InputSamplerTest, KeysBecomeAxisAndButtonRecords) {
    StartInput();
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> keys;
        std::vector<Record> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"right", {kRightKey}, {{kActionAxis, kAxisHorizontalAbove, 1000}}},
        {"left", {kLeftKey}, {{kActionAxis, kAxisHorizontalBelow, -1000}}},
        {"up", {kUpKey}, {{kActionAxis, kAxisVerticalAbove, 1000}}},
        {"down", {kDownKey}, {{kActionAxis, kAxisVerticalBelow, -1000}}},
        {"a diagonal is no faster", {kUpKey, kRightKey},
         {{kActionAxis, kAxisHorizontalAbove, 707}, {kActionAxis, kAxisVerticalAbove, 707}}},
        {"down and left", {kDownKey, kLeftKey},
         {{kActionAxis, kAxisHorizontalBelow, -707}, {kActionAxis, kAxisVerticalBelow, -707}}},
        {"opposite keys cancel", {kLeftKey, kRightKey}, {}},
        {"shoot", {kShootKey}, {{kActionButton, kButtonShoot, 0}}},
        {"dash while steering", {kDashKey, kUpKey},
         {{kActionAxis, kAxisVerticalAbove, 1000}, {kActionButton, kButtonDash, 0}}},
    };
    for (const Case& c : cases) {
        Hold(c.keys);
        const std::vector<Record> records = Sampled();
        EXPECT_EQ(records, c.expected) << c.name << ": " << Describe(records);
    }
}

TEST_F(InputSamplerTest, HeldShootRepeatsButSkipAndSpeedUpTextComeOncePerPress) {
    StartInput();
    Hold({kShootKey, kSkipKey, kSpeedUpTextKey});
    const std::vector<Record> first = Sampled();
    EXPECT_EQ(first, (std::vector<Record>{{kActionButton, kButtonShoot, 0},
                                          {kActionButton, kButtonSpeedUpText, 0},
                                          {kActionButton, kButtonSkip, 0}}))
        << Describe(first);
    for (int32_t frame = 0; frame < 3; ++frame) {
        const std::vector<Record> held = Sampled();
        EXPECT_EQ(held, (std::vector<Record>{{kActionButton, kButtonShoot, 0}})) << Describe(held);
    }
    Hold({});
    Sampled();
    Hold({kSkipKey});
    EXPECT_EQ(Sampled(), (std::vector<Record>{{kActionButton, kButtonSkip, 0}})) << "pressed again";
}

TEST_F(InputSamplerTest, OnlyTheFrameMarkerWhileThePauseMenuIsOpen) {
    StartInput();
    CGuiManager gui;
    gui.menuOpen = 1;
    Hold({kRightKey, kShootKey, kSkipKey});
    EXPECT_EQ(Frame(), (std::vector<Record>{{kActionPresence, 0, 0}}));
    gui.menuOpen = 0;
    Hold({kRightKey});
    EXPECT_EQ(Sampled(), (std::vector<Record>{{kActionAxis, kAxisHorizontalAbove, 1000}}));
}

TEST_F(InputSamplerTest, SpeedUpTextWaitsWhileThePlayStateBlocksTheStick) {
    StartInput();
    Play().inputBlocked = 1;
    Hold({kSpeedUpTextKey, kSkipKey});
    EXPECT_EQ(Sampled(), (std::vector<Record>{{kActionButton, kButtonSkip, 0}}));
}

TEST_F(InputSamplerTest, TheStickIsRescaledBeyondItsDeadZoneAndTheKeysSteerWhileItRests) {
    StartInput(true);
    ASSERT_EQ(input->openPadCount, 1);
    struct Case {
        int32_t stickX;  // thousandths; positive to the right
        bool rightKey;
        int32_t expected;  // the horizontal record's value; 0 none
    };
    const Case cases[] = {
        {1000, false, 1000},  // full tilt
        {960, false, 1000},   // 95 % of the travel beyond the dead zone is already full
        {500, false, 426},    // (0.5 - 0.16) / 0.84 / 0.95
        {-500, false, -426},
        {100, false, 0},      // inside the dead zone: nothing
        {100, true, 1000},    // ... so the keyboard steers
        {-1000, true, -1000}, // a stick that steers wins over the keys
    };
    for (const Case& c : cases) {
        device.PadState(pad)->x = c.stickX;
        Hold(c.rightKey ? std::initializer_list<uint8_t>{kRightKey} : std::initializer_list<uint8_t>{});
        const std::vector<Record> records = Sampled();
        const std::vector<Record> expected =
            c.expected == 0 ? std::vector<Record>{}
                            : std::vector<Record>{{kActionAxis, c.expected > 0 ? kAxisHorizontalAbove
                                                                                : kAxisHorizontalBelow,
                                                   c.expected}};
        EXPECT_EQ(records, expected) << "stick " << c.stickX << (c.rightKey ? " with the key" : "") << ": "
                                     << Describe(records);
    }
}

TEST_F(InputSamplerTest, WithoutAnInputObjectOnlyTheFrameMarkerIsQueued) {
    EXPECT_EQ(Frame(), (std::vector<Record>{{kActionPresence, 0, 0}}));
}
