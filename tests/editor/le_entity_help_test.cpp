// The entity tool's menu and the spawn-order help text through the game's GUI manager.
#include <gtest/gtest.h>

#include "editor/le_entity.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/spawner.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/editor/editor_gui_fixture.h"

namespace {

constexpr uint32_t kSpawnOrderHelp = 22;

// Elements go straight from the factory into the editor's list, with no preset, so what the menu
// shows depends on the spawner's type and on how many spawns carry its id.
class LeEntityHelpTest : public EditorGuiTest {
protected:
    CEnemy* Add(CLevelEditor& editor, uint32_t type, float x) {
        CEnemy* made = CreateElement(type, editor.NextElementId(), {x, 0.0f, 0.0f}, nullptr, "", 1, 0);
        EXPECT_NE(made, nullptr) << type;
        editor.elements.Add(made);
        return made;
    }
};

TEST_F(LeEntityHelpTest, TheSpawnOrderHelpShowsOnlyWhenTheOrderCanBeEdited) {
    CLevelEditor& editor = OpenOwnLevelInEditor("SpawnHelp");
    ASSERT_EQ(editor.loadResult, kResultSuccess);
    gui->CloseMenu(0, 1);  // the editor's welcome
    // The welcome has a topic of its own; it is forgotten here so that it does not stand in the
    // way of the help text under test.
    gui->shownTopic = kNoHelpTopic;
    CLeEntity* tool = EntityToolOf(&editor);
    ASSERT_NE(tool, nullptr);
    auto* spawner = dynamic_cast<CEnSpawner*>(Add(editor, kElementSpawner, 0.0f));
    ASSERT_NE(spawner, nullptr);
    CEnemy* first = Add(editor, kElementEnemy, 40.0f);
    first->SetSpawnerId(spawner->elementId);
    // The menu is rebuilt from a selection holding the spawner alone.
    const auto showMenu = [&]() {
        tool->ClearSelection();
        tool->selectedElements.Add(spawner);
        tool->PropertyMenu();
    };

    // The three stages share one count: it must still be 0 after the first two for the last 1 to
    // belong to the timed spawner.
    showMenu();
    EXPECT_EQ(gui->WasHelpTextShown(kSpawnOrderHelp), 0u) << "one spawn has no order to edit";
    // The type changes before the second spawn comes, so with two spawns the type alone holds the
    // help back.
    spawner->type = kSpawnerProximityBased;
    CEnemy* second = Add(editor, kElementEnemy, 80.0f);
    second->SetSpawnerId(spawner->elementId);
    showMenu();
    EXPECT_EQ(gui->WasHelpTextShown(kSpawnOrderHelp), 0u) << "a proximity spawner keeps no order";
    spawner->type = kSpawnerTimeBased;
    showMenu();
    EXPECT_EQ(gui->WasHelpTextShown(kSpawnOrderHelp), 1u) << "two spawns of a timed spawner";
}

}  // namespace
