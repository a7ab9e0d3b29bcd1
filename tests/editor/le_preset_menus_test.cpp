/*
 * Exercises the level editor's preset menus on a live editor and GUI. The fixture's helpers put
 * presets and elements into the level, send numbered commands to HandleEditorCommand, and the
 * tests then read menu rows, element preset ids and the saved flag. A preset becomes a real
 * mutation in two steps: its baseName names another preset, and ChangeANumber makes one of its
 * values differ from that base. Property values come back through the global g_PropertyDescriptor,
 * so a value must be copied out before the next DescribeProperty call. In the mutation tests
 * command 19 opens a preset's commands in openPresets[1], and 20 (revert), 21 (create) or 22
 * (overwrite) follows it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_gui_props.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "tests/editor/editor_panel_fixture.h"
#include "tests/game/level_fixture.h"

namespace {

// The first number property of a preset with a range: its index, moved to
// another value of its range.
int32_t ChangeANumber(CPreset& preset) {
    // A preset without a holder has no properties to change. The caller gets the same -1 as when
    // no property qualifies, so tests that need a real change check for an index of at least 0.
    if (!preset.holder)
        return -1;
    // Indices are tried from 0 upward. An absent property ends the search, while one that exists
    // but does not apply is just passed over.
    for (int32_t i = 0; i < kMaxPropertyIndex; ++i) {
        const uint32_t answer = preset.holder->DescribeProperty(i, 1, kPropertyTextSize);
        if (answer == kPropertyAbsent)
            break;
        // Taken as a copy because the descriptor is a global that other describe calls refill.
        const PropertyDescriptor d = g_PropertyDescriptor;
        // The range must be strictly open: with equal minimum and maximum there would be no second
        // value to move to, and the preset would stay equal to its base.
        if (answer == kPropertyApplies && d.flag == 1 && d.kind == kPropertyNumber && d.maximum > d.minimum) {
            // A value at the maximum goes to the minimum, and one below it goes to the maximum. In
            // a range of 0 to 10, 10 becomes 0 and 4 becomes 10, so the result differs from the
            // old value either way.
            float changed = d.value == d.maximum ? d.minimum : d.maximum;
            // The write is bracketed by BeginChange and EndChange, and SetProperty receives the
            // address of a float with its size in bytes, so the local has to keep that type.
            preset.holder->BeginChange(0);
            preset.holder->SetProperty(i, &changed, int32_t(sizeof changed));
            preset.holder->EndChange();
            return i;
        }
    }
    return -1;
}

// The editor, gui and panel used here come from the base fixture. What Preset and Element create
// is handed to the level, and the tests do not delete it themselves.
class LePresetMenusTest : public EditorListPanelTest {
protected:
    // Setting a base name does not yet make the preset differ from its base; a test that needs a
    // real mutation calls ChangeANumber on the result as well.
    CPreset* Preset(uint32_t type, const char* name, const char* base = "") {
        CPreset* preset = new CPreset(editor->NewPresetId(), type, name, 0);
        std::snprintf(preset->baseName, sizeof preset->baseName, "%s", base);
        EXPECT_EQ(editor->AddPreset(preset, 1), 1u);
        return preset;
    }
    // The element takes its type and values from the preset and then records the preset's id. Both
    // are needed: the values come from ApplyPreset, while the tests tell which preset an element
    // uses by presetId.
    CEnemy* Element(const CPreset& preset, float x) {
        CEnemy* made = CreateElement(preset.elementType, editor->NextElementId(), {x, 0.0f, 0.0f}, nullptr, "", 1, 0);
        EXPECT_NE(made, nullptr);
        made->ApplyPreset(const_cast<CPreset*>(&preset));
        made->presetId = uint32_t(preset.id);
        EXPECT_EQ(editor->AddElement(made, 1), 1u);
        return made;
    }
    // Words left out are sent as 0. Going through HandleEditorCommand means the tests cover the
    // dispatch of a code as well as its effect.
    void Run(uint32_t code, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0) {
        EditorCommand command;
        command.code = code;
        command.word1 = w1;
        command.word2 = w2;
        command.word3 = w3;
        editor->HandleEditorCommand(command);
    }
    // The texts keep the order of the rows, so comparing the result with a vector checks order and
    // count too.
    std::vector<std::string> Texts(const CMenuPanel& list) const {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < list.items->GetCount(); ++i)
            texts.push_back(list.items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // Looks the row up afresh on each call, so checks made after a rebuild read the new page.
    // Index 0 is revert, 1 create, 2 overwrite and 3 back.
    const CMenuItem& MutationPageItem(int32_t i) const {
        return *gui->pages[kLePageMutationCommands]->panels->Get<CMenuPanel>(0)->items->Get<CMenuItem>(i);
    }
    // Refills the shared panel, which deletes the rows already in it: a row pointer taken from the
    // panel before this call must not be used after it. The level list's collapsed flags are
    // passed in, so a preset in a closed group counts as not listed.
    bool Listed(const char* name) {
        panel->DeleteItems();
        gui->FillPresetList(panel, 0, 25, 1, gui->levelListCollapsed);
        for (const std::string& text : Texts(*panel))
            if (text == name)
                return true;
        return false;
    }
};

// Follows one copy through its states: equal to its base, different from it, left without a base,
// and finally turned into a preset of its own.
TEST_F(LePresetMenusTest, AMutationCountsAsItsBaseUntilAValueDiffers) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    CPreset* copy = base->Clone(kPresetMutation, 0);
    ASSERT_NE(copy, nullptr);
    std::snprintf(copy->baseName, sizeof copy->baseName, "%s", "Grunt");
    ASSERT_EQ(editor->AddPreset(copy, 1), 1u);
    const std::string copyName = copy->name;

    EXPECT_EQ(SelectPresetText(nullptr), "Select Preset");
    EXPECT_EQ(SelectPresetText(base), "Preset: Grunt");
    EXPECT_EQ(SelectPresetText(copy), "Preset: Grunt") << "names its base and equals it";
    EXPECT_TRUE(Listed(copyName.c_str())) << "no mutation: listed under its own name";
    // While the copy equals its base there is no difference to revert or to write back, so the row
    // is there but disabled.
    EXPECT_EQ(gui->AddMutationCommandsItem(panel, copy)->desc.disabled, 1u);

    ASSERT_GE(ChangeANumber(*copy), 0);
    // The text shows the base's name and not the copy's; the star is what tells that the values
    // differ.
    EXPECT_EQ(SelectPresetText(copy), "Preset: Grunt*");
    EXPECT_FALSE(Listed(copyName.c_str())) << "a real mutation leaves the lists";
    // Listed has emptied the panel since the row was last added, so a new one is made here.
    const CMenuItem* commands = gui->AddMutationCommandsItem(panel, copy);
    EXPECT_EQ(commands->desc.disabled, 0u);
    EXPECT_EQ(commands->desc.event.actionCode, kElemMutationCommands);
    EXPECT_EQ(commands->desc.event.parameter, uint32_t(copy->id));
    EXPECT_EQ(commands->desc.targetPage, 7u);

    // Page 7: revert and overwrite while the base is there, and not once it is gone.
    Run(19, uint32_t(copy->id));
    EXPECT_EQ(editor->openPresets[1], copy);
    EXPECT_EQ(Texts(*gui->pages[kLePageMutationCommands]->panels->Get<CMenuPanel>(0)),
              (std::vector<std::string>{"Revert Mutation", "Create Preset", "Overwrite Original", "Back"}));
    EXPECT_EQ(MutationPageItem(0).desc.disabled, 0u);
    EXPECT_EQ(MutationPageItem(2).desc.disabled, 0u);
    editor->RemovePreset(base);
    // The page is rebuilt by hand so that its rows reflect the missing base. Revert and overwrite
    // both need a base to work with, while creating a preset does not.
    gui->BuildMutationCommands(copy);
    EXPECT_EQ(MutationPageItem(0).desc.disabled, 1u);
    EXPECT_EQ(MutationPageItem(1).desc.disabled, 0u);
    EXPECT_EQ(MutationPageItem(2).desc.disabled, 1u);
    Run(20);
    EXPECT_NE(editor->FindPresetById(copy->id), nullptr) << "a revert without base changes nothing";

    // "Create Preset" still works: a name of its own from its base's, no base.
    editor->saved = 1;
    // The page is opened again so that command 21 has its preset whatever the failed revert left
    // behind. The saved flag was set just before, so finding it at 0 below shows that this step
    // marked the level as changed.
    Run(19, uint32_t(copy->id));
    Run(21);
    // The name is free because the base has been removed, so the copy can take it without any
    // suffix.
    EXPECT_STREQ(copy->name, "Grunt");
    EXPECT_STREQ(copy->baseName, "");
    // The changed value is still there, but without a base name the preset no longer counts as a
    // mutation.
    EXPECT_EQ(copy->IsMutation(), 0u);
    EXPECT_EQ(editor->placementPreset, copy);
    EXPECT_EQ(editor->openPresets[1], nullptr);
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_TRUE(Listed("Grunt"));
}

// The row is disabled for either of two reasons, no matching preset or the caller's own flag, and
// each is tried alone.
TEST_F(LePresetMenusTest, SelectPresetIsDisabledWithoutPresetsToOffer) {
    // Only presets of the row's category count: a fresh level has no enemy presets.
    const int32_t enemies = GetElementCategory(kElementEnemy);
    const CMenuItem* row = gui->AddSelectPresetItem(panel, 5, nullptr, 1, enemies, kElementEnemy);
    EXPECT_STREQ(row->desc.text, "Select Preset");
    EXPECT_EQ(row->desc.event.actionCode, kElemPresetChoice);
    EXPECT_EQ(row->desc.event.parameter, 5u);
    // No current preset is sent as -1, which the unsigned word stores as its largest value.
    EXPECT_EQ(row->desc.event.words[0], uint32_t(-1));
    EXPECT_EQ(row->desc.disabled, 1u);
    CPreset* grunt = Preset(kElementEnemy, "Grunt");
    row = gui->AddSelectPresetItem(panel, 5, grunt, 1, enemies, kElementEnemy);
    EXPECT_EQ(row->desc.disabled, 0u);
    EXPECT_EQ(row->desc.event.words[0], uint32_t(grunt->id));
    EXPECT_EQ(gui->AddSelectPresetItem(panel, 5, grunt, 0, enemies, kElementEnemy)->desc.disabled, 1u)
        << "the caller disables it";
}

// The expected rows group by category and keep list order inside one. Plain list order would give
// A, B, C, D, F; grouped it becomes B and D, which share a category, then F, A and C.
TEST_F(LePresetMenusTest, PresetChoicesComeCategoryByCategory) {
    // Names interleave the categories, so list order alone would mix them.
    Preset(kElementText, "A Text");
    Preset(kElementEnemy, "B Enemy");
    Preset(kElementFogGenerator, "C Fog");
    Preset(kElementBall, "D Ball");
    Preset(kElementEnemy, "E Mutant", "B Enemy");
    // The change has to succeed, or E Mutant would equal B Enemy and be listed like an ordinary
    // preset. As a real mutation it is missing from the rows of every case.
    ASSERT_GT(ChangeANumber(*editor->FindPresetByName("E Mutant")), -1);
    CPreset* wall = Preset(kElementWall, "F Wall");
    struct Case {
        const char* what;
        int32_t category;
        uint32_t type;
        std::vector<std::string> rows;
    } cases[] = {
        {"any category, any type", 7, kPropsMixedTypes, {"B Enemy", "D Ball", "F Wall", "A Text", "C Fog"}},
        {"below 0 is any category too", -1, kPropsMixedTypes, {"B Enemy", "D Ball", "F Wall", "A Text", "C Fog"}},
        {"one category", GetElementCategory(kElementEnemy), kPropsMixedTypes, {"B Enemy", "D Ball"}},
        {"one type", GetElementCategory(kElementEnemy), kElementEnemy, {"B Enemy"}},
        {"the current preset's type", 4, kElementFogGenerator, {"C Fog"}},
        {"by type lists the type's own category", 4, kElementBall, {"D Ball"}},
        {"a category with none", GetElementCategory(kElementSpawner), kPropsMixedTypes, {"No presets available."}},
    };
    // The order of the two calls matters: BuildChoicePage is not given the category or type, so it
    // relies on what adding the select row left behind.
    for (const Case& c : cases) {
        gui->AddSelectPresetItem(panel, 5, wall, 1, c.category, c.type);
        gui->BuildChoicePage(131, 5, wall->id);
        const CMenuPanel& list = *gui->pages[kLePageChoice]->panels->Get<CMenuPanel>(0);
        EXPECT_EQ(Texts(list), c.rows) << c.what;
        for (int32_t i = 0; i < list.items->GetCount(); ++i) {
            const CMenuItem& row = *list.items->Get<CMenuItem>(i);
            // A row without the pick action carries no preset index. That covers the notice shown
            // when a category has nothing to offer.
            if (row.desc.event.actionCode != 26)
                continue;
            // Each row carries its own index in the level list, whatever its place on the page.
            const int32_t index = int32_t(row.desc.event.parameter);
            // Checked first because the next line uses the index to read the level's list.
            ASSERT_LT(index, editor->presets.GetCount()) << c.what;
            EXPECT_STREQ(editor->presets.Get<CPreset>(index)->name, row.desc.text) << c.what;
            // The wall is passed as the current preset, so its row alone is marked. In the cases
            // that leave it out, no row may be selected.
            EXPECT_EQ(row.desc.selected, std::strcmp(row.desc.text, "F Wall") == 0 ? 1u : 0u) << c.what;
        }
    }
}

// The camera to return to has to be the one from before the first preview, however often the
// editor is opened before it is left.
TEST_F(LePresetMenusTest, OpeningThePresetEditorAgainKeepsTheCameraThePreviewReturnsTo) {
    CPreset* grunt = Preset(kElementEnemy, "Grunt");
    // The camera is moved to recognisable coordinates, so that falling back to a default position
    // would not pass the checks below.
    editor->cameraTarget.x = 300.0f;
    editor->cameraTarget.y = -200.0f;
    const float height = editor->cameraTargetHeight;
    // Twice without leaving: the second preview replaces the element the first made.
    for (int32_t i = 0; i < 2; ++i) {
        Run(9, 2, uint32_t(grunt->id));
        ASSERT_EQ(editor->previewActive, 1u);
        ASSERT_NE(editor->previewElement, nullptr);
        EXPECT_EQ(editor->previewElementFromLevel, 0u) << "the level has no element of it";
    }
    // Left once after two openings. Had the second opening stored the camera again, this would
    // bring back the preview's view and not 300, -200.
    editor->LeavePresetPreview();
    EXPECT_EQ(editor->cameraTarget.x, 300.0f);
    EXPECT_EQ(editor->cameraTarget.y, -200.0f);
    EXPECT_EQ(editor->cameraTargetHeight, height);
}

TEST_F(LePresetMenusTest, MutatePresetIsOfferedBelowTheLimitOnly) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    const CMenuItem* mutate = gui->AddMutatePresetItem(panel, base);
    EXPECT_STREQ(mutate->desc.text, "Mutate Preset");
    EXPECT_EQ(mutate->desc.event.actionCode, kElemEditPreset);
    EXPECT_EQ(mutate->desc.event.parameter, 2u);
    EXPECT_EQ(mutate->desc.event.words[0], uint32_t(base->id));
    EXPECT_EQ(mutate->desc.targetPage, 4u);
    EXPECT_EQ(mutate->desc.hotKey, 50u);
    EXPECT_EQ(mutate->desc.disabled, 0u);
    // Without a preset there is nothing to copy, so the row is disabled even though the level has
    // room.
    EXPECT_EQ(gui->AddMutatePresetItem(panel, nullptr)->desc.disabled, 1u);
    char name[32];
    // Counting starts from the presets already there, so the total ends at exactly 500. With one
    // present, n runs from 1 to 499 and adds 499 more. The ids start above 10000 so that each
    // filler has its own.
    for (int32_t n = editor->presets.GetCount(); n < 500; ++n) {
        std::snprintf(name, sizeof name, "Filler %d", int(n));
        editor->presets.Add(new CPreset(10000 + n, kElementEnemy, name, 0));
    }
    EXPECT_EQ(gui->AddMutatePresetItem(panel, base)->desc.disabled, 1u) << "the level holds 500 presets";
}

// Mutates a preset twice, ending the first mutation by overwriting and the second by reverting.
// Two elements share the base, but one is selected, which shows who switches and who stays.
TEST_F(LePresetMenusTest, MutatingSwitchesTheSelectionAndRevertAndOverwriteEndIt) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    CEnemy* picked = Element(*base, 0.0f);
    CEnemy* other = Element(*base, 100.0f);
    // The element is found by id after the commands, so the checks do not depend on the old
    // pointer still being the one in the level.
    const uint32_t pickedId = picked->elementId;
    CLeEntity* tool = EntityToolOf(editor);
    ASSERT_NE(tool, nullptr);
    // The selection decides which elements move to the mutation, so it must be filled before
    // command 9 is sent.
    tool->selectedElements.Add(picked);

    Run(9, 2, uint32_t(base->id));
    CPreset* mutation = editor->openPresets[1];
    ASSERT_NE(mutation, nullptr);
    EXPECT_STREQ(mutation->baseName, "Grunt");
    EXPECT_STRNE(mutation->name, "Grunt");
    EXPECT_EQ(editor->FindElementById(pickedId)->presetId, uint32_t(mutation->id)) << "the selection takes the copy";
    EXPECT_EQ(other->presetId, uint32_t(base->id)) << "the rest keep the base";
    // The index is kept so that the same property can be read later from the base and from both
    // elements.
    const int32_t index = ChangeANumber(*mutation);
    ASSERT_GE(index, 0);

    // Overwrite: the base takes the values, every user of the base follows, the mutation goes.
    const int32_t mutationId = mutation->id;
    // The id is stored beforehand because the overwrite takes the mutation out of the level, and
    // its pointer must not be read afterwards.
    Run(19, uint32_t(mutationId));
    Run(22);
    EXPECT_EQ(editor->FindPresetById(mutationId), nullptr);
    EXPECT_EQ(editor->openPresets[1], nullptr);
    EXPECT_EQ(editor->FindElementById(pickedId)->presetId, uint32_t(base->id));
    base->holder->DescribeProperty(index, 0, kPropertyTextSize);
    // Copied out of the global at once, since describing the two elements below replaces it.
    const float taken = g_PropertyDescriptor.value;
    CEnemy* back = editor->FindElementById(pickedId);
    back->DescribeProperty(index, 0, kPropertyTextSize);
    EXPECT_EQ(g_PropertyDescriptor.value, taken);
    other->DescribeProperty(index, 0, kPropertyTextSize);
    EXPECT_EQ(g_PropertyDescriptor.value, taken) << "objects on the base take its new values";

    // Revert: the objects return to the base and the mutation goes.
    tool->selectedElements.RemoveAll();
    // The selection is refilled with the element just found by id, so that the second mutation
    // applies to the one now in the level.
    tool->selectedElements.Add(back);
    Run(9, 2, uint32_t(base->id));
    CPreset* second = editor->openPresets[1];
    ASSERT_NE(second, nullptr);
    // Gives the second mutation a difference, so that the revert has something to undo.
    ChangeANumber(*second);
    const int32_t secondId = second->id;
    Run(19, uint32_t(secondId));
    Run(20);
    EXPECT_EQ(editor->FindPresetById(secondId), nullptr);
    EXPECT_EQ(editor->FindElementById(pickedId)->presetId, uint32_t(base->id));
}

TEST_F(LePresetMenusTest, AMutationLeftUnchangedGivesItsObjectsBackToTheBase) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    CEnemy* picked = Element(*base, 0.0f);
    const uint32_t pickedId = picked->elementId;
    CLeEntity* tool = EntityToolOf(editor);
    ASSERT_NE(tool, nullptr);
    tool->selectedElements.Add(picked);
    Run(9, 2, uint32_t(base->id));
    CPreset* mutation = editor->openPresets[1];
    ASSERT_NE(mutation, nullptr);
    const int32_t mutationId = mutation->id;
    // Confirms that the element really moved to the copy. Without this the last check would also
    // pass if it had stayed on the base all along.
    ASSERT_EQ(editor->FindElementById(pickedId)->presetId, uint32_t(mutationId));
    Run(10, 1);  // the preset editor closes without a change
    EXPECT_EQ(editor->FindPresetById(mutationId), nullptr) << "the unchanged copy goes";
    EXPECT_EQ(editor->FindElementById(pickedId)->presetId, uint32_t(base->id)) << "and names no missing preset";
}

// The counts decide whether removing asks first, so the test follows them from the count into the
// menu row's event.
TEST_F(LePresetMenusTest, RemovalCountsUsersMutationUsersAndDependents) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    CPreset* mutation = Preset(kElementEnemy, "Grunt M1", "Grunt");
    ChangeANumber(*mutation);
    Element(*base, 0.0f);
    Element(*base, 50.0f);
    Element(*mutation, 100.0f);
    // Puts the base into list 0, whose entries are the ones counted for removal.
    editor->ToggleInList(base, 0, 1);
    PresetRemovalCounts counts = editor->CountPresetRemoval();
    // Two elements use the base itself and one uses its mutation; the two kinds are counted apart.
    EXPECT_EQ(counts.used, 2);
    EXPECT_EQ(counts.mutationUses, 1);
    EXPECT_EQ(counts.dependents, 0);

    // Nothing used: "Remove" removes at once (element 29), otherwise it asks (134 with the counts).
    editor->RefreshPresetLibrary(1);
    const CMenuItem& remove = *gui->Item(kSlotPresetRemove);
    EXPECT_EQ(remove.desc.event.actionCode, kElemAskRemovePresets);
    // The event carries the counts to the question: direct uses as the parameter and uses through
    // mutations in the first word.
    EXPECT_EQ(remove.desc.event.parameter, 2u);
    EXPECT_EQ(remove.desc.event.words[0], 1u);
    CPreset* unused = Preset(kElementEnemy, "Idle");
    // The checks below rest on the unused preset being the list's one entry. If the base were
    // still in it, its two users would bring the question back.
    editor->ToggleInList(unused, 0, 1);
    editor->RefreshPresetLibrary(1);
    EXPECT_EQ(gui->Item(kSlotPresetRemove)->desc.event.actionCode, kElemRemovePresets);

    // An entry whose preset has gone is pruned before counting.
    editor->RemovePreset(unused);
    editor->RefreshPresetLibrary(1);
    EXPECT_EQ(editor->GetListCount(0), 0);
}

// Command 18 makes a pending preset that command 9 later confirms; until then type and name are
// edited on the pending one.
TEST_F(LePresetMenusTest, TheNewPresetsHeaderAndRename) {
    Run(18);
    ASSERT_NE(editor->pendingNewPreset, nullptr);
    // The panel reference is used again after the type changes, but its rows are fetched anew
    // there, since the command may have replaced them.
    const CMenuPanel& header = *gui->pages[kLePageNewPreset]->panels->Get<CMenuPanel>(0);
    ASSERT_EQ(header.items->GetCount(), 2);
    const CMenuItem& type = *header.items->Get<CMenuItem>(0);
    EXPECT_EQ(std::string(type.desc.text), "Type: " + GetElementTypeName(editor->pendingNewPreset->elementType));
    EXPECT_EQ(type.desc.event.actionCode, kElemSelectType);
    EXPECT_EQ(type.desc.targetPage, 2u);
    const CMenuItem& name = *header.items->Get<CMenuItem>(1);
    EXPECT_STREQ(name.desc.text, "Name: ");
    EXPECT_EQ(name.desc.event.actionCode, kElemPresetName);
    EXPECT_EQ(name.desc.inputSize, 32u);
    EXPECT_STREQ(name.desc.inputBuffer, "New Preset");

    Run(89, kElementEnemy);
    EXPECT_EQ(std::string(header.items->Get<CMenuItem>(0)->desc.text), "Type: " + GetElementTypeName(kElementEnemy));

    // A free name is taken; a taken one gives the input the preset's name back.
    Preset(kElementEnemy, "Taken");
    // Command 87 takes the name from this input buffer and not from its words, so the buffer is
    // filled before each run.
    std::snprintf(editor->presetName, sizeof editor->presetName, "%s", "Taken");
    Run(87);
    EXPECT_STREQ(editor->pendingNewPreset->name, "New Preset");
    EXPECT_STREQ(editor->presetName, "New Preset");
    std::snprintf(editor->presetName, sizeof editor->presetName, "%s", "Runner");
    Run(87);
    EXPECT_STREQ(editor->pendingNewPreset->name, "Runner");

    // Confirming opens the new preset in the preset editor.
    Run(9, 0, 0);
    CPreset* made = editor->FindPresetByName("Runner");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(editor->EditedPreset(), made);
    EXPECT_STREQ(gui->Panel(kSlotPresetEditorList)->items->Get<CMenuItem>(0)->desc.text, "Edit Preset");

    // Renaming a level preset renames the bases that name it.
    CPreset* follower = Preset(kElementEnemy, "Runner M1", "Runner");
    // The pending preset has been confirmed, so the same command now renames the preset open in
    // the editor.
    std::snprintf(editor->presetName, sizeof editor->presetName, "%s", "Sprinter");
    editor->saved = 1;
    Run(87);
    EXPECT_STREQ(made->name, "Sprinter");
    EXPECT_STREQ(follower->baseName, "Sprinter");
    EXPECT_EQ(editor->saved, 0u);
}

// Type names are taken from the lookup functions, so the table tests the sentence around them and
// not the labels. Code 0 and damaged data yield an empty text.
TEST(LimitMessages, EveryCodeHasItsText) {
    struct Case {
        int32_t code;
        std::string text;
    };
    const std::string enemy = GetElementTypeName(kElementEnemy);
    const std::string sensor = GetSensorTypeName(1);
    const Case cases[] = {
        {kPastePresetLimit, "New Presets would exceed the maximum limit.\nThe following presets are required:"},
        {kPasteSpawnLimit, "New " + enemy + " would exceed the maximum limit."},
        {kPasteElementLimit, "New " + enemy + " would exceed the maximum limit."},
        {kHullReadHulls, "New Hulls would exceed the maximum limit."},
        {kHullReadNodes, "New Nodes would exceed the maximum limit."},
        {kToolReadLimit, "New Doors would exceed the maximum limit."},
        {kPastePresetConflict, "Preset import failed.\nThe following presets are required:"},
        {kToolUnresolvedLink, "Relinking all elements failed."},
        {0, ""},
        {kToolReadDamaged, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitMessageText(c.code, kElementEnemy), c.text) << c.code;
    // For this code the second argument is a sensor type and not an element type, which is why it
    // stands outside the table.
    EXPECT_EQ(LimitMessageText(kPasteSensorLimit, 1), "New " + sensor + " would exceed the maximum limit.");
    // A paste refused on its count names the kind of object, not an empty type.
    EXPECT_EQ(LimitMessageText(kPasteElementLimit, kElementNoType), "New Elements would exceed the maximum limit.");
    EXPECT_EQ(LimitMessageText(kPasteSensorLimit, kSensorTypeCount), "New Sensors would exceed the maximum limit.");
}

// Ten presets are required and one is in the level, leaving nine missing, of which the page shows
// eight.
TEST_F(LePresetMenusTest, ImportMessagesListTheMissingPresetsUpToEight) {
    // The array just points at the presets; the owned vector is what the test frees them from at
    // the end.
    NX_CPtrArray required{16};
    std::vector<CPreset*> owned;
    char name[32];
    for (int32_t i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "Needed %d", int(i));
        owned.push_back(new CPreset(9000 + i, kElementEnemy, name, 0));
        required.Add(owned.back());
    }
    Preset(kElementEnemy, "Needed 0");  // the level has this one
    gui->ShowLimitMessage(kPastePresetConflict, &required, 0);
    CMenuPage& page = *gui->pages[kLePageLimitMessage];
    ASSERT_GE(page.panels->GetCount(), 3);
    EXPECT_EQ(Texts(*page.panels->Get<CMenuPanel>(0)),
              (std::vector<std::string>{"Preset import failed.\nThe following presets are required:"}));
    const std::vector<std::string> rows = Texts(*page.panels->Get<CMenuPanel>(2));
    ASSERT_EQ(rows.size(), 8u);
    // Needed 0 is skipped although the level's preset of that name is a separate object, so the
    // name decides whether a requirement is met.
    EXPECT_EQ(rows[0], "Needed 1 (" + GetElementTypeName(kElementEnemy) + ")");
    EXPECT_EQ(gui->openDialog, kLePageLimitMessage);
    gui->ShowLimitMessage(kHullReadHulls, &required, 0);
    EXPECT_EQ(page.panels->Get<CMenuPanel>(2)->items->GetCount(), 0) << "other codes list nothing";
    for (CPreset* p : owned)
        delete p;
}

// Command 7 takes the list in its first word and the category in its second, and each run flips
// that group's flag.
TEST_F(LePresetMenusTest, AHeadingOpensAndClosesItsGroup) {
    Preset(kElementEnemy, "Grunt");
    const int32_t enemies = GetElementCategory(kElementEnemy);
    gui->libraryListCollapsed[enemies] = 0;
    Run(7, 0, uint32_t(enemies));
    EXPECT_EQ(gui->levelListCollapsed[enemies], 1u);
    EXPECT_EQ(gui->libraryListCollapsed[enemies], 0u) << "each list keeps its own flags";
    EXPECT_FALSE(Listed("Grunt"));
    Run(7, 0, uint32_t(enemies));
    EXPECT_TRUE(Listed("Grunt"));
    Run(7, 2, uint32_t(enemies));
    // Here the category is out of range, as the list number was in the run before. Neither value
    // may reach the flag arrays.
    Run(7, 0, 7);
    EXPECT_EQ(gui->levelListCollapsed[enemies], 0u) << "words outside the lists change nothing";
}

TEST_F(LePresetMenusTest, TheExtraPanelIsDeletedForElementsWithoutExtraRecords) {
    CPreset* base = Preset(kElementEnemy, "Grunt");
    ASSERT_NE(base->holder, nullptr);
    // Secures the premise: with extra records the panel would have a reason to exist and the test
    // would prove nothing.
    ASSERT_EQ(base->holder->GetExtraRecordCount(), 0);
    gui->BuildElementExtraPanel(base);
    EXPECT_EQ(gui->Panel(kSlotExtraPanel), nullptr);
}

// The row is searched by text because headings share the list, so a preset's row is not its index
// among the presets.
TEST_F(LePresetMenusTest, RevealScrollsToThePresetsOwnRowUnderItsHeader) {
    // Enough presets that the list scrolls; the revealed one is the last.
    char name[32];
    CPreset* last = nullptr;
    for (int32_t i = 0; i < 20; ++i) {
        std::snprintf(name, sizeof name, "Zed %02d", int(i));
        last = Preset(kElementEnemy, name);
    }
    // The last argument names the preset to reveal; as the twentieth it lies beyond the first
    // screenful.
    gui->RefreshPresetLists(1, 0, 0, 0, last);
    const CMenuPanel& list = *gui->Panel(kSlotLevelList);
    int32_t row = -1;
    for (int32_t i = 0; i < list.items->GetCount(); ++i)
        if (std::string(list.items->Get<CMenuItem>(i)->desc.text) == last->name)
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list.ShowsRow(row)) << "scroll " << list.scrollIndex << " row " << row;
}

}  // namespace
