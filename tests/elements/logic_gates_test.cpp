// The gates of the level logic: And, Or, Not, Switch and Change Detector,
// pulled by the level's logic step as the game does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/logic_gates.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/level_header.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "tests/elements/gate_fixture.h"

namespace {

// Sensors are named by id here: Source adds one whose signal the test sets, a record lists the ids
// of its inputs with 0 for none, and LogicStep evaluates the sensors once.
class LogicGatesTest : public GateTest {};

// Each gate over every pair of input states: no link, a low sensor, a high
// sensor, and a link whose sensor does not exist.
TEST_F(LogicGatesTest, TruthTables) {
    struct Case {
        uint32_t type;
        Input first, second;
        uint32_t expected;
        uint32_t setting;  // a Switch's initial state, a Change Detector's mode
    };
    // For And, Or and Not, a link whose sensor does not exist reads low, the same as no link: Not
    // answers 1 on it. The Switch rows with both inputs high show the initial state coming through
    // unchanged.
    const Case cases[] = {
        {kSensorLogAnd, kUnlinked, kUnlinked, 0, 0},
        {kSensorLogAnd, kUnlinked, kHigh, 0, 0},
        {kSensorLogAnd, kHigh, kUnlinked, 0, 0},
        {kSensorLogAnd, kLow, kHigh, 0, 0},
        {kSensorLogAnd, kHigh, kLow, 0, 0},
        {kSensorLogAnd, kHigh, kMissing, 0, 0},
        {kSensorLogAnd, kHigh, kHigh, 1, 0},
        {kSensorLogOr, kUnlinked, kUnlinked, 0, 0},
        {kSensorLogOr, kLow, kLow, 0, 0},
        {kSensorLogOr, kMissing, kLow, 0, 0},
        {kSensorLogOr, kUnlinked, kHigh, 1, 0},
        {kSensorLogOr, kHigh, kUnlinked, 1, 0},
        {kSensorLogOr, kHigh, kHigh, 1, 0},
        {kSensorLogNot, kUnlinked, kUnlinked, 1, 0},
        {kSensorLogNot, kLow, kUnlinked, 1, 0},
        {kSensorLogNot, kMissing, kUnlinked, 1, 0},
        {kSensorLogNot, kHigh, kUnlinked, 0, 0},
        {kSensorLogSwitch, kUnlinked, kUnlinked, 0, 0},
        {kSensorLogSwitch, kUnlinked, kUnlinked, 1, 1},
        {kSensorLogSwitch, kHigh, kLow, 0, 1},   // input 1 alone resets
        {kSensorLogSwitch, kLow, kHigh, 1, 0},   // input 2 alone sets
        {kSensorLogSwitch, kHigh, kHigh, 1, 1},  // both hold
        {kSensorLogSwitch, kHigh, kHigh, 0, 0},
        {kSensorLogSwitch, kMissing, kHigh, 1, 0},
        {kSensorLogChangeDetector, kHigh, kUnlinked, 1, kFlankUp},  // previous starts at 0
        {kSensorLogChangeDetector, kHigh, kUnlinked, 0, kFlankDown},
        {kSensorLogChangeDetector, kHigh, kUnlinked, 1, kFlankBoth},
        {kSensorLogChangeDetector, kHigh, kUnlinked, 0, 3},  // an unknown mode never pulses
        {kSensorLogChangeDetector, kLow, kUnlinked, 0, kFlankUp},
        {kSensorLogChangeDetector, kLow, kUnlinked, 0, kFlankBoth},
        {kSensorLogChangeDetector, kUnlinked, kUnlinked, 0, kFlankUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " inputs " << c.first << "," << c.second
                                        << " setting " << c.setting);
        Reset();
        SensorRecord record = NewSensorRecord(c.type, 10, 0.0f, 0.0f);
        record.inputIds[0] = InputId(c.first);
        record.inputIds[1] = InputId(c.second);
        // The one setting column fills both fields, as each type reads its own: the Switch its
        // initial state, the Change Detector its mode. The And, Or and Not rows leave it 0.
        record.initialState = c.setting;
        record.mode = c.setting;
        CSensor* gate = Add(record);
        ASSERT_NE(gate, nullptr);
        LogicStep();
        EXPECT_EQ(gate->value, c.expected);
    }
}

// Or leaves its second input unread once the first is high; the logic step
// still evaluates that sensor once, in list order, after the gate. And reads
// both inside its own evaluation (before the gate has its value).
TEST_F(LogicGatesTest, OrSkipsItsSecondInputWhileAndReadsBoth) {
    for (uint32_t type : {kSensorLogOr, kSensorLogAnd}) {
        SCOPED_TRACE(type);
        Reset();
        // The gate comes before its inputs in the list, so a step reaches it first and it has to
        // pull them; an input it leaves alone is evaluated afterwards in its own turn.
        CSensor* gate = Add(Record(type, 5, {1, 2}));
        CountingSensor* first = Source(1, 1);
        CountingSensor* second = Source(2, 1);
        // From here the second sensor notes the gate's value whenever it is evaluated. A 1 means
        // the gate had already finished (Or), a 0 that the evaluation came from inside the gate
        // (And). The single entry also confirms a single evaluation.
        second->watch = gate;
        LogicStep();
        EXPECT_EQ(gate->value, 1u);
        EXPECT_EQ(first->evaluations, 1);
        EXPECT_EQ(second->evaluations, 1) << "once a frame in any case";
        const uint32_t gateValueSeen = type == kSensorLogOr ? 1u : 0u;
        EXPECT_EQ(second->watchValues, std::vector<uint32_t>{gateValueSeen});
    }
}

TEST_F(LogicGatesTest, ASwitchHoldsItsStateFromFrameToFrame) {
    CountingSensor* reset = Source(1, 0);
    CountingSensor* set = Source(2, 0);
    auto* latch = static_cast<CSeLogSwitch*>(Add(Record(kSensorLogSwitch, 10, {1, 2})));
    struct Step {
        uint32_t reset, set, expected;
    };
    // Both inputs high hold whatever was there: 1 in the fourth step, 0 in the eighth. Input 1
    // alone clears, input 2 alone sets, and both low keep the state.
    const Step steps[] = {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0},
                          {1, 1, 0}, {0, 1, 1}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        reset->signal = steps[i].reset;
        set->signal = steps[i].set;
        LogicStep();
        EXPECT_EQ(latch->value, steps[i].expected) << "step " << i;
    }

    // Input 1's sensor is deleted: the link stays, low, and input 2 still sets.
    reset->signal = 1;
    set->signal = 0;
    LogicStep();
    ASSERT_EQ(latch->value, 0u);
    Delete(reset);
    // UnlinkInput takes a sensor's id, not an input's index. It sets the id in the matching link
    // to 0 and keeps the link, so input 1 reads low from now on.
    latch->UnlinkInput(1);
    EXPECT_NE(latch->links[0], nullptr);
    EXPECT_EQ(latch->GetInputId(0), 0);
    EXPECT_EQ(latch->GetInputId(1), 2);
    set->signal = 1;
    LogicStep();
    EXPECT_EQ(latch->value, 1u);

    // A checkpoint keeps the latch.
    latch->SaveCheckpoint();
    set->signal = 0;
    Source(7, 1);
    // Sensor 7 is high and takes the place of the empty link at input 1, which clears the latch
    // after the checkpoint was taken.
    latch->LinkInput(0, Find(7));
    LogicStep();
    EXPECT_EQ(latch->value, 0u);
    latch->RestoreCheckpoint();
    EXPECT_EQ(latch->state, 1u);
}

TEST_F(LogicGatesTest, AChangeDetectorRemembersItsInputInEveryMode) {
    CountingSensor* input = Source(1, 1);
    auto* detector = static_cast<CSeLogChangeDetector*>(Add(Record(kSensorLogChangeDetector, 10, {1})));
    detector->mode = 9;  // never pulses, yet remembers
    LogicStep();
    EXPECT_EQ(detector->value, 0u);
    // The input is stored as previous whatever the mode does with it, so after a change of mode
    // the next step compares with the latest input.
    EXPECT_EQ(detector->previous, 1u);
    detector->SetMode(kFlankDown);
    input->signal = 0;
    LogicStep();
    EXPECT_EQ(detector->value, 1u) << "a fall from the input seen under the other mode";
    LogicStep();
    EXPECT_EQ(detector->value, 0u) << "one logic step long";

    // Forced high by a script, it still follows its input.
    input->signal = 1;
    // The override decides the output alone; the rise of the input in this step still goes into
    // previous, or the fall after it would be lost.
    detector->override = kOutputForcedHigh;
    LogicStep();
    EXPECT_EQ(detector->value, 1u);
    detector->override = kOutputNormal;
    input->signal = 0;
    LogicStep();
    EXPECT_EQ(detector->value, 1u) << "the fall under the override is still seen";

    // A link record whose sensor was deleted reads low and counts as a fall;
    // no link at all answers 0 and forgets nothing.
    input->signal = 1;
    LogicStep();
    // The link with id 0 reads low after a high, which is a fall in this mode. The null link
    // further down is different: the step answers 0 and leaves previous at 1, so removing the link
    // makes no pulse.
    detector->UnlinkInput(1);
    LogicStep();
    EXPECT_EQ(detector->value, 1u);
    detector->LinkInput(0, Find(1));
    LogicStep();  // rises again: previous 1
    detector->LinkInput(0, nullptr);
    EXPECT_EQ(detector->links[0], nullptr);
    for (int i = 0; i < 3; ++i) {
        LogicStep();
        EXPECT_EQ(detector->value, 0u);
    }
    EXPECT_EQ(detector->previous, 1u);
}

TEST_F(LogicGatesTest, AChangeDetectorReturnedToACheckpointGivesNoNewPulse) {
    CountingSensor* input = Source(1, 1);
    auto* detector = static_cast<CSeLogChangeDetector*>(Add(Record(kSensorLogChangeDetector, 10, {1})));
    LogicStep();
    ASSERT_EQ(detector->value, 1u);
    // This step ends the pulse and leaves previous at 1 for the checkpoint. Were previous not
    // restored but reset to 0, an input that stayed high would look like a new rise.
    LogicStep();
    Snapshot().SaveCheckpoint();
    LogicStep();
    Snapshot().RestoreCheckpoint();
    LogicStep();
    EXPECT_EQ(detector->value, 0u) << "high at and after the checkpoint";

    // Low at the checkpoint, high after it: the restore brings the rise back.
    input->signal = 0;
    LogicStep();
    // Now previous is 0 in the snapshot. The rise after it pulses twice, once here and again after
    // the restore, since the input is still high.
    Snapshot().SaveCheckpoint();
    input->signal = 1;
    LogicStep();
    ASSERT_EQ(detector->value, 1u);
    LogicStep();
    Snapshot().RestoreCheckpoint();
    LogicStep();
    EXPECT_EQ(detector->value, 1u);
}

TEST_F(LogicGatesTest, LinkingOneAndTwoInputGates) {
    Source(1, 0);
    Source(2, 0);
    Source(3, 0);
    auto* gate = static_cast<CSeLogGate*>(Add(Record(kSensorLogAnd, 10, {1, 2})));
    auto* single = static_cast<CSeLogGate*>(Add(Record(kSensorLogNot, 11, {})));
    EXPECT_EQ(single->links[0], nullptr) << "id 0 makes no link";

    gate->LinkInput(1, Find(3));
    EXPECT_EQ(gate->GetInputId(0), 1);
    EXPECT_EQ(gate->GetInputId(1), 3);
    gate->LinkInput(0, nullptr);
    EXPECT_EQ(gate->links[0], nullptr);
    EXPECT_EQ(gate->GetInputId(0), 0);
    EXPECT_EQ(gate->GetInputId(1), 3);
    // Indices outside 0 and 1 are ignored. GetInputId tells the cases apart: 0 for an unlinked
    // input, -1 for an input the gate does not have.
    gate->LinkInput(2, Find(1));  // no such input
    gate->LinkInput(-1, Find(1));
    EXPECT_EQ(gate->GetInputId(0), 0);
    EXPECT_EQ(gate->GetInputId(2), -1);

    // The two-input rebuild drops a link record left with id 0.
    gate->LinkInput(0, Find(2));
    // Leaves input 0 with a link whose id is 0. Linking the other input rebuilds both, and id 0
    // makes no link, so the empty one disappears.
    gate->UnlinkInput(2);
    ASSERT_NE(gate->links[0], nullptr);
    gate->LinkInput(1, Find(1));
    EXPECT_EQ(gate->links[0], nullptr);
    EXPECT_EQ(gate->GetInputId(1), 1);

    single->LinkInput(1, Find(1));
    EXPECT_EQ(single->links[0], nullptr);
    single->LinkInput(0, Find(2));
    EXPECT_EQ(single->GetInputId(0), 2);
    EXPECT_EQ(single->GetInputId(1), -1);

    int32_t input = -1;
    // Answers 1 and gives the index of the input linked to that sensor. Sensor 3 was replaced at
    // input 1 and is not found, a null index pointer is accepted, and a null sensor does not match
    // the unlinked input 0.
    EXPECT_EQ(gate->FindInput(Find(1), &input), 1u);
    EXPECT_EQ(input, 1);
    EXPECT_EQ(gate->FindInput(Find(3), &input), 0u);
    EXPECT_EQ(single->FindInput(Find(2), nullptr), 1u);
    EXPECT_EQ(gate->FindInput(nullptr, &input), 0u);
}

TEST_F(LogicGatesTest, SettingsCopyOnlyToTheSameType) {
    Source(1, 0);
    Source(2, 0);
    // Inputs in the order 2, 1, so a copy that swapped or sorted them would show.
    auto* from = static_cast<CSeLogSwitch*>(Add(Record(kSensorLogSwitch, 10, {2, 1}, 1)));
    auto* to = static_cast<CSeLogSwitch*>(Add(Record(kSensorLogSwitch, 11, {})));
    auto* other = static_cast<CSeLogGate*>(Add(Record(kSensorLogAnd, 12, {})));
    from->CopySettingsTo(*to);
    EXPECT_EQ(to->GetInitialState(), 1u);
    EXPECT_EQ(to->state, 0u) << "the running state is not a setting";
    EXPECT_EQ(to->GetInputId(0), 2);
    EXPECT_EQ(to->GetInputId(1), 1);
    // A Switch copies nothing to an And, not even the inputs that both types have.
    from->CopySettingsTo(*other);
    EXPECT_EQ(other->GetInputId(0), 0);

    auto* up = static_cast<CSeLogChangeDetector*>(Add(Record(kSensorLogChangeDetector, 13, {1}, kFlankBoth)));
    auto* down = static_cast<CSeLogChangeDetector*>(Add(Record(kSensorLogChangeDetector, 14, {}, kFlankDown)));
    up->CopySettingsTo(*down);
    EXPECT_EQ(down->GetMode(), uint32_t(kFlankBoth));
    EXPECT_EQ(down->GetInputId(0), 1);

    // Unlinked inputs are copied as unlinked.
    auto* empty = static_cast<CSeLogGate*>(Add(Record(kSensorLogAnd, 15, {})));
    auto* linked = static_cast<CSeLogGate*>(Add(Record(kSensorLogAnd, 16, {1, 2})));
    empty->CopySettingsTo(*linked);
    EXPECT_EQ(linked->links[0], nullptr);
    EXPECT_EQ(linked->links[1], nullptr);
}

TEST_F(LogicGatesTest, IconsShowInTheEditorOnly) {
    CSensor* inPlay = Add(Record(kSensorLogOr, 1, {}));
    // In play no icon is made and nothing can be hit, yet the half sizes are still answered as 15.
    EXPECT_EQ(static_cast<CSeLogGate*>(inPlay)->icon, nullptr);
    EXPECT_EQ(inPlay->HitTest({0.0f, 0.0f, 0.0f}), 0u);
    EXPECT_EQ(inPlay->GetHalfWidth(), 15.0f);
    EXPECT_EQ(inPlay->GetHalfHeight(), 15.0f);

    PretendEditor();
    auto* latch = static_cast<CSeLogSwitch*>(Add(Record(kSensorLogSwitch, 2, {}, 0)));
    ASSERT_NE(latch->icon, nullptr);
    EXPECT_STREQ(latch->icon->info.texture, "textures\\editor\\switchOff.tga");
    latch->SetInitialState(1);
    EXPECT_STREQ(latch->icon->info.texture, "textures\\editor\\switchOn.tga");
    EXPECT_EQ(latch->state, 0u) << "play starts from the record";
    EXPECT_EQ(latch->HitTest({10.0f, 10.0f, 0.0f}), 1u);
    latch->position = {200.0f, 0.0f, 0.0f};
    // Brings the icon to the new position. With a half width of 15, x = 10 is now 190 away and
    // misses, while 210 is 10 away and hits.
    latch->UpdateEditorVisual();
    EXPECT_EQ(latch->HitTest({10.0f, 10.0f, 0.0f}), 0u);
    EXPECT_EQ(latch->HitTest({210.0f, 10.0f, 0.0f}), 1u);
    latch->SetVisible(0);
    EXPECT_EQ(latch->HitTest({210.0f, 10.0f, 0.0f}), 0u);
    latch->SetVisible(1);
    EXPECT_EQ(latch->icon->object->visible, 1u);
    EXPECT_EQ(latch->HitTest({210.0f, 10.0f, 0.0f}), 1u);

    auto* detector = static_cast<CSeLogChangeDetector*>(Add(Record(kSensorLogChangeDetector, 3, {}, kFlankDown)));
    EXPECT_STREQ(detector->icon->info.texture, "textures\\editor\\changeDetectorDown.tga");
    detector->SetMode(kFlankBoth);
    EXPECT_STREQ(detector->icon->info.texture, "textures\\editor\\changeDetectorBoth.tga");
}

TEST_F(LogicGatesTest, LinksAreDrawnForEachInput) {
    CShapeBatch shapes(0);
    Source(1, 0)->position = {0.0f, 100.0f, 0.0f};
    Source(2, 0)->position = {100.0f, 0.0f, 0.0f};
    // Each line starts at the input's sensor; the two positions on different axes tell the lines
    // apart.
    Add(Record(kSensorLogAnd, 3, {1, 2}))->DrawLinks();
    ASSERT_EQ(shapes.GetCount(), 2);
    EXPECT_EQ(shapes.GetRecord(0).point1.y, 100.0f);
    EXPECT_EQ(shapes.GetRecord(1).point1.x, 100.0f);
    EXPECT_NE(shapes.GetRecord(0).colour1[2], shapes.GetRecord(1).colour1[2]) << "input 1 and 2 in their colours";
    Add(Record(kSensorLogNot, 4, {2}))->DrawLinks();
    EXPECT_EQ(shapes.GetCount(), 3);
}

// Every gate kind's record, with linked and unlinked inputs, is written back
// as it was read.
TEST_F(LogicGatesTest, RecordsRoundTripByteForByte) {
    std::vector<SensorRecord> records;
    for (uint32_t type : {kSensorLogAnd, kSensorLogOr, kSensorLogNot, kSensorLogSwitch, kSensorLogChangeDetector,
                          kSensorLogDelay, kSensorLogExtender}) {
        for (uint32_t variant = 0; variant < 2; ++variant) {
            SensorRecord record = NewSensorRecord(type, type * 10 + variant, 12.5f, -3.0f);
            record.name = variant ? "named gate" : record.name;
            // The records name sensors 7 and 8 without creating them. Each variant links a
            // different input, so a lost id or a swap of the two inputs shows up in the bytes.
            record.inputIds[0] = variant ? 0 : 7;
            record.inputIds[1] = variant ? 8 : 0;
            record.initialState = variant;
            record.mode = variant ? kFlankBoth : kFlankDown;
            record.duration = variant ? 0 : 125;
            records.push_back(record);
        }
    }
    for (const SensorRecord& record : records) {
        SCOPED_TRACE(record.type);
        // The first bytes come from the plain record, the second from a sensor built out of what
        // was read back, so a field lost in reading, in construction or in Write makes them
        // differ.
        ByteWriter original;
        WriteSensorRecord(original, record, nullptr);
        ByteReader reader(original.GetBytes());
        SensorRecord read;
        ASSERT_TRUE(ReadSensorRecord(reader, kLevelFileVersion, nullptr, read));
        std::unique_ptr<CSensor> sensor(CreateSensorFromRecord(read));
        ASSERT_NE(sensor, nullptr);
        ByteWriter again;
        sensor->Write(again, nullptr);
        EXPECT_EQ(again.GetBytes(), original.GetBytes());
    }
}

}  // namespace
