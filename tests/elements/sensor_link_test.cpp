/*
 * Checks how a link turns the signal of a sensor, found by its id in the level's snapshot list,
 * into a low or high answer. IsInputLow gives 1 for an unlinked, missing or low sensor and the
 * link's own value, 0 or 7 here, for a high one. The sensor stores its signal once evaluated, so a
 * test that changes the signal after a read must call ResetSignal before the change shows.
 */
#include <gtest/gtest.h>

#include "elements/sensor_link.h"
#include "game/level_snapshot.h"
#include "tests/game/level_fixture.h"

namespace {

// A sensor whose signal the test sets.
class SignalSensor : public TestSensor {
public:
    explicit SignalSensor(int32_t id) : TestSensor(id) {}
    uint32_t Evaluate(uint32_t) override {
        // The count tells a stored answer from a fresh evaluation.
        ++evaluations;
        return signal;
    }
    uint32_t signal = 0;
    int32_t evaluations = 0;
};

}  // namespace

class SensorLinkTest : public LevelTest {
protected:
    // The snapshot must exist before AddSensor, which goes through state->levelSnapshot.
    void SetUp() override {
        LevelTest::SetUp();
        TestLevelstate& level = MakeState();
        level.levelSnapshot = new CLevelSnapshot(&level);
    }
    SignalSensor* AddSensor(int32_t id) {
        auto* sensor = new SignalSensor(id);
        state->levelSnapshot->AddSensor(sensor);
        return sensor;
    }
};

TEST_F(SensorLinkTest, UnlinkedOrMissingIsLow) {
    CSensorLink none(0, 0);
    EXPECT_EQ(none.IsInputLow(1), 1u);
    CSensorLink negative(0, -3);
    EXPECT_EQ(negative.IsInputLow(1), 1u);
    CSensorLink missing(0, 4);
    EXPECT_EQ(missing.IsInputLow(1), 1u);
    SignalSensor* late = AddSensor(4);
    late->signal = 1;
    EXPECT_EQ(missing.IsInputLow(1), 0u) << "a link keeps looking its sensor up";
}

TEST_F(SensorLinkTest, HighSensorAnswersTheValueWhileHigh) {
    SignalSensor* sensor = AddSensor(2);
    CSensorLink link(0, 2);
    EXPECT_EQ(link.IsInputLow(1), 1u);
    // The read above stored a low answer; without this reset the new signal would go unnoticed.
    sensor->ResetSignal();
    sensor->signal = 1;
    EXPECT_EQ(link.IsInputLow(1), 0u);
    EXPECT_EQ(link.IsInputLow(0), 0u);
    EXPECT_EQ(sensor->evaluations, 2) << "one evaluation per reset, however often it is read";

    // The first constructor argument is the answer given while the sensor is high, so 7 comes back
    // instead of 0.
    CSensorLink custom(7, 2);
    EXPECT_EQ(custom.IsInputLow(1), 7u);
}

TEST_F(SensorLinkTest, DeletedSensorIsLowUntilTheIdIsSetAgain) {
    SignalSensor* sensor = AddSensor(3);
    sensor->signal = 1;
    CSensorLink link(0, 3);
    ASSERT_EQ(link.IsInputLow(1), 0u);

    NX_CPtrArray& sensors = state->levelSnapshot->sensors;
    // The sensor leaves the list before it is deleted, so the list holds no dangling pointer.
    sensors.RemoveAt(0);
    delete sensor;
    EXPECT_EQ(link.IsInputLow(1), 1u) << "the deleted sensor is never read";

    SignalSensor* replacement = AddSensor(5);
    replacement->signal = 1;
    EXPECT_EQ(link.IsInputLow(1), 1u);
    link.SetId(5);
    EXPECT_EQ(link.IsInputLow(1), 0u);
}

TEST_F(SensorLinkTest, TargetsAreSetBySensorOrCleared) {
    SignalSensor* sensor = AddSensor(6);
    sensor->signal = 1;
    CSensorLink link(0, 0);
    link.SetTarget(sensor);
    EXPECT_EQ(link.GetId(), 6);
    EXPECT_EQ(link.IsInputLow(1), 0u);
    link.SetTarget(nullptr);
    EXPECT_EQ(link.GetId(), 0);
    EXPECT_EQ(link.IsInputLow(1), 1u);
}

TEST_F(SensorLinkTest, OverridesHoldTheSignal) {
    SignalSensor* sensor = AddSensor(8);
    sensor->override = 2;
    // Override 2 gives 1 although the signal is 0; override 1 below gives 0 although the signal is
    // 1.
    EXPECT_EQ(sensor->GetSignal(1), 1u);
    EXPECT_EQ(sensor->evaluations, 1) << "the class rule still runs";
    sensor->ResetSignal();
    sensor->override = 1;
    sensor->signal = 1;
    EXPECT_EQ(sensor->GetSignal(1), 0u);
    sensor->ResetSignal();
    sensor->override = 0;
    sensor->signal = 0;
    sensor->trigger = 1;
    EXPECT_EQ(sensor->GetSignal(1), 1u);
    sensor->ResetSignal();
    EXPECT_EQ(sensor->GetSignal(1), 0u) << "a trigger holds for one evaluation";
}
