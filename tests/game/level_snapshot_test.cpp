/*
 * Checks how a CLevelSnapshot finds sensors by id, hands element records to the spawner they name,
 * saves and restores a checkpoint, and clears itself. The checkpoint test works on the snapshot of
 * a loaded level, where its sensor and element are listed too; the others fill a bare snapshot
 * directly. Sensors and records are made with new and left to their holder, so a test deletes a
 * sensor only after taking it out of the list.
 */
#include <vector>

#include "files/level_records.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "tests/game/level_fixture.h"

namespace {

// The caller puts the record straight into snapshot.records and never deletes it. A spawnerId of 0
// means that no spawner owns the record.
ElementRecord* Record(uint32_t elementId, uint32_t spawnerId, uint32_t spawnCount) {
    ElementRecord* record = new ElementRecord();
    record->elementId = elementId;
    record->spawnerId = spawnerId;
    record->spawnCount = spawnCount;
    return record;
}

std::vector<uint32_t> Entries(const CEnSpawner& spawner) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < spawner.entries.GetCount(); ++i)
        ids.push_back(*spawner.entries.Get<uint32_t>(i));
    return ids;
}

}  // namespace

TEST_F(LevelTest, SnapshotFindsSensorsByPositiveId) {
    CLevelSnapshot snapshot(nullptr);
    TestSensor* first = new TestSensor(4);
    snapshot.AddSensor(first);
    snapshot.AddSensor(new TestSensor(4));
    snapshot.AddSensor(new TestSensor(0));
    snapshot.AddSensor(nullptr);
    // Four calls leave three entries: the null is dropped, while the second sensor of id 4 and the
    // one of id 0 are listed like the rest.
    EXPECT_EQ(snapshot.sensors.GetCount(), 3);
    EXPECT_EQ(snapshot.FindSensor(4), first);
    EXPECT_EQ(snapshot.FindSensor(0), nullptr);  // 0 is "none", even with a sensor of id 0 listed
    EXPECT_EQ(snapshot.FindSensor(-4), nullptr);
    EXPECT_EQ(snapshot.FindSensor(5), nullptr);
}

TEST_F(LevelTest, SnapshotFindsSensorsAsTheyComeAndGo) {
    CLevelSnapshot snapshot(nullptr);
    std::vector<TestSensor*> made;
    for (int32_t id : {9, 3, 7, 3, 12}) {
        made.push_back(new TestSensor(id));
        snapshot.AddSensor(made.back());
    }
    EXPECT_EQ(snapshot.FindSensor(3), made[1]) << "the first of two with one id";
    EXPECT_EQ(snapshot.FindSensor(12), made[4]);

    // Deleted, as the editor deletes: out of the list, then gone.
    snapshot.sensors.RemoveAt(1);
    // From here a lookup that still remembered the old pointer for id 3 would return freed memory,
    // so the next search has to reach the second sensor of that id.
    delete made[1];
    EXPECT_EQ(snapshot.FindSensor(3), made[3]) << "the other one of the id";
    EXPECT_EQ(snapshot.FindSensor(7), made[2]);
    // The first removal left 9, 7, 3, 12, so index 2 is now made[3], which stood at index 3
    // before.
    snapshot.sensors.RemoveAt(2);
    delete made[3];
    EXPECT_EQ(snapshot.FindSensor(3), nullptr);
    EXPECT_EQ(snapshot.FindSensor(12), made[4]) << "found at its new place";

    TestSensor* newcomer = new TestSensor(3);
    snapshot.AddSensor(newcomer);
    EXPECT_EQ(snapshot.FindSensor(3), newcomer) << "an id comes back with a new sensor";
    EXPECT_EQ(snapshot.FindSensor(9), made[0]);
}

TEST_F(LevelTest, CheckpointRestoreUnspawnsWhatCameAfterIt) {
    TestLevelstate& level = MakeState();
    LoadEmptyLevel(level);
    CLevelSnapshot& snapshot = *level.levelSnapshot;
    ElementRecord* early = Record(1, 0, 1);
    ElementRecord* late = Record(2, 0, 0);
    snapshot.records.Add(early);
    snapshot.records.Add(late);
    TestSensor* sensor = new TestSensor(3);
    // These values are saved below, then changed, so a field the restore forgot would keep its
    // later value and show up.
    sensor->value = 1;
    sensor->evaluated = 1;
    sensor->override = 2;
    level.AddSensor(sensor, 1);
    TestElement* element = new TestElement(1, 33);
    element->flags &= ~kEnemyFlagRespawnsAtCheckpoint;  // a restart keeps it, so its record stays used
    level.AddElement(element, 1);

    snapshot.SaveCheckpoint();
    EXPECT_EQ(early->stoodAtCheckpoint, 0u);
    EXPECT_EQ(sensor->ownSaves, 1);
    late->spawnCount = 1;  // made after the checkpoint
    early->spawnCount = 3;
    sensor->value = 0;
    sensor->trigger = 1;
    sensor->override = 0;

    snapshot.RestoreCheckpoint();
    // Each count returns to its value at the save: late drops from 1 to 0 and can be spawned
    // again, early from 3 to 1.
    EXPECT_EQ(late->spawnCount, 0u);
    EXPECT_EQ(early->spawnCount, 1u);
    EXPECT_EQ(sensor->value, 1u);
    EXPECT_EQ(sensor->evaluated, 1u);
    EXPECT_EQ(sensor->trigger, 0u);
    EXPECT_EQ(sensor->override, 2u);
    EXPECT_EQ(sensor->ownRestores, 1);
    EXPECT_EQ(element->restores, 1);
}

TEST_F(LevelTest, SpawnersAreHandedTheRecordsThatNameThem) {
    CLevelSnapshot snapshot(nullptr);
    snapshot.records.Add(Record(10, 5, 0));
    snapshot.records.Add(Record(11, 6, 1));
    snapshot.records.Add(Record(12, 5, 0));
    snapshot.records.Add(Record(13, 0, 0));

    struct Case {
        const char* what;
        uint32_t spawnerId;
        bool editor;
        std::vector<uint32_t> entries;
        int32_t started;
        uint32_t spawnsLeft;  // what the records can still give
    };
    // Spawner 5 is named by records 10 and 12, both with spawnCount 0, so two spawns are left.
    // Record 11 has already been made once, so spawner 6 still lists it but starts with 1 and has
    // 0 left. Record 13 carries spawnerId 0, which must not match a spawner whose own id is 0.
    const Case cases[] = {
        {"two records, none made yet", 5, false, {10, 12}, 0, 2},
        {"one record already made", 6, false, {11}, 1, 0},
        {"named by no record", 7, false, {}, 0, 0},
        {"without id owns none", 0, false, {}, 0, 0},
        {"in the editor", 5, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.editor)
            PretendEditor();
        TestSpawner spawner(c.spawnerId);
        snapshot.ApplySpawnerRecords(&spawner);
        EXPECT_EQ(Entries(spawner), c.entries) << c.what;
        EXPECT_EQ(spawner.started, c.started) << c.what;
        EXPECT_EQ(spawner.spawnsLeft, c.spawnsLeft) << c.what;
        // Puts play mode back after the editor case, so that nothing later runs as if in the
        // editor.
        g_EditMode = nullptr;
    }
    // A null spawner has to be accepted without effect.
    snapshot.ApplySpawnerRecords(nullptr);
}

TEST_F(LevelTest, SnapshotClearDeletesSensorsAndRecords) {
    CLevelSnapshot snapshot(nullptr);
    snapshot.AddSensor(new TestSensor(1));
    snapshot.records.Add(Record(1, 0, 0));
    snapshot.Clear();
    EXPECT_EQ(snapshot.sensors.GetCount(), 0);
    EXPECT_EQ(snapshot.records.GetCount(), 0);
    snapshot.AddSensor(new TestSensor(2));  // still usable; the destructor clears again
}
