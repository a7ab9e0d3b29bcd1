// The editor's panel in a real window, opened by KELTO_EDIT_LEVEL on a level
// made from nothing, played through the recorded clicks of the headless run:
// the column with its placement list and hint line, then the preset window,
// saved as editor_panel.png and editor_presets.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_gui_props.h"
#include "editor/le_hull.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "editor/level_editor.h"
#include "engine/input/input.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/editor_panel_session.h"
#include "tests/window_gl/editor_window_run.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kPanelWidth = 640;
constexpr uint32_t kPanelHeight = 360;
constexpr int32_t kBeforeSession = 290;
constexpr int32_t kMaxPanelPasses = 2000;

ScriptedInputDevice g_panelInput;
NX_IInput* MakePanelInput(CEngine&) { return new CInput(g_panelInput); }
const CEngineDevices kPanelDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakePanelInput,
                                      MakeGameWindowPhysics};

// What the panel showed at one poll of the session.
struct PanelState {
    int32_t openPage = -1, openDialog = -1, bottomMode = -1;
};

PanelState StateOf(const CLevelEditor& editor) {
    return {editor.panel->openPage, editor.panel->openDialog, editor.panel->bottomMode};
}

// The game run a frame at a time while its editor stays open, no more than
// kMaxPanelPasses frames in all.
class PanelRun {
public:
    explicit PanelRun(GameWindow& window) : window(window) {}
    // Until the input reaches `poll`; true when it did with the editor open.
    bool To(int32_t poll) {
        while (g_panelInput.Frame() < poll && Step()) {
        }
        return g_LevelEditor != nullptr && g_panelInput.Frame() >= poll;
    }
    // `frames` frames on; true when the editor is still open.
    bool For(int32_t frames) {
        for (int32_t i = 0; i < frames && Step(); ++i) {
        }
        return g_LevelEditor != nullptr;
    }
    // Until the game has opened its editor.
    bool Opened() {
        while (g_LevelEditor == nullptr && passes < kMaxPanelPasses) {
            ++passes;
            window.Run(1);
        }
        return g_LevelEditor != nullptr;
    }

private:
    bool Step() {
        if (g_LevelEditor == nullptr || passes >= kMaxPanelPasses)
            return false;
        ++passes;
        window.Run(1);
        return true;
    }

    GameWindow& window;
    int32_t passes = 0;
};

// Two corners of the level's field wall selected in the wall tool: the
// running editor's next frames fill the panel from them.
bool SelectFieldWallCorners(CLevelEditor& editor) {
    CLeHull* walls = GetHullTool(&editor);
    if (!walls || !editor.levelGeometry || editor.levelGeometry->hulls.GetCount() == 0) {
        ADD_FAILURE() << "no wall tool or no field wall";
        return false;
    }
    const CHull* field = editor.levelGeometry->hulls.Get<CHull>(0);
    walls->ClearSelection();
    walls->selectedNodes.Add(field->nodes.GetAt(0));
    walls->selectedNodes.Add(field->nodes.GetAt(1));
    return true;
}

}  // namespace

TEST(EditorPanelWindow, RecordedClicksOpenAndCloseThePresetWindowBesideTheColumn) {
    GameWindow window(kPanelWidth, kPanelHeight);
    ASSERT_TRUE(window.Open(kPanelDevices));
    std::string error;
    ASSERT_TRUE(StartEditorOnLevel(window, "Mine/Panel", error)) << error;
    PanelRun run(window);
    std::vector<uint32_t> column, presets;
    PanelState opened, keptInside, closed, faded;
    uint32_t columnPointer = 99;  // the editor's pointer state through the click on the column
    bool editing = run.To(kBeforeSession);
    if (editing) {
        // The session's clicks where this panel has its items.
        ASSERT_TRUE(g_panelInput.LoadScript(EditorPanelSession(FindEditorPanelSpots(*g_LevelEditor->panel)), error))
            << error;
        editing = run.To(kPanelPresetsClick - 10);
    }
    if (editing) {
        // The level's load refreshes the placement list once loading into the
        // editor is built; here the test asks for it, with the gameplay group
        // open and the player spawn as the preset objects are placed from.
        CLevelEditor& editor = *g_LevelEditor;
        editor.panel->placementCollapsed[3] = 0;
        editor.placementCategory = 0;
        editor.placementPresetId = 1;
        editor.RefreshPlacementMenu(1, 7);
        editing = run.To(kPanelPresetsClick - 3);
    }
    if (editing) {
        column = window.Read();
        editing = run.To(kPanelPresetsClick + 15);
    }
    if (editing) {
        opened = StateOf(*g_LevelEditor);
        presets = window.Read();
        editing = run.To(kPanelInsideClick + 3);
    }
    if (editing) {
        keptInside = StateOf(*g_LevelEditor);
        editing = run.To(kPanelOutsideClick + 1);
    }
    if (editing) {
        closed = StateOf(*g_LevelEditor);
        editing = run.To(kPanelColumnClick - 2);
    }
    if (editing) {
        faded = StateOf(*g_LevelEditor);
        columnPointer = 0;
        for (int32_t poll = kPanelColumnClick - 1; editing && poll <= kPanelColumnClick + 4; ++poll) {
            editing = run.To(poll);
            if (editing)
                columnPointer |= g_LevelEditor->mouseState;
        }
        editing = editing && run.To(kEditorPanelSessionEnd) && g_panelInput.ScriptFinished();
    }
    EndEditorInWindow(window, g_panelInput);

    ASSERT_TRUE(editing) << "the editor stays open through the session";
    ASSERT_EQ(column.size(), size_t(kPanelWidth) * kPanelHeight);
    ASSERT_EQ(presets.size(), column.size());
    EXPECT_TRUE(window.Save("editor_panel.png", column));
    EXPECT_TRUE(window.Save("editor_presets.png", presets));
    // The preset window comes over the level right of the column.
    const uint32_t columnRight = kPanelWidth * 250 / 1778;
    EXPECT_GT(CountChangedPixels(column, presets, kPanelWidth, columnRight, 0, kPanelWidth, kPanelHeight), 10000)
        << "the preset window came over the level";

    EXPECT_EQ(opened.openPage, 3);
    EXPECT_EQ(opened.bottomMode, kBarPresets);
    EXPECT_EQ(keptInside.openPage, 3) << "a click inside keeps the window";
    EXPECT_EQ(keptInside.bottomMode, kBarPresets);
    EXPECT_EQ(closed.bottomMode, kBarNormal) << "a click outside closes it";
    EXPECT_EQ(faded.openPage, 0);
    EXPECT_EQ(columnPointer, kPointerIdle) << "a click on the column never reaches the level";
}

// The hull menu and the spawn order of a spawner, as the hull and entity
// tools have the panel show them, in the editor of a level made from nothing.
TEST(EditorPanelWindow, TheHullMenuAndTheSpawnOrderAreDrawnBesideTheColumn) {
    GameWindow window(kPanelWidth, kPanelHeight);
    ASSERT_TRUE(window.Open(kPanelDevices));
    std::string error;
    ASSERT_TRUE(StartEditorOnLevel(window, "Mine/Menus", error)) << error;
    PanelRun run(window);
    run.Opened();
    std::vector<uint32_t> hull, order;
    std::vector<std::string> hullRows, orderRows;
    bool editing = run.For(20);
    if (editing) {
        // Two corners of the new level's field wall, selected in the wall
        // tool: the running editor's frames fill the panel from them.
        CLevelEditor& editor = *g_LevelEditor;
        ASSERT_TRUE(SelectFieldWallCorners(editor));
        editing = run.For(10);
        if (editing) {
            hull = window.Read();
            const CMenuPanel& panel = *editor.panel->Panel(kSlotPropertyPanel);
            for (int32_t i = 0; i < panel.items->GetCount(); ++i)
                hullRows.push_back(panel.items->Get<CMenuItem>(i)->desc.text);
        }
    }
    if (editing) {
        // A spawner with three spawns, the second selected.
        CLevelEditor& editor = *g_LevelEditor;
        CEnemy* spawner = CreateElement(kElementSpawner, 900, {0, 0, 0}, nullptr, "gate", 1, 0);
        ASSERT_NE(spawner, nullptr);
        editor.AddElement(spawner, 0);
        const CPreset* enemyPreset = editor.FindPresetByCategory(0);
        CEnemy* spawnArray[3] = {};
        NX_CPtrArray chosen{2};
        for (int32_t i = 0; i < 3; ++i) {
            spawnArray[i] = CreateElement(kElementEnemy, uint32_t(901 + i), {100.0f * float(i), 100, 0}, nullptr, "", 1, 0);
            ASSERT_NE(spawnArray[i], nullptr);
            spawnArray[i]->presetId = enemyPreset ? uint32_t(enemyPreset->id) : 0;
            spawnArray[i]->spawnerId = spawner->elementId;
            editor.AddElement(spawnArray[i], 0);
        }
        chosen.Add(spawnArray[1]);
        uint32_t rebuild = 1;
        EntityMenuInput input;
        input.subMode = 6;
        input.orderSpawner = spawner;
        input.spawnArray = spawnArray;
        input.spawnCount = 3;
        input.orderSelection = &chosen;
        input.rebuildOrder = &rebuild;
        input.selectionShape = 3;
        input.canSort = 1;
        editor.panel->ShowEntityMenu(input);
        EXPECT_EQ(rebuild, 0u) << "the list was filled";
        editing = run.For(10);
        if (editing) {
            order = window.Read();
            const CMenuPanel& list = *editor.panel->Panel(kSlotSpawnOrderPanel);
            for (int32_t i = 0; i < list.items->GetCount(); ++i)
                orderRows.push_back(list.items->Get<CMenuItem>(i)->desc.text);
            EXPECT_EQ(list.items->Get<CMenuItem>(1)->desc.selected, 1u);
            EXPECT_EQ(list.items->Get<CMenuItem>(0)->desc.selected, 0u);
        }
    }
    EndEditorInWindow(window, g_panelInput);

    ASSERT_TRUE(editing) << "the editor stays open";
    ASSERT_EQ(hull.size(), size_t(kPanelWidth) * kPanelHeight);
    ASSERT_EQ(order.size(), hull.size());
    EXPECT_TRUE(window.Save("editor_hull_menu.png", hull));
    EXPECT_TRUE(window.Save("editor_spawn_menu.png", order));
    ASSERT_GE(hullRows.size(), 7u);
    EXPECT_EQ(hullRows[1], "Mutate Preset");
    EXPECT_EQ(hullRows[2], "Mutation Commands");
    EXPECT_EQ(hullRows[3], "Select Entire Wall");
    EXPECT_EQ(hullRows[4], "Insert");
    EXPECT_EQ(hullRows[5], "Create Door");
    EXPECT_EQ(hullRows[6], "Merge Nodes");
    ASSERT_EQ(orderRows.size(), 3u);
    EXPECT_EQ(orderRows[0].rfind("1: ", 0), 0u);
    EXPECT_EQ(orderRows[2].rfind("3: ", 0), 0u);
    EXPECT_GT(CountChangedPixels(hull, order, kPanelWidth, 0, 0, kPanelWidth, kPanelHeight), 2000)
        << "the spawn order's menu and list replaced the hull menu";
}

// The preset window over a level whose presets the library shares: one the
// same (green), one with a value of its own (red), one only in the level
// and one only in the library, each list under its category headings;
// saved as editor_preset_window.png.
TEST(EditorPanelWindow, ThePresetWindowShowsBothListsWithTheirNamesakes) {
    GameWindow window(kPanelWidth, kPanelHeight);
    ASSERT_TRUE(window.Open(kPanelDevices));
    std::string error;
    ASSERT_TRUE(StartEditorOnLevel(window, "Mine/PresetLists", error)) << error;
    ScriptedInputDevice& input = g_panelInput;
    PanelRun run(window);
    std::vector<uint32_t> shown;
    std::vector<std::string> levelRows, libraryRows;
    // The level is loaded into the editor by then; the presets are added to it.
    bool editing = run.To(input.Frame() + kBeforeSession);
    editing = editing && run.To(input.Frame() + 60);
    int32_t added = 0;
    if (editing) {
        CLevelEditor& editor = *g_LevelEditor;
        auto add = [&](const char* name) {
            CPreset* preset = new CPreset(editor.NewPresetId(), kElementEnemy, name, 0);
            editor.AddPreset(preset, 1);
            return preset;
        };
        CPreset* twin = add("Twin");
        CPreset* odd = add("Odd One");
        add("Level Only");
        editor.presetLibrary.Add(twin->Clone(kPresetSameName, 0));
        CPreset* differing = odd->Clone(kPresetSameName, 0);
        editor.presetLibrary.Add(differing);
        if (differing && differing->holder)
            for (int32_t i = 0; i < kMaxPropertyIndex; ++i) {
                const uint32_t answer = differing->holder->DescribeProperty(i, 1, kPropertyTextSize);
                if (answer == kPropertyAbsent)
                    break;
                const PropertyDescriptor d = g_PropertyDescriptor;
                if (answer == kPropertyApplies && d.flag == 1 && d.kind == kPropertyNumber && d.maximum > d.minimum) {
                    float other = d.value == d.maximum ? d.minimum : d.maximum;
                    differing->holder->SetProperty(i, &other, int32_t(sizeof other));
                    break;
                }
            }
        editor.presetLibrary.Add(new CPreset(editor.NewLibraryPresetId(), kElementEnemy, "Library Only", 0));
        added = editor.presets.GetCount() * 100 + editor.presetLibrary.GetCount();
        const int32_t start = input.Frame();
        // "Presets" pressed where this panel has it, as a person clicks.
        const CMenuItem& presets = *editor.panel->Item(kSlotPresets);
        const std::string click = "kelto-input 1\n" + std::to_string(start + 4) + " pointer " +
                                  std::to_string(int(presets.position.x)) + " " + std::to_string(int(presets.position.y)) +
                                  "\n" + std::to_string(start + 6) + " button 0 down\n" + std::to_string(start + 7) +
                                  " button 0 up\n";
        ASSERT_TRUE(input.LoadScript(click, error)) << error;
        editing = run.To(start + 30);
    }
    if (editing) {
        shown = window.Read();
        for (int32_t side = 0; side < 2; ++side) {
            const CMenuPanel& list = *g_LevelEditor->panel->Panel(kSlotLevelList + side);
            for (int32_t i = 0; i < list.items->GetCount(); ++i)
                (side == 0 ? levelRows : libraryRows).push_back(list.items->Get<CMenuItem>(i)->desc.text);
        }
    }
    const int32_t openPage = g_LevelEditor && g_LevelEditor->panel ? g_LevelEditor->panel->openPage : -1;
    EndEditorInWindow(window, input);

    ASSERT_TRUE(editing) << "the editor stays open";
    EXPECT_EQ(openPage, 3);
    ASSERT_EQ(shown.size(), size_t(kPanelWidth) * kPanelHeight);
    EXPECT_TRUE(window.Save("editor_preset_window.png", shown));
    auto holds = [](const std::vector<std::string>& rows, const char* text) {
        for (const std::string& row : rows)
            if (row == text)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(levelRows, "Twin") && holds(levelRows, "Odd One") && holds(levelRows, "Level Only"));
    EXPECT_TRUE(holds(libraryRows, "Twin") && holds(libraryRows, "Library Only"));
    EXPECT_FALSE(holds(libraryRows, "Level Only"));
    std::string rows;
    for (const std::string& row : levelRows)
        rows += row + "|";
    rows += " / ";
    for (const std::string& row : libraryRows)
        rows += row + "|";
    EXPECT_TRUE(holds(levelRows, GetCategoryName(GetElementCategory(kElementEnemy)).c_str()))
        << "a heading; presets and library when added " << added << ": " << rows;
}

// The column and a selection's menu on a wide (1280x720) and a square-ish
// (1024x768) screen: every shown row of the column's panels and of the menu
// stands on the screen, and the pointer placed on the menu's "Insert" row is
// where the GUI reads the cursor, so a click lands on the arrow's tip; saved
// as editor_panel_<width>x<height>.png to look at the titles and the pointer.
TEST(EditorPanelWindow, TheColumnAndAMenuStandOnTheScreenAtBothShapesWithThePointerOnItsSpot) {
    struct Screen {
        uint32_t width, height;
    };
    for (const Screen screen : {Screen{1280, 720}, Screen{1024, 768}}) {
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        SCOPED_TRACE(size);
        GameWindow window(screen.width, screen.height);
        ASSERT_TRUE(window.Open(kPanelDevices));
        std::string error;
        ASSERT_TRUE(StartEditorOnLevel(window, ("Mine/Screen" + size).c_str(), error)) << error;
        PanelRun run(window);
        run.Opened();
        std::vector<uint32_t> shown;
        std::vector<std::string> offScreen;
        EditorPanelSpot insert{9999, 9999};
        Vec3 cursor{};
        bool editing = run.For(30);
        if (editing) {
            // Two corners of the field wall: the wall menu with its title beside the column.
            ASSERT_TRUE(SelectFieldWallCorners(*g_LevelEditor));
            editing = run.For(10);
        }
        if (editing) {
            const CLeGui& gui = *g_LevelEditor->panel;
            const float halfWidth = 500.0f * float(screen.width) / float(screen.height);
            std::vector<const CMenuPanel*> panels;
            for (int32_t slot = kSlotTopPanel; slot < kSlotTopPanel + 5; ++slot)
                panels.push_back(gui.Panel(slot));
            panels.push_back(gui.Panel(kSlotPropertyPanel));
            for (const CMenuPanel* panel : panels) {
                if (!panel)
                    continue;
                for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
                    const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
                    if (!panel->ShowsRow(item.row))
                        continue;
                    const bool inside = item.position.y - item.size.y * 0.5f >= -500.5f &&
                                        item.position.y + item.size.y * 0.5f <= 500.5f &&
                                        item.position.x - item.size.x * 0.5f >= -halfWidth - 0.5f &&
                                        item.position.x + item.size.x * 0.5f <= halfWidth + 0.5f;
                    if (!inside)
                        offScreen.push_back(item.desc.text);
                    if (panel == gui.Panel(kSlotPropertyPanel) && std::string(item.desc.text) == "Insert")
                        insert = SpotAt(item.position.x, item.position.y);
                }
            }
            ASSERT_NE(insert.x, 9999) << "the wall menu shows \"Insert\"";
            g_panelInput.PlacePointer(insert.x, insert.y);
            editing = run.For(10);
        }
        if (editing) {
            shown = window.Read();
            cursor = g_GuiManager->mouse.cursorPosition;
        }
        EndEditorInWindow(window, g_panelInput);

        ASSERT_TRUE(editing) << "the editor stays open";
        ASSERT_EQ(shown.size(), size_t(screen.width) * screen.height);
        EXPECT_TRUE(window.Save(("editor_panel_" + size + ".png").c_str(), shown));
        std::string rows;
        for (const std::string& row : offScreen)
            rows += row + "|";
        EXPECT_TRUE(offScreen.empty()) << "rows off the screen: " << rows;
        EXPECT_NEAR(cursor.x, float(insert.x), 1.0f) << "the cursor the GUI reads is the pointer's tip";
        EXPECT_NEAR(cursor.y, float(insert.y), 1.0f);
    }
}
