// The spawner element: its four release patterns, its input, the counts the
// spawn trackers read, its editor properties and its checkpoint restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "elements/spawner.h"
#include "engine/core/memory_manager.h"
#include "files/level_records.h"
#include "game/level_snapshot.h"
#include "menus/gui_manager.h"
#include "tests/game/play_fixture.h"

namespace {

// Ids are kept apart by range: records take 1, 2, 3 and so on, the spawner 100, and filler
// elements 1000 and up, so no test element shares an id with the spawner.
constexpr uint32_t kSpawnedType = 38;
constexpr int32_t kSpawnedPreset = 2;
constexpr uint32_t kSpawnerId = 100;

// Takes the id and position the factory was given, so a spawned element stands where its record
// says. The element is allocated with new and handed to the caller.
CEnemy* MakeSpawned(const ElementConstruction& made) {
    auto* element = new TestElement(made.elementId, kSpawnedType);
    element->graphic->position = made.position;
    return element;
}

// The spawned test elements.
class SpawnSeams {
public:
    // The replaced maker is global to the element factory, so it is put in for the life of this
    // object and taken out by the destructor. A copy would take it out while the first object
    // still counted on it, hence the deleted copies.
    SpawnSeams() { ReplaceElementMaker(kSpawnedType, MakeSpawned); }
    ~SpawnSeams() { ReplaceElementMaker(kSpawnedType, nullptr); }
    SpawnSeams(const SpawnSeams&) = delete;
    SpawnSeams& operator=(const SpawnSeams&) = delete;
};

// The rows below fill this by position, so the order of the fields matters. What value means
// depends on the type: the size of a wave, the number kept alive for the count based type, or a
// distance for the proximity based one.
struct Settings {
    int32_t type;
    int32_t interval;
    int32_t perInterval;
    float value;
    int32_t breakTicks;
    int32_t loops;
};

class SpawnerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        pool = std::make_unique<CMemoryManager>(64, size_t(1) << 20);
        gui = std::make_unique<CGuiManager>();
    }
    // The order matters: the level's state goes while the gui manager and the pool still exist,
    // and the pool goes last, after the base teardown and the particles.
    void TearDown() override {
        state.reset();
        gui.reset();
        PlayTest::TearDown();
        particles.Clear();
        pool.reset();
    }

    // A running level with the spawner and records 1..records that name it.
    CEnSpawner& MakeLevel(const Settings& s, int32_t records) {
        RecordingPlaystate& play = MakePlay();
        EXPECT_EQ(LoadEmptyLevel(play), kResultSuccess);
        // The reach of a proximity spawner whose own proximity flag is 0.
        play.levelHeader.spawnProximity = 500.0f;
        play.AddPreset(new CPreset(kSpawnedPreset, kSpawnedType, "Ball", 0), 0);
        play.phase = kPhaseRunning;
        CEnemy* made = CreateElement(kElementSpawner, kSpawnerId, Vec3{}, nullptr, "", 0, 0);
        auto* spawner = dynamic_cast<CEnSpawner*>(made);
        EXPECT_NE(spawner, nullptr);
        // The fields are written directly and not through SetProperty, so no editor clamping
        // touches them. That lets a test run values the editor would change, such as INT32_MAX
        // spawns per interval.
        spawner->type = s.type;
        spawner->interval = s.interval;
        spawner->spawnsPerInterval = s.perInterval;
        spawner->value = s.value;
        spawner->breakTicks = s.breakTicks;
        spawner->loops = s.loops;
        EXPECT_TRUE(play.AddElement(made, 1));
        for (int32_t i = 1; i <= records; ++i) {
            auto* record = new ElementRecord();
            record->elementId = uint32_t(i);
            record->presetId = kSpawnedPreset;
            record->spawnerId = kSpawnerId;
            // Records lie 1000 apart on the x axis: 0, 1000, 2000. A unit at 500 is exactly 500
            // from both of the first two.
            record->position = Vec3{float(i - 1) * 1000.0f, 0.0f, 0.0f};
            play.levelSnapshot->records.Add(record);
        }
        // Comes after the loop because it hands the spawner the records that name its id; records
        // added later would not be part of this call.
        play.levelSnapshot->ApplySpawnerRecords(spawner);
        return *spawner;
    }

    // The spawned elements in the level.
    int32_t Spawned() const {
        // Counting by type leaves out the spawner itself, the units and the filler elements, which
        // share the same list.
        int32_t count = 0;
        for (int32_t i = 0; i < state->elements.GetCount(); ++i)
            count += state->elements.Get<CEnemy>(i)->elementType == kSpawnedType ? 1 : 0;
        return count;
    }
    // Every spawned element dies and is removed, as the frame's end does.
    void KillAll() {
        // Marks first and removes afterwards, so that the list does not shift under the index
        // while it is walked.
        for (int32_t i = 0; i < state->elements.GetCount(); ++i) {
            CEnemy* element = state->elements.Get<CEnemy>(i);
            if (element->elementType == kSpawnedType)
                element->dead = 1;
        }
        RemoveDeadElements(*state);
    }

    std::unique_ptr<CMemoryManager> pool;
    std::unique_ptr<CGuiManager> gui;
    // As a member it is built before SetUp and destroyed after TearDown, so the test maker is in
    // place for the whole life of the level.
    SpawnSeams seams;
};

// An empty made list does not mean that nothing spawns: the test then expects a spawn in each of
// its 80 ticks.
struct SpawnRun {
    const char* name;
    Settings settings;
    int32_t records;
    std::vector<int32_t> killAllAt;         // ticks before which everything spawned dies
    std::vector<std::pair<int, int>> made;  // tick, elements made in it
    bool finished;                          // "Spawning Finished" after the run
};

// In the wave row, interval 10 gives spawns at ticks 10, 20 and 30. All three die before tick 40,
// the break of 5 leads to 45, and the next wave follows at 55 and 65. In the count row two are
// alive after tick 10, so tick 15 makes none; the kill before tick 20 frees both places, filled at
// 20 and 25.
TEST_F(SpawnerTest, EachTypeReleasesByItsRule) {
    const SpawnRun runs[] = {
        {"time based, interval 0: one of every entry each tick until used up",
         {kSpawnerTimeBased, 0, 1, 1.0f, 60, 2}, 3, {}, {{1, 3}, {2, 3}}, true},
        {"time based, interval 4, two per interval",
         {kSpawnerTimeBased, 4, 2, 1.0f, 60, 1}, 3, {}, {{4, 2}, {8, 1}}, true},
        {"wave of 3, interval 10: 10 ticks apart, waits for all dead and the break",
         {kSpawnerWaveBased, 10, 1, 3.0f, 5, 0}, 3, {40}, {{10, 1}, {20, 1}, {30, 1}, {45, 1}, {55, 1}, {65, 1}},
         false},
        {"count based keeps at most 2 alive and replaces the killed",
         {kSpawnerCountBased, 5, 1, 2.0f, 60, 0}, 3, {20}, {{5, 1}, {10, 1}, {20, 1}, {25, 1}}, false},
        {"loops 0 never finishes", {kSpawnerTimeBased, 1, 1, 1.0f, 60, 0}, 2, {30, 60}, {}, false},
    };
    for (const SpawnRun& run : runs) {
        SCOPED_TRACE(run.name);
        CEnSpawner& spawner = MakeLevel(run.settings, run.records);
        std::vector<std::pair<int, int>> made;
        const bool everyTick = run.made.empty();
        for (int tick = 1; tick <= 80; ++tick) {
            for (int32_t at : run.killAllAt)
                if (at == tick)
                    KillAll();
            // Counted after the kills of this tick, so that deaths cannot hide elements made in
            // the same tick.
            const int32_t before = Spawned();
            spawner.Update();
            if (Spawned() != before)
                made.emplace_back(tick, Spawned() - before);
            if (run.settings.type == kSpawnerCountBased) {
                EXPECT_LE(Spawned(), 2) << tick;
            }
            // The spawner's own counter has to follow deaths as well as spawns, since the trackers
            // read it and not the element list.
            EXPECT_EQ(int32_t(spawner.alive), Spawned()) << tick;
        }
        if (everyTick) {
            EXPECT_EQ(made.size(), 80u);
        } else {
            EXPECT_EQ(made, run.made);
        }
        EXPECT_EQ(spawner.IsSpawningFinished(), run.finished);
        KillAll();
        // With nothing left alive the answer depends on finishing alone: a spawner with loops 0
        // may still release more, so it does not report all killed.
        EXPECT_EQ(spawner.IsAllKilled(), run.finished);
    }
}

// A count past any range (set where nothing held it) and no loop limit: one
// tick still ends, after at most the element list's room of spawns.
TEST_F(SpawnerTest, ACountPastItsRangeSpawnsAtMostTheListsRoomInOneTick) {
    // With loops 0 the single record can be used again and again, so neither the records nor the
    // loops end the tick. The full element list has to.
    CEnSpawner& spawner = MakeLevel({kSpawnerTimeBased, 1, INT32_MAX, 1.0f, 60, 0}, 1);
    spawner.Update();
    EXPECT_EQ(state->elements.GetCount(), kMaxElements);
    EXPECT_LE(spawner.alive, 1000u);
}

TEST_F(SpawnerTest, ProximitySpawnsEachRecordOnceWhenAUnitComesNear) {
    // The interval of 10 does not delay this type: the first update with a unit in reach spawns at
    // once. The value of 300 counts after the custom flag is set further down.
    CEnSpawner& spawner = MakeLevel({kSpawnerProximityBased, 10, 1, 300.0f, 60, 1}, 2);
    spawner.Update();
    EXPECT_EQ(Spawned(), 0) << "no unit in the level";
    AddPlayer(0);
    // At x 400 the unit is 400 from the first record and 600 from the second, so a reach of 500
    // takes in one of them.
    CKeltoUnit& unit = AddUnit(0, Vec3{400.0f, 0.0f, 0.0f});
    spawner.Update();
    EXPECT_EQ(Spawned(), 1) << "the level's 500 reaches the first record only";
    spawner.Update();
    EXPECT_EQ(Spawned(), 1) << "each record once";
    spawner.proximity = 1;
    // 350 from the second record: inside the level's 500 but outside the custom 300, so a spawn
    // here would mean that the wrong reach was used.
    unit.body->position = Vec3{650.0f, 0.0f, 0.0f};
    spawner.Update();
    EXPECT_EQ(Spawned(), 1) << "the custom 300 does not reach the second";
    // Now 250 from the second record, within 300.
    unit.body->position = Vec3{750.0f, 0.0f, 0.0f};
    spawner.Update();
    EXPECT_EQ(Spawned(), 2);
    EXPECT_TRUE(spawner.IsSpawningFinished());
    EXPECT_FALSE(spawner.IsAllKilled());
    KillAll();
    EXPECT_TRUE(spawner.IsAllKilled());
}

// A record spent without an element to show for it is counted as made and
// gone at once: the spawner still finishes, and a level gated on "All Spawns
// Killed" can still be won.
TEST_F(SpawnerTest, ARecordSpentWithoutAnElementLeavesNothingAlive) {
    struct Refusal {
        const char* name;
        Settings settings;
        bool fullList;
        bool presetGone;
    };
    // Each row spends both records in one way that yields no element: either there is no room in
    // the list or the preset lookup finds nothing.
    const Refusal refusals[] = {
        {"timer, the element list is full", {kSpawnerTimeBased, 0, 1, 1.0f, 60, 1}, true, false},
        {"wave, the element list is full", {kSpawnerWaveBased, 0, 1, 2.0f, 0, 1}, true, false},
        {"proximity, the element list is full", {kSpawnerProximityBased, 10, 1, 1.0f, 60, 1}, true, false},
        {"timer, the record's preset is gone", {kSpawnerTimeBased, 0, 1, 1.0f, 60, 1}, false, true},
        {"proximity, the record's preset is gone", {kSpawnerProximityBased, 10, 1, 1.0f, 60, 1}, false, true},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        CEnSpawner& spawner = MakeLevel(refusal.settings, 2);
        AddPlayer(0);
        AddUnit(0, Vec3{500.0f, 0.0f, 0.0f});  // within the level's 500 of both records
        if (refusal.presetGone)
            for (int32_t i = 0; i < state->levelSnapshot->records.GetCount(); ++i)
                state->levelSnapshot->records.Get<ElementRecord>(i)->presetId = kSpawnedPreset + 7;
        // Runs after the player's unit is added, so the list is exactly full when the spawner
        // first updates. The filler's type is one above the spawned type, which keeps Spawned at
        // 0.
        for (uint32_t id = 1000; refusal.fullList && state->elements.GetCount() < kMaxElements; ++id)
            state->AddElement(new TestElement(id, kSpawnedType + 1), 0);  // not counted as spawned
        for (int tick = 0; tick < 5; ++tick)
            spawner.Update();
        EXPECT_EQ(Spawned(), 0);
        EXPECT_EQ(spawner.alive, 0u);
        EXPECT_TRUE(spawner.IsSpawningFinished()) << "both records are spent";
        EXPECT_TRUE(spawner.IsAllKilled());
    }
}

TEST_F(SpawnerTest, AnUnwiredSpawnerRunsAndAWiredOneOnlyWhileItsSensorIsHigh) {
    CEnSpawner& spawner = MakeLevel({kSpawnerTimeBased, 1, 1, 1.0f, 60, 0}, 1);
    // This spawner would release on every tick with interval 1 and loops 0, so an unchanged count
    // after the second update can be put down to the sensor.
    spawner.Update();
    EXPECT_EQ(Spawned(), 1) << "link id 0";
    auto* sensor = new TestSensor(7);
    // The sensor joins the level before the spawner is pointed at its id, so the id names an
    // existing sensor at the next update.
    Play().levelSnapshot->AddSensor(sensor);
    spawner.SetInputId(7);
    spawner.Update();
    EXPECT_EQ(Spawned(), 1) << "a low sensor holds it";
}

TEST_F(SpawnerTest, ARestartInTheMiddleOfAWaveReleasesWhatItHadOutAndStillFinishes) {
    CEnSpawner& spawner = MakeLevel({kSpawnerWaveBased, 1, 1, 3.0f, 0, 1}, 3);
    AddPlayer(0);
    AddUnit(0, Vec3{});
    spawner.Update();
    spawner.Update();
    ASSERT_EQ(Spawned(), 2);
    // The checkpoint is taken with two of three released. The third spawn and the death below come
    // after it and must be undone by the restart.
    ASSERT_EQ(Play().SaveCheckpoint(Vec3{}), 0);
    spawner.Update();
    ASSERT_EQ(Spawned(), 3);
    // One dies, then the unit is lost in the middle of the wave.
    state->elements.Get<CEnemy>(state->elements.GetCount() - 1)->dead = 1;
    RemoveDeadElements(*state);
    Play().RestartLevel(0);
    CEnSpawner* restarted = Play().FindSpawnerById(kSpawnerId);
    // Comparing addresses also shows that the reference taken at the start still refers to a live
    // spawner, which the checks below rely on.
    ASSERT_EQ(restarted, &spawner) << "the spawner stays";
    EXPECT_EQ(Spawned(), 0) << "the restart took what it had out";
    // Counted from the checkpoint, not from the moment of the restart: 2 out plus 1 to come gives
    // 3, although all three had been released by then.
    EXPECT_EQ(spawner.spawnsLeft, 3u) << "the two it had out and the one still to come";
    EXPECT_FALSE(spawner.IsSpawningFinished());
    // Three ticks are enough at interval 1; the others show that a single loop releases no fourth
    // element.
    for (int tick = 0; tick < 10; ++tick)
        spawner.Update();
    EXPECT_EQ(Spawned(), 3) << "the wave is whole again";
    EXPECT_TRUE(spawner.IsSpawningFinished());
    EXPECT_FALSE(spawner.IsAllKilled());
    KillAll();
    EXPECT_TRUE(spawner.IsAllKilled()) << "a tracker gated level can be won";
}

TEST_F(SpawnerTest, EditorTypeChangeSetsTheValueAndClampsIntervalAndLoops) {
    CEnSpawner& spawner = MakeLevel({kSpawnerCountBased, 0, 1, 1.0f, 60, 0}, 0);
    // Property changes are made as in the editor, where a new type also resets the value that goes
    // with it.
    PretendEditor();
    // Properties are passed as floats with their size of 4 bytes, so the types are written here as
    // numbers: property 3 is the type, and property 0 the interval.
    const float timeBased = 0.0f, proximityBased = 3.0f, waveBased = 1.0f;
    spawner.SetProperty(3, &waveBased, 4);
    EXPECT_EQ(spawner.value, 5.0f);
    spawner.SetProperty(3, &proximityBased, 4);
    EXPECT_EQ(spawner.value, 300.0f);
    // The spawner's proximity flag is still 0, so its own value has no effect and property 2 is
    // not offered. Property 7 applies to this type and drops out again once the type is time
    // based.
    EXPECT_EQ(spawner.DescribeProperty(2, 1, 64), kPropertyNotApplicable) << "the level's proximity";
    EXPECT_EQ(spawner.DescribeProperty(7, 1, 64), kPropertyApplies);
    spawner.SetProperty(3, &timeBased, 4);
    EXPECT_EQ(spawner.DescribeProperty(7, 1, 64), kPropertyNotApplicable);
    // Loops started at 0, which means endless. Together with interval 0 that would release every
    // entry on every tick without end, so the change of type raises loops to 1.
    EXPECT_EQ(spawner.loops, 1) << "a timer without pause needs loops";
    EXPECT_EQ(spawner.interval, 0);
    const float interval = 12.0f;
    spawner.SetProperty(0, &interval, 4);
    // The counter starts at the interval itself, not at 0, so there is no wait of 12 ticks before
    // the first release.
    EXPECT_EQ(spawner.tickCounter, 12) << "the first timer spawn comes on the first tick";
}

}  // namespace
