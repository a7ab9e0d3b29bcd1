// The level check on tiny levels built in a real editor state: which rules
// speak, in which order, critical or not, and the report the panel lists.
#include "editor/level_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/script_trigger.h"
#include "elements/sensor.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

// The level's name also stands in the script path "../Tiny/Boss.txt" further down, so the two have
// to change together.
constexpr const char* kCheckSequence = "Checked";
constexpr const char* kCheckLevel = "Tiny";

// A copy of one result by value. CheckLevel replaces the editor's list, so a test that compares
// two runs needs the first one's lines to outlive it. Results fills the members by position, so
// their order here must match its push_back.
struct Found {
    std::string text;
    uint32_t target, object, critical, help, extra;
};

// Builds a small level step by step: Open gives the editor, the Add helpers put hulls, starts,
// elements and sensors into it, and Results or Texts read what CheckLevel left. Objects handed to
// the editor are not freed by the tests.
class LevelCheckTest : public LevelTest {
protected:
    // The editor state goes first, while the collection its level came from still exists. The
    // pointer is cleared before the base teardown can meet it.
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // An editor on an empty level of the header given.
    CLevelEditor& Open(const LevelHeader& header) {
        // A test may open several levels in turn. Each call ends the editor before it, so a
        // reference from an earlier Open is dead afterwards.
        state.reset();
        delete game->currentCollection;
        game->currentCollection = new CLevelCollection(kCheckSequence);
        game->userSequence = 1;
        // The level file must be there before MakeEditor, which loads it.
        WriteTestFile(ModLevelFilePath(kCheckSequence, kCheckLevel), LevelFileBytes(header));
        CLevelEditor& editor = MakeEditor(kCheckLevel);
        // An EXPECT, because the ASSERT macros return without a value and so do not compile in a
        // function that returns one.
        EXPECT_EQ(editor.loadResult, kResultSuccess);
        return editor;
    }
    static LevelHeader Single() {
        LevelHeader header = PlayableLevelHeader();
        header.maxPlayers = 1;
        header.teamModes = 0;
        return header;
    }
    // The modes are bits: in the cases below 1 is free for all, 4 asks for two teams and 16 for
    // four.
    static LevelHeader Multi(int32_t players, uint8_t modes) {
        LevelHeader header = PlayableLevelHeader();
        header.maxPlayers = players;
        header.teamModes = modes;
        return header;
    }

    // A field wall: a square of style 0 around the middle.
    static CHull* AddField(CLevelEditor& editor, float half = 500.0f) {
        auto* hull = new CHull(editor.NextHullId());
        hull->AddNode(-half, -half);
        hull->AddNode(half, -half);
        hull->AddNode(half, half);
        hull->AddNode(-half, half);
        for (int32_t i = 0; i < hull->nodes.GetCount(); ++i)
            hull->nodes.Get<CHullNode>(i)->id = editor.NextNodeId();
        EXPECT_EQ(editor.AddHull(hull, 0), 1u);
        hull->BuildGeometry();
        hull->Rebuild();
        return hull;
    }
    // Team 0 stands for any team. Without a position the start lies at 0/0, which is the place the
    // expected messages name.
    static CKeltoUnit* AddStart(CLevelEditor& editor, int32_t team, float x = 0.0f, float y = 0.0f) {
        CKeltoUnit* unit =
            editor.CreateKeltoUnit(editor.NewUnitSlot(), Vec3{x, y, 0.0f}, 0, team, 0, 1, 1, std::string());
        unit->colorIndex = team;
        EXPECT_EQ(editor.AddUnit(unit, 0), 1u);
        return unit;
    }
    static CEnemy* AddElement(CLevelEditor& editor, uint32_t type, float x = 0.0f, float y = 0.0f) {
        CEnemy* element = CreateElement(type, editor.NextElementId(), Vec3{x, y, 0.0f}, nullptr, "", 0, 0);
        EXPECT_NE(element, nullptr) << type;
        if (element) {
            EXPECT_EQ(editor.AddElement(element, 0), 1u);
        }
        return element;
    }
    static CSensor* AddSensor(CLevelEditor& editor, uint32_t type, float x = 0.0f, float y = 0.0f) {
        const uint32_t id = editor.NextSensorId();
        CSensor* sensor = editor.CreateSensor(type, int32_t(id), Vec3{x, y, 0.0f});
        EXPECT_NE(sensor, nullptr) << type;
        if (sensor) {
            sensor->id = int32_t(id);
            EXPECT_EQ(editor.AddSensor(sensor, 0), 1u);
        }
        return sensor;
    }

    static std::vector<Found> Results(const CLevelEditor& editor) {
        std::vector<Found> found;
        for (int32_t i = 0; i < editor.checkResults.GetCount(); ++i) {
            const auto* r = static_cast<const LevelCheckResult*>(editor.checkResults.GetAt(i));
            found.push_back({r->text, r->target, r->object, r->critical, r->helpTopic, r->extra});
        }
        return found;
    }
    static std::vector<std::string> Texts(const CLevelEditor& editor) {
        std::vector<std::string> texts;
        for (const Found& f : Results(editor))
            texts.push_back(f.text);
        return texts;
    }
};

using Lines = std::vector<std::string>;

// A preset's values that name presets the level lacks.
class NeedyHolder : public CPresetableElement {
public:
    explicit NeedyHolder(std::vector<std::string> names) : missing(std::move(names)) {}
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
    void MakePresetHolder() override {}
    void ApplyPreset(CPreset*) override {}
    const char* GetMissingPresetName(int32_t n) override {
        // Past the last name the answer is null: two names give texts for 0 and 1 and null for 2.
        // The sign is tested first, since a cast to size_t would turn -1 into a huge index. The
        // text returned belongs to the vector.
        return n >= 0 && size_t(n) < missing.size() ? missing[size_t(n)].c_str() : nullptr;
    }
    std::vector<std::string> missing;
};

TEST_F(LevelCheckTest, AnEmptySinglePlayerLevelLacksItsStartItsFieldAndItsEnd) {
    CLevelEditor& editor = Open(Single());
    ASSERT_EQ(editor.CheckLevel(0), 3u);
    const std::vector<Found> full = Results(editor);
    EXPECT_EQ(full[0].text, "No Player Spawn set (Singleplayer; Spawn Player at Start)");
    EXPECT_EQ(full[0].critical, 1u);
    EXPECT_EQ(full[0].target, kCheckTargetSettings);
    EXPECT_EQ(full[0].help, kCheckHelpStarts);
    EXPECT_EQ(full[1].text, "No valid field wall found.");
    EXPECT_EQ(full[1].target, kCheckTargetWalls);
    EXPECT_EQ(full[1].help, kCheckHelpFieldWall);
    EXPECT_EQ(full[1].critical, 1u);
    EXPECT_EQ(full[2].text, "No level end found.");
    EXPECT_EQ(full[2].critical, 0u);
    EXPECT_EQ(full[2].help, kCheckHelpNone);
    EXPECT_EQ(full[2].target, kCheckTargetLevelEndPreset);

    ASSERT_EQ(editor.CheckLevel(1), 2u) << "the save check runs the critical rules only";
    EXPECT_EQ(Texts(editor), (Lines{full[0].text, full[1].text}));
    for (const Found& f : Results(editor))
        EXPECT_EQ(f.critical, 1u) << f.text;

    // Without "Spawn Players at Start" no start is needed.
    editor.levelHeader.spawnPlayersAtStart = 0;
    // Of the two critical lines the one about the start goes, which leaves the missing field wall.
    EXPECT_EQ(editor.CheckLevel(1), 1u);
    editor.ClearCheckResults();
    EXPECT_EQ(editor.checkResults.GetCount(), 0);
}

TEST_F(LevelCheckTest, TheLevelEndLineNamesTheLevelEndPresetOrNone) {
    CLevelEditor& editor = Open(Single());
    AddField(editor);
    AddStart(editor, 0);
    editor.CheckLevel(0);
    const std::vector<Found> found = Results(editor);
    ASSERT_EQ(found.size(), 1u) << Texts(editor)[0];
    // Stays at kCheckNoObject when no preset makes a level end; otherwise the loop stops at the
    // first that does. The object is the preset's id here, whereas the line of a missing preset
    // carries an index.
    uint32_t expected = kCheckNoObject;
    for (int32_t i = 0; i < editor.presets.GetCount() && expected == kCheckNoObject; ++i)
        if (editor.presets.Get<CPreset>(i)->elementType == kElementLevelEnd)
            expected = uint32_t(editor.presets.Get<CPreset>(i)->id);
    EXPECT_EQ(found[0].object, expected);
    // With one placed the level is fine.
    AddElement(editor, kElementLevelEnd)->inputId = 0;
    editor.CheckLevel(0);
    EXPECT_EQ(Texts(editor), (Lines{"Missing Input: " + GetElementTypeName(kElementLevelEnd) + " at 0.00 X / 0.00 Y"}))
        << "a level end without input never ends the level";
}

TEST_F(LevelCheckTest, TwoTeamsOfFourPlayersWithOneStartOfTeamOne) {
    // Four players in two teams make two a team. Team 2 has no start at all, which is critical;
    // team 1 has one for two players, which is not, so that line comes with the full check only.
    // No level end is placed either, but no line about it is expected in a multiplayer level.
    CLevelEditor& editor = Open(Multi(4, 4));
    AddField(editor);
    AddStart(editor, 1);
    editor.CheckLevel(1);
    EXPECT_EQ(Texts(editor), (Lines{"No Player Spawn set (2 Teams, Team 2; Spawn Players at Start)."}));
    editor.CheckLevel(0);
    EXPECT_EQ(Texts(editor), (Lines{"No Player Spawn set (2 Teams, Team 2; Spawn Players at Start).",
                                    "Too few Player Spawns set (2 Teams, Team 1)."}));
    const std::vector<Found> found = Results(editor);
    EXPECT_EQ(found[0].critical, 1u);
    EXPECT_EQ(found[1].critical, 0u);
}

TEST_F(LevelCheckTest, AStartOfTeamZeroServesEveryTeamAndAStartAboveTheTeamsIsUnused) {
    struct Case {
        const char* name;
        int32_t players;
        uint8_t modes;
        const char* layout;
        // One start is placed for each entry, with the entry as its team.
        std::vector<int32_t> teams;
        Lines expected;
    };
    // Mode 4 with four players wants two starts a team, so in the fourth case teams 1 and 2 with
    // one each are too few. The layout 1v1v2 wants 1, 1 and 2 starts and is satisfied by 1, 2, 3,
    // 3, which is also why the starts of team 3 are not unused there. In the free for all, three
    // players reach to team 3, so a start of team 4 is left over.
    const Case cases[] = {
        {"any team serves four teams", 4, 16, "", {0, 0, 0, 0}, {}},
        {"a team-5 start with four teams", 4, 16, "", {1, 2, 3, 4, 5},
         {"Unused element: Player Spawn at 0.00 X / 0.00 Y (Team 5)"}},
        {"free for all reaches as far as the players", 3, 1, "", {0, 0, 0, 4},
         {"Unused element: Player Spawn at 0.00 X / 0.00 Y (Team 4)"}},
        {"a custom layout counts its teams", 4, 4, "1v1v2", {1, 2, 3, 3},
         {"Too few Player Spawns set (2 Teams, Team 1).", "Too few Player Spawns set (2 Teams, Team 2)."}},
        {"a layout's missing team is critical", 4, 0, "2v2", {1},
         {"No Player Spawn set (2v2, Team 2; Spawn Players at Start).", "Too few Player Spawns set (2v2, Team 1)."}},
    };
    for (const Case& c : cases) {
        LevelHeader header = Multi(c.players, c.modes);
        std::snprintf(header.teamLayouts[0], sizeof header.teamLayouts[0], "%s", c.layout);
        CLevelEditor& editor = Open(header);
        AddField(editor);
        for (int32_t team : c.teams)
            AddStart(editor, team);
        editor.CheckLevel(0);
        EXPECT_EQ(Texts(editor), c.expected) << c.name;
    }
}

TEST_F(LevelCheckTest, ThreeDifferentLabelsStandInOneMessage) {
    // The labels are made before the text: none overwrites another.
    CLevelEditor& editor = Open(Multi(8, 16));
    AddField(editor);
    AddStart(editor, 1);
    editor.CheckLevel(1);
    ASSERT_FALSE(Texts(editor).empty());
    // Teams 3 and 4 lack a start as well, so only the first line is compared.
    EXPECT_EQ(Texts(editor)[0], "No Player Spawn set (4 Teams, Team 2; Spawn Players at Start).");
}

TEST_F(LevelCheckTest, SensorsReportMissingAndIdenticalInputsAndUnusedOnes) {
    CLevelEditor& editor = Open(Single());
    AddField(editor);
    AddStart(editor, 0);
    AddElement(editor, kElementLevelEnd);
    CSensor* timer = AddSensor(editor, kSensorTime, 10.0f, 20.0f);
    CSensor* gate = AddSensor(editor, kSensorLogAnd, 30.0f, 40.0f);
    CSensor* other = AddSensor(editor, kSensorLogOr, 50.0f, 60.0f);
    ASSERT_TRUE(timer && gate && other);
    // Both inputs of the And come from the same timer, which gives the line about identical
    // inputs. The timer itself feeds the gate and so is not reported as unused.
    gate->LinkInput(0, timer);
    gate->LinkInput(1, timer);
    // The level end is the sole element added and so has index 0. This link gives it an input and
    // gives the gate a user; without it both would add lines of their own.
    editor.elements.Get<CEnemy>(0)->SetInputSensor(gate);
    editor.CheckLevel(0);
    EXPECT_EQ(Texts(editor), (Lines{"Identical Input: And at 30.00 X / 40.00 Y",
                                    "Missing Input: Or at 50.00 X / 60.00 Y",
                                    "Unused Element: Or at 50.00 X / 60.00 Y"}));
    const std::vector<Found> found = Results(editor);
    EXPECT_EQ(found[0].target, kCheckTargetSensor);
    EXPECT_EQ(found[0].object, uint32_t(gate->id));
    EXPECT_EQ(editor.CheckLevel(1), 0u) << "no sensor rule is critical";
}

TEST_F(LevelCheckTest, ElementsOutsideTheWallsAreCriticalUnlessTheyMayStandAnywhere) {
    CLevelEditor& editor = Open(Single());
    // The walls run from -200 to 200 on both axes. The start at x 300 and the enemy at x -400 lie
    // outside, the level end at 0/0 inside.
    AddField(editor, 200.0f);
    AddStart(editor, 0, 300.0f, 0.0f);
    CEnemy* inside = AddElement(editor, kElementLevelEnd);
    CEnemy* outside = AddElement(editor, kElementEnemy, -400.0f, 0.0f);
    CEnemy* anywhere = AddElement(editor, kElementScriptPosition, 0.0f, 900.0f);
    ASSERT_TRUE(inside && outside && anywhere);
    // At y 900 this element is far outside as well; the flag marks it as free to stand there, so
    // it adds no line.
    anywhere->flags |= kEnemyFlagPlacedAnywhere;
    editor.CheckLevel(1);
    const std::vector<Found> found = Results(editor);
    ASSERT_EQ(found.size(), 2u) << (found.empty() ? "" : found[0].text);
    EXPECT_EQ(found[0].text, "Outside of Level Walls: Player Spawn at 300.00 X / 0.00 Y");
    EXPECT_EQ(found[0].target, kCheckTargetPlayerStart);
    EXPECT_EQ(found[0].help, kCheckHelpOutside);
    // rfind with start 0 can match only at the front, so this is a prefix test. Target, object and
    // type below pin the element.
    EXPECT_EQ(found[1].text.rfind("Outside of Level Walls: ", 0), 0u) << found[1].text;
    EXPECT_EQ(found[1].target, kCheckTargetEnemy) << "an element of the enemies' category";
    EXPECT_EQ(found[1].object, outside->elementId);
    EXPECT_EQ(found[1].extra, kElementEnemy);
}

TEST_F(LevelCheckTest, ScriptLaunchersNeedANameAndTheirFile) {
    CLevelEditor& editor = Open(Single());
    AddField(editor);
    AddStart(editor, 0);
    AddElement(editor, kElementLevelEnd);
    CEnemy* nameless = AddElement(editor, kElementScriptLauncher, 1.0f, 2.0f);
    auto* named = static_cast<CEnScript*>(AddElement(editor, kElementScriptLauncher, 3.0f, 4.0f));
    auto* climbing = static_cast<CEnScript*>(AddElement(editor, kElementScriptLauncher, 5.0f, 6.0f));
    ASSERT_TRUE(nameless && named && climbing);
    std::snprintf(named->scriptName, sizeof named->scriptName, "%s", "Boss.txt");
    // Goes up and back down into this level's own folder, so the path does lead to the file
    // written below. It must be refused for its form, not because nothing is there.
    std::snprintf(climbing->scriptName, sizeof climbing->scriptName, "%s", "../Tiny/Boss.txt");
    // With this file in place the launcher named Boss.txt is silent, which leaves one line each
    // for the other two.
    WriteTestFile(ModItemFilePath(kCheckSequence, kCheckLevel) + "Boss.txt", {'x'});
    editor.CheckLevel(0);
    std::vector<std::string> scripts;
    // Other rules may speak on this level too, so only the script lines are kept, each cut at its
    // colon.
    for (const std::string& text : Texts(editor))
        if (text.rfind("Missing Script", 0) == 0)
            scripts.push_back(text.substr(0, text.find(':')));
    EXPECT_EQ(scripts, (Lines{"Missing Script Name", "Missing Script File"}))
        << "a name climbing out of the level's folder is never its script";
}

TEST_F(LevelCheckTest, AMissingPresetRequiredTwiceIsReportedOnce) {
    CLevelEditor& editor = Open(Single());
    AddField(editor);
    AddStart(editor, 0);
    AddElement(editor, kElementLevelEnd)->SetInputSensor(nullptr);
    struct Needy {
        int32_t id;
        uint32_t type;
        const char* name;
        std::vector<std::string> missing;
    };
    // Shell is missing for both Hunter and Stalker and is reported for Hunter alone, the first to
    // ask. The four names the two enemies lack thus give three lines.
    const Needy needy[] = {
        {900, kElementEnemy, "Hunter", {"Claw", "Shell"}},
        {901, kElementEnemy, "Stalker", {"Shell", "Wing"}},
        {902, kElementLevelEnd, "Ending", {"Never Asked"}},  // no entity preset of its kind asks
    };
    int32_t first = -1;
    for (const Needy& n : needy) {
        auto* preset = new CPreset(n.id, n.type, n.name, 0);
        // The preset arrives with a holder of its own; it is deleted first, since overwriting the
        // pointer would leak it.
        delete preset->holder;
        preset->holder = new NeedyHolder(n.missing);
        first = first < 0 ? editor.presets.GetCount() : first;
        ASSERT_EQ(editor.AddPreset(preset, 0), 1u);
    }
    editor.CheckLevel(0);
    Lines presets;
    std::vector<uint32_t> objects;
    for (const Found& f : Results(editor))
        if (f.target == kCheckTargetPreset) {
            presets.push_back(f.text);
            objects.push_back(f.object);
        }
    EXPECT_EQ(presets, (Lines{"Missing Required Preset: Claw required by Hunter",
                              "Missing Required Preset: Shell required by Hunter",
                              "Missing Required Preset: Wing required by Stalker"}));
    // The editor keeps its presets sorted by name: find them where they went.
    auto indexOf = [&](const char* name) {
        for (int32_t i = 0; i < editor.presets.GetCount(); ++i)
            if (std::strcmp(editor.presets.Get<CPreset>(i)->name, name) == 0)
                return uint32_t(i);
        return uint32_t(-1);
    };
    (void)first;
    // An index, not the ids 900 and 901 given above.
    EXPECT_EQ(objects, (std::vector<uint32_t>{indexOf("Hunter"), indexOf("Hunter"), indexOf("Stalker")}))
        << "the object is the preset's index";
}

TEST_F(LevelCheckTest, TheReportListsCriticalLinesFirstAndCutsLongTexts) {
    CLevelEditor& editor = Open(Single());
    // The lines are added by hand, without a check, so the report is tested apart from the rules.
    // The critical one moves to the front and the others keep their order: results 0, 1, 2, 3 are
    // listed as 1, 0, 2, 3.
    editor.AddCheckResult("first, not critical", kCheckTargetDoor, 7, 0, kCheckHelpNone, 0);
    editor.AddCheckResult("second, critical", kCheckTargetWalls, 0, 1, kCheckHelpFieldWall, 0);
    const std::string longText(300, 'x');
    editor.AddCheckResult(longText.c_str(), 0, 0, 0, kCheckHelpNone, 0);
    editor.AddCheckResult("no level end", kCheckTargetLevelEndPreset, kCheckNoObject, 0, kCheckHelpNone, 0);
    ASSERT_EQ(editor.checkResults.GetCount(), 4);
    EXPECT_EQ(std::strlen(static_cast<const LevelCheckResult*>(editor.checkResults.GetAt(2))->text), 127u);

    CMenuPanel* page = editor.panel->pages[kLePageCheckResults]->panels->Get<CMenuPanel>(0);
    // Clears what the page already holds, so the item count covers the report's lines only.
    page->DeleteItems();
    EXPECT_EQ(editor.ShowCheckReport(page), 4);
    ASSERT_EQ(page->items->GetCount(), 4);
    auto item = [&](int32_t i) { return page->items->Get<CMenuItem>(i); };
    EXPECT_STREQ(item(0)->desc.text, "second, critical (CRITICAL)");
    EXPECT_EQ(item(0)->desc.style.textColour[0], 0.95f);
    EXPECT_EQ(item(0)->desc.style.textColour[1], 0.2f);
    EXPECT_EQ(item(0)->desc.event.words[1], kCheckHelpFieldWall);
    EXPECT_STREQ(item(1)->desc.text, "first, not critical");
    EXPECT_EQ(item(1)->desc.kind, kItemButton);
    // The button's event carries the result's target as its action and the object, here 7, as its
    // parameter.
    EXPECT_EQ(item(1)->desc.event.actionCode, int32_t(kCheckTargetDoor));
    EXPECT_EQ(item(1)->desc.event.parameter, 7u);
    EXPECT_EQ(item(2)->desc.kind, kItemCloseButton) << "a line without a target only closes";
    EXPECT_EQ(item(3)->desc.kind, kItemSubPage) << "no Level End preset: the preset window opens";
    EXPECT_EQ(item(3)->desc.targetPage, 3u);
    EXPECT_EQ(item(3)->desc.event.words[0], kCheckNoObject);

    editor.ClearCheckResults();
    page->DeleteItems();
    // The return value counts results, not items: it is 0 although the page gets one line of text.
    EXPECT_EQ(editor.ShowCheckReport(page), 0);
    ASSERT_EQ(page->items->GetCount(), 1);
    EXPECT_STREQ(item(0)->desc.text, "The level looks fine.");
    EXPECT_EQ(item(0)->desc.kind, kItemTextLine);
}

}  // namespace

namespace {

TEST_F(LevelCheckTest, ASaveWritesWhetherTheCriticalRulesPassed) {
    CLevelEditor& editor = Open(Single());
    // Cleared before each save, so neither call meets a level already marked as saved.
    editor.saved = 0;
    // The save returns 1 although the critical rules fail: the outcome is recorded in the header
    // and does not stop the save.
    ASSERT_EQ(editor.SaveWithCheck(), 1u);
    EXPECT_EQ(editor.levelHeader.checkPassed, 0) << "no start, no field wall";
    EXPECT_EQ(editor.checkResults.GetCount(), 0) << "the save frees its results";
    AddField(editor);
    AddStart(editor, 0);
    editor.saved = 0;
    ASSERT_EQ(editor.SaveWithCheck(), 1u);
    EXPECT_EQ(editor.levelHeader.checkPassed, 1) << "a missing level end is no critical rule";
}

}  // namespace
