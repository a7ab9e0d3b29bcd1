/*
 * Checks the lookups on element and sensor type numbers against answers written out by hand, then
 * the factory and the naming of elements. The lookups are run number by number, also past the end
 * of the numbering, so a renumbered or reclassified type fails under its own number. CreateElement
 * is asked only for types it has no class for. MakeElementName is tried with made-up, requested
 * and already used names.
 */
#include <gtest/gtest.h>

#include <string>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "tests/elements/element_fixture.h"

namespace {

// One row per type number: label, category, presets, entity tool, hostile,
// highest property id (-1 none). Numbers without a row of their own are unused.
struct TypeRow {
    uint32_t type;
    const char* label;
    int32_t category;
    bool presets;
    bool entity;
    bool hostile;
    int32_t maxId;
};
// An empty label doesn't mean unused: 14, 35, 39 and 40 have rows because their other answers
// differ from kUnused.
constexpr TypeRow kRows[] = {
    {0, "Player Spawn", 3, false, false, false, -1},
    {2, "Circle", 7, true, false, true, -1},
    {3, "Diamond", 7, true, false, true, -1},
    {4, "Ellipse", 7, true, false, true, -1},
    {5, "Square", 7, true, false, true, -1},
    {6, "Cross", 7, true, false, true, -1},
    {7, "Plant", 7, true, false, true, 0},
    {8, "Snake", 7, true, true, true, 1411},
    {9, "Spore", 7, true, false, true, -1},
    {14, "", 7, false, true, false, -1},
    {15, "Wall", 1, true, false, false, 44},
    {19, "Level End", 3, false, true, false, 1},
    {20, "Checkpoint", 3, false, true, false, -1},
    {21, "Text", 4, true, true, false, 16},
    {22, "Script Launcher", 6, false, true, false, 1},
    {23, "Spawner", 3, false, true, false, 7},
    {24, "Script Position", 6, false, true, false, -1},
    {27, "Chitin Bug", 7, true, false, true, -1},
    {28, "Snail", 7, true, false, true, -1},
    {30, "Earthworm", 7, true, false, true, -1},
    {31, "Music", 4, false, true, false, 2},
    {32, "Fog Generator", 4, true, true, false, 17},
    {33, "Enemy", 0, true, true, true, 1411},
    {34, "LED", 4, true, true, false, 6},
    {35, "", 7, true, true, false, -1},
    {36, "Ping", 4, true, true, false, 1},
    {37, "Bonus Generator", 3, false, true, false, 5},
    {38, "Ball", 0, true, true, true, 10},
    {39, "", 7, true, true, true, -1},
    {40, "", 7, false, false, true, -1},
};
// Unused numbers count as hostile and as using presets, like Circle but without a label.
constexpr TypeRow kUnused = {0, "", 7, true, false, true, -1};

TypeRow RowOf(uint32_t type) {
    for (const TypeRow& row : kRows)
        if (row.type == type)
            return row;
    TypeRow unused = kUnused;
    unused.type = type;
    return unused;
}

}  // namespace

TEST(ElementTypesTest, EveryClassifierOverTheWholeNumbering) {
    // 0..40 are the numbering; numbers past it answer as unused ones.
    for (uint32_t type = 0; type <= 45; ++type) {
        const TypeRow row = RowOf(type);
        EXPECT_EQ(GetElementTypeName(type), row.label) << type;
        EXPECT_EQ(GetElementCategory(type), row.category) << type;
        EXPECT_EQ(TypeUsesPresets(type), row.presets) << type;
        EXPECT_EQ(IsEntityType(type), row.entity) << type;
        EXPECT_EQ(IsHostileType(type), row.hostile) << type;
        EXPECT_EQ(MaxPropertyId(type), row.maxId) << type;
        // 39 also uses presets, is an entity and is hostile, yet isn't an enemy class, so those
        // three answers can't stand in for this one.
        EXPECT_EQ(IsEnemyClassType(type), type == 8 || type == 33 || type == 38) << type;
        EXPECT_EQ(IsWallType(type), type == 15) << type;
    }
    // The largest 32-bit number must take the default answer; used as a table index it would read
    // far out of bounds.
    EXPECT_EQ(GetElementTypeName(0xFFFFFFFFu), "");
    EXPECT_TRUE(IsHostileType(0xFFFFFFFFu));
}

TEST(ElementTypesTest, PresetHoldersAreTheFactoryTypesAndTheWall) {
    for (uint32_t type = 0; type <= 45; ++type) {
        // Having a holder isn't the same as TypeUsesPresets: 19 has a holder but answers false
        // there, and 2 answers true but has none.
        const bool factory = type == 8 || (type >= 19 && type <= 24) || (type >= 31 && type <= 39);
        EXPECT_EQ(PresetTypeHasHolder(type), factory || type == 15) << type;
    }
}

TEST(ElementTypesTest, SensorInputsAndLinks) {
    // Should kSensorTypeCount grow, the missing entries here become 0 without a compile error, so
    // new types need their count added.
    const int32_t inputs[kSensorTypeCount] = {0, 1, 0, 2, 2, 1, 2, 1, 0, 1, 1};
    for (uint32_t type = 0; type < kSensorTypeCount; ++type) {
        EXPECT_EQ(GetSensorInputCount(type), inputs[type]) << type;
        // An input count of 0 doesn't settle this: three types have 0, but at most two are
        // expected to refuse.
        EXPECT_EQ(SensorCanTakeInput(type), type == kSensorArea || type == kSensorSpawn ? 0u : 1u) << type;
    }
    EXPECT_EQ(GetSensorInputCount(11), 0);
}

// The numbers include the neighbours of the factory's ranges: 7 and 9 around 8, 18 and 25 around
// 19 to 24, 30 and 40 around 31 to 39.
TEST(ElementFactoryTest, TypesWithoutAClassBuildNothing) {
    // Types the factory has no class for answer null, among them those with
    // labels (plant, circle) and numbers past the table.
    for (uint32_t type : {0u, 2u, 7u, 9u, 14u, 15u, 18u, 25u, 30u, 40u, 41u, 1000u}) {
        const Vec3 at{1.0f, 2.0f, 0.0f};
        EXPECT_EQ(CreateElement(type, 5, at, nullptr, "x", 0, 0), nullptr) << type;
    }
}

class ElementNamingTest : public LevelTest {};

TEST_F(ElementNamingTest, SpawnersAndPositionsAreNamedByTheirIdsAndNamesInUseAreCleared) {
    // Both must exist before the loop, since theirs are the names found in use.
    Element taken(&scripts, 1, kEnemyType, "spawner12");
    Element other(&scripts, 2, kEnemyType, "Gate");
    struct Case {
        uint32_t type;
        uint32_t id;
        const char* asked;
        const char* given;
    };
    // An id above 2147483647 must stay unsigned: as a signed number 4000000000 would read
    // -294967296. A made-up name in use isn't replaced by the next free number; spawner12 just
    // gives an empty name.
    const Case cases[] = {
        {kElementSpawner, 5, "", "spawner5"},
        {kElementScriptPosition, 5, "", "pos5"},
        {kElementScriptPosition, 4000000000u, "", "pos4000000000"},  // a whole number, no exponent
        {kElementSpawner, 7, "Mine", "Mine"},
        {kElementText, 7, "", ""},          // only the two types make names up
        {kElementSpawner, 12, "", ""},      // made up, but in use: none
        {kElementBall, 3, "Gate", ""},      // asked for, in use: none
        {kElementBall, 3, "Gate2", "Gate2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeElementName(c.type, c.id, c.asked, &scripts), c.given) << c.type << " " << c.asked;
    // Without a script engine no name is in use.
    EXPECT_EQ(MakeElementName(kElementSpawner, 12, "", nullptr), "spawner12");
}
