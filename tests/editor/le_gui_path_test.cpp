// The panel's items, the keys and the level clicks of a running editor, each
// driven the way an author drives it: the pointer and the buttons of the GUI
// manager, the keyboard, then the editor's whole frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/le_tool.h"
#include "editor/le_tool_all.h"
#include "editor/le_undo_codes.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/door.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "engine/gui/menu_page.h"
#include "engine/render/graphic_object.h"
#include "files/folder_tree.h"
#include "game/level_snapshot.h"
#include "platform/os/files.h"
#include "tests/editor/editor_frame_fixture.h"

namespace {

class LeGuiPathTest : public EditorFrameTest {
protected:
    CPreset* Preset(uint32_t type, const char* name) {
        auto* preset = new CPreset(editor->NewPresetId(), type, name, 0);
        EXPECT_EQ(editor->AddPreset(preset, 0), 1u);
        return preset;
    }
    CEnemy* Element(uint32_t type, float x, float y, const CPreset* preset = nullptr) {
        CEnemy* made = CreateElement(type, editor->NextElementId(), {x, y, 0.0f}, nullptr, "", 1, 0);
        EXPECT_NE(made, nullptr) << type;
        if (!made)
            return nullptr;
        if (preset) {
            made->ApplyPreset(const_cast<CPreset*>(preset));
            made->presetId = uint32_t(preset->id);
        }
        EXPECT_EQ(editor->AddElement(made, 1), 1u);
        return made;
    }
    CSensor* Sensor(uint32_t type, float x, float y) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{x, y, 0.0f});
        EXPECT_NE(sensor, nullptr);
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    }
    CLeEntity& Entities() { return *EntityToolOf(editor); }
    CLeTool& Sensors() { return *editor->tools[kEditorToolSensor]; }
    // The setting up of a selection; what the test proves is driven by the frames after it.
    void SelectElements(std::vector<CEnemy*> elements) {
        for (CEnemy* element : elements)
            Entities().AddObject(int32_t(element->elementId), 0, 1);
        Idle(2);
    }
    CMenuPanel* Actions() const { return gui->Panel(kSlotTopPanel + 3); }
    std::vector<std::string> Texts(const CMenuPanel* panel) const {
        std::vector<std::string> texts;
        if (panel)
            for (int32_t i = 0; i < panel->items->GetCount(); ++i)
                texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    bool PageShown(int32_t id) const {
        const CMenuPage* page = gui->pages[id];
        return page && (page->transition ? page->targetDepth > 0 : page->openDepth > 0);
    }
};

// A row of the selection's menu right of the column takes the whole click:
// the level never sees its release, so the selection and its menu stay, and
// the column's buttons keep working afterwards.
TEST_F(LeGuiPathTest, APressAndReleaseOnAPropertyRowStayOnThePanel) {
    const CPreset* generous = Preset(kElementBonusGenerator, "Generous");
    CEnemy* generator = Element(kElementBonusGenerator, 0.0f, 0.0f, generous);
    SelectElements({generator});
    CMenuItem* row = Row(gui->Panel(kSlotPropertyPanel), "Run Without Input");
    ASSERT_NE(row, nullptr) << "the generator's menu is shown";
    ASSERT_GT(row->position.x + EditorHalfWidth(), gui->column.Scaled()) << "the menu stands right of the column";
    Click(row);
    EXPECT_EQ(Entities().selectedElements.GetCount(), 1) << "the release over the menu is no click in the level";
    EXPECT_NE(Row(gui->Panel(kSlotPropertyPanel), "Run Without Input"), nullptr) << "the menu stays";
    Idle(2);
    Click(gui->Item(kSlotGrid));
    EXPECT_TRUE(gui->HasPropertyMenu(kSlotGridMenu)) << "the column still answers";
}

// Tab opens the list of the selected objects (headings only over objects),
// its rows choose and bring into view, Ctrl+click flips, Tab closes it.
TEST_F(LeGuiPathTest, TabListsTheSelectionWhoseRowsChooseAndFocus) {
    struct Case {
        const char* what;
        int32_t generators;
        int32_t sensors;
        std::vector<std::string> rows;  // the rows' starts
        int32_t afterHeading;           // selected once the first heading was Ctrl+clicked
    };
    const std::string bonus = GetCategoryName(GetElementCategory(kElementBonusGenerator));
    const std::string logic = GetCategoryName(5);
    const Case cases[] = {
        {"nothing selected", 0, 0, {}, 0},
        // The heading's rows, one of them chosen, all come back.
        {"two generators", 2, 0, {"1: " + bonus, "2: Generous", "3: Generous"}, 2},
        // Its only row chosen: the heading drops it.
        {"a sensor", 0, 1, {"1: " + logic, "2: "}, 0},
        // The generator's heading adds it to the chosen sensor.
        {"a generator and a sensor", 1, 1, {"1: " + bonus, "2: Generous", "3: " + logic, "4: "}, 2},
    };
    const CPreset* generous = Preset(kElementBonusGenerator, "Generous");
    std::vector<CEnemy*> generators = {Element(kElementBonusGenerator, 100.0f, 40.0f, generous),
                                       Element(kElementBonusGenerator, 300.0f, -80.0f, generous)};
    CSensor* sensor = Sensor(kSensorLogOr, -200.0f, 120.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->tools[kEditorToolAll]->ClearSelection();
        SelectElements(std::vector<CEnemy*>(generators.begin(), generators.begin() + c.generators));
        if (c.sensors)
            Sensors().AddObject(sensor->id, 0, 1);
        Idle(2);
        Key(kEditorKeyTab);
        if (c.rows.empty()) {
            EXPECT_EQ(gui->openPage, 0) << "no list without a selection";
            continue;
        }
        ASSERT_EQ(gui->openPage, kLePageSelection);
        const std::vector<std::string> texts = Texts(gui->Panel(kSlotSelectionList));
        ASSERT_EQ(texts.size(), c.rows.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(c.rows[i], 0), 0u) << texts[i];
        Idle(20);  // the page's fade
        // The last row alone: its object is the selection and in view.
        const CMenuPanel* list = gui->Panel(kSlotSelectionList);
        Click(list->items->Get<CMenuItem>(list->items->GetCount() - 1));
        const int32_t total = editor->tools[kEditorToolAll]->GetCount();
        EXPECT_EQ(total, 1);
        const Vec3 focus = c.sensors ? sensor->position : generators[size_t(c.generators - 1)]->graphic->position;
        EXPECT_FLOAT_EQ(editor->cameraTarget.x, focus.x);
        EXPECT_FLOAT_EQ(editor->cameraTarget.y, focus.y);
        // With Ctrl the first heading flips its rows back in.
        device.SetKey(kEditorKeyLeftControl, true);
        Click(gui->Panel(kSlotSelectionList)->items->Get<CMenuItem>(0));
        device.SetKey(kEditorKeyLeftControl, false);
        EXPECT_EQ(editor->tools[kEditorToolAll]->GetCount(), c.afterHeading);
        Key(kEditorKeyTab);
        EXPECT_EQ(gui->Panel(kSlotSelectionList), nullptr) << "Tab closes the list";
        Idle(20);
        EXPECT_EQ(gui->openPage, 0);
    }
}

// "Transform" on a selection off the grid offers "Snap to Grid", which puts
// it on the grid and is then withdrawn.
TEST_F(LeGuiPathTest, TransformOffersSnapToGridWhileTheSelectionIsOffTheGrid) {
    const CPreset* generous = Preset(kElementBonusGenerator, "Generous");
    CEnemy* generator = Element(kElementBonusGenerator, 33.3f, -17.7f, generous);
    SelectElements({generator});
    EXPECT_EQ(Texts(Actions()), (std::vector<std::string>{"Transform", "Delete", "Duplicate"}));
    Click(ItemWithId(Actions(), 5));
    ASSERT_EQ(editor->tools[kEditorToolAll]->subMode, kToolSubModeTransform);
    EXPECT_EQ(Texts(Actions()), (std::vector<std::string>{"Transform", "Snap to Grid"}));
    CMenuItem* snap = ItemWithId(Actions(), 3);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->desc.disabled, 0u) << "off the grid";
    Click(snap);
    Idle(2);
    const float step = editor->GetGridStep(-1);
    const Vec3& at = generator->graphic->position;
    EXPECT_FLOAT_EQ(std::remainder(at.x, step), 0.0f) << at.x;
    EXPECT_FLOAT_EQ(std::remainder(at.y, step), 0.0f) << at.y;
    EXPECT_EQ(ItemWithId(Actions(), 3)->desc.disabled, 1u) << "on the grid: nothing to snap";
    // Leaving transform mode brings the usual actions back.
    Click(ItemWithId(Actions(), 5));
    EXPECT_EQ(Texts(Actions()), (std::vector<std::string>{"Transform", "Delete", "Duplicate"}));
}

// "Enemy Filter" lists its rows by the filter's state and the selected
// spawners; a row sets the filter, the item's tick shows it, "Disable" ends it.
TEST_F(LeGuiPathTest, TheSpawnerFilterListFollowsTheFilterAndTheSelectedSpawners) {
    const CPreset* crawler = Preset(kElementEnemy, "Crawler");
    const CPreset* nest = Preset(kElementSpawner, "Nest");
    CEnemy* spawners[2] = {Element(kElementSpawner, -300.0f, 0.0f, nest), Element(kElementSpawner, 300.0f, 0.0f, nest)};
    std::vector<CEnemy*> members;
    for (int32_t i = 0; i < 3; ++i) {
        members.push_back(Element(kElementEnemy, -300.0f + 40.0f * float(i), 100.0f, crawler));
        members.back()->spawnerId = spawners[0]->elementId;
    }
    CEnemy* loner = Element(kElementEnemy, 0.0f, -200.0f, crawler);
    Idle(2);
    auto rows = [&]() {
        std::vector<std::string> out;
        const CMenuPanel* list = gui->Panel(kSlotEnemyFilterMenu);
        for (int32_t i = 0; list && i < list->items->GetCount(); ++i) {
            const CMenuItem* item = list->items->Get<CMenuItem>(i);
            out.push_back(std::string(item->desc.disabled ? "-" : "+") + item->desc.text);
        }
        return out;
    };
    struct Case {
        const char* what;
        int32_t selectedSpawners;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no spawner selected", 0,
         {"+Enemies Using No Spawner", "-Enemies Using Selected Spawners", "-Disable"}},
        {"one spawner selected", 1,
         {"+Enemies Using No Spawner", "+Enemies Using Selected Spawner", "-Disable"}},
        {"two spawners selected", 2,
         {"+Enemies Using No Spawner", "+Enemies Using Selected Spawners", "-Disable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->tools[kEditorToolAll]->ClearSelection();
        SelectElements(std::vector<CEnemy*>(spawners, spawners + c.selectedSpawners));
        Click(gui->Item(kSlotEnemyFilter));
        EXPECT_EQ(rows(), c.rows);
        Click(gui->Item(kSlotEnemyFilter));
        EXPECT_EQ(gui->Panel(kSlotEnemyFilterMenu), nullptr) << "pressed again it closes";
    }
    // One spawner selected: its enemies alone, the tick on; "Disable" then ends it.
    editor->tools[kEditorToolAll]->ClearSelection();
    SelectElements({spawners[0]});
    Click(gui->Item(kSlotEnemyFilter));
    Click(Row(gui->Panel(kSlotEnemyFilterMenu), "Enemies Using Selected Spawner"));
    Idle(2);
    EXPECT_EQ(editor->enemyFilter, 1u);
    EXPECT_EQ(gui->Item(kSlotEnemyFilter)->desc.selected, 1u) << "the tick shows the filter";
    EXPECT_TRUE(members[0]->IsVisible(0));
    EXPECT_FALSE(loner->IsVisible(0)) << "not of the selected spawner";
    Click(gui->Item(kSlotEnemyFilter));
    ASSERT_FALSE(rows().empty());
    EXPECT_EQ(rows().back(), "+Disable");
    Click(Row(gui->Panel(kSlotEnemyFilterMenu), "Disable"));
    Idle(2);
    EXPECT_EQ(editor->enemyFilter, 0u);
    EXPECT_EQ(gui->Item(kSlotEnemyFilter)->desc.selected, 0u);
    EXPECT_TRUE(loner->IsVisible(0));
}

// "Duplicate" past the element limit opens the message page with its text
// and duplicates nothing.
TEST_F(LeGuiPathTest, DuplicatingPastTheElementLimitOpensTheMessagePage) {
    struct Case {
        int32_t elements, selected;
        const char* text;
    };
    const Case cases[] = {
        {1000, 1, "New duplicated element would exceed the maximum limit."},
        {999, 2, "New duplicated elements would exceed the maximum limit."},
    };
    const CPreset* generous = Preset(kElementBonusGenerator, "Generous");
    std::vector<CEnemy*> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        while (editor->elements.GetCount() < c.elements)
            made.push_back(Element(kElementBonusGenerator, float(editor->elements.GetCount() % 40) * 50.0f,
                                   float(editor->elements.GetCount() / 40) * 50.0f, generous));
        while (editor->elements.GetCount() > c.elements) {
            editor->tools[kEditorToolAll]->ClearSelection();
            SelectElements({made.back()});
            Click(ItemWithId(Actions(), 1));  // "Delete"
            made.pop_back();
        }
        editor->tools[kEditorToolAll]->ClearSelection();
        SelectElements(std::vector<CEnemy*>(made.begin(), made.begin() + c.selected));
        Click(ItemWithId(Actions(), 2));
        EXPECT_EQ(editor->elements.GetCount(), c.elements);
        EXPECT_EQ(gui->openDialog, kLePageMessage);
        EXPECT_TRUE(PageShown(23));
        const CMenuPanel* message = gui->pages[kLePageMessage]->panels->Get<CMenuPanel>(0);
        EXPECT_EQ(Texts(message), std::vector<std::string>{c.text});
        Idle(20);
        Click(gui->pages[kLePageMessage]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(0));  // "OK"
        Idle(20);
        EXPECT_EQ(gui->openDialog, 0);
    }
}

// The arrow keys move the camera only while nothing takes them: not while
// a text item is typed into, nor while a page of the panel is open.
TEST_F(LeGuiPathTest, ArrowKeysPanOnlyWhileNoTextItemOrPageTakesThem) {
    const CPreset* generous = Preset(kElementBonusGenerator, "Generous");
    CEnemy* generator = Element(kElementBonusGenerator, 0.0f, 0.0f, generous);
    struct Case {
        const char* what;
        int32_t open;  // 0 nothing, 1 typing into "Loops", 2 the preset window, 3 the selection list
        bool pans;
    };
    const Case cases[] = {
        {"nothing open", 0, true},
        {"typing into a row", 1, false},
        {"the preset window", 2, false},
        {"the selection list", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->tools[kEditorToolAll]->ClearSelection();
        SelectElements({generator});
        switch (c.open) {
        case 1: Click(Row(gui->Panel(kSlotPropertyPanel), "Loops")); break;
        case 2: Click(gui->Item(kSlotPresets)); break;
        case 3: Key(kEditorKeyTab); break;
        default: break;
        }
        Idle(20, restX, restY);
        if (c.open == 1) {
            ASSERT_NE(gui->menu->FindEditingItem(), nullptr);
        }
        const float before = editor->cameraTarget.x;
        device.SetKey(kEditorKeyLeft, true);
        Idle(3, restX, restY);
        device.SetKey(kEditorKeyLeft, false);
        Idle(1, restX, restY);
        EXPECT_EQ(editor->cameraTarget.x != before, c.pans) << before << " -> " << editor->cameraTarget.x;
        // Escape ends the typing or closes the page.
        Key(1);
        Idle(20, restX, restY);
        if (c.open == 3 && gui->Panel(kSlotSelectionList))
            Key(kEditorKeyTab);
        Idle(20, restX, restY);
    }
}

// The view item names the view the editor shows, from the first frame on
// and after every press.
TEST_F(LeGuiPathTest, TheViewItemNamesTheViewShown) {
    struct Step {
        const char* label;
        uint32_t flat, realistic;
    };
    const Step steps[] = {
        {"View: 3D", 0, 0}, {"View: Realistic", 0, 1}, {"View: 2D", 1, 0}, {"View: 3D", 0, 0},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            Click(gui->Item(kSlotView));
        EXPECT_STREQ(gui->Item(kSlotView)->desc.text, steps[i].label);
        EXPECT_EQ(editor->viewFlag == 0 ? 1u : 0u, steps[i].flat);
        EXPECT_EQ(editor->realisticView, steps[i].realistic);
    }
}

// The category selector ticks the editor's choice; the grid-size list
// follows the zoom.
TEST_F(LeGuiPathTest, TicksAndGridButtonsShowTheStateTheyName) {
    auto ticked = [&](int32_t slot) {
        std::vector<std::string> out;
        const CMenuPanel* panel = gui->Panel(slot);
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            if (panel->items->Get<CMenuItem>(i)->desc.selected)
                out.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return out;
    };
    Click(gui->Item(kSlotSelection));
    EXPECT_EQ(ticked(kSlotCategoryMenu), std::vector<std::string>{"All"});
    Click(Row(gui->Panel(kSlotCategoryMenu), "Walls"));
    EXPECT_STREQ(gui->Item(kSlotSelection)->desc.text, "Select: Walls");
    Idle(2);
    Click(gui->Item(kSlotSelection));
    EXPECT_EQ(ticked(kSlotCategoryMenu), std::vector<std::string>{"Walls"});
    Click(Row(gui->Panel(kSlotCategoryMenu), "Other"));
    Click(gui->Item(kSlotSelection));
    EXPECT_EQ(ticked(kSlotCategoryMenu), std::vector<std::string>{"Other"});
    Click(gui->Item(kSlotSelection));

    // The grid's size list open; the camera pulled back past the finest
    // sizes' limits disables them and marks the coarser size it took.
    Click(gui->Item(kSlotGrid));
    Click(ItemWithId(gui->Panel(kSlotGridMenu), 152));
    ASSERT_NE(gui->Panel(kSlotGridSizeList), nullptr);
    auto enabled = [&]() {
        std::vector<uint32_t> out;
        const CMenuPanel* sizes = gui->Panel(kSlotGridSizeList);
        for (int32_t i = 0; sizes && i < sizes->items->GetCount(); ++i)
            out.push_back(sizes->items->Get<CMenuItem>(i)->desc.disabled ? 0u : 1u);
        return out;
    };
    editor->cameraTargetHeight = -500.0f;  // as the middle button and the wheel set it
    Idle(200, 600.0f, 0.0f);
    ASSERT_GT(editor->cameraHeight, -700.0f);
    EXPECT_EQ(enabled(), (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    editor->cameraTargetHeight = -1500.0f;  // as the wheel sets it
    Idle(200, 600.0f, 0.0f);
    ASSERT_NEAR(editor->cameraHeight, -1500.0f, 1.0f);
    EXPECT_EQ(enabled(), (std::vector<uint32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(ticked(kSlotGridSizeList).size(), 1u);
    EXPECT_EQ(ticked(kSlotGridSizeList)[0], GetGridSizeName(int32_t(editor->gridStepIndex)));
}

// The door's "Set Input" opens "Select Input"; the click on a sensor links
// it, and the page, its work done, closes.
TEST_F(LeGuiPathTest, SelectInputClosesOnceTheDoorIsLinked) {
    auto* wall = new CPreset(editor->NewPresetId(), kElementTypeWall, "Pillar", 0);
    ASSERT_EQ(editor->AddPreset(wall, 1), 1u);
    auto* hull = new CHull(editor->NextHullId());
    for (const auto& [x, y] : {std::pair{-400.0f, -300.0f}, {-200.0f, -300.0f}, {-200.0f, -100.0f}, {-400.0f, -100.0f}})
        hull->AddNode(x, y)->id = editor->NextNodeId();
    hull->presetId = uint32_t(wall->id);
    ASSERT_EQ(editor->AddHull(hull, 0), 1u);
    auto* door = new CDoor(hull->nodes.Get<CHullNode>(0)->id, hull->nodes.Get<CHullNode>(1)->id, 0);
    door->id = editor->NextDoorId();
    ASSERT_EQ(editor->AddDoor(door, 0), 1u);
    CSensor* sensor = Sensor(kSensorLogOr, 200.0f, 100.0f);
    editor->tools[kEditorToolDoor]->AddObject(int32_t(door->id), 0, 1);
    Idle(2);
    Click(Row(gui->Panel(kSlotPropertyPanel), "Set Input"));
    Idle(20);
    ASSERT_TRUE(PageShown(11)) << "Select Input";
    ASSERT_EQ(editor->tools[kEditorToolDoor]->subMode, kToolSubModeInputAssignment);
    ClickLevel(sensor->position);
    Idle(20);
    EXPECT_EQ(door->sensorId, uint32_t(sensor->id)) << "linked";
    EXPECT_FALSE(PageShown(11)) << "the page closed with its work done";
    EXPECT_EQ(gui->openDialog, 0);
    Click(gui->Item(kSlotGrid));
    EXPECT_TRUE(gui->HasPropertyMenu(kSlotGridMenu)) << "the column answers";
}

// At 16:9 and at 4:3 every row of the left column stands on the screen.
TEST_F(LeGuiPathTest, EveryRowOfTheColumnStandsOnTheScreen) {
    struct Case {
        const char* what;
        float halfWidth;  // GUI units: the height is 1000
    };
    const Case cases[] = {
        {"16:9", 500.0f * 16.0f / 9.0f},
        {"4:3", 500.0f * 4.0f / 3.0f},
        {"wide", 1200.0f},
    };
    const float before = guiManager->halfWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guiManager->halfWidth = c.halfWidth;
        CLeGui panel(editor);
        panel.BuildTopBar(0);
        for (int32_t slot = kSlotTopPanel; slot < kSlotTopPanel + 5; ++slot) {
            const CMenuPanel* bar = panel.Panel(slot);
            ASSERT_NE(bar, nullptr);
            EXPECT_LE(bar->desc.position.y + bar->desc.size.y * 0.5f, 500.01f);
            EXPECT_GE(bar->desc.position.y - bar->desc.size.y * 0.5f, -500.01f) << slot;
        }
        for (int32_t slot : {kSlotFile, kSlotGrid, kSlotView, kSlotUndo, kSlotRedo}) {
            const CMenuItem* item = panel.Item(slot);
            ASSERT_NE(item, nullptr);
            EXPECT_GE(item->position.y - item->size.y * 0.5f, -500.01f) << item->desc.text;
            EXPECT_GE(item->size.y, 40.0f) << item->desc.text << ": a row an author can read and hit";
        }
    }
    guiManager->halfWidth = before;
}

// The GUI manager's pages (help pop-ups) and its pointer draw in front of
// every panel of the editor, the preset window and the preset editor too.
TEST_F(LeGuiPathTest, ThePointerAndTheManagersPagesDrawInFrontOfThePanel) {
    Click(gui->Item(kSlotPresets));
    Idle(20);
    ASSERT_TRUE(PageShown(3));
    float front = 0.0f;
    for (int32_t id = 1; id < kLeGuiPageCount; ++id)
        if (PageShown(id))
            for (int32_t p = 0; p < gui->pages[id]->panels->GetCount(); ++p)
                front = std::fmax(front, gui->pages[id]->panels->Get<CMenuPanel>(p)->drawOrder);
    // A page of the manager's menu at its first layer.
    const float managerFront = float(guiManager->menu->desc.baseDrawOrder + (1 * 5 + 50) * 2);
    EXPECT_LT(front + 2.0f, managerFront) << "a help pop-up stands in front of the preset window";
    EXPECT_LT(front + 2.0f, guiManager->cursor->layer) << "the pointer shows over the panel";
}

// The preset editor's group rows and "Show" choose which property rows it
// lists; the parameters copied with Page Up keep the group shown.
TEST_F(LeGuiPathTest, GroupRowsAndShowChooseThePropertyRowsAndTheCopyKeepsTheGroup) {
    Preset(kElementEnemy, "Crawler");
    Click(gui->Item(kSlotPresets));
    Idle(20);
    Click(Row(gui->Panel(kSlotLevelList), "Crawler"));
    Click(gui->Item(kSlotPresetEdit));
    Idle(20);
    ASSERT_EQ(gui->openPage, kLePagePresetEditor);
    const CMenuPanel* list = gui->Panel(kSlotPresetEditorList);
    auto count = [&]() { return list->items->GetCount(); };
    // The property rows are indented under their group's heading.
    auto holds = [&](const std::string& part) {
        for (const std::string& text : Texts(list))
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_NE(Row(list, "Show: All"), nullptr);
    const int32_t all = count();
    ASSERT_TRUE(holds("Score (") && holds("Acceleration ("));
    Click(Row(list, "Movement"));
    Idle(2);
    EXPECT_NE(Row(list, "Show: Movement"), nullptr);
    EXPECT_LT(count(), all) << "only the group's rows";
    EXPECT_FALSE(holds("Score (")) << "the score is no movement";
    EXPECT_TRUE(holds("Acceleration ("));
    // "Show" offers every group and "All".
    Click(Row(list, "Show: "));
    Idle(20);
    ASSERT_TRUE(PageShown(5));
    const CMenuPanel* groups = gui->pages[kLePageShowPreset]->panels->Get<CMenuPanel>(0);
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"All", "Score", "Appearance", "Movement", "Shoot Slots",
                                                      "Action Management"}));
    Click(Row(groups, "Score"));
    Idle(20);
    EXPECT_EQ(gui->openPage, kLePagePresetEditor);
    EXPECT_NE(Row(list, "Show: Score"), nullptr);
    EXPECT_TRUE(holds("Score ("));
    EXPECT_FALSE(holds("Acceleration ("));
    Key(kEditorKeyPageUp);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(OsReadFile(ClipboardFilePath(), bytes));
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 1u) << "the clipboard keeps the group it was copied from";
    Click(Row(list, "Show: "));
    Idle(20);
    Click(Row(gui->pages[kLePageShowPreset]->panels->Get<CMenuPanel>(0), "All"));
    Idle(20);
    EXPECT_EQ(count(), all);
}

}  // namespace

// An undo while the preset window is closed leaves its lists for the window
// to build as it opens again: it lists the undone level's presets, by each
// route that opens it.
TEST_F(LeGuiPathTest, ThePresetWindowOpenedAfterAnUndoListsTheUndoneLevelsPresets) {
    auto itemOn = [&](int32_t page, int32_t id) -> const CMenuItem* {
        const NX_CPtrArray& panels = *gui->pages[page]->panels;
        for (int32_t p = 0; p < panels.GetCount(); ++p)
            if (const CMenuItem* item = ItemWithId(panels.Get<CMenuPanel>(p), id))
                return item;
        return nullptr;
    };
    auto closeWindow = [&] {
        Click(itemOn(kLePagePresets, kElemClosePresets));
        Idle(20, restX, restY);
    };
    const struct {
        const char* what;
        bool fromEditor;  // opened by "Back" from the preset editor, else by "Presets"
    } routes[] = {{"Presets", false}, {"Back from the preset editor", true}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.what);
        Click(gui->Item(kSlotPresets));
        Idle(20, restX, restY);
        const std::vector<std::string> before = Texts(gui->Panel(kSlotLevelList));
        closeWindow();
        ASSERT_FALSE(PageShown(kLePagePresets));
        const CPreset* crawler = Preset(kElementEnemy, "Crawler");
        // The author's step that brought it, and the lists showing it.
        editor->OnPropertyChanged(kUndoCopyPreset);
        editor->RefreshPresetLibrary(1, crawler);
        Click(gui->Item(kSlotPresets));
        Idle(20, restX, restY);
        ASSERT_NE(Texts(gui->Panel(kSlotLevelList)), before);
        if (route.fromEditor) {
            Click(Row(gui->Panel(kSlotLevelList), "Crawler"));
            Click(gui->Item(kSlotPresetEdit));
            Idle(20, restX, restY);
            ASSERT_EQ(gui->openPage, kLePagePresetEditor);
        } else {
            closeWindow();
        }
        ASSERT_FALSE(PageShown(kLePagePresets));
        // Ctrl+Z, which the preset editor leaves to the level.
        device.SetKey(kEditorKeyLeftControl, true);
        Key(kEditorKeyZ);
        device.SetKey(kEditorKeyLeftControl, false);
        Idle(2, restX, restY);
        ASSERT_EQ(editor->FindPresetByName("Crawler"), nullptr);
        ASSERT_FALSE(PageShown(kLePagePresets));
        if (route.fromEditor)
            Click(itemOn(kLePagePresetEditor, kElemPresetEditorBack));
        else
            Click(gui->Item(kSlotPresets));
        Idle(20, restX, restY);
        ASSERT_TRUE(PageShown(kLePagePresets));
        EXPECT_EQ(Texts(gui->Panel(kSlotLevelList)), before);
        closeWindow();
    }
}
