// A preset made, mutated, made a preset of its own and shared in the real
// program, headless, through a recorded session of pointer clicks and typed
// keys on a level made from nothing: "New" with the enemy type and a typed
// name, numbers typed and body parts checked in the new preset (the list
// scrolled with the wheel), two enemies of it placed, one
// selected and mutated with M, the mutation's value changed, "Create
// Preset" on the mutation page, ">>" to the library and Ctrl+S. A second
// new level imports the preset with "<<", places it and saves. The saved
// levels and the library read back hold what the sessions made, and the
// second level played runs its enemy under the imported preset, moving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "engine/core/folders.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/program_font.h"
#include "tests/support/sim_process.h"
#include "tests/support/walk_keys.h"

namespace editor_mutation_run {

constexpr const char* kName = "Crawler";
constexpr int32_t kScore = 1;           // the configurable enemy's "Score" (0 to 100)
constexpr int32_t kAcceleration = 167;  // its "Acceleration" (0 to 100 %)
constexpr int32_t kDuration = 168;      // its "Duration" of a thrust (0 always)
constexpr int32_t kPartStyleUsed = 11, kLegSetUsed = 76, kRuleCondition = 434;  // the first of each

class EditorMutationRunTest : public LevelTest, protected EditorSessionFixture {
protected:
    // A level file of the program's opened in an editor of this process.
    CLevelEditor& OpenHere(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(OsReadFile(path, bytes)) << path;
        // Switching the help texts off left the engine without folders.
        SetEngineFolders(temp.path(), temp.path());
        if (!font)
            font = std::make_unique<ProgramFont>();
        EXPECT_TRUE(font->Measures());
        return OpenLevelBytesInEditor("Read", bytes);
    }
    void TearDown() override {
        state.reset();
        font.reset();
        LevelTest::TearDown();
    }
    std::unique_ptr<ProgramFont> font;  // the program's row heights for the spots
};

EditorPanelSpot At(const CMenuItem& item) { return SpotAt(item.position.x, item.position.y); }

// Where a panel's row that starts with the text is; x 9999 when it has none.
EditorPanelSpot RowOf(const CMenuPanel* panel, const std::string& start) {
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text).rfind(start, 0) == 0)
                return At(item);
        }
    return {9999, 9999};
}
// The row whose text holds the text anywhere.
EditorPanelSpot RowHolding(const CMenuPanel* panel, const std::string& part) {
    if (panel)
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
            if (std::string(item.desc.text).find(part) != std::string::npos)
                return At(item);
        }
    return {9999, 9999};
}

std::string Click(int32_t frame, const EditorPanelSpot& spot) {
    return PointerLine(frame - 4, spot) +
           std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 2) + " button 0 up\n";
}
std::string Key(int32_t frame, int32_t key) {
    return std::to_string(frame) + " key " + std::to_string(key) + " down\n" + std::to_string(frame + 1) + " key " +
           std::to_string(key) + " up\n";
}
// Typed characters, one a frame: backspaces first to empty the field.
std::string Type(int32_t frame, int32_t erase, const std::string& text) {
    return std::to_string(frame) + " text \"" + std::string(size_t(erase), '\b') + text + "\"\n";
}
constexpr int32_t kKeyM = 50;
constexpr int32_t kScroll = 15;  // rows the preset editor's list is scrolled down

std::string Save(int32_t frame) {
    return std::to_string(frame) + " key 29 down\n" + Key(frame + 1, 31) + std::to_string(frame + 3) + " key 29 up\n";
}
std::string RightClick(int32_t frame, const EditorPanelSpot& spot) {
    return PointerLine(frame - 4, spot) +
           std::to_string(frame) + " button 1 down\n" + std::to_string(frame + 2) + " button 1 up\n";
}
// The wheel turned one notch a poll (a row each) with the pointer on a list.
std::string Wheel(int32_t frame, const EditorPanelSpot& spot, int32_t notches, int32_t way) {
    std::string lines = PointerLine(frame - 2, spot);
    for (int32_t i = 0; i < notches; ++i)
        lines += std::to_string(frame + i) + " wheel " + std::to_string(way) + "\n";
    return lines;
}

int32_t RowIndex(const NX_CPtrArray& list, const void* entry) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == entry)
            return i;
    return -1;
}

// The trace's command lines cut to their code and first word.
std::vector<std::string> CommandHeads(const std::string& trace) {
    std::vector<std::string> heads;
    for (const std::string& event : TraceEvents(trace)) {
        std::istringstream words(event);
        std::string kind, code, first;
        if (words >> kind >> code >> first && kind == "command")
            heads.push_back(kind + " " + code + " " + first);
    }
    return heads;
}

// The value of a property of a preset's holder; NaN without one.
float PresetValue(const CPreset* preset, int32_t index) {
    if (!preset || !preset->holder)
        return NAN;
    preset->holder->DescribeProperty(index, 0, 0);
    return g_PropertyDescriptor.value;
}

TEST_F(EditorMutationRunTest, APresetMadeMutatedMadeItsOwnAndSharedIsSavedAndPlayed) {
    // The program makes the level; this process's editor opens the same file.
    ASSERT_EQ(RunEditor("Mine/Mutate", 300, nullptr), 0) << Everything();
    ASSERT_TRUE(SwitchHelpTextsOff(FindUserFolder(home), Data()));
    CLevelEditor& editor = OpenHere(FindUserFolder(home) + "/Modding/Mine/Mutate/Mutate.lvl");
    // The presets the new level starts with, its template's.
    std::set<std::string> templatePresets;
    for (int32_t i = 0; i < editor.presets.GetCount(); ++i)
        templatePresets.insert(editor.presets.Get<CPreset>(i)->name);
    ASSERT_NE(editor.panel, nullptr);
    CLeGui& gui = *editor.panel;
    const EditorPanelSpots spots = FindEditorPanelSpots(gui);
    const EditorPanelSpot newButton = At(*gui.Item(kSlotPresetNew));
    const EditorPanelSpot ok = At(*gui.pages[kLePageNewPreset]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot back =
        At(*gui.pages[kLePagePresetEditor]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot toLibrary = At(*gui.Item(kSlotPresetToLibrary));
    const CMenuPanel& closeRow = *gui.Panel(kSlotPresetBottom);
    const EditorPanelSpot close = At(*closeRow.items->Get<CMenuItem>(closeRow.items->GetCount() - 1));

    // The same steps in this process: "New", its header's rows, the type
    // page's row of the enemy, the name, "OK".
    HandleCommand(editor, kCmdNewPreset);
    const CMenuPanel* header = gui.pages[kLePageNewPreset]->panels->Get<CMenuPanel>(0);
    const EditorPanelSpot typeRow = RowOf(header, "Type: ");
    const EditorPanelSpot nameRow = RowOf(header, "Name: ");
    const std::string enemyType = GetElementTypeName(kElementEnemy);
    EditorPanelSpot enemyTypeRow{9999, 9999};
    for (int32_t i = 0; i < gui.pages[kLePageSelectType]->panels->GetCount() && enemyTypeRow.x == 9999; ++i) {
        const CMenuPanel* types = gui.pages[kLePageSelectType]->panels->Get<CMenuPanel>(i);
        for (int32_t j = 0; j < types->items->GetCount(); ++j)
            if (enemyType == types->items->Get<CMenuItem>(j)->desc.text)
                enemyTypeRow = At(*types->items->Get<CMenuItem>(j));
    }
    ASSERT_NE(typeRow.x, 9999);
    ASSERT_NE(nameRow.x, 9999);
    ASSERT_NE(enemyTypeRow.x, 9999) << "the type page lists " << enemyType;
    HandleCommand(editor, kCmdSetNewPresetType, kElementEnemy);
    std::snprintf(editor.presetName, sizeof editor.presetName, "%s", kName);
    HandleCommand(editor, kCmdRenamePreset);
    HandleCommand(editor, kCmdOpenPresetEditor);
    CPreset* made = editor.FindPresetByName(kName);
    ASSERT_NE(made, nullptr);
    // The preset editor's number row.
    const EditorPanelSpot scoreRow = RowHolding(gui.Panel(kSlotPresetEditorList), "Score (");
    ASSERT_NE(scoreRow.x, 9999) << "the preset editor lists the score";
    // "Acceleration" lies below the list's visible rows: scrolled by kScroll
    // rows it stands kScroll rows higher.
    const CMenuPanel& list = *gui.Panel(kSlotPresetEditorList);
    ASSERT_GE(list.items->GetCount(), 2);
    const float rowStep = list.items->Get<CMenuItem>(0)->position.y - list.items->Get<CMenuItem>(1)->position.y;
    EditorPanelSpot accelerationRow = RowHolding(&list, "Acceleration (");
    ASSERT_NE(accelerationRow.x, 9999);
    accelerationRow.y += int32_t(std::lround(float(kScroll) * rowStep));
    EditorPanelSpot legSetRow = RowHolding(&list, "Leg Set 1");
    legSetRow.y += int32_t(std::lround(float(kScroll) * rowStep));
    EditorPanelSpot partStyleRow = RowHolding(&list, "Part Style A");
    partStyleRow.y += int32_t(std::lround(float(kScroll) * rowStep));
    ASSERT_NE(legSetRow.x, 9999);
    ASSERT_NE(partStyleRow.x, 9999);
    EditorPanelSpot durationRow = RowHolding(&list, "Duration (");
    ASSERT_NE(durationRow.x, 9999);
    durationRow.y += int32_t(std::lround(float(kScroll) * rowStep));
    HandleCommand(editor, kCmdClosePresetEditor);

    // The placement list: the "Enemies" heading, then the preset's row under it.
    auto placementRow = [&](const std::string& text) { return RowOf(gui.Panel(kSlotTopPanel + 2), text); };
    gui.placementCollapsed[0] = 1;
    editor.RefreshPlacementMenu(1, 7);
    const EditorPanelSpot enemies = placementRow("+ " + GetCategoryName(0));
    gui.placementCollapsed[0] = 0;
    editor.RefreshPlacementMenu(1, 7);
    const EditorPanelSpot placeRow = placementRow(kName);
    ASSERT_NE(enemies.x, 9999);
    ASSERT_NE(placeRow.x, 9999);

    // One enemy of the preset selected: its menu's mutation rows.
    CEnemy* element = CreateElement(kElementEnemy, editor.NextElementId(), {0.0f, 0.0f, 0.0f}, nullptr, "", 1, 0);
    ASSERT_NE(element, nullptr);
    element->ApplyPreset(made);
    element->presetId = uint32_t(made->id);
    ASSERT_EQ(editor.AddElement(element, 1), 1u);
    CLeEntity* tool = EntityToolOf(&editor);
    ASSERT_NE(tool, nullptr);
    tool->selectedElements.Add(element);
    tool->PropertyMenu();
    const EditorPanelSpot mutateRow = RowOf(gui.Panel(kSlotPropertyPanel), "Mutate Preset");
    ASSERT_NE(mutateRow.x, 9999);
    HandleCommand(editor, kCmdOpenPresetEditor, 2, uint32_t(made->id));
    ASSERT_NE(editor.openPresets[1], nullptr);
    const EditorPanelSpot mutationScoreRow = RowHolding(gui.Panel(kSlotPresetEditorList), "Score (");
    CPreset* mutation = editor.openPresets[1];
    mutation->SetHelperProperty(kScore, 80.0f);
    HandleCommand(editor, kCmdClosePresetEditor);
    tool->PropertyMenu();
    // The mutation is the selection's preset, marked, and no row of the lists.
    EXPECT_NE(RowOf(gui.Panel(kSlotPropertyPanel), std::string("Preset: ") + kName + "*").x, 9999);
    editor.RefreshPresetLibrary(1);
    EXPECT_EQ(RowOf(gui.Panel(kSlotLevelList), mutation->name).x, 9999) << mutation->name;
    const EditorPanelSpot commandsRow = RowOf(gui.Panel(kSlotPropertyPanel), "Mutation Commands");
    ASSERT_NE(mutationScoreRow.x, 9999);
    ASSERT_NE(commandsRow.x, 9999);
    HandleCommand(editor, kCmdOpenMutationCommands, uint32_t(mutation->id));
    const EditorPanelSpot create =
        RowOf(gui.pages[kLePageMutationCommands]->panels->Get<CMenuPanel>(0), "Create Preset");
    ASSERT_NE(create.x, 9999);

    // The level list's row of the first preset with the created one beside it.
    editor.RefreshPresetLibrary(1);
    const EditorPanelSpot row = RowOf(gui.Panel(kSlotLevelList), kName);
    ASSERT_NE(row.x, 9999);
    // The library's row once ">>" copied it there, and "<<".
    editor.ToggleInList(made, 0, 1);
    editor.AddPresetsToLibrary();
    editor.RefreshPresetLibrary(1);
    const EditorPanelSpot libraryRow = RowOf(gui.Panel(kSlotLibraryList), kName);
    ASSERT_NE(libraryRow.x, 9999);
    const EditorPanelSpot toLevel = At(*gui.Item(kSlotPresetToLevel));

    // Two enemies placed at these GUI spots; the first is then selected.
    const EditorPanelSpot first{100, 200}, second{300, 200}, empty{200, -200};
    const std::string session =
        "kelto-input 1\n" + Click(302, spots.presets) + Click(330, newButton) + Click(350, typeRow) +
        Click(370, enemyTypeRow) + Click(390, nameRow) + Type(396, 10, kName) + Key(420, kKeyEnter) +
        Click(440, ok) +
        // "Score": "4.5" typed, whose point a whole range refuses; the list
        // scrolled down: "Acceleration" 60, "Duration" 0, the first leg set
        // and part style checked. Each value keeps the others and the rule.
        Click(460, scoreRow) + Type(466, 4, "4.5") + Key(480, kKeyEnter) + Wheel(490, scoreRow, kScroll, -1) +
        Click(514, accelerationRow) + Type(520, 4, "60") + Key(528, kKeyEnter) + Click(540, durationRow) +
        Type(544, 4, "0") + Key(552, kKeyEnter) + Click(560, legSetRow) + Click(568, partStyleRow) +
        Click(580, back) +
        // Two enemies; a right click ends placing.
        Click(596, enemies) + Click(610, placeRow) + Click(620, first) + Click(640, second) +
        RightClick(660, second) +
        // Placing leaves both placed enemies selected: a click on the empty
        // level drops them, one on the first selects it alone; M mutates it,
        // the list scrolled back up, its score becomes 80.
        Click(680, empty) + Click(696, first) + Key(710, kKeyM) + Wheel(722, scoreRow, kScroll + 4, 1) +
        Click(770, mutationScoreRow) + Type(776, 4, "80") + Key(790, kKeyEnter) + Click(810, back) +
        // "Mutation Commands", "Create Preset".
        Click(840, commandsRow) + Click(860, create) +
        // The first preset to the library, Ctrl+S.
        Click(890, spots.presets) + Click(910, row) + Click(930, toLibrary) + Click(950, close) + Save(970) +
        "980 pointer 0 0\n";
    const int32_t madeRow = RowIndex(editor.presets, made);
    state.reset();
    ASSERT_EQ(RunEditor("Mine/Mutate", 1020, &session), 0) << Everything();

    // The saved level read back: the preset with the typed score (its point
    // refused), the created preset with the mutation's, no mutation left, and
    // one enemy on each.
    const std::string user = FindUserFolder(home);
    int32_t firstId = -1, createdId = -1;  // as the program numbered them
    {
        CLevelEditor& saved = OpenHere(user + "/Modding/Mine/Mutate/Mutate.lvl");
        const CPreset* crawler = saved.FindPresetByName(kName);
        ASSERT_NE(crawler, nullptr) << Everything();
        EXPECT_EQ(crawler->elementType, uint32_t(kElementEnemy));
        EXPECT_EQ(PresetValue(crawler, kScore), 45.0f);
        EXPECT_EQ(PresetValue(crawler, kAcceleration), 60.0f);
        EXPECT_EQ(PresetValue(crawler, kDuration), 0.0f);
        EXPECT_EQ(PresetValue(crawler, kLegSetUsed), 1.0f);
        EXPECT_EQ(PresetValue(crawler, kPartStyleUsed), 1.0f);
        EXPECT_EQ(PresetValue(crawler, kRuleCondition), 1.0f) << "its rule: always";
        const CPreset* created = nullptr;
        for (int32_t i = 0; i < saved.presets.GetCount(); ++i) {
            const CPreset* preset = saved.presets.Get<CPreset>(i);
            EXPECT_STREQ(preset->baseName, "") << preset->name << " is no mutation any more";
            if (preset != crawler && preset->elementType == kElementEnemy && !templatePresets.count(preset->name))
                created = preset;
        }
        ASSERT_NE(created, nullptr) << "the created preset was saved";
        EXPECT_EQ(std::string(created->name).rfind(kName, 0), 0u) << created->name;
        EXPECT_EQ(PresetValue(created, kScore), 80.0f);
        EXPECT_EQ(PresetValue(created, kAcceleration), 60.0f) << "the mutation kept the rest of its base";
        std::map<int32_t, int32_t> users;
        for (int32_t i = 0; i < saved.elements.GetCount(); ++i)
            users[int32_t(saved.elements.Get<CEnemy>(i)->presetId)]++;
        EXPECT_EQ(users[crawler->id], 1) << "the enemy left on the crawler preset";
        EXPECT_EQ(users[created->id], 1) << "the mutated enemy, now on the created preset";
        firstId = crawler->id;
        createdId = created->id;
        state.reset();
    }
    // The commands the session queued, by code and first word: "New", the
    // type, the name, "OK", the score, "Back"; M on the selected enemy, its
    // score, "Back", "Mutation Commands", "Create Preset"; the row, ">>".
    std::string missing;
    const std::vector<std::string> expected = {
        "command 18 0", "command 89 33", "command 87 0", "command 9 0",  "command 86 1", "command 86 167", "command 86 168", "command 10 0",
        "command 9 2",  "command 86 1",  "command 10 0", "command 19 " + std::to_string(createdId),
        "command 21 0", "command 6 " + std::to_string(madeRow), "command 16 0"};
    EXPECT_TRUE(InOrder(CommandHeads(Trace()), expected, &missing)) << missing << "\n" << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"selection elements 1 spawns 0", "command 9 2 " + std::to_string(firstId) + " 0 0"}, &missing))
        << "the click selected one enemy before M\n" << Everything();

    // The library holds the first preset with its score.
    {
        MakeEditor();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(OsReadFile(user + "/Modding/PresetLibrary.bin", bytes));
        NX_CPtrArray library{10};
        uint32_t version = 0;
        EXPECT_EQ(ParsePresetLibrary(bytes.data(), bytes.size(), library, &version), PresetLibraryRead::Whole);
        const CPreset* shared = nullptr;
        for (int32_t i = 0; i < library.GetCount(); ++i)
            if (std::string(library.Get<CPreset>(i)->name) == kName)
                shared = library.Get<CPreset>(i);
        EXPECT_NE(shared, nullptr) << "the library holds the first preset";
        EXPECT_EQ(PresetValue(shared, kScore), 45.0f);
        EXPECT_EQ(PresetValue(shared, kAcceleration), 60.0f);
        for (int32_t i = 0; i < library.GetCount(); ++i)
            delete library.Get<CPreset>(i);
        state.reset();
    }

    // A second level takes it from the library with "<<", places it and saves.
    const std::string secondSession = "kelto-input 1\n" + Click(302, spots.presets) + Click(330, libraryRow) +
                                      Click(350, toLevel) + Click(370, close) + Click(400, enemies) +
                                      Click(420, placeRow) + Click(440, first) + RightClick(460, first) +
                                      Key(470, kKeyEscape) + Save(480) + "490 pointer 0 0\n";
    ASSERT_EQ(RunEditor("Mine/Second", 300, nullptr), 0) << Everything();
    ASSERT_EQ(RunEditor("Mine/Second", 540, &secondSession), 0) << Everything();
    EXPECT_TRUE(InOrder(CommandHeads(Trace()), {"command 90 0"}, &missing)) << missing << "\n" << Everything();
    {
        CLevelEditor& saved = OpenHere(user + "/Modding/Mine/Second/Second.lvl");
        const CPreset* imported = saved.FindPresetByName(kName);
        ASSERT_NE(imported, nullptr) << Everything();
        EXPECT_EQ(PresetValue(imported, kScore), 45.0f);
        EXPECT_EQ(PresetValue(imported, kAcceleration), 60.0f);
        ASSERT_EQ(saved.elements.GetCount(), 1) << Everything();
        EXPECT_EQ(int32_t(saved.elements.Get<CEnemy>(0)->presetId), imported->id);
        state.reset();
    }

    // Played: the imported enemy runs under its preset and, its rule
    // targeting the unit, moves.
    const std::map<std::string, std::string> track = {{"KELTO_SIM_ENEMY_TRACK", home / "enemies.txt"}};
    ASSERT_EQ(PlayLevelInSim(home.path(), "Mine/Second", "kelto-input 1 play", "", 300, "editor", track), 0) << Errors();
    std::vector<std::pair<float, float>> path;
    std::istringstream lines(ReadText(home / "enemies.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string frame, kind, id, flags, invincible, preset;
        float x = 0.0f, y = 0.0f;
        if (fields >> frame >> kind >> id >> x >> y >> flags >> invincible && kind == "enemy" &&
            line.compare(line.size() - std::strlen(kName), std::strlen(kName), kName) == 0)
            path.push_back({x, y});
    }
    ASSERT_GT(path.size(), 50u) << ReadText(home / "enemies.txt").substr(0, 2000) << "\n" << Errors();
    EXPECT_GT(std::hypot(path.back().first - path.front().first, path.back().second - path.front().second), 10.0f)
        << "the enemy moved: " << ReadText(home / "enemies.txt").substr(0, 2000);
}

}  // namespace editor_mutation_run
