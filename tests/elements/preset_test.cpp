/*
 * Checks how stored property values are brought up to date and how presets keep, copy, compare and
 * name them. The conversion tests feed lists of ids and values into ConvertPropertyList and read
 * the resulting table by id. Most preset tests replace the game's element makers with
 * HolderFactory, so each preset's values live in a small Holder that the test can inspect; a few
 * use the game's own classes. Records go through ByteWriter and ByteReader, and tests that need
 * names, bases or clones first create a level state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "elements/text_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "tests/elements/element_makers.h"
#include "tests/elements/property_table.h"
#include "tests/files/record_bytes.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

// ---- ConvertPropertyList -------------------------------------------------

constexpr float kAbsent = -999.0f;  // expected: the id holds no value

// Serves both as a stored input and as an expected result, where the value may be kAbsent.
struct IdValue {
    int32_t id;
    float value;
};

// Stores every value as a number entry and converts the list into a fresh, full-sized table, so
// anything present afterwards came from the list or from a step. The number of entries made is
// handed out only when the caller passes count.
std::vector<PropertyIdEntry> Convert(uint32_t type, const std::vector<IdValue>& stored, int32_t version,
                                     uint32_t presetRecord, int32_t* count = nullptr) {
    std::vector<StoredProperty> entries;
    for (const IdValue& in : stored) {
        StoredProperty entry{};
        entry.id = uint32_t(in.id);
        entry.kind = kPropertyNumber;
        // The entry holds raw bytes, so the float's bits are copied in here and copied out the
        // same way in ValueOf.
        std::memcpy(entry.value, &in.value, sizeof in.value);
        entries.push_back(entry);
    }
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    const int32_t made = ConvertPropertyList(type, std::span<const StoredProperty>(entries), version, presetRecord,
                                             std::span<PropertyIdEntry>(table));
    if (count)
        *count = made;
    return table;
}

// The id indexes the table directly and must lie inside it. Absence is reported as kAbsent, which
// lets one comparison check both presence and value, as long as no case stores -999 itself.
float ValueOf(const std::vector<PropertyIdEntry>& table, int32_t id) {
    if (!table[size_t(id)].present)
        return kAbsent;
    float value;
    std::memcpy(&value, table[size_t(id)].value, sizeof value);
    return value;
}

struct ConversionCase {
    const char* what;
    uint32_t type;
    int32_t version;
    // Zero stands for an element's own record. The text steps are skipped then, so mode 1 at
    // version 10 gains no switches, while the music and level end steps run for both kinds of
    // record.
    uint32_t presetRecord;
    std::vector<IdValue> stored;
    std::vector<IdValue> expected;  // kAbsent: no value
};

}  // namespace

// A stored version selects its own step and the later ones, so one value can change several times.
// Text at version 10 with mode 0 first becomes mode 1, which then sets ids 9, 11, 14 and 16; mode
// 5 wraps to 0, which clears id 4 and sets no switch. At version 62 the shift no longer happens,
// so mode 5 sets 9, 10, 11 and 14. For modes 2 and 4, id 12 follows id 1: a stored 0 sets it, a
// stored 2 leaves it absent.
TEST(ConvertPropertyListTest, StepsByTypeAndVersion) {
    // Wall ids 2, 3 and 4 split into the pairs 12 and 13, 14 and 15, 16 and 17. At version 35 an
    // 11 in id 3 becomes 25, which splits into 4 and 12; at version 47 the renumbering is over, so
    // 28 in id 2 splits directly into 5 and 14. An unknown style gives 0 and 0, while style 0
    // gives material 8 and no colour. Enemy legs drop from 8 to 6 only in the group whose first
    // two values are 1 and 4, so id 81 changes but 92 and 103 do not.
    const ConversionCase cases[] = {
        // Music: the song list lost an entry after version 49.
        {"music 49, song 9", 31, 49, 0, {{0, 9}}, {{0, 8}}},
        {"music 49, song 12", 31, 49, 1, {{0, 12}}, {{0, 11}}},
        {"music 49, song 8", 31, 49, 1, {{0, 8}}, {{0, 8}}},
        {"music 50", 31, 50, 1, {{0, 9}}, {{0, 9}}},
        {"music 12", 31, 12, 0, {{0, 10}}, {{0, 9}}},
        // Level end: the old "hidden" switch becomes "visible".
        {"level end 63, 0", 19, 63, 0, {{0, 0}}, {{0, 0}, {1, 1}}},
        {"level end 20, 2", 19, 20, 1, {{0, 2}}, {{1, 0}}},
        {"level end 64", 19, 64, 1, {{0, 0}}, {{1, kAbsent}}},
        {"level end without id 0", 19, 40, 1, {}, {{1, kAbsent}}},
        // Text presets: old modes shift, then turn into switches.
        {"text 10, mode 5 wraps to 0", 21, 10, 1, {{3, 5}, {4, 7}},
         {{3, 0}, {4, 0}, {9, kAbsent}, {10, kAbsent}, {11, kAbsent}, {14, kAbsent}}},
        {"text 10, mode 0 becomes 1", 21, 10, 1, {{3, 0}, {4, 7}},
         {{3, 1}, {4, 7}, {9, 1}, {10, kAbsent}, {11, 1}, {14, 1}, {16, 1}}},
        {"text 62, mode 2", 21, 62, 1, {{3, 2}, {1, 0}}, {{9, kAbsent}, {10, 1}, {11, kAbsent}, {12, 1}, {14, 1}, {16, kAbsent}}},
        {"text 62, mode 4", 21, 62, 1, {{3, 4}, {1, 2}}, {{10, 1}, {12, kAbsent}, {14, 1}}},
        {"text 62, mode 3", 21, 62, 1, {{3, 3}}, {{9, 1}, {10, kAbsent}, {11, kAbsent}, {14, 1}}},
        {"text 62, mode 5", 21, 62, 1, {{3, 5}}, {{9, 1}, {10, 1}, {11, 1}, {14, 1}, {16, kAbsent}}},
        {"text 62, mode 0", 21, 62, 1, {{3, 0}, {4, 9}, {1, 3}}, {{4, 0}, {9, kAbsent}, {12, kAbsent}, {14, kAbsent}}},
        {"text 63", 21, 63, 1, {{3, 1}, {4, 9}}, {{3, 1}, {4, 9}, {9, kAbsent}}},
        {"text element record", 21, 10, 0, {{3, 1}, {4, 9}}, {{3, 1}, {4, 9}, {9, kAbsent}, {14, kAbsent}}},
        // Enemy: graphics that no longer make bodies or parts, then leg counts.
        {"enemy 34 graphics", 33, 34, 1, {{5, 2}, {6, 7}, {12, 4}, {20, 2}, {68, 11}},
         {{5, 2}, {6, 0}, {12, 4}, {20, 4}, {28, kAbsent}, {68, 4}}},
        {"enemy 54 legs", 33, 54, 1, {{76, 1}, {77, 4}, {81, 8}, {87, 1}, {88, 1}, {92, 8}, {98, 0}, {99, 4}, {103, 8}},
         {{81, 6}, {92, 8}, {103, 8}}},
        {"enemy 55", 33, 55, 1, {{5, 7}, {76, 1}, {77, 4}, {81, 8}}, {{5, 7}, {81, 8}}},
        // Wall: the style numbering grew, then split into material and colour.
        {"wall 30", 15, 30, 1, {{4, 0}}, {{4, 1}, {16, 1}, {17, 0}}},
        {"wall 30, 1 rises to 2 and 5", 15, 30, 1, {{2, 1}}, {{2, 5}, {12, 1}, {13, 0}}},
        {"wall 35, 11", 15, 35, 1, {{3, 11}}, {{3, 25}, {14, 4}, {15, 12}}},
        {"wall 35, 10", 15, 35, 1, {{3, 10}}, {{3, 20}, {14, 3}, {15, 12}}},
        {"wall 36 swaps 15", 15, 36, 1, {{2, 15}}, {{2, 14}, {12, 2}, {13, 0}}},
        {"wall 36 swaps 14", 15, 36, 1, {{2, 14}}, {{2, 15}, {12, 2}, {13, 12}}},
        {"wall 36, 17", 15, 36, 1, {{2, 17}}, {{2, 18}, {12, 3}, {13, 6}}},
        {"wall 36, 27", 15, 36, 1, {{2, 27}}, {{2, 31}, {12, 6}, {13, 0}}},
        {"wall 36, 16 stays", 15, 36, 1, {{2, 16}}, {{2, 16}, {12, 2}, {13, 6}}},
        {"wall 47 split, 0 has no colour", 15, 47, 1, {{4, 0}}, {{16, 8}, {17, kAbsent}}},
        {"wall 47 split", 15, 47, 1, {{2, 28}, {3, 33}, {4, 12}},
         {{12, 5}, {13, 14}, {14, 0}, {15, 7}, {16, 0}, {17, 12}}},
        {"wall 47 split, unknown value", 15, 47, 1, {{3, 40}}, {{14, 0}, {15, 0}, {12, kAbsent}}},
        // Values far beyond any index neither overflow nor find a variant.
        {"wall 35, huge", 15, 35, 1, {{3, 3.0e9f}}, {{14, 0}, {15, 0}}},
        {"text 10, huge mode", 21, 10, 1, {{3, 3.0e9f}}, {{9, kAbsent}, {14, 1}}},
        {"wall 48 geometry 8", 15, 48, 1, {{1, 8}}, {{1, 1}}},
        {"wall 58 geometry 9", 15, 58, 1, {{1, 9}}, {{1, 1}}},
        {"wall 58 geometry 7", 15, 58, 1, {{1, 7}}, {{1, 7}}},
        {"wall 59", 15, 59, 1, {{1, 8}, {2, 3}}, {{1, 8}, {2, 3}, {12, kAbsent}}},
        // Types without steps keep their values.
        {"ball 3", 38, 3, 1, {{10, 2}}, {{10, 2}}},
    };
    for (const ConversionCase& c : cases) {
        const std::vector<PropertyIdEntry> table = Convert(c.type, c.stored, c.version, c.presetRecord);
        // Only the listed ids are checked; a case that cares about an id staying empty must list
        // it with kAbsent.
        for (const IdValue& expected : c.expected)
            EXPECT_EQ(ValueOf(table, expected.id), expected.value) << c.what << ", id " << expected.id;
    }
}

TEST(ConvertPropertyListTest, IdsOutsideTheTypesRangeAreIgnored) {
    int32_t count = 0;
    // Type 38 keeps ids up to 10, so of these three entries only the first is entered and counted.
    std::vector<PropertyIdEntry> table = Convert(38, {{10, 2}, {11, 3}, {5000, 1}}, 64, 1, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ValueOf(table, 10), 2.0f);
    EXPECT_EQ(ValueOf(table, 11), kAbsent);

    // Entries past the type's highest id leave the rest of the table as it was.
    std::vector<StoredProperty> entries(1);
    entries[0].id = 11;
    entries[0].kind = kPropertyNumber;
    std::vector<PropertyIdEntry> dirty(kPropertyIdTableSize);
    // Seven is neither a cleared nor a set flag, so both clearing the entry and filling it would
    // show.
    dirty[11].present = 7;
    dirty[12].present = 7;
    ConvertPropertyList(38, std::span<const StoredProperty>(entries), 64, 1, std::span<PropertyIdEntry>(dirty));
    EXPECT_EQ(dirty[11].present, 7);
    EXPECT_EQ(dirty[12].present, 7);

    // A type that keeps no ids enters nothing, and a short table is not overrun.
    EXPECT_EQ(ConvertPropertyList(24, std::span<const StoredProperty>(entries), 64, 1, std::span<PropertyIdEntry>(dirty)), 0);
    // Room for ids 0 to 2 only. At version 30 a wall's id 2 would also yield ids 12 and 13, which
    // have no place here, so the count stays at 1.
    std::vector<PropertyIdEntry> shortTable(3);
    entries[0].id = 2;
    EXPECT_EQ(ConvertPropertyList(15, std::span<const StoredProperty>(entries), 30, 1,
                                  std::span<PropertyIdEntry>(shortTable)),
              1);
}

// The count covers the entries present after all steps, not just those read. A level end at
// version 63 stores id 0 and gains id 1, which makes 2.
TEST(ConvertPropertyListTest, CountsTheValuesStepsAdd) {
    int32_t count = 0;
    Convert(19, {{0, 0}}, 63, 0, &count);
    EXPECT_EQ(count, 2);
    Convert(21, {{3, 5}}, 62, 1, &count);
    EXPECT_EQ(count, 5);  // 3, 9, 10, 11, 14
}

// This overload takes the raw block, which begins with its entry count. The count is checked
// against the bytes at hand, and on a mismatch nothing is entered at all, rather than the entries
// that would fit.
TEST(ConvertPropertyListTest, ADamagedBlockEntersNothing) {
    const Bytes damaged = RecordBytes().U(50).U(0).bytes();  // fifty entries in eight bytes
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize);
    EXPECT_EQ(ConvertPropertyList(38, std::span<const uint8_t>(damaged), 64, 1, std::span<PropertyIdEntry>(table)),
              0);
}

// ---- Presets ---------------------------------------------------------------

namespace {

// A holder element: a number and a text that presets keep (ids 0 and 1) and
// a number of the element's own (id 2), with two extra records.
class Holder : public CEnemy {
public:
    // The base is built with type 0 and the wanted type is set afterwards, so one class can stand
    // in for any element type. The two extra records are announced through the table.
    Holder(NX_CScriptEngine* engine, uint32_t type, const Vec3& position, std::string name)
        : CEnemy(engine, 0, position, std::move(name)) {
        elementType = type;
        table.extraCount = 2;
    }
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "error"; }
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override {
        return table.DescribeProperty(index, labelWanted, maxLength);
    }
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override {
        return table.SetProperty(index, value, maxLength);
    }
    int32_t GetPropertyId(int32_t index) override { return table.GetPropertyId(index); }
    int32_t GetExtraRecordCount() override { return table.GetExtraRecordCount(); }
    // Runs the base class's work first and then leaves a mark, so a test can tell that the preset
    // really turned this element into a holder.
    void MakePresetHolder() override {
        CEnemy::MakePresetHolder();
        madeHolder = true;
    }
    // Only records the call as "old>new"; the tests compare the list to see which renames reached
    // the holder, and in which order.
    void RenamePresetReference(const char* oldName, const char* newName) override {
        renames.push_back(std::string(oldName) + ">" + newName);
    }

    PropertyTable table{{{0, kPropertyNumber, 1}, {1, kPropertyText, 1}, {2, kPropertyNumber, 0}}};
    // Refers to this object's own table, so a test can change a value without going through
    // SetProperty.
    std::vector<TableProperty>& properties = table.properties;
    bool madeHolder = false;
    std::vector<std::string> renames;
};

// The element factory as presets reach it: a new holder for every type, or
// none when asked to fail.
class HolderFactory {
public:
    // Make is a plain function without an object to refer to, so it finds the factory through the
    // static pointer. That allows one live factory at a time, which is also why copying is
    // disabled.
    HolderFactory() { current = this; }
    ~HolderFactory() { current = nullptr; }
    HolderFactory(const HolderFactory&) = delete;
    HolderFactory& operator=(const HolderFactory&) = delete;

    bool fail = false;
    std::vector<std::string> names;
    std::vector<Vec3> positions;

private:
    static CEnemy* Make(uint32_t type, const ElementConstruction& c) {
        // The request is noted before the failure switch is looked at, so names and positions also
        // grow for holders that were refused.
        current->names.push_back(c.name);
        current->positions.push_back(c.position);
        return current->fail ? nullptr : new Holder(c.engine, type, c.position, c.name);
    }
    static inline HolderFactory* current = nullptr;
    ScopedElementMakers<Make> makers;
};

// Valid only for a preset whose holder came from HolderFactory. The cast is unchecked and the
// pointer is dereferenced, so tests that may have no holder compare preset.holder with null first.
Holder& HolderOf(const CPreset& preset) { return *static_cast<Holder*>(preset.holder); }

class PresetTest : public LevelTest {
protected:
    // Hands a new preset to the level state, which must exist already, so MakeState comes first.
    // The returned pointer is for use only until RemovePreset is called on it.
    CPreset* Add(int32_t id, uint32_t type, const char* name) {
        CPreset* preset = new CPreset(id, type, name, 0);
        EXPECT_EQ(state->AddPreset(preset, 0), 1u);
        return preset;
    }
    HolderFactory factory;
};

constexpr uint32_t kBall = 38;

}  // namespace

TEST_F(PresetTest, TheHolderIsMadeFarOutsideTheLevelAndNamedAfterThePreset) {
    CPreset preset(4, kBall, "Red  Ball 2", 0);
    ASSERT_NE(preset.holder, nullptr);
    EXPECT_TRUE(HolderOf(preset).madeHolder);
    EXPECT_EQ(preset.holder->extraRecords.size(), 2u);
    ASSERT_EQ(factory.names.size(), 1u);
    // Both the double space and the single one vanish from the helper's name.
    EXPECT_EQ(factory.names[0], "PresetHelperEntityRedBall2");
    EXPECT_EQ(factory.positions[0].x, 7680.0f);
    EXPECT_EQ(factory.positions[0].y, 7680.0f);

    CPreset spawn(1, kElementPlayerSpawn, "Player Spawn", 1);
    EXPECT_EQ(spawn.holder, nullptr);
    // Still one request: a player spawn preset does not ask the factory for a holder at all,
    // rather than asking and getting none.
    EXPECT_EQ(factory.names.size(), 1u);

    CPreset longName(5, kBall, std::string(40, 'L').c_str(), 0);
    EXPECT_EQ(std::string(longName.name), std::string(31, 'L'));
}

// No fixture and no HolderFactory here, so the game's own makers build the holders. The dynamic
// casts are needed for that reason: the class that comes back is part of what is tested.
TEST(PresetHolderTest, APresetOfAClassTheGameBuildsHoldsItsValuesInThatClass) {
    for (uint32_t type : {kElementText, kElementBall}) {
        CPreset preset(2, type, "Kept", 0);
        const CEnemy* holder = dynamic_cast<CEnemy*>(preset.holder);
        ASSERT_NE(holder, nullptr) << type;
        EXPECT_EQ(holder->elementType, type);
        EXPECT_NE(holder->flags & kEnemyFlagPresetHolder, 0u) << type;
        EXPECT_EQ(holder->graphic->visible, 0) << type;
        ByteWriter writer;
        preset.Write(writer);
        ByteReader reader(writer.GetBytes());
        std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
        ASSERT_NE(back, nullptr) << type;
        // The record must be used up exactly, since a class that writes more or less than it reads
        // would shift everything stored after it.
        EXPECT_TRUE(reader.IsAtEnd()) << type;
        ASSERT_NE(dynamic_cast<CEnemy*>(back->holder), nullptr) << type;
    }
    // The temporary preset lives until the end of the whole expression, so its holder still exists
    // when the cast looks at it.
    EXPECT_NE(dynamic_cast<CEnText*>(CPreset(3, kElementText, "Sign", 0).holder), nullptr);
}

// Every part of the record gets a value that differs from its default, including a negative id, so
// a field that is skipped or swapped shows up after reading.
TEST_F(PresetTest, ARecordRoundTripsWithItsPresetValuesAndExtraRecords) {
    CPreset preset(-39, kBall, "Ball", 1);
    std::strcpy(preset.baseName, "Old Ball");
    preset.SetHelperProperty(0, 42.5f);
    HolderOf(preset).properties[1].text = "shiny";
    HolderOf(preset).properties[2].value = 9.0f;  // the element's own: not stored
    preset.holder->extraRecords[1].words[7] = 77;
    ByteWriter writer;
    preset.Write(writer);

    ByteReader reader(writer.GetBytes());
    std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(back->id, -39);
    EXPECT_EQ(back->builtIn, 1u);
    EXPECT_STREQ(back->name, "Ball");
    EXPECT_STREQ(back->baseName, "Old Ball");
    EXPECT_EQ(HolderOf(*back).properties[0].value, 42.5f);
    EXPECT_EQ(HolderOf(*back).properties[1].text, "shiny");
    EXPECT_EQ(HolderOf(*back).properties[2].value, 0.0f);
    EXPECT_EQ(back->holder->extraRecords[1].words[7], 77u);
    EXPECT_EQ(back->holder->GetApplicableList(), std::nullopt);  // not in play

    ByteWriter again;
    back->Write(again);
    // Writing the read preset gives the same bytes although property 2 is 9 in one and 0 in the
    // other, because that value never enters the record.
    EXPECT_EQ(again.GetBytes(), writer.GetBytes());
}

// A level's presets are read one after another: none takes a value of the
// one before, whether its type keeps the same ids or none at all.
TEST_F(PresetTest, PresetsReadInARowKeepOnlyTheirOwnValues) {
    CPreset first(1, kBall, "Ball", 0);
    first.SetHelperProperty(0, 42.5f);
    HolderOf(first).properties[1].text = "shiny";
    ByteWriter firstBytes;
    first.Write(firstBytes);
    int32_t withoutIds = 0;  // types read that keep no ids
    for (const uint32_t type : {kBall, uint32_t(2), uint32_t(27), uint32_t(39)}) {
        CPreset second(2, type, "Plain", 0);
        // Types without a holder have no values to compare. The check on withoutIds after the loop
        // makes sure that skipping them does not leave the case of a type without ids untested.
        if (!second.holder)
            continue;
        withoutIds += MaxPropertyId(type) == kNoPropertyIds ? 1 : 0;
        ByteWriter secondBytes;
        second.Write(secondBytes);
        // The order matters: the record with 42.5 and "shiny" is read directly before the plain
        // one, so anything left over from it would turn up in b.
        ByteReader firstReader(firstBytes.GetBytes());
        std::unique_ptr<CPreset> a(CPreset::Read(firstReader, kLevelFileVersion));
        ByteReader secondReader(secondBytes.GetBytes());
        std::unique_ptr<CPreset> b(CPreset::Read(secondReader, kLevelFileVersion));
        ASSERT_NE(a, nullptr) << type;
        ASSERT_NE(b, nullptr) << type;
        EXPECT_EQ(HolderOf(*a).properties[0].value, 42.5f) << type;
        EXPECT_EQ(HolderOf(*b).properties[0].value, 0.0f) << type;
        EXPECT_EQ(HolderOf(*b).properties[1].text, "") << type;
    }
    EXPECT_GT(withoutIds, 0);
}

TEST_F(PresetTest, APlayerSpawnPresetStoresAnEmptyBlockAndNoExtraRecords) {
    CPreset spawn(1, kElementPlayerSpawn, "Player Spawn", 1);
    ByteWriter writer;
    spawn.Write(writer);
    // After the two texts come the built-in flag 1, the type 0 and a block size of 0. Nothing
    // follows for extra records, not even a count.
    const Bytes expected = RecordBytes().I(1).Text("Player Spawn").Text("").U(1).U(0).U(0).bytes();
    EXPECT_EQ(writer.GetBytes(), expected);
    ByteReader reader(writer.GetBytes());
    std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(back->holder, nullptr);
}

TEST_F(PresetTest, AVersion6RecordHasAFixedNameAndNoBase) {
    char name[kPresetNameSize] = "Old Text";
    float value = 4.0f;
    // The block is one entry: the count 1, then id 0, its kind and its value. The record stores
    // the block's size in front of it.
    const Bytes block = RecordBytes().U(1).U(0).U(kPropertyNumber).F(value).bytes();
    const Bytes bytes = RecordBytes()
                            .I(9)
                            .Raw(name, sizeof name)
                            .U(0)
                            .U(kBall)
                            .U(uint32_t(block.size()))
                            .Raw(block.data(), block.size())
                            .U(0xBEEF)
                            .bytes();
    ByteReader reader(bytes);
    std::unique_ptr<CPreset> preset(CPreset::Read(reader, 6));
    ASSERT_NE(preset, nullptr);
    EXPECT_STREQ(preset->name, "Old Text");
    EXPECT_STREQ(preset->baseName, "");
    EXPECT_EQ(HolderOf(*preset).properties[0].value, 4.0f);
    uint32_t next = 0;
    ASSERT_TRUE(reader.ReadU32(next));  // no extra records before version 26
    EXPECT_EQ(next, 0xBEEFu);
}

TEST_F(PresetTest, ALongNameKeeps31CharactersAndTheFileStillParses) {
    // The empty value block is followed by 64 bytes that hold 2 extra records. Each text must be
    // consumed at its full stored length, 200 and 40 characters, although only 31 of each are
    // kept; otherwise the marker would not be read back.
    const Bytes bytes = RecordBytes()
                            .I(3)
                            .Text(std::string(200, 'n'))
                            .Text(std::string(40, 'b'))
                            .U(0)
                            .U(kBall)
                            .U(0)
                            .U(64)
                            .U(2)
                            .Raw(Bytes(64, 1).data(), 64)
                            .U(0xBEEF)
                            .bytes();
    ByteReader reader(bytes);
    std::unique_ptr<CPreset> preset(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(std::string(preset->name), std::string(31, 'n'));
    EXPECT_EQ(std::string(preset->baseName), std::string(31, 'b'));
    uint32_t next = 0;
    ASSERT_TRUE(reader.ReadU32(next));
    EXPECT_EQ(next, 0xBEEFu);

    // A length past the end of the file fails the record instead of reading on.
    const Bytes cut = RecordBytes().I(3).U(1000).Raw("abc", 3).bytes();
    ByteReader cutReader(cut);
    EXPECT_EQ(CPreset::Read(cutReader, kLevelFileVersion), nullptr);
}

TEST_F(PresetTest, WithoutAHolderTheBlockIsDroppedAndTheReaderKeepsItsPlace) {
    CPreset preset(2, kBall, "Ball", 0);
    preset.SetHelperProperty(0, 3.0f);
    ByteWriter writer;
    preset.Write(writer);
    writer.WriteU32(0xBEEF);

    // Set only after the record has been written with a working holder, so its values and extra
    // records are in the file and must be stepped over when no holder can take them.
    factory.fail = true;
    ByteReader reader(writer.GetBytes());
    std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->holder, nullptr);
    uint32_t next = 0;
    ASSERT_TRUE(reader.ReadU32(next));
    EXPECT_EQ(next, 0xBEEFu);
}

// The opposite of reading outside play, where the holder has no applicable list. With a play state
// the list is made, and all three of the Holder's properties are in it.
TEST_F(PresetTest, ReadInPlayTheHolderKeepsWhatApplied) {
    MakePlaystate();
    CPreset preset(2, kBall, "Ball", 0);
    ByteWriter writer;
    preset.Write(writer);
    ByteReader reader(writer.GetBytes());
    std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->holder->GetApplicableList().has_value());
    EXPECT_EQ(back->holder->GetApplicableList()->size(), 3u);
}

// The base is found by name in the level state, so both presets are added there first. Each step
// changes one thing, and the result goes from 0 to 1 once the values differ; it stays 1 as long as
// any applicable property does.
TEST_F(PresetTest, MutationsCompareWithTheirBase) {
    MakeState();
    CPreset* base = Add(2, kBall, "Ball");
    CPreset* mutation = Add(3, kBall, "Ball M1");
    EXPECT_EQ(mutation->IsMutation(), 0u);  // no base name
    std::strcpy(mutation->baseName, "Ball");
    EXPECT_EQ(mutation->IsMutation(), 0u);  // same values
    mutation->SetHelperProperty(0, 1.0f);
    EXPECT_EQ(mutation->IsMutation(), 1u);
    base->SetHelperProperty(0, 1.0f);
    HolderOf(*base).properties[1].text = "other";
    EXPECT_EQ(mutation->IsMutation(), 1u);  // texts differ
    HolderOf(*base).properties[1].text = "";
    HolderOf(*base).properties[2].value = 5.0f;  // the element's own counts too while it applies
    EXPECT_EQ(mutation->IsMutation(), 1u);
    // Only what applies to the asking preset's holder is compared.
    HolderOf(*mutation).properties[2].applies = false;
    EXPECT_EQ(mutation->CompareProperties(*base), 1u);
    EXPECT_EQ(base->CompareProperties(*mutation), 0u);

    // A deleted base still counts as a mutation.
    state->RemovePreset(base);
    EXPECT_EQ(mutation->IsMutation(), 1u);
}

// Presets of different types never match here. Two player spawns match because neither has a
// holder, but a holder against a missing one is a difference, whichever side asks.
TEST_F(PresetTest, CompareAcrossTypesAndHolders) {
    CPreset ball(2, kBall, "Ball", 0);
    CPreset led(3, kElementLed, "LED", 0);
    CPreset spawnA(4, kElementPlayerSpawn, "A", 0);
    CPreset spawnB(5, kElementPlayerSpawn, "B", 0);
    EXPECT_EQ(ball.CompareProperties(led), 0u);
    EXPECT_EQ(spawnA.CompareProperties(spawnB), 1u);
    factory.fail = true;
    CPreset bare(6, kBall, "Bare", 0);
    EXPECT_EQ(ball.CompareProperties(bare), 0u);
    EXPECT_EQ(bare.CompareProperties(ball), 0u);
}

TEST_F(PresetTest, ClonesTakeNewIdsNamesAndTheValues) {
    // This one is never added to the level, so its id and name do not count when the later clones
    // choose theirs.
    CPreset outside(2, kBall, "Ball", 1);
    EXPECT_EQ(outside.Clone(kPresetNumberedCopy, 0), nullptr);  // no level state

    MakeState();
    CPreset* ball = Add(2, kBall, "Ball");
    ball->builtIn = 1;
    std::strcpy(ball->baseName, "Older");
    ball->SetHelperProperty(0, 6.0f);
    HolderOf(*ball).properties[2].value = 8.0f;

    // A clone is returned without being added to the level, so the test owns it. The numbered copy
    // gets the id after 2 and drops the built-in flag and the base name, while the same-name clone
    // further down keeps the flag.
    std::unique_ptr<CPreset> copy(ball->Clone(kPresetNumberedCopy, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "Ball 2");
    EXPECT_EQ(copy->id, 3);
    EXPECT_EQ(copy->builtIn, 0u);
    EXPECT_STREQ(copy->baseName, "");
    EXPECT_EQ(copy->elementType, kBall);
    EXPECT_EQ(HolderOf(*copy).properties[0].value, 6.0f);
    // Property 2 is copied although a written record leaves it out: cloning goes from holder to
    // holder, not through the preset ids.
    EXPECT_EQ(HolderOf(*copy).properties[2].value, 8.0f);  // every stored value

    std::unique_ptr<CPreset> mutation(ball->Clone(kPresetMutation, 0));
    ASSERT_NE(mutation, nullptr);
    EXPECT_STREQ(mutation->name, "Ball M1");

    std::unique_ptr<CPreset> same(ball->Clone(kPresetSameName, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_STREQ(same->name, "Ball");
    EXPECT_EQ(same->builtIn, 1u);
}

TEST_F(PresetTest, SetTypeCopyAndRename) {
    CPreset preset(2, kBall, "Ball", 0);
    preset.SetHelperProperty(0, 6.0f);
    // Kept only to compare addresses; it must not be used once the type changes, because the
    // holder is replaced then.
    Holder* first = &HolderOf(preset);
    preset.SetType(kBall);
    EXPECT_EQ(preset.holder, first);  // same type: kept
    preset.SetType(kElementLed);
    ASSERT_NE(preset.holder, nullptr);
    EXPECT_EQ(preset.holder->elementType, kElementLed);
    EXPECT_EQ(HolderOf(preset).properties[0].value, 0.0f);
    EXPECT_EQ(preset.holder->extraRecords.size(), 2u);
    preset.SetType(kElementPlayerSpawn);
    EXPECT_EQ(preset.holder, nullptr);

    CPreset a(3, kBall, "A", 0), b(4, kBall, "B", 0), led(5, kElementLed, "L", 0);
    b.SetHelperProperty(0, 7.0f);
    HolderOf(b).properties[2].value = 2.0f;
    led.SetHelperProperty(0, 9.0f);
    a.CopyPropertiesFrom(led);
    EXPECT_EQ(HolderOf(a).properties[0].value, 0.0f);  // other type: nothing
    a.CopyPropertiesFrom(b);
    EXPECT_EQ(HolderOf(a).properties[0].value, 7.0f);
    EXPECT_EQ(HolderOf(a).properties[2].value, 2.0f);

    std::strcpy(a.baseName, "B");
    a.RenameBase("C", "D");
    EXPECT_STREQ(a.baseName, "B");
    a.RenameBase("B", "Blue");
    EXPECT_STREQ(a.baseName, "Blue");
    // The holder is told of both renames, even of "C" to "D", which did not match the preset's own
    // base name. Its properties may refer to presets other than the base.
    EXPECT_EQ(HolderOf(a).renames, (std::vector<std::string>{"C>D", "B>Blue"}));
}

// Without keepNumber the search starts past the given name even if that name is free, so "Foo9"
// gives "Foo10" with nothing taken. A trailing number is raised and keeps its leading zeros:
// "Foo07" goes to "Foo08", which is taken, and then to "Foo09". A mutation leaves the digits alone
// and appends its own suffix.
TEST_F(PresetTest, NumberedNames) {
    MakeState();
    struct Case {
        int32_t mode;
        const char* name;
        std::vector<const char*> taken;
        uint32_t keepNumber;
        // Includes the terminating zero: "ABCDE 2" is 7 characters and fills a size of 8, while "
        // M1" needs 4 and cannot fit in 3.
        size_t size;
        const char* expected;  // null: no name
    };
    const Case cases[] = {
        {kPresetNumberedCopy, "Foo", {"Foo"}, 0, 32, "Foo 2"},
        {kPresetNumberedCopy, "Foo", {"Foo", "Foo 2"}, 0, 32, "Foo 3"},
        {kPresetNumberedCopy, "Foo7", {"Foo7"}, 0, 32, "Foo8"},
        {kPresetNumberedCopy, "Foo07", {"Foo07", "Foo08"}, 0, 32, "Foo09"},
        {kPresetNumberedCopy, "Foo9", {}, 0, 32, "Foo10"},
        {kPresetNumberedCopy, "Foo", {}, 1, 32, "Foo"},          // keep number: the bare name first
        {kPresetNumberedCopy, "Foo", {"Foo"}, 1, 32, "Foo 2"},
        {kPresetNumberedCopy, "Foo7", {}, 1, 32, "Foo7"},
        {kPresetNumberedCopy, "", {}, 0, 32, "2"},
        {kPresetNumberedCopy, "42", {}, 0, 32, "43"},
        {kPresetMutation, "Foo", {"Foo"}, 0, 32, "Foo M1"},
        {kPresetMutation, "Foo", {"Foo M1"}, 0, 32, "Foo M2"},
        {kPresetMutation, "Foo7", {}, 0, 32, "Foo7 M1"},
        // The name gives way to the suffix when both do not fit.
        {kPresetNumberedCopy, "ABCDEFGHIJ", {}, 0, 8, "ABCDE 2"},
        {kPresetMutation, "ABCDEFGHIJ", {}, 0, 6, "AB M1"},
        {kPresetMutation, "Foo", {}, 0, 3, nullptr},  // the suffix alone does not fit
    };
    for (const Case& c : cases) {
        // Empties the level between cases so that names from the last one do not count as taken.
        // It runs from the end because each removal shortens the list.
        for (int32_t i = state->presets.GetCount() - 1; i >= 0; --i)
            state->RemovePreset(state->presets.Get<CPreset>(i));
        int32_t id = 2;
        for (const char* taken : c.taken)
            Add(id++, kElementPlayerSpawn, taken);
        char out[64];
        // Filled with a visible character, so a result without its terminating zero would not
        // compare equal.
        std::memset(out, 'x', sizeof out);
        const uint32_t made = MakeNumberedName(c.mode, nullptr, c.name, out, c.size, 0, c.keepNumber);
        if (!c.expected) {
            EXPECT_EQ(made, 0u) << c.name;
            continue;
        }
        ASSERT_EQ(made, 1u) << c.name;
        EXPECT_STREQ(out, c.expected) << c.name << " mode " << c.mode;
    }
}

// The second argument is the preset being named. Passing foo leaves its own entry out of the
// search, so it may keep "Foo"; with null the same entry counts as taken and the number 2 is used.
TEST_F(PresetTest, ThePresetItselfDoesNotBlockItsName) {
    MakeState();
    CPreset* foo = Add(2, kElementPlayerSpawn, "Foo");
    char out[32];
    ASSERT_EQ(MakeNumberedName(kPresetNumberedCopy, foo, "Foo", out, sizeof out, 0, 1), 1u);
    EXPECT_STREQ(out, "Foo");
    ASSERT_EQ(MakeNumberedName(kPresetNumberedCopy, nullptr, "Foo", out, sizeof out, 0, 1), 1u);
    EXPECT_STREQ(out, "Foo 2");
}

// The next to last argument picks one list or the other, never both. The level holds "Foo 2" and
// the library "Foo 3", so the library search finds "Foo 2" free until the library's preset is
// renamed to exactly that.
TEST_F(PresetTest, TheEditorsLibraryIsSearchedWhenAsked) {
    CLevelEditor& editor = MakeEditor();
    Add(2, kElementPlayerSpawn, "Foo 2");
    auto* inLibrary = new CPreset(3, kElementPlayerSpawn, "Foo 3", 0);
    editor.presetLibrary.Add(inLibrary);
    char out[32];
    ASSERT_EQ(MakeNumberedName(kPresetNumberedCopy, nullptr, "Foo", out, sizeof out, 1, 0), 1u);
    EXPECT_STREQ(out, "Foo 2");  // the level's own presets are not the library
    std::strcpy(inLibrary->name, "Foo 2");
    ASSERT_EQ(MakeNumberedName(kPresetNumberedCopy, nullptr, "Foo", out, sizeof out, 1, 0), 1u);
    EXPECT_STREQ(out, "Foo 3");
    ASSERT_EQ(MakeNumberedName(kPresetNumberedCopy, nullptr, "Foo", out, sizeof out, 0, 0), 1u);
    EXPECT_STREQ(out, "Foo 3");  // the level's
}

namespace {

// Has no HolderFactory, so the presets below get the game's own classes and their real
// descriptions.
class PropertyRangeTest : public LevelTest {};

}  // namespace

// Values from files are held to the ranges the classes describe, so every
// number a class stores describes a finite range, and every choice a range
// or a table of labels: a value no range holds could drive a loop or a count.
TEST_F(PropertyRangeTest, EveryStoredNumberAndChoiceOfEveryClassHasARange) {
    int32_t described = 0;
    for (uint32_t type = 0; type <= 45; ++type) {
        if (!PresetTypeHasHolder(type))
            continue;
        CPreset preset(2, type, "Ranges", 0);
        ASSERT_NE(preset.holder, nullptr) << type;
        for (int32_t index = 0; index < kMaxPropertyIndex; ++index) {
            // DescribeProperty answers through this global. Clearing it first keeps the range of
            // the property before from passing as the range of this one.
            g_PropertyDescriptor.Clear();
            const uint32_t answer = preset.holder->DescribeProperty(index, 1, kPropertyTextSize);
            // The first absent index ends the walk, so a class has to number its properties
            // without gaps for all of them to be checked here.
            if (answer == kPropertyAbsent)
                break;
            const PropertyDescriptor d = g_PropertyDescriptor;
            const bool number = d.kind == kPropertyNumber || d.kind == kPropertyUnused27;
            if (!number && !IsChoiceKind(d.kind))
                continue;
            ++described;
            // The range must hold more than one value: equal limits fail as well as infinite or
            // undefined ones.
            const bool ranged = std::isfinite(d.minimum) && std::isfinite(d.maximum) && d.maximum > d.minimum;
            if (number)
                EXPECT_TRUE(ranged) << "type " << type << " index " << index << " \"" << d.label << "\"";
            else
                EXPECT_TRUE(ranged || HasChoiceLabels(d.kind))
                    << "type " << type << " index " << index << " \"" << d.label << "\" kind " << d.kind;
        }
    }
    // Guards against passing without checking anything, for example if no type had a holder or
    // every walk ended at index 0.
    EXPECT_GT(described, 100);
}
