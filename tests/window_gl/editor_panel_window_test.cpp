// The editor's panel in a real window, opened by KELTO_EDIT_LEVEL on a level
// made from nothing, played through the recorded clicks of the headless run:
// the column with its placement list and hint line, then the preset window,
// saved as editor_panel.png and editor_presets.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_gui_props.h"
#include "editor/le_entity.h"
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
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_panel.h"
#include "editor/level_editor.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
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

// A window's shape, and the editor opened in it on a level made from nothing.
struct PanelScreen {
    uint32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
    // The item stands whole on the screen (GUI units, 1000 high).
    bool Holds(const CMenuItem& item) const {
        const float halfWidth = 500.0f * float(width) / float(height);
        return item.position.y - item.size.y * 0.5f >= -500.5f && item.position.y + item.size.y * 0.5f <= 500.5f &&
               item.position.x - item.size.x * 0.5f >= -halfWidth - 0.5f &&
               item.position.x + item.size.x * 0.5f <= halfWidth + 0.5f;
    }
};

bool OpenEditorOnScreen(GameWindow& window, const std::string& level, std::string& error) {
    if (!window.Open(kPanelDevices)) {
        error = "the window did not open";
        return false;
    }
    return StartEditorOnLevel(window, level.c_str(), error);
}

// --- Row texts measured in the picture -----------------------------------
// A panel's texts are drawn with and without their labels; the pixels that
// differ are their ink. Hot-key letters are left out: they are drawn small
// on purpose.

// Low: the frames are drawn alike but for the labels, and a disabled row's
// faint text keeps its edges.
constexpr int kRowInkTolerance = 8;

struct RowPixels {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

RowPixels PixelsOfItem(const CMenuItem& item, uint32_t width, uint32_t height) {
    const float scale = float(height) / 1000.0f;
    const float cx = float(width) / 2.0f + item.position.x * scale;
    const float cy = float(height) / 2.0f - item.position.y * scale;
    RowPixels r;
    r.x0 = std::max(0, int(cx - item.size.x * scale / 2.0f));
    r.x1 = std::min(int(width), int(cx + item.size.x * scale / 2.0f + 1.0f));
    r.y0 = std::max(0, int(cy - item.size.y * scale / 2.0f));
    r.y1 = std::min(int(height), int(cy + item.size.y * scale / 2.0f + 1.0f));
    return r;
}

// The labels of the panels' items: the texts, or (hotKeys) the hot-key letters.
void ShowRowLabels(const std::vector<const CMenuPanel*>& panels, bool shown, bool hotKeys) {
    for (const CMenuPanel* panel : panels)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            const int32_t keyLabel = item.desc.hotKey != 0 ? item.LabelCount() - 1 : -1;
            for (int32_t l = 0; l < item.LabelCount(); ++l)
                if (IMenuLabel* label = item.Label(l); label && (l == keyLabel) == hotKeys)
                    label->GetObject()->visible = shown ? 1 : 0;
        }
}

// The picture as drawn, and per pixel whether the panels' texts changed it.
std::vector<uint8_t> RowInk(GameWindow& window, const std::vector<const CMenuPanel*>& panels,
                            std::vector<uint32_t>& drawn) {
    ShowRowLabels(panels, false, true);
    drawn = window.Read();
    ShowRowLabels(panels, false, false);
    const std::vector<uint32_t> bare = window.Read();
    ShowRowLabels(panels, true, false);
    ShowRowLabels(panels, true, true);
    return InkBetween(drawn, bare, kRowInkTolerance);
}

// Per line of ink in the rectangle (a run of rows with ink), the height of
// its tallest glyph standing on the line's baseline: a capital's, a digit's
// or an ascender's, whatever the line's descenders. Glyphs are runs of
// columns with ink; the baseline is the bottom most of them share.
std::vector<int> GlyphHeightsOfLines(const std::vector<uint8_t>& ink, uint32_t width, const RowPixels& r) {
    auto inked = [&](int x, int y) { return ink[size_t(y) * width + size_t(x)] != 0; };
    std::vector<int> heights;
    int y = r.y0;
    while (y < r.y1) {
        auto rowInked = [&](int row) {
            for (int x = r.x0; x < r.x1; ++x)
                if (inked(x, row))
                    return true;
            return false;
        };
        if (!rowInked(y)) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < r.y1 && rowInked(y))
            ++y;
        const int bottom = y;  // the line is [top, bottom)
        std::vector<std::pair<int, int>> glyphs;  // top and last row of each
        int x = r.x0;
        while (x < r.x1) {
            int gTop = bottom, gLast = -1;
            while (x < r.x1) {
                int colTop = bottom, colLast = -1;
                for (int row = top; row < bottom; ++row)
                    if (inked(x, row)) {
                        colTop = std::min(colTop, row);
                        colLast = row;
                    }
                if (colLast < 0)
                    break;
                gTop = std::min(gTop, colTop);
                gLast = std::max(gLast, colLast);
                ++x;
            }
            if (gLast >= 0)
                glyphs.push_back({gTop, gLast});
            ++x;
        }
        std::map<int, int> bottoms;
        for (const auto& g : glyphs)
            bottoms[g.second]++;
        int baseline = -1, most = 0;
        for (const auto& [row, n] : bottoms)
            if (n > most || (n == most && row > baseline)) {
                baseline = row;
                most = n;
            }
        int tallest = 0;
        for (const auto& g : glyphs)
            if (std::abs(g.second - baseline) <= 1)
                tallest = std::max(tallest, baseline - g.first + 1);
        heights.push_back(tallest);
    }
    return heights;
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
    for (const PanelScreen screen : {PanelScreen{1280, 720}, PanelScreen{1024, 768}}) {
        const std::string size = screen.Name();
        SCOPED_TRACE(size);
        GameWindow window(screen.width, screen.height);
        std::string error;
        ASSERT_TRUE(OpenEditorOnScreen(window, "Mine/Screen" + size, error)) << error;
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
                    if (!screen.Holds(item))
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

// The longest property menus of the shipped presets (the wall's, the
// configurable enemy's, the bonus generator's with "Run Without Input: False")
// at 16:9 and 4:3: every row is drawn at the body size of the column's short
// rows ("Undo", "Grid"), a long one on more lines, and stands on the screen,
// the panel scrolled through where its rows pass the room; saved as
// editor_rows_<menu>_<width>x<height>_<window>.png.
TEST(EditorPanelWindow, LongPropertyRowsWrapAtTheBodySizeAndStandOnTheScreen) {
    // A glyph below this share of the body size's is drawn smaller than it.
    constexpr float kLeastGlyphShare = 0.85f;
    for (const PanelScreen screen : {PanelScreen{1280, 720}, PanelScreen{1920, 1080}, PanelScreen{1024, 768}}) {
        const std::string size = screen.Name();
        SCOPED_TRACE(size);
        GameWindow window(screen.width, screen.height);
        std::string error;
        ASSERT_TRUE(OpenEditorOnScreen(window, "Mine/Rows" + size, error)) << error;
        PanelRun run(window);
        run.Opened();
        std::vector<std::string> faults, titles;
        int32_t rowsMeasured = 0, wrappedRows = 0;
        bool editing = run.For(30);
        std::vector<const CMenuPanel*> column;
        int reference = 0;
        // One menu, as the running editor's frames fill the panel from the selection.
        auto measure = [&](const char* name) {
            CMenuPanel& panel = *g_LevelEditor->panel->Panel(kSlotPropertyPanel);
            titles.push_back(panel.desc.header);
            std::vector<const CMenuPanel*> measured = column;
            measured.push_back(&panel);
            for (int32_t shot = 0, first = 0;; ++shot, first += panel.VisibleRows()) {
                panel.scrollIndex = std::min(first, panel.scrollRange);
                panel.UpdateScrollBar();
                panel.UpdateVisibleRows();
                panel.LayoutRows();
                std::vector<uint32_t> drawn;
                const std::vector<uint8_t> ink = RowInk(window, measured, drawn);
                if (reference == 0) {
                    // The column's short rows stand at the body size.
                    std::vector<int> firsts;
                    for (const CMenuPanel* bar : column)
                        for (int32_t i = 0; i < bar->items->GetCount(); ++i) {
                            const CMenuItem& item = *bar->items->Get<CMenuItem>(i);
                            if (bar->ShowsRow(item.row) && item.alpha > 0.0f && !item.desc.disabled &&
                                std::string(item.desc.text).size() <= 5) {
                                const std::vector<int> lines =
                                    GlyphHeightsOfLines(ink, screen.width, PixelsOfItem(item, screen.width, screen.height));
                                if (!lines.empty() && lines[0] > 0)
                                    firsts.push_back(lines[0]);
                            }
                        }
                    std::sort(firsts.begin(), firsts.end());
                    reference = firsts.empty() ? 0 : firsts[firsts.size() / 2];
                }
                window.Save(("editor_rows_" + std::string(name) + "_" + size + "_" + std::to_string(shot) + ".png").c_str(),
                            drawn);
                for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
                    const CMenuItem& item = *panel.items->Get<CMenuItem>(i);
                    if (!panel.ShowsRow(item.row) || item.desc.text[0] == 0)
                        continue;
                    ++rowsMeasured;
                    if (!screen.Holds(item))
                        faults.push_back(std::string(name) + ": \"" + item.desc.text + "\" is off the screen");
                    const std::vector<int> lines =
                        GlyphHeightsOfLines(ink, screen.width, PixelsOfItem(item, screen.width, screen.height));
                    wrappedRows += lines.size() > 1 ? 1 : 0;
                    if (lines.empty())
                        faults.push_back(std::string(name) + ": \"" + item.desc.text + "\" shows no text");
                    for (const int line : lines)
                        if (float(line) < kLeastGlyphShare * float(reference))
                            faults.push_back(std::string(name) + ": a line of \"" + item.desc.text + "\" stands " +
                                             std::to_string(line) + " pixels high, the body size's " +
                                             std::to_string(reference));
                }
                if (panel.scrollIndex >= panel.scrollRange)
                    break;
            }
            panel.scrollIndex = 0;
            panel.UpdateScrollBar();
            panel.UpdateVisibleRows();
            panel.LayoutRows();
        };
        if (editing) {
            CLevelEditor& editor = *g_LevelEditor;
            for (int32_t slot = kSlotTopPanel; slot < kSlotTopPanel + 5; ++slot)
                if (const CMenuPanel* bar = editor.panel->Panel(slot))
                    column.push_back(bar);
            // The field wall's corners: the wall's menu.
            ASSERT_TRUE(SelectFieldWallCorners(editor));
            editing = run.For(10);
            if (editing)
                measure("wall");
        }
        // An element of each kind, selected in the entity tool: its menu.
        const struct {
            const char* name;
            uint32_t type;
        } kinds[] = {{"enemy", kElementEnemy}, {"bonus", kElementBonusGenerator}};
        uint32_t id = 900;
        for (const auto& kind : kinds) {
            if (!editing)
                break;
            CLevelEditor& editor = *g_LevelEditor;
            GetHullTool(&editor)->ClearSelection();
            CEnemy* element = CreateElement(kind.type, ++id, {0, 0, 0}, nullptr, "", 1, 0);
            ASSERT_NE(element, nullptr) << kind.name;
            if (kind.type == kElementEnemy)
                if (const CPreset* preset = editor.FindPresetByCategory(0))
                    element->presetId = uint32_t(preset->id);
            editor.AddElement(element, 0);
            CLeEntity* entities = EntityToolOf(&editor);
            ASSERT_NE(entities, nullptr);
            ASSERT_NE(entities->SelectElementById(id), nullptr) << kind.name;
            entities->PropertyMenu();
            editing = run.For(10);
            if (editing)
                measure(kind.name);
            if (!editing || kind.type != kElementEnemy)
                continue;
            // The wheel over the panel scrolls it to its end, where a click on
            // its last row, the "Name:" field, starts typing into that row.
            CMenuPanel& panel = *editor.panel->Panel(kSlotPropertyPanel);
            ASSERT_TRUE(panel.Scrolls()) << "the enemy's menu passes the room";
            const CMenuItem& last = *panel.items->Get<CMenuItem>(panel.items->GetCount() - 1);
            ASSERT_EQ(last.desc.kind, kItemTextInput) << last.desc.text;
            const EditorPanelSpot middle = SpotAt(panel.desc.position.x, panel.desc.position.y);
            g_panelInput.PlacePointer(middle.x, middle.y);
            for (int32_t step = 0; step < 40 && editing && panel.scrollIndex < panel.scrollRange; ++step) {
                g_panelInput.TurnWheel(-120);
                editing = run.For(2);
            }
            ASSERT_TRUE(editing);
            EXPECT_EQ(panel.scrollIndex, panel.scrollRange) << "the wheel reached the end";
            ASSERT_TRUE(panel.ShowsRow(last.row));
            const EditorPanelSpot name = SpotAt(last.position.x, last.position.y);
            g_panelInput.PlacePointer(name.x, name.y);
            editing = run.For(3);
            g_panelInput.SetMouseButton(0, true);
            editing = editing && run.For(2);
            g_panelInput.SetMouseButton(0, false);
            editing = editing && run.For(2);
            EXPECT_TRUE(last.Editing()) << "the click reached the scrolled row \"" << last.desc.text << "\"";
            window.Save(("editor_rows_enemy_" + size + "_scrolled.png").c_str(), window.Read());
            // Enter ends the typing (the menu is built anew for the name).
            g_panelInput.SetKey(28, true);
            editing = editing && run.For(2);
            g_panelInput.SetKey(28, false);
            editing = editing && run.For(2);
            EXPECT_EQ(editor.panel->menu->FindEditingItem(), nullptr);
        }
        EndEditorInWindow(window, g_panelInput);

        ASSERT_TRUE(editing) << "the editor stays open";
        std::string shownTitles;
        for (const std::string& title : titles)
            shownTitles += title + "|";
        EXPECT_GT(reference, 5) << "the column's short rows were measured";
        EXPECT_GE(rowsMeasured, 20) << "the menus' rows were measured: " << shownTitles;
        EXPECT_GT(wrappedRows, 0) << "some row is long enough to wrap";
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
    }
}
