// The Player Detector, Timer, Spawn Tracker and Script Output in the level's logic.
#include "elements/detector_sensors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "elements/spawner.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "files/level_header.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/shape_batch.h"
#include "game/team.h"
#include "tests/elements/gate_fixture.h"

namespace {

// NaN makes each ordered comparison false, so a test that rejects with "greater than" lets it
// through, while infinity passes a plain "at least zero" test. The tables below use both to show
// that damaged sizes and angles are handled apart from merely wrong ones.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Builds small levels of sensors, units and spawners for the tests. Area, Timer and Spawner put
// one element into the level and hand back a raw pointer, so a test can change its fields before
// LogicStep evaluates the frame and then read the sensor's value. The players and teams behind the
// units belong to the fixture, not to the units that point at them.
class DetectorSensorsTest : public GateTest {
protected:
    // The units' players and teams are dropped first, then the base class takes down the level
    // itself.
    void TearDown() override {
        teams.clear();
        players.clear();
        GateTest::TearDown();
    }
    // The static cast relies on the record's kind: kSensorArea has to create a CSeArea. Sizes,
    // shape and team stay at the defaults of NewSensorRecord, and several tests below count on
    // these, such as a half height of 10 and a radius of 50.
    CSeArea* Area(uint32_t id, float x, float y) {
        SensorRecord record = NewSensorRecord(kSensorArea, id, x, y);
        return static_cast<CSeArea*>(Add(record));
    }
    // With the defaults the timer counts unconditionally. To make it depend on another sensor,
    // pass 0 for alwaysOn together with that sensor's id as input.
    CSeTime* Timer(uint32_t id, int32_t ticks, uint32_t loop, uint32_t alwaysOn = 1, uint32_t input = 0) {
        SensorRecord record = NewSensorRecord(kSensorTime, id, 0.0f, 0.0f);
        record.ticks = ticks;
        record.loop = loop;
        record.alwaysOn = alwaysOn;
        record.inputIds[0] = input;
        return static_cast<CSeTime*>(Add(record));
    }
    // A unit at the point, of a player on the team (0: no team), in the given state.
    CKeltoUnit& Unit(Vec3 at, uint32_t teamNumber = 0, uint32_t unitState = kUnitAlive) {
        auto* unit = new CKeltoUnit(state->NewUnitSlot(), at, 0, kDashStyleCharge, 1, "", 1);
        state->AddUnit(unit, 0);
        // Set after the unit has joined the level, so the state asked for is the one the detector
        // meets in the next step.
        unit->state = unitState;
        players.push_back(std::make_unique<CPlayer>(0, "player1"));
        unit->player = players.back().get();
        // For number 0 no team is made and the player keeps what its constructor gave it, which is
        // how the tables get a unit without a team.
        if (teamNumber != 0) {
            teams.push_back(std::make_unique<CTeam>(teamNumber, "team"));
            players.back()->team = teams.back().get();
        }
        return *unit;
    }
    // The timer's output on each of the frames of the level's logic.
    std::string Outputs(CSensor& timer, int32_t frames) {
        std::string outputs;
        for (int32_t f = 0; f < frames; ++f) {
            LogicStep();
            outputs += timer.value ? '1' : '0';
        }
        return outputs;
    }
    CEnSpawner* Spawner(uint32_t id) {
        auto* spawner = new TestSpawner(id);
        state->AddElement(spawner, 0);
        return spawner;
    }
    // The element leaves the level's list before it is freed, since a later step or lookup that
    // walks the list would otherwise reach freed memory.
    void DeleteElement(CEnemy* element) {
        for (int32_t i = 0; i < state->elements.GetCount(); ++i)
            if (state->elements.GetAt(i) == element)
                state->elements.RemoveAt(i);
        delete element;
    }

    // Units and players hold raw pointers to these objects. Holding them by unique_ptr keeps their
    // addresses fixed when the vectors grow.
    std::vector<std::unique_ptr<CPlayer>> players;
    std::vector<std::unique_ptr<CTeam>> teams;
};

}  // namespace

TEST_F(DetectorSensorsTest, TheAreaTestTakesItsEdgesAndHoldsNothingWhenDamaged) {
    // The area's centre is (100, 50). The corner (140, 60) is exactly 40 and 10 away, and the
    // slanted rim point is 30 and 40 away, with 30² + 40² = 50². Turned 90 degrees, 39 upwards
    // fits the half width of 40, but 11 sideways exceeds the half height of 10. The damaged rows
    // probe the centre itself, so a 0 there can come only from the bad value. A radius of -50
    // needs its own check, because squared it equals 50.
    const struct {
        const char* what;
        uint32_t shape;
        float halfWidth, halfHeight, radius, angle;
        Vec3 point;
        uint32_t inside;
    } cases[] = {
        {"on the rectangle's corner", kAreaRectangle, 40, 10, 50, 0, {140, 60, 0}, 1},
        {"just past its side", kAreaRectangle, 40, 10, 50, 0, {140.01f, 50, 0}, 0},
        {"turned 90 degrees, along its length", kAreaRectangle, 40, 10, 50, kPi / 2, {100, 89, 0}, 1},
        {"turned 90 degrees, past its width", kAreaRectangle, 40, 10, 50, kPi / 2, {111, 50, 0}, 0},
        {"on the circle's rim", kAreaCircle, 40, 10, 50, 0, {150, 50, 0}, 1},
        {"on the rim, slanted", kAreaCircle, 40, 10, 50, 0, {130, 90, 0}, 1},
        {"just past the rim", kAreaCircle, 40, 10, 50, 0, {150.01f, 50, 0}, 0},
        {"an unknown shape", 2, 40, 10, 50, 0, {100, 50, 0}, 0},
        {"a width that is not a number", kAreaRectangle, kNaN, 10, 50, 0, {100, 50, 0}, 0},
        {"an infinite height", kAreaRectangle, 40, kInfinity, 50, 0, {100, 50, 0}, 0},
        {"a negative width", kAreaRectangle, -40, 10, 50, 0, {100, 50, 0}, 0},
        {"an angle that is not a number", kAreaRectangle, 40, 10, 50, kNaN, {100, 50, 0}, 0},
        {"an infinite angle", kAreaRectangle, 40, 10, 50, kInfinity, {100, 50, 0}, 0},
        {"a negative radius", kAreaCircle, 40, 10, -50, 0, {100, 50, 0}, 0},
        {"an infinite radius", kAreaCircle, 40, 10, kInfinity, 0, {100, 50, 0}, 0},
    };
    CSeArea* area = Area(1, 100.0f, 50.0f);
    // One area serves all rows, so each row has to write all five fields; one left out would carry
    // over from the row before.
    for (const auto& c : cases) {
        area->shape = c.shape;
        area->halfWidth = c.halfWidth;
        area->halfHeight = c.halfHeight;
        area->radius = c.radius;
        area->angle = c.angle;
        EXPECT_EQ(area->HitTest(c.point), c.inside) << c.what;
    }
}

TEST_F(DetectorSensorsTest, ADetectorCountsOnlyLivingUnitsOfItsTeam) {
    // Team 0 on the detector accepts units of any team or none, while another number needs a
    // player whose team has that number. Dying and spawning units stay uncounted even inside the
    // area.
    const struct {
        const char* what;
        uint32_t team;
        uint32_t unitTeam;
        uint32_t unitState;
        bool unit;
        uint32_t high;
    } cases[] = {
        {"no units", 0, 0, kUnitAlive, false, 0},
        {"a living unit", 0, 0, kUnitAlive, true, 1},
        {"a dying unit", 0, 0, kUnitDying, true, 0},
        {"a spawning unit", 0, 0, kUnitSpawning, true, 0},
        {"team 3, a unit without a team", 3, 0, kUnitAlive, true, 0},
        {"team 3, a unit of team 2", 3, 2, kUnitAlive, true, 0},
        {"team 3, a unit of team 3", 3, 3, kUnitAlive, true, 1},
        {"team 0, a unit of team 2", 0, 2, kUnitAlive, true, 1},
    };
    for (const auto& c : cases) {
        // A fresh level for each row, or units left from earlier rows would still stand in the
        // area.
        Reset();
        CSeArea* area = Area(1, 0.0f, 0.0f);
        area->team = c.team;
        if (c.unit)
            Unit(Vec3{10.0f, 5.0f, 0.0f}, c.unitTeam, c.unitState);
        Unit(Vec3{500.0f, 0.0f, 0.0f});  // a living unit outside never counts
        LogicStep();
        EXPECT_EQ(area->value, c.high) << c.what;
    }
}

TEST_F(DetectorSensorsTest, TheAreaToolKeepsItsSizesAtLeastFiveAndItsAngleWithinATurn) {
    CSeArea* area = Area(1, 0.0f, 0.0f);
    // The second argument tells whether the other size follows by the stored ratio. With 0, the
    // width stops at 5 and the height keeps its 10.
    area->ResizeWidth(-100.0f, 0);
    EXPECT_EQ(area->halfWidth, 5.0f);
    EXPECT_EQ(area->halfHeight, 10.0f) << "no ratio asked for";
    // 5 + 95 = 100, and the height follows as 100 × 0.2 = 20.
    area->ResizeWidth(95.0f, 1);
    EXPECT_EQ(area->halfWidth, 100.0f);
    EXPECT_FLOAT_EQ(area->halfHeight, 20.0f) << "the stored ratio 0.2";
    // 20 - 100 is raised to 5 first, and the width is then derived from the raised height: 5 / 0.2
    // = 25.
    area->ResizeHeight(-100.0f, 1);
    EXPECT_EQ(area->halfHeight, 5.0f);
    EXPECT_FLOAT_EQ(area->halfWidth, 25.0f);
    // A delta that is not a number leaves the size as it was; it neither spreads nor falls back to
    // a default.
    area->ResizeHeight(kNaN, 0);
    EXPECT_EQ(area->halfHeight, 5.0f);
    area->ResizeRadius(-60.0f);
    EXPECT_EQ(area->radius, 5.0f);
    area->halfWidth = 40.0f;
    area->halfHeight = 10.0f;
    // Sizes written straight into the fields don't touch the ratio until this call takes it anew:
    // 10 / 40 = 0.25.
    area->StoreAspectRatio();
    EXPECT_EQ(area->aspectRatio, 0.25f);

    // A quarter turn back from 0 wraps to three quarters, and 3 + 7 = 10 loses one full turn,
    // leaving about 3.717. Deltas that are not finite keep the old angle.
    const struct {
        float from, delta, to;
    } turns[] = {
        {0.0f, -kPi / 2, 3 * kPi / 2}, {3.0f, 7.0f, 10.0f - 2 * kPi}, {1.0f, kNaN, 1.0f}, {1.0f, kInfinity, 1.0f}};
    for (const auto& turn : turns) {
        area->angle = turn.from;
        area->Rotate(turn.delta);
        EXPECT_NEAR(area->angle, turn.to, 1e-5f) << turn.from << " + " << turn.delta;
        EXPECT_GE(area->angle, 0.0f);
        // The range is half open: a full turn has to be stored as 0.
        EXPECT_LT(area->angle, 2 * kPi);
    }

    // The selection box: a rectangle turned 90 degrees swaps its extents.
    area->angle = 0.0f;
    EXPECT_FLOAT_EQ(area->GetHalfWidth(), 40.0f);
    EXPECT_FLOAT_EQ(area->GetHalfHeight(), 10.0f);
    area->angle = kPi / 2;
    // Compared with a tolerance, because the float cosine of kPi / 2 is not exactly 0 and leaves a
    // trace of the other extent.
    EXPECT_NEAR(area->GetHalfWidth(), 10.0f, 1e-4f);
    EXPECT_NEAR(area->GetHalfHeight(), 40.0f, 1e-4f);
    area->shape = kAreaCircle;
    // The circle's box is its radius, 5 since the ResizeRadius above; the angle, still a quarter
    // turn, plays no part.
    EXPECT_EQ(area->GetHalfWidth(), 5.0f);
    EXPECT_EQ(area->GetHalfHeight(), 5.0f);
}

TEST_F(DetectorSensorsTest, ATimerFlipsWhenItsCounterRunsOut) {
    // A counter of 3 is used up on frames 1 to 3 and the output flips on frame 4. The flipping
    // frame already counts towards the next period, so later flips are 3 frames apart, not 4.
    const struct {
        const char* what;
        int32_t ticks;
        uint32_t loop;
        uint32_t alwaysOn;
        const char* outputs;
    } cases[] = {
        {"0 ticks without loop flips once at once", 0, 0, 1, "1111111111"},
        {"3 ticks with loop flips at 4, 7 and 10", 3, 1, 1, "0001110001"},
        {"3 ticks without loop flips once", 3, 0, 1, "0001111111"},
        {"0 ticks with loop flips on every evaluation", 0, 1, 1, "1010101010"},
        {"not always on and unlinked never counts", 3, 1, 0, "0000000000"},
    };
    for (const auto& c : cases) {
        Reset();
        CSeTime* timer = Timer(1, c.ticks, c.loop, c.alwaysOn);
        EXPECT_EQ(Outputs(*timer, 10), c.outputs) << c.what;
    }
}

TEST_F(DetectorSensorsTest, ATimerCountsOnlyOnTicksAndWhileItsInputIsHigh) {
    CountingSensor* source = Source(5, 0);
    CSeTime* timer = Timer(1, 2, 1, 0, 5);
    EXPECT_EQ(Outputs(*timer, 4), "0000") << "its input low";
    // The low frames used up nothing: from here the full 2 ticks pass and the flip comes on the
    // third frame.
    source->signal = 1;
    EXPECT_EQ(Outputs(*timer, 4), "0011");

    // A script's "get" reads without counting; 0 ticks with loop flips on it too.
    CSeTime* reader = Timer(2, 1, 1);
    // Five reads would be more than enough to run out a single tick if kTickScript counted.
    for (int32_t i = 0; i < 5; ++i) {
        reader->ResetSignal();
        EXPECT_EQ(reader->GetSignal(kTickScript), 0u);
    }
    EXPECT_EQ(reader->counter, 1);
    // This counter starts at 0, so it has already run out and each evaluation flips the output
    // without any counting.
    CSeTime* flipper = Timer(3, 0, 1);
    std::string flips;
    for (int32_t i = 0; i < 4; ++i) {
        flipper->ResetSignal();
        flips += flipper->GetSignal(kTickScript) ? '1' : '0';
    }
    EXPECT_EQ(flips, "1010");
}

TEST_F(DetectorSensorsTest, ATimerRestoredToACheckpointFlipsAsManyFramesAfterAsBefore) {
    CSeTime* timer = Timer(1, 5, 1);
    // With 5 ticks the flips fall on frames 6, 11, 16 and 21, so frame 8 is inside a high period
    // with part of the count used.
    Outputs(*timer, 8);  // mid-period
    for (int32_t i = 0; i < Snapshot().sensors.GetCount(); ++i)
        Snapshot().sensors.Get<CSensor>(i)->SaveCheckpoint();
    const std::string after = Outputs(*timer, 12);
    for (int32_t i = 0; i < Snapshot().sensors.GetCount(); ++i)
        Snapshot().sensors.Get<CSensor>(i)->RestoreCheckpoint();
    // The output is high at frame 8 and again at frame 20, where the first run ended. Restoring
    // the output alone would therefore look right at first, but with the counter left as it was
    // the timer would flip at once.
    EXPECT_EQ(Outputs(*timer, 12), after);
    // Both digits must occur, otherwise two runs of a constant output would match without proving
    // anything.
    EXPECT_NE(after.find('0'), std::string::npos);
    EXPECT_NE(after.find('1'), std::string::npos);
}

TEST_F(DetectorSensorsTest, TheTimersCountAndOutputReachTheStateHash) {
    CSeTime* timer = Timer(1, 5, 1);
    auto hash = [&] {
        StateHasher hasher;
        timer->HashOwnState(hasher);
        return hasher.Value();
    };
    const uint64_t start = hash();
    LogicStep();
    const uint64_t counted = hash();
    // One frame changes the counter while the output is still low, so this difference comes from
    // the counter.
    EXPECT_NE(counted, start);
    Outputs(*timer, 5);
    // Frame 6 flips the output and starts a new period, which leaves the counter where it stood
    // after frame 1. The flipped output is what sets the two hashes apart.
    EXPECT_NE(hash(), counted);
}

TEST_F(DetectorSensorsTest, ASpawnTrackerReadsItsSpawnerByModeAndLooksItUpWhileMissing) {
    // Finished requires a started spawner that has either no spawns left or no current entry (-1),
    // whatever spawnsLeft then says. All killed is finished with nobody alive. Before the start
    // both read 0, although nothing is alive. A mode outside the three known ones reads 0.
    const struct {
        const char* what;
        int32_t started;
        int32_t currentEntry;
        uint32_t spawnsLeft;
        uint32_t alive;
        uint32_t modes[4];  // all killed, finished, alive, another mode
    } cases[] = {
        {"before the first spawn, nothing alive", 0, 0, 2, 0, {0, 0, 0, 0}},
        {"spawning, one alive", 1, 0, 1, 1, {0, 0, 1, 0}},
        {"finished, one alive", 1, 0, 0, 1, {0, 1, 1, 0}},
        {"finished, all killed", 1, 0, 0, 0, {1, 1, 0, 0}},
        {"no entry can spawn, none alive", 1, -1, 3, 0, {1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        for (uint32_t mode = 0; mode < 4; ++mode) {
            Reset();
            // Here the spawner exists before the tracker is added; the second half of the test
            // covers the opposite order.
            CEnSpawner* spawner = Spawner(7);
            spawner->started = c.started;
            spawner->currentEntry = c.currentEntry;
            spawner->spawnsLeft = c.spawnsLeft;
            spawner->alive = c.alive;
            SensorRecord record = NewSensorRecord(kSensorSpawn, 1, 0.0f, 0.0f);
            record.spawnerId = 7;
            record.mode = mode;
            CSensor* tracker = Add(record);
            LogicStep();
            EXPECT_EQ(tracker->value, c.modes[mode]) << c.what << ", mode " << mode;
        }
    }

    // An id that names no spawner reads 0 until one with the id appears.
    Reset();
    SensorRecord record = NewSensorRecord(kSensorSpawn, 1, 0.0f, 0.0f);
    record.spawnerId = 8;
    record.mode = kTrackAlive;
    auto* tracker = static_cast<CSeSpawn*>(Add(record));
    LogicStep();
    EXPECT_EQ(tracker->value, 0u);
    CEnSpawner* late = Spawner(8);
    late->alive = 1;
    LogicStep();
    EXPECT_EQ(tracker->value, 1u) << "looked up again on the next frame";

    // Deleted (by a restart or the end of the level), it reads 0 and is
    // never touched again: AddressSanitizer watches the freed element.
    DeleteElement(late);
    LogicStep();
    EXPECT_EQ(tracker->value, 0u);
    EXPECT_EQ(tracker->FindSpawner(), nullptr);
    // The id 0 stands for no spawner, and the tracker must read low with it.
    tracker->SetSpawnerId(0);
    EXPECT_EQ(tracker->GetSpawnerId(), 0u);
    LogicStep();
    EXPECT_EQ(tracker->value, 0u);
}

TEST_F(DetectorSensorsTest, AScriptOutputIsWhatTheScriptsMakeIt) {
    SensorRecord record = NewSensorRecord(kSensorScriptSignal, 1, 0.0f, 0.0f);
    CSensor* output = Add(record);
    NX_CPtrArray none(1);
    EXPECT_EQ(Outputs(*output, 2), "00");
    EXPECT_EQ(output->ExecuteMethod(2, "trigger", none), "ok");
    // The trigger shows on the next evaluated frame and falls back by itself, without a second
    // script call.
    EXPECT_EQ(Outputs(*output, 3), "100") << "one frame";
    EXPECT_EQ(output->GetHalfWidth(), 16.625f);
    EXPECT_EQ(output->GetInputId(0), -1) << "no input";
}

TEST_F(DetectorSensorsTest, EachKindWritesItsRecordBackAsRead) {
    std::vector<SensorRecord> records;
    SensorRecord area = NewSensorRecord(kSensorArea, 1, 10.0f, 20.0f);
    area.halfWidth = 70.0f;
    area.halfHeight = 300.0f;
    area.team = 2;
    area.angle = 0.5f;
    records.push_back(area);
    // Copied from the rectangle, so it keeps that one's half sizes and team beside its own radius;
    // they too must survive the round trip.
    SensorRecord circle = area;
    circle.id = 2;
    circle.shape = kAreaCircle;
    circle.radius = 80.0f;
    circle.angle = 0.0f;  // a circle stores no angle
    records.push_back(circle);
    SensorRecord timer = NewSensorRecord(kSensorTime, 3, 1.0f, 2.0f);
    timer.ticks = 90;
    // The input id is written back only while the timer is not always on, so this has to be 0 for
    // the id below to survive.
    timer.alwaysOn = 0;
    timer.inputIds[0] = 1;
    timer.loop = 1;
    timer.initialOutput = 1;
    records.push_back(timer);
    SensorRecord tracker = NewSensorRecord(kSensorSpawn, 4, 3.0f, 4.0f);
    tracker.spawnerId = 12;
    tracker.mode = kTrackFinished;
    records.push_back(tracker);
    records.push_back(NewSensorRecord(kSensorScriptSignal, 5, 5.0f, 6.0f));
    for (const SensorRecord& record : records) {
        // The sensor lives outside any level, so the ids it writes must come from its own record,
        // not from sensors it is linked to.
        std::unique_ptr<CSensor> sensor(CreateSensorFromRecord(record));
        ASSERT_NE(sensor, nullptr) << record.id;
        ByteWriter expected;
        WriteSensorRecord(expected, record, nullptr);
        ByteWriter written;
        sensor->Write(written, nullptr);
        // Comparing the bytes rather than the fields also catches a changed order or width in what
        // is written.
        EXPECT_EQ(written.GetBytes(), expected.GetBytes()) << "sensor " << record.id;
    }

    // A Timer that is always on writes no input.
    timer.alwaysOn = 1;
    std::unique_ptr<CSensor> always(CreateSensorFromRecord(timer));
    SensorRecord back;
    always->WriteRecord(back);
    EXPECT_EQ(back.inputIds[0], 0u);
}

TEST_F(DetectorSensorsTest, CopiedSettingsReachOnlyASensorOfTheSameKind) {
    CSeArea* from = Area(1, 0.0f, 0.0f);
    from->shape = kAreaCircle;
    from->radius = 77.0f;
    from->team = 2;
    CSeArea* to = Area(2, 0.0f, 0.0f);
    from->CopySettingsTo(*to);
    EXPECT_EQ(to->shape, kAreaCircle);
    EXPECT_EQ(to->radius, 77.0f);
    EXPECT_EQ(to->team, 2u);

    Source(9, 1);
    CSeTime* timer = Timer(3, 30, 1, 0, 9);
    CSeTime* other = Timer(4, 60, 0);
    // The target starts always on and without input, so the copy has to bring over the input as
    // well as the two flags and the ticks.
    timer->CopySettingsTo(*other);
    EXPECT_EQ(other->ticks, 30);
    EXPECT_EQ(other->loop, 1u);
    EXPECT_EQ(other->alwaysOn, 0u);
    EXPECT_EQ(other->GetInputId(0), 9);
    timer->CopySettingsTo(*to);
    // 77 is the radius from the first copy.
    EXPECT_EQ(to->radius, 77.0f) << "another kind takes nothing";
}

// The editor draws an area through the shape batch, turned with it; a
// hidden one not at all.
TEST_F(DetectorSensorsTest, TheEditorDrawsTheAreaInItsShapeAndColour) {
    // The area is never handed this batch, yet draws into it, so the batch has to exist before the
    // first UpdateEditorVisual.
    CShapeBatch shapes(0);
    CSeArea* area = Area(1, 100.0f, 50.0f);
    area->halfWidth = 40.0f;
    area->halfHeight = 10.0f;
    // Each drawing call appends one record and nothing empties the batch in between, hence the
    // growing counts and indices below.
    area->UpdateEditorVisual();
    ASSERT_EQ(shapes.GetCount(), 1);
    const ShapeRecord& box = shapes.GetRecord(0);
    // A box is stored as its centre line and thickness: x from 100 - 40 to 100 + 40 at y 50, with
    // size 2 × 10 = 20.
    EXPECT_EQ(box.point1.x, 60.0f);
    EXPECT_EQ(box.point2.x, 140.0f);
    EXPECT_EQ(box.point1.y, 50.0f);
    EXPECT_EQ(box.size, 20.0f);
    EXPECT_EQ(box.colour1[1], 0.5f);
    EXPECT_EQ(box.colour1[3], 0.25f);
    area->angle = kPi / 2;
    area->UpdateEditorVisual();
    ASSERT_EQ(shapes.GetCount(), 2);
    // The centre line now runs along y, from 50 - 40 to 50 + 40.
    EXPECT_NEAR(shapes.GetRecord(1).point1.y, 10.0f, 1e-4f) << "turned, the box stands upright";
    EXPECT_NEAR(shapes.GetRecord(1).point2.y, 90.0f, 1e-4f);
    area->shape = kAreaCircle;
    area->UpdateEditorVisual();
    ASSERT_EQ(shapes.GetCount(), 3);
    EXPECT_EQ(shapes.GetRecord(2).kind, kShapeCircle);
    // For a circle, size is the radius, unlike the box's full height.
    EXPECT_EQ(shapes.GetRecord(2).size, 50.0f);
    EXPECT_EQ(shapes.GetRecord(2).segments, 30u);
    area->SetVisible(0);
    area->UpdateEditorVisual();
    EXPECT_EQ(shapes.GetCount(), 3);
}
