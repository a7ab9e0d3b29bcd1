// The category tools driven as an author drives them: the editor's frame with
// the pointer's buttons and place, the panel's presses and the hot keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_hull.h"
#include "editor/le_sensor.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/logic_gates.h"
#include "elements/preset.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_event.h"
#include "files/level_collection.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/level_fixture.h"

namespace {

class LePointerTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        game->currentCollection = new CLevelCollection("Loaded");
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath("Loaded", "Pointer"), LevelFileBytes(PlayableLevelHeader()));
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", "Pointer");
        state = std::make_unique<CLevelEditor>(request);
        editor = static_cast<CLevelEditor*>(state.get());
        ASSERT_EQ(editor->loadResult, kResultSuccess);
        ASSERT_NE(editor->panel, nullptr);
        editor->snapToGrid = 0;
        engine->input = &input;
        entities = EntityToolOf(editor);
        hulls = GetHullTool(editor);
        doors = GetDoorTool(editor);
        sensors = dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]);
        ASSERT_TRUE(entities && hulls && doors && sensors);
        game->stateRequest.nextState = kStateNone;
    }
    void TearDown() override {
        engine->input = nullptr;
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    CPreset* Preset(uint32_t type, const char* name) {
        for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
            if (editor->presets.Get<CPreset>(i)->elementType == type)
                return editor->presets.Get<CPreset>(i);
        auto* preset = new CPreset(editor->NewPresetId(), type, name, 0);
        EXPECT_EQ(editor->AddPreset(preset, 1), 1u);
        return preset;
    }
    // Placed through the entity tool's create step, as a placing click does.
    void PlaceFrom(CPreset* preset, float x, float y) {
        editor->placementPreset = preset;
        editor->cursorWorld = {x, y, 0.0f};
        entities->Create();
        entities->ClearSelection();
    }
    CHull* AddWall(float x, float y, float size) {
        auto* hull = new CHull(editor->NextHullId());
        for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {size, 0.0f}, {size, size}, {0.0f, size}})
            hull->AddNode(x + dx, y + dy)->id = editor->NextNodeId();
        hull->presetId = uint32_t(Preset(kElementTypeWall, "Wall")->id);
        EXPECT_EQ(editor->AddHull(hull, 0), 1u);
        return hull;
    }
    void AddDoor(CHull* hull) {
        auto* door = new CDoor(hull->nodes.Get<CHullNode>(0)->id, hull->nodes.Get<CHullNode>(1)->id, 0);
        door->id = editor->NextDoorId();
        EXPECT_EQ(editor->AddDoor(door, 0), 1u);
    }
    void AddSensor(float x, float y) {
        CSensor* sensor = editor->CreateSensor(kSensorLogNot, int32_t(editor->NextSensorId()), Vec3{x, y, 0.0f});
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
    }

    // One frame of the editor with the left button's state and the pointer on the level.
    void Frame(int32_t left, Vec3 at) {
        EditorFrameInput input;
        input.buttons[0] = left;
        input.cursorWorld = at;
        input.lastScreenWorld = at;
        input.cursorScreen = {400.0f, 0.0f, 0.0f};  // right of the panel
        input.halfWidth = 666.0f;
        // The panel's pointer stands there too, not on the item pressed last.
        if (editor->panel && editor->panel->menu) {
            editor->panel->menu->Cursor().x = input.cursorScreen.x;
            editor->panel->menu->Cursor().y = input.cursorScreen.y;
        }
        editor->RunEditorFrame(input);
    }
    // Press at from, drag through the middle to to, release there.
    void DragBox(Vec3 from, Vec3 to) {
        const Vec3 middle{(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, 0.0f};
        Frame(1, from);
        Frame(2, from);
        Frame(2, middle);
        Frame(2, to);
        Frame(-1, to);
        Frame(0, to);
    }
    // A click on the panel's item: the panel's poll sees the button go down
    // on it, and the editor and its tools read the commands it made.
    void PressItem(const CMenuItem* item) {
        ASSERT_NE(item, nullptr);
        LeGuiPointer click;
        click.halfWidth = EditorHalfWidth();
        click.cursorX = item->position.x;
        click.cursorY = item->position.y;
        click.leftDown = 1;
        CMenu& menu = *editor->panel->menu;
        menu.Cursor().locked = 1;
        menu.Cursor().x = click.cursorX;
        menu.Cursor().y = click.cursorY;
        editor->panel->PollGuiEventsWith(click, editor->commands);
        editor->HandleEditorInput();
        editor->MixedTool()->UpdateSelection(0, 1, 1);
        Frame(0, {});
    }

    // A click on the level: pressed, held a poll, released.
    void Click(Vec3 at) {
        Frame(1, at);
        Frame(2, at);
        Frame(-1, at);
        Frame(0, at);
    }
    // A key pressed for one frame through the input device the panel's items read.
    void Key(uint8_t key) {
        device.SetKey(key, true);
        input.Update();
        Frame(0, {});
        device.SetKey(key, false);
        input.Update();
        Frame(0, {});
    }
    // The property panel's item of that text; null when it has none.
    CMenuItem* PropertyItem(const std::string& text) const {
        CMenuPanel* panel = editor->panel->Panel(kSlotPropertyPanel);
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            if (text == panel->items->Get<CMenuItem>(i)->desc.text)
                return panel->items->Get<CMenuItem>(i);
        return nullptr;
    }
    std::vector<std::string> Texts(int32_t slot) const {
        std::vector<std::string> texts;
        const CMenuPanel* panel = editor->panel->Panel(slot);
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    static constexpr uint8_t kKeyR = 19, kKeyV = 47;
    // Open, or opening.
    bool PageOpen(int32_t id) const {
        const CMenuPage& page = *editor->panel->pages[id];
        return (page.openDepth > 0 && !page.transition) || (page.transition && page.targetDepth > 0);
    }
    std::vector<uint32_t> StepsSince(int32_t before) const {
        std::vector<uint32_t> codes;
        for (int32_t i = before; i < editor->undoActions[0].GetCount(); ++i)
            codes.push_back(*static_cast<const uint32_t*>(editor->undoActions[0].GetAt(i)));
        return codes;
    }

    ScriptedInputDevice device;
    CInput input{device};
    CLevelEditor* editor = nullptr;
    CLeEntity* entities = nullptr;
    CLeHull* hulls = nullptr;
    CLeDoor* doors = nullptr;
    CLeSensor* sensors = nullptr;
};

// What a box over one object of every kind selected: spawns, elements, wall nodes, sensors, doors.
struct Kinds {
    int32_t spawns, elements, nodes, sensors, doors;
    bool operator==(const Kinds&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Kinds& k) {
    return out << "{spawns " << k.spawns << ", elements " << k.elements << ", nodes " << k.nodes << ", sensors "
               << k.sensors << ", doors " << k.doors << "}";
}

TEST_F(LePointerTest, ABoxSelectsEveryKindInsideItInEveryDragDirection) {
    PlaceFrom(Preset(kElementPlayerSpawn, "Start"), -100.0f, 100.0f);
    PlaceFrom(Preset(kElementCheckpoint, "Checkpoint"), 100.0f, 100.0f);
    AddDoor(AddWall(-50.0f, -150.0f, 100.0f));
    AddSensor(150.0f, -100.0f);
    // Outside every box: never picked.
    AddSensor(900.0f, 900.0f);
    PlaceFrom(Preset(kElementCheckpoint, "Checkpoint"), -900.0f, -900.0f);
    const Kinds all{1, 1, 4, 1, 1};
    struct Direction {
        const char* what;
        Vec3 from, to;
    };
    const Direction directions[] = {
        {"top left to bottom right", {-300.0f, 300.0f, 0.0f}, {300.0f, -300.0f, 0.0f}},
        {"bottom right to top left", {300.0f, -300.0f, 0.0f}, {-300.0f, 300.0f, 0.0f}},
        {"bottom left to top right", {-300.0f, -300.0f, 0.0f}, {300.0f, 300.0f, 0.0f}},
        {"top right to bottom left", {300.0f, 300.0f, 0.0f}, {-300.0f, -300.0f, 0.0f}},
    };
    for (const Direction& d : directions) {
        editor->MixedTool()->ClearSelection();
        DragBox(d.from, d.to);
        const Kinds got{entities->selectedSpawns.GetCount(), entities->selectedElements.GetCount(),
                        hulls->selectedNodes.GetCount(), sensors->GetCount(), doors->GetCount()};
        EXPECT_EQ(got, all) << d.what;
    }
}

// The wall menu's "Make Hole" opens hole mode with its dialog, by the item's
// press and by its hot key alike; a click on another wall's corner cuts the
// selected wall into it, and "Remove All" counts and removes the links.
TEST_F(LePointerTest, MakeHoleOpensHoleModeAndAClickCutsTheWallInRemoveAllCountsAndUnlinks) {
    CHull* outer = AddWall(-400.0f, -400.0f, 800.0f);
    CHull* inner = AddWall(-100.0f, -100.0f, 200.0f);
    struct Opener {
        const char* what;
        bool byKey;
    };
    for (const Opener& opener : {Opener{"the item's press", false}, Opener{"the hot key", true}}) {
        SCOPED_TRACE(opener.what);
        editor->MixedTool()->ClearSelection();
        inner->links.clear();
        Click({100.0f, 100.0f, 0.0f});  // a corner of the inner wall
        ASSERT_EQ(hulls->selectedNodes.GetCount(), 1);
        PressItem(PropertyItem("Select Entire Wall"));
        ASSERT_EQ(hulls->selectedNodes.GetCount(), 4);
        for (int32_t i = 0; i < 30; ++i)
            Frame(0, {});
        CMenuItem* setHoles = PropertyItem("Make Hole");
        ASSERT_NE(setHoles, nullptr) << "the wall menu offers hole assignment";
        EXPECT_EQ(setHoles->desc.disabled, 0u);
        EXPECT_EQ(setHoles->desc.hotKey, kEditorHoleKey);
        const std::vector<std::string> hint = Texts(kSlotBottomPanel);
        EXPECT_NE(std::find(hint.begin(), hint.end(), "Make Hole"), hint.end())
            << "the hint line names the key: " << ::testing::PrintToString(hint);
        const int32_t before = editor->undoActions[0].GetCount();
        if (opener.byKey) {
            Key(uint8_t(kEditorHoleKey));
        } else {
            PressItem(setHoles);
        }
        EXPECT_EQ(hulls->subMode, kHullSubModeHoles);
        EXPECT_TRUE(PageOpen(30)) << "\"Select Hull\" is open";
        EXPECT_EQ(Texts(kSlotHullPanel), (std::vector<std::string>{"OK", "Remove All (0)"}));
        Click({-400.0f, -400.0f, 0.0f});  // a corner of the outer wall
        EXPECT_EQ(inner->links, (std::vector<uint32_t>{outer->id})) << "the inner wall is a hole in the outer";
        EXPECT_TRUE(outer->links.empty());
        EXPECT_EQ(hulls->subMode, kToolSubModeNormal) << "a set hole ends hole mode";
        EXPECT_FALSE(PageOpen(30));
        EXPECT_EQ(StepsSince(before), (std::vector<uint32_t>{37}));

        // Again, and "Remove All" with the count.
        Key(uint8_t(kEditorHoleKey));
        ASSERT_EQ(hulls->subMode, kHullSubModeHoles);
        EXPECT_EQ(Texts(kSlotHullPanel), (std::vector<std::string>{"OK", "Remove All (1)"}));
        Key(kKeyR);  // "Remove All"'s own key
        EXPECT_TRUE(inner->links.empty());
        EXPECT_EQ(hulls->subMode, kToolSubModeNormal);
        EXPECT_EQ(StepsSince(before), (std::vector<uint32_t>{37, 38}));
    }
}

// Each view shows and hides its icons: sensors all but in the realistic view,
// texts, checkpoints and other harmless elements and the starts all but in
// the 2D view; enemies in every view.
TEST_F(LePointerTest, EveryViewShowsAndHidesTheIconsOfItsKinds) {
    PlaceFrom(Preset(kElementPlayerSpawn, "Start"), -100.0f, 100.0f);
    PlaceFrom(Preset(kElementCheckpoint, "Checkpoint"), 100.0f, 100.0f);
    PlaceFrom(Preset(kElementEnemy, "Foe"), 0.0f, -100.0f);
    AddSensor(150.0f, -100.0f);
    CKeltoUnit* start = editor->units.Get<CKeltoUnit>(0);
    CEnemy* checkpoint = editor->elements.Get<CEnemy>(0);
    CEnemy* foe = editor->elements.Get<CEnemy>(1);
    CSensor* sensor = editor->levelSnapshot->sensors.Get<CSensor>(0);
    struct Shown {
        const char* view;
        uint32_t sensor, element, start, enemy;
    };
    const Shown table[] = {
        {"View: 3D", 1, 1, 1, 1},
        {"View: Realistic", 0, 1, 1, 1},
        {"View: 2D", 1, 0, 0, 1},
    };
    std::vector<std::string> seen;
    for (int32_t press = 0; press < 6; ++press) {
        PressItem(editor->panel->Item(kSlotView));
        const std::string label = editor->panel->Item(kSlotView)->desc.text;
        seen.push_back(label);
        const Shown* row = nullptr;
        for (const Shown& s : table)
            row = label == s.view ? &s : row;
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(sensor->visible ? 1u : 0u, row->sensor) << label << ": the sensor";
        EXPECT_EQ(checkpoint->IsVisible(0), row->element) << label << ": the checkpoint";
        EXPECT_EQ(start->body->visible ? 1u : 0u, row->start) << label << ": the start";
        EXPECT_EQ(foe->IsVisible(0), row->enemy) << label << ": the enemy";
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), 3u) << "the view command went round every view";

    // Given another preset in the 2D view, the checkpoint's new object hides as the old one did.
    while (std::string(editor->panel->Item(kSlotView)->desc.text) != "View: 2D")
        Key(kKeyV);  // the view item's key
    CPreset* other = new CPreset(editor->NewPresetId(), kElementCheckpoint, "Other Checkpoint", 0);
    ASSERT_EQ(editor->AddPreset(other, 1), 1u);
    entities->ClearSelection();
    entities->selectedElements.Add(checkpoint);
    uint32_t index = 0;
    while (int32_t(index) < editor->presets.GetCount() && editor->presets.Get<CPreset>(int32_t(index)) != other)
        ++index;
    EditorCommand apply{kCmdApplyPreset, index, 0, 0, 0};  // a preset row's choice: the level's preset at that index
    editor->commands.Add(new EditorCommand(apply));
    editor->HandleEditorInput();
    editor->MixedTool()->UpdateSelection(0, 1, 1);
    Frame(0, {});
    CEnemy* swapped = editor->elements.Get<CEnemy>(0);
    ASSERT_EQ(swapped->presetId, uint32_t(other->id));
    EXPECT_EQ(swapped->IsVisible(0), 0u) << "the new object follows the view";
}

// The placement list shows the row new objects are made from: opening its
// group brings the chosen row into view, wherever the list stood.
TEST_F(LePointerTest, ThePlacementListShowsTheChosenPresetsRow) {
    std::vector<CPreset*> walls;
    for (int32_t i = 0; i < 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Wall %02d", i);
        auto* preset = new CPreset(editor->NewPresetId(), kElementTypeWall, name, 0);
        ASSERT_EQ(editor->AddPreset(preset, 1), 1u);
        walls.push_back(preset);
    }
    const CMenuPanel& list = *editor->panel->Panel(kSlotTopPanel + 2);
    const auto rowOf = [&](int32_t action, int32_t parameter) {
        for (int32_t i = 0; i < list.items->GetCount(); ++i) {
            const CMenuItem* row = list.items->Get<CMenuItem>(i);
            if (row->desc.event.actionCode == action && int32_t(row->desc.event.parameter) == parameter)
                return i;
        }
        return -1;
    };
    for (const CPreset* chosen : {walls.back(), walls[20]}) {
        // What new objects are made from, as a choice in the preset window leaves it; the walls' group closed.
        editor->placementPreset = const_cast<CPreset*>(chosen);
        editor->placementPresetId = chosen->id;
        editor->placementCategory = 1;
        editor->panel->placementCollapsed[1] = 1;
        editor->RefreshPlacementMenu(1, 7);
        const int32_t header = rowOf(98, 1);
        ASSERT_GE(header, 0);
        PressItem(list.items->Get<CMenuItem>(header));  // "+ Walls": the group opens
        ASSERT_EQ(editor->panel->placementCollapsed[1], 0u);
        const int32_t row = rowOf(97, chosen->id);
        ASSERT_GE(row, 0) << chosen->name;
        ASSERT_LT(list.VisibleRows(), list.items->GetCount()) << "the list is longer than its window";
        EXPECT_TRUE(list.ShowsRow(row)) << chosen->name << " at row " << row << ", the list shows from row "
                                        << list.scrollIndex;
    }
}

}  // namespace
