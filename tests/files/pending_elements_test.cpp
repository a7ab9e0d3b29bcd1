/*
 * Checks how element records of a level snapshot become elements: which records spawn by unit
 * distance, which wait for their spawner, what a new element takes from its record and preset, and
 * what reading and checkpoints do to the records. The factory is made to build logging element
 * classes, so the order of calls can be compared through g_Log. Tests add presets, units and
 * records to an empty level, run the snapshot's methods and then compare spawn counts, the element
 * list and the log. Tables of cases call ResetLevel before each case, since level and log are
 * shared. The pass is also compared frame by frame with a plain rescan of every record.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "elements/element_factory.h"
#include "elements/preset.h"
#include "elements/property_rows.h"
#include "engine/core/byte_reader.h"
#include "files/level_records.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "tests/files/pending_rescan.h"
#include "tests/files/record_bytes.h"
#include "tests/game/level_fixture.h"

namespace {

constexpr uint32_t kHostileType = 38;       // the ball: hostile
constexpr uint32_t kFriendlyType = 21;      // the text: not hostile
constexpr uint32_t kNothingBuiltType = 7;   // the plant: the factory makes nothing of it
constexpr uint32_t kOtherClassType = 34;    // the LED: made here as an element of the text's class
constexpr uint32_t kWallType = 15;          // category 1

// ResetLevel adds the presets with the ids 2, 3 and 4, so tests that need a missing preset use ids
// outside these, such as 99 and 77.
constexpr int32_t kHostilePreset = 2;
constexpr int32_t kFriendlyPreset = 3;
constexpr int32_t kNothingBuiltPreset = 4;
constexpr int32_t kSpawnerPreset = -24;  // the level's own default spawner preset

// What the elements made from records were told, in order.
std::vector<std::string> g_Log;

// Property index i of these elements stores id kPropertyIds[i].
constexpr int32_t kPropertyIds[] = {5, 3, 6, 0};

// An element of the test classes: rotatable, with four text properties, and
// logging what the pending elements do to it.
class RecordingElement : public TestElement {
public:
    // The name and noSpawnAnimation are copied out of the construction data so that tests can read
    // what the snapshot passed in. The "make" entry is written last, but still before the snapshot
    // can call SetRotation or ApplyPreset on the element, which gives the log its order.
    RecordingElement(const ElementConstruction& made, uint32_t type)
        : TestElement(made.elementId, type, made.engine, made.name), name(made.name),
          noSpawnAnimation(made.noSpawnAnimation) {
        graphic->position = made.position;
        flags |= kEnemyFlagRotatable;
        // As the element classes do: only hostile ones are made again at a restore.
        if (!IsHostileType(type))
            flags &= ~kEnemyFlagRespawnsAtCheckpoint;
        g_Log.push_back("make " + std::to_string(elementId));
    }
    // Logs before handing on to CEnemy, so the entry stands ahead of anything the base method
    // might cause. The same holds for ApplyPreset.
    void SetRotation(float value) override {
        g_Log.push_back("angle " + std::to_string(elementId));
        CEnemy::SetRotation(value);
    }
    void ApplyPreset(CPreset* preset) override {
        g_Log.push_back("preset " + std::to_string(elementId) + " " + std::to_string(preset->id));
        CEnemy::ApplyPreset(preset);
    }
    // Returns -1 outside indices 0 to 3. The count at index 4 therefore has no id, and a test that
    // wants to set it puts the index straight into a record's propertyTexts.
    int32_t GetPropertyId(int32_t index) override {
        return index >= 0 && index < int32_t(std::size(kPropertyIds)) ? kPropertyIds[index] : -1;
    }
    // Texts at indices 0 to 3, and a count of 0 to 10 at index 4.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) override {
        if (index < 0 || index > kCountIndex)
            return kPropertyAbsent;
        if (index == kCountIndex)
            DescribeValue(kPropertyNumber, 0, count, labelWanted, "Count", 0.0f, 10.0f);
        return kPropertyApplies;
    }
    // The count returns before the log entry is written, so "set" entries in g_Log stand for texts
    // only.
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override {
        if (index == kCountIndex) {
            count = PropertyNumber(value);
            return 1;
        }
        g_Log.push_back("set " + std::to_string(elementId) + " " + std::to_string(index) + "=" +
                        std::string(PropertyTextValue(value, maxLength)));
        return 1;
    }

    static constexpr int32_t kCountIndex = 4;
    std::string name;
    uint32_t noSpawnAnimation;
    float count = 0.0f;
};

// Logs its making like RecordingElement, so Makes also counts spawners that come from the factory.
// Spawners added by AddSpawner are plain TestSpawner objects and leave no entry.
class RecordingSpawner : public TestSpawner {
public:
    explicit RecordingSpawner(const ElementConstruction& made) : TestSpawner(made.elementId) {
        g_Log.push_back("make " + std::to_string(elementId));
    }
};

// The type is a template argument because a maker receives nothing but the construction data. Each
// instance is a plain function that can be registered for one type.
template <uint32_t Type>
CEnemy* MakeRecording(const ElementConstruction& made) {
    return new RecordingElement(made, Type);
}
CEnemy* MakeSpawner(const ElementConstruction& made) { return new RecordingSpawner(made); }

// The factory makes the test classes for the types of these tests, and
// nothing for the plant, as the game's own factory does.
class TestFactory {
public:
    // kOtherClassType is given the maker of kFriendlyType on purpose: a preset of type 34 then
    // yields an element whose elementType is 21. That mismatch is what the test of a class of
    // another type relies on.
    TestFactory() {
        ReplaceElementMaker(kHostileType, MakeRecording<kHostileType>);
        ReplaceElementMaker(kFriendlyType, MakeRecording<kFriendlyType>);
        ReplaceElementMaker(kOtherClassType, MakeRecording<kFriendlyType>);
        ReplaceElementMaker(kElementSpawner, MakeSpawner);
    }
    // The makers and g_Log are global, so both are reset here to keep one test from affecting the
    // next. A type added in the constructor has to be added to this list too.
    ~TestFactory() {
        for (uint32_t type : {kHostileType, kFriendlyType, kOtherClassType, kElementSpawner})
            ReplaceElementMaker(type, nullptr);
        g_Log.clear();
    }
};

// A stored property block: u32 count, then {u32 id, u32 kind, 64 characters} text entries.
Bytes TextBlock(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    RecordBytes block;
    block.U(uint32_t(entries.size()));
    for (const auto& [id, text] : entries) {
        char value[kPropertyTextSize] = {};
        std::memcpy(value, text.data(), std::min(text.size(), sizeof value));
        block.U(id).U(kPropertyText).Raw(value, sizeof value);
    }
    return block.bytes();
}

// Holds the level and the helpers that fill it. Tests with several cases call ResetLevel
// themselves at the start of each case, while the others use the level as SetUp leaves it.
class PendingElementsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        level = &MakeState();
        ResetLevel();
    }

    // An empty level with its default presets, those of these tests and proximity 500.
    void ResetLevel() {
        // Loading comes first because the proximity and the presets are put into the level it
        // leaves behind. The log is cleared last, since adding presets can write entries to it.
        LoadEmptyLevel(*level);
        level->levelHeader.spawnProximity = 500.0f;
        level->AddPreset(new CPreset(kHostilePreset, kHostileType, "Ball", 0), 0);
        level->AddPreset(new CPreset(kFriendlyPreset, kFriendlyType, "Text", 0), 0);
        level->AddPreset(new CPreset(kNothingBuiltPreset, kNothingBuiltType, "Plant", 0), 0);
        // The presets' holder elements are no elements of the level.
        g_Log.clear();
    }

    // The elements of the level made from records, by id.
    RecordingElement* Made(uint32_t elementId) const {
        return dynamic_cast<RecordingElement*>(level->FindElementById(elementId));
    }
    // "make" entries of the log: the factory's elements.
    static size_t Makes() {
        return size_t(std::count_if(g_Log.begin(), g_Log.end(), [](const std::string& line) {
            return line.rfind("make ", 0) == 0;
        }));
    }

    // Asked of the level at every call instead of being kept, so that a call after ResetLevel
    // reaches the snapshot the level holds then.
    CLevelSnapshot& Snapshot() { return *level->levelSnapshot; }

    // Appends to the snapshot's records, which the level's current snapshot then holds. A negative
    // preset id such as -24 is stored as its unsigned counterpart, 4294967272, and converts back
    // to the same number. A spawnerId of 0 means that the record belongs to no spawner.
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

    // Keeps the order of the element list, so comparing two results checks the order in which
    // elements were made and not just which ones exist. An id appears once for each element that
    // carries it.
    std::vector<uint32_t> ElementIds() const {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < level->elements.GetCount(); ++i)
            ids.push_back(level->elements.Get<CEnemy>(i)->elementId);
        return ids;
    }

    // As a member of the fixture it is built before SetUp and destroyed after TearDown, so the
    // replaced makers are in place for the whole test, including the loading of the level.
    TestFactory factory;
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
    // The limit itself counts as near: 500 spawns and 501 does not. Units are searched for only up
    // to 10240, so a unit at 10300 is not found even with a proximity of 20000. Proximity 0 drops
    // the distance check but still needs some unit, and a dead one will do.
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
        // Placed 50000 away, beyond every unit in the table, so only its not being hostile can
        // explain that it spawns.
        ElementRecord* friendly = AddRecord(11, kFriendlyPreset, 50000.0f);

        Snapshot().SpawnPendingElements();
        EXPECT_EQ(hostile->spawnCount, c.hostileSpawned ? 1u : 0u) << c.what;
        EXPECT_EQ(hostile->hostile, 1) << c.what;
        EXPECT_EQ(friendly->spawnCount, 1u) << c.what << ": a non-hostile record never waits";
        EXPECT_EQ(friendly->hostile, 0) << c.what;
        EXPECT_EQ(level->elements.GetCount(), c.hostileSpawned ? 2 : 1) << c.what;
    }
}

// The unit starts 2000 away, outside the proximity of 500, and three updates leave the record
// pending. At 300 the next update makes the element, and the update after that must not make a
// second one.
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
        int32_t hostile;
    };
    // Hostility is settled from the preset even when no element results: a missing preset counts
    // as not hostile, while the plant's type does count as hostile. That is why the plant case
    // needs the living unit at the record's position, or the record would simply go on waiting.
    const Case cases[] = {
        {"its preset is missing", 99, 0},
        {"the factory builds nothing", kNothingBuiltPreset, 1},
    };
    for (const Case& c : cases) {
        ResetLevel();
        AddUnit(0.0f, 0.0f, true);
        ElementRecord* record = AddRecord(10, c.presetId, 0.0f);
        Snapshot().SpawnPendingElements();
        Snapshot().SpawnPendingElements();
        EXPECT_EQ(record->spawnCount, 1u) << c.what;
        EXPECT_EQ(record->hostile, c.hostile) << c.what;
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 0u) << c.what;
        EXPECT_EQ(Makes(), 0u) << c.what << ": tried once, never again";
        EXPECT_EQ(level->elements.GetCount(), 0) << c.what;
    }
}

// Follows one record through its whole making. The factory gets the position and the text, then
// the rotation is set, the preset applied and the record's own values set last, so that they
// override those of the preset.
TEST_F(PendingElementsTest, TheRecordMakesItsElement) {
    ElementRecord* record = AddRecord(10, kFriendlyPreset, 12.0f, -3.0f);
    record->position.z = 4.0f;
    record->angle = 0.75f;
    record->inputId = 17;
    std::strcpy(record->text, "Hello");
    // The entry with index -1 ends the list. It produces no "set" entry in the expected log.
    record->propertyTexts = {{0, "a"}, {3, "d"}, {-1, ""}};

    EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 1u);
    RecordingElement* made = Made(10);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->elementType, kFriendlyType);
    EXPECT_EQ(made->graphic->position.x, 12.0f);
    EXPECT_EQ(made->graphic->position.y, -3.0f);
    EXPECT_EQ(made->graphic->position.z, 4.0f);
    EXPECT_EQ(made->name, "Hello");
    EXPECT_EQ(made->noSpawnAnimation, 0u);
    EXPECT_EQ(made->angle, 0.75f);
    EXPECT_EQ(made->GetInputId(), 17u);
    EXPECT_EQ(made->presetId, uint32_t(kFriendlyPreset));
    const std::vector<std::string> expected = {"make 10", "angle 10", "preset 10 3", "set 10 0=a", "set 10 3=d"};
    EXPECT_EQ(g_Log, expected);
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
    // Each case changes one condition of the full making. With noText set, the record's text "Hi"
    // is withheld from the name, yet its own property values are still set. In the last case
    // preset 9 has type 34 but the element reports 21, so both the preset and the values are
    // skipped and only the angle is applied.
    const Case cases[] = {
        {"no input link for sensor 0", 0, 0, false, true, {"make 10", "angle 10", "preset 10 3", "set 10 0=a"}, "Hi"},
        {"no text when asked", 5, 1, false, true, {"make 10", "angle 10", "preset 10 3", "set 10 0=a"}, ""},
        {"no own values without a list", 0, 0, false, false, {"make 10", "angle 10", "preset 10 3"}, "Hi"},
        {"a class of another type takes no preset", 0, 0, true, true, {"make 10", "angle 10"}, "Hi"},
    };
    for (const Case& c : cases) {
        ResetLevel();
        if (c.otherClass) {
            level->AddPreset(new CPreset(9, kOtherClassType, "LED", 0), 0);
            // Adding the extra preset can log the making of its holder element, which is no part
            // of the expected entries.
            g_Log.clear();
        }
        ElementRecord* record = AddRecord(10, c.otherClass ? 9 : kFriendlyPreset, 0.0f);
        record->inputId = c.inputId;
        std::strcpy(record->text, "Hi");
        if (c.withTexts)
            record->propertyTexts = {{0, "a"}, {-1, ""}};
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, c.noText), 1u) << c.what;
        EXPECT_EQ(g_Log, c.log) << c.what;
        RecordingElement* made = Made(10);
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->name, c.name) << c.what;
        EXPECT_EQ(made->GetInputId(), c.inputId) << c.what;
    }
}

// The spawner's loops value is the limit for each record, with 0 standing for no limit. With a
// limit of 2 and five asks, the first two answer 1 and the other three answer 0, so answered,
// spawnCount and the number of new elements are all 2.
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
        // With proximity 0 and a living unit present, an unowned hostile record would spawn at
        // once. Distance therefore cannot be the reason that the pass leaves this record alone.
        level->levelHeader.spawnProximity = 0.0f;
        AddSpawner(7, c.loops)->silent = 1;
        ElementRecord* owned = AddRecord(20, kHostilePreset, 0.0f, 0.0f, 7);
        for (int i = 0; i < 3; ++i)
            Snapshot().SpawnPendingElements();
        EXPECT_EQ(owned->spawnCount, 0u) << c.what << ": the pass leaves spawner records alone";

        uint32_t answered = 0;
        for (int32_t i = 0; i < c.asks; ++i)
            answered += Snapshot().SpawnRecordedElement(20, 0);
        EXPECT_EQ(answered, c.made) << c.what;
        EXPECT_EQ(owned->spawnCount, c.made) << c.what;
        // The spawner itself takes index 0 of the element list, which explains the + 1 here and
        // why the first element made is looked up at index 1.
        EXPECT_EQ(level->elements.GetCount(), int32_t(c.made) + 1) << c.what;
        RecordingElement* made = dynamic_cast<RecordingElement*>(level->elements.Get<CEnemy>(1));
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->noSpawnAnimation, 1u) << c.what << ": a silent spawner's elements appear at once";
        EXPECT_EQ(made->spawnerId, 7u) << c.what;
    }
    EXPECT_EQ(Snapshot().SpawnRecordedElement(999, 0), 0u) << "no record with that id";
}

// A spawner makes a record's element again and again: a value of the record
// outside its range is held in every one, and logged once.
TEST_F(PendingElementsTest, AValueOutOfRangeIsHeldInEverySpawnAndLoggedOnce) {
    AddSpawner(7, 0)->silent = 1;
    ElementRecord* owned = AddRecord(20, kHostilePreset, 0.0f, 0.0f, 7);
    // The value field is a character array that also carries numbers, so the bytes of the float
    // are copied into it unchanged and PropertyNumber reads them back.
    PropertyText count = {RecordingElement::kCountIndex, {}};
    const float hostile = 2e9f;
    std::memcpy(count.value, &hostile, sizeof hostile);
    owned->propertyTexts = {count, {-1, ""}};
    for (int32_t spawn = 0; spawn < 3; ++spawn)
        ASSERT_EQ(Snapshot().SpawnRecordedElement(20, 0), 1u);
    // One spawner and three elements made by it. The count is described with the range 0 to 10, so
    // 2e9 has to arrive as 10 in each of the three.
    ASSERT_EQ(level->elements.GetCount(), 4);
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(dynamic_cast<RecordingElement*>(level->elements.Get<CEnemy>(i))->count, 10.0f);
    // Only the lines about values out of range are collected, as other messages may share the log.
    // Comparing the whole list proves that three spawns gave a single line.
    std::ifstream in(temp / "log.txt");
    std::vector<std::string> held;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Level value out of range", 0) == 0)
            held.push_back(line);
    EXPECT_EQ(held, (std::vector<std::string>{
                        "Level value out of range: element 20 (preset \"Ball\"), property \"Count\": 2e+09 became 10"}));
}

// Record 20 names spawner 7, but no such spawner is in the level. Without a limit to consult, the
// record is treated like an unowned one: made once, with its spawn animation.
TEST_F(PendingElementsTest, ARecordWhoseSpawnerIsNotThereIsUsedOnce) {
    ElementRecord* record = AddRecord(20, kFriendlyPreset, 0.0f, 0.0f, 7);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 1u);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 0u);
    EXPECT_EQ(record->spawnCount, 1u);
    ASSERT_NE(Made(20), nullptr);
    EXPECT_EQ(Made(20)->noSpawnAnimation, 0u);
}

// When spawner 7 is made from its own record, it collects the ids of the records that name it, in
// record order. Record 21 names spawner 8 and stays out; record 20 is taken although it has been
// used already, and that earlier use marks the spawner as started.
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

// The making succeeds but the list has no room for the element. The record still counts as used,
// so the pass will not try it again in each later frame.
TEST_F(PendingElementsTest, AFullElementListUsesTheRecordUp) {
    for (uint32_t id = 1; id <= uint32_t(kMaxElements); ++id)
        level->AddElement(new TestElement(1000 + id, kFriendlyType), 1);
    ElementRecord* record = AddRecord(10, kFriendlyPreset, 0.0f);
    EXPECT_EQ(Snapshot().SpawnElementFromRecord(record, 0), 1u);
    EXPECT_EQ(record->spawnCount, 1u);
    EXPECT_EQ(level->elements.GetCount(), kMaxElements);
    EXPECT_EQ(level->FindElementById(10), nullptr);
}

// spawnCount tells whether a record is used up, and checkpointCount what of that counted at the
// last checkpoint. An element without the restart flag is counted when it is made, since a restore
// leaves it standing. A hostile one is counted only by SaveCheckpoint, and RestoreCheckpoint makes
// its record pending again.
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
    // At 2900 the unit is 100 away from the far enemy, which is therefore made after the
    // checkpoint was saved.
    unit->body->position.x = 2900.0f;
    Snapshot().SpawnPendingElements();
    EXPECT_EQ(farEnemy->spawnCount, 1u);

    // The restart takes every element that carries the restart flag out first.
    for (int32_t i = level->elements.GetCount() - 1; i >= 0; --i) {
        CEnemy* element = level->elements.Get<CEnemy>(i);
        if (element->flags & kEnemyFlagRespawnsAtCheckpoint) {
            level->elements.RemoveAt(i);
            delete element;
        }
    }
    Snapshot().RestoreCheckpoint();
    EXPECT_EQ(furniture->spawnCount, 1u);
    EXPECT_EQ(nearEnemy->spawnCount, 0u) << "it stood there at the checkpoint: made anew";
    EXPECT_EQ(farEnemy->spawnCount, 0u) << "made after the checkpoint: pending again";
    // Back at 0 the unit is 100 from the near enemy and 3000 from the far one, so only the near
    // one passes the limit of 500.
    unit->body->position.x = 0.0f;
    Snapshot().SpawnPendingElements();
    EXPECT_EQ(nearEnemy->spawnCount, 1u);
    EXPECT_EQ(farEnemy->spawnCount, 0u) << "due again only near the unit";
    EXPECT_EQ(level->elements.GetCount(), 2) << "the furniture and the enemy near the unit";
}

// The element is not hostile and would be counted at once if its record had no spawner. Being
// released by a spawner is what keeps checkpointCount at 0.
TEST_F(PendingElementsTest, ElementsOfASpawnerLeaveTheCheckpointCountAlone) {
    AddSpawner(7, 0);
    ElementRecord* owned = AddRecord(20, kFriendlyPreset, 0.0f, 0.0f, 7);
    EXPECT_EQ(Snapshot().SpawnRecordedElement(20, 0), 1u);
    EXPECT_EQ(owned->checkpointCount, 0u);
}

TEST_F(PendingElementsTest, TheLogicResetsEverySensorThenEvaluatesEachThenSpawns) {
    // A gate that logs its evaluation and reads its input the way gates do.
    class LoggingSensor : public TestSensor {
    public:
        LoggingSensor(int32_t id, int32_t inputId) : TestSensor(id), input(0, inputId) {}
        uint32_t Evaluate(uint32_t tick) override {
            g_Log.push_back("evaluate " + std::to_string(id) + " tick " + std::to_string(tick));
            return input.IsInputLow(tick) ? 1 : 0;
        }
        CSensorLink input;
    };
    // Sensor 4 reads sensor 2, which stands later in the list, so evaluating 4 has to evaluate 2
    // on the way. Sensor 2 has no input and becomes 1, so sensor 4 finds its input high and
    // becomes 0.
    auto* first = new LoggingSensor(4, 2);
    auto* second = new LoggingSensor(2, 0);
    level->AddSensor(first, 1);
    level->AddSensor(second, 1);
    // These leftovers from an earlier frame show why all sensors are reset before the first one is
    // evaluated. If sensor 2 still counted as evaluated when sensor 4 reads it, its own evaluation
    // would be missing from the log.
    first->value = 1;
    second->evaluated = 1;
    AddRecord(10, kFriendlyPreset, 0.0f);
    Snapshot().UpdateLogic();
    const std::vector<std::string> expected = {"evaluate 4 tick 1", "evaluate 2 tick 1", "make 10", "angle 10",
                                               "preset 10 3"};
    EXPECT_EQ(g_Log, expected) << "every sensor reset first, each evaluated once, then the spawning pass";
    EXPECT_EQ(second->value, 1u) << "its unlinked input reads low";
    EXPECT_EQ(first->value, 0u) << "its input is high";
}

TEST_F(PendingElementsTest, TheSpawningPassIsTheSameOnEveryRun) {
    // Two runs of the same level and unit path make the same elements in the same frames.
    auto run = [this]() {
        ResetLevel();
        level->levelHeader.spawnProximity = 400.0f;
        CKeltoUnit* unit = AddUnit(-2000.0f, 0.0f, true);
        // Every third record is not hostile: i = 0, 3, up to 39, which makes 14. The records lie
        // from x = -1500 to 2283 with y at most 240, so the unit's path to x = 2200 brings each
        // hostile one within 400.
        for (uint32_t i = 0; i < 40; ++i)
            AddRecord(100 + i, i % 3 ? kHostilePreset : kFriendlyPreset, float(i) * 97.0f - 1500.0f, float(i % 5) * 60.0f);
        std::vector<std::vector<uint32_t>> frames;
        for (int frame = 0; frame < 60; ++frame) {
            // The unit moves before the update, so the first pass sees it at -1930. The nearest
            // hostile record is at (-1403, 60), about 530 away, which leaves just the 14 others
            // for the first frame.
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

TEST_F(PendingElementsTest, ThePassMakesWhatARescanOfEveryRecordMakesInTheSameFramesAndOrder) {
    // Records that spawn at start, by distance, by their spawner and never
    // (off the map, no position), units that walk, die, come back and leave
    // the map, a checkpoint restore that makes records pending again and
    // proximities that change: each frame's elements, and every record in the
    // end, as the plain rescan makes them.
    struct Outcome {
        std::vector<std::vector<uint32_t>> frames;
        std::vector<std::pair<uint32_t, int32_t>> records;  // spawn count, hostility
        bool operator==(const Outcome&) const = default;
    };
    // Builds the whole scene anew for each run, with the kind of pass as the only difference, so
    // any deviation in the outcome comes from the pass itself.
    auto run = [this](bool rescan) {
        ResetLevel();
        level->levelHeader.spawnProximity = 300.0f;
        AddSpawner(7, 0);
        CKeltoUnit* walker = AddUnit(-4000.0f, -200.0f, true);
        CKeltoUnit* diver = AddUnit(3000.0f, 3000.0f, true);
        CKeltoUnit* ghost = AddUnit(0.0f, 0.0f, false);
        // The seed is local and starts from the same value in both runs, so both get identical
        // records. The shift discards the lowest bits, which repeat after short periods in a
        // generator of this kind.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const int32_t presets[] = {kHostilePreset, kHostilePreset, kHostilePreset, kFriendlyPreset, 99,
                                   kNothingBuiltPreset};
        for (uint32_t i = 0; i < 400; ++i) {
            // Coordinates run from -4500 to 4499. The draws for x, y and the preset happen in a
            // fixed order, so adding or moving a draw changes every record after it.
            const float x = float(int32_t(next() % 9000u)) - 4500.0f;
            const float y = float(int32_t(next() % 9000u)) - 4500.0f;
            // i = 0, 17, up to 391 belong to spawner 7, which makes 24 of the 400 records. Record
            // 100 is one of them and record 101 is not, and the direct requests at frames 20 and
            // 21 depend on that.
            AddRecord(100 + i, presets[next() % std::size(presets)], x, y, i % 17 == 0 ? 7 : 0);
        }
        AddRecord(900, kHostilePreset, 3.0e9f, 0.0f);
        // A distance to a NaN position compares false with any limit, so no unit can count as near
        // this record.
        AddRecord(901, kHostilePreset, NAN, 0.0f);
        auto pass = [&] {
            if (rescan)
                SpawnPendingElementsByRescan(Snapshot());
            else
                Snapshot().SpawnPendingElements();
        };
        Outcome outcome;
        // All changes to units, records and proximity come before the pass of the same frame, so
        // both kinds of pass have to notice them at once and not a frame later.
        for (int frame = 0; frame < 140; ++frame) {
            walker->body->position.x += 65.0f;
            diver->body->position.x -= 30.0f;
            diver->body->position.y -= 50.0f;
            if (frame == 15) {
                ghost->dead = 0;
                ghost->state = kUnitAlive;
            }
            if (frame == 30)
                ghost->dead = 1;
            // Elements are requested outside the pass, which changes spawn counts behind its back.
            // The second frame repeats both requests: a spawner with loops 0 may release its
            // record again, whereas an unowned record is used only once.
            if (frame == 20 || frame == 21) {
                Snapshot().SpawnRecordedElement(100, 0);  // its spawner's
                Snapshot().SpawnRecordedElement(101, 0);  // one the pass would make
            }
            if (frame == 40)
                Snapshot().SaveCheckpoint();
            if (frame == 50)
                ghost->body->position = {3.0e9f + 100.0f, 0.0f, 0.0f};
            if (frame == 55)
                ghost->body->position = {0.0f, 0.0f, 0.0f};
            if (frame == 70)
                Snapshot().RestoreCheckpoint();
            if (frame == 90)
                level->levelHeader.spawnProximity = 900.0f;
            if (frame == 130)
                level->levelHeader.spawnProximity = 0.0f;
            pass();
            outcome.frames.push_back(ElementIds());
        }
        for (int32_t i = 0; i < Snapshot().records.GetCount(); ++i) {
            const ElementRecord* record = Snapshot().records.Get<ElementRecord>(i);
            outcome.records.emplace_back(record->spawnCount, record->hostile);
        }
        return outcome;
    };
    // The rescan gives the expected outcome. Frames are compared one at a time, so a failure names
    // the first frame that differs instead of printing both outcomes in full.
    const Outcome reference = run(true);
    const Outcome indexed = run(false);
    for (size_t frame = 0; frame < reference.frames.size(); ++frame)
        ASSERT_EQ(indexed.frames[frame], reference.frames[frame]) << "frame " << frame;
    EXPECT_EQ(indexed.records, reference.records);
    // The scene does what it is for: some records spawn in the first pass,
    // many later by distance, and a few never.
    size_t growingFrames = 0;
    for (size_t frame = 1; frame < reference.frames.size(); ++frame)
        growingFrames += reference.frames[frame].size() > reference.frames[frame - 1].size() ? 1 : 0;
    // One preset in six is not hostile, so roughly 60 of the 376 unowned records should spawn in
    // the first pass. The bound of 50 and the one of 20 growing frames keep the comparison from
    // passing on a scene in which hardly anything happens.
    EXPECT_GT(reference.frames.front().size(), 50u);
    EXPECT_GT(growingFrames, 20u);
    EXPECT_GT(reference.frames[130].size(), reference.frames[129].size()) << "proximity 0 makes the rest, off the map too";
}

TEST_F(PendingElementsTest, ReadingAnElementKeepsItsOwnValuesByPropertyIndex) {
    // Ids 5 and 0 are kept (indices 0 and 3); id 7 is not a property of the
    // class, id 3 (index 1) has no value, and id 20 lies beyond the highest
    // id the type keeps.
    const Bytes block = TextBlock({{5, "a"}, {7, "z"}, {0, "d"}, {20, "far"}});
    // Field order is element id, preset id, x, y, angle, spawner id, input id, text, and then the
    // size and bytes of the stored values. The record has no z of its own.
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
    // The origin is added to the stored x and y, 100 + 1 and 200 + 2, and supplies z directly, so
    // the record ends up at (101, 202, 7).
    const Vec3 origin = {100.0f, 200.0f, 7.0f};
    // Starts with a byte in it to show that reading replaces the content and does not append to
    // it.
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
    EXPECT_EQ(record.propertyDataSize, uint32_t(block.size()));
    EXPECT_EQ(record.hostile, -1);
    EXPECT_EQ(record.spawnCount, 0u);
    // Id 5 is stored at index 0 and id 0 at index 3, followed by the closing entry with index -1.
    // The ids 7 and 20 match no index and are dropped here, though they remain in the raw copy.
    ASSERT_EQ(record.propertyTexts.size(), 3u);
    EXPECT_EQ(record.propertyTexts[0].index, 0);
    EXPECT_STREQ(record.propertyTexts[0].value, "a");
    EXPECT_EQ(record.propertyTexts[1].index, 3);
    EXPECT_STREQ(record.propertyTexts[1].value, "d");
    EXPECT_EQ(record.propertyTexts[2].index, -1);
    EXPECT_TRUE(g_Log.empty()) << "outside the editor nothing is made while reading";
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
    // The columns after the bytes give the result of reading, the records kept, the entries in
    // propertyTexts and the size of the raw copy. The damaged block is 4 bytes long but claims
    // 1000 entries; it is read as an empty list, so its one entry is the closing one. A record
    // that runs past the end of the data is refused and leaves nothing behind.
    const Case cases[] = {
        {"an unknown preset drops the stored values",
         RecordBytes().U(12).U(77).F(1).F(2).F(0).U(0).U(0).Text("a").U(2).B(5).B('a').bytes(), true, 1, 0, 0, "a"},
        {"a damaged block gives no values",
         RecordBytes().U(12).U(kFriendlyPreset).F(1).F(2).F(0).U(0).U(0).Text("a").U(4).U(1000).bytes(), true, 1, 1, 4,
         "a"},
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
        // The two bytes must be gone in every case, including the failed reads, where a raw size
        // of 0 is expected.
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
    // Record 14 names spawner 13 and would normally wait for it, and no unit exists to bring the
    // hostile records in. In the editor neither condition holds an element back. Passing no raw
    // buffer is allowed.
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

// The preset that supplies the visible element and the preset id the element carries differ here.
// Element 12 is built from preset 2 or -32 but reports 20, so the id of the wall's own preset is
// not lost.
TEST_F(PendingElementsTest, TheEditorShowsAWallRecordWithAnotherPresetButKeepsItsPresetId) {
    struct Case {
        const char* what;
        bool withEnemyPreset;
        uint32_t builtType;
        int32_t builtPreset;
        std::vector<std::string> log;  // of the test's own classes
    };
    const Case cases[] = {
        {"an enemy preset first", true, kHostileType, kHostilePreset,
         {"make 12", "angle 12", "preset 12 " + std::to_string(kHostilePreset)}},
        // The level's default presets come before its own.
        {"else the first of the extras: the level's default music", false, kElementMusic, -32, {}},
    };
    for (const Case& c : cases) {
        ResetLevel();
        PretendEditor();
        if (!c.withEnemyPreset)
            level->RemovePreset(level->FindPresetById(kHostilePreset));
        level->AddPreset(new CPreset(20, kWallType, "Wall", 0), 0);
        // A record on the stack, outside the snapshot's list, can be used because
        // SpawnElementFromRecord takes just a pointer and does not add the record anywhere.
        ElementRecord record;
        record.elementId = 12;
        record.presetId = 20;
        record.propertyTexts = {{0, "a"}, {-1, ""}};
        // Cleared again after the preset changes above, so that only entries from the spawn below
        // are compared.
        g_Log.clear();
        EXPECT_EQ(Snapshot().SpawnElementFromRecord(&record, 0), 1u) << c.what;
        EXPECT_EQ(g_Log, c.log) << c.what << ": the wall's own values do not fit the stand-in's class";
        CEnemy* element = level->FindElementById(12);
        ASSERT_NE(element, nullptr) << c.what;
        EXPECT_EQ(element->elementType, c.builtType) << c.what;
        EXPECT_EQ(element->presetId, 20u) << c.what;
        // Ends editor mode inside the loop, because the next case's ResetLevel is meant to load
        // its level outside the editor.
        g_EditMode = nullptr;
    }
}

// A snapshot without a level has no presets, units or sensors to ask. All three entry points have
// to return early and leave the record unused, so its spawnCount stays 0.
TEST_F(PendingElementsTest, WithoutALevelNothingIsMade) {
    CLevelSnapshot snapshot(nullptr);
    ElementRecord* record = new ElementRecord();
    snapshot.records.Add(record);
    EXPECT_EQ(snapshot.SpawnElementFromRecord(record, 0), 0u);
    snapshot.SpawnPendingElements();
    snapshot.UpdateLogic();
    EXPECT_EQ(record->spawnCount, 0u);
    EXPECT_TRUE(g_Log.empty());
}
