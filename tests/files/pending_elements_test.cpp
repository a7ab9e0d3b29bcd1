#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "files/game_seams.h"
#include "files/level_records.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "tests/files/record_bytes.h"
#include "tests/game/level_fixture.h"

namespace {

constexpr uint32_t kHostileType = 38;         // hostile in these tests
constexpr uint32_t kFriendlyType = 21;        // not hostile
constexpr uint32_t kNothingBuiltType = 7;     // the factory makes nothing of it
constexpr uint32_t kWallType = 15;            // category 1

constexpr int32_t kHostilePreset = 2;
constexpr int32_t kFriendlyPreset = 3;
constexpr int32_t kNothingBuiltPreset = 4;
constexpr int32_t kSpawnerPreset = -24;  // the level's own default spawner preset

// What the element classes, presets and sensors answer, as far as the
// pending elements ask them; every call is logged in order.
class SpawnSeams : public GameSeams {
public:
    struct Made {
        uint32_t type;
        uint32_t elementId;
        Vec3 position;
        std::string name;
        uint32_t spawnParameter;
    };

    SpawnSeams() { SetGameSeams(this); }
    ~SpawnSeams() override { SetGameSeams(nullptr); }

    // The units of the current level; alive while in the living state.
    int32_t GetLevelUnitCount() const override {
        return g_CurrentLevelstate ? g_CurrentLevelstate->units.GetCount() : -1;
    }
    LevelUnitView GetLevelUnit(int32_t index) const override {
        CKeltoUnit* unit = g_CurrentLevelstate->units.Get<CKeltoUnit>(index);
        return {unit, unit->body->position.x, unit->body->position.y, unit->IsAlive() != 0};
    }
    bool IsHostileType(uint32_t type) const override { return type == kHostileType; }

    // The stored block is pairs of bytes {property id, one character}.
    int32_t ConvertPropertyList(const CPreset& preset, std::span<const uint8_t> block, int32_t version,
                                std::vector<PropertyTableEntry>& table) override {
        conversions.push_back({preset.id, version});
        table.assign(8, PropertyTableEntry{});
        int32_t values = 0;
        for (size_t i = 0; i + 1 < block.size(); i += 2) {
            if (block[i] < table.size()) {
                table[block[i]].present = 1;
                table[block[i]].value[0] = char(block[i + 1]);
                ++values;
            }
        }
        return values;
    }
    int32_t GetPresetPropertyId(const CPreset&, int32_t index) const override {
        return size_t(index) < propertyIds.size() ? propertyIds[size_t(index)] : -1;
    }

    CEnemy* CreateLevelElement(uint32_t type, uint32_t elementId, const Vec3& position, std::string_view name,
                               uint32_t spawnParameter) override {
        made.push_back({type, elementId, position, std::string(name), spawnParameter});
        log.push_back("make " + std::to_string(elementId));
        if (type == kNothingBuiltType)
            return nullptr;
        CEnemy* element = type == kElementSpawner ? static_cast<CEnemy*>(new TestSpawner(elementId))
                                                  : new TestElement(elementId, typeMadeFor(type));
        element->graphic->position = position;
        // As the element classes do: only hostile ones are made again at a restore.
        if (!IsHostileType(type))
            element->flags &= ~kEnemyFlagRespawnsAtCheckpoint;
        return element;
    }
    uint32_t GetSpawnParameter(const CEnSpawner& spawner) const override { return spawner.elementId + 1000; }
    void SetElementAngle(CEnemy& element, float angle) override {
        log.push_back("angle " + std::to_string(element.elementId));
        angles[element.elementId] = angle;
    }
    void SetElementInputId(CEnemy& element, uint32_t sensorId) override {
        log.push_back("input " + std::to_string(element.elementId) + " " + std::to_string(sensorId));
    }
    void ApplyPreset(CEnemy& element, CPreset& preset) override {
        log.push_back("preset " + std::to_string(element.elementId) + " " + std::to_string(preset.id));
        element.presetId = uint32_t(preset.id);
    }
    void SetPropertiesFromTexts(CEnemy& element, const PropertyText* list) override {
        std::string texts = "texts " + std::to_string(element.elementId);
        for (; list->index != -1; ++list)
            texts += " " + std::to_string(list->index) + "=" + list->value;
        log.push_back(texts);
    }
    void ResetSensorSignal(CSensor& sensor) override { log.push_back("reset " + std::to_string(sensor.id)); }
    uint32_t GetSensorSignal(CSensor& sensor, uint32_t tick) override {
        log.push_back("get " + std::to_string(sensor.id) + " tick " + std::to_string(tick));
        return 0;
    }

    // The factory makes another class than asked for this type: 0 = none.
    uint32_t otherTypeFor = 0;
    uint32_t typeMadeFor(uint32_t type) const { return type == otherTypeFor ? kFriendlyType : type; }

    std::vector<int32_t> propertyIds = {5, 3, 6, 0};  // by property index; -1 after the last
    std::vector<std::pair<int32_t, int32_t>> conversions;  // preset id, file version
    std::vector<Made> made;
    std::map<uint32_t, float> angles;
    std::vector<std::string> log;
};

class PendingElementsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        level = &MakeState();
        ResetLevel();
    }

    // An empty level with the presets of these tests and proximity 500.
    void ResetLevel() {
        level->LoadLevel("a.lvl", "A", 0);
        level->levelHeader.spawnProximity = 500.0f;
        seams.made.clear();
        seams.log.clear();
        seams.otherTypeFor = 0;
        level->AddPreset(new CPreset(kHostilePreset, kHostileType, "Ball", 0), 0);
        level->AddPreset(new CPreset(kFriendlyPreset, kFriendlyType, "Text", 0), 0);
        level->AddPreset(new CPreset(kNothingBuiltPreset, kNothingBuiltType, "Plant", 0), 0);
        level->AddPreset(new CPreset(kSpawnerPreset, kElementSpawner, "Spawner", 1), 0);
    }

    CLevelSnapshot& Snapshot() { return *level->levelSnapshot; }

    ElementRecord* AddRecord(uint32_t elementId, int32_t presetId, float x, float y = 0.0f, uint32_t spawnerId = 0) {
        ElementRecord* record = new ElementRecord();
        record->elementId = elementId;
        record->presetId = uint32_t(presetId);
        record->position = {x, y, 0.0f};
        record->spawnerId = spawnerId;
        Snapshot().records.Add(record);
        return record;
    }

    CKeltoUnit* AddUnit(float x, float y, bool alive) {
        CKeltoUnit* unit = new CKeltoUnit(level->NewUnitSlot(), Vec3{x, y, 0.0f}, 1, 0, 1, "unit", alive ? 1 : 0);
        EXPECT_EQ(level->AddUnit(unit, 1), 1u);
        return unit;
    }

    TestSpawner* AddSpawner(uint32_t id, int32_t loops) {
        TestSpawner* spawner = new TestSpawner(id);
        spawner->loops = loops;
        level->AddElement(spawner, 1);
        return spawner;
    }

    std::vector<uint32_t> ElementIds() const {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < level->elements.GetCount(); ++i)
            ids.push_back(level->elements.Get<CEnemy>(i)->elementId);
        return ids;
    }

    SpawnSeams seams;
    TestLevelstate* level = nullptr;
};

}  // namespace

TEST_F(PendingElementsTest, HostileRecordsWaitForALivingUnitWithinTheSpawnProximity) {
    struct Unit {
        float x;
        bool alive;
    };
    struct Case {
        const char* what;
        float proximity;
        std::vector<Unit> units;
        bool hostileSpawned;
    };
    const Case cases[] = {
        {"living unit 499 away", 500.0f, {{499.0f, true}}, true},
        {"living unit exactly 500 away", 500.0f, {{500.0f, true}}, true},
        {"living unit 501 away", 500.0f, {{501.0f, true}}, false},
        {"the nearer of two units counts", 500.0f, {{900.0f, true}, {-300.0f, true}}, true},
        {"a dead unit near does not count", 500.0f, {{10.0f, false}}, false},
        {"no unit at all", 500.0f, {}, false},
        {"no unit found beyond 10240", 20000.0f, {{10300.0f, true}}, false},
        {"proximity 0 with only a dead unit far away", 0.0f, {{9000.0f, false}}, true},
        {"proximity 0 and no unit", 0.0f, {}, false},
    };
    for (const Case& c : cases) {
        ResetLevel();
        level->levelHeader.spawnProximity = c.proximity;
        for (const Unit& unit : c.units)
            AddUnit(unit.x, 0.0f, unit.alive);
        ElementRecord* hostile = AddRecord(10, kHostilePreset, 0.0f);
        ElementRecord* friendly = AddRecord(11, kFriendlyPreset, 50000.0f);

        Snapshot().SpawnPendingElements();
        EXPECT_EQ(hostile->spawnCount, c.hostileSpawned ? 1u : 0u) << c.what;
        EXPECT_EQ(hostile->hostile, 1) << c.what;
        EXPECT_EQ(friendly->spawnCount, 1u) << c.what << ": a non-hostile record never waits";
        EXPECT_EQ(friendly->hostile, 0) << c.what;
        EXPECT_EQ(level->elements.GetCount(), c.hostileSpawned ? 2 : 1) << c.what;
    }
}

TEST_F(PendingElementsTest, AWaitingRecordSpawnsOnceAUnitComesNear) {
    CKeltoUnit* unit = AddUnit(2000.0f, 0.0f, true);
    ElementRecord* record = AddRecord(10, kHostilePreset, 0.0f, 0.0f);
    for (int frame = 0; frame < 3; ++frame)
        Snapshot().UpdateLogic();
    EXPECT_EQ(record->spawnCount, 0u);
    unit->body->position.x = 300.0f;
    Snapshot().UpdateLogic();
    Snapshot().UpdateLogic();
    EXPECT_EQ(record->spawnCount, 1u) << "made once, then no longer pending";
    EXPECT_EQ(ElementIds(), std::vector<uint32_t>{10});
}

TEST_F(PendingElementsTest, ARecordWithoutElementIsUsedUpOnce) {
    struct Case {
        const char* what;
        int32_t presetId;
        size_t factoryCalls;
    };
    const Case cases[] = {
        {"its preset is missing", 99, 0},
        {"the factory builds nothing", kNothingBuiltPreset, 1},
    };
    for (const Case& c : cases) {
        ResetLevel();
        ElementRecord* record = AddRecord(10, c.presetId, 0.0f);
        Snapshot().SpawnPendingElements();
        Snapshot().SpawnPendingElements();
        EXPECT_EQ(record->spawnCount, 1u) << c.what;
        EXPECT_EQ(record->hostile, 0) << c.what;
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 0u) << c.what;
        EXPECT_EQ(seams.made.size(), c.factoryCalls) << c.what << ": tried once, never again";
        EXPECT_EQ(level->elements.GetCount(), 0) << c.what;
    }
}

TEST_F(PendingElementsTest, TheRecordMakesItsElement) {
    ElementRecord* record = AddRecord(10, kFriendlyPreset, 12.0f, -3.0f);
    record->position.z = 4.0f;
    record->angle = 0.75f;
    record->inputId = 17;
    std::strcpy(record->text, "Hello");
    record->propertyTexts = {{0, "a"}, {3, "d"}, {-1, ""}};

    EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 1u);
    ASSERT_EQ(seams.made.size(), 1u);
    const SpawnSeams::Made& made = seams.made[0];
    EXPECT_EQ(made.type, kFriendlyType);
    EXPECT_EQ(made.elementId, 10u);
    EXPECT_EQ(made.position.x, 12.0f);
    EXPECT_EQ(made.position.y, -3.0f);
    EXPECT_EQ(made.position.z, 4.0f);
    EXPECT_EQ(made.name, "Hello");
    EXPECT_EQ(made.spawnParameter, 0u);
    EXPECT_EQ(seams.angles[10], 0.75f);
    const std::vector<std::string> expected = {"make 10", "angle 10", "input 10 17", "preset 10 3", "texts 10 0=a 3=d"};
    EXPECT_EQ(seams.log, expected);
    EXPECT_EQ(ElementIds(), std::vector<uint32_t>{10});
    EXPECT_EQ(record->spawnCount, 1u);
    EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 0u) << "a record without spawner is used once";
    EXPECT_EQ(Snapshot().SpawnElementFromRecord(nullptr, 0), 0u);
}

TEST_F(PendingElementsTest, TheElementTakesOnlyWhatFitsIt) {
    struct Case {
        const char* what;
        uint32_t inputId;
        uint32_t noText;
        bool otherClass;
        bool withTexts;
        std::vector<std::string> log;
        const char* name;
    };
    const Case cases[] = {
        {"no input link for sensor 0", 0, 0, false, true, {"make 10", "angle 10", "preset 10 3", "texts 10 0=a"}, "Hi"},
        {"no text when asked", 5, 1, false, true, {"make 10", "angle 10", "input 10 5", "preset 10 3", "texts 10 0=a"}, ""},
        {"no own values without a list", 0, 0, false, false, {"make 10", "angle 10", "preset 10 3"}, "Hi"},
        {"a class of another type takes no preset", 0, 0, true, true, {"make 10", "angle 10"}, "Hi"},
    };
    for (const Case& c : cases) {
        ResetLevel();
        if (c.otherClass) {
            // The factory makes an element of type 21 for type 34.
            level->AddPreset(new CPreset(9, 34, "LED", 0), 0);
            seams.otherTypeFor = 34;
        }
        ElementRecord* record = AddRecord(10, c.otherClass ? 9 : kFriendlyPreset, 0.0f);
        record->inputId = c.inputId;
        std::strcpy(record->text, "Hi");
        if (c.withTexts)
            record->propertyTexts = {{0, "a"}, {-1, ""}};
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, c.noText), 1u) << c.what;
        EXPECT_EQ(seams.log, c.log) << c.what;
        ASSERT_EQ(seams.made.size(), 1u) << c.what;
        EXPECT_EQ(seams.made[0].name, c.name) << c.what;
    }
}

TEST_F(PendingElementsTest, SpawnerRecordsAreReleasedOnlyByTheirSpawnerWithinItsLimit) {
    struct Case {
        const char* what;
        int32_t loops;
        int32_t asks;
        uint32_t made;
    };
    const Case cases[] = {
        {"limit 0: as often as asked", 0, 5, 5},
        {"limit 2: at most twice", 2, 5, 2},
        {"limit 1: once", 1, 3, 1},
    };
    for (const Case& c : cases) {
        ResetLevel();
        AddUnit(0.0f, 0.0f, true);
        level->levelHeader.spawnProximity = 0.0f;
        AddSpawner(7, c.loops);
        ElementRecord* owned = AddRecord(20, kHostilePreset, 0.0f, 0.0f, 7);
        for (int i = 0; i < 3; ++i)
            Snapshot().SpawnPendingElements();
        EXPECT_EQ(owned->spawnCount, 0u) << c.what << ": the pass leaves spawner records alone";

        uint32_t answered = 0;
        for (int32_t i = 0; i < c.asks; ++i)
            answered += Snapshot().SpawnRecordedElement(20, 0);
        EXPECT_EQ(answered, c.made) << c.what;
        EXPECT_EQ(owned->spawnCount, c.made) << c.what;
        EXPECT_EQ(level->elements.GetCount(), int32_t(c.made) + 1) << c.what;
        ASSERT_FALSE(seams.made.empty());
        EXPECT_EQ(seams.made.back().spawnParameter, 1007u) << c.what;
        EXPECT_EQ(level->elements.Get<CEnemy>(1)->spawnerId, 7u) << c.what;
    }
    EXPECT_EQ(Snapshot().SpawnRecordedElement(999, 0), 0u) << "no record with that id";
}

TEST_F(PendingElementsTest, ARecordWhoseSpawnerIsNotThereIsUsedOnce) {
    ElementRecord* record = AddRecord(20, kFriendlyPreset, 0.0f, 0.0f, 7);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 1u);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 0u);
    EXPECT_EQ(record->spawnCount, 1u);
    EXPECT_EQ(seams.made.back().spawnParameter, 0u);
}

TEST_F(PendingElementsTest, ASpawnerMadeFromARecordIsHandedItsRecords) {
    AddRecord(7, kSpawnerPreset, 0.0f);
    ElementRecord* first = AddRecord(20, kHostilePreset, 0.0f, 0.0f, 7);
    AddRecord(21, kHostilePreset, 0.0f, 0.0f, 8);
    AddRecord(22, kFriendlyPreset, 0.0f, 0.0f, 7);
    first->spawnCount = 1;
    Snapshot().SpawnPendingElements();
    CEnSpawner* spawner = level->FindSpawnerById(7);
    ASSERT_NE(spawner, nullptr);
    ASSERT_EQ(spawner->entries.GetCount(), 2);
    EXPECT_EQ(*spawner->entries.Get<uint32_t>(0), 20u);
    EXPECT_EQ(*spawner->entries.Get<uint32_t>(1), 22u);
    EXPECT_EQ(spawner->started, 1) << "one of its records had been used already";
}

TEST_F(PendingElementsTest, AFullElementListUsesTheRecordUp) {
    for (uint32_t id = 1; id <= uint32_t(kMaxElements); ++id)
        level->AddElement(new TestElement(1000 + id, kFriendlyType), 1);
    ElementRecord* record = AddRecord(10, kFriendlyPreset, 0.0f);
    EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 1u);
    EXPECT_EQ(record->spawnCount, 1u);
    EXPECT_EQ(level->elements.GetCount(), kMaxElements);
    EXPECT_EQ(level->FindElementById(10), nullptr);
}

TEST_F(PendingElementsTest, CheckpointsBringBackOnlyTheElementsARestoreRemoves) {
    CKeltoUnit* unit = AddUnit(0.0f, 0.0f, true);
    ElementRecord* furniture = AddRecord(10, kFriendlyPreset, 5000.0f);
    ElementRecord* nearEnemy = AddRecord(11, kHostilePreset, 100.0f);
    ElementRecord* farEnemy = AddRecord(12, kHostilePreset, 3000.0f);
    Snapshot().SpawnPendingElements();
    EXPECT_EQ(furniture->checkpointCount, 1u) << "it outlives every restore";
    EXPECT_EQ(nearEnemy->checkpointCount, 0u);

    Snapshot().SaveCheckpoint();
    EXPECT_EQ(nearEnemy->checkpointCount, 1u);
    EXPECT_EQ(farEnemy->checkpointCount, 0u);
    unit->body->position.x = 2900.0f;
    Snapshot().SpawnPendingElements();
    EXPECT_EQ(farEnemy->spawnCount, 1u);

    Snapshot().RestoreCheckpoint();
    EXPECT_EQ(furniture->spawnCount, 1u);
    EXPECT_EQ(nearEnemy->spawnCount, 1u);
    EXPECT_EQ(farEnemy->spawnCount, 0u) << "made after the checkpoint: pending again";
    Snapshot().SpawnPendingElements();
    EXPECT_EQ(farEnemy->spawnCount, 1u);
}

TEST_F(PendingElementsTest, ElementsOfASpawnerLeaveTheCheckpointCountAlone) {
    AddSpawner(7, 0);
    ElementRecord* owned = AddRecord(20, kFriendlyPreset, 0.0f, 0.0f, 7);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 1u);
    EXPECT_EQ(owned->checkpointCount, 0u);
}

TEST_F(PendingElementsTest, TheLogicResetsEverySensorThenEvaluatesEachThenSpawns) {
    level->AddSensor(new TestSensor(4), 1);
    level->AddSensor(new TestSensor(2), 1);
    level->AddSensor(new TestSensor(9), 1);
    AddRecord(10, kFriendlyPreset, 0.0f);
    Snapshot().UpdateLogic();
    const std::vector<std::string> expected = {"reset 4",    "reset 2",    "reset 9",  "get 4 tick 1", "get 2 tick 1",
                                               "get 9 tick 1", "make 10", "angle 10", "preset 10 3"};
    EXPECT_EQ(seams.log, expected);
}

TEST_F(PendingElementsTest, TheSpawningPassIsTheSameOnEveryRun) {
    // Two runs of the same level and unit path make the same elements in the same frames.
    auto run = [this]() {
        ResetLevel();
        level->levelHeader.spawnProximity = 400.0f;
        CKeltoUnit* unit = AddUnit(-2000.0f, 0.0f, true);
        for (uint32_t i = 0; i < 40; ++i)
            AddRecord(100 + i, i % 3 ? kHostilePreset : kFriendlyPreset, float(i) * 97.0f - 1500.0f, float(i % 5) * 60.0f);
        std::vector<std::vector<uint32_t>> frames;
        for (int frame = 0; frame < 60; ++frame) {
            unit->body->position.x += 70.0f;
            Snapshot().UpdateLogic();
            frames.push_back(ElementIds());
        }
        return frames;
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.front().size(), 14u) << "the non-hostile ones in the first frame";
    EXPECT_EQ(first.back().size(), 40u);
}

TEST_F(PendingElementsTest, ReadingAnElementKeepsItsOwnValuesByPropertyIndex) {
    // Stored pairs {id, value}: ids 5 and 0 are known to the type (indices 0
    // and 3); id 7 is not, and id 3 (index 1) has no value.
    const Bytes block = {5, 'a', 7, 'z', 0, 'd'};
    const Bytes bytes = RecordBytes()
                            .U(12)
                            .U(kFriendlyPreset)
                            .F(1.0f)
                            .F(2.0f)
                            .F(0.5f)
                            .U(0)
                            .U(3)
                            .Text("sign")
                            .U(uint32_t(block.size()))
                            .Raw(block)
                            .bytes();
    ByteReader reader(bytes);
    const Vec3 origin = {100.0f, 200.0f, 7.0f};
    std::vector<uint8_t> raw = {9};
    ASSERT_TRUE(Snapshot().ReadElement(reader, &origin, 60, &raw));
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(raw, block);
    ASSERT_EQ(Snapshot().records.GetCount(), 1);
    const ElementRecord& record = *Snapshot().records.Get<ElementRecord>(0);
    EXPECT_EQ(record.elementId, 12u);
    EXPECT_EQ(record.position.x, 101.0f);
    EXPECT_EQ(record.position.y, 202.0f);
    EXPECT_EQ(record.position.z, 7.0f);
    EXPECT_EQ(record.angle, 0.5f);
    EXPECT_EQ(record.inputId, 3u);
    EXPECT_STREQ(record.text, "sign");
    EXPECT_EQ(record.propertyDataSize, 6u);
    EXPECT_EQ(record.hostile, -1);
    EXPECT_EQ(record.spawnCount, 0u);
    ASSERT_EQ(record.propertyTexts.size(), 3u);
    EXPECT_EQ(record.propertyTexts[0].index, 0);
    EXPECT_STREQ(record.propertyTexts[0].value, "a");
    EXPECT_EQ(record.propertyTexts[1].index, 3);
    EXPECT_STREQ(record.propertyTexts[1].value, "d");
    EXPECT_EQ(record.propertyTexts[2].index, -1);
    EXPECT_EQ(seams.conversions, (std::vector<std::pair<int32_t, int32_t>>{{kFriendlyPreset, 60}}));
    EXPECT_TRUE(seams.made.empty()) << "outside the editor nothing is made while reading";
}

TEST_F(PendingElementsTest, ReadingAnElementTable) {
    const std::string longText(100, 'x');
    struct Case {
        const char* what;
        Bytes bytes;
        bool read;
        int32_t kept;
        size_t texts;
        size_t raw;
        const char* text;
    };
    const Case cases[] = {
        {"an unknown preset drops the stored values",
         RecordBytes().U(12).U(77).F(1).F(2).F(0).U(0).U(0).Text("a").U(2).B(5).B('a').bytes(), true, 1, 0, 0, "a"},
        {"no stored values",
         RecordBytes().U(12).U(kFriendlyPreset).F(1).F(2).F(0).U(0).U(0).Text("a").U(0).bytes(), true, 1, 0, 0, "a"},
        {"a text longer than its field is cut to 63 characters",
         RecordBytes().U(12).U(kFriendlyPreset).F(1).F(2).F(0).U(0).U(0).Text(longText).U(0).bytes(), true, 1, 0, 0,
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"a block longer than the file",
         RecordBytes().U(12).U(kFriendlyPreset).F(1).F(2).F(0).U(0).U(0).Text("a").U(1000).B(5).bytes(), false, 0, 0, 0,
         ""},
        {"a text count larger than the file",
         RecordBytes().U(12).U(kFriendlyPreset).F(1).F(2).F(0).U(0).U(0).U(0xFFFFFFF0u).bytes(), false, 0, 0, 0, ""},
        {"a record cut short", RecordBytes().U(12).U(kFriendlyPreset).F(1).bytes(), false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ResetLevel();
        ByteReader reader(c.bytes);
        std::vector<uint8_t> raw = {1, 2};
        EXPECT_EQ(Snapshot().ReadElement(reader, nullptr, kLevelFileVersion, &raw), c.read) << c.what;
        ASSERT_EQ(Snapshot().records.GetCount(), c.kept) << c.what;
        EXPECT_EQ(raw.size(), c.raw) << c.what;
        if (c.kept) {
            const ElementRecord& record = *Snapshot().records.Get<ElementRecord>(0);
            EXPECT_EQ(record.propertyTexts.size(), c.texts) << c.what;
            EXPECT_STREQ(record.text, c.text) << c.what;
        }
    }
}

TEST_F(PendingElementsTest, InTheEditorEveryRecordBecomesItsElementAtOnce) {
    PretendEditor();
    const Bytes bytes = RecordBytes()
                            .U(12).U(kHostilePreset).F(1).F(2).F(0).U(0).U(0).Text("").U(0)
                            .U(13).U(kSpawnerPreset).F(1).F(2).F(0).U(0).U(0).Text("").U(0)
                            .U(14).U(kHostilePreset).F(1).F(2).F(0).U(13).U(0).Text("").U(0)
                            .bytes();
    ByteReader reader(bytes);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Snapshot().ReadElement(reader, nullptr, kLevelFileVersion, nullptr));
    EXPECT_EQ(Snapshot().records.GetCount(), 0) << "the editor keeps no records";
    EXPECT_EQ(ElementIds(), (std::vector<uint32_t>{12, 13, 14})) << "hostile, far from any unit, and a spawner's own";
    CEnSpawner* spawner = level->FindSpawnerById(13);
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->entries.GetCount(), 0) << "spawners take no records in the editor";
}

TEST_F(PendingElementsTest, TheEditorShowsAWallRecordWithAnotherPresetButKeepsItsPresetId) {
    struct Case {
        const char* what;
        bool withEnemyPreset;
        uint32_t builtType;
        int32_t builtPreset;
    };
    const Case cases[] = {
        {"an enemy preset first", true, kHostileType, kHostilePreset},
        {"else one of the extras", false, kFriendlyType, kFriendlyPreset},
    };
    for (const Case& c : cases) {
        ResetLevel();
        PretendEditor();
        if (!c.withEnemyPreset)
            level->RemovePreset(level->FindPresetById(kHostilePreset));
        level->AddPreset(new CPreset(20, kWallType, "Wall", 0), 0);
        ElementRecord record;
        record.elementId = 12;
        record.presetId = 20;
        record.propertyTexts = {{0, "a"}, {-1, ""}};
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(&record, 0), 1u) << c.what;
        ASSERT_EQ(seams.made.size(), 1u) << c.what;
        EXPECT_EQ(seams.made[0].type, c.builtType) << c.what;
        const std::vector<std::string> expected = {"make 12", "angle 12", "preset 12 " + std::to_string(c.builtPreset)};
        EXPECT_EQ(seams.log, expected) << c.what << ": the wall's own values do not fit the stand-in's class";
        CEnemy* element = level->FindElementById(12);
        ASSERT_NE(element, nullptr) << c.what;
        EXPECT_EQ(element->presetId, 20u) << c.what;
        g_LevelEditor = nullptr;
    }
}

TEST_F(PendingElementsTest, WithoutALevelNothingIsMade) {
    CLevelSnapshot snapshot(nullptr);
    ElementRecord* record = new ElementRecord();
    snapshot.records.Add(record);
    EXPECT_EQ(snapshot.SpawnElementFromRecord(record, 0), 0u);
    snapshot.SpawnPendingElements();
    snapshot.UpdateLogic();
    EXPECT_EQ(record->spawnCount, 0u);
    EXPECT_TRUE(seams.made.empty());
}
