#pragma once
// A level whose logic holds gates made from their records, as the level
// reader makes them, and input sensors whose signal the test sets.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "elements/sensor.h"
#include "files/sensor_record.h"
#include "game/level_snapshot.h"
#include "tests/game/level_fixture.h"

// An input sensor: answers its signal and counts its evaluations; when it
// watches a gate it notes the gate's value at each of its evaluations.
class CountingSensor : public TestSensor {
public:
    CountingSensor(int32_t id, uint32_t initial) : TestSensor(id, kSensorScriptSignal), signal(initial) {}
    uint32_t Evaluate(uint32_t tick) override {
        ++evaluations;
        ticks.push_back(tick);
        if (watch)
            watchValues.push_back(watch->value);
        return signal;
    }
    uint32_t signal;
    int32_t evaluations = 0;
    std::vector<uint32_t> ticks;
    const CSensor* watch = nullptr;
    std::vector<uint32_t> watchValues;
};

// The states an input of a table case takes.
enum Input { kUnlinked, kLow, kHigh, kMissing };

class GateTest : public LevelTest {
protected:
    static constexpr uint32_t kLowSource = 91;
    static constexpr uint32_t kHighSource = 92;

    void SetUp() override {
        LevelTest::SetUp();
        Reset();
    }

    // A fresh level with a low and a high source sensor.
    void Reset() {
        TestLevelstate& level = MakeState();
        level.levelSnapshot = new CLevelSnapshot(&level);
        Source(kLowSource, 0);
        Source(kHighSource, 1);
    }
    static uint32_t InputId(Input input) {
        switch (input) {
        case kLow: return kLowSource;
        case kHigh: return kHighSource;
        case kMissing: return 99;
        default: return 0;
        }
    }

    CLevelSnapshot& Snapshot() { return *state->levelSnapshot; }
    CountingSensor* Source(int32_t id, uint32_t signal) {
        auto* sensor = new CountingSensor(id, signal);
        Snapshot().AddSensor(sensor);
        return sensor;
    }
    // The record of a new sensor of the editor, with the inputs and the
    // setting (initial state, mode, delay or duration as the kind reads it).
    static SensorRecord Record(uint32_t type, uint32_t id, std::initializer_list<uint32_t> inputs,
                               uint32_t setting = 0) {
        SensorRecord record = NewSensorRecord(type, id, 0.0f, 0.0f);
        int32_t i = 0;
        for (uint32_t input : inputs)
            record.inputIds[i++] = input;
        record.initialState = setting;
        record.mode = setting;
        return record;
    }
    // Made by the game's factory and appended to the level's sensors.
    CSensor* Add(const SensorRecord& record) {
        CSensor* sensor = CreateSensorFromRecord(record);
        if (sensor)
            Snapshot().AddSensor(sensor);
        return sensor;
    }
    CSensor* Find(int32_t id) { return Snapshot().FindSensor(id); }
    // As the editor deletes a sensor: out of the list, then gone.
    void Delete(CSensor* sensor) {
        NX_CPtrArray& sensors = Snapshot().sensors;
        for (int32_t i = 0; i < sensors.GetCount(); ++i)
            if (sensors.GetAt(i) == sensor)
                sensors.RemoveAt(i);
        delete sensor;
    }
    void LogicStep() { Snapshot().UpdateLogic(); }
};
