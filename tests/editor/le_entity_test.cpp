/*
 * Runs the level editor's entity tool inside a real editor, opened on a small level file written
 * for the test, and checks what it does to elements, player starts, presets, sensor links and the
 * undo history. The fixture opens the editor, fetches the tool from it and offers helpers that
 * place objects through the create step, select them, run commands and list the undo steps pushed
 * since a mark. A test usually places objects, sets the mark, acts through a method or a command,
 * then reads back objects, message and steps. The editor owns what the tool works on, so tool and
 * object pointers last no longer than it, and an element has to be looked up again by its id after
 * a preset change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_entity.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/logic_gates.h"
#include "elements/labels.h"
#include "elements/music_trigger.h"
#include "elements/property_kinds.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "elements/text_element.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "platform/os/files.h"
#include "tests/game/level_fixture.h"
#include "tests/game/recording_sound_game.h"

namespace {

// One line of the turning grid is pi/8, or 22.5 degrees, so sixteen of them make the full turn
// below.
constexpr float kPi8 = 0.3926991f;
constexpr float kTwoPi = 6.2831855f;

// Holds one open editor per test. The helpers share the placement preset, the cursor position and
// the selection with the tool, so a helper called between two steps of a test can change what the
// second step sees.
class LeEntityTest : public LevelTest {
protected:
    // The collection and the level file have to exist before OpenEditor, which asks for the level
    // by name and fails the test if it does not load.
    void SetUp() override {
        LevelTest::SetUp();
        game->currentCollection = new CLevelCollection("Loaded");
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath("Loaded", "Entities"), LevelFileBytes(PlayableLevelHeader()));
        OpenEditor("Entities");
    }
    // The editor goes first, while the collection it was opened from is still there. The pointer
    // is cleared after the delete so that the base class does not meet a collection that is gone.
    void TearDown() override {
        CloseEditor();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // Can be called again in a test after CloseEditor, to read a saved level back or to open
    // another one. The cached Foe preset belongs to the former editor, so such a test has to reset
    // foe itself.
    void OpenEditor(const char* level) {
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", level);
        state = std::make_unique<CLevelEditor>(request);
        editor = static_cast<CLevelEditor*>(state.get());
        ASSERT_EQ(editor->loadResult, kResultSuccess);
        // Without snapping, objects land on the very coordinates a test gives, such as 12 and -8,
        // and can be compared directly.
        editor->snapToGrid = 0;
        tool = EntityToolOf(editor);
        ASSERT_NE(tool, nullptr) << "the editor installs the entity tool";
        // Whatever opening the level left in the history is not counted as a step of the test.
        ForgetSteps();
    }
    // The tool belongs to the editor and the editor to state, so both plain pointers are cleared
    // around the reset that destroys them.
    void CloseEditor() {
        tool = nullptr;
        state.reset();
        editor = nullptr;
    }

    // The editor keeps the preset once AddPreset has accepted it. A base name turns it into a
    // mutation; the base itself need not exist, and the tests use the name Gone without making a
    // preset called that.
    CPreset* MakePreset(uint32_t type, const char* name, const char* base = "") {
        auto* preset = new CPreset(editor->NewPresetId(), type, name, 0);
        std::snprintf(preset->baseName, sizeof preset->baseName, "%s", base);
        EXPECT_EQ(editor->AddPreset(preset, 1), 1u);
        return preset;
    }
    // Takes the first preset of the type the level has and makes one under the type's name only
    // when there is none, so repeated calls give the same preset.
    CPreset* DefaultPreset(uint32_t type) {
        for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
            if (editor->presets.Get<CPreset>(i)->elementType == type)
                return editor->presets.Get<CPreset>(i);
        return MakePreset(type, GetElementTypeName(type).c_str());
    }
    // Made on first use, so a test that does not ask for it has no such preset in its level. After
    // the preset is removed or the editor closed, foe must be set to null, or the old address
    // would be handed out.
    CPreset* Foe() {
        if (!foe)
            foe = MakePreset(kElementEnemy, "Foe");
        return foe;
    }
    // Places an object of the preset through the tool's create step.
    CEnemy* Place(CPreset* preset, float x, float y) {
        // Create takes no arguments: it reads the preset and the position from the editor, so both
        // are set first. The preset stays the placement preset afterwards, which matters to tests
        // about unused mutations.
        editor->placementPreset = preset;
        editor->cursorWorld = {x, y, 0.0f};
        // A grown list is the sign of success, and the new object is its last entry. A refused
        // creation leaves the count as it was and gives null.
        const int32_t before = editor->elements.GetCount();
        tool->Create();
        // A created object joins the selection; clearing it here lets a test begin with nothing
        // selected.
        tool->ClearSelection();
        return editor->elements.GetCount() > before ? editor->elements.Get<CEnemy>(editor->elements.GetCount() - 1)
                                                    : nullptr;
    }
    // Goes through the same create step, but a start ends up in the editor's units and not among
    // its elements, so the other list is watched.
    CKeltoUnit* PlaceStart(float x, float y) {
        editor->placementPreset = DefaultPreset(kElementPlayerSpawn);
        editor->cursorWorld = {x, y, 0.0f};
        const int32_t before = editor->units.GetCount();
        tool->Create();
        tool->ClearSelection();
        return editor->units.GetCount() > before ? editor->units.Get<CKeltoUnit>(editor->units.GetCount() - 1)
                                                 : nullptr;
    }
    // A Spawn Tracker sensor of the level that tracks the spawner; null when refused.
    CSeSpawn* AddSpawnTracker(uint32_t spawnerId) {
        CSensor* sensor = editor->CreateSensor(kSensorSpawn, int32_t(editor->NextSensorId()), {0.0f, 50.0f, 0.0f});
        auto* tracker = dynamic_cast<CSeSpawn*>(sensor);
        if (!tracker || editor->AddSensor(sensor, 1) != 1u)
            return nullptr;
        tracker->SetSpawnerId(spawnerId);
        return tracker;
    }
    // Fills the selection directly, so filters and visibility have no say, unlike with a click. It
    // also drops selected starts; a test that wants both adds the start after this call.
    void Select(std::initializer_list<CEnemy*> elements) {
        tool->ClearSelection();
        for (CEnemy* element : elements)
            tool->selectedElements.Add(element);
    }
    // A plain click: select and replace.
    void Click(const Vec3& at) {
        editor->mouseState = kPointerLeftClick;
        tool->SelectByClick(1, 1, at);
    }
    std::vector<CEnemy*> SelectedElements() const {
        std::vector<CEnemy*> out;
        for (int32_t i = 0; i < tool->selectedElements.GetCount(); ++i)
            out.push_back(tool->SelectedElement(i));
        return out;
    }
    // Null as well when several elements are selected or a start is selected beside the one, so a
    // match with an element also proves that nothing else is selected.
    CEnemy* OnlySelectedElement() const {
        return tool->selectedElements.GetCount() == 1 && tool->selectedSpawns.GetCount() == 0 ? tool->SelectedElement(0)
                                                                                               : nullptr;
    }
    // Puts one command in the editor's queue and lets the tool read it. The queue entries stay the
    // test's own: they are deleted here, and the list is emptied after that so that no dead
    // pointer remains for the next command.
    void Command(uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0, uint32_t word3 = 0) {
        editor->commands.Add(new EditorCommand{code, word1, word2, word3, 0});
        tool->ConsumeCommands();
        for (int32_t i = 0; i < editor->commands.GetCount(); ++i)
            delete editor->commands.Get<EditorCommand>(i);
        editor->commands.RemoveAll();
    }
    // The message page's line while it is the open dialog; "" otherwise.
    std::string PanelMessage() const {
        CLeGui* gui = editor->panel;
        if (!gui || gui->openDialog != kLePageMessage)
            return std::string();
        const CMenuPanel* page = gui->pages[kLePageMessage]->panels->Get<CMenuPanel>(0);
        return page->items->GetCount() > 0 ? page->items->Get<CMenuItem>(0)->desc.text : "";
    }
    // The steps the editor's history recorded since the last ForgetSteps.
    void ForgetSteps() { stepsBefore = editor->undoActions[0].GetCount(); }
    // A step record begins with its undo code, so reading the first word of the entry is enough.
    // The list runs from the oldest to the newest, which lets a test compare a whole sequence and
    // not just a count.
    std::vector<uint32_t> PushedSteps() const {
        std::vector<uint32_t> codes;
        const NX_CPtrArray& list = editor->undoActions[0];
        for (int32_t i = stepsBefore; i < list.GetCount(); ++i)
            codes.push_back(*static_cast<const uint32_t*>(list.GetAt(i)));
        return codes;
    }
    uint32_t CountSteps(uint32_t code) const {
        const std::vector<uint32_t> steps = PushedSteps();
        return uint32_t(std::count(steps.begin(), steps.end(), code));
    }
    // Fills the level up to its element limit with checkpoints, made as a
    // level file's are (no undo step each).
    void FillLevel() {
        CPreset* preset = DefaultPreset(kElementCheckpoint);
        // Tops up whatever the test has placed already, so the next creation is the first one past
        // the limit.
        while (editor->elements.GetCount() < kMaxElements) {
            CEnemy* element = CreateElement(kElementCheckpoint, editor->NextElementId(), {0.0f, 0.0f, 0.0f}, nullptr,
                                            std::string(), 0, 0);
            ASSERT_NE(element, nullptr);
            element->ApplyPreset(preset);
            ASSERT_EQ(editor->AddElement(element, 1), 1u);
        }
    }
    // Compares addresses and does not look into the preset, so it can be asked about one that may
    // have been deleted.
    bool HasPreset(const CPreset* preset) const {
        for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
            if (editor->presets.GetAt(i) == preset)
                return true;
        return false;
    }

    // A typed view of the state the fixture owns; null while no editor is open.
    CLevelEditor* editor = nullptr;
    CLeEntity* tool = nullptr;  // the editor's
    CPreset* foe = nullptr;
    // Length of the undo list at the last mark; entries from this index on are the new ones.
    int32_t stepsBefore = 0;
};

// The angle a snapped turn should reach, wrapped like the element's own.
float WrappedAngle(double steps) {
    // The remainder keeps the sign of the steps, so negative turns get one full turn added. Five
    // steps back are -1.9635, which becomes 4.3197; results lie from 0 up to a full turn.
    double a = std::fmod(steps * double(kPi8), double(kTwoPi));
    if (a < 0.0)
        a += double(kTwoPi);
    return float(a);
}

// The shorter way round the circle, for two angles within one turn. 0.1 and 6.2 are 6.1 apart by
// subtraction but only about 0.183 across zero; without this a turn that ends just below a full
// circle would look far from 0.
float AngleGap(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, kTwoPi - d);
}

}  // namespace

// The state straight after the editor has opened: nothing is selected, and there is no property
// source because no property menu has been built yet.
TEST_F(LeEntityTest, StartsAsTheEntitiesToolOfKindZero) {
    EXPECT_STREQ(tool->name, "Entities");
    EXPECT_EQ(tool->kindId, uint32_t(kEditorToolEntity));
    EXPECT_EQ(tool->capabilities, 15u);
    EXPECT_EQ(tool->showArrows, 1u);
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(tool->changed, 1u);
    EXPECT_EQ(tool->GetCount(), 0);
    EXPECT_EQ(tool->propertySource, nullptr);
}

// Three enemies on one spot: a click takes the one after the element selected now, in the order
// they were placed, and starts over after the last.
TEST_F(LeEntityTest, PlainClicksCycleThroughStackedElementsAndWrapAround) {
    editor->categoryFilter = kEditorToolEntity;
    CEnemy* first = Place(Foe(), 100.0f, 100.0f);
    CEnemy* second = Place(Foe(), 100.0f, 100.0f);
    CEnemy* third = Place(Foe(), 100.0f, 100.0f);
    ASSERT_TRUE(first && second && third);
    const Vec3 at{100.0f, 100.0f, 0.0f};
    // Five clicks for three elements: the fourth shows the step back to the first, the fifth that
    // the cycle goes on from there.
    const CEnemy* expected[] = {first, second, third, first, second};
    for (size_t i = 0; i < std::size(expected); ++i) {
        Click(at);
        EXPECT_EQ(OnlySelectedElement(), expected[i]) << "click " << i;
    }
    Click({900.0f, 900.0f, 0.0f});
    EXPECT_EQ(tool->GetCount(), 0) << "a click beside everything clears the selection";
}

// The start is placed last yet picked first, so the cycle runs over starts before elements and not
// by age.
TEST_F(LeEntityTest, ClicksOverAStartStackedWithElementsTakeTheStartFirst) {
    editor->categoryFilter = kEditorToolAll;
    // With the mixed tool this parameter lets enemies be picked; at 0 the enemy in the stack would
    // be skipped.
    editor->filterParameter = 1;
    CEnemy* enemy = Place(Foe(), 0.0f, 0.0f);
    CEnemy* checkpoint = Place(DefaultPreset(kElementCheckpoint), 0.0f, 0.0f);
    CKeltoUnit* start = PlaceStart(0.0f, 0.0f);
    ASSERT_TRUE(enemy && checkpoint && start);
    const Vec3 at{0.0f, 0.0f, 0.0f};
    Click(at);
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1);
    EXPECT_EQ(tool->SelectedSpawn(0), start);
    EXPECT_EQ(tool->selectedElements.GetCount(), 0);
    Click(at);
    EXPECT_EQ(OnlySelectedElement(), enemy);
    Click(at);
    EXPECT_EQ(OnlySelectedElement(), checkpoint);
    Click(at);
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1) << "after the last element the start again";
    EXPECT_EQ(tool->selectedElements.GetCount(), 0);
}

// The four objects stand 500 apart, so a click can reach one at most and the x of a case names its
// target.
TEST_F(LeEntityTest, WhatAClickMayPickFollowsTheCurrentToolAndTheFilters) {
    CEnemy* enemy = Place(Foe(), 0.0f, 0.0f);
    CEnemy* music = Place(DefaultPreset(kElementMusic), 500.0f, 0.0f);  // category 4
    CEnemy* checkpoint = Place(DefaultPreset(kElementCheckpoint), 1000.0f, 0.0f);
    CKeltoUnit* start = PlaceStart(1500.0f, 0.0f);
    ASSERT_TRUE(enemy && music && checkpoint && start);
    ASSERT_EQ(GetElementCategory(music->elementType), kCategoryExtras);
    // The tool and the parameter go into the editor's two filter fields. A hidden case hides just
    // the object at its x.
    struct Case {
        const char* what;
        int32_t tool;
        int32_t parameter;
        float x;
        bool hidden;
        bool picked;
    };
    // The entities tool picks the enemy but neither extras, gameplay elements nor starts. The
    // mixed tool picks all of those, and enemies only while the parameter is 1. Being hidden
    // overrules both.
    const Case cases[] = {
        {"enemy, entities tool", kEditorToolEntity, 1, 0.0f, false, true},
        {"extras, entities tool", kEditorToolEntity, 1, 500.0f, false, false},
        {"gameplay, entities tool", kEditorToolEntity, 1, 1000.0f, false, false},
        {"start, entities tool", kEditorToolEntity, 1, 1500.0f, false, false},
        {"enemy, mixed tool with enemies", kEditorToolAll, 1, 0.0f, false, true},
        {"enemy, mixed tool without enemies", kEditorToolAll, 0, 0.0f, false, false},
        {"extras, mixed tool", kEditorToolAll, 0, 500.0f, false, true},
        {"gameplay, mixed tool", kEditorToolAll, 1, 1000.0f, false, true},
        {"start, mixed tool", kEditorToolAll, 0, 1500.0f, false, true},
        {"hidden enemy", kEditorToolEntity, 1, 0.0f, true, false},
        {"hidden extras", kEditorToolAll, 1, 500.0f, true, false},
        {"hidden start", kEditorToolAll, 1, 1500.0f, true, false},
        {"walls tool", kEditorToolHull, 1, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        editor->categoryFilter = c.tool;
        editor->filterParameter = c.parameter;
        // Visibility is written anew for all three objects in each pass, so what one case hides is
        // shown again for the next.
        enemy->SetVisibility(!(c.hidden && c.x == 0.0f));
        music->SetVisibility(!(c.hidden && c.x == 500.0f));
        start->body->visible = c.hidden && c.x == 1500.0f ? 0 : 1;
        // A pick depends on what is selected already, so each case begins with an empty selection.
        tool->ClearSelection();
        Click({c.x, 0.0f, 0.0f});
        EXPECT_EQ(tool->GetCount(), c.picked ? 1 : 0) << c.what;
    }
}

TEST_F(LeEntityTest, RectangleSelectionAddsWithShiftAndRemovesWithAlt) {
    editor->categoryFilter = kEditorToolAll;
    CEnemy* a = Place(Foe(), 10.0f, 10.0f);
    CEnemy* b = Place(Foe(), 50.0f, 10.0f);
    CKeltoUnit* start = PlaceStart(30.0f, 30.0f);
    Place(Foe(), 500.0f, 500.0f);
    // A first argument of 1 adds what lies inside, 0 takes it away. This box holds both enemies
    // and the start, but not the enemy at 500.
    tool->SelectByRectangle(1, {0.0f, 0.0f, 0.0f}, {60.0f, 40.0f, 0.0f});
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{a, b}));
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1);
    EXPECT_EQ(tool->SelectedSpawn(0), start);
    editor->mouseState = kPointerIdle;
    // From x 40 to 60 the box covers b at 50 alone; a at 10 and the start at 30 lie to its left
    // and stay selected.
    tool->SelectByRectangle(0, {40.0f, 0.0f, 0.0f}, {60.0f, 40.0f, 0.0f});
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{a}));
    EXPECT_EQ(tool->selectedSpawns.GetCount(), 1) << "the start lies outside the second rectangle";
}

// Creation has two sides: an accepted one makes the object, one undo step and an unsaved level,
// while a refused one gives a message and leaves the history alone.
TEST_F(LeEntityTest, CreatePlacesFromThePresetWithOneStepAndRefusesAtTheLimit) {
    CEnemy* made = Place(Foe(), 12.0f, -8.0f);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->elementType, kElementEnemy);
    EXPECT_EQ(made->presetId, uint32_t(Foe()->id));
    EXPECT_FLOAT_EQ(made->graphic->position.x, 12.0f);
    EXPECT_EQ(CountSteps(kUndoCreate), 1u);
    EXPECT_EQ(editor->saved, 0u);

    CKeltoUnit* first = PlaceStart(0.0f, 0.0f);
    CKeltoUnit* second = PlaceStart(40.0f, 0.0f);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->playerId, 0) << "the first start is player 0";
    EXPECT_EQ(second->playerId, 1);
    // The player number and the slot are separate: numbers count up from 0, while for slots it
    // matters that no two starts share one.
    EXPECT_NE(first->slot, second->slot);

    FillLevel();
    // Marked after the level is full, so an empty list below means that the refused creation
    // pushed nothing.
    ForgetSteps();
    EXPECT_EQ(Place(Foe(), 0.0f, 0.0f), nullptr);
    EXPECT_STREQ(tool->message, "New Foe would exceed the maximum limit.");
    EXPECT_EQ(PanelMessage(), "New Foe would exceed the maximum limit.") << "the panel shows it";
    EXPECT_TRUE(PushedSteps().empty());
}

// Snapping works on the element's own angle: a turn ends on a grid line, and the sign of the
// amount says which way to look for it.
TEST_F(LeEntityTest, SnappedTurnsGoToTheNextGridAngleFromAnywhereNearIt) {
    CEnemy* element = Place(Foe(), 0.0f, 0.0f);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->flags & kEnemyFlagRotatable, 0u) << "the configurable enemy turns";
    Select({element});
    const float errors[] = {-2e-6f, 0.0f, 2e-6f};
    for (int32_t k = -4; k <= 4; ++k) {
        for (float error : errors) {
            for (float direction : {1.0f, -1.0f}) {
                // The angle goes back to 0 before it is set, so a case does not build on the
                // result of the one before.
                element->angle = 0.0f;
                element->SetRotation(float(k) * kPi8 + error);
                ASSERT_EQ(tool->Rotate(direction * kPi8, 1, 0), 1u);
                // From a line the turn reaches the next one: line -4 turned back gives line -5,
                // which wraps to 4.3197.
                const float expected = WrappedAngle(double(k) + double(direction));
                // The allowed gap of 1e-4 is wider than the errors fed in and far below a step of
                // 0.39, so a neighbouring line cannot pass for the right one.
                EXPECT_LT(AngleGap(element->angle, expected), 1e-4f)
                    << "k " << k << " error " << error << " direction " << direction << ": " << element->angle;
            }
        }
    }
    // Off the grid a turn goes to the neighbouring line in its direction.
    element->SetRotation(kPi8 * 2.5f);
    tool->Rotate(-0.01f, 1, 0);
    EXPECT_LT(AngleGap(element->angle, 2.0f * kPi8), 1e-4f);
    element->SetRotation(kPi8 * 2.5f);
    tool->Rotate(0.01f, 1, 0);
    EXPECT_LT(AngleGap(element->angle, 3.0f * kPi8), 1e-4f);
    // An amount of 0 names no direction, so there is no line to go to, and the answer 0 reports
    // that nothing turned.
    EXPECT_EQ(tool->Rotate(0.0f, 1, 0), 0u) << "a turn of 0 does nothing";
}

// Copies begin with the spawner id of their source. The relinking step then swaps it for the id of
// the copied spawner, provided that spawner was part of the same selection.
TEST_F(LeEntityTest, DuplicatedSpawnsFollowTheirSpawnerOnlyWhenItWasCopiedToo) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    CEnemy* a = Place(Foe(), 40.0f, 0.0f);
    CEnemy* b = Place(Foe(), 80.0f, 0.0f);
    ASSERT_TRUE(spawner && a && b);
    a->SetSpawnerId(spawner->elementId);
    b->SetSpawnerId(spawner->elementId);

    // The spawner is selected first, which makes its copy the first of the new entries.
    Select({spawner, a, b});
    ASSERT_EQ(tool->HasRoomToDuplicate(), 1u);
    // The three calls belong together: copy, relink the copies among themselves, then trim the
    // selection to the copies. Three sources leave three selected copies in the order of their
    // sources.
    ASSERT_EQ(tool->Duplicate(20.0f), 1);
    tool->RelinkDuplicates();
    tool->TrimToNewEntries();
    std::vector<CEnemy*> copies = SelectedElements();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->elementType, kElementSpawner);
    EXPECT_NE(copies[0]->elementId, spawner->elementId);
    // The offset is added to the source position: 40 and 20 give 60.
    EXPECT_FLOAT_EQ(copies[1]->graphic->position.x, 60.0f);
    EXPECT_EQ(copies[1]->spawnerId, copies[0]->elementId) << "the copy belongs to the copied spawner";
    EXPECT_EQ(copies[2]->spawnerId, copies[0]->elementId);
    EXPECT_EQ(a->spawnerId, spawner->elementId) << "the source keeps its spawner";

    // This time the spawner is left out, so there is no new id to swap in and the copies join the
    // spawner of their sources.
    Select({a, b});
    ASSERT_EQ(tool->Duplicate(20.0f), 1);
    tool->RelinkDuplicates();
    tool->TrimToNewEntries();
    copies = SelectedElements();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->spawnerId, spawner->elementId) << "spawns copied alone stay on their spawner";
    EXPECT_EQ(copies[1]->spawnerId, spawner->elementId);
}

// A mutation belongs to the element it was made for, so an element that uses one is passed over by
// duplication and leaves no trace in the copied records.
TEST_F(LeEntityTest, AMutationIsNeitherDuplicatedNorCopied) {
    CPreset* mutation = MakePreset(kElementEnemy, "Foe M1", "Gone");
    ASSERT_EQ(mutation->IsMutation(), 1u);
    CEnemy* mutated = Place(mutation, 0.0f, 0.0f);
    Select({mutated});
    EXPECT_EQ(tool->HasCopyableSelection(), 0u);
    const int32_t before = editor->elements.GetCount();
    tool->Duplicate(20.0f);
    EXPECT_EQ(editor->elements.GetCount(), before);
    // The two writers share one stream: the first begins with the number of presets, the second
    // with the number of starts. With nothing to copy, the first two words are therefore both 0.
    ByteWriter file;
    tool->WriteReferencedRecords(file);
    tool->WriteSelection(file);
    ByteReader reader(file.GetBytes());
    // They start at 9 so that a word that was not read cannot pass for the expected 0.
    uint32_t presets = 9, spawns = 9;
    ASSERT_TRUE(reader.ReadU32(presets));
    ASSERT_TRUE(reader.ReadU32(spawns));
    EXPECT_EQ(presets, 0u);
    EXPECT_EQ(spawns, 0u);
}

// Spawns and trackers refer to a spawner by its id. When it goes, those ids are set to 0, or they
// would name an element that no longer exists.
TEST_F(LeEntityTest, DeletingASpawnerFreesItsSpawnsAndItsTrackers) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    CEnemy* a = Place(Foe(), 40.0f, 0.0f);
    CEnemy* b = Place(Foe(), 80.0f, 0.0f);
    a->SetSpawnerId(spawner->elementId);
    b->SetSpawnerId(spawner->elementId);
    CSeSpawn* tracker = AddSpawnTracker(spawner->elementId);
    ASSERT_NE(tracker, nullptr);

    Select({spawner});
    EXPECT_EQ(tool->DeleteSelection(), 1u);
    // Found at its old address, so the spawn was kept and not made again.
    EXPECT_EQ(editor->FindElementById(a->elementId), a);
    EXPECT_EQ(a->spawnerId, 0u);
    EXPECT_EQ(b->spawnerId, 0u);
    EXPECT_EQ(tracker->GetSpawnerId(), 0u);
    EXPECT_EQ(editor->elements.GetCount(), 2);
    // The delete emptied the selection, so a second one has nothing to work on and answers 0.
    EXPECT_EQ(tool->DeleteSelection(), 0u) << "nothing selected";
}

// Removing a preset takes its elements along by another way than the tool's delete, and the links
// have to be freed there too. One spawner has a spawn and the other a tracker, so both kinds of
// link are covered.
TEST_F(LeEntityTest, RemovingASpawnersPresetFreesItsSpawnsAndTrackersAsADeleteDoes) {
    CPreset* hive = MakePreset(kElementSpawner, "Hive");
    CEnemy* spawner = Place(hive, 0.0f, 0.0f);
    CEnemy* other = Place(hive, 200.0f, 0.0f);
    CEnemy* a = Place(Foe(), 40.0f, 0.0f);
    ASSERT_TRUE(spawner && other && a);
    a->SetSpawnerId(spawner->elementId);
    CSeSpawn* tracker = AddSpawnTracker(other->elementId);
    ASSERT_NE(tracker, nullptr);
    Select({spawner, a});

    // The removal works on the presets marked in this list, not on the tool's selection.
    editor->presetSelection[0].Add(hive);
    editor->RemoveSelectedPresets();
    ASSERT_EQ(editor->elements.GetCount(), 1);
    EXPECT_EQ(editor->elements.Get<CEnemy>(0), a);
    EXPECT_EQ(a->spawnerId, 0u);
    EXPECT_EQ(tracker->GetSpawnerId(), 0u);
    // The selection ends up empty, even of the enemy that is still in the level; above all it must
    // not go on holding the spawner that was destroyed.
    EXPECT_EQ(tool->GetCount(), 0);
}

// The level needs a player 0. With the first start gone, the other two are numbered 0 and 1 in
// their old order, with no gap.
TEST_F(LeEntityTest, DeletingTheStartOfPlayerZeroHandsZeroOn) {
    CKeltoUnit* first = PlaceStart(0.0f, 0.0f);
    CKeltoUnit* second = PlaceStart(100.0f, 0.0f);
    CKeltoUnit* third = PlaceStart(200.0f, 0.0f);
    ASSERT_EQ(first->playerId, 0);
    tool->ClearSelection();
    tool->selectedSpawns.Add(first);
    EXPECT_EQ(tool->DeleteSelection(), 1u);
    ASSERT_EQ(editor->units.GetCount(), 2);
    EXPECT_EQ(second->playerId, 0);
    EXPECT_EQ(third->playerId, 1);
}

// Hidden objects are spared by a delete even while they are selected, so work on a filtered view
// cannot remove what is out of sight.
TEST_F(LeEntityTest, AHiddenSelectedElementStaysInTheLevel) {
    CEnemy* shown = Place(Foe(), 0.0f, 0.0f);
    CEnemy* hidden = Place(Foe(), 50.0f, 0.0f);
    hidden->SetVisibility(0);
    // The id is noted beforehand, so the lookup after the delete does not have to read an element
    // that might be gone.
    const uint32_t hiddenId = hidden->elementId;
    Select({shown, hidden});
    tool->DeleteSelection();
    EXPECT_EQ(editor->FindElementById(hiddenId), hidden);
    EXPECT_EQ(editor->elements.GetCount(), 1);
}

// A mutation goes with its last user, where the placement preset counts as a user too. The three
// parts take those reasons away one after the other.
TEST_F(LeEntityTest, AMutationSharedByTwoElementsSurvivesDeletingOne) {
    CPreset* mutation = MakePreset(kElementEnemy, "Foe M1", "Gone");
    CEnemy* a = Place(mutation, 0.0f, 0.0f);
    CEnemy* b = Place(mutation, 50.0f, 0.0f);
    // Place left the mutation as the placement preset, which alone would keep it alive. Cleared,
    // it leaves b as the only reason.
    editor->placementPreset = nullptr;
    Select({a});
    tool->DeleteSelection();
    ASSERT_TRUE(HasPreset(mutation)) << "the other element still uses it";
    EXPECT_EQ(editor->FindPresetById(int32_t(b->presetId)), mutation);

    // Now the other way round: no element will use it, but it is the one set for placing.
    editor->placementPreset = mutation;
    Select({b});
    tool->DeleteSelection();
    ASSERT_TRUE(HasPreset(mutation)) << "new objects are still made from it";

    CEnemy* c = Place(mutation, 0.0f, 0.0f);
    // Placing c made the mutation the placement preset again, so another one is set before the
    // delete.
    editor->placementPreset = Foe();
    Select({c});
    tool->DeleteSelection();
    EXPECT_FALSE(HasPreset(mutation)) << "unused and not placed: it goes";
}

// The spawn order is a list the tool keeps while its sub mode is on. Sorting and moving change
// that list, and the level's element list is brought into the same order.
TEST_F(LeEntityTest, SpawnOrderSortsAndMovesAndTheElementListFollows) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    std::vector<CEnemy*> spawns;
    // The x values are out of order on purpose: creation order and sorted order differ, so the
    // sort has something to do.
    for (float x : {40.0f, 10.0f, 30.0f, 20.0f}) {
        spawns.push_back(Place(Foe(), x, 0.0f));
        spawns.back()->SetSpawnerId(spawner->elementId);
    }
    Select({spawner});
    Command(kCmdSpawnOrder, 0, 0);
    ASSERT_EQ(tool->subMode, kEntitySubModeSpawnOrder);
    EXPECT_EQ(tool->spawnArray, spawns);
    // In this sub mode the count covers what the view holds, four spawns and their spawner,
    // although no element is selected.
    EXPECT_EQ(tool->GetCount(), 5) << "the spawns and the spawner";
    EXPECT_EQ(tool->selectedElements.GetCount(), 0);

    Command(kCmdSortSpawns, kSpawnSortXAscending);
    // By x the spawns at 10, 20, 30 and 40 are those with the indices 1, 3, 2 and 0.
    const std::vector<CEnemy*> byX = {spawns[1], spawns[3], spawns[2], spawns[0]};
    EXPECT_EQ(tool->spawnArray, byX) << "no selection: every spawn is sorted";
    EXPECT_EQ(tool->selectedElements.GetCount(), 0) << "the empty selection stays empty";
    EXPECT_EQ(CountSteps(kUndoSortSpawns), 1u);
    std::vector<CEnemy*> listed;
    // Index 0 is skipped because the spawner was placed first and is no part of the order.
    for (int32_t i = 1; i < editor->elements.GetCount(); ++i)
        listed.push_back(editor->elements.Get<CEnemy>(i));
    EXPECT_EQ(listed, byX) << "the element list holds the spawns in their new order";

    // A contiguous run of two reversed: exactly that run turns round.
    Select({byX[1], byX[2]});
    Command(kCmdSortSpawns, kSpawnSortReverse);
    EXPECT_EQ(tool->spawnArray, (std::vector<CEnemy*>{byX[0], byX[2], byX[1], byX[3]}));
    // The selection follows the new order too; it does not keep the one in which the spawns were
    // picked.
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{byX[2], byX[1]}));

    // Random without a selection shuffles all of them: the same spawns, in some order.
    tool->ClearSelection();
    Command(kCmdSortSpawns, kSpawnSortRandom);
    // A shuffle has no order to foresee, so both lists are sorted by address and compared as sets:
    // no spawn may be lost or doubled.
    std::vector<CEnemy*> shuffled = tool->spawnArray;
    std::sort(shuffled.begin(), shuffled.end());
    std::vector<CEnemy*> all = spawns;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(shuffled, all);

    const std::vector<CEnemy*> order = tool->spawnArray;
    Select({order[2]});
    // At index 2 of 4 the spawn can go both ways, which is shape 3. At the front the forward way
    // is gone and 2 remains.
    EXPECT_EQ(tool->GetSpawnSelectionShape(), 3u);
    EXPECT_EQ(tool->CanSortSpawns(), 0u) << "one spawn cannot be sorted";
    // A value of 1 moves the selected spawn one place towards the front: from index 2 to 1, and
    // with the second command to 0.
    Command(kCmdMoveSpawns, 1);
    EXPECT_EQ(tool->spawnArray[1], order[2]);
    EXPECT_EQ(CountSteps(kUndoMoveSpawns), 1u);
    Command(kCmdMoveSpawns, 1);
    EXPECT_EQ(tool->spawnArray[0], order[2]);
    EXPECT_EQ(tool->GetSpawnSelectionShape(), 2u) << "at the front it can only go back";

    Command(kCmdLeaveSpawnOrder);
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(tool->spawnOrderSpawner, nullptr);
    // Entry 1 is the first place after the spawner, so the spawn moved to the front has to stand
    // there.
    EXPECT_EQ(editor->elements.Get<CEnemy>(1), order[2]) << "leaving the order applies it";
}

// A value a menu item carries is checked against the item's list where it is
// used: an item whose value lies outside its list, pressed through the panel
// and the editor's command walk, changes nothing and leaves no undo step; the
// same item with a listed value does act, so the walk is the real one.
TEST_F(LeEntityTest, ACarriedValueOutsideItsListChangesNothingAndLeavesNoStep) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    std::vector<CEnemy*> spawns;
    for (float x : {40.0f, 10.0f, 30.0f}) {
        spawns.push_back(Place(Foe(), x, 0.0f));
        spawns.back()->SetSpawnerId(spawner->elementId);
    }
    CKeltoUnit* start = PlaceStart(300.0f, 400.0f);
    // The sensor tool is reached through the editor's tool list, so the commands meet the same
    // object the editor's own walk would.
    auto* sensors = dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]);
    ASSERT_NE(sensors, nullptr);
    const auto addSensor = [&](uint32_t type, float x) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{x, 200.0f, 0.0f});
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    };
    auto* area = static_cast<CSeArea*>(addSensor(kSensorArea, 0.0f));
    auto* detector = static_cast<CSeLogChangeDetector*>(addSensor(kSensorLogChangeDetector, 60.0f));
    CSensor* gate = addSensor(kSensorLogAnd, 120.0f);
    CLeGui* gui = editor->panel;
    ASSERT_NE(gui, nullptr);

    // Everything a carried value could reach.
    const auto state = [&] {
        // Flattened to numbers so that one comparison covers everything. Pointers stand for the
        // order of spawns and elements, and the lengths of both history lists show up a step that
        // was pushed without any visible change.
        std::vector<uint64_t> out = {uint64_t(start->colorIndex), uint64_t(tool->subMode), uint64_t(sensors->subMode),
                                     uint64_t(sensors->inputIndex), uint64_t(area->shape), uint64_t(area->team),
                                     uint64_t(detector->GetMode()), uint64_t(tool->selectedElements.GetCount())};
        for (const CEnemy* spawn : tool->spawnArray)
            out.push_back(uint64_t(reinterpret_cast<uintptr_t>(spawn)));
        for (int32_t i = 0; i < editor->elements.GetCount(); ++i)
            out.push_back(uint64_t(reinterpret_cast<uintptr_t>(editor->elements.GetAt(i))));
        out.push_back(uint64_t(editor->undoActions[0].GetCount()));
        out.push_back(uint64_t(editor->undoActions[1].GetCount()));
        return out;
    };
    const auto row = [&](int32_t slot, const std::string& prefix) -> const CMenuItem* {
        const CMenuPanel* panel = gui->Panel(slot);
        // Rows are found by how their text begins, since the rest shows the current value and
        // changes from case to case. A missing panel ends the loop at once and gives null.
        for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
            if (std::string(panel->items->Get<CMenuItem>(i)->desc.text).rfind(prefix, 0) == 0)
                return panel->items->Get<CMenuItem>(i);
        return nullptr;
    };
    // The pressed item: a row of the menu, or for a row that opens the
    // choice list, that list's first entry.
    const auto item = [&](CLeTool* owner, const char* prefix, bool choice, int32_t slot) -> MenuEvent {
        owner->PropertyMenu();
        const CMenuItem* pressed = row(slot, prefix);
        EXPECT_NE(pressed, nullptr) << prefix;
        if (!pressed)
            return MenuEvent{};
        // A choice row carries no value itself. Translating its event opens the choice page, and
        // the entry taken from there is the one that sets something; which entry does not matter,
        // as press puts in its own value.
        if (choice) {
            EditorCommand none;
            gui->TranslateEvent(pressed->desc.event, none);
            EXPECT_EQ(gui->openPage, kLePageChoice) << prefix;
            const CMenuPanel* list = gui->Panel(kSlotChoicePanel);
            EXPECT_GT(list->items->GetCount(), 0) << prefix;
            if (list->items->GetCount() == 0)
                return MenuEvent{};
            pressed = list->items->Get<CMenuItem>(0);
        }
        return pressed->desc.event;
    };
    // The panel may already refuse a value (a spawn list entry's index); a
    // listed value always makes a command.
    const auto press = [&](CLeTool* owner, MenuEvent event, uint32_t value, bool listed) {
        // Swaps the tested value into a genuine event and sends it the whole way: panel
        // translation, command queue, editor, then the owning tool.
        event.parameter = value;
        EditorCommand command;
        gui->TranslateEvent(event, command);
        if (listed) {
            EXPECT_NE(command.code, kEditorCommandNone);
        }
        // Queued even when the panel made no command of it, so the walk has to cope with an empty
        // one as well. The entry stays the test's own and is deleted here.
        auto* queued = new EditorCommand(command);
        editor->commands.Add(queued);
        editor->HandleEditorInput();
        owner->ConsumeCommands();
        delete queued;
        editor->commands.RemoveAll();
    };
    // Both tools are put back, because a case for one could otherwise find a selection or sub mode
    // left by a case for the other.
    const auto normal = [&] {
        tool->SetSubMode(kToolSubModeNormal, 0, 0);
        tool->ClearSelection();
        sensors->subMode = kToolSubModeNormal;
        sensors->ClearSelection();
    };
    const auto inOrder = [&] {
        normal();
        Select({spawner});
        Command(kCmdSpawnOrder, 0, 0);
        ASSERT_EQ(tool->subMode, kEntitySubModeSpawnOrder);
    };
    // One entry per value that a menu item can carry: how to reach the menu, which row to press,
    // and one value off its list and one on it. Choose a listed value that differs from the
    // object's present one, as the second check asks for a change.
    const struct {
        const char* what;
        std::function<void()> setUp;
        CLeTool* owner;
        const char* row;
        bool choice;
        int32_t slot;
        uint32_t outside, listed;
    } cases[] = {
        {"a start's team", [&] { normal(); tool->selectedSpawns.Add(start); }, tool, "Team: ", true,
         kSlotPropertyPanel, 9, 2},
        {"an element's input slot", [&] { normal(); Select({spawner}); }, tool, "Set Run Input", false,
         kSlotPropertyPanel, 1, 0},
        {"an automatic sort", inOrder, tool, "Auto", true, kSlotPropertyPanel, 6, kSpawnSortXAscending},
        {"a move", [&] { inOrder(); tool->ClickSpawnEntry(1, 0, 0); }, tool, "Move Up", false, kSlotPropertyPanel, 2,
         1},
        {"a spawn list entry", inOrder, tool, "1: ", false, kSlotSpawnOrderPanel, 3, 2},
        {"a detector's area", [&] { normal(); sensors->selected.Add(area); }, sensors, "Area: ", true,
         kSlotPropertyPanel, 2, kAreaCircle},
        {"a detector's team", [&] { normal(); sensors->selected.Add(area); }, sensors, "Team: ", true,
         kSlotPropertyPanel, 9, 4},
        {"a change detector's flank", [&] { normal(); sensors->selected.Add(detector); }, sensors, "Flank Setting: ",
         true, kSlotPropertyPanel, 3, kFlankBoth},
        {"a gate's input", [&] { normal(); sensors->selected.Add(gate); }, sensors, "Set Input 2", false,
         kSlotPropertyPanel, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // The menu is opened before the snapshot is taken, so what building it changes does not
        // count against the press.
        const MenuEvent event = item(c.owner, c.row, c.choice, c.slot);
        const std::vector<uint64_t> before = state();
        press(c.owner, event, c.outside, false);
        EXPECT_EQ(state(), before) << c.what << ": " << c.outside << " is not on the list";
        // The same event with a listed value. If this changed nothing either, the check above
        // would prove nothing, since the press might not reach the tool at all.
        press(c.owner, event, c.listed, true);
        EXPECT_NE(state(), before) << c.what << ": " << c.listed << " is";
    }
    normal();
}

// A name for several objects is a stem with a number behind it, counted from 0 over the selection;
// a number whose name is in use is skipped.
TEST_F(LeEntityTest, RenamingSeveralSkipsTakenNamesWithOneStep) {
    CEnemy* taken = Place(Foe(), 500.0f, 0.0f);
    Select({taken});
    // Rename reads the text field of the tool, so a test writes there what a user would type. For
    // one object the text is used as it stands.
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "gate1");
    tool->Rename();
    ASSERT_EQ(taken->scriptName, "gate1");
    EXPECT_EQ(CountSteps(kUndoSetScriptName), 1u);

    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(Foe(), 40.0f, 0.0f);
    CEnemy* c = Place(Foe(), 80.0f, 0.0f);
    Select({a, b, c});
    ForgetSteps();
    // Marked as saved by hand, so the fall to 0 below is the work of the rename.
    editor->saved = 1;
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "gate");
    tool->Rename();
    EXPECT_EQ(a->scriptName, "gate0");
    // gate1 belongs to another object, so the run goes 0, 2, 3. The gap lies inside the run, which
    // is what the notice is about.
    EXPECT_EQ(b->scriptName, "gate2");
    EXPECT_EQ(c->scriptName, "gate3");
    EXPECT_STREQ(tool->message, "Not only consecutive names used as at least one name was already taken.");
    EXPECT_EQ(PanelMessage(), "Not only consecutive names used as at least one name was already taken.");
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoSetScriptName})) << "the names changed: one step";
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_TRUE(editor->IsScriptNameTaken("gate2"));

    // The same names again: the old ones are given up first and taken back.
    ForgetSteps();
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "door");
    tool->Rename();
    EXPECT_EQ(a->scriptName, "door0");
    EXPECT_EQ(c->scriptName, "door2");
    // Once the objects have new names their old ones are free for others again.
    EXPECT_FALSE(editor->IsScriptNameTaken("gate0"));
    EXPECT_EQ(CountSteps(kUndoSetScriptName), 1u);

    // The run gives the same names again: nothing changed, no step.
    ForgetSteps();
    // The text field still says door. Because the three give up their own names first, the run
    // begins at door0 again; were they counted as taken, it would go on from door3.
    tool->Rename();
    EXPECT_EQ(b->scriptName, "door1");
    EXPECT_TRUE(PushedSteps().empty());
}

// A name taken before the first one given only moves the run's start: the
// names stay consecutive, so no notice, and the change is one step.
TEST_F(LeEntityTest, ANameTakenBeforeTheFirstOneGivenKeepsTheRunConsecutive) {
    CEnemy* taken = Place(Foe(), 500.0f, 0.0f);
    Select({taken});
    // A single object keeps the typed text unchanged, so the digit here is part of the name and
    // not a number the tool added.
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "gate0");
    Command(kCmdRename);
    ASSERT_EQ(taken->scriptName, "gate0");
    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(Foe(), 40.0f, 0.0f);
    Select({a, b});
    ForgetSteps();
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "gate");
    Command(kCmdRename);
    // gate0 is skipped before the first name is given out, so the run is 1 and 2 without a gap. In
    // the test above the taken number lay in the middle.
    EXPECT_EQ(a->scriptName, "gate1");
    EXPECT_EQ(b->scriptName, "gate2");
    EXPECT_STREQ(tool->message, "") << "no numbered-names notice";
    EXPECT_EQ(PanelMessage(), "");
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoSetScriptName}));
}

// Names used by the game are refused, and so is a name in use, even when its owner is a player
// start and not an element.
TEST_F(LeEntityTest, RenameRefusesReservedAndTakenNames) {
    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(Foe(), 40.0f, 0.0f);
    CKeltoUnit* start = PlaceStart(100.0f, 0.0f);
    ASSERT_NE(start, nullptr);
    start->name = "boss";
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"player3", "This name is reserved and can not be used."},
        {"team8", "This name is reserved and can not be used."},
        {"botPlayerGuide", "This name is reserved and can not be used."},
        {"boss", "Name is already used."},
    };
    for (const Case& c : cases) {
        Select({a});
        // The message, the open dialog and the step mark are reset for each case; what the
        // previous refusal left would otherwise satisfy the checks.
        tool->message[0] = 0;
        editor->panel->openDialog = 0;
        ForgetSteps();
        std::snprintf(tool->nameText, sizeof tool->nameText, "%s", c.name);
        tool->Rename();
        EXPECT_STREQ(tool->message, c.message) << c.name;
        EXPECT_EQ(PanelMessage(), c.message) << c.name << ": on the panel's message page";
        EXPECT_TRUE(a->scriptName.empty()) << c.name;
        EXPECT_TRUE(PushedSteps().empty()) << c.name;
    }
    Select({a, b});
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "player1");
    tool->Rename();
    EXPECT_TRUE(a->scriptName.empty()) << "a reserved name is refused for several objects too";
}

// A copy writes presets and then the selection into one stream, and a paste reads them in the same
// order. Ids are given anew on the way in, and links within the pasted group are moved to the new
// ids.
TEST_F(LeEntityTest, RecordsCarryElementsSpawnsAndPresetsThroughAPaste) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 100.0f, 0.0f);
    CEnemy* spawn = Place(Foe(), 140.0f, 20.0f);
    CKeltoUnit* start = PlaceStart(60.0f, 0.0f);
    spawn->SetSpawnerId(spawner->elementId);
    spawn->SetRotation(1.0f);
    Select({spawner, spawn});
    tool->selectedSpawns.Add(start);
    // The cursor at the time of copying is the origin of the stored positions: the spawner lies at
    // 0, the spawn at 40 and 20 from it, the start at -40.
    editor->cursorWorld = {100.0f, 0.0f, 0.0f};
    ByteWriter file;
    tool->WriteReferencedRecords(file);
    tool->WriteSelection(file);
    const std::vector<uint8_t> bytes = file.TakeBytes();

    // Pasted 500 to the right into the same level.
    editor->cursorWorld = {600.0f, 0.0f, 0.0f};
    // The two paste lists note which old id became which new one and have to exist before a tool
    // reads records. ClearPasteLists puts them away at the end.
    editor->pasteRemap = new NX_CPtrArray(16);
    editor->pastedPresets = new NX_CPtrArray(16);
    tool->ClearSelection();
    ByteReader reader(bytes);
    const int32_t presetsBefore = editor->presets.GetCount();
    EXPECT_EQ(tool->ReadReferencedRecords(reader, kLevelFileVersion), 0);
    EXPECT_EQ(editor->presets.GetCount(), presetsBefore) << "presets of the same name are the level's own";
    EXPECT_EQ(tool->ReadSelection(reader, kLevelFileVersion), 0);
    // Links are settled in a pass of their own after everything is read, since an element can
    // refer to one that comes later in the stream.
    EXPECT_EQ(tool->Validate(), 0);
    ASSERT_EQ(tool->selectedElements.GetCount(), 2);
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1);
    CEnemy* spawnerCopy = tool->SelectedElement(0);
    CEnemy* spawnCopy = tool->SelectedElement(1);
    EXPECT_NE(spawnerCopy->elementId, spawner->elementId);
    // With the cursor at 600, the offsets 0, 40 and -40 give 600, 640 and 560.
    EXPECT_FLOAT_EQ(spawnerCopy->graphic->position.x, 600.0f);
    EXPECT_FLOAT_EQ(spawnCopy->graphic->position.x, 640.0f);
    EXPECT_FLOAT_EQ(spawnCopy->graphic->position.y, 20.0f);
    EXPECT_NEAR(spawnCopy->angle, 1.0f, 1e-6f);
    EXPECT_EQ(spawnCopy->spawnerId, spawnerCopy->elementId) << "the copy joins the pasted spawner";
    CKeltoUnit* startCopy = tool->SelectedSpawn(0);
    EXPECT_NE(startCopy->slot, start->slot) << "a slot already used is given a free one";
    // The name is derived from the slot, so it has to match the new slot and not the one in the
    // record.
    EXPECT_EQ(startCopy->name, FormatPlayerSpawnName(startCopy->slot));
    EXPECT_FLOAT_EQ(startCopy->body->position.x, 560.0f);
    editor->ClearPasteLists();
}

TEST_F(LeEntityTest, ARemappedPresetAndAMissingSensorAreReported) {
    // A preset of a name the level lacks, whose id the level uses: it joins under a new id.
    auto* visitor = new CPreset(Foe()->id, kElementEnemy, "Visitor", 0);
    // The stream is put together by hand in the order the readers expect: preset count and preset,
    // then start count, element count and element.
    ByteWriter file;
    file.WriteU32(1);
    visitor->Write(file);
    file.WriteU32(0);
    file.WriteU32(1);
    ElementRecord record;
    record.elementId = 77;
    record.presetId = uint32_t(visitor->id);
    // Sensor 5 is not part of the stream, so nothing pasted can stand for this link.
    record.inputId = 5;
    WriteElementRecord(file, record, {}, nullptr);
    delete visitor;
    const std::vector<uint8_t> bytes = file.TakeBytes();
    editor->pasteRemap = new NX_CPtrArray(16);
    editor->pastedPresets = new NX_CPtrArray(16);
    ByteReader reader(bytes);
    ASSERT_EQ(tool->ReadReferencedRecords(reader, kLevelFileVersion), 0);
    const CPreset* joined = editor->FindPresetByName("Visitor");
    ASSERT_NE(joined, nullptr);
    EXPECT_NE(joined->id, Foe()->id);
    ASSERT_EQ(tool->ReadSelection(reader, kLevelFileVersion), 0);
    ASSERT_EQ(tool->selectedElements.GetCount(), 1);
    // The record named the preset by its old id, which in this level means Foe. The element must
    // follow the preset to its new id instead.
    EXPECT_EQ(tool->SelectedElement(0)->presetId, uint32_t(joined->id));
    EXPECT_EQ(tool->Validate(), 0) << "an input no pasted sensor stands for is cleared";
    EXPECT_EQ(tool->SelectedElement(0)->GetInputId(), 0u);

    // A sensor the sensor tool said it pasted, which is not there.
    tool->SelectedElement(0)->SetInputId(5);
    auto* remap = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
    // An entry names its kind, then further on the old id and the new one: sensor 5 is said to
    // have become 999.
    remap[0] = kRemapSensor;
    remap[1] = 0;
    remap[2] = 5;
    remap[3] = 999;
    editor->pasteRemap->Add(remap);
    // Here the link has a new id, but no sensor of the level carries it. That is an error, whereas
    // a link without any entry was simply cleared.
    EXPECT_EQ(tool->Validate(), kToolUnresolvedLink);
    editor->ClearPasteLists();
}

// The limit is met at the end of a paste whose records are all sound, so the tool has to answer
// with the limit and still leave neither an element nor a selection behind.
TEST_F(LeEntityTest, APasteIntoAFullLevelAnswersTheLimitAndLeavesNothing) {
    CEnemy* source = Place(Foe(), 0.0f, 0.0f);
    Select({source});
    ByteWriter file;
    tool->WriteReferencedRecords(file);
    tool->WriteSelection(file);
    const std::vector<uint8_t> bytes = file.TakeBytes();
    // Filled after the copy was written: the stream holds one element, and the level has no room
    // even for that.
    FillLevel();

    editor->pasteRemap = new NX_CPtrArray(16);
    editor->pastedPresets = new NX_CPtrArray(16);
    tool->ClearSelection();
    ByteReader reader(bytes);
    ASSERT_EQ(tool->ReadReferencedRecords(reader, kLevelFileVersion), 0);
    EXPECT_EQ(tool->ReadSelection(reader, kLevelFileVersion), kPasteElementLimit);
    EXPECT_EQ(editor->elements.GetCount(), kMaxElements) << "no element is left behind";
    EXPECT_EQ(tool->GetCount(), 0);
    editor->ClearPasteLists();
}

// Limits answer their own codes, a real preset conflict 8 and a record that
// cannot be what it claims 10, as the other tools answer it.
TEST_F(LeEntityTest, CountsBeyondTheLimitsOrTheBytesAreRefusedBeforeAnythingIsMade) {
    CEnemy* source = Place(Foe(), 0.0f, 0.0f);
    ByteWriter presetBytes;
    Foe()->Write(presetBytes);
    const std::vector<uint8_t> foeRecord = presetBytes.TakeBytes();
    // A read preset of a level preset's name: another type, or a mutation.
    auto renamedRecord = [&](uint32_t type, const char* base) {
        // This preset is not added to the editor; it exists to be written out as a record.
        CPreset other(editor->NewPresetId(), type, "Foe", 0);
        std::snprintf(other.baseName, sizeof other.baseName, "%s", base);
        ByteWriter writer;
        other.Write(writer);
        return writer.TakeBytes();
    };
    ByteWriter elementBytes;
    WriteElementRecord(elementBytes, *source, nullptr);
    const std::vector<uint8_t> elementRecord = elementBytes.TakeBytes();
    // The words, then the first `keep` bytes of a record.
    auto join = [](std::initializer_list<uint32_t> words, const std::vector<uint8_t>& tail = {}, size_t keep = 0) {
        ByteWriter writer;
        for (uint32_t word : words)
            writer.WriteU32(word);
        std::vector<uint8_t> bytes = writer.TakeBytes();
        // The wanted length is cut to the size of the record, so SIZE_MAX stands for the whole of
        // it and size minus 3 for a truncated one.
        bytes.insert(bytes.end(), tail.begin(), tail.begin() + std::ptrdiff_t(std::min(keep, tail.size())));
        return bytes;
    };
    // The flag picks the reader, and with it what the first word means: a preset count for the
    // referenced records, a start count followed by an element count for the selection.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool references;
        int32_t answer;
    };
    // A count beyond the limit answers with the limit even though its bytes are missing too, so
    // that check comes first. 40 presets would fit the level but have no bytes behind them, and
    // that is a damaged stream.
    const Case cases[] = {
        {"presets past the level's room", join({600}), true, kPastePresetLimit},
        {"more presets than bytes", join({40}), true, kToolReadDamaged},
        {"starts past the limit", join({101, 0}), false, kPasteSpawnLimit},
        {"more starts than bytes", join({50, 0}), false, kToolReadDamaged},
        {"elements past the limit", join({0, 1001}), false, kPasteElementLimit},
        {"more elements than bytes", join({0, 900}), false, kToolReadDamaged},
        {"no preset count", {}, true, kToolReadDamaged},
        {"a preset record cut short", join({1}, foeRecord, foeRecord.size() - 3), true, kToolReadDamaged},
        {"a level preset's name of another type", join({1}, renamedRecord(kElementText, ""), SIZE_MAX), true,
         kPastePresetConflict},
        {"a mutation of a level preset's name", join({1}, renamedRecord(kElementEnemy, "Gone"), SIZE_MAX), true,
         kPastePresetConflict},
        {"no start count", {}, false, kToolReadDamaged},
        {"no element count", join({0}), false, kToolReadDamaged},
        {"an element record cut short", join({0, 1}, elementRecord, elementRecord.size() - 2), false,
         kToolReadDamaged},
        {"an element of a preset the file did not carry", join({0, 1}, elementRecord, SIZE_MAX), false,
         kPastePresetConflict},
    };
    for (const Case& c : cases) {
        // Each case gets new paste lists. That is also why the last one fails: Foe is in the
        // level, but no preset was read along with the element.
        editor->pasteRemap = new NX_CPtrArray(16);
        editor->pastedPresets = new NX_CPtrArray(16);
        ByteReader reader(c.bytes);
        // Taken before the read and compared after it: a refused stream must not leave half of its
        // objects in the level.
        const int32_t units = editor->units.GetCount(), elements = editor->elements.GetCount();
        const int32_t presets = editor->presets.GetCount();
        const int32_t answer = c.references ? tool->ReadReferencedRecords(reader, kLevelFileVersion)
                                            : tool->ReadSelection(reader, kLevelFileVersion);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(editor->units.GetCount(), units) << c.what;
        EXPECT_EQ(editor->elements.GetCount(), elements) << c.what;
        EXPECT_EQ(editor->presets.GetCount(), presets) << c.what;
        editor->ClearPasteLists();
    }
}

// Giving an element another preset may replace the object itself. Its id, place, angle, name,
// input and spawner have to be carried over, and the selection has to point to the new object.
TEST_F(LeEntityTest, APresetSwapRebuildsEntitiesAndKeepsWhatTheyOwn) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 500.0f, 0.0f);
    CPreset* words = MakePreset(kElementText, "Words");
    CPreset* others = MakePreset(kElementText, "Other Words");
    CPreset* mutation = MakePreset(kElementEnemy, "Foe M1", "Gone");
    CEnemy* enemy = Place(mutation, 30.0f, 40.0f);
    ASSERT_NE(enemy, nullptr);
    enemy->SetSpawnerId(spawner->elementId);
    enemy->SetInputId(3);
    enemy->SetRotation(2.0f);
    Select({enemy});
    std::snprintf(tool->nameText, sizeof tool->nameText, "%s", "guard");
    tool->Rename();
    const uint32_t id = enemy->elementId;
    // With no placement preset set, the enemy is the only user of the mutation, so the first swap
    // can make it go.
    editor->placementPreset = nullptr;

    struct Case {
        const char* what;
        CPreset* preset;
        uint32_t type;
    };
    const Case cases[] = {
        {"another type", Foe(), kElementEnemy},
        {"a text", words, kElementText},
    };
    // The cases follow on from each other: the second starts from the enemy the first one made and
    // turns it into a text.
    for (const Case& c : cases) {
        CEnemy* before = editor->FindElementById(id);
        ASSERT_NE(before, nullptr) << c.what;
        Select({before});
        // The old pointer is not used after this call; the element is looked up by its id, and the
        // returned pointer has to be that same object.
        CPresetableElement* result = editor->ApplyPresetToElement(before, c.preset);
        CEnemy* after = editor->FindElementById(id);
        ASSERT_NE(after, nullptr) << c.what;
        EXPECT_EQ(result, static_cast<CPresetableElement*>(after)) << c.what;
        EXPECT_EQ(after->elementType, c.type) << c.what;
        EXPECT_EQ(after->presetId, uint32_t(c.preset->id)) << c.what;
        EXPECT_FLOAT_EQ(after->graphic->position.x, 30.0f) << c.what;
        EXPECT_FLOAT_EQ(after->graphic->position.y, 40.0f) << c.what;
        EXPECT_NEAR(after->angle, 2.0f, 1e-6f) << c.what;
        EXPECT_EQ(after->scriptName, "guard") << c.what;
        EXPECT_EQ(after->GetInputId(), 3u) << c.what;
        EXPECT_EQ(after->spawnerId, spawner->elementId) << c.what;
        EXPECT_EQ(OnlySelectedElement(), after) << c.what << ": the selection follows";
    }
    EXPECT_FALSE(HasPreset(mutation)) << "the mutation no one uses went";
    EXPECT_TRUE(HasPreset(Foe())) << "a preset that is no mutation stays";

    // Own values survive a preset of the same type.
    CEnemy* text = editor->FindElementById(id);
    int32_t own = -1;
    // Looks for the first text property that has no flag set, which is one the element itself
    // keeps. Describing a property fills the shared descriptor read below, and an absent one marks
    // the end of the list.
    for (int32_t index = 0; index < kMaxPropertyIndex && own < 0; ++index) {
        const uint32_t described = text->DescribeProperty(index, 0, kPropertyTextSize);
        if (described == kPropertyAbsent)
            break;
        if (g_PropertyDescriptor.flag == 0 && IsTextProperty(g_PropertyDescriptor.kind))
            own = index;
    }
    ASSERT_GE(own, 0) << "a text has a text of its own";
    const char hello[kPropertyTextSize] = "hello";
    text->SetProperty(own, hello, kPropertyTextSize);
    editor->ApplyPresetToElement(text, others);
    CEnemy* kept = editor->FindElementById(id);
    // The descriptor is shared by all elements and still holds the last property described, so it
    // is filled again from the new object before it is read.
    kept->DescribeProperty(own, 0, kPropertyTextSize);
    EXPECT_EQ(g_PropertyDescriptor.GetText(), "hello");
    EXPECT_EQ(kept->presetId, uint32_t(others->id));

    // Without an element there is nothing to swap, and the answer is null as well.
    EXPECT_EQ(editor->ApplyPresetToElement(nullptr, Foe()), nullptr);
}

TEST_F(LeEntityTest, AStartsNameIsTakenWithoutAnyScriptObject) {
    CKeltoUnit* start = PlaceStart(0.0f, 0.0f);
    start->name = "runner";
    EXPECT_TRUE(editor->IsScriptNameTaken("runner"));
    // Names are compared as a whole: neither a beginning of the name nor a longer one counts as
    // taken.
    EXPECT_FALSE(editor->IsScriptNameTaken("runne"));
    EXPECT_FALSE(editor->IsScriptNameTaken("runner2"));
}

// Linking takes two stages: a command puts the tool into a waiting sub mode, then a click on the
// target links the whole selection. Success returns the tool to its normal mode.
TEST_F(LeEntityTest, InputAndSpawnerAssignmentLinkTheSelectionByAClick) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 300.0f, 0.0f);
    CEnemy* enemy = Place(Foe(), 0.0f, 0.0f);
    CEnemy* checkpoint = Place(DefaultPreset(kElementCheckpoint), 40.0f, 0.0f);
    CSensor* sensor = editor->CreateSensor(kSensorLogAnd, int32_t(editor->NextSensorId()), {0.0f, 200.0f, 0.0f});
    ASSERT_EQ(editor->AddSensor(sensor, 1), 1u);

    Select({enemy, checkpoint});
    Command(kCmdAssignInput, 0, 0);
    ASSERT_EQ(tool->subMode, kEntitySubModeInput);
    // The target is found at the cursor, so the cursor is put on the sensor before the call. Both
    // selected elements get the link, yet the history gains a single step.
    editor->cursorWorld = {0.0f, 200.0f, 0.0f};
    tool->AssignInput();
    EXPECT_EQ(enemy->GetInputId(), uint32_t(sensor->id));
    EXPECT_EQ(checkpoint->GetInputId(), uint32_t(sensor->id));
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(CountSteps(kUndoSetInput), 1u);
    // Assigning did not touch the selection, so the same two elements lose their input here.
    Command(kCmdRemoveInput);
    EXPECT_EQ(enemy->GetInputId(), 0u);
    EXPECT_EQ(CountSteps(kUndoRemoveInput), 1u);

    Command(kCmdAssignSpawner);
    ASSERT_EQ(tool->subMode, kEntitySubModeSpawner);
    editor->cursorWorld = spawner->graphic->position;
    tool->AssignSpawner();
    EXPECT_EQ(enemy->spawnerId, spawner->elementId);
    EXPECT_EQ(checkpoint->spawnerId, 0u) << "only hostile elements take a spawner";
    EXPECT_EQ(CountSteps(kUndoSetSpawner), 1u);
    Command(kCmdRemoveSpawner);
    EXPECT_EQ(enemy->spawnerId, 0u);
    EXPECT_EQ(CountSteps(kUndoRemoveSpawner), 1u);
}

// The order is shown by lines whose colour moves in even steps from the first spawn to the last.
TEST_F(LeEntityTest, TheSpawnOrderIsDrawnAsAColourWalk) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    for (float x : {40.0f, 80.0f, 120.0f}) {
        CEnemy* spawn = Place(Foe(), x, 0.0f);
        spawn->SetSpawnerId(spawner->elementId);
    }
    Select({spawner});
    Command(kCmdSpawnOrder);
    struct Case {
        float height;
        float width;
    };
    // 6.25 is 1000 divided by 160. The same ratio would give 0.625 and 15.625 for the other two
    // heights, but they read 2 and 10, so the width is held between those ends.
    const Case cases[] = {{-1000.0f, 6.25f}, {-100.0f, 2.0f}, {-2500.0f, 10.0f}};
    for (const Case& c : cases) {
        editor->cameraHeight = c.height;
        // The batch keeps its records until it is reset; without this the lines of the previous
        // height would be counted again.
        shapes.Reset();
        tool->UpdateSelection(1, 1, 0);
        std::vector<ShapeRecord> lines;
        for (int32_t i = 0; i < shapes.GetCount(); ++i)
            if (shapes.GetRecord(i).size == c.width)
                lines.push_back(shapes.GetRecord(i));
        ASSERT_EQ(lines.size(), 3u) << c.height;
        // With three spawns a step is 0.5667, so red would run 0.2, 0.7667, 1.3333. The last is
        // cut to 1 and the 0.3333 left over raises green from 0.3 to 0.6333.
        const float step = 1.7f / 3.0f;
        EXPECT_FLOAT_EQ(lines[0].colour1[0], 0.2f);
        EXPECT_FLOAT_EQ(lines[0].colour1[2], 0.8f);
        EXPECT_FLOAT_EQ(lines[1].colour1[0], 0.2f + step);
        EXPECT_FLOAT_EQ(lines[2].colour1[0], 1.0f) << "red stops at 1";
        EXPECT_NEAR(lines[2].colour1[1], 0.3f + (0.2f + 2.0f * step - 1.0f), 1e-5f) << "its excess goes to green";
    }
    Command(kCmdToggleSpawnArrows);
    shapes.Reset();
    tool->UpdateSelection(1, 1, 0);
    EXPECT_EQ(shapes.GetCount(), 0) << "arrows off";
}

// Play, stop and the per-frame check all end in a request to the sound manager, so the test reads
// the fields of that request and needs no sound.
TEST_F(LeEntityTest, TheMusicPreviewPlaysTheFirstTriggerAndStopsWithoutOne) {
    RecordingSoundGame sounds;
    // The manager below lives only inside the inner block, so the global pointer is noted here and
    // put back afterwards, or it would go on pointing to an object that is gone.
    CSoundManager* const before = g_SoundManager;
    {
        CSoundManager manager(sounds);
        // Song 0 keeps the test free of the song loaders; the request still
        // carries the trigger's transition and ticks.
        auto* first = dynamic_cast<CEnMusic*>(Place(DefaultPreset(kElementMusic), 0.0f, 0.0f));
        auto* second = dynamic_cast<CEnMusic*>(Place(DefaultPreset(kElementMusic), 50.0f, 0.0f));
        CEnemy* foe = Place(Foe(), 100.0f, 0.0f);
        ASSERT_TRUE(first && second && foe);
        first->song = second->song = 0;
        first->transition = kMusicCrossfade;
        first->ticks = 240;
        second->transition = kMusicHard;
        // An enemy comes first in the selection, so the tool has to look past it for the first
        // trigger.
        Select({foe, first, second});
        Command(kCmdPlayMusic);
        EXPECT_EQ(manager.music.transition, kMusicCrossfade) << "the first selected trigger's";
        EXPECT_EQ(manager.music.ticks, 240);
        EXPECT_EQ(manager.music.restart, 1u) << "starting at once";

        // A song number set by hand stands for music that is playing, so a stop can be seen as a
        // change to 0.
        manager.music.currentSong = 4;
        Command(kCmdStopMusic);
        EXPECT_EQ(manager.music.currentSong, 0);
        EXPECT_EQ(manager.music.transition, kMusicFadeOutHardIn);
        EXPECT_EQ(manager.music.ticks, 60);

        // A frame with a trigger selected lets the song play on; without one it stops.
        manager.music.currentSong = 4;
        tool->UpdateSelection(1, 1, 0);
        EXPECT_EQ(manager.music.currentSong, 4);
        // Losing the trigger fades the song out over 120 ticks with a crossfade, while the stop
        // command uses another transition and 60 ticks.
        Select({foe});
        tool->UpdateSelection(1, 1, 0);
        EXPECT_EQ(manager.music.currentSong, 0);
        EXPECT_EQ(manager.music.transition, kMusicCrossfade);
        EXPECT_EQ(manager.music.ticks, 120);
    }
    g_SoundManager = before;
}

// Records of a type without a class cannot become elements. The editor keeps them aside as they
// were read and writes them out again, so editing and saving does not lose them.
TEST_F(LeEntityTest, ElementsOfClassLessTypesSurviveTheToolAndSaveBack) {
    CloseEditor();
    // A preset and an element of a type the factory does not build.
    PresetRecord preset;
    preset.id = 3;
    std::snprintf(preset.name, sizeof preset.name, "Old Thing");
    // The factory builds nothing for this type, so the level opens without an element for it.
    preset.elementType = 2;
    ElementRecord thing;
    thing.elementId = 5;
    thing.presetId = 3;
    thing.position = {20.0f, 30.0f, 0.0f};
    thing.angle = 0.5f;
    std::snprintf(thing.text, sizeof thing.text, "relic");
    ByteWriter sections;
    WriteSectionStart(sections, kSectionPresets, 1);
    WritePresetRecord(sections, preset);
    WriteSectionStart(sections, kSectionElements, 1);
    WriteElementRecord(sections, thing, {}, nullptr);
    WriteSectionStart(sections, kSectionIdCounters);
    // The first counter is 5, the id the kept element has, so an element placed later gets a
    // higher one.
    WriteLevelIdCounters(sections, LevelIdCounters{5, 0, 0, 0, 0});
    const std::vector<uint8_t> bytes = LevelFileBytes(PlayableLevelHeader(), sections.TakeBytes());
    const std::string path = ModLevelFilePath("Loaded", "Relics");
    WriteTestFile(path, bytes);
    OpenEditor("Relics");
    ASSERT_EQ(editor->levelSnapshot->keptElements.size(), 1u);

    // Saved before anything is edited; this file is the measure for the last comparison.
    const std::string before = temp / "relics before.lvl";
    ASSERT_EQ(editor->SaveLevel(before.c_str(), 1), 1u);

    editor->categoryFilter = kEditorToolAll;
    // The box covers the place of the record at 20 and 30, so an element standing there would be
    // selected.
    tool->SelectByRectangle(1, {-1000.0f, -1000.0f, 0.0f}, {1000.0f, 1000.0f, 0.0f});
    EXPECT_EQ(tool->GetCount(), 0) << "no element stands for the kept record";
    tool->DeleteSelection();
    // A real element is placed and deleted as well, to show that the delete does not reach the
    // kept records.
    CEnemy* placed = Place(Foe(), 0.0f, 0.0f);
    Select({placed});
    tool->DeleteSelection();
    EXPECT_EQ(editor->levelSnapshot->keptElements.size(), 1u);
    const std::string after = temp / "relics after.lvl";
    ASSERT_EQ(editor->SaveLevel(after.c_str(), 1), 1u);
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(OsReadFile(before, first));
    ASSERT_TRUE(OsReadFile(after, second));
    // The placed and deleted enemy leaves its preset and the id counter behind.
    EXPECT_NE(std::search(second.begin(), second.end(), std::begin("relic"), std::end("relic") - 1), second.end())
        << "the kept record is saved";
    // Two traces of the placed enemy are left, its preset and the raised counter. With both taken
    // back the level should be written exactly as at first; foe is cleared because its preset is
    // gone.
    editor->RemovePreset(Foe());
    foe = nullptr;
    editor->elementIdCounter = 5;
    const std::string last = temp / "relics last.lvl";
    ASSERT_EQ(editor->SaveLevel(last.c_str(), 1), 1u);
    std::vector<uint8_t> third;
    ASSERT_TRUE(OsReadFile(last, third));
    EXPECT_EQ(third, first) << "byte for byte once the test's own preset is gone";
}

// One typed value goes to both selected spawners in one step. A value that does not suit the
// property is dropped for both and leaves no step.
TEST_F(LeEntityTest, APropertySetOnTheSelectionReachesEveryElementWithinItsRange) {
    CEnemy* first = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    CEnemy* second = Place(DefaultPreset(kElementSpawner), 50.0f, 0.0f);
    auto* a = dynamic_cast<CEnSpawner*>(first);
    auto* b = dynamic_cast<CEnSpawner*>(second);
    ASSERT_TRUE(a && b);
    Select({first, second});
    // Building the menu sets the property source that a later command is measured against.
    tool->PropertyMenu();
    ASSERT_EQ(tool->propertySource, static_cast<CPresetableElement*>(first)) << "both share one preset";
    constexpr int32_t kLoops = 5, kSilent = 6;
    struct Case {
        const char* what;
        int32_t index;
        const char* text;
        uint32_t word;
        int32_t loops;
        int32_t silent;
        uint32_t steps;
    };
    // The cases build on each other: after the first both have 3 loops, and the refused entries
    // must leave that 3 in place. Numbers are read from the row's text, the check box from a word
    // of the command.
    const Case cases[] = {
        {"a number in range", kLoops, "3", 0, 3, 0, 1},
        {"a number past the maximum", kLoops, "99999999", 0, 3, 0, 0},
        {"not a number", kLoops, "many", 0, 3, 0, 0},
        {"a check box from the command's word", kSilent, "", 1, 3, 1, 1},
        {"a check box value its list does not offer", kSilent, "", 2, 3, 1, 0},
        {"an index the spawner does not describe", 4000, "5", 0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        ForgetSteps();
        // Typed into the property's row of the panel.
        std::snprintf(editor->panel->PropertyText(c.index), kPropertyTextSize, "%s", c.text);
        Command(kCmdSetProperty, uint32_t(c.index), 1, c.word);
        EXPECT_EQ(a->loops, c.loops) << c.what;
        EXPECT_EQ(b->loops, c.loops) << c.what;
        EXPECT_EQ(a->silent, c.silent) << c.what;
        EXPECT_EQ(b->silent, c.silent) << c.what;
        EXPECT_EQ(CountSteps(kUndoSetParameter), c.steps) << c.what;
    }
    // The values now agree; a different one marks its property as mixed.
    tool->PropertyMenu();
    EXPECT_EQ(editor->panel->mixedMark, 0u) << "cleared once the menu is built";
    // The table is indexed by property and holds 1 where the selected elements differ.
    std::vector<uint32_t> table;
    EXPECT_EQ(ComputeMixedValues(first, tool->selectedElements, table), 0u);
    // The other spawner has 3 loops, so loops differ now while the check box still agrees.
    b->loops = 7;
    EXPECT_EQ(ComputeMixedValues(first, tool->selectedElements, table), 1u);
    ASSERT_GT(table.size(), size_t(kSilent));
    EXPECT_EQ(table[size_t(kLoops)], 1u);
    EXPECT_EQ(table[size_t(kSilent)], 0u);
}

// A value of the preset (an enemy's "Score") typed into the row of one
// selected enemy: an element's record keeps only its own values, so the
// enemy takes a mutation of its preset that holds the value; the preset and
// its other enemies keep theirs, and the saved level brings it back.
TEST_F(LeEntityTest, APresetValueSetOnTheSelectionIsKeptByAMutationThroughTheSave) {
    constexpr int32_t kScore = 1;
    // Describing a property fills a shared descriptor, so the value is copied out before another
    // call replaces it.
    auto score = [](CPresetableElement& element) {
        element.DescribeProperty(kScore, 0, kPropertyTextSize);
        return g_PropertyDescriptor.value;
    };
    CEnemy* chosen = Place(Foe(), 0.0f, 0.0f);
    CEnemy* other = Place(Foe(), 50.0f, 0.0f);
    ASSERT_TRUE(chosen && other);
    const float before = score(*other);
    Select({chosen});
    tool->PropertyMenu();
    std::snprintf(editor->panel->PropertyText(kScore), kPropertyTextSize, "%s", "45");
    // Ids outlast both the rebuilding of the element and the reload below; the pointers do not.
    const int32_t chosenId = int32_t(chosen->elementId), otherId = int32_t(other->elementId);
    Command(86, uint32_t(kScore), 1, 0);
    // A new preset makes the element anew.
    chosen = editor->FindElementById(uint32_t(chosenId));
    ASSERT_NE(chosen, nullptr);
    const CPreset* mutation = editor->FindPresetById(int32_t(chosen->presetId));
    ASSERT_NE(mutation, nullptr);
    ASSERT_NE(mutation, Foe()) << "the enemy took a preset of its own";
    EXPECT_STREQ(mutation->baseName, "Foe");
    EXPECT_EQ(score(*chosen), 45.0f);
    EXPECT_EQ(other->presetId, uint32_t(Foe()->id));
    EXPECT_EQ(score(*other), before);
    // The preset's own holder is checked too: a value written into the shared preset would show up
    // here even if the other enemy had not taken it yet.
    EXPECT_EQ(score(*Foe()->holder), before);
    EXPECT_EQ(CountSteps(kUndoSetParameter), 1u);

    const std::string path = ModLevelFilePath("Loaded", "Entities");
    ASSERT_EQ(editor->SaveLevel(path.c_str(), 1), 1u);
    CloseEditor();
    // The cached preset went with the closed editor, so it must not be used in the reopened one.
    foe = nullptr;
    OpenEditor("Entities");
    CEnemy* read = editor->FindElementById(uint32_t(chosenId));
    CEnemy* readOther = editor->FindElementById(uint32_t(otherId));
    ASSERT_TRUE(read && readOther);
    EXPECT_EQ(score(*read), 45.0f) << "the saved level keeps the typed value";
    EXPECT_EQ(score(*readOther), before);
}

// An empty row has two meanings. Where the selected texts differ it stands for no common value and
// is ignored; where they agree it means that the text was deleted.
TEST_F(LeEntityTest, AMixedTextRowLeftEmptyChangesNothing) {
    CEnemy* first = Place(DefaultPreset(kElementText), 0.0f, 0.0f);
    CEnemy* second = Place(DefaultPreset(kElementText), 50.0f, 0.0f);
    auto* a = dynamic_cast<CEnText*>(first);
    auto* b = dynamic_cast<CEnText*>(second);
    ASSERT_TRUE(a && b);
    constexpr int32_t kText = 1;
    a->SetProperty(kText, "North", kPropertyTextSize);
    b->SetProperty(kText, "South", kPropertyTextSize);
    Select({first, second});
    tool->PropertyMenu();
    ASSERT_NE(editor->panel->PropertyTextOf(kText), nullptr);
    EXPECT_STREQ(editor->panel->PropertyTextOf(kText), "") << "differing texts show an empty row";
    struct Case {
        const char* what;
        const char* typed;  // null: the row as the menu left it
        const char* first;
        const char* second;
        uint32_t steps;
    };
    // The third case gives both the same text, so the fourth starts from a shared one and the
    // empty row now counts as an entry.
    const Case cases[] = {
        {"a mixed row entered untouched", nullptr, "North", "South", 0},
        {"a mixed row entered empty again", "", "North", "South", 0},
        {"a mixed row given a text", "East", "East", "East", 1},
        {"a shared text emptied on purpose", "", "", "", 1},
    };
    for (const Case& c : cases) {
        ForgetSteps();
        // The menu is built again so that its row shows the texts as they are now; a case without
        // typed text then sends that row untouched.
        tool->PropertyMenu();
        if (c.typed)
            std::snprintf(editor->panel->PropertyText(kText), kPropertyTextSize, "%s", c.typed);
        // Set to 1 so that a command that changes nothing can be seen to leave it alone.
        const uint32_t saved = editor->saved = 1;
        Command(kCmdSetProperty, uint32_t(kText), 1, 0);
        EXPECT_STREQ(a->text, c.first) << c.what;
        EXPECT_STREQ(b->text, c.second) << c.what;
        EXPECT_EQ(CountSteps(kUndoSetParameter), c.steps) << c.what;
        if (c.steps == 0) {
            EXPECT_EQ(editor->saved, saved) << c.what << ": the level stays saved";
        }
    }
    // No row to read: the last entry's empty text is not set again.
    a->SetProperty(kText, "Same", kPropertyTextSize);
    b->SetProperty(kText, "Same", kPropertyTextSize);
    editor->panel->propertyTexts.clear();
    ForgetSteps();
    Command(kCmdSetProperty, uint32_t(kText), 1, 0);
    EXPECT_STREQ(a->text, "Same");
    EXPECT_STREQ(b->text, "Same");
    EXPECT_TRUE(PushedSteps().empty());
}

// The title is made of a name and a count: the preset's name, for a mutation its base's name with
// a star, or Mixed for several types.
TEST_F(LeEntityTest, ThePropertyPanelTitleNamesTheSelection) {
    ASSERT_NE(editor->panel, nullptr);
    CPreset* mutation = MakePreset(kElementEnemy, "Gone M1", "Gone");
    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(Foe(), 50.0f, 0.0f);
    CEnemy* c = Place(mutation, 100.0f, 0.0f);
    CEnemy* d = Place(DefaultPreset(kElementCheckpoint), 150.0f, 0.0f);
    CKeltoUnit* start = PlaceStart(200.0f, 0.0f);
    const auto title = [this]() { return std::string(editor->panel->Panel(kSlotPropertyPanel)->desc.header); };
    struct Case {
        const char* what;
        std::vector<CEnemy*> elements;
        bool withStart;
        const char* title;
    };
    const Case cases[] = {
        {"nothing", {}, false, "Nothing Selected"},
        {"one preset", {a, b}, false, "Foe (2)"},
        {"a mutation: its base's name", {c}, false, "Gone* (1)"},
        {"two types", {a, d}, false, "Mixed (2)"},
        {"starts only", {}, true, "Player Spawn (1)"},
    };
    for (const Case& k : cases) {
        tool->ClearSelection();
        for (CEnemy* element : k.elements)
            tool->selectedElements.Add(element);
        if (k.withStart)
            tool->selectedSpawns.Add(start);
        // Raised by hand, so the 0 below shows that building the menu answers the request.
        tool->refresh = 1;
        tool->PropertyMenu();
        EXPECT_EQ(title(), k.title) << k.what;
        EXPECT_EQ(tool->refresh, 0u) << k.what;
    }
}

TEST_F(LeEntityTest, CommandsApplyAPresetSetATeamAndFocusAnObject) {
    CEnemy* element = Place(DefaultPreset(kElementCheckpoint), 10.0f, 20.0f);
    const uint32_t id = element->elementId;
    Select({element});
    // The command names a preset by its place in the editor's list, not by its id, so that place
    // is looked up first.
    int32_t levelEnd = -1;
    for (int32_t i = 0; i < editor->presets.GetCount(); ++i)
        if (editor->presets.Get<CPreset>(i)->elementType == kElementLevelEnd)
            levelEnd = i;
    ASSERT_GE(levelEnd, 0);
    Command(kCmdApplyPreset, uint32_t(levelEnd), 0);
    // The type changed, so the element is a new object under its old id.
    CEnemy* swapped = editor->FindElementById(id);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(swapped->elementType, kElementLevelEnd);
    EXPECT_EQ(OnlySelectedElement(), swapped);
    EXPECT_EQ(CountSteps(kUndoChangePreset), 1u);

    CKeltoUnit* start = PlaceStart(300.0f, 400.0f);
    tool->ClearSelection();
    tool->selectedSpawns.Add(start);
    Command(kCmdSetSpawnTeam, 3);
    EXPECT_EQ(start->colorIndex, 3);
    EXPECT_EQ(CountSteps(kUndoSetTeam), 1u);
    // Refused without a trace: the colour stays 3, and the step count stays at the 1 from the
    // accepted command.
    Command(kCmdSetSpawnTeam, 9);
    EXPECT_EQ(start->colorIndex, 3) << "no team 9 on the list";
    EXPECT_EQ(CountSteps(kUndoSetTeam), 1u);

    // An element is named by its id and a start by its slot. Either command replaces the selection
    // and moves the camera target to the object.
    Command(kCmdGoToElement, id);
    EXPECT_EQ(OnlySelectedElement(), swapped);
    EXPECT_FLOAT_EQ(editor->cameraTarget.x, 10.0f);
    EXPECT_FLOAT_EQ(editor->cameraTarget.y, 20.0f);
    Command(kCmdGoToPlayerSpawn, uint32_t(start->slot));
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1);
    EXPECT_EQ(tool->selectedElements.GetCount(), 0);
    EXPECT_FLOAT_EQ(editor->cameraTarget.x, 300.0f);

    Command(kCmdTestSettings);
    // While the test settings are open the tool is locked, so what is selected cannot be edited
    // until they are left.
    EXPECT_EQ(tool->subMode, kEntitySubModeLocked);
    EXPECT_EQ(tool->IsSelectionEditable(), 0u);
    Command(kCmdLeaveTestSettings);
    EXPECT_EQ(tool->subMode, kToolSubModeNormal);
    EXPECT_EQ(tool->IsSelectionEditable(), 1u);
}

// The selection is remembered as ids, one entry per object, because the pointers would not survive
// a reload.
TEST_F(LeEntityTest, SavedSelectionIdsComeBackAfterTheObjectsWereMadeAnew) {
    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(Foe(), 50.0f, 0.0f);
    CKeltoUnit* start = PlaceStart(100.0f, 0.0f);
    const uint32_t idB = b->elementId;
    Select({b});
    tool->selectedSpawns.Add(start);
    tool->SaveSelectionIds();
    ASSERT_EQ(tool->savedIds.GetCount(), 2);
    tool->ClearSelection();
    // The element is deleted and made again with its id, as a reload does.
    Select({b});
    tool->DeleteSelection();
    // Another object under the same id, so restoring must find this one and not the address that
    // was selected before.
    CEnemy* again = CreateElement(kElementEnemy, idB, {50.0f, 0.0f, 0.0f}, nullptr, std::string(), 0, 0);
    ASSERT_EQ(editor->AddElement(again, 1), 1u);
    tool->RestoreSelectionIds();
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{again}));
    ASSERT_EQ(tool->selectedSpawns.GetCount(), 1);
    EXPECT_EQ(tool->SelectedSpawn(0), start);
    // The restored objects may be new ones, so the property menu has to be built again.
    EXPECT_EQ(tool->refresh, 1u);
    (void)a;
}

TEST_F(LeEntityTest, FindingObjectsNearAPointCountsByMode) {
    editor->categoryFilter = kEditorToolEntity;  // the query ignores the filters
    CEnemy* a = Place(Foe(), 0.0f, 0.0f);
    CEnemy* b = Place(DefaultPreset(kElementCheckpoint), 0.0f, 0.0f);
    PlaceStart(0.0f, 0.0f);
    Place(Foe(), 900.0f, 0.0f);
    const Vec3 at{0.0f, 0.0f, 0.0f};
    // The returned pointer is really a number: it holds how many objects were found, hence the
    // cast.
    const auto near = [this, &at](uint32_t mode) { return reinterpret_cast<intptr_t>(tool->FindObjectNear(at, mode)); };
    Select({a});
    // The two elements and the start at the origin count; the enemy at 900 is too far away.
    EXPECT_EQ(near(0), 3);
    EXPECT_EQ(near(2), 2) << "unselected only";
    EXPECT_EQ(near(3), 1) << "selected only";
    // Mode 1 counts what follows the selected object in the order starts, then elements. After the
    // enemy that is the checkpoint alone, as the start comes before it.
    EXPECT_EQ(near(1), 1) << "the checkpoint comes after the selected enemy";
    Select({b});
    EXPECT_EQ(near(1), 0) << "nothing after the last selected object";
    EXPECT_EQ(reinterpret_cast<intptr_t>(tool->FindObjectNear({500.0f, 500.0f, 0.0f}, 1)), 0);
}

TEST_F(LeEntityTest, DuplicatesStayWithinTheWorldAndTheLimits) {
    CEnemy* edge = Place(Foe(), 5110.0f, 0.0f);
    Select({edge});
    // From 5110 there are 10 left to the edge at 5120, and the step shrinks to that. At the edge
    // itself it is 0.
    EXPECT_FLOAT_EQ(tool->GetToolGridStep(), 10.0f) << "the step ends at the world's edge";
    edge->graphic->position.x = 5120.0f;
    EXPECT_FLOAT_EQ(tool->GetToolGridStep(), 0.0f);
    FillLevel();
    Select({edge});
    EXPECT_EQ(tool->HasRoomToDuplicate(), 0u);
    // The level is still full, but with nothing selected no room is needed.
    tool->ClearSelection();
    EXPECT_EQ(tool->HasRoomToDuplicate(), 1u);
}

// The view hides enemies by their spawner. Switched on with a spawner selected it shows that
// spawner's members; elements that are no enemies stay visible throughout.
TEST_F(LeEntityTest, TheSpawnerViewShowsTheSelectedSpawnersMembers) {
    CEnemy* spawner = Place(DefaultPreset(kElementSpawner), 0.0f, 0.0f);
    CEnemy* member = Place(Foe(), 40.0f, 0.0f);
    CEnemy* loose = Place(Foe(), 80.0f, 0.0f);
    CEnemy* checkpoint = Place(DefaultPreset(kElementCheckpoint), 120.0f, 0.0f);
    member->SetSpawnerId(spawner->elementId);
    // The loose enemy is selected as well, to see it hidden and dropped from the selection.
    Select({spawner, loose});
    tool->ToggleSpawnerView();
    EXPECT_EQ(editor->enemyFilter, 1u);
    EXPECT_EQ(member->IsVisible(0), 1u);
    EXPECT_EQ(loose->IsVisible(0), 0u);
    EXPECT_EQ(checkpoint->IsVisible(0), 1u) << "furniture is not filtered";
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{spawner})) << "hidden elements leave the selection";
    tool->SetSpawnerView(1);
    EXPECT_EQ(member->IsVisible(0), 0u) << "mode 1: only enemies without a spawner";
    EXPECT_EQ(loose->IsVisible(0), 1u);
    // A filter is on, so the toggle switches it off whatever its mode, and the remembered spawners
    // are cleared with it.
    tool->ToggleSpawnerView();
    EXPECT_EQ(editor->enemyFilter, 0u);
    EXPECT_EQ(member->IsVisible(0), 1u);
    EXPECT_EQ(tool->spawnerFilter.GetCount(), 0);
}

TEST_F(LeEntityTest, ItsUpdatePlacesOnAPressAndMovesTheSelectionAsOneStep) {
    editor->categoryFilter = kEditorToolAll;
    // Plays one frame of input. The press point is set on the press alone and keeps its value
    // while the pointer is held, as the origin of the gesture.
    const auto frame = [this](uint32_t mouse, Vec3 at) {
        if (mouse == kPointerLeftPressed)
            editor->pressPoint = at;
        editor->mouseState = mouse;
        editor->cursorWorld = at;
        return tool->UpdateSelection(0, 1, 1);
    };
    editor->placementPreset = Foe();
    ASSERT_EQ(tool->ToggleCreateMode(), kToolSubModeCreate);
    frame(kPointerIdle, {100.0f, 50.0f, 0.0f});
    frame(kPointerLeftPressed, {100.0f, 50.0f, 0.0f});
    frame(kPointerLeftHeld, {100.0f, 50.0f, 0.0f});
    frame(kPointerIdle, {100.0f, 50.0f, 0.0f});
    // Press, hold and release are three frames but make one object: creation hangs on the press.
    ASSERT_EQ(editor->elements.GetCount(), 1);
    CEnemy* placed = editor->elements.Get<CEnemy>(0);
    EXPECT_EQ(SelectedElements(), (std::vector<CEnemy*>{placed})) << "a new object joins the selection";
    EXPECT_EQ(CountSteps(kUndoCreate), 1u);
    EXPECT_EQ(tool->ToggleCreateMode(), kToolSubModeNormal);
    EXPECT_EQ(tool->GetCount(), 1) << "leaving create mode keeps the selection";

    tool->ToggleTransformMode();
    ASSERT_EQ(tool->subMode, kToolSubModeTransform);
    ForgetSteps();
    frame(kPointerIdle, {100.0f, 50.0f, 0.0f});
    frame(kPointerLeftPressed, {100.0f, 50.0f, 0.0f});
    // The drag goes from 100, 50 by way of 130, 50 to 160, 70. The object follows in parts, and
    // the whole way becomes a single step in the history.
    frame(kPointerLeftHeld, {130.0f, 50.0f, 0.0f});
    frame(kPointerLeftDrag, {160.0f, 70.0f, 0.0f});
    frame(kPointerIdle, {160.0f, 70.0f, 0.0f});
    EXPECT_FLOAT_EQ(placed->graphic->position.x, 160.0f);
    EXPECT_FLOAT_EQ(placed->graphic->position.y, 70.0f);
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoMove}));
    // A blocked frame moves nothing, and the next one does not make up for it.
    frame(kPointerLeftPressed, {160.0f, 70.0f, 0.0f});
    editor->cursorWorld = {400.0f, 70.0f, 0.0f};
    // A first argument of 1 marks the frame as blocked. The pointer travels 240 to the right
    // meanwhile, and that way must be lost and not be added by the next free frame.
    tool->UpdateSelection(1, 1, 1);
    frame(kPointerLeftHeld, {400.0f, 70.0f, 0.0f});
    frame(kPointerIdle, {400.0f, 70.0f, 0.0f});
    EXPECT_FLOAT_EQ(placed->graphic->position.x, 160.0f);
}

// Starts and elements keep their positions in different objects, so one of each kind of holder
// takes part, and an enemy adds an angle of its own.
TEST_F(LeEntityTest, TheSharedGesturesMoveTurnAndScalePlacedObjects) {
    editor->categoryFilter = kEditorToolAll;
    CKeltoUnit* start = PlaceStart(0.0f, 0.0f);
    CEnemy* checkpoint = Place(DefaultPreset(kElementCheckpoint), 100.0f, 0.0f);
    CEnemy* enemy = Place(Foe(), 100.0f, 100.0f);
    ASSERT_TRUE(start && checkpoint && enemy);
    tool->SelectByRectangle(1, {-50.0f, -50.0f, 0.0f}, {150.0f, 150.0f, 0.0f});
    ASSERT_EQ(tool->GetCount(), 3);
    // An update without input works out the box and the centre of the new selection, which the
    // gestures below start from.
    tool->UpdateSelection(1, 1, 0);
    tool->ToggleTransformMode();
    Vec3 last;
    // Feeds the pointer handler directly, so the keys can be given for each frame. The last
    // position is carried along as the previous one, because a gesture works with the way between
    // two frames.
    const auto frame = [&](uint32_t mouse, Vec3 at, uint32_t shift, uint32_t alt, uint32_t control) {
        if (mouse == kPointerLeftPressed)
            editor->pressPoint = at;
        editor->mouseState = mouse;
        ToolInput input;
        input.previous = last;
        input.pointer = at;
        input.shift = shift;
        input.alt = alt;
        input.control = control;
        last = at;
        tool->HandlePointer(0, 1, input);
    };
    const auto expectAt = [](const Vec3& p, float x, float y, const char* what) {
        EXPECT_NEAR(p.x, x, 1e-3f) << what;
        EXPECT_NEAR(p.y, y, 1e-3f) << what;
    };

    // A move by (20, -10).
    ForgetSteps();
    // Set to the press point, so the first frame does not see a jump.
    last = {50.0f, 50.0f, 0.0f};
    frame(kPointerLeftPressed, {50.0f, 50.0f, 0.0f}, 0, 0, 0);
    frame(kPointerLeftHeld, {70.0f, 40.0f, 0.0f}, 0, 0, 0);
    frame(kPointerIdle, {70.0f, 40.0f, 0.0f}, 0, 0, 0);
    expectAt(start->body->position, 20.0f, -10.0f, "start moved");
    expectAt(checkpoint->graphic->position, 120.0f, -10.0f, "checkpoint moved");
    expectAt(enemy->graphic->position, 120.0f, 90.0f, "enemy moved");
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoMove}));

    // A turn with Alt armed and Ctrl held: one pi/8 step about the centre,
    // the enemy's own angle onto the next grid line.
    ForgetSteps();
    editor->modifierMode = kModifierAlt;
    enemy->SetRotation(0.1f);
    tool->UpdateSelection(1, 1, 0);
    // The centre is the mean of the three positions after the move, 86.667 and 23.333.
    const Vec3 centre{(20.0f + 120.0f + 120.0f) / 3.0f, (-10.0f - 10.0f + 90.0f) / 3.0f, 0.0f};
    last = {0.0f, 0.0f, 0.0f};
    frame(kPointerLeftPressed, {0.0f, 0.0f, 0.0f}, 0, 1, 1);
    // With Ctrl held, the 45 to the right amount to one grid step.
    frame(kPointerLeftHeld, {45.0f, 0.0f, 0.0f}, 0, 1, 1);
    frame(kPointerIdle, {45.0f, 0.0f, 0.0f}, 0, 1, 1);
    const auto turned = [&](float x, float y) {
        // The usual turn about a point: take the offset from the centre, rotate it by one step and
        // add the centre again.
        const float c = std::cos(kPi8), s = std::sin(kPi8);
        const float dx = x - centre.x, dy = y - centre.y;
        return Vec3{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, 0.0f};
    };
    const Vec3 startTurned = turned(20.0f, -10.0f);
    expectAt(start->body->position, startTurned.x, startTurned.y, "start turned about the centre");
    const Vec3 enemyTurned = turned(120.0f, 90.0f);
    expectAt(enemy->graphic->position, enemyTurned.x, enemyTurned.y, "enemy turned about the centre");
    // Positions turn by the full step, but the enemy's angle snaps: from 0.1 it stops at 0.3927
    // and does not go on to 0.4927.
    EXPECT_NEAR(enemy->angle, kPi8, 1e-4f) << "from 0.1 the snapped turn reaches the next line";
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoRotate}));

    // Shift armed: the right-middle handle dragged 30 to the right widens the box.
    ForgetSteps();
    editor->modifierMode = kModifierShift;
    // The objects have turned, so box and handles are worked out again before they are read.
    tool->UpdateSelection(1, 1, 0);
    const float left = tool->boxCorners[0].x, right = tool->boxCorners[1].x;
    // Handle 3 sits in the middle of the right side; pressing exactly on it grabs it.
    const Vec3 handle = tool->handlePositions[3];
    const Vec3 before[3] = {start->body->position, checkpoint->graphic->position, enemy->graphic->position};
    last = handle;
    frame(kPointerLeftPressed, handle, 1, 0, 0);
    ASSERT_EQ(tool->grabbedHandle, 3);
    frame(kPointerLeftHeld, {handle.x + 30.0f, handle.y, 0.0f}, 1, 0, 0);
    frame(kPointerIdle, {handle.x + 30.0f, handle.y, 0.0f}, 1, 0, 0);
    // The left side stays put and the width grows by 30. In a box 100 wide that is a scale of 1.3,
    // and an object 50 from the left side would end up 65 from it.
    const float scale = (right - left + 30.0f) / (right - left);
    const Vec3 after[3] = {start->body->position, checkpoint->graphic->position, enemy->graphic->position};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(after[i].x, left + (before[i].x - left) * scale, 1e-3f) << "object " << i;
        // A handle in the middle of a side stretches one axis, so the heights stay as they were.
        EXPECT_NEAR(after[i].y, before[i].y, 1e-4f) << "object " << i;
    }
    EXPECT_EQ(PushedSteps(), (std::vector<uint32_t>{kUndoScale}));
}

