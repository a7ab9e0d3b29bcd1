// An author's whole evening in the real program, headless, on a new level
// made from the "Path Cave" template, through recorded sessions of his own
// keys and clicks. The first run imports an enemy preset from his library,
// places an enemy and types its Score into its property row, and links a
// door on the field wall to a detector through "Select Input". The second
// places three enemies and a spawner and links them to it, opens
// the selection list with Tab and picks one enemy, moves it off the grid and
// snaps it back with "Snap to Grid", filters the enemies by the selected
// spawner and disables the filter, duplicates the group until the element
// limit refuses, makes a preset whose name he types with arrow presses, places
// one of it, and saves. Every spot is where a panel and a camera of an editor
// in this process put it; the menu trace and the saved level read back tell
// what the program did.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/sensor.h"
#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/editor_session.h"
#include "tests/support/program_font.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/walk_keys.h"

namespace editor_author_run {

constexpr int32_t kScore = 1;  // the configurable enemy's "Score (0 to 100)"
constexpr int32_t kTypedScore = 45;
constexpr int32_t kKeyTab = 15, kKeyT = 20, kKeyD = 32, kKeyShift = 42;
constexpr int32_t kZoomCounts = -720;  // the wheel turned two notches back: the field's corners come into view
constexpr int32_t kDuplicates = 8;     // the last is refused: 4 objects doubled seven times are 512
constexpr const char* kTyped = "Runner";

// Where things stand in the level (the template's field wall spans -900..900
// by -350..350, its detector "way out" stands at (700, 0)); the grid is 20.
constexpr float kEnemyX = 200.0f, kEnemyY = 160.0f;        // the enemy whose Score is typed
constexpr float kSpawnerX = 200.0f, kGroupY = -200.0f;     // the spawner, its enemies right of it
constexpr float kMemberX[3] = {280.0f, 340.0f, 400.0f};
constexpr float kMembersLeft = 245.0f, kMembersRight = 430.0f;  // a rectangle over the three, not the spawner
constexpr float kOffGrid = 27.0f;                          // the drag that leaves the grid
constexpr float kRunnerX = 300.0f, kRunnerY = 80.0f;       // the typed preset's enemy
// The rectangle that takes the group and every copy of it.
constexpr float kBoxLeft = 150.0f, kBoxTop = -140.0f, kBoxRight = 620.0f, kBoxBottom = -260.0f;

EditorPanelSpot At(const CMenuItem& item) { return SpotAt(item.position.x, item.position.y); }
constexpr EditorPanelSpot kNowhere{9999, 9999};

// The spot of a panel's first row whose text starts with `start`.
EditorPanelSpot RowOf(const CMenuPanel* panel, const std::string& start) {
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text).rfind(start, 0) == 0 && panel->ShowsRow(item.row))
                return At(item);
        }
    return kNowhere;
}
// The row whose text holds `part` anywhere.
EditorPanelSpot RowHolding(const CMenuPanel* panel, const std::string& part) {
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text).find(part) != std::string::npos && panel->ShowsRow(item.row))
                return At(item);
        }
    return kNowhere;
}
// A row of a list, also one below its view: the wheel steps that bring it up
// to the last shown row, and where it then stands.
EditorPanelSpot RowBelow(const CMenuPanel* panel, const std::string& start, int32_t& steps) {
    steps = 0;
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text).rfind(start, 0) != 0 || item.row < panel->scrollIndex)
                continue;
            if (!panel->ShowsRow(item.row))
                steps = item.row - (panel->scrollIndex + panel->VisibleRows() - 1);
            return SpotAt(item.position.x, panel->items->Get<CMenuItem>(i - steps)->position.y);
        }
    return kNowhere;
}
std::string WheelDown(int32_t frame, const EditorPanelSpot& over, int32_t steps) {
    std::string lines = PointerLine(frame - 2, over);
    for (int32_t step = 0; step < steps; ++step)
        lines += std::to_string(frame + step) + " wheel -120\n";
    return lines;
}
EditorPanelSpot ItemWithId(const CMenuPanel* panel, int32_t id) {
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            if (panel->items->Get<CMenuItem>(i)->desc.event.actionCode == id)
                return At(*panel->items->Get<CMenuItem>(i));
    return kNowhere;
}
std::string Texts(const CMenuPanel* panel) {
    std::string texts;
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            texts += std::string(panel->items->Get<CMenuItem>(i)->desc.text) + " | ";
    return texts;
}

// A session's lines, by the poll they happen at.
std::string Click(int32_t frame, const EditorPanelSpot& spot) {
    return PointerLine(frame - 4, spot) + std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 2) +
           " button 0 up\n";
}
std::string RightClick(int32_t frame, const EditorPanelSpot& spot) {
    return PointerLine(frame - 4, spot) + std::to_string(frame) + " button 1 down\n" + std::to_string(frame + 2) +
           " button 1 up\n";
}
std::string Key(int32_t frame, int32_t key) {
    return std::to_string(frame) + " key " + std::to_string(key) + " down\n" + std::to_string(frame + 1) + " key " +
           std::to_string(key) + " up\n";
}
std::string Hold(int32_t frame, int32_t key, bool down) {
    return std::to_string(frame) + " key " + std::to_string(key) + (down ? " down\n" : " up\n");
}
// Characters typed one a poll, backspaces first to empty the field.
std::string Type(int32_t frame, int32_t erase, const std::string& text) {
    return std::to_string(frame) + " text \"" + std::string(size_t(erase), '\b') + text + "\"\n";
}
// A press at one spot dragged to another over ten polls.
std::string Drag(int32_t frame, const EditorPanelSpot& from, const EditorPanelSpot& to) {
    std::string lines = PointerLine(frame - 4, from) + std::to_string(frame) + " button 0 down\n";
    for (int32_t step = 1; step <= 4; ++step)
        lines += PointerLine(frame + 2 * step, SpotAt(float(from.x) + float(to.x - from.x) * float(step) / 4.0f,
                                                      float(from.y) + float(to.y - from.y) * float(step) / 4.0f));
    return lines + std::to_string(frame + 10) + " button 0 up\n";
}
std::string Save(int32_t frame) {
    return Hold(frame, 29, true) + Key(frame + 1, 31) + Hold(frame + 3, 29, false);
}
std::string Zoom() { return "300 pointer 0 0\n302 wheel " + std::to_string(kZoomCounts) + "\n"; }

// The trace's lines of one kind ("editor ", "command ", ...).
std::vector<std::string> LinesOf(const std::vector<std::string>& events, const std::string& kind) {
    std::vector<std::string> lines;
    for (const std::string& line : events)
        if (line.rfind(kind, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The author's library: an enemy preset.
std::vector<uint8_t> Library() {
    ByteWriter library;
    library.WriteU32(1);
    library.WriteU32(64);
    CPreset crawler(100, kElementEnemy, "Crawler", 0);
    crawler.Write(library);
    return library.TakeBytes();
}

CEnemy* ElementAt(const CLevelEditor& editor, float x, float y) {
    for (int32_t i = 0; i < editor.elements.GetCount(); ++i) {
        CEnemy* element = editor.elements.Get<CEnemy>(i);
        if (element->graphic->position.x == x && element->graphic->position.y == y)
            return element;
    }
    return nullptr;
}

const CSensor* SensorNamed(const CLevelEditor& editor, const std::string& name) {
    if (!editor.levelSnapshot)
        return nullptr;
    for (int32_t i = 0; i < editor.levelSnapshot->sensors.GetCount(); ++i) {
        const CSensor* sensor = editor.levelSnapshot->sensors.Get<CSensor>(i);
        if (sensor->scriptName == name)
            return sensor;
    }
    return nullptr;
}

float ValueOf(CEnemy& element, int32_t index) {
    element.DescribeProperty(index, 0, 0);
    return g_PropertyDescriptor.value;
}

class EditorAuthorRunTest : public LevelTest, protected EditorSessionFixture {
protected:
    // The program's level file opened in an editor of this process, with the
    // author's library, its camera pulled back as the session's wheel does.
    CLevelEditor& OpenHere() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(OsReadFile(LevelPath(), bytes)) << LevelPath();
        state.reset();
        SetEngineFolders(temp.path(), temp.path());
        OsCreateDirectories(ModdingFolder());
        const std::vector<uint8_t> library = Library();
        EXPECT_TRUE(OsWriteFile(PresetLibraryPath(), library.data(), library.size()));
        if (!font)
            font = std::make_unique<ProgramFont>();
        EXPECT_TRUE(font->Measures());
        CLevelEditor& editor = OpenLevelBytesInEditor("Cave", bytes);
        EXPECT_EQ(editor.loadResult, kResultSuccess);
        editor.cameraTargetHeight += (-editor.cameraHeight / 5.0f) * (float(kZoomCounts) / 360.0f);
        editor.cameraHeight = editor.cameraTargetHeight;
        return editor;
    }
    std::string LevelPath() const { return FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"; }
    void TearDown() override {
        state.reset();
        font.reset();
        LevelTest::TearDown();
    }
    std::unique_ptr<ProgramFont> font;  // the program's row heights for the spots

    // The level made from the template as the modding pages make it, the help
    // texts off and the author's library in place.
    void Prepare() {
        ASSERT_EQ(RunEditor("Mine/Start", 300, nullptr), 0) << Everything();
        const std::string user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        SetEngineFolders(user, Data());
        // The pages' code runs on a game shell of its own, which takes this
        // process's game object from the editors below while it runs.
        CGame* const kept = g_Game;
        const bool made = MakeTemplateLevel("Mine", "Cave", "Path Cave");
        g_Game = kept;
        SetResourceContainerName("");
        SetEngineFolders("", "");
        ASSERT_TRUE(made);
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
        const std::vector<uint8_t> library = Library();
        ASSERT_TRUE(OsWriteFile(user + "/Modding/PresetLibrary.bin", library.data(), library.size()));
    }

    // An element of the preset placed as the program places it.
    CEnemy* Place(CLevelEditor& editor, const char* presetName, float x, float y) {
        CPreset* preset = editor.FindPresetByName(presetName);
        EXPECT_NE(preset, nullptr) << presetName;
        if (!preset)
            return nullptr;
        CEnemy* element = CreateElement(preset->elementType, editor.NextElementId(), {x, y, 0.0f}, nullptr, "", 1, 0);
        element->ApplyPreset(preset);
        element->presetId = uint32_t(preset->id);
        EXPECT_EQ(editor.AddElement(element, 1), 1u);
        return element;
    }
};

// ---- The first run: the Score typed into its row, the door linked -------------

struct FirstSpots {
    EditorPanelSpot presets, crawlerLibrary, toLevel, close;
    EditorPanelSpot enemies, crawlerRow;  // the placement list's heading and row
    EditorPanelSpot enemy, score;
    EditorPanelSpot cornerA, cornerB, createDoor, setInput, wayOut;
    uint32_t wayOutId = 0;
};

// ---- The second run: the group, the list, the grid, the filter, the limit -----

// Polls of the duplicates: a rectangle, D, T, one cycle each.
constexpr int32_t kFirstCycle = 935, kCycle = 40;

struct SecondSpots {
    EditorPanelSpot gameplay, spawnerRow, enemies, crawlerRow, enemiesOpen;
    EditorPanelSpot spawner, members[3], membersFrom, membersTo, setSpawner;
    EditorPanelSpot pick;
    EditorPanelSpot grid, snapping, moveFrom, moveTo, snap;
    EditorPanelSpot spawnerFocused, filter, bySpawner, disable;
    EditorPanelSpot boxFrom, boxTo, messageOk;
    EditorPanelSpot presets, newButton, typeRow, enemyType, nameRow, ok, back, enemiesAgain, typedRow, runner;
    int32_t nameErase = 0;
    int32_t spawnerScroll = 0;  // wheel steps that bring the spawner's row into view
    int32_t typedScroll = 0;    // and the typed preset's row
};

TEST_F(EditorAuthorRunTest, AnAuthorsEveningOnATemplateLevelIsSavedAsHeMadeIt) {
    Prepare();
    FirstSpots s;
    {
        CLevelEditor& editor = OpenHere();
        ASSERT_NE(editor.panel, nullptr);
        CLeGui& gui = *editor.panel;
        s.presets = At(*gui.Item(kSlotPresets));
        HandleCommand(editor, kCmdSelectLibraryPreset, 0xFFFFFFFFu, 0xFFFFFFFFu);
        editor.RefreshPresetLibrary(1);
        s.crawlerLibrary = RowOf(gui.Panel(kSlotLibraryList), "Crawler");
        ASSERT_NE(s.crawlerLibrary.x, 9999) << Texts(gui.Panel(kSlotLibraryList));
        s.toLevel = At(*gui.Item(kSlotPresetToLevel));
        const CMenuPanel& bottom = *gui.Panel(kSlotPresetBottom);
        s.close = At(*bottom.items->Get<CMenuItem>(bottom.items->GetCount() - 1));
        for (int32_t i = 0; i < editor.presetLibrary.GetCount(); ++i)
            editor.ToggleInList(editor.presetLibrary.Get<CPreset>(i), 1, 0);
        HandleCommand(editor, kCmdAddLibraryPresetsToLevel);
        ASSERT_NE(editor.FindPresetByName("Crawler"), nullptr);
        // The placement list's "Enemies" heading, then its "Crawler" row.
        const CMenuPanel* list = gui.Panel(kSlotTopPanel + 2);
        s.enemies = RowOf(list, "+ " + GetCategoryName(0));
        HandleCommand(editor, kCmdTogglePlacementGroup, 0);
        s.crawlerRow = RowOf(list, "Crawler");
        ASSERT_NE(s.enemies.x, 9999) << Texts(list);
        ASSERT_NE(s.crawlerRow.x, 9999) << Texts(list);

        // The placed enemy, selected: its Score row.
        CEnemy* enemy = Place(editor, "Crawler", kEnemyX, kEnemyY);
        ASSERT_NE(enemy, nullptr);
        s.enemy = LevelSpot(editor, kEnemyX, kEnemyY);
        CLeEntity* entities = EntityToolOf(&editor);
        entities->AddObject(int32_t(enemy->elementId), 0, 1);
        entities->PropertyMenu();
        s.score = RowHolding(gui.Panel(kSlotPropertyPanel), "Score (0 to 100)");
        ASSERT_NE(s.score.x, 9999) << Texts(gui.Panel(kSlotPropertyPanel));
        entities->ClearSelection();

        // The field wall's right corners, "Create Door", the door's "Set Input".
        s.cornerA = LevelSpot(editor, 900.0f, -350.0f);
        s.cornerB = LevelSpot(editor, 900.0f, 350.0f);
        const int32_t a = NodeAt(editor, 900.0f, -350.0f), b = NodeAt(editor, 900.0f, 350.0f);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        CLeHull* walls = GetHullTool(&editor);
        walls->AddObject(a, 0, 1);
        walls->AddObject(b, 0, 1);
        walls->PropertyMenu();
        s.createDoor = RowOf(gui.Panel(kSlotPropertyPanel), "Create Door");
        ASSERT_NE(s.createDoor.x, 9999) << Texts(gui.Panel(kSlotPropertyPanel));
        auto* doors = dynamic_cast<CLeDoor*>(editor.tools[kEditorToolDoor]);
        doors->CreateDoors();
        doors->PropertyMenu();
        s.setInput = RowOf(gui.Panel(kSlotPropertyPanel), "Set Input");
        ASSERT_NE(s.setInput.x, 9999) << Texts(gui.Panel(kSlotPropertyPanel));
        const CSensor* wayOut = SensorNamed(editor, "way out");
        ASSERT_NE(wayOut, nullptr);
        s.wayOutId = uint32_t(wayOut->id);
        s.wayOut = LevelSpot(editor, wayOut->position.x, wayOut->position.y);
        state.reset();
    }
    const std::string first =
        "kelto-input 1\n" + Zoom() + Click(340, s.presets) + Click(360, s.crawlerLibrary) +
        Click(400, s.toLevel) + Click(420, s.close) +
        // An enemy placed; a right click ends placing and leaves it selected.
        Click(450, s.enemies) + Click(470, s.crawlerRow) + Click(490, s.enemy) + RightClick(510, s.enemy) +
        // Its Score typed into its row.
        Click(540, s.score) + Type(546, 6, std::to_string(kTypedScore)) + Key(560, kKeyEnter) + Key(575, kKeyEscape) +
        // A door on the field's right corners, linked to "way out".
        Click(590, s.cornerA) + Hold(598, kKeyShift, true) + Click(602, s.cornerB) + Hold(610, kKeyShift, false) +
        Click(620, s.createDoor) + Click(640, s.setInput) + Click(660, s.wayOut) + Key(685, kKeyEscape) + Save(700) +
        "720 pointer 0 0\n";
    ASSERT_EQ(RunEditor("Mine/Cave", 740, &first), 0) << Everything();
    std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    // The import, the heading and row of the placement list, the Score
    // typed into its row (command 86 of property 1), the door made and its
    // "Set Input": the hint line selects an input (10) until the click on the
    // detector links it and the dialog closes (2).
    EXPECT_TRUE(InOrder(events,
                        {"state Editor", "command 90 0 0 0 0", "command 95 0 0 0 0", "selection elements 1 spawns 0",
                         "command 86 1 1 2 0", "command 36 0 0 0 0", "command 23 0 3 0 0", "editor 0 0 10",
                         "editor 0 0 2"},
                        &missing))
        << missing << "\n" << Everything();
    EXPECT_EQ(LinesOf(events, "editor ").back(), "editor 0 0 2") << "no dialog is left open\n" << Trace();

    // ---- The second run ------------------------------------------------------
    SecondSpots t;
    {
        CLevelEditor& editor = OpenHere();
        ASSERT_NE(editor.panel, nullptr);
        CLeGui& gui = *editor.panel;
        CLeEntity* entities = EntityToolOf(&editor);
        // The placement list as the program shows it at each click: the
        // "Enemies" heading and its "Crawler" row, the heading again to close
        // the group, then the "Gameplay" heading and its "Spawner" row,
        // wheeled into view. The same commands as the
        // program's clicks queue: each refill of the list brings the row
        // placed from into view.
        const CPreset* spawnerPreset = editor.FindPresetByName(GetElementTypeName(kElementSpawner).c_str());
        const CPreset* crawler = editor.FindPresetByName("Crawler");
        ASSERT_NE(spawnerPreset, nullptr);
        ASSERT_NE(crawler, nullptr);
        const CMenuPanel* list = gui.Panel(kSlotTopPanel + 2);
        t.enemies = RowOf(list, "+ " + GetCategoryName(0));
        HandleCommand(editor, kCmdTogglePlacementGroup, 0);
        t.crawlerRow = RowOf(list, "Crawler");
        HandleCommand(editor, kCmdChoosePlacement, uint32_t(crawler->id), 0);
        editor.RefreshPlacementMenu(1, 7);
        t.enemiesOpen = RowOf(list, "- " + GetCategoryName(0));
        HandleCommand(editor, kCmdTogglePlacementGroup, 0);
        t.gameplay = RowOf(list, "+ " + GetCategoryName(3));
        HandleCommand(editor, kCmdTogglePlacementGroup, 3);
        t.spawnerRow = RowBelow(list, GetElementTypeName(kElementSpawner), t.spawnerScroll);
        HandleCommand(editor, kCmdChoosePlacement, uint32_t(spawnerPreset->id), 0);
        editor.RefreshPlacementMenu(1, 7);
        ASSERT_NE(t.enemies.x, 9999) << Texts(list) << " scrolled " << list->scrollIndex;
        ASSERT_NE(t.crawlerRow.x, 9999) << Texts(list) << " scrolled " << list->scrollIndex;
        ASSERT_NE(t.enemiesOpen.x, 9999) << Texts(list) << " scrolled " << list->scrollIndex;
        ASSERT_NE(t.gameplay.x, 9999) << Texts(list);
        ASSERT_NE(t.spawnerRow.x, 9999) << Texts(list);

        // The three enemies and the spawner; the enemies taken by the
        // rectangle show "Set Spawner".
        CEnemy* members[3] = {};
        for (int32_t i = 0; i < 3; ++i) {
            members[i] = Place(editor, "Crawler", kMemberX[i], kGroupY);
            ASSERT_NE(members[i], nullptr);
            t.members[i] = LevelSpot(editor, kMemberX[i], kGroupY);
        }
        CEnemy* spawner = Place(editor, spawnerPreset->name, kSpawnerX, kGroupY);
        ASSERT_NE(spawner, nullptr);
        t.spawner = LevelSpot(editor, kSpawnerX, kGroupY);
        t.membersFrom = LevelSpot(editor, kMembersLeft, kBoxTop);
        t.membersTo = LevelSpot(editor, kMembersRight, kBoxBottom);
        for (CEnemy* member : members)
            entities->AddObject(int32_t(member->elementId), 0, 1);
        entities->PropertyMenu();
        t.setSpawner = RowOf(gui.Panel(kSlotPropertyPanel), "Set Spawner");
        ASSERT_NE(t.setSpawner.x, 9999) << Texts(gui.Panel(kSlotPropertyPanel));
        for (CEnemy* member : members)
            member->SetSpawnerId(spawner->elementId);

        // Tab: the selection list; the second enemy's row.
        gui.ToggleSelectionList();
        char place[64];
        std::snprintf(place, sizeof place, "at %.2f X / %.2f Y", double(kMemberX[1]), double(kGroupY));
        t.pick = RowHolding(gui.Panel(kSlotSelectionList), place);
        ASSERT_NE(t.pick.x, 9999) << Texts(gui.Panel(kSlotSelectionList));
        gui.ToggleSelectionList();
        // The row chose it and brought it into view.
        entities->ClearSelection();
        entities->AddObject(int32_t(members[1]->elementId), 0, 1);
        editor.FocusObject(kEditorToolEntity, int32_t(members[1]->elementId), 0);

        // Transform mode: "Grid", its "Disable Snapping", the drag off the
        // grid, then "Snap to Grid" among the actions.
        t.grid = At(*gui.Item(kSlotGrid));
        gui.ToggleGridPanel();
        t.snapping = ItemWithId(gui.Panel(kSlotGridMenu), 13);
        ASSERT_NE(t.snapping.x, 9999) << Texts(gui.Panel(kSlotGridMenu));
        gui.ToggleGridPanel();
        t.moveFrom = LevelSpot(editor, kMemberX[1], kGroupY);
        t.moveTo = LevelSpot(editor, kMemberX[1] + kOffGrid, kGroupY);
        editor.MixedTool()->ToggleTransformMode();
        gui.SetSnapState(1);
        t.snap = ItemWithId(gui.Panel(kSlotTopPanel + 3), 3);
        ASSERT_NE(t.snap.x, 9999) << Texts(gui.Panel(kSlotTopPanel + 3));
        editor.MixedTool()->ToggleTransformMode();

        // The spawner clicked; "Enemy Filter" and its rows.
        t.spawnerFocused = LevelSpot(editor, kSpawnerX, kGroupY);
        t.filter = At(*gui.Item(kSlotEnemyFilter));
        gui.ToggleSpawnerFilter(0, 1, 1);
        t.bySpawner = RowOf(gui.Panel(kSlotEnemyFilterMenu), "Enemies Using Selected Spawner");
        t.disable = RowOf(gui.Panel(kSlotEnemyFilterMenu), "Disable");
        ASSERT_NE(t.bySpawner.x, 9999) << Texts(gui.Panel(kSlotEnemyFilterMenu));
        ASSERT_NE(t.disable.x, 9999) << Texts(gui.Panel(kSlotEnemyFilterMenu));
        gui.ToggleSpawnerFilter(0, 1, 1);

        // The rectangle over the group and its copies; the message page's "OK".
        t.boxFrom = LevelSpot(editor, kBoxLeft, kBoxTop);
        t.boxTo = LevelSpot(editor, kBoxRight, kBoxBottom);
        gui.ShowObjectLimitMessage("duplicated elements");
        t.messageOk = At(*gui.pages[kLePageMessage]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(0));

        // "Presets", "New", its type and name rows, "OK", the preset editor's "Back".
        t.presets = At(*gui.Item(kSlotPresets));
        t.newButton = At(*gui.Item(kSlotPresetNew));
        HandleCommand(editor, kCmdNewPreset);
        const CMenuPanel* header = gui.pages[kLePageNewPreset]->panels->Get<CMenuPanel>(0);
        t.typeRow = RowOf(header, "Type: ");
        t.nameRow = RowOf(header, "Name: ");
        ASSERT_NE(t.typeRow.x, 9999) << Texts(header);
        ASSERT_NE(t.nameRow.x, 9999) << Texts(header);
        t.nameErase = int32_t(std::strlen(editor.presetName)) + 2;
        const std::string enemyType = GetElementTypeName(kElementEnemy);
        t.enemyType = kNowhere;
        for (int32_t i = 0; i < gui.pages[kLePageSelectType]->panels->GetCount() && t.enemyType.x == 9999; ++i)
            t.enemyType = RowOf(gui.pages[kLePageSelectType]->panels->Get<CMenuPanel>(i), enemyType);
        ASSERT_NE(t.enemyType.x, 9999) << "the type page lists " << enemyType;
        t.ok = At(*gui.pages[kLePageNewPreset]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
        t.back = At(*gui.pages[kLePagePresetEditor]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
        HandleCommand(editor, kCmdSetNewPresetType, kElementEnemy);
        std::snprintf(editor.presetName, sizeof editor.presetName, "%s", kTyped);
        HandleCommand(editor, kCmdRenamePreset);
        HandleCommand(editor, kCmdOpenPresetEditor);
        ASSERT_NE(editor.FindPresetByName(kTyped), nullptr);
        HandleCommand(editor, kCmdClosePresetEditor);
        editor.RefreshPlacementMenu(1, 7);
        // The "Enemies" group, closed since the spawner, opened again for the new preset's row.
        const CMenuPanel* placement = gui.Panel(kSlotTopPanel + 2);
        t.enemiesAgain = RowOf(placement, "+ " + GetCategoryName(0));
        ASSERT_NE(t.enemiesAgain.x, 9999) << Texts(placement);
        HandleCommand(editor, kCmdTogglePlacementGroup, 0);
        t.typedRow = RowBelow(placement, kTyped, t.typedScroll);
        ASSERT_NE(t.typedRow.x, 9999) << Texts(placement);
        t.runner = LevelSpot(editor, kRunnerX, kRunnerY);
        state.reset();
    }
    std::string cycles;
    for (int32_t i = 0; i < kDuplicates; ++i) {
        const int32_t at = kFirstCycle + i * kCycle;
        cycles += Drag(at, t.boxFrom, t.boxTo) + Key(at + 16, kKeyD);
        // The copies wait in transform mode, which T ends; the refusal leaves none.
        if (i + 1 < kDuplicates)
            cycles += Key(at + 28, kKeyT);
    }
    const int32_t after = kFirstCycle + kDuplicates * kCycle;
    const std::string second =
        "kelto-input 1\n" + Zoom() +
        // Three enemies from "Enemies", a spawner from "Gameplay".
        Click(340, t.enemies) + Click(360, t.crawlerRow) + Click(380, t.members[0]) + Click(395, t.members[1]) +
        Click(410, t.members[2]) + RightClick(425, t.members[2]) + Click(437, t.enemiesOpen) + Click(447, t.gameplay) +
        WheelDown(455, t.gameplay, t.spawnerScroll) + Click(465, t.spawnerRow) + Click(485, t.spawner) +
        RightClick(505, t.spawner) +
        // The three enemies taken by a rectangle, "Set Spawner", the spawner.
        Drag(525, t.membersFrom, t.membersTo) + Click(555, t.setSpawner) + Click(575, t.spawner) +
        // Tab, the second enemy's row, Tab again.
        Key(600, kKeyTab) + Click(630, t.pick) + Key(650, kKeyTab) +
        // T; snapping off; the enemy dragged off the grid; "Snap to Grid"; T.
        Key(700, kKeyT) + Click(715, t.grid) + Click(735, t.snapping) + Drag(755, t.moveFrom, t.moveTo) +
        Click(785, t.snap) + Key(805, kKeyT) +
        // The spawner alone, the filter by it, the filter disabled.
        Click(820, t.spawnerFocused) + Click(840, t.filter) + Click(860, t.bySpawner) + Click(880, t.filter) +
        Click(900, t.disable) + Key(915, kKeyEscape) +
        // The group doubled until the limit refuses; the message's "OK".
        cycles + Click(after + 10, t.messageOk) +
        // A new enemy preset named "Rnner" + four steps left + "u"; one placed.
        Click(after + 40, t.presets) + Click(after + 60, t.newButton) + Click(after + 80, t.typeRow) +
        Click(after + 100, t.enemyType) + Click(after + 120, t.nameRow) + Type(after + 126, t.nameErase, "Rnner") +
        Key(after + 150, kKeyLeft) + Key(after + 153, kKeyLeft) + Key(after + 156, kKeyLeft) +
        Key(after + 159, kKeyLeft) + Type(after + 164, 0, "u") + Key(after + 172, kKeyEnter) +
        Click(after + 185, t.ok) + Click(after + 205, t.back) + Click(after + 218, t.enemiesAgain) +
        WheelDown(after + 225, t.typedRow, t.typedScroll) + Click(after + 235, t.typedRow) +
        Click(after + 255, t.runner) + RightClick(after + 275, t.runner) + Key(after + 290, kKeyEscape) +
        Save(after + 305) + std::to_string(after + 320) + " pointer 0 0\n";
    ASSERT_EQ(RunEditor("Mine/Cave", after + 350, &second), 0) << Everything();
    events = TraceEvents(Trace());
    // The three enemies taken and "Set Spawner"; Tab opens the list (page
    // 33), its row chooses one enemy, Tab closes it; T, "Disable Snapping",
    // "Snap to Grid", T; the filter by the selected spawner (row 2) and
    // "Disable" (row 0); the group of 512 refused with the message page (23)
    // and its text, its "OK" closes it; "New", the enemy type, the typed name,
    // "OK", "Back".
    EXPECT_TRUE(InOrder(events,
                        {"state Editor", "selection elements 3 spawns 0", "command 26 0 0 0 0", "editor 33 0 2",
                         "selection elements 1 spawns 0", "editor 0 0 2", "command 75 0 0 0 0", "command 3 0 0 0 0",
                         "command 96 0 0 0 0", "command 71 2 0 0 0", "command 96 0 0 0 0", "command 71 0 0 0 0",
                         "selection elements 512 spawns 0", "command 2 0 0 0 0",
                         "list editor New duplicated elements would exceed the maximum limit.", "editor 0 23 2",
                         "editor 0 0 2",
                         "command 18 0 0 0 0", "command 89 " + std::to_string(kElementEnemy) + " 0 0 0",
                         "command 87 0 0 0 0", "command 9 0 0 0 0", "command 10 0 0 0 0"},
                        &missing))
        << missing << "\n" << Everything();
    int32_t duplicates = 0;
    for (const std::string& line : LinesOf(events, "command 2 "))
        duplicates += line == "command 2 0 0 0 0" ? 1 : 0;
    EXPECT_EQ(duplicates, kDuplicates);
    EXPECT_EQ(LinesOf(events, "editor ").back(), "editor 0 0 2") << "no page or dialog is left open\n" << Trace();

    // The saved level read back.
    CLevelEditor& saved = OpenHere();
    ASSERT_EQ(saved.loadResult, kResultSuccess) << Everything();
    const CPreset* crawler = saved.FindPresetByName("Crawler");
    const CPreset* typed = saved.FindPresetByName(kTyped);
    ASSERT_NE(crawler, nullptr);
    std::string names;
    for (int32_t i = 0; i < saved.presets.GetCount(); ++i)
        names += std::string(saved.presets.Get<CPreset>(i)->name) + " | ";
    ASSERT_NE(typed, nullptr) << "the name typed with its arrow presses: " << names;
    EXPECT_EQ(typed->elementType, kElementEnemy);
    // The template's three elements, the enemy with its Score, the group
    // doubled seven times, the typed preset's enemy.
    constexpr int32_t kGroup = 4 << (kDuplicates - 1);
    EXPECT_EQ(saved.elements.GetCount(), 3 + 1 + kGroup + 1);
    CEnemy* scored = ElementAt(saved, kEnemyX, kEnemyY);
    ASSERT_NE(scored, nullptr);
    EXPECT_EQ(ValueOf(*scored, kScore), float(kTypedScore));
    EXPECT_EQ(scored->spawnerId, 0u);
    // The value is the preset's: the enemy took a mutation of "Crawler" that
    // holds it, and "Crawler" itself and its other enemies keep theirs.
    const CPreset* mutation = saved.FindPresetById(int32_t(scored->presetId));
    ASSERT_NE(mutation, nullptr);
    EXPECT_STREQ(mutation->baseName, "Crawler");
    ASSERT_NE(crawler->holder, nullptr);
    crawler->holder->DescribeProperty(kScore, 0, 0);
    EXPECT_NE(g_PropertyDescriptor.value, float(kTypedScore));
    // Every copy stands 20 right of its source: a source's copies after
    // seven doublings are C(7, m) at 20 m. The second enemy, dragged 27 off
    // its place, was snapped to the grid point nearest, 20 right of it;
    // every spawner holds three enemies.
    std::map<std::pair<int32_t, uint32_t>, int32_t> places, wanted;  // (x, type) -> count
    std::map<uint32_t, int32_t> linked;
    int32_t spawners = 0, others = 0;
    const float snapped = std::round((kMemberX[1] + kOffGrid) / 20.0f) * 20.0f;
    for (int32_t m = 0, ways = 1; m < kDuplicates; ways = ways * (kDuplicates - 1 - m) / (m + 1), ++m) {
        wanted[{int32_t(kSpawnerX) + 20 * m, kElementSpawner}] += ways;
        for (float x : {kMemberX[0], snapped, kMemberX[2]})
            wanted[{int32_t(x) + 20 * m, kElementEnemy}] += ways;
    }
    const CEnemy* runner = nullptr;
    for (int32_t i = 0; i < saved.elements.GetCount(); ++i) {
        const CEnemy* element = saved.elements.Get<CEnemy>(i);
        const Vec3& at = element->graphic->position;
        if (element->presetId == uint32_t(typed->id)) {
            runner = element;
            continue;
        }
        if (at.y != kGroupY) {
            ++others;
            continue;
        }
        places[{int32_t(std::lround(at.x)), element->elementType}] += at.x == std::round(at.x) ? 1 : 1000;
        if (element->elementType == kElementSpawner)
            ++spawners;
        else
            linked[element->spawnerId]++;
    }
    EXPECT_EQ(places, wanted) << "the group and its copies, on the grid";
    EXPECT_EQ(spawners, kGroup / 4);
    EXPECT_EQ(int32_t(linked.size()), kGroup / 4) << "each enemy of the group follows one spawner";
    for (const auto& [spawner, count] : linked) {
        const CEnemy* follows = saved.FindElementById(spawner);
        EXPECT_TRUE(follows && follows->elementType == kElementSpawner) << spawner;
        EXPECT_EQ(count, 3) << spawner;
    }
    EXPECT_EQ(others, 4) << "the template's three and the scored enemy";
    // Placed with the camera where the arrows typed into the name left it:
    // they would have moved it by 35 units a poll.
    ASSERT_NE(runner, nullptr) << Everything();
    EXPECT_NEAR(runner->graphic->position.x, kRunnerX, 1.5f);
    EXPECT_NEAR(runner->graphic->position.y, kRunnerY, 1.5f);
    // The door on the field's right corners, driven by "way out".
    ASSERT_NE(saved.levelGeometry, nullptr);
    ASSERT_EQ(saved.levelGeometry->doors.GetCount(), 1);
    const CDoor& door = *saved.levelGeometry->doors.Get<CDoor>(0);
    EXPECT_EQ(door.sensorId, s.wayOutId);
    const uint32_t a = uint32_t(NodeAt(saved, 900.0f, -350.0f)), b = uint32_t(NodeAt(saved, 900.0f, 350.0f));
    EXPECT_TRUE((door.anchorAId == a && door.anchorBId == b) || (door.anchorAId == b && door.anchorBId == a));
    state.reset();
}

}  // namespace editor_author_run
