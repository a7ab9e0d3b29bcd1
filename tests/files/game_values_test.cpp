/*
 * Checks small lookup and rule functions of the game, such as colours, world limits, hull
 * materials, team layouts and script names, and then the nearest-unit search and the stored lobby
 * block. Many tests walk a table of inputs and expected results and print the input when a row
 * fails. The others first build the game state they need: a shell game, a sound manager, a level
 * state or an online object. The tested functions find these objects without being handed them, so
 * the checks for a missing object have to run before the object is created.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "elements/ball.h"
#include "elements/hull.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "files/nearest_unit.h"
#include "files/session_info.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "engine/core/folders.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"
#include "tests/game/recording_sound_game.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"
#include "game/kelto_unit.h"
#include "tests/elements/element_makers.h"
#include "tests/game/level_fixture.h"

namespace {

// Red, green and blue may be off by a millionth, which leaves room for rounding in hue and
// saturation arithmetic, while alpha has to match exactly. The label tells the colours of one test
// apart on failure.
void ExpectColour(const Rgba& actual, const Rgba& expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-6f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-6f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-6f) << what;
    EXPECT_EQ(actual.a, expected.a) << what;
}

// What the element factory was asked to make, through makers of the test's
// own for every type.
struct MadeElement {
    uint32_t type;
    uint32_t id;
    Vec3 position;
    std::string name;
    // Good for comparing addresses only: the test deletes the element through the pointer the
    // factory returned, and the record then outlives it.
    CEnemy* element;
};
// MakeRecorded is a plain function with no object to keep its records in, so they collect here. A
// test clears the list before it starts.
std::vector<MadeElement> g_MadeElements;

// Takes the place of the makers while ScopedElementMakers is alive. It notes the construction
// values and hands the new element to the caller, who has to delete it.
CEnemy* MakeRecorded(uint32_t type, const ElementConstruction& c) {
    auto* element = new TestElement(c.elementId, type, c.engine, c.name);
    g_MadeElements.push_back({type, c.elementId, c.position, c.name, element});
    return element;
}

}  // namespace

TEST(GameColoursTest, PaletteAndFixedColours) {
    ExpectColour(GetPaletteColor(0), {0.5f, 0.5f, 1.0f, 1.0f}, "palette 0");
    ExpectColour(GetPaletteColor(1), {1.0f, 0.9f, 0.1f, 1.0f}, "palette 1");
    ExpectColour(GetPaletteColor(8), {1.0f, 0.5f, 0.5f, 1.0f}, "palette 8");
    // 9 and -1 lie on either side of the indexes that have a colour; both give opaque white.
    ExpectColour(GetPaletteColor(9), {1.0f, 1.0f, 1.0f, 1.0f}, "palette 9");
    ExpectColour(GetPaletteColor(-1), {1.0f, 1.0f, 1.0f, 1.0f}, "palette -1");
    ExpectColour(GetEditorHighlightColor(true), {0.2f, 1.0f, 0.2f, 0.5f}, "selected");
    ExpectColour(GetEditorHighlightColor(false), {0.8f, 0.2f, 0.0f, 0.5f}, "not selected");
    ExpectColour(GetLinkColor(3, true), {0.984f, 0.968f, 0.266f, 0.75f}, "active link");
    ExpectColour(GetLinkColor(3, false), {0.96f, 0.756f, 0.286f, 0.75f}, "link");
}

TEST(GameColoursTest, TeamColours) {
    // The index runs through 48 hues at full saturation and then through the same hues at 0.6. So
    // 16 / 48 is a third of the circle, pure green, and 64 = 48 + 16 is the paler green, whose
    // weak channels are 1 - 0.6 = 0.4. 97 lies past both runs.
    ExpectColour(GetTeamColor(0), {1.0f, 0.0f, 0.0f, 1.0f}, "hue 0, full saturation");
    ExpectColour(GetTeamColor(48), {1.0f, 0.4f, 0.4f, 1.0f}, "hue 0, saturation 0.6");
    ExpectColour(GetTeamColor(16), {0.0f, 1.0f, 0.0f, 1.0f}, "a third of the hues");
    ExpectColour(GetTeamColor(64), {0.4f, 1.0f, 0.4f, 1.0f}, "a third, saturation 0.6");
    ExpectColour(GetTeamColor(97), {1.0f, 1.0f, 1.0f, 1.0f}, "white");
}

TEST(GameColoursTest, ShiftValueAndSaturation) {
    // The value is the largest channel, here 1. Bringing it down to 0.5 halves all three channels,
    // which keeps hue and saturation, and alpha passes through.
    ExpectColour(ShiftColorValue(0.5f, 0.5f, 1.0f, 0.3f, -0.5f), {0.25f, 0.25f, 0.5f, 0.3f}, "darker");
    // The saturation is (1 - 0.5) / 1 = 0.5. Adding 0.5 makes it 1, so the two weaker channels
    // fall to 0 while the largest stays at 1.
    ExpectColour(ShiftColorSaturation(0.5f, 0.5f, 1.0f, 0.3f, 0.5f), {0.0f, 0.0f, 1.0f, 0.3f}, "stronger");
}

TEST(GameColoursTest, PlayerColourIndexMatchesExactly) {
    // 4 is the answer for a colour that no player has, and also when there is no game to hold the
    // player colours.
    EXPECT_EQ(FindPlayerColorIndex({0.2f, 0.25f, 1, 1}), 4);  // no game object yet
    CGame game{CGame::Shell{}};
    game.playerColors[0] = {1, 0, 0, 1};
    game.playerColors[2] = {0, 0.5f, 1, 1};
    EXPECT_EQ(FindPlayerColorIndex({0, 0.5f, 1, 1}), 2);
    EXPECT_EQ(FindPlayerColorIndex({1, 0, 0, 1}), 0);
    // Alpha alone differs, by 0.01, and that is enough to lose the match.
    EXPECT_EQ(FindPlayerColorIndex({1, 0, 0, 0.99f}), 4);
}

TEST(GameColoursTest, NoTeamTextureWithoutAResourceManagerOrForOtherTeams) {
    // Stops the test if a resource manager is left over from elsewhere, since the loop would then
    // not be checking the case it is meant for.
    ASSERT_EQ(g_ResourceManager, nullptr);
    for (int32_t team : {-1, 0, 3, 4})
        EXPECT_EQ(GetTeamTexture(team), nullptr) << team;
}

TEST(GameValuesTest, ClampToWorld) {
    struct Case {
        float in;
        float out;
    };
    // The limits themselves pass unchanged, 5120.5 is just outside, and 1e30 shows that the size
    // of the overshoot does not matter.
    const Case cases[] = {{-6000.0f, -5120.0f}, {-5120.0f, -5120.0f}, {0.0f, 0.0f},
                          {5120.0f, 5120.0f},   {5120.5f, 5120.0f},   {1e30f, 5120.0f}};
    for (const Case& c : cases) {
        // y starts from the mirrored input, so one row covers both axes and both limits: for
        // -6000, x stops at -5120 while y comes from 6000 and stops at 5120. In the zero row -0
        // compares equal to 0.
        float x = c.in, y = -c.in;
        ClampToWorld(&x, &y);
        EXPECT_EQ(x, c.out) << c.in;
        EXPECT_EQ(y, -c.out) << c.in;
    }
    // Either pointer may be null. The other coordinate is still clamped, and two null pointers do
    // nothing.
    float y = 9000.0f;
    ClampToWorld(nullptr, &y);
    EXPECT_EQ(y, 5120.0f);
    ClampToWorld(nullptr, nullptr);
}

TEST(GameValuesTest, EditorLineWidthAndLerp) {
    // The width grows as the argument falls: 3 at -100, 6.25 at -1000 and 9 at -2000.
    EXPECT_EQ(GetEditorLineWidth(-1000.0f), 6.25f);
    EXPECT_EQ(GetEditorLineWidth(-100.0f), 3.0f);
    EXPECT_EQ(GetEditorLineWidth(-2000.0f), 9.0f);
    EXPECT_EQ(GetEditorLineWidth(500.0f), 3.0f);  // below the plane
    EXPECT_EQ(GetEditorLineWidth(), 3.0f);        // no renderer
    EXPECT_EQ(Lerp(2.0f, 10.0f, 0.25f), 4.0f);
    // The factor is not held to 0..1: 2 + 8 * 1.5 = 14 goes past the end value.
    EXPECT_EQ(Lerp(2.0f, 10.0f, 1.5f), 14.0f);
}

TEST(GameValuesTest, HullMaterialsByStyle) {
    // One row for each style from 0 to 8 and one character for each material from 0 to 14, with 1
    // for an allowed pair. Style 3, for example, takes materials 0 to 9 and 12.
    const std::string allowed[] = {
        "111111111111100", "111111111111100", "111111111111100", "111111111100100", "111111111100100",
        "000000000000011", "100000000001000", "000000000010000", "111111111111111",
    };
    // Subtracting '0' turns the character into the 0 or 1 that the function returns. The material
    // is the first argument here, whereas FixHullVariant takes the style first.
    for (int32_t style = 0; style < 9; ++style)
        for (int32_t material = 0; material < 15; ++material)
            EXPECT_EQ(IsHullVariantAllowed(material, style), allowed[style][size_t(material)] - '0')
                << "style " << style << " material " << material;
    EXPECT_EQ(IsHullVariantAllowed(0, 9), 0);
    // Style 8 allows every material in the table, so these two refusals can only come from the
    // material being out of range.
    EXPECT_EQ(IsHullVariantAllowed(15, 8), 0);
    EXPECT_EQ(IsHullVariantAllowed(-1, 8), 0);

    struct Case {
        int32_t style, material, fixed;
    };
    // An allowed material stays as it is, and a refused one is replaced by one that suits the
    // style: 12 for style 3, 13 for style 5, 0 for style 6, 10 for style 7. A style outside the
    // table gives 1.
    const Case cases[] = {{3, 10, 12}, {3, 9, 9}, {7, 0, 10}, {0, 13, 0}, {4, 12, 12}, {5, 2, 13},
                          {5, 14, 14}, {6, 11, 11}, {6, 5, 0}, {8, 14, 14}, {8, 20, 10}, {9, 0, 1}, {-1, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FixHullVariant(c.style, c.material), c.fixed) << c.style << " " << c.material;
}

TEST(GameValuesTest, TeamModeForTeamCount) {
    // Two, three and four teams give the single bit 1 << count, so three teams give 8. Eight teams
    // give 1, and the other counts give 0.
    const int32_t modes[] = {0, 0, 4, 8, 16, 0, 0, 0, 1, 0};
    for (int32_t count = 0; count < 10; ++count)
        EXPECT_EQ(TeamModeForTeamCount(count), modes[count]) << count;
}

TEST(TeamLayoutTest, ValidityTeamsAndSizes) {
    struct Case {
        const char* layout;
        int32_t valid, teams, players, team2;
    };
    // A valid layout is two or more sizes above 0 joined by a small v. Anything else, such as a
    // space, a capital V or an empty part, makes all the counts 0. The eleven-digit size would
    // overflow 32 bits; it is capped at 9999999, and the second team's 1 brings the total to
    // 10000000.
    const Case cases[] = {
        {"2v2", 1, 2, 4, 2},     {"3v1", 1, 2, 4, 1}, {"1v1v1", 1, 3, 3, 1}, {"12v3", 1, 2, 15, 3},
        {"2vv1", 0, 0, 0, 0},    {"v2", 0, 0, 0, 0},  {"2v", 0, 0, 0, 0},    {"22", 0, 0, 0, 0},
        {"2v0", 0, 0, 0, 0},     {"", 0, 0, 0, 0},    {"2V2", 0, 0, 0, 0},   {"2 v2", 0, 0, 0, 0},
        {"99999999999v1", 1, 2, 10000000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTeamLayoutValid(c.layout), c.valid) << c.layout;
        EXPECT_EQ(GetLayoutTeamCount(c.layout), c.teams) << c.layout;
        EXPECT_EQ(GetLayoutPlayerCount(c.layout), c.players) << c.layout;
        // Teams are numbered from 1, so this asks for the second size, which is 3 in 12v3.
        EXPECT_EQ(GetLayoutPlayerCount(c.layout, 2), c.team2) << c.layout;
    }
    EXPECT_EQ(GetLayoutPlayerCount("2v3", 3), 0);
}

TEST(GameValuesTest, PlayersAreDealtToTheTeamsInTurn) {
    struct Case {
        const char* layout;
        std::vector<int32_t> teams;  // by slot from 0
    };
    // Slots go round the teams and pass over those that are full. In 1v3v1 slots 0 to 2 take teams
    // 1, 2 and 3, and slots 3 and 4 both fall to team 2, the only one with room left.
    const Case cases[] = {
        {"2v2", {1, 2, 1, 2}},
        {"3v1", {1, 2, 1, 1}},
        {"2v1", {1, 2, 1}},
        {"1v1v1", {1, 2, 3}},
        {"1v3v1", {1, 2, 3, 2, 2}},
    };
    for (const Case& c : cases) {
        for (size_t slot = 0; slot < c.teams.size(); ++slot)
            EXPECT_EQ(TeamForPlayerSlot(int32_t(slot), c.layout), c.teams[slot]) << c.layout << " slot " << slot;
        // Every place is taken: no team, and no endless search for one.
        EXPECT_EQ(TeamForPlayerSlot(int32_t(c.teams.size()), c.layout), 0) << c.layout;
    }
    EXPECT_EQ(TeamForPlayerSlot(2000000000, "2v2"), 0);
    EXPECT_EQ(TeamForPlayerSlot(0, "2vv2"), 0);
    EXPECT_EQ(TeamForPlayerSlot(-1, "2v2"), 0);
    // The limit lies between eight and nine teams: nine are refused even for the first slot, while
    // eight still work for their last one.
    EXPECT_EQ(TeamForPlayerSlot(0, "1v1v1v1v1v1v1v1v1"), 0);  // nine teams
    EXPECT_EQ(TeamForPlayerSlot(7, "1v1v1v1v1v1v1v1"), 8);
}

TEST(GameValuesTest, ReservedScriptNames) {
    struct Case {
        const char* name;
        int32_t free;
    };
    // The result is 0 for a reserved name and 1 for a free one. The digits 1 and 8 are taken while
    // 0 and 9 are not. Case counts, and so does the whole name: player10 is free although it
    // begins with player1.
    const Case cases[] = {{"player3", 0}, {"player1", 0}, {"player8", 0},   {"team1", 0},   {"team8", 0},
                          {"botPlayerGuide", 0}, {"Player3", 1}, {"player9", 1}, {"player0", 1},
                          {"team9", 1},   {"player10", 1}, {"player", 1},   {"", 1},        {"botplayerguide", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(IsReservedScriptName(c.name), c.free) << c.name;
}

TEST(GameValuesTest, CampaignTables) {
    // Positions count from 0, so the fifth lesson gives 4, and 5 is the answer for a null name or
    // one that is not in the table. Case and a trailing space both spoil a match.
    EXPECT_EQ(FindCampaignLevelA("Lesson 1"), 0);
    EXPECT_EQ(FindCampaignLevelA("Lesson 5"), 4);
    EXPECT_EQ(FindCampaignLevelA("Mission 1"), 5);
    EXPECT_EQ(FindCampaignLevelB("Mission 3"), 2);
    EXPECT_EQ(FindCampaignLevelB("mission 3"), 5);
    EXPECT_EQ(FindCampaignLevelB("Mission 3 "), 5);
    EXPECT_EQ(FindCampaignLevelA(nullptr), 5);
    EXPECT_EQ(FindCampaignLevelB(nullptr), 5);
}

TEST(GameValuesTest, FirstCampaignSong) {
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 0) << "no game object";
    TempDir home;
    SetEngineFolders(home.path(), home.path());  // the sound manager reads the settings
    CGame game{CGame::Shell{}};
    game.builtInSequence = 1;
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 0) << "no sound manager";
    RecordingSoundGame sounds;
    CSoundManager manager(sounds);
    // With song 7 every condition of this test is met: the exact name, the built-in sequence, no
    // user sequence and the right song. The checks that follow break one of them at a time.
    manager.music.currentSong = 7;
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 1);
    EXPECT_EQ(IsFirstCampaignSongPlaying("basics"), 0);
    manager.music.currentSong = 6;
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 0);
    // Put back so that the user sequence alone is what turns the next answer to 0.
    manager.music.currentSong = 7;
    game.userSequence = 1;
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 0);
    game.userSequence = 0;
    game.builtInSequence = 0;
    EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), 0);
}

TEST(GameValuesTest, PresetElementsComeFromTheFactoryOrAreHulls) {
    {
        // The recording makers last until the inner block closes, so the ball further down is made
        // by the game's own maker.
        ScopedElementMakers<MakeRecorded> makers;
        std::vector<MadeElement>& made = g_MadeElements;
        made.clear();
        const Vec3 position = {7680.0f, 7680.0f, 0.0f};
        for (uint32_t type = 0; type < 45; ++type) {
            // These 17 types go through the factory. Type 15 is a hull made without it, and the
            // remaining types give no element at all.
            const bool fromFactory =
                type == 8 || type == 14 || (type >= 19 && type <= 24) || (type >= 31 && type <= 39);
            // Comparing the count before and after the call shows whether the factory was asked,
            // which a null result alone would not tell.
            const size_t before = made.size();
            CPresetableElement* element = CreatePresetElement(type, 0, position, "PresetHelperEntityA");
            if (fromFactory) {
                // An assertion, because the checks below read the last record and need one to be
                // there.
                ASSERT_EQ(made.size(), before + 1) << type;
                EXPECT_EQ(element, static_cast<CPresetableElement*>(made.back().element)) << type;
                EXPECT_EQ(made.back().type, type);
                EXPECT_EQ(made.back().id, 0u);
                EXPECT_EQ(made.back().position.x, 7680.0f);
                EXPECT_EQ(made.back().name, "PresetHelperEntityA");
            } else if (type == 15) {
                const CHull* hull = dynamic_cast<CHull*>(element);
                ASSERT_NE(hull, nullptr);
                EXPECT_EQ(hull->elementType, 15u);
                EXPECT_EQ(hull->id, kHullIdNone) << "the writer gives it an id";
                EXPECT_EQ(made.size(), before);
            } else {
                EXPECT_EQ(element, nullptr) << type;
                EXPECT_EQ(made.size(), before) << type;
            }
            // The caller owns the result. For the types without an element this deletes null,
            // which does nothing.
            delete element;
        }
    }

    // With the game's own classes: a ball preset holds its values in a ball.
    CPresetableElement* ball =
        CreatePresetElement(kElementBall, 0, Vec3{7680.0f, 7680.0f, 0.0f}, "PresetHelperEntityB");
    EXPECT_NE(dynamic_cast<CEnBall*>(ball), nullptr);
    delete ball;
}

TEST(NearestUnitTest, TheDistanceIsTheSameBitsOnEveryMachine) {
    struct Case {
        float dx, dy;
        uint32_t bits;
    };
    // The distance is an approximation, and its error is part of what is fixed here. 3 and 4 give
    // about 5.0015, a little above the 0x40A00000 of an exact 5, while 500 and 0 give exactly 500.
    // Two zeros give a tiny positive number instead of 0.
    const Case cases[] = {
        {3.0f, 4.0f, 0x40A00C7Du},      {10240.0f, 0.0f, 0x46200C7Du}, {0.1f, 0.2f, 0x3E64FA50u},
        {-1234.5f, 987.25f, 0x44C5B2A2u}, {500.0f, 0.0f, 0x43FA0000u},   {0.0f, 0.0f, 0x1F400000u},
        // Single-precision sums: a sum formed in double would round differently here.
        {0.74f, 1.95f, 0x40057BF3u},
    };
    // Bits are compared because a tolerance would let a different rounding pass.
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(NearestUnitDistance(c.dx, c.dy)), c.bits) << c.dx << " " << c.dy;
}

// The units of a level state of their own.
class NearestUnitSearchTest : public LevelTest {
protected:
    // Puts a unit into the level state, which must exist by then; the tests do not delete the unit
    // themselves. One that is not alive is marked as dying and stays in the level, where a search
    // can still meet it.
    CKeltoUnit* Unit(float x, float y, bool alive) {
        auto* unit = new CKeltoUnit(state->NewUnitSlot(), Vec3{x, y, 0.0f}, 0, 0, 1, "", 1);
        state->AddUnit(unit, 0);
        unit->state = alive ? kUnitAlive : kUnitDying;
        return unit;
    }
};

TEST_F(NearestUnitSearchTest, FindsTheNearestInRange) {
    const Vec3 point = {100.0f, 100.0f, 0.0f};
    float distance = -1.0f;
    EXPECT_EQ(FindNearestUnit(&point, &distance, true), nullptr) << "no level";
    MakeState();
    EXPECT_EQ(FindNearestUnit(&point, &distance, true), nullptr) << "no units";

    // Seen from the point, the three units are 300, 50 and 200 away. The dying one is nearest, and
    // the living one at 200 wins once the last argument asks for living units.
    Unit(400.0f, 100.0f, true);
    CKeltoUnit* dying = Unit(100.0f, 150.0f, false);
    CKeltoUnit* living = Unit(100.0f, 300.0f, true);
    EXPECT_EQ(FindNearestUnit(&point, &distance, false), dying);
    // The expected value comes from the same function because the distance is approximate and need
    // not be exactly 50.
    EXPECT_EQ(distance, NearestUnitDistance(0.0f, -50.0f));
    EXPECT_EQ(FindNearestUnit(&point, &distance, true), living);
    // A null distance only means that the caller does not want it, whereas without a point there
    // is nothing to search from.
    EXPECT_EQ(FindNearestUnit(&point, nullptr, true), living);
    EXPECT_EQ(FindNearestUnit(nullptr, &distance, true), nullptr);
    // With the level gone the search must find nothing, so it may not hold on to units it saw
    // before.
    state.reset();
    EXPECT_EQ(FindNearestUnit(&point, &distance, true), nullptr);
}

TEST_F(NearestUnitSearchTest, NeverAtTheRangeAndTheFirstOfEqualsWins) {
    const Vec3 origin = {0.0f, 0.0f, 0.0f};
    MakeState();
    // Both units stand exactly at the range of 10240, which already counts as outside.
    Unit(10240.0f, 0.0f, true);
    Unit(0.0f, -10240.0f, true);
    float distance = -1.0f;
    EXPECT_EQ(FindNearestUnit(&origin, &distance, true), nullptr);
    EXPECT_EQ(distance, -1.0f);  // left alone

    // Starts again with an empty level. The far unit goes in first, to show that being first does
    // not help when out of range.
    MakeState();
    Unit(10240.0f, 0.0f, true);
    // This unit and the next two are all 300 away, so only the order in which they were added can
    // decide.
    CKeltoUnit* first = Unit(0.0f, 300.0f, true);
    Unit(300.0f, 0.0f, true);
    Unit(-300.0f, 0.0f, true);
    EXPECT_EQ(FindNearestUnit(&origin, &distance, true), first);
    EXPECT_EQ(distance, NearestUnitDistance(300.0f, 0.0f));
}

TEST(SessionInfoTest, KeepsTheLastLobbyBlock) {
    // The block is shared by the whole program and may hold an earlier store, so it starts from
    // zero here.
    std::memset(GetSessionInfo()->bytes, 0, kLobbyBlockSize);
    StoreSessionInfo();  // no online object: unchanged
    EXPECT_EQ(GetSessionInfo()->bytes[0], 0);

    OsManualClock clock;
    CNetInterface online(nullptr, &clock, false);
    g_NetInterface = &online;
    LobbyInfo& lobby = NetInterfaceProbe::Lobby(online);
    // Filled in before the lobby is joined, so that the refused store would have something to
    // copy.
    lobby.memberCount = 3;
    std::snprintf(lobby.members[2].name, sizeof lobby.members[2].name, "%s", "Ann");
    StoreSessionInfo();  // in no lobby: unchanged
    EXPECT_EQ(GetSessionInfo()->bytes[0], 0);

    // Nothing but the lobby state changes here, so it alone decides that the block is now copied.
    NetInterfaceProbe::LobbyState(online) = kLobbyJoined;
    StoreSessionInfo();
    EXPECT_EQ(std::memcmp(GetSessionInfo()->bytes, &lobby, kLobbyBlockSize), 0);

    // A copy is needed because lobby refers to the online object's own block, which is changed
    // below.
    const LobbyInfo kept = lobby;
    NetInterfaceProbe::LobbyState(online) = kLobbyNone;
    lobby.memberCount = 1;
    StoreSessionInfo();
    EXPECT_EQ(std::memcmp(GetSessionInfo()->bytes, &kept, kLobbyBlockSize), 0) << "the last lobby's block stays";
    // The online object is local to this test, and the global must not point to it after it is
    // gone.
    g_NetInterface = nullptr;
}
