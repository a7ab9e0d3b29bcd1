// The editor's sensor tool: creation and its limit, wiring, the setters of
// each type, renaming, area editing, deletion with its unlinking, and the
// records of patterns and the clipboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/door.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "elements/logic_gates.h"
#include "elements/preset.h"
#include "elements/timing_gates.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/level_snapshot.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/editor/editor_level_fixture.h"

namespace {

// Opens an editor on a fresh level for each test and drives its sensor tool directly or through
// commands. The fixture records undo steps, so a test calls ForgetSteps and then compares
// PushedSteps to see what a single action left.
class LeSensorTest : public EditorLevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        OpenEditor("Logic");
        if (!editor)
            return;
        // With snapping off, positions stay exactly as the tests give them, such as 40 and -20.
        editor->snapToGrid = 0;
        // The tool belongs to the editor, so the fixture merely borrows it. The cast gives null if
        // another kind of tool sits in that slot, which the assertion reports.
        tool = dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]);
        ASSERT_TRUE(tool) << "the editor installs the sensor tool";
        // Drops whatever opening the editor recorded, so each test starts from an empty list of
        // steps.
        ForgetSteps();
    }
    // The engine's pointer is cleared before the input object is destroyed, and both happen before
    // the editor closes, so nothing run during closing can reach a dead input.
    void TearDown() override {
        if (input) {
            engine->input = nullptr;
            input.reset();
        }
        CloseEditor();
        LevelTest::TearDown();
    }

    // Returns the level's own array and not a copy, so a count read through it is current on every
    // call.
    NX_CPtrArray& Sensors() { return editor->levelSnapshot->sensors; }

    // A box dragged from one corner to the other as the editor's frames hand
    // the pointer to the tool: the drag, one more frame, the release.
    enum HeldKey { kLeftShift, kLeftAlt };
    // Shift and Alt are passed inside ToolInput here, unlike the Ctrl key of HoldControl, which
    // goes through the engine's input.
    void DragBox(Vec3 from, Vec3 to, HeldKey held) {
        ToolInput keys;
        keys.shift = held == kLeftShift ? 1 : 0;
        keys.alt = held == kLeftAlt ? 1 : 0;
        editor->categoryFilter = kEditorToolAll;
        tool->active = 1;  // as the frame's update of the tool leaves it
        editor->pressPoint = from;
        keys.previous = from;
        // The first pass moves the pointer from one corner to the other, the second holds it still
        // with previous equal to pointer, and the idle state of the third releases the box.
        for (const uint32_t state : {kPointerLeftDrag, kPointerLeftDrag, kPointerIdle}) {
            editor->mouseState = state;
            keys.pointer = to;
            tool->HandlePointer(0, 1, keys);
            keys.previous = to;
        }
    }

    // Adds straight through the editor and not through the tool, so it neither selects the sensor
    // nor leaves an undo step; several tests count on finding just their own step afterwards.
    CSensor* Add(uint32_t type, float x = 0.0f, float y = 0.0f) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{x, y, 0.0f});
        EXPECT_TRUE(sensor);
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    }
    // Fills the selection directly, in the order given. That order matters, because chain links
    // and numbered names run along it.
    void Select(std::initializer_list<CSensor*> sensors) {
        tool->ClearSelection();
        for (CSensor* sensor : sensors)
            tool->selected.Add(sensor);
    }
    // One frame's command list, read by the tool.
    void Command(uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0) {
        // The test owns the command: it deletes it after the tool has read it and then empties the
        // list, so that the next call delivers one command again.
        EditorCommand* command = new EditorCommand;
        command->code = code;
        command->word1 = word1;
        command->word2 = word2;
        editor->commands.Add(command);
        tool->ConsumeCommands();
        delete command;
        editor->commands.RemoveAll();
    }
    // The input is created on first use, as few tests need it. All keys are released before one is
    // set, so passing false also undoes an earlier press, and Update has to come last for the
    // input to see the change.
    void HoldControl(bool held) {
        if (!input) {
            input = std::make_unique<CInput>(keys);
            engine->input = input.get();
        }
        keys.ReleaseAllKeys();
        if (held)
            keys.SetKey(kEditorKeyLeftControl, true);
        input->Update();
    }

    CLeSensor* tool = nullptr;  // the editor's
    ScriptedInputDevice keys;
    // Declared after the device it reads from, so it is destroyed before it.
    std::unique_ptr<CInput> input;
};

TEST_F(LeSensorTest, ConstructionNamesTheToolAndItsKind) {
    EXPECT_STREQ(tool->name, "Sensors");
    EXPECT_EQ(tool->kindId, uint32_t(kEditorToolSensor));
    EXPECT_EQ(tool->capabilities, 15u);
    EXPECT_EQ(tool->createType, 0u);
    EXPECT_EQ(tool->changed, 1u);
}

// Creates one sensor at the cursor, then fills the level and tries again to see the refusal.
TEST_F(LeSensorTest, CreateClickPlacesTheChosenTypeAddsItToTheSelectionAndStopsAtTheLimit) {
    tool->SetCurrentObject(kSensorLogAnd);
    // Create takes its place from the cursor, so this is set before the click.
    editor->cursorWorld = Vec3{40.0f, -20.0f, 0.0f};
    tool->ToggleCreateMode();
    tool->Create();
    ASSERT_EQ(Sensors().GetCount(), 1);
    const CSensor* made = Sensors().Get<CSensor>(0);
    EXPECT_EQ(made->type, uint32_t(kSensorLogAnd));
    EXPECT_EQ(made->position.x, 40.0f);
    // A new sensor gets a default script name made of the word sensor and its id.
    EXPECT_EQ(made->scriptName, "sensor" + std::to_string(made->id));
    EXPECT_EQ(tool->GetCount(), 1);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoCreate});
    EXPECT_EQ(editor->saved, 0u);

    // A full level refuses the next one and says so with the type's label.
    while (Sensors().GetCount() < kMaxSensors)
        Add(kSensorLogOr);
    // Clears the step of the first creation, so that an empty list below proves the refused one
    // left none.
    ForgetSteps();
    tool->Create();
    EXPECT_EQ(Sensors().GetCount(), kMaxSensors);
    EXPECT_TRUE(PushedSteps().empty());
    ASSERT_TRUE(editor->panel);
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage);
    const CMenuPanel* text = editor->panel->pages[kLePageMessage]->panels->Get<CMenuPanel>(0);
    // The message names And, the type chosen for creation, although the level was filled with Or
    // sensors.
    EXPECT_STREQ(text->items->Get<CMenuItem>(0)->desc.text, "New And would exceed the maximum limit.");
}

// Chaining makes each selected sensor the input of the next one, where the next one can take an
// input.
TEST_F(LeSensorTest, ChainLinkTable) {
    // Being chainable and being linked are different things. With a tracker in the middle the
    // selection is reported as not chainable, yet the command still links the last gate to the
    // tracker and leaves out the tracker itself, which takes no input.
    const struct {
        const char* what;
        std::vector<uint32_t> types;
        uint32_t chainable;
        std::vector<int32_t> inputOf;  // per sensor: index of the sensor its input 0 names after the chain, -1 none
    } cases[] = {
        {"three gates", {kSensorLogNot, kSensorLogNot, kSensorLogNot}, 1, {-1, 0, 1}},
        {"a detector first", {kSensorArea, kSensorLogAnd}, 1, {-1, 0}},
        {"a detector after an And", {kSensorLogAnd, kSensorArea}, 0, {-1, -1}},
        {"a tracker in the middle", {kSensorLogNot, kSensorSpawn, kSensorLogNot}, 0, {-1, -1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<CSensor*> made;
        tool->ClearSelection();
        for (uint32_t type : c.types) {
            made.push_back(Add(type, float(made.size()) * 50.0f));
            tool->selected.Add(made.back());
        }
        EXPECT_EQ(tool->CanChainLink(), c.chainable) << c.what;
        ForgetSteps();
        Command(kCmdChainLink);
        for (size_t k = 0; k < made.size(); ++k) {
            // Turns the table's -1 into what GetInputId returns: 0 for a sensor that has an input
            // but no link, and -1 for one without an input. The first Not of three gates expects
            // 0, a leading area sensor expects -1.
            const int32_t expected = c.inputOf[k] < 0 ? (made[k]->CanTakeInput() ? 0 : -1) : made[size_t(c.inputOf[k])]->id;
            EXPECT_EQ(made[k]->GetInputId(0), expected) << c.what << ", sensor " << k;
        }
        // Converting to std::string makes this compare the text and not two pointers. That case is
        // the one where nothing can be linked, so no step may appear.
        const bool linked = c.what != std::string("a detector after an And");
        EXPECT_EQ(PushedSteps(), linked ? std::vector<uint32_t>{kUndoLink} : std::vector<uint32_t>{}) << c.what;
        // A chain already made offers nothing more.
        EXPECT_EQ(tool->CanChainLink(), 0u) << c.what;
    }
}

// One sensor drives a level end, a door and a gate, so a single deletion has to clear three kinds
// of link.
TEST_F(LeSensorTest, DeletingASensorUnlinksTheDoorTheElementAndTheSensorItDrove) {
    CSensor* driver = Add(kSensorLogNot);
    CSensor* gate = Add(kSensorLogAnd, 60.0f);
    CSensor* other = Add(kSensorLogNot, 120.0f);
    gate->LinkInput(0, other);
    // The gate gets two inputs from different sensors, which lets the test tell clearing one link
    // from clearing them all.
    gate->LinkInput(1, driver);
    CEnemy* element = CreateElement(kElementLevelEnd, editor->NextElementId(), Vec3{0.0f, 100.0f, 0.0f}, nullptr, "",
                                    1, 0);
    ASSERT_TRUE(element);
    ASSERT_EQ(editor->AddElement(element, 1), 1u);
    element->SetInputId(uint32_t(driver->id));
    auto* door = new CDoor(0, 0, uint32_t(driver->id));
    door->id = 1;
    ASSERT_EQ(editor->AddDoor(door, 1), 1u);
    // Saved now, because the driver must not be read once the selection has been deleted.
    const int32_t driverId = driver->id;

    Select({driver});
    EXPECT_EQ(tool->DeleteSelection(), 1u);
    EXPECT_EQ(tool->GetCount(), 0);
    EXPECT_EQ(editor->FindSensorById(driverId), nullptr);
    EXPECT_EQ(Sensors().GetCount(), 2);
    // An id of 0 stands for no link, on elements, doors and sensor inputs alike.
    EXPECT_EQ(element->GetInputId(), 0u);
    EXPECT_EQ(door->sensorId, 0u);
    EXPECT_EQ(gate->GetInputId(1), 0);
    EXPECT_EQ(gate->GetInputId(0), other->id) << "only the deleted sensor's link goes";
}

// All types are selected together, so each command has to find its own among them and leave the
// others alone.
TEST_F(LeSensorTest, SettersActOnTheirTypeAndStepOnlyWhenAValueChanged) {
    CSensor* area = Add(kSensorArea);
    CSensor* timer = Add(kSensorTime);
    CSensor* tracker = Add(kSensorSpawn);
    CSensor* sw = Add(kSensorLogSwitch);
    CSensor* detector = Add(kSensorLogChangeDetector);
    CSensor* delay = Add(kSensorLogDelay);
    CSensor* plain = Add(kSensorLogAnd);
    auto* areaOf = static_cast<CSeArea*>(area);
    auto* timerOf = static_cast<CSeTime*>(timer);
    // The rows build on each other and must stay in order: a repeated command expects no step
    // because the row before it has already set that value. The timer starts as always on, which
    // is why switching that off counts as a change.
    const struct {
        const char* what;
        uint32_t code;
        uint32_t word;
        std::vector<uint32_t> steps;
    } cases[] = {
        {"area kind to circle", 37, kAreaCircle, {kUndoSetAreaType}},
        {"area kind again", 37, kAreaCircle, {}},
        {"team 3", 38, 3, {kUndoSetAreaTeam}},
        {"team 9 is no team", 38, 9, {}},
        {"tracker mode", 39, kTrackAlive, {kUndoSetTrackerMode}},
        {"always on off", 40, 0, {kUndoSetUseInput}},
        {"always on again", 40, 1, {kUndoSetAlwaysOn}},
        {"always on twice", 40, 1, {}},
        {"loop", 42, 1, {kUndoSetLoop}},
        {"initial state", 43, 1, {kUndoSetInitialState}},
        {"flank down", 44, kFlankDown, {kUndoSetFlank}},
        {"flank down again", 44, kFlankDown, {}},
    };
    Select({area, timer, tracker, sw, detector, delay, plain});
    for (const auto& c : cases) {
        ForgetSteps();
        Command(c.code, c.word);
        EXPECT_EQ(PushedSteps(), c.steps) << c.what;
    }
    EXPECT_EQ(areaOf->shape, kAreaCircle);
    EXPECT_EQ(areaOf->team, 3u);
    EXPECT_EQ(static_cast<CSeSpawn*>(tracker)->mode, kTrackAlive);
    EXPECT_EQ(timerOf->alwaysOn, 1u);
    EXPECT_EQ(timerOf->loop, 1u);
    // The initial-state command reaches three types at once, the timer, the switch and the delay,
    // and still leaves a single step.
    EXPECT_EQ(timerOf->initialOutput, 1u);
    EXPECT_EQ(static_cast<CSeLogSwitch*>(sw)->GetInitialState(), 1u);
    EXPECT_EQ(static_cast<CSeLogDelay*>(delay)->initialState, 1u);
    EXPECT_EQ(static_cast<CSeLogChangeDetector*>(detector)->GetMode(), kFlankDown);

    // A selection without the named type changes nothing and leaves no step.
    Select({plain});
    ForgetSteps();
    for (uint32_t code : {37u, 38u, 39u, 40u, 42u, 43u, 44u})
        Command(code, 0);
    EXPECT_TRUE(PushedSteps().empty());

    // Switching always-on on frees the timer's input.
    CSensor* source = Add(kSensorLogNot);
    Select({timer});
    // The timer is always on after the table, so this is switched off first to give it an input
    // that can be linked.
    Command(kCmdSetAlwaysOn, 0);
    timer->LinkInput(0, source);
    ASSERT_EQ(timer->GetInputId(0), source->id);
    Command(kCmdSetAlwaysOn, 1);
    EXPECT_EQ(timer->GetInputId(0), 0);

    // Setters 39 to 46 wait while a sensor is being placed.
    Select({tracker});
    // Set directly to put the tool into placing mode without a click. The tracker therefore keeps
    // the mode that the table gave it.
    tool->subMode = kToolSubModeCreate;
    ForgetSteps();
    Command(kCmdSetTrackerMode, kTrackAllKilled);
    EXPECT_EQ(static_cast<CSeSpawn*>(tracker)->mode, kTrackAlive);
    EXPECT_TRUE(PushedSteps().empty());
}

// A text is accepted when the whole of it is a number within the range of that setter. Ticks
// refuse 0 while a delay takes it, and 36000 is accepted where 36001 is not.
TEST_F(LeSensorTest, NumberTextsOutsideTheSensorsRangeKeepTheOldValue) {
    CSensor* timer = Add(kSensorTime);
    CSensor* delay = Add(kSensorLogDelay);
    CSensor* extender = Add(kSensorLogExtender);
    auto* timerOf = static_cast<CSeTime*>(timer);
    auto* delayOf = static_cast<CSeLogDelay*>(delay);
    auto* extenderOf = static_cast<CSeLogExtender*>(extender);
    Select({timer, delay, extender});
    // Order matters here too: 60 is the timer's starting value, which the refused texts keep, and
    // the second 12 leaves no step because the value is already 12.
    const struct {
        const char* text;
        uint32_t code;
        int32_t expected;  // the field after the command
        bool step;
    } cases[] = {
        {"", 41, 60, false},
        {"abc", 41, 60, false},
        {"0", 41, 60, false},
        {"-5", 41, 60, false},
        {"12x", 41, 60, false},
        {"12", 41, 12, true},
        {"12", 41, 12, false},
        {"0", 45, 0, true},
        {"-1", 45, 0, false},
        {"36001", 45, 0, false},
        {"36000", 46, 36000, true},
        {"", 46, 36000, false},
    };
    for (const auto& c : cases) {
        // The number travels in the panel's text buffer and not in the command's words, so it is
        // written before the command is sent.
        std::snprintf(editor->panel->sensorNumberText, sizeof editor->panel->sensorNumberText, "%s", c.text);
        ForgetSteps();
        Command(c.code);
        // Picks the field that belongs to the code: ticks of the timer, delay of the delay sensor,
        // or duration of the extender.
        const int32_t value = c.code == kCmdSetTicks ? timerOf->ticks : c.code == kCmdSetDelay ? delayOf->delay : extenderOf->duration;
        EXPECT_EQ(value, c.expected) << c.code << " \"" << c.text << "\"";
        EXPECT_EQ(PushedSteps().size(), c.step ? 1u : 0u) << c.code << " \"" << c.text << "\"";
    }
    // Each setter reaches its own type only.
    EXPECT_EQ(timerOf->ticks, 12);
    EXPECT_EQ(delayOf->delay, 0);
}

// The numbers start at 0 and go on past a name already in use. Because gate1 is taken, the three
// sensors become gate0, gate2 and gate3.
TEST_F(LeSensorTest, RenamingSeveralSkipsTakenNamesYetStepsOnce) {
    CSensor* taken = Add(kSensorLogOr);
    taken->SetScriptName("gate1");
    CSensor* a = Add(kSensorLogNot);
    CSensor* b = Add(kSensorLogNot);
    CSensor* c = Add(kSensorLogNot);
    Select({a, b, c});
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "gate");
    Command(kCmdRename, 0, 2);
    EXPECT_EQ(a->scriptName, "gate0");
    EXPECT_EQ(b->scriptName, "gate2");
    EXPECT_EQ(c->scriptName, "gate3");
    // The numbers have a gap, which is what the notice and its dialog tell the user.
    EXPECT_EQ(tool->lastNotice, SensorRenameNotice::kNumbered);
    EXPECT_EQ(editor->panel->openDialog, kLePageNamesNotConsecutive);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoSetSensorScriptName});
    EXPECT_EQ(editor->saved, 0u);
    // Scripts find each renamed sensor by its new name.
    EXPECT_EQ(game->scriptEngine->FindObject("gate2", 0), b);
    // The same run again gives each its own name back: nothing changed, no step.
    ForgetSteps();
    // Here gate0, gate2 and gate3 exist already, but a sensor's own current name does not count as
    // taken for itself, so each keeps it.
    Command(kCmdRename, 0, 2);
    EXPECT_EQ(b->scriptName, "gate2");
    EXPECT_TRUE(PushedSteps().empty());
}

TEST_F(LeSensorTest, RenamingOneRefusesReservedAndTakenNames) {
    CSensor* taken = Add(kSensorLogOr);
    taken->SetScriptName("door");
    CSensor* a = Add(kSensorLogNot);
    // Kept as a string of its own, since the sensor's name changes during the loop and the table
    // holds pointers into this copy.
    const std::string before = a->scriptName;
    Select({a});
    // The first four rows are refused and leave the old name. Giving the sensor the name it
    // already has is no error, but it leaves no step. Not every name that begins with player is
    // reserved: player3 is, player9 is not.
    const struct {
        const char* text;
        SensorRenameNotice notice;
        const char* name;
        size_t steps;
    } cases[] = {
        {"player3", SensorRenameNotice::kReserved, before.c_str(), 0},
        {"team8", SensorRenameNotice::kReserved, before.c_str(), 0},
        {"botPlayerGuide", SensorRenameNotice::kReserved, before.c_str(), 0},
        {"door", SensorRenameNotice::kInUse, before.c_str(), 0},
        {"bridge", SensorRenameNotice::kNone, "bridge", 1},
        {"bridge", SensorRenameNotice::kNone, "bridge", 0},
        {"player9", SensorRenameNotice::kNone, "player9", 1},
    };
    for (const auto& c : cases) {
        ForgetSteps();
        EXPECT_EQ(tool->Rename(c.text), c.notice) << c.text;
        EXPECT_EQ(a->scriptName, c.name) << c.text;
        EXPECT_EQ(PushedSteps().size(), c.steps) << c.text;
    }
}

// Each case starts from half sizes of 50 by 10 and a radius of 50, and the drag is added to them
// with 5 as the floor.
TEST_F(LeSensorTest, AreaResizeKeepsEverySizeAtLeastFive) {
    CSensor* area = Add(kSensorArea);
    auto* areaOf = static_cast<CSeArea*>(area);
    Select({area});
    // With the press point at the origin, the cursor position equals the distance dragged.
    editor->pressPoint = Vec3{};
    // With Ctrl the height leads and the width keeps the ratio of 5 to 1: 10 plus 15 gives 25, so
    // the width becomes 125. When the height stops at 5, the width stops at 25 and not at 5. A
    // circle ignores the 30 in x; 50 less 400 falls below the floor and becomes 5.
    const struct {
        const char* what;
        uint32_t shape;
        bool control;
        Vec3 drag;
        float width, height, radius;
    } cases[] = {
        {"grow", kAreaRectangle, false, {10.0f, 5.0f, 0.0f}, 60.0f, 15.0f, 50.0f},
        {"shrink past the least", kAreaRectangle, false, {-500.0f, -500.0f, 0.0f}, 5.0f, 5.0f, 50.0f},
        {"ratio kept with Ctrl", kAreaRectangle, true, {0.0f, 15.0f, 0.0f}, 125.0f, 25.0f, 50.0f},
        {"ratio kept, shrink past the least", kAreaRectangle, true, {0.0f, -500.0f, 0.0f}, 25.0f, 5.0f, 50.0f},
        {"circle follows y", kAreaCircle, false, {30.0f, -400.0f, 0.0f}, 50.0f, 10.0f, 5.0f},
    };
    for (const auto& c : cases) {
        areaOf->shape = c.shape;
        areaOf->halfWidth = 50.0f;
        areaOf->halfHeight = 10.0f;
        areaOf->radius = 50.0f;
        // Called after the fields are reset, so that each case scales from the same sizes and not
        // from the result of the last one.
        tool->PrepareScale();
        HoldControl(c.control);
        editor->cursorWorld = c.drag;
        // A result of 0 says that the tool did the scaling itself; 1, as with two sensors below,
        // hands it over to the shared scale.
        EXPECT_EQ(tool->ScaleByItself(), 0u) << c.what;
        EXPECT_FLOAT_EQ(areaOf->halfWidth, c.width) << c.what;
        EXPECT_FLOAT_EQ(areaOf->halfHeight, c.height) << c.what;
        EXPECT_FLOAT_EQ(areaOf->radius, c.radius) << c.what;
    }
    // Two sensors leave the scale to the shared one.
    Select({area, Add(kSensorArea)});
    EXPECT_EQ(tool->ScaleByItself(), 1u);
}

TEST_F(LeSensorTest, InputAssignmentLinksTheClickedSensorToTheChosenInput) {
    CSensor* gate = Add(kSensorLogOr);
    CSensor* source = Add(kSensorLogNot, 200.0f, 0.0f);
    Select({gate});
    // The first word names the input to assign, counted from 0, so 1 is the second input of the
    // gate.
    Command(kCmdAssignInput, 1, 2);
    EXPECT_EQ(tool->subMode, kSensorSubModeInput);
    EXPECT_EQ(tool->inputIndex, 1u);
    // A click on empty space links nothing and keeps the mode on, so the next click can still
    // assign without a new command.
    tool->AssignInput(Vec3{300.0f, 300.0f, 0.0f});
    EXPECT_EQ(gate->GetInputId(1), 0) << "no sensor under the pointer";
    // Picking works through HitTest, so the assertion makes sure that the source can be hit before
    // the click is judged.
    ASSERT_TRUE(source->HitTest(source->position)) << "the editor gives gates their icon";
    tool->AssignInput(source->position);
    EXPECT_EQ(gate->GetInputId(1), source->id);
    // The mode ends by itself once a sensor has been linked.
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoSetInput});
    // Removing the input clears it again.
    ForgetSteps();
    // This command carries no index; it clears the input that the earlier assignment chose.
    Command(kCmdRemoveInput);
    EXPECT_EQ(gate->GetInputId(1), 0);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoRemoveInput});
}

// The same click means different things depending on the sub-mode, so both are sent through
// UpdateSelection as in a frame.
TEST_F(LeSensorTest, AClickInCreateModePlacesAndAClickInSpawnerModeSetsTheTrackersSpawner) {
    tool->SetCurrentObject(kSensorSpawn);
    tool->ToggleCreateMode();
    editor->cursorWorld = Vec3{-80.0f, 40.0f, 0.0f};
    editor->mouseState = kPointerLeftClick;
    tool->UpdateSelection(0, 1, 1);
    ASSERT_EQ(Sensors().GetCount(), 1);
    auto* tracker = static_cast<CSeSpawn*>(Sensors().Get<CSensor>(0));
    EXPECT_EQ(tracker->type, uint32_t(kSensorSpawn));
    // The placed tracker is selected at once, which the spawner assignment below depends on.
    EXPECT_EQ(tool->GetCount(), 1);
    tool->ToggleCreateMode();
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);

    CEnemy* spawner = CreateElement(kElementSpawner, editor->NextElementId(), Vec3{300.0f, 0.0f, 0.0f}, nullptr, "", 1, 0);
    ASSERT_TRUE(spawner);
    ASSERT_EQ(editor->AddElement(spawner, 1), 1u);
    Command(kCmdAssignSpawner);
    EXPECT_EQ(tool->subMode, kSensorSubModeSpawner);
    ForgetSteps();
    // The cursor is set to the spawner's own position, so that the click hits it.
    editor->cursorWorld = Vec3{300.0f, 0.0f, 0.0f};
    editor->mouseState = kPointerLeftClick;
    tool->UpdateSelection(0, 1, 1);
    EXPECT_EQ(tracker->GetSpawnerId(), spawner->elementId);
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoSetSpawner});
    Command(kCmdRemoveSpawner);
    EXPECT_EQ(tracker->GetSpawnerId(), 0u);
    // With nothing selected the spawner mode ends by itself.
    Command(kCmdAssignSpawner);
    // The sub-mode is put on directly before the selection is emptied, so that the update starts
    // from the state to be tested.
    tool->subMode = kSensorSubModeSpawner;
    tool->ClearSelection();
    // An idle pointer rules out that a click ended the mode.
    editor->mouseState = kPointerIdle;
    tool->UpdateSelection(0, 1, 1);
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
}

// Covers forced outputs and the force-at-start flag, first on a selected sensor and then on all of
// them.
TEST_F(LeSensorTest, TestmodeCommandsSetAndClearTheOutputs) {
    CSensor* a = Add(kSensorLogNot);
    CSensor* b = Add(kSensorLogNot);
    Select({a});
    Command(kCmdSetTestOutput, kOutputForcedHigh);
    Command(kCmdSetForceAtStart, 1);
    EXPECT_EQ(a->override, kOutputForcedHigh);
    // One past the last setting is refused, so the value from before stays.
    Command(kCmdSetTestOutput, kOutputForcedHigh + 1);
    EXPECT_EQ(a->override, kOutputForcedHigh) << "the output list holds three settings";
    EXPECT_EQ(a->trigger, 1u);
    EXPECT_EQ(b->override, kOutputNormal);
    // Written to the field directly, because b is not selected and the command would not reach it.
    b->override = kOutputForcedLow;
    // With a selection only its sensors are cleared, without one all are.
    Command(kCmdResetTestOutputs);
    // One reset clears both the forced output and the flag for the start.
    EXPECT_EQ(a->override, kOutputNormal);
    EXPECT_EQ(a->trigger, 0u);
    EXPECT_EQ(b->override, kOutputForcedLow);
    tool->ClearSelection();
    Command(kCmdResetTestOutputs);
    EXPECT_EQ(b->override, kOutputNormal);
    Command(kCmdTestSettings);
    EXPECT_EQ(tool->subMode, kSensorSubModeTestmode);
    EXPECT_EQ(tool->IsSelectionEditable(), 1u);
}

// Writes two of three linked sensors to bytes and reads them back, as copy and paste do. One link
// stays inside the copied pair and one leads out of it, and they must end differently.
TEST_F(LeSensorTest, RecordsCarrySensorsAndTheirLinksThroughACopyAndAPaste) {
    CSensor* source = Add(kSensorLogNot, 100.0f, 50.0f);
    CSensor* gate = Add(kSensorLogAnd, 200.0f, 50.0f);
    CSensor* outside = Add(kSensorLogNot, 300.0f, 50.0f);
    gate->LinkInput(0, source);
    gate->LinkInput(1, outside);
    gate->SetScriptName("gateA");
    Select({source, gate});
    // Positions are kept relative to the cursor. The source lies 0 from it in x and the gate 100,
    // so pasting at -100 puts them at -100 and 0. The cursor's y is 0 both times, so y stays at
    // 50.
    editor->cursorWorld = Vec3{100.0f, 0.0f, 0.0f};
    ByteWriter writer;
    tool->WriteSelection(writer);
    // Kept for the whole test, since a second reader goes over the same bytes further down.
    const std::vector<uint8_t> bytes = writer.TakeBytes();

    tool->ClearSelection();
    editor->cursorWorld = Vec3{-100.0f, 0.0f, 0.0f};
    ByteReader reader(bytes);
    ASSERT_EQ(tool->ReadSelection(reader, kLevelFileVersion), kToolReadOk);
    // The reader must use up exactly what the writer produced; bytes left over would mean that the
    // two disagree on the record.
    EXPECT_TRUE(reader.IsAtEnd());
    ASSERT_EQ(tool->GetCount(), 2);
    CSensor* newSource = tool->Selected(0);
    CSensor* newGate = tool->Selected(1);
    EXPECT_NE(newSource->id, source->id);
    EXPECT_EQ(newSource->position.x, -100.0f);
    EXPECT_EQ(newGate->position.x, 0.0f);
    EXPECT_EQ(newGate->position.y, 50.0f);
    EXPECT_EQ(newGate->scriptName, "sensor" + std::to_string(newGate->id)) << "gateA is taken";
    ASSERT_TRUE(editor->pasteRemap);
    // Holds one entry for each pasted sensor, so that old ids can be matched to new ones.
    EXPECT_EQ(editor->pasteRemap->GetCount(), 2);
    // Links are settled here and not while reading, because an input can name a sensor that comes
    // later in the records. The paste lists must therefore stay until this call is done.
    EXPECT_EQ(tool->Validate(), kToolReadOk);
    EXPECT_EQ(newGate->GetInputId(0), newSource->id) << "a copied input follows the copy";
    EXPECT_EQ(newGate->GetInputId(1), 0) << "an input left behind is unlinked";
    // Emptied so that the second paste does not start with the ids of the first.
    editor->ClearPasteLists();

    // A level with no room takes nothing of the paste.
    while (Sensors().GetCount() < kMaxSensors)
        Add(kSensorLogOr);
    // Cleared so that a count of 0 after the refusal shows that nothing was pasted or selected.
    tool->ClearSelection();
    ByteReader full(bytes);
    EXPECT_EQ(tool->ReadSelection(full, kLevelFileVersion), kPasteSensorLimit);
    EXPECT_EQ(editor->pasteLimitType, kSensorTypeCount) << "refused on its count: no one type to name";
    EXPECT_EQ(Sensors().GetCount(), kMaxSensors);
    EXPECT_EQ(tool->GetCount(), 0);
    editor->ClearPasteLists();
}

TEST_F(LeSensorTest, APasteWhoseCountTheBytesCannotHoldIsRefused) {
    ByteWriter writer;
    // Claims a thousand sensors although just four more bytes follow. The paste has to be refused
    // on the count, before any sensor is added.
    writer.WriteU32(1000);
    writer.WriteU32(kSensorLogNot);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    ByteReader reader(bytes);
    EXPECT_EQ(tool->ReadSelection(reader, kLevelFileVersion), kPasteDamaged);
    EXPECT_EQ(Sensors().GetCount(), 0);
}

// Unlike a paste, a duplicate keeps a link that leads outside the selection: the copied source
// still names the outside sensor, which is in the same level.
TEST_F(LeSensorTest, DuplicatesTakeTheirCopiedInputsAndStopAtTheLimit) {
    CSensor* source = Add(kSensorLogNot, 0.0f, 0.0f);
    CSensor* gate = Add(kSensorLogNot, 50.0f, 0.0f);
    CSensor* outside = Add(kSensorLogNot, 100.0f, 0.0f);
    gate->LinkInput(0, source);
    source->LinkInput(0, outside);
    Select({source, gate});
    EXPECT_EQ(tool->HasRoomToDuplicate(), 1u);
    EXPECT_EQ(tool->Duplicate(20.0f), 1);
    // Run after all the copies exist, so that the gate's copy can be moved from the original
    // source to the source's copy.
    tool->RelinkDuplicates();
    // The selection holds the two originals first and then their copies, which is why the copies
    // are read at 2 and 3.
    ASSERT_EQ(tool->GetCount(), 4);
    CSensor* sourceCopy = tool->Selected(2);
    CSensor* gateCopy = tool->Selected(3);
    EXPECT_EQ(sourceCopy->position.x, 20.0f);
    EXPECT_EQ(gateCopy->GetInputId(0), sourceCopy->id);
    EXPECT_EQ(sourceCopy->GetInputId(0), outside->id);
    // Drops the originals, so that what stays selected is the copies, now starting at index 0.
    tool->TrimToNewEntries();
    EXPECT_EQ(tool->GetCount(), 2);
    EXPECT_EQ(tool->Selected(0), sourceCopy);

    while (Sensors().GetCount() < kMaxSensors - 1)
        Add(kSensorLogOr);
    // One place is left in the level but two sensors are selected, so there is no room for the
    // whole set.
    EXPECT_EQ(tool->HasRoomToDuplicate(), 0u);
    tool->ClearSelection();
    EXPECT_EQ(tool->Duplicate(20.0f), 0) << "nothing selected";
}

// Duplicates a tracker with and without a spawner beside it. The copy should switch to the new
// spawner when its own was part of the same duplicate, and otherwise keep the one it had.
TEST_F(LeSensorTest, ADuplicatedTrackerFollowsItsSpawnerOnlyWhenTheSpawnerWasCopiedToo) {
    auto* preset = new CPreset(editor->NewPresetId(), kElementSpawner, "Spawner", 0);
    ASSERT_EQ(editor->AddPreset(preset, 1), 1u);
    // Places a spawner that uses the shared preset; x alone sets the spawners apart.
    auto placeSpawner = [&](float x) {
        CEnemy* spawner = CreateElement(kElementSpawner, editor->NextElementId(), Vec3{x, 200.0f, 0.0f}, nullptr, "", 1, 0);
        EXPECT_TRUE(spawner);
        spawner->ApplyPreset(preset);
        spawner->presetId = uint32_t(preset->id);
        EXPECT_EQ(editor->AddElement(spawner, 1), 1u);
        return spawner;
    };
    CEnemy* copiedSpawner = placeSpawner(0.0f);
    CEnemy* keptSpawner = placeSpawner(300.0f);
    struct Case {
        const char* what;
        CEnemy* tracked;  // null: the tracker tracks nothing
        bool spawnerSelected;
        bool followsCopy;
    };
    // The rounds share one level, so trackers and copied spawners of earlier rounds are still
    // there. Counts are therefore compared with the number taken at the start of the round.
    for (const Case& c : {Case{"spawner copied in the same duplicate", copiedSpawner, true, true},
                          Case{"spawner left where it was", keptSpawner, false, false},
                          Case{"a spawner copied beside a tracker of another", keptSpawner, true, false},
                          Case{"a tracker without a spawner", nullptr, true, false}}) {
        SCOPED_TRACE(c.what);
        auto* tracker = static_cast<CSeSpawn*>(Add(kSensorSpawn, 100.0f, 0.0f));
        tracker->SetSpawnerId(c.tracked ? c.tracked->elementId : 0);
        CLeEntity* entities = EntityToolOf(editor);
        ASSERT_TRUE(entities);
        entities->ClearSelection();
        if (c.spawnerSelected)
            entities->SelectElementById(copiedSpawner->elementId);
        Select({tracker});
        const int32_t elementsBefore = editor->elements.GetCount();
        EditorCommand duplicate;
        duplicate.code = kCmdDuplicate;
        // Sent to the editor and not to the sensor tool, because elements and sensors have to be
        // duplicated by the same command for a tracker to follow its spawner.
        editor->HandleEditorCommand(duplicate);
        ASSERT_EQ(tool->GetCount(), 1) << "the selection holds the copies";
        auto* copy = dynamic_cast<CSeSpawn*>(tool->Selected(0));
        ASSERT_TRUE(copy);
        ASSERT_NE(copy, tracker);
        ASSERT_EQ(editor->elements.GetCount(), elementsBefore + (c.spawnerSelected ? 1 : 0));
        // New elements go to the end of the list, so the last one is the spawner's copy in rounds
        // that copied it. The expected value uses it just in the round where the tracker should
        // follow.
        const uint32_t spawnerCopyId = editor->elements.Get<CEnemy>(editor->elements.GetCount() - 1)->elementId;
        // The copy's spawner if it should follow, else the original's spawner, else 0 for a
        // tracker without one.
        const uint32_t expected = c.followsCopy ? spawnerCopyId : c.tracked ? c.tracked->elementId : 0u;
        EXPECT_EQ(copy->GetSpawnerId(), expected);
        EXPECT_EQ(tracker->GetSpawnerId(), c.tracked ? c.tracked->elementId : 0u) << "the source keeps its spawner";
        // The copies stay selected after the command, so the selections are emptied, or the next
        // round would duplicate them as well.
        tool->ClearSelection();
        entities->ClearSelection();
        if (editor->tools[kEditorToolAll])
            editor->tools[kEditorToolAll]->ClearSelection();
    }
}

TEST_F(LeSensorTest, ClickPickingStepsThroughStackedSensors) {
    CSensor* a = Add(kSensorLogNot, 0.0f, 0.0f);
    CSensor* b = Add(kSensorLogNot, 2.0f, 0.0f);
    CSensor* away = Add(kSensorLogNot, 400.0f, 0.0f);
    // Halfway between the first two sensors, which lie 2 apart, so a click here touches both; the
    // third is far out of reach.
    const Vec3 at{1.0f, 0.0f, 0.0f};
    tool->SelectByClick(1, 1, at);
    ASSERT_EQ(tool->GetCount(), 1);
    EXPECT_EQ(tool->Selected(0), a);
    tool->SelectByClick(1, 1, at);
    EXPECT_EQ(tool->Selected(0), b);
    tool->SelectByClick(1, 1, at);
    EXPECT_EQ(tool->Selected(0), a) << "past the last of the stack the first comes again";
    // Boxes as the pointer drags them, from the top left and from the bottom right.
    DragBox({-50.0f, 50.0f, 0.0f}, {450.0f, -50.0f, 0.0f}, kLeftShift);
    EXPECT_EQ(tool->GetCount(), 3);
    // This box spans x from 350 to 450 and so holds just the sensor at 400, which Alt takes out of
    // the selection. Its start lies right of its end, so the corners have to work in either order.
    DragBox({450.0f, -50.0f, 0.0f}, {350.0f, 50.0f, 0.0f}, kLeftAlt);
    EXPECT_EQ(tool->GetCount(), 2);
    EXPECT_EQ(tool->FindInSelection(away), -1);
}

// Draws single frames and counts the recorded shapes. The recorder is reset before each frame, or
// shapes of the last one would be counted again.
TEST_F(LeSensorTest, DrawingMarksInputsSelectionTestSettingsAndLinks) {
    CSensor* gate = Add(kSensorLogNot, 0.0f, 0.0f);
    CSensor* consumer = Add(kSensorLogAnd, 100.0f, 0.0f);
    // Neither selected nor linked, so it adds no shape to the first frame; it matters once inputs
    // are being assigned.
    CSensor* other = Add(kSensorLogNot, -100.0f, 0.0f);
    consumer->LinkInput(0, gate);
    (void)other;
    Select({gate});
    shapes.Reset();
    tool->PerFrame();
    // One outline (four edges) for the selected gate, one link line to its consumer.
    EXPECT_EQ(Shapes(kShapeRectangle).size(), 4u);
    ASSERT_EQ(Shapes(kShapeBand).size(), 1u);

    // Input assignment outlines every other sensor in green.
    tool->subMode = kSensorSubModeInput;
    shapes.Reset();
    tool->PerFrame();
    const std::vector<ShapeRecord> outlines = Shapes(kShapeRectangle);
    // Twelve edges make three outlines of four, as many as there are sensors.
    ASSERT_EQ(outlines.size(), 12u);
    EXPECT_FLOAT_EQ(outlines[0].colour1[1], 0.85f);

    // Sub-mode 7 shows a forced-low output in red.
    tool->subMode = kSensorSubModeTestmode;
    gate->override = kOutputForcedLow;
    shapes.Reset();
    tool->PerFrame();
    // Back to one outline: the two sensors whose outputs are not forced get none in this mode.
    ASSERT_EQ(Shapes(kShapeRectangle).size(), 4u);
    // The first colour component is red and the second green, so high red with low green tells
    // this outline from the green one above.
    EXPECT_FLOAT_EQ(Shapes(kShapeRectangle)[0].colour1[0], 0.85f);
    EXPECT_FLOAT_EQ(Shapes(kShapeRectangle)[0].colour1[1], 0.1f);
}

}  // namespace
