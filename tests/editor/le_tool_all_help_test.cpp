// The mixed tool's help texts through the game's GUI manager.
#include <gtest/gtest.h>

#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/editor/editor_gui_fixture.h"

namespace {

// DismissHelp goes between the steps so that the next text is not requested while an earlier topic
// still counts as shown.
class LeToolAllHelpTest : public EditorGuiTest {
protected:
    // As the dialog's "OK" does: the topic closes with the menu.
    void DismissHelp() {
        gui->CloseMenu(0, 1);
        gui->shownTopic = kNoHelpTopic;
    }
};

TEST_F(LeToolAllHelpTest, CreateModeNamesThePresetAndAnEmptySelectionAsksForOne) {
    CLevelEditor& editor = OpenOwnLevelInEditor("Help");
    ASSERT_EQ(editor.loadResult, kResultSuccess);
    DismissHelp();  // the editor's welcome
    auto& mixed = *static_cast<CLeToolAll*>(editor.tools[kEditorToolAll]);
    editor.mouseState = kPointerIdle;
    ASSERT_EQ(editor.units.GetCount() + editor.elements.GetCount(), 0);
    // The level holds no unit and no element here, so an idle update has to leave the topic
    // unshown.
    mixed.UpdateSelection(0, 1, 1);
    EXPECT_EQ(gui->WasHelpTextShown(kHelpSelectSomething), 0u) << "an empty level has nothing to select";
    ASSERT_NE(editor.levelGeometry, nullptr);
    // The hull is the only difference between the two updates. It is neither a unit nor an
    // element, yet it counts as something that can be selected.
    editor.levelGeometry->hulls.Add(new CHull(1));
    mixed.UpdateSelection(0, 1, 1);
    EXPECT_EQ(gui->WasHelpTextShown(kHelpSelectSomething), 1u) << "nothing selected in a level with objects";
    DismissHelp();

    editor.placementPreset = editor.FindPresetById(1);
    ASSERT_NE(editor.placementPreset, nullptr);
    EXPECT_EQ(gui->WasHelpTextShown(kHelpCreateMode), 0u);
    // The preset is chosen before the toggle because ToggleCreateMode itself shows the text, with
    // no update in between.
    mixed.ToggleCreateMode();
    EXPECT_EQ(gui->WasHelpTextShown(kHelpCreateMode), 1u);
}

}  // namespace
