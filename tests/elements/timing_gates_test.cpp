// Delay and Extender: their output over the frames of the level's logic step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "elements/timing_gates.h"
#include "tests/elements/gate_fixture.h"

namespace {

// Builds gates from sensor records, links them to a counting source and plays them frame by frame.
// Ids are chosen by each test, and an input of 0 leaves the gate unlinked. Expected edges are
// frame numbers counted from the start of a Run call, not from the gate's own clock, so steps made
// before Run shift them.
class TimingGatesTest : public GateTest {
protected:
    // The gate's output on each of the frames, the input's signal on frame f
    // given by input(f).
    std::string Run(CSensor& gate, CountingSensor& source, int32_t frames,
                    const std::function<uint32_t(int32_t)>& input) {
        std::string outputs;
        for (int32_t f = 0; f < frames; ++f) {
            // The signal is set before the step, so the gate answers to frame f's input in frame f
            // and character f of the result belongs to that frame.
            source.signal = input(f);
            LogicStep();
            outputs += gate.value ? '1' : '0';
        }
        return outputs;
    }
    // Frames at which the output changed.
    static std::vector<int32_t> Edges(const std::string& outputs, char start = '0') {
        // The start level stands for the frame before the first, so a gate that begins high needs
        // '1' or frame 0 would count as an edge. "0110" gives {1, 3}.
        std::vector<int32_t> edges;
        char last = start;
        for (size_t f = 0; f < outputs.size(); ++f) {
            if (outputs[f] != last)
                edges.push_back(int32_t(f));
            last = outputs[f];
        }
        return edges;
    }
    CSeLogDelay* Delay(int32_t id, int32_t input, uint32_t delay, uint32_t initial = 0) {
        // The delay travels in the record's duration field. The cast below relies on Add building
        // the class that matches the record's kind.
        SensorRecord record = Record(kSensorLogDelay, uint32_t(id), {uint32_t(input)}, initial);
        record.duration = delay;
        return static_cast<CSeLogDelay*>(Add(record));
    }
    CSeLogExtender* Extender(int32_t id, int32_t input, uint32_t duration) {
        SensorRecord record = Record(kSensorLogExtender, uint32_t(id), {uint32_t(input)});
        record.duration = duration;
        return static_cast<CSeLogExtender*>(Add(record));
    }
};

TEST_F(TimingGatesTest, ADelayReplaysEveryChangeOfItsInputLater) {
    struct Case {
        const char* what;
        uint32_t delay;
        std::function<uint32_t(int32_t)> input;
        std::vector<int32_t> edges;
    };
    // Each change comes out exactly one delay later: with delay 60 a rise at 0 and a fall at 10
    // give 60 and 70. In the last case the input changes at frames 1 to 6, so delay 2 gives 3 to
    // 8.
    const Case cases[] = {
        {"rise at 0, fall at 10", 60, [](int32_t f) { return f < 10 ? 1u : 0u; }, {60, 70}},
        {"pulses shorter than the delay", 60, [](int32_t f) { return f == 5 || (f >= 20 && f < 23) ? 1u : 0u; },
         {65, 66, 80, 83}},
        {"no delay: the input at once", 0, [](int32_t f) { return f >= 3 && f < 6 ? 1u : 0u; }, {3, 6}},
        {"changes every frame", 2, [](int32_t f) { return f < 6 ? uint32_t(f % 2) : 0u; }, {3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CountingSensor* source = Source(1, 0);
        CSeLogDelay* delay = Delay(2, 1, c.delay);
        EXPECT_EQ(Edges(Run(*delay, *source, 150, c.input)), c.edges);
        // The last edge falls well inside the 150 frames, so nothing may be left waiting.
        EXPECT_TRUE(delay->dueTicks.empty());
    }
}

TEST_F(TimingGatesTest, ADelayStartingHighFallsAfterTheDelayOnALowInput) {
    CountingSensor* source = Source(1, 0);
    CSeLogDelay* delay = Delay(2, 1, 30, 1);
    // The initial state sets the remembered input as well as the output. That makes the first low
    // input a change, recorded at tick 0 and due at tick 30.
    EXPECT_EQ(delay->output, 1u);
    EXPECT_EQ(delay->lastInput, 1u);
    EXPECT_EQ(Edges(Run(*delay, *source, 60, [](int32_t) { return 0u; }), '1'), std::vector<int32_t>{30});
}

TEST_F(TimingGatesTest, AnUnlinkedDelayStillPlaysOutItsPendingChanges) {
    CountingSensor* source = Source(1, 1);
    CSeLogDelay* delay = Delay(2, 1, 20);
    // This step uses tick 0, so the rise is due at tick 20. Run then starts at tick 1, which puts
    // the edge at its frame 19.
    LogicStep();  // the rise is recorded
    delay->LinkInput(0, nullptr);
    EXPECT_EQ(Edges(Run(*delay, *source, 40, [](int32_t) { return 0u; })), std::vector<int32_t>{19});
    EXPECT_EQ(delay->lastInput, 1u) << "no link, no change recorded";
}

// A script's "get" before the first logic step records a change but moves no clock.
TEST_F(TimingGatesTest, OnlyTheLogicStepAdvancesTheClock) {
    Source(1, 1);
    CSeLogDelay* delay = Delay(2, 1, 5);
    NX_CPtrArray arguments(1);
    // The read samples the high input at clock 0 and queues the rise for tick 5, while the answer
    // is still the old low output.
    EXPECT_EQ(delay->Execute("get", arguments), "false");
    EXPECT_EQ(delay->clock, 0);
    ASSERT_EQ(delay->dueTicks, std::vector<int32_t>{5});
    LogicStep();
    EXPECT_EQ(delay->clock, 1);
}

TEST_F(TimingGatesTest, ACheckpointReplaysTheDueChangesAgainstTheRestoredClock) {
    CountingSensor* source = Source(1, 1);
    CSeLogDelay* delay = Delay(2, 1, 60);
    // These steps use ticks 0 to 30 and leave the clock at 31, with the rise of tick 0 still due
    // at 60.
    for (int32_t f = 0; f < 31; ++f)
        LogicStep();
    Snapshot().SaveCheckpoint();
    EXPECT_EQ(delay->savedClock, 31);
    EXPECT_EQ(delay->savedDueTicks, std::vector<int32_t>{60});
    source->signal = 0;
    // The fall at tick 31 is due at 91, so by tick 99 both changes have played and the live list
    // no longer matches the saved one.
    for (int32_t f = 31; f < 100; ++f)
        LogicStep();
    ASSERT_EQ(delay->output, 0u) << "rose at 60, fell at 91";
    Snapshot().RestoreCheckpoint();
    EXPECT_EQ(delay->clock, 31);
    EXPECT_EQ(delay->output, 0u);
    EXPECT_EQ(delay->lastInput, 1u);
    source->signal = 1;
    // The input equals the restored lastInput, so no new change is queued. The saved rise at tick
    // 60 comes 29 frames after the restored clock of 31.
    EXPECT_EQ(Edges(Run(*delay, *source, 40, [](int32_t) { return 1u; })), std::vector<int32_t>{29});
}

// Delays and durations stored unsigned: one that reads as negative is none;
// a due tick past the clock's range is never reached, without overflow.
TEST_F(TimingGatesTest, TickCountsFromAFileAreBoundedAndTheClockNeverOverflows) {
    CountingSensor* source = Source(1, 1);
    // Read as signed, 0xFFFFFFFF is -1 and 0x80000000 is the lowest value, so both become 0.
    // 0x7FFFFFFF is the largest positive value and stays.
    CSeLogDelay* negative = Delay(2, 1, 0xFFFFFFFFu);
    CSeLogExtender* stretched = Extender(3, 1, 0x80000000u);
    CSeLogDelay* far = Delay(4, 1, 0x7FFFFFFFu);
    EXPECT_EQ(negative->delay, 0);
    EXPECT_EQ(stretched->duration, 0);
    LogicStep();
    EXPECT_EQ(negative->value, 1u) << "delay 0 follows at once";
    EXPECT_EQ(stretched->value, 0u) << "duration 0 is never high";
    EXPECT_EQ(far->dueTicks, std::vector<int32_t>{std::numeric_limits<int32_t>::max()});

    // The fall, due past the clock's range, is held at its end with the rise.
    far->clock = std::numeric_limits<int32_t>::max() - 2;
    // Two steps bring the clock to its maximum, where it stays. The fall's due tick is capped to
    // that same maximum, so rise and fall come due together and must play in order to end low.
    source->signal = 0;
    for (int32_t f = 0; f < 5; ++f)
        LogicStep();
    EXPECT_EQ(far->clock, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(far->dueTicks.empty());
    EXPECT_EQ(far->output, 0u);
}

// One entry per change that is not yet due, in storage that a steady circuit reuses.
TEST_F(TimingGatesTest, TheDueListHoldsOnlyPendingChangesAndKeepsItsStorage) {
    CountingSensor* source = Source(1, 0);
    CSeLogDelay* delay = Delay(2, 1, 10);
    size_t capacity = 0;
    for (int32_t f = 0; f < 400; ++f) {
        // The input flips every 3 frames. At frame 12 the changes of 3, 6, 9 and 12 are pending,
        // and the first leaves at 13, so a delay of 10 never holds more than four.
        source->signal = uint32_t(f / 3 % 2);
        LogicStep();
        EXPECT_LE(delay->dueTicks.size(), 4u) << f;
        // By frame 100 the list has long reached its full length, so growth in the 300 frames
        // after it would mean storage is not being reused.
        if (f == 100)
            capacity = delay->dueTicks.capacity();
    }
    EXPECT_EQ(delay->dueTicks.capacity(), capacity);
}

TEST_F(TimingGatesTest, AnExtenderStretchesItsInput) {
    struct Case {
        const char* what;
        uint32_t duration;
        std::function<uint32_t(int32_t)> input;
        int32_t highFrames;
        std::vector<int32_t> edges;
    };
    // The output is high while the input is, then for the duration after it. A pulse at 4 with 60
    // covers frames 4 to 64, which is 61 frames. A second pulse at 8 starts the count of 10 again,
    // so the output falls at 19 instead of 11. With duration 0 even a high input gives nothing.
    const Case cases[] = {
        {"a one-frame pulse", 60, [](int32_t f) { return f == 4 ? 1u : 0u; }, 61, {4, 65}},
        {"a held input", 60, [](int32_t f) { return f >= 4 ? 1u : 0u; }, 96, {4}},
        {"a pulse within the stretch reloads", 10, [](int32_t f) { return f == 0 || f == 8 ? 1u : 0u; }, 19,
         {0, 19}},
        {"duration 0", 0, [](int32_t f) { return f % 2 ? 1u : 0u; }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CountingSensor* source = Source(1, 0);
        CSeLogExtender* extender = Extender(2, 1, c.duration);
        const std::string outputs = Run(*extender, *source, 100, c.input);
        EXPECT_EQ(int32_t(std::count(outputs.begin(), outputs.end(), '1')), c.highFrames);
        EXPECT_EQ(Edges(outputs), c.edges);
    }
}

TEST_F(TimingGatesTest, AnExtenderCountsDownOnlyOnTheLogicStepAndKeepsItsCountAtACheckpoint) {
    CountingSensor* source = Source(1, 1);
    CSeLogExtender* extender = Extender(2, 1, 10);
    LogicStep();
    EXPECT_EQ(extender->remaining, 10) << "reloaded while high";
    source->signal = 0;
    LogicStep();
    EXPECT_EQ(extender->remaining, 9);
    Snapshot().SaveCheckpoint();
    // Five low steps take the count from 9 to 4, away from the saved value, so the restore below
    // has something to undo.
    for (int32_t f = 0; f < 5; ++f)
        LogicStep();
    EXPECT_EQ(extender->remaining, 4);
    extender->ResetSignal();
    NX_CPtrArray arguments(1);
    EXPECT_EQ(extender->Execute("get", arguments), "true");
    EXPECT_EQ(extender->remaining, 4) << "a script's read does not count";
    Snapshot().RestoreCheckpoint();
    EXPECT_EQ(extender->remaining, 9);
}

TEST_F(TimingGatesTest, SettingsCopyToTheSameKind) {
    Source(1, 0);
    CSeLogDelay* from = Delay(2, 1, 45, 1);
    CSeLogDelay* to = Delay(3, 0, 60);
    from->CopySettingsTo(*to);
    EXPECT_EQ(to->delay, 45);
    EXPECT_EQ(to->initialState, 1u);
    EXPECT_EQ(to->GetInputId(0), 1);
    CSeLogExtender* extender = Extender(4, 0, 7);
    // A copy to another kind of gate must change nothing, neither the duration of 7 nor the
    // missing link.
    from->CopySettingsTo(*extender);
    EXPECT_EQ(extender->duration, 7);
    EXPECT_EQ(extender->GetInputId(0), 0);
    Extender(5, 1, 90)->CopySettingsTo(*extender);
    EXPECT_EQ(extender->duration, 90);
    EXPECT_EQ(extender->GetInputId(0), 1);
}

}  // namespace
