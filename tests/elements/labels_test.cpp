/*
 * Checks the small lookup and rule functions behind element labels, team layouts, dash styles, win
 * conditions and the editor's shape tests. Many cases are rows of a local table run through one
 * loop, with the input streamed into the failure message so that a broken row can be told from its
 * neighbours. A value that a label lookup does not know is expected back as an empty string, not
 * as an error. Where chance is involved, the tests seed the shared generator first, because its
 * state carries over from one call to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "elements/element_types.h"
#include "elements/labels.h"
#include "engine/core/random.h"
#include "files/level_header.h"
#include "files/team_layout.h"

using LabelOf = std::string (*)(int32_t);

// Rows sit at the ends of a value set and in its gaps, since several sets are not continuous:
// GetConditionName has no label for 5 yet answers 13 with "None". Out-of-range input is not
// treated alike either: GetPlayerLevelLabel gives 9 the level 5 text but -1 an empty string. The
// last rows fix the numbering, where player names count from 1 (value 7 gives player8) while team
// names keep the value (0 gives team0).
TEST(LabelsTest, ValuesAndTheirLabels) {
    struct Case {
        // Carried only for the failure message, because a function pointer cannot print its own
        // name.
        const char* function;
        LabelOf label;
        int32_t value;
        const char* expected;
    } cases[] = {
        {"GetCategoryName", GetCategoryName, 5, "Logic"},
        {"GetCategoryName", GetCategoryName, 7, ""},
        {"GetPlayerLevelLabel", GetPlayerLevelLabel, 0, "Level 0"},
        {"GetPlayerLevelLabel", GetPlayerLevelLabel, 4, "Level 4"},
        {"GetPlayerLevelLabel", GetPlayerLevelLabel, 5, "Level 5, Full Pool"},
        {"GetPlayerLevelLabel", GetPlayerLevelLabel, 9, "Level 5, Full Pool"},
        {"GetPlayerLevelLabel", GetPlayerLevelLabel, -1, ""},
        {"GetGraphicName", GetGraphicName, 0, "Circle"},
        {"GetGraphicName", GetGraphicName, 11, "None"},
        {"GetGraphicName", GetGraphicName, 12, ""},
        {"GetShootStyleName", GetShootStyleName, -1, "None"},
        {"GetShootStyleName", GetShootStyleName, 0, "Shoot Style A"},
        {"GetShootStyleName", GetShootStyleName, 15, "Shoot Style P"},
        {"GetShootStyleName", GetShootStyleName, 16, ""},
        {"GetShootStyleName", GetShootStyleName, -2, ""},
        {"GetConditionName", GetConditionName, 0, "None"},
        {"GetConditionName", GetConditionName, 5, ""},
        {"GetConditionName", GetConditionName, 12, "Script Variable"},
        {"GetConditionName", GetConditionName, 13, "None"},
        {"GetConditionName", GetConditionName, 14, ""},
        {"GetActionName", GetActionName, 5, "Activate Shield"},
        {"GetActionName", GetActionName, 6, ""},
        {"GetActionName", GetActionName, 8, "Event"},
        {"GetTargetName", GetTargetName, 6, "Forward"},
        {"GetAreaAroundName", GetAreaAroundName, 3, "Spawn Location"},
        {"GetTrailGraphicName", GetTrailGraphicName, 1, ""},
        {"GetSpawnerTypeName", GetSpawnerTypeName, 3, "Proximity Based"},
        {"GetSpawnOrderName", GetSpawnOrderName, 5, "Invert"},
        {"GetSensorTypeName", GetSensorTypeName, 10, "Extender"},
        {"GetSensorTypeName", GetSensorTypeName, 11, ""},
        {"GetSpawnTrackerModeName", GetSpawnTrackerModeName, 2, "Spawns Alive"},
        {"GetOutputSettingName", GetOutputSettingName, 1, "Disabled"},
        {"GetMaterialName", GetMaterialName, 8, "Invisible"},
        {"GetColorName", GetColorName, 0, "Light Blue"},
        {"GetColorName", GetColorName, 14, "Transparent"},
        {"GetColorName", GetColorName, 15, ""},
        {"GetOffStyleName", GetOffStyleName, 2, "Alternative Color"},
        {"GetDashRuleName", GetDashRuleName, 2, "Blink Only"},
        {"GetOutcomeName", GetOutcomeName, 2, "Win Condition"},
        {"GetTeamModeName", GetTeamModeName, 16, "4 Teams"},
        {"GetTeamModeName", GetTeamModeName, 32, "Custom"},
        {"GetTeamModeName", GetTeamModeName, 2, ""},
        {"GetDashStyleName", GetDashStyleName, 3, "Random"},
        {"GetGameModeName", GetGameModeName, 2, "Cinematic"},
        {"GetWinConditionName", GetWinConditionName, 3, "Never"},
        {"GetUploadScoreName", GetUploadScoreName, 1, "Win Only"},
        {"GetDeathHandlingName", GetDeathHandlingName, 4, "None"},
        {"GetDeathHandlingName", GetDeathHandlingName, 5, "End Level"},
        {"GetDeathHandlingName", GetDeathHandlingName, 2, ""},
        {"GetGridSizeName", GetGridSizeName, 4, "Huge"},
        {"GetQualityName", GetQualityName, 1, "High Quality"},
        {"GetBonusName", GetBonusName, 3, "Dash Boost"},
        {"GetInputSlotName", GetInputSlotName, 0, "Activation"},
        {"GetInputSlotName", GetInputSlotName, 1, ""},
        {"GetUndoActionName", GetUndoActionName, 0, "Delete"},
        {"GetUndoActionName", GetUndoActionName, 7, "Set Scr. Na."},
        {"GetUndoActionName", GetUndoActionName, 51, "Set Scr. Na."},
        {"GetUndoActionName", GetUndoActionName, 62, "Move Order"},
        {"GetUndoActionName", GetUndoActionName, 63, ""},
        {"GetUndoActionName", GetUndoActionName, 65, "Pr. Par. Copy."},
        {"GetUndoActionName", GetUndoActionName, 66, ""},
        {"FormatPlayerSpawnName", FormatPlayerSpawnName, 0, "playerSpawn1"},
        {"FormatPlayerScriptName", FormatPlayerScriptName, 7, "player8"},
        {"FormatTeamScriptName", FormatTeamScriptName, 0, "team0"},
    };
    // The label comes back as a std::string, so it is compared with the literal by content and not
    // by address.
    for (const Case& c : cases)
        EXPECT_EQ(c.label(c.value), c.expected) << c.function << "(" << c.value << ")";
}

// The second argument chooses between the worded form and the short one: 3 with 1 gives "Team 3",
// 8 with 0 gives just "8". Team 0 stands for any team, 8 is the highest number accepted, and
// values on either side of 0 to 8 give an empty string.
TEST(LabelsTest, TeamLabels) {
    EXPECT_EQ(GetTeamLabel(0, 1), "Any Team");
    EXPECT_EQ(GetTeamLabel(0, 0), "Any");
    EXPECT_EQ(GetTeamLabel(3, 1), "Team 3");
    EXPECT_EQ(GetTeamLabel(8, 0), "8");
    EXPECT_EQ(GetTeamLabel(9, 1), "");
    EXPECT_EQ(GetTeamLabel(-1, 1), "");
}

TEST(LabelsTest, ElementTypesAndClassifiers) {
    EXPECT_EQ(GetElementTypeName(35), "") << "a single ping ring has no label";
    EXPECT_EQ(GetElementTypeName(21), "Text");
    for (uint32_t type : {0u, 15u, 19u, 23u, 31u, 37u})
        EXPECT_FALSE(IsHostileType(type)) << type;
    // Hostile types do not form one range: 33 and 38 are hostile while 31 and 37 are not, so the
    // classifier cannot be replaced by a comparison with a limit.
    for (uint32_t type : {2u, 8u, 33u, 38u, 39u, 40u, 12u})
        EXPECT_TRUE(IsHostileType(type)) << type;
}

TEST(LabelsTest, GraphicsAndSegmentKinds) {
    // Runs one step past both ends. Graphic 11, labelled "None", must count as neither body nor
    // part, just like the invalid -1 and 12.
    for (int32_t g = -1; g <= 12; ++g) {
        EXPECT_EQ(IsBodyGraphic(g), g >= 0 && g <= 3 ? 1u : 0u) << g;
        EXPECT_EQ(IsPartGraphic(g), g >= 4 && g <= 10 ? 1u : 0u) << g;
    }
    // Graphics 0 to 10 map to their value plus 3, so 10 becomes kind 13. "None" (11) becomes kind
    // 0, and values outside the set become 18.
    struct Case {
        int32_t graphic;
        int32_t kind;
    } cases[] = {{0, 3}, {10, 13}, {11, 0}, {12, 18}, {-1, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(GraphicToSegmentKind(c.graphic), c.kind) << c.graphic;
    for (int32_t kind = 3; kind <= 13; ++kind)
        EXPECT_EQ(SegmentKindToGraphic(kind), kind - 3) << kind;
    // Kinds outside 3 to 13 fall back to graphic 11, so the two mappings undo each other only for
    // known graphics: 12 becomes kind 18, which comes back as 11.
    for (int32_t kind : {0, 2, 14, 18})
        EXPECT_EQ(SegmentKindToGraphic(kind), 11) << kind;
    EXPECT_EQ(GetDefaultSegmentSpacing(), 3.5f);
}

TEST(LabelsTest, ConditionMenuPositions) {
    // The menu order differs from the stored values in two places: position 5 holds 11 and
    // position 11 holds 12. Value 5, which has no label, is therefore never offered, and a
    // position must be translated before it is stored.
    const int32_t expected[] = {0, 1, 2, 3, 4, 11, 6, 7, 8, 9, 10, 12};
    for (int32_t position = 0; position < 12; ++position)
        EXPECT_EQ(GetConditionListValue(position), expected[position]) << position;
    EXPECT_EQ(GetConditionListValue(12), -1);
    EXPECT_EQ(GetConditionListValue(-1), -1);
}

TEST(TeamFunctionsTest, TeamsOfModesAndSlots) {
    // The per-team figure is a whole division, so mode 8 with its 3 teams puts 8 / 3 = 2 players
    // in a team. A count is even when it divides by the team number without a rest: 4 fits 2 teams
    // but not 3. Mode 1 accepts a single player although it has 8 teams.
    struct ModeCase {
        int32_t mode;
        int32_t teams;
        int32_t perTeamOf8;
        uint32_t evenFor4;
        uint32_t evenFor1;
    } modes[] = {
        {1, 8, 1, 1, 1}, {4, 2, 4, 1, 0}, {8, 3, 2, 0, 0}, {16, 4, 2, 1, 0}, {32, 1, 8, 1, 1}, {0, 1, 8, 1, 1},
    };
    for (const ModeCase& m : modes) {
        EXPECT_EQ(GetTeamCount(m.mode), m.teams) << m.mode;
        // The fallback of 5 replaces the team count only in mode 1; the other modes ignore it.
        EXPECT_EQ(GetTeamCountOr(m.mode, 5), m.mode == 1 ? 5 : m.teams) << m.mode;
        EXPECT_EQ(GetPlayersPerTeam(m.mode, 8), m.perTeamOf8) << m.mode;
        EXPECT_EQ(IsPlayerCountEven(4, m.mode), m.evenFor4) << m.mode;
        EXPECT_EQ(IsPlayerCountEven(1, m.mode), m.evenFor1) << m.mode;
    }
    // Slots are dealt round the teams and teams count from 1, so slot 7 of 3 teams gives 7 % 3 + 1
    // = 2. With no teams the answer is team 1, which avoids a division by zero. Slot -1 wraps to
    // the last team, where a plain C++ remainder would give -1 + 1 = 0.
    struct SlotCase {
        int32_t slot;
        int32_t teams;
        int32_t team;
    } slots[] = {{7, 8, 8}, {7, 3, 2}, {0, 3, 1}, {5, 0, 1}, {4, 2, 1}, {-1, 3, 3}};
    for (const SlotCase& s : slots)
        EXPECT_EQ(GetTeamOfSlot(s.slot, s.teams), s.team) << s.slot << " of " << s.teams;
    // Four bits are set but three are counted, so this is not a plain bit count.
    EXPECT_EQ(CountTeamModes(1 | 4 | 16 | 32), 3);
    EXPECT_EQ(CountTeamModes(0), 0);
}

TEST(TeamFunctionsTest, LayoutTable) {
    // A valid layout is a list of non-zero numbers joined by single v's; an invalid one must give
    // zero for every figure. Oversized numbers are capped: 123456789 counts as 9999999, which
    // makes 10000000 players with the other team's one.
    struct Case {
        const char* layout;
        int32_t valid;
        int32_t teams;
        int32_t players;
        int32_t largest;
    } cases[] = {
        {"2v2", 1, 2, 4, 2},     {"1v1v1", 1, 3, 3, 1}, {"3v1", 1, 2, 4, 3},  {"vv", 0, 0, 0, 0},
        {"v2", 0, 0, 0, 0},      {"2v", 0, 0, 0, 0},    {"22", 0, 0, 0, 0},   {"0v1", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},        {"2vv2", 0, 0, 0, 0},  {"2x2", 0, 0, 0, 0},
        {"123456789v1", 1, 2, 9999999 + 1, 9999999},
    };
    for (const Case& c : cases) {
        // Starts at a value that no row expects, so the later check fails if the function leaves
        // the output unwritten, as it might for an invalid layout.
        int32_t largest = -1;
        EXPECT_EQ(IsTeamLayoutValid(c.layout), c.valid) << c.layout;
        EXPECT_EQ(GetLayoutTeamCount(c.layout), c.teams) << c.layout;
        EXPECT_EQ(GetLayoutPlayerCount(c.layout, 0, &largest), c.players) << c.layout;
        EXPECT_EQ(largest, c.largest) << c.layout;
    }
    // The second argument picks one team, counted from 1, while 0 asks for the whole layout. Team
    // 3 of "3v1" does not exist and has no players.
    EXPECT_EQ(GetLayoutPlayerCount("3v1", 1), 3);
    EXPECT_EQ(GetLayoutPlayerCount("3v1", 2), 1);
    EXPECT_EQ(GetLayoutPlayerCount("3v1", 3), 0);
}

TEST(DashStylesTest, RulesAndFixedStyles) {
    SeedRand(11);
    for (int32_t i = 0; i < 50; ++i) {
        const int32_t style = PickDashStyle(0);
        ASSERT_TRUE(style == 0 || style == 1) << style;
    }
    EXPECT_EQ(PickDashStyle(1), 0);
    EXPECT_EQ(PickDashStyle(2), 1);
    // An unknown rule falls back to style 0 instead of drawing at random.
    EXPECT_EQ(PickDashStyle(7), 0);
    EXPECT_EQ(IsFixedDashStyle(1), 1u);
    EXPECT_EQ(IsFixedDashStyle(2), 0u);

    // The same seed must replay the same draw.
    SeedRand(3);
    const int32_t first = PickDashStyle(0);
    SeedRand(3);
    EXPECT_EQ(PickDashStyle(0), first) << "drawn from the gameplay generator alone";
}

// Win condition 2 depends on the game mode, being refused in mode 1 and offered in mode 0, while
// condition 1 stays available in mode 1.
TEST(LevelSettingsTest, ScoreReachedNeedsScoreMode) {
    LevelHeader settings;
    settings.gameMode = 1;
    EXPECT_EQ(IsWinConditionAvailable(2, settings), 0u);
    EXPECT_EQ(IsWinConditionAvailable(1, settings), 1u);
    settings.gameMode = 0;
    EXPECT_EQ(IsWinConditionAvailable(2, settings), 1u);
}

TEST(EditorShapesTest, CornersAndIcons) {
    Vec3 a{10.0f, -5.0f, 0.0f};
    Vec3 b{-2.0f, 7.0f, 0.0f};
    // Afterwards a holds the smaller x and the greater y, and b the opposite corner. The
    // rectangles passed to IsIconInRect below are written in that order.
    OrderRectCorners(a, b);
    EXPECT_EQ(a.x, -2.0f);
    EXPECT_EQ(a.y, 7.0f);
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.y, -5.0f);

    IconBounds icon;
    icon.position = {0.0f, 0.0f, 0.0f};
    icon.width = 30.0f;
    icon.height = 10.0f;
    // Mode 0 tests the 30 by 10 box, whose halves are 15 and 5; mode 1 uses this extent in both
    // directions. The point at y 14 is thus inside in mode 1 although it lies far above the box.
    // Points exactly on a limit are outside.
    icon.halfExtent = 15.0f;
    struct Case {
        Vec3 point;
        int32_t mode;
        uint32_t inside;
    } cases[] = {
        {{14.9f, 4.9f, 0.0f}, 0, 1}, {{15.0f, 0.0f, 0.0f}, 0, 0}, {{0.0f, 5.0f, 0.0f}, 0, 0},
        {{0.0f, 14.0f, 0.0f}, 1, 1}, {{0.0f, 15.0f, 0.0f}, 1, 0}, {{-15.0f, 0.0f, 0.0f}, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInShape(icon, c.point, c.mode), c.inside) << c.point.x << "," << c.point.y << " mode " << c.mode;

    // In mode 0 the whole box, from -15 to 15 and -5 to 5, must fit strictly inside the rectangle.
    EXPECT_EQ(IsIconInRect(icon, {-16.0f, 6.0f, 0.0f}, {16.0f, -6.0f, 0.0f}, 0), 1u);
    EXPECT_EQ(IsIconInRect(icon, {-15.0f, 6.0f, 0.0f}, {16.0f, -6.0f, 0.0f}, 0), 0u) << "an edge is outside";
    // In mode 1 the icon's centre is enough, so a rectangle much smaller than the icon still
    // selects it. The next rectangle starts at x 0, which puts the centre on its edge and leaves
    // it out.
    EXPECT_EQ(IsIconInRect(icon, {-1.0f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, 1), 1u);
    EXPECT_EQ(IsIconInRect(icon, {0.0f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, 1), 0u);
}

TEST(DashStylesTest, TheDashRuleSettlesAStyle) {
    struct Case {
        int32_t style, rule, settled;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 2},  // rule 0 leaves the choice to the player
        {2, 1, 0}, {2, 2, 1},             // a single-style rule answers the choice
        {3, 1, 0}, {3, 2, 1},             // style 3 is drawn by the rule
        {4, 1, 4},                        // the stored style is the caller's to look up
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyDashRule(c.style, c.rule), c.settled) << c.style << " under rule " << c.rule;
    // Both calls start from the same seed, so the result must equal the generator's first pick; an
    // extra draw made beforehand would shift the sequence.
    SeedRand(5);
    const int32_t drawn = ApplyDashRule(3, 0);
    SeedRand(5);
    EXPECT_EQ(drawn, PickDashStyle(0)) << "style 3 under rule 0 draws once from the gameplay generator";
}
