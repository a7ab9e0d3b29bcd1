/*
 * Checks the property panel of the level editor: which menu a selection of elements, player
 * spawns, sensors or walls brings up, what its rows say and which of them are disabled. The
 * fixture creates real objects, collects them in selection lists and passes those to the gui,
 * after which a test reads the rows back by their text. Later tests take the longer way through
 * the editor's entity tool, which builds the menu from its own selection and turns typed text and
 * commands into changes of the elements. Panels are rebuilt in place, so a row pointer has to be
 * looked up again after each new menu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_props.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/bonus_generator.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/logic_gates.h"
#include "elements/music_trigger.h"
#include "elements/preset.h"
#include "elements/script_trigger.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "elements/timing_gates.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "game/kelto_unit.h"
#include "tests/editor/editor_panel_fixture.h"
#include "tests/game/level_fixture.h"

namespace {

constexpr float kGreen = 0.114f;  // a linked row's red component (0.95 when not linked)

// The menus of a real editor's panel over real elements, sensors and spawns.
class LeGuiPropsTest : public EditorPanelTest {
protected:
    // The sensors are made by the editor but not put into its lists, so they are deleted here.
    // This happens before the level fixture, which they were created in, is taken down.
    void TearDown() override {
        for (CSensor* sensor : sensors)
            delete sensor;
        LevelTest::TearDown();
    }

    // Makes an element on the x axis and adds it to the editor's level. A preset of 0 means it has
    // none. The check does not stop the test, because gtest's fatal assertions cannot be used in a
    // function that returns a value.
    CEnemy* Element(uint32_t type, float x = 0.0f, int32_t preset = 0) {
        CEnemy* made = CreateElement(type, nextId++, {x, 0.0f, 0.0f}, nullptr, "", 1, 0);
        EXPECT_NE(made, nullptr) << type;
        made->presetId = uint32_t(preset);
        editor->elements.Add(made);
        return made;
    }
    // Adds the preset straight to the level's list, so the list keeps the order of the calls and
    // positions in it can be predicted. A base name makes the preset a mutation.
    CPreset* Preset(int32_t id, uint32_t type, const char* name, const char* base = "") {
        CPreset* preset = new CPreset(id, type, name, 0);
        std::snprintf(preset->baseName, sizeof preset->baseName, "%s", base);
        editor->presets.Add(preset);
        return preset;
    }
    // Adds a player spawn to the level under a fresh unit slot. Team 0 is the one the menu shows
    // as "Any".
    CKeltoUnit* Start(int32_t team) {
        CKeltoUnit* unit = editor->CreateKeltoUnit(editor->NewUnitSlot(), {}, 1, team, 0, 1, 1, "");
        editor->units.Add(unit);
        return unit;
    }
    // Remembers the sensor for the cleanup, since nothing else in this fixture keeps hold of it.
    CSensor* Sensor(uint32_t type) {
        CSensor* made = editor->CreateSensor(type, nextSensor++, {});
        EXPECT_NE(made, nullptr) << type;
        sensors.push_back(made);
        return made;
    }

    // Refills the two selection lists and returns an input that points at them. The lists are
    // shared members, so each call also changes what an input from an earlier call refers to; use
    // one before making the next.
    EntityMenuInput Entities(std::vector<CEnemy*> elements, std::vector<CKeltoUnit*> starts = {}) {
        selected.RemoveAll();
        spawns.RemoveAll();
        for (CEnemy* element : elements)
            selected.Add(element);
        for (CKeltoUnit* start : starts)
            spawns.Add(start);
        EntityMenuInput input;
        input.elements = &selected;
        input.spawns = &spawns;
        // The menu writes the selected object's name into this buffer, where the tests read it
        // afterwards.
        input.nameText = nameText;
        return input;
    }

    const CMenuPanel& Properties() const { return *gui->Panel(kSlotPropertyPanel); }
    std::string Header() const { return Properties().desc.header; }
    // Takes copies, so the texts stay usable when the panel is filled again.
    std::vector<std::string> Texts(int32_t slot = kSlotPropertyPanel) const {
        std::vector<std::string> texts;
        const CMenuPanel& panel = *gui->Panel(slot);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            texts.push_back(panel.items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // The first row whose text starts with the prefix.
    const CMenuItem* RowStarting(const std::string& prefix, int32_t slot = kSlotPropertyPanel) const {
        const CMenuPanel& panel = *gui->Panel(slot);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            if (std::string(panel.items->Get<CMenuItem>(i)->desc.text).rfind(prefix, 0) == 0)
                return panel.items->Get<CMenuItem>(i);
        return nullptr;
    }
    // The editor's entity tool holding the elements as its selection.
    CLeEntity* SelectWithTool(std::vector<CEnemy*> elements) {
        CLeEntity* tool = EntityToolOf(editor);
        EXPECT_NE(tool, nullptr);
        tool->ClearSelection();
        for (CEnemy* element : elements)
            tool->selectedElements.Add(element);
        tool->changed = 1;
        tool->refresh = 1;
        return tool;
    }
    // Hands the tool a single command through the editor's queue. Whatever is left in the queue is
    // freed and removed afterwards, so the next call cannot run the same command again.
    void ToolCommand(CLeEntity* tool, uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0, uint32_t word3 = 0) {
        editor->commands.Add(new EditorCommand{code, word1, word2, word3, 0});
        tool->ConsumeCommands();
        for (int32_t i = 0; i < editor->commands.GetCount(); ++i)
            delete editor->commands.Get<EditorCommand>(i);
        editor->commands.RemoveAll();
    }
    // Needs the whole text to match, trailing space included, so "Name:" and "Name: " are
    // different rows. Null means the row is not there, which several tests check for.
    const CMenuItem* Row(const std::string& text, int32_t slot = kSlotPropertyPanel) const {
        const CMenuPanel& panel = *gui->Panel(slot);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            if (text == panel.items->Get<CMenuItem>(i)->desc.text)
                return panel.items->Get<CMenuItem>(i);
        return nullptr;
    }

    // The inputs passed to the gui hold pointers to these lists and to the name buffer, which is
    // why they are members and not locals of a helper.
    NX_CPtrArray selected{10}, spawns{2}, sensorList{10};
    std::vector<CSensor*> sensors;
    char nameText[64] = {};
    uint32_t nextId = 100;
    int32_t nextSensor = 1;
};

// Goes through the kinds of selection one by one, then through the states of a single element that
// change its menu.
TEST_F(LeGuiPropsTest, TheSelectionChoosesTheMenuAndItsTitle) {
    Preset(1, kElementPlayerSpawn, "Player Spawn");
    CPreset* scout = Preset(200, kElementEnemy, "Scout");
    CPreset* mutation = Preset(201, kElementEnemy, "Brute M1", "Brute");  // its base is gone: a mutation
    CEnemy* a = Element(kElementEnemy, 0, scout->id);
    CEnemy* b = Element(kElementEnemy, 0, scout->id);
    CEnemy* m1 = Element(kElementEnemy, 0, mutation->id);
    CEnemy* m2 = Element(kElementEnemy, 0, mutation->id);
    CEnemy* spawner = Element(kElementSpawner);
    CEnemy* music = Element(kElementMusic);
    // The three positions lie at 0, 10 and 20, so the averaged row has to read 10.00.
    CEnemy* p0 = Element(kElementScriptPosition, 0.0f);
    CEnemy* p1 = Element(kElementScriptPosition, 10.0f);
    CEnemy* p2 = Element(kElementScriptPosition, 20.0f);
    CKeltoUnit* start = Start(0);
    CEnemy* bonus = Element(kElementBonusGenerator);
    CEnemy* fog = Element(kElementFogGenerator);

    struct Case {
        const char* name;
        std::vector<CEnemy*> elements;
        std::vector<CKeltoUnit*> starts;
        std::string title;
        std::vector<std::string> firstRows;  // the menu's rows from the first
        bool onlyName;                       // and nothing else
    };
    // Elements of one preset are titled with its name, mutations with the name of their base and a
    // star. Different presets of one type give "Mixed Enemy", and different types give plain
    // "Mixed". The number in brackets counts elements and starts together. A case without rows
    // checks the title alone.
    const Case cases[] = {
        {"nothing", {}, {}, "Nothing Selected", {"Name: "}, true},
        {"one start", {}, {start}, "Player Spawn (1)", {"Team: Any", "Name: "}, true},
        {"a start and an enemy", {a}, {start}, "Mixed (2)", {"Name: "}, true},
        {"two enemies of a preset", {a, b}, {}, "Scout (2)", {"Preset: Scout", "Set Spawner"}, false},
        {"two enemies of a mutation", {m1, m2}, {}, "Brute* (2)", {"Preset: Brute*", "Set Spawner"}, false},
        {"an enemy and a spawner", {a, spawner}, {}, "Mixed (2)", {}, false},
        {"enemies of two presets", {a, m1}, {}, "Mixed Enemy (2)", {}, false},
        {"one spawner", {spawner}, {}, "Spawner (1)", {"Set Run Input", "Spawn Order", "Type: Time Based", "Parameters"},
         false},
        {"one music trigger", {music}, {}, "Music (1)", {"Set Activation Input", "Play"}, false},
        {"one bonus generator, running without input", {bonus}, {}, "Bonus Generator (1)",
         {"Run Without Input: True", "No Input"}, false},
        {"one fog generator without its preset", {fog}, {}, "Fog Generator (1)", {"Select Preset", "Set Run Input"},
         false},
        {"three script positions", {p0, p1, p2}, {}, "Script Position (3)", {"Avg. X: 10.00", "Avg. Y: 0.00", "Name: "},
         true},
    };
    for (const Case& c : cases) {
        gui->ShowEntityMenu(Entities(c.elements, c.starts));
        EXPECT_EQ(Header(), c.title) << c.name;
        const std::vector<std::string> texts = Texts();
        // Stops before the loop could read past the end of a menu that is too short.
        ASSERT_GE(texts.size(), c.firstRows.size()) << c.name;
        for (size_t i = 0; i < c.firstRows.size(); ++i)
            EXPECT_EQ(texts[i], c.firstRows[i]) << c.name << " row " << i;
        if (c.onlyName) {
            EXPECT_EQ(texts.size(), c.firstRows.size()) << c.name;
        }
    }
    // The element whose properties stand for the selection.
    EXPECT_EQ(gui->ShowEntityMenu(Entities({a, b})), static_cast<CPresetableElement*>(a));
    EXPECT_EQ(gui->ShowEntityMenu(Entities({a, m1})), nullptr) << "two presets";
    EXPECT_EQ(gui->ShowEntityMenu(Entities({a}, {start})), nullptr) << "with a player spawn";
    // The same single enemy that would otherwise be returned, so the null below can only come from
    // the sub-mode.
    EntityMenuInput creating = Entities({a});
    creating.subMode = 2;
    EXPECT_EQ(gui->ShowEntityMenu(creating), nullptr) << "in create mode";

    // A generator that waits for its input offers the input's link instead.
    static_cast<CEnPowerUpSpawner*>(bonus)->runWithoutInput = 0;
    gui->ShowEntityMenu(Entities({bonus}));
    EXPECT_EQ(Row("No Input"), nullptr);
    ASSERT_NE(Row("Set Run Input"), nullptr);
    EXPECT_EQ(Row("Set Run Input")->desc.disabled, 0u);
    EXPECT_NE(Row("Run Without Input: False"), nullptr);

    // The one object's name is offered for renaming; several offer none.
    gui->ShowEntityMenu(Entities({p1}));
    EXPECT_EQ(Texts()[0], "X: 10.00");
    EXPECT_EQ(std::string(nameText), p1->scriptName);
    gui->ShowEntityMenu(Entities({p0, p1}));
    EXPECT_STREQ(nameText, "");
    // A spawn of a spawner that spawns more than once has no name of its own.
    auto* looping = static_cast<CEnSpawner*>(spawner);
    // A loop count of 0 does not mean a single spawn, so the enemy it spawns is treated as one of
    // many and its name cannot be edited. With 1, further down, the name can be edited again.
    looping->loops = 0;
    a->spawnerId = spawner->elementId;
    gui->ShowEntityMenu(Entities({a}));
    // The name row is the last one of this menu. It is fetched by position because its text, kind
    // and colour are all to be checked.
    const CMenuItem& last = *Properties().items->Get<CMenuItem>(Properties().items->GetCount() - 1);
    EXPECT_STREQ(last.desc.text, "Name:");
    EXPECT_EQ(last.desc.kind, kItemTextLine);
    EXPECT_EQ(last.desc.disabled, 1u);
    EXPECT_LT(last.desc.style.textColour[0], Properties().desc.style.textColour[0] + 1e-6f);
    // The drop is measured on the brightest component, the one least likely to have been stopped
    // at 0 on the way down.
    const auto brightest = [](const float* rgb) { return std::fmax(rgb[0], std::fmax(rgb[1], rgb[2])); };
    EXPECT_NEAR(brightest(last.desc.style.textColour), brightest(Properties().desc.style.textColour) - 0.215f, 1e-5f)
        << "darkened by 0.215";
    looping->loops = 1;
    gui->ShowEntityMenu(Entities({a}));
    EXPECT_STREQ(Properties().items->Get<CMenuItem>(Properties().items->GetCount() - 1)->desc.text, "Name: ");
    // Cuts the link again, so the enemy is an ordinary one for the rest of the test.
    a->spawnerId = 0;

    // A blocked panel leaves the menu as it was.
    gui->openDialog = kLePageNameUsed;
    gui->ShowEntityMenu(Entities({}));
    EXPECT_EQ(Header(), "Scout (1)");
}

// Shows one panel in three forms: editing a preset, only showing it, and changing a mutation.
TEST_F(LeGuiPropsTest, ThePresetPanelNamesThePresetOrItsBase) {
    CPreset* scout = Preset(400, kElementEnemy, "Scout");
    CPreset* mutation = Preset(401, kElementEnemy, "Scout M1", "Gone");
    // The panel edits the name in this buffer. The row's own text therefore ends after "Name: " in
    // the first two cases.
    char name[32] = "Scout";
    struct Case {
        CPreset* preset;
        uint32_t showOnly, fromPage;
        const char* header;
        const char* nameRow;
        const char* last;
    };
    // Showing only changes the title, and coming from a page changes the last row from "Close" to
    // "Back". A mutation shows the name of its base with a star, here "Gone*", even though no
    // preset of that name is in the level.
    const Case cases[] = {
        {scout, 0, 0, "Edit Preset", "Name: ", "Close"},
        {scout, 1, 1, "Show Preset", "Name: ", "Back"},
        {mutation, 0, 0, "Mutate Preset", "Name: Gone*", "Close"},
    };
    for (const Case& c : cases) {
        PresetPanelInput input;
        input.preset = c.preset;
        input.showOnly = c.showOnly;
        input.fromPage = c.fromPage;
        input.nameBuffer = name;
        gui->ShowPresetPanel(input);
        const std::vector<std::string> texts = Texts(kSlotPresetEditorList);
        // Four rows at least are needed for the fixed positions read below.
        ASSERT_GE(texts.size(), 4u) << c.header;
        EXPECT_EQ(texts[0], c.header);
        EXPECT_EQ(texts[1], c.nameRow);
        EXPECT_EQ(texts.back(), c.last);
        EXPECT_NE(Row("Show: All", kSlotPresetEditorList), nullptr) << c.header;
    }
    // Looks at the panel left by the last case, so the mutation has to stay at the end of the
    // table.
    EXPECT_EQ(Row("Name: Gone*", kSlotPresetEditorList)->desc.kind, kItemTextLine) << "a mutation is not renamed";
}

// A row that makes no sense for the selection stays in its place and is disabled, so these tests
// look for the row first and then at its state.
TEST_F(LeGuiPropsTest, RowsThatCannotApplyAreThereDisabled) {
    CEnemy* spawner = Element(kElementSpawner);
    auto* asSpawner = static_cast<CEnSpawner*>(spawner);
    CEnemy* first = Element(kElementEnemy);
    first->spawnerId = spawner->elementId;

    // Spawn Order: one spawner, two spawns at least, not proximity based.
    struct Order {
        int32_t spawns;
        int32_t type;
        bool two;
        uint32_t disabled;
    };
    // Two spawns of a single wave spawner can be put in order. One spawn leaves nothing to
    // arrange, proximity spawners have no order to set, and with two spawners it is unclear whose
    // spawns are meant.
    const Order orders[] = {
        {1, kSpawnerWaveBased, false, 1},
        {2, kSpawnerWaveBased, false, 0},
        {2, kSpawnerProximityBased, false, 1},
        {2, kSpawnerTimeBased, true, 1},
    };
    CEnemy* second = Element(kElementEnemy);
    CEnemy* other = Element(kElementSpawner);
    for (const Order& o : orders) {
        asSpawner->type = o.type;
        // The first enemy stays linked throughout, so linking or freeing the second one gives two
        // spawns or one.
        second->spawnerId = o.spawns >= 2 ? spawner->elementId : 0;
        const std::vector<CEnemy*> chosen = o.two ? std::vector<CEnemy*>{spawner, other} : std::vector<CEnemy*>{spawner};
        gui->ShowEntityMenu(Entities(chosen));
        const CMenuItem* row = Row("Spawn Order");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->desc.disabled, o.disabled) << o.spawns << " " << o.type << " " << o.two;
        ASSERT_NE(Row("Parameters"), nullptr);
        // Two spawners can share the parameters page only if their types match, as the type
        // decides which rows the page has. The expected value is worked out from the second
        // spawner's actual type.
        EXPECT_EQ(Row("Parameters")->desc.disabled, o.two && o.type != static_cast<CEnSpawner*>(other)->type ? 1u : 0u);
    }

    // Move Up and Move Down by the shape of the selected spawns.
    for (uint32_t shape = 0; shape < 4; ++shape) {
        EntityMenuInput input = Entities({});
        input.subMode = 6;
        input.orderSpawner = spawner;
        input.selectionShape = shape;
        gui->ShowEntityMenu(input);
        EXPECT_EQ(Row("Move Up")->desc.disabled, shape == 1 || shape == 3 ? 0u : 1u) << shape;
        EXPECT_EQ(Row("Move Down")->desc.disabled, shape == 2 || shape == 3 ? 0u : 1u) << shape;
        EXPECT_EQ(Row("Auto")->desc.disabled, 1u) << "nothing to sort";
    }

    // Play and Stop by the song that plays.
    CEnemy* m1 = Element(kElementMusic);
    CEnemy* m2 = Element(kElementMusic);
    struct Song {
        int32_t first, second, playing;
        const char* row;
        uint32_t disabled;
    };
    // Song 0 means none. A common song that is already playing turns the row into "Stop", and any
    // other one keeps it at "Play". When the songs differ there is no single one to start, so
    // "Play" is disabled, yet whatever is playing can still be stopped.
    const Song songs[] = {
        {3, 3, 0, "Play", 0}, {3, 3, 3, "Stop", 0}, {3, 3, 5, "Play", 0},
        {0, 0, 0, "Play", 1}, {3, 4, 0, "Play", 1}, {3, 4, 5, "Stop", 0},
    };
    // Taken once for the whole loop. The list it reads is a member of the fixture, so it outlives
    // the temporary input, and the songs set below reach the menu through the elements themselves.
    EntitySelectionSummary summary = SummariseEntitySelection(*Entities({m1, m2}).elements, spawns);
    for (const Song& s : songs) {
        static_cast<CEnMusic*>(m1)->song = s.first;
        static_cast<CEnMusic*>(m2)->song = s.second;
        gui->ShowMusicMenu(Entities({m1, m2}), summary, s.playing);
        const CMenuItem* row = Row(s.row);
        ASSERT_NE(row, nullptr) << s.first << " " << s.second << " " << s.playing;
        EXPECT_EQ(row->desc.disabled, s.disabled) << s.first << " " << s.second << " " << s.playing;
    }

    // The hull menu by the hull tool's counts and flags.
    struct Hull {
        int32_t count;
        uint32_t door, merge, partial;
        int32_t walls;
        const char* doorRow;
        const char* wallRow;
    };
    // The wording follows the number of walls touched: three nodes on one wall still read "Create
    // Door", while four on two walls read "Create Doors" and "Select Entire Walls". The flags
    // decide separately which rows are enabled.
    const Hull hulls[] = {
        {2, 1, 0, 1, 1, "Create Door", "Select Entire Wall"},
        {4, 1, 1, 0, 2, "Create Doors", "Select Entire Walls"},
        {3, 0, 0, 0, 1, "Create Door", "Select Entire Wall"},
    };
    for (const Hull& h : hulls) {
        HullMenuInput input;
        input.count = h.count;
        input.doorFlag = h.door;
        input.mergeFlag = h.merge;
        input.partial = h.partial;
        input.touchedWalls = h.walls;
        gui->ShowHullMenu(input);
        EXPECT_EQ(Header(), "Mixed Walls (" + std::to_string(h.count) + ")");
        ASSERT_NE(Row(h.doorRow), nullptr) << h.count;
        EXPECT_EQ(Row(h.doorRow)->desc.disabled, h.door ? 0u : 1u);
        EXPECT_EQ(Row("Merge Nodes")->desc.disabled, h.merge ? 0u : 1u);
        EXPECT_EQ(Row(h.wallRow)->desc.disabled, h.partial ? 0u : 1u);
        EXPECT_EQ(Row("Insert")->desc.disabled, 0u);
        EXPECT_EQ(Row("Select Preset")->desc.disabled, 1u) << "the level has no wall preset to offer";
    }
}

// Compares the complete list of rows for each kind, so an added, missing or moved row shows up as
// a difference.
TEST_F(LeGuiPropsTest, EverySensorKindHasItsRows) {
    struct Case {
        uint32_t type;
        std::vector<std::string> rows;
    };
    // Rows that end in a colon and a space keep their value in an input buffer, so the time and
    // delay themselves do not appear in the texts.
    const Case cases[] = {
        {kSensorArea, {"Area: Rectangle", "Team: Any", "Name: "}},
        {kSensorTime, {"Run Without Input: True", "No Input", "Time: ", "Loop: False", "Initial State: Off", "Name: "}},
        {kSensorSpawn, {"Set Spawner", "Setting: " + GetSpawnTrackerModeName(kTrackAllKilled), "Name: "}},
        {kSensorLogAnd, {"Set Input 1", "Set Input 2", "Name: "}},
        {kSensorLogOr, {"Set Input 1", "Set Input 2", "Name: "}},
        {kSensorLogNot, {"Set Input", "Name: "}},
        {kSensorLogSwitch, {"Set On Input", "Set Off Input", "Initial State: Off", "Name: "}},
        {kSensorLogChangeDetector, {"Set Input", "Flank Setting: Up", "Name: "}},
        {kSensorScriptSignal, {"Name: "}},
        {kSensorLogDelay, {"Set Input", "Delay: ", "Initial State: Off", "Name: "}},
        {kSensorLogExtender, {"Set Input", "Extend: ", "Name: "}},
    };
    for (const Case& c : cases) {
        CSensor* sensor = Sensor(c.type);
        // Each cast succeeds only for its own kind of sensor. The settings are written explicitly
        // so that the labels in the table do not depend on what a new sensor starts with.
        if (auto* area = dynamic_cast<CSeArea*>(sensor))
            area->shape = kAreaRectangle;
        if (auto* tracker = dynamic_cast<CSeSpawn*>(sensor))
            tracker->mode = kTrackAllKilled;
        if (auto* timer = dynamic_cast<CSeTime*>(sensor)) {
            timer->alwaysOn = 1;
            timer->loop = 0;
            timer->initialOutput = 0;
        }
        if (auto* detector = dynamic_cast<CSeLogChangeDetector*>(sensor))
            detector->SetMode(kFlankUp);
        // One sensor at a time; otherwise the earlier ones would turn the menu into the mixed one.
        sensorList.RemoveAll();
        sensorList.Add(sensor);
        gui->ShowSensorMenu(sensorList, nameText);
        EXPECT_EQ(Header(), GetSensorTypeName(int32_t(c.type)) + " (1)");
        EXPECT_EQ(Texts(), c.rows) << GetSensorTypeName(int32_t(c.type));
        EXPECT_EQ(std::string(nameText), sensor->scriptName);
    }
    // Unlinked input rows are red.
    EXPECT_NE(Row("Set Input")->desc.style.textColour[0], kGreen);

    // Two timers that differ: no time, a bare "Loop:", and the run row of some.
    auto* one = static_cast<CSeTime*>(Sensor(kSensorTime));
    auto* two = static_cast<CSeTime*>(Sensor(kSensorTime));
    one->ticks = 30;
    two->ticks = 60;
    one->loop = 1;
    two->loop = 0;
    one->alwaysOn = 1;
    two->alwaysOn = 0;
    sensorList.RemoveAll();
    sensorList.Add(one);
    sensorList.Add(two);
    gui->ShowSensorMenu(sensorList, nameText);
    EXPECT_EQ(Header(), "Timer (2)");
    // Where the two disagree the label stands without a value. One timer that runs on its own is
    // enough for the "No Input" row to appear.
    const std::vector<std::string> mixed = {"Run Without Input:", "No Input", "Time: ", "Loop:", "Initial State: Off",
                                            "Name: "};
    EXPECT_EQ(Texts(), mixed);
    EXPECT_STREQ(gui->sensorNumberText, "") << "the ticks differ";
    // The event carries the value that a press sets. For a mixed pair this is 1; once both are on,
    // it becomes 0, as checked below for the run row.
    EXPECT_EQ(Row("Loop:")->desc.event.parameter, 1u) << "a press makes them all loop";
    EXPECT_EQ(Row("Run Without Input:")->desc.event.parameter, 1u);
    two->alwaysOn = 1;
    // Both timers now have 30 ticks, so the number can be shown again.
    two->ticks = 30;
    gui->ShowSensorMenu(sensorList, nameText);
    EXPECT_STREQ(gui->sensorNumberText, "30");
    EXPECT_EQ(Row("Run Without Input: True")->desc.event.parameter, 0u);
    // With neither running on its own, the passive row is replaced by the link row.
    one->alwaysOn = two->alwaysOn = 0;
    gui->ShowSensorMenu(sensorList, nameText);
    EXPECT_NE(Row("Run Without Input: False"), nullptr);
    EXPECT_NE(Row("Set Run Input"), nullptr);

    // Sensors of different kinds: the mixed menu.
    sensorList.Add(Sensor(kSensorLogNot));
    gui->ShowSensorMenu(sensorList, nameText);
    EXPECT_EQ(Header(), "Mixed (3)");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Name: "});
}

// Switches one spawner through its types and checks that the parameters panel has exactly the rows
// that belong to each.
TEST_F(LeGuiPropsTest, TheSpawnerParametersFollowItsType) {
    CEnemy* spawner = Element(kElementSpawner);
    auto* asSpawner = static_cast<CEnSpawner*>(spawner);
    // The leading spaces are part of the row's text and set it in below the proximity row, so they
    // have to be included in the search.
    const std::string custom = "     Custom Proximity";
    struct Case {
        int32_t type;
        int32_t proximity;  // 1: the spawner's own distance
        const char* title;
        std::vector<std::string> labels;  // every row in order, each the start of its text
        std::vector<std::string> absent;
    };
    // The two proximity cases differ in one setting: with 1 the spawner uses its own distance, and
    // a row for entering it appears before "Silent".
    const Case cases[] = {
        {kSpawnerTimeBased, 0, "Time Based Parameters", {"Interval", "Spawns Per Interval", "Loops", "Silent"},
         {"Break Ticks", "Spawns Per Wave", "Max. Alive", "Proximity", custom}},
        {kSpawnerWaveBased, 0, "Wave Based Parameters",
         {"Interval", "Spawns Per Interval", "Loops", "Spawns Per Wave", "Break Ticks", "Silent"},
         {"Proximity", "Max. Alive", custom}},
        {kSpawnerCountBased, 0, "Count Based Parameters", {"Interval", "Spawns Per Interval", "Loops", "Max. Alive", "Silent"},
         {"Break Ticks", "Spawns Per Wave", "Proximity", custom}},
        {kSpawnerProximityBased, 0, "Proximity Based Parameters", {"Proximity", "Spawns Per Interval", "Loops", "Silent"},
         {"Interval", "Break Ticks", custom}},
        {kSpawnerProximityBased, 1, "Proximity Based Parameters",
         {"Proximity", "Spawns Per Interval", "Loops", custom + ": ", "Silent"}, {"Interval", "Break Ticks"}},
    };
    for (const Case& c : cases) {
        asSpawner->type = c.type;
        asSpawner->proximity = c.proximity;
        gui->ShowEntityMenu(Entities({spawner}));
        EXPECT_STREQ(gui->Panel(kSlotParametersPanel)->desc.header, c.title);
        const std::vector<std::string> texts = Texts(kSlotParametersPanel);
        // Walks forward only, so the labels have to turn up in the given order. After a match the
        // position stays put, and the next label moves on by itself because that row does not
        // start with it: "Interval" is found in row 0, then "Spawns Per Interval" in row 1.
        size_t at = 0;
        for (const std::string& label : c.labels) {
            while (at < texts.size() && texts[at].rfind(label, 0) != 0)
                ++at;
            EXPECT_LT(at, texts.size()) << c.title << ": " << label;
        }
        // The walk skips rows it does not know, so the count is what rules out extra ones.
        EXPECT_EQ(texts.size(), c.labels.size()) << c.title << " " << c.proximity;
        // Compares the beginnings of the texts only, so "Interval" may be absent while "Spawns Per
        // Interval" is present.
        for (const std::string& text : texts)
            for (const std::string& absent : c.absent)
                EXPECT_NE(text.rfind(absent, 0), 0u) << c.title << ": " << text;
    }
}

// The rows a type adds edit their own value: "Break Ticks" of a wave spawner
// and the custom distance of a proximity spawner, each from its typed text.
TEST_F(LeGuiPropsTest, TheTypesOwnParameterRowsEditTheirValue) {
    CEnemy* spawner = Element(kElementSpawner);
    auto* asSpawner = static_cast<CEnSpawner*>(spawner);
    // The selection stays the same for both cases; just the spawner's type changes under it.
    CLeEntity* tool = SelectWithTool({spawner});
    const std::string custom = "     Custom Proximity: ";
    struct Case {
        int32_t type;
        int32_t proximity;
        std::string label;
        const char* shown;
        const char* typed;
        int32_t CEnSpawner::*whole;  // the field the row sets, when a whole number
        float wanted;
    };
    // Known starting values, shown below as "60" and as "1" without decimals.
    asSpawner->breakTicks = 60;
    asSpawner->value = 1.0f;
    const Case cases[] = {
        {kSpawnerWaveBased, 0, "Break Ticks: ", "60", "90", &CEnSpawner::breakTicks, 90.0f},
        {kSpawnerProximityBased, 1, custom, "1", "250", nullptr, 250.0f},
    };
    for (const Case& c : cases) {
        asSpawner->type = c.type;
        asSpawner->proximity = c.proximity;
        // The type was changed behind the tool's back, so it has to be told to build the menu
        // again.
        tool->refresh = 1;
        tool->PropertyMenu();
        const CMenuItem* row = Row(c.label, kSlotParametersPanel);
        ASSERT_NE(row, nullptr) << c.label;
        ASSERT_NE(row->desc.inputBuffer, nullptr) << c.label;
        EXPECT_STREQ(row->desc.inputBuffer, c.shown) << c.label;
        // Writes into the row's own buffer, as typing would, and keeps within its size. The
        // command that follows carries the row's parameter and first word, which tell the tool
        // which property the text is for.
        std::snprintf(row->desc.inputBuffer, size_t(row->desc.inputSize), "%s", c.typed);
        ToolCommand(tool, 86, row->desc.event.parameter, row->desc.event.words[0]);
        // Reads the whole number through the member pointer, or the spawner's float value where
        // the table has none.
        const float now = c.whole ? float(asSpawner->*c.whole) : asSpawner->value;
        EXPECT_EQ(now, c.wanted) << c.label;
    }
}

TEST_F(LeGuiPropsTest, ThePresetRowListsTheLevelsPresetsByName) {
    // The order of these three calls fixes their positions in the level's list, which is checked
    // further down.
    Preset(300, kElementEnemy, "Scout");
    Preset(301, kElementEnemy, "Brute");
    Preset(302, kElementEnemy, "Brute M1", "Gone");  // a mutation is never offered
    CEnemy* enemy = Element(kElementEnemy, 0, 300);
    gui->ShowEntityMenu(Entities({enemy}));
    const CMenuItem* row = Row("Preset: Scout");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->desc.event.actionCode, kElemPresetChoice);
    // The row carries the id of the current preset and not its position.
    EXPECT_EQ(row->desc.event.words[0], 300u);
    EXPECT_EQ(row->desc.targetPage, 26u);

    // Works on a copy, so the event does not depend on the row once the press has been handled.
    // The press opens the choice page within the gui and leaves no command for the editor.
    MenuEvent press = row->desc.event;
    EditorCommand command;
    gui->TranslateEvent(press, command);
    EXPECT_EQ(command.code, kEditorCommandNone);
    EXPECT_EQ(gui->openPage, kLePageChoice);
    const std::vector<std::string> choices = Texts(kSlotChoicePanel);
    // Two of the three presets, as the mutation is left out.
    EXPECT_EQ(choices.size(), 2u);
    const CMenuItem* brute = Row("Brute", kSlotChoicePanel);
    ASSERT_NE(brute, nullptr);
    EXPECT_EQ(brute->desc.event.actionCode, kElemApplyPreset);
    // Brute was added second to last, so its position is the count less two. The row carries this
    // position in the level's list, which need not be its position on the page.
    EXPECT_EQ(brute->desc.event.parameter, uint32_t(editor->presets.GetCount() - 2)) << "its index in the level's list";
    gui->TranslateEvent(brute->desc.event, command);
    EXPECT_EQ(command.code, kCmdApplyPreset) << "gives the chosen preset to the selection";
}

TEST_F(LeGuiPropsTest, AMenuOfOneKindWithoutItsObjectsLeavesThePanelAsItWas) {
    // Fills the panel with a known menu first, so that any change made by the calls below would be
    // noticed.
    gui->ShowEntityMenu(Entities({}));
    ASSERT_EQ(Header(), "Nothing Selected");
    // An input left at its defaults, with no objects filled in. Each of the menus has to return
    // without touching the panel.
    EntityMenuInput none;
    const EntitySelectionSummary summary = SummariseEntitySelection(selected, spawns);
    gui->ShowPlayerSpawnMenu(none);
    gui->ShowSpawnerMenu(none, summary);
    gui->ShowBonusGeneratorMenu(none, summary);
    gui->ShowScriptLauncherMenu(none, summary);
    gui->ShowScriptPositionMenu(none, summary);
    gui->ShowMusicMenu(none, summary, 0);
    EXPECT_EQ(Header(), "Nothing Selected");
    EXPECT_EQ(Texts(), std::vector<std::string>{"Name: "});
}

// The running editor's entity tool fills the panel from its own selection:
// the menu of the selected kind, the element that stands for the selection,
// no value where the selected elements differ, and a typed value reaching
// every selected element.
TEST_F(LeGuiPropsTest, TheEditorsEntityToolShowsAndEditsTheMenuOfItsSelection) {
    CPreset* generous = Preset(500, kElementBonusGenerator, "Generous");
    CEnemy* a = Element(kElementBonusGenerator, 0.0f, generous->id);
    CEnemy* b = Element(kElementBonusGenerator, 50.0f, generous->id);
    auto* first = static_cast<CEnPowerUpSpawner*>(a);
    auto* second = static_cast<CEnPowerUpSpawner*>(b);
    // Gives both generators the same values, so the first menu has something in common to show for
    // every row that is checked.
    for (CEnPowerUpSpawner* generator : {first, second}) {
        generator->runWithoutInput = 0;
        generator->loops = 3;
        generator->SetBonusKind(1);
    }
    CLeEntity* tool = SelectWithTool({a, b});
    // A whole editor frame is run here, so the tool has to notice the selection and fill the panel
    // without being asked directly.
    editor->RunEditorFrame(EditorFrameInput{});
    EXPECT_EQ(Header(), "Generous (2)");
    ASSERT_GE(Texts().size(), 4u);
    EXPECT_EQ(Texts()[0], "Run Without Input: False");
    EXPECT_EQ(Texts()[1], "Set Run Input");
    EXPECT_EQ(tool->propertySource, static_cast<CPresetableElement*>(a));
    // The frame has used up the request; the test has to set it again after changing the elements
    // by hand.
    EXPECT_EQ(tool->refresh, 0u);
    const CMenuItem* loops = RowStarting("Loops");
    ASSERT_NE(loops, nullptr);
    ASSERT_NE(loops->desc.inputBuffer, nullptr);
    EXPECT_STREQ(loops->desc.inputBuffer, "3");
    // Copied as a string, because the next frame rebuilds the row and the two texts are compared
    // after that.
    const std::string bonus = RowStarting("Bonus: ") ? RowStarting("Bonus: ")->desc.text : "";
    EXPECT_NE(bonus, "Bonus: ") << "the shared bonus is shown";

    // Values that differ are left blank, the others shown; the mark is only
    // there while the menu is built.
    second->loops = 5;
    second->runWithoutInput = 1;
    tool->refresh = 1;
    editor->RunEditorFrame(EditorFrameInput{});
    EXPECT_EQ(gui->mixedMark, 0u);
    EXPECT_NE(Row("Run Without Input: "), nullptr) << "differs: no value";
    // The earlier pointer belonged to the old menu and has to be fetched again.
    loops = RowStarting("Loops");
    ASSERT_NE(loops, nullptr);
    EXPECT_STREQ(loops->desc.inputBuffer, "");
    EXPECT_EQ(std::string(RowStarting("Bonus: ")->desc.text), bonus) << "the same in both";

    // A value typed into the row and entered goes to both.
    std::snprintf(loops->desc.inputBuffer, size_t(loops->desc.inputSize), "7");
    // Taken out of the row before the command runs, since handling it may rebuild the menu.
    const MenuEvent event = loops->desc.event;
    ToolCommand(tool, 86, event.parameter, event.words[0]);
    // Both counts, 3 and 5 before, become 7 from a single command.
    EXPECT_EQ(first->loops, 7u);
    EXPECT_EQ(second->loops, 7u);
}

// Sub-mode 6 feeds the spawn-order menu from the tool: its spawner's name,
// one entry per spawn in order, the selected spawns marked and the moves
// they allow.
TEST_F(LeGuiPropsTest, TheEntityToolsSpawnOrderFillsItsMenuAndList) {
    CPreset* scout = Preset(501, kElementEnemy, "Scout");
    CPreset* brute = Preset(502, kElementEnemy, "Brute");
    CEnemy* spawner = Element(kElementSpawner, 0.0f);
    // The spawn-order menu uses this name in its title.
    spawner->scriptName = "gate";
    CEnemy* one = Element(kElementEnemy, 10.0f, scout->id);
    CEnemy* two = Element(kElementEnemy, 20.0f, brute->id);
    CEnemy* three = Element(kElementEnemy, 30.0f, scout->id);
    for (CEnemy* spawn : {one, two, three})
        spawn->spawnerId = spawner->elementId;
    CLeEntity* tool = SelectWithTool({spawner});
    // Called directly, without a frame, and needed so that the panel holds the spawner's menu with
    // its "Spawn Order" row.
    tool->PropertyMenu();
    ASSERT_NE(Row("Spawn Order"), nullptr);
    EXPECT_EQ(Row("Spawn Order")->desc.disabled, 0u);

    // Switches the tool to the spawn-order mode. The panels change only with the next property
    // menu call, so the mode is checked first.
    ToolCommand(tool, 76);
    ASSERT_EQ(tool->subMode, kEntitySubModeSpawnOrder);
    tool->PropertyMenu();
    EXPECT_EQ(Header(), "Spawn Order gate");
    // Each entry is its place in the order and the name of the spawn's preset. Two enemies share
    // "Scout", so the names alone do not identify an entry.
    EXPECT_EQ(Texts(kSlotSpawnOrderPanel), (std::vector<std::string>{"1: Scout", "2: Brute", "3: Scout"}));
    EXPECT_EQ(tool->spawnOrderRebuild, 0u) << "the list was refilled";
    EXPECT_EQ(Row("Auto")->desc.disabled, 0u) << "nothing selected: all are sorted";
    EXPECT_EQ(Row("Move Up")->desc.disabled, 1u);
    EXPECT_EQ(Row("Move Down")->desc.disabled, 1u);

    // Selects the first entry. It has no neighbour above it, which leaves only the way down.
    tool->ClickSpawnEntry(0, 0, 0);
    tool->PropertyMenu();
    EXPECT_EQ(Row("Move Up")->desc.disabled, 1u) << "the first cannot move up";
    EXPECT_EQ(Row("Move Down")->desc.disabled, 0u);
    // The panel itself stays while its rows are replaced, so this reference is kept and the items
    // are fetched anew below.
    const CMenuPanel& list = *gui->Panel(kSlotSpawnOrderPanel);
    ASSERT_EQ(list.items->GetCount(), 3);
    EXPECT_EQ(list.items->Get<CMenuItem>(0)->desc.selected, 1u);
    EXPECT_EQ(list.items->Get<CMenuItem>(1)->desc.selected, 0u);

    ToolCommand(tool, 78, 0);  // down
    tool->PropertyMenu();
    // Scout, Brute, Scout becomes Brute, Scout, Scout: the first two change places and the numbers
    // are given out again.
    EXPECT_EQ(Texts(kSlotSpawnOrderPanel), (std::vector<std::string>{"1: Brute", "2: Scout", "3: Scout"}));
    EXPECT_EQ(list.items->Get<CMenuItem>(1)->desc.selected, 1u) << "the mark moves with the spawn";
    // The marked spawn is now in the middle of three, so it can go either way.
    EXPECT_EQ(Row("Move Up")->desc.disabled, 0u);
    EXPECT_EQ(Row("Move Down")->desc.disabled, 0u);
}

// A script launcher's script name shows only when every selected launcher
// names the same script, whatever their presets.
TEST_F(LeGuiPropsTest, TheLaunchersShowTheirCommonScriptNameOnly) {
    CPreset* launch = Preset(510, kElementScriptLauncher, "Launch");
    CPreset* other = Preset(511, kElementScriptLauncher, "Other");
    CEnemy* x = Element(kElementScriptLauncher, 0.0f, launch->id);
    CEnemy* y = Element(kElementScriptLauncher, 10.0f, launch->id);
    CEnemy* z = Element(kElementScriptLauncher, 20.0f, other->id);
    // Writes the name into the launcher's fixed buffer and cuts it off at the buffer's size.
    const auto name = [](CEnemy* launcher, const char* script) {
        std::snprintf(static_cast<CEnScript*>(launcher)->scriptName, kPropertyTextSize, "%s", script);
    };
    // The second script is unused in the case with one launcher.
    struct Case {
        const char* what;
        std::vector<CEnemy*> launchers;
        const char* scripts[2];
        std::string row;
    };
    // The cases cross same and different presets with same and different scripts, to show that
    // only the scripts decide whether a name appears.
    const Case cases[] = {
        {"one launcher", {x}, {"intro", ""}, "Script Name: intro"},
        {"one preset, one script", {x, y}, {"intro", "intro"}, "Script Name: intro"},
        {"one preset, two scripts", {x, y}, {"intro", "outro"}, "Script Name: "},
        {"two presets, one script", {x, z}, {"intro", "intro"}, "Script Name: intro"},
        {"two presets, two scripts", {x, z}, {"intro", "outro"}, "Script Name: "},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.launchers.size(); ++i)
            name(c.launchers[i], c.scripts[i]);
        // Selecting anew also asks for a rebuild, so names changed by the loop above reach the
        // menu.
        CLeEntity* tool = SelectWithTool(c.launchers);
        tool->PropertyMenu();
        // The title names the type and not the preset, even when both launchers share one.
        EXPECT_EQ(Header(), "Script Launcher (" + std::to_string(c.launchers.size()) + ")") << c.what;
        EXPECT_NE(Row(c.row), nullptr) << c.what << ": " << ::testing::PrintToString(Texts());
        EXPECT_NE(RowStarting("Run Only Once"), nullptr) << c.what;
        // The mark for differing values must be off again once the menu is built, also after the
        // cases whose scripts differ.
        EXPECT_EQ(gui->mixedMark, 0u) << c.what;
    }
}

}  // namespace
