// A level read into the editor anew (an undo, a redo, a pasted pattern taken
// back) frees the objects the tools had selected: no tool may reach them
// through the read, and the selection comes back on the new objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/le_gui.h"

#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "elements/hull.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

class EditorReloadSelectionTest : public EditorFilesTest {
protected:
    // A square wall of a wall preset, in the turn the level's reader gives it.
    CHull* AddWall() {
        auto* preset = new CPreset(editor->NewPresetId(), kElementTypeWall, "Pillar", 0);
        EXPECT_EQ(editor->AddPreset(preset, 1), 1u);
        auto* hull = new CHull(editor->NextHullId());
        const float corners[4][2] = {{100, 200}, {200, 200}, {200, 100}, {100, 100}};
        for (const auto& corner : corners)
            hull->AddNode(corner[0], corner[1])->id = editor->NextNodeId();
        hull->presetId = uint32_t(preset->id);
        EXPECT_EQ(editor->AddHull(hull, 0), 1u);
        return hull;
    }
    // The wall added in a step of its own, every corner of it selected.
    void SelectNewWall(CLeHull& hulls) {
        CHull* wall = AddWall();
        Change(5);
        hulls.ClearSelection();
        for (int32_t i = 0; i < wall->nodes.GetCount(); ++i)
            hulls.selectedNodes.Add(wall->nodes.GetAt(i));
    }
    std::vector<uint32_t> SelectedNodeIds(const CLeHull& hulls) const {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < hulls.selectedNodes.GetCount(); ++i)
            ids.push_back(hulls.selectedNodes.Get<CHullNode>(i)->id);
        return ids;
    }
    // Every selected node is a node of a wall of the level as it is now.
    bool SelectionInLevel(const CLeHull& hulls) const {
        const NX_CPtrArray& walls = editor->levelGeometry->hulls;
        for (int32_t i = 0; i < hulls.selectedNodes.GetCount(); ++i) {
            const CHull* hull = hulls.selectedNodes.Get<CHullNode>(i)->hull;
            bool found = false;
            for (int32_t w = 0; w < walls.GetCount(); ++w)
                found = found || walls.GetAt(w) == hull;
            if (!found)
                return false;
        }
        return true;
    }
};

TEST_F(EditorReloadSelectionTest, UndoAndRedoWithAWallSelectedBringTheSelectionBackOnTheReadWall) {
    CLeHull* hulls = GetHullTool(editor);
    ASSERT_NE(hulls, nullptr);
    SelectNewWall(*hulls);
    const std::vector<uint32_t> selected = SelectedNodeIds(*hulls);
    Change(6);

    // The read frees the selected wall; the display refresh in it must not touch it.
    editor->Undo(0, 0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 5);
    EXPECT_EQ(SelectedNodeIds(*hulls), selected);
    EXPECT_TRUE(SelectionInLevel(*hulls));
    editor->Redo(0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 6);
    EXPECT_EQ(SelectedNodeIds(*hulls), selected);
    EXPECT_TRUE(SelectionInLevel(*hulls));
}

TEST_F(EditorReloadSelectionTest, APastedWallTakenBackLeavesTheLevelAsBeforeThePaste) {
    CLeHull* hulls = GetHullTool(editor);
    ASSERT_NE(hulls, nullptr);
    SelectNewWall(*hulls);
    editor->WritePattern(0);
    const std::vector<uint8_t> before = LevelBytes();
    const std::vector<uint32_t> steps = Codes(0);

    editor->LoadPattern(0);
    ASSERT_EQ(Codes(0).size(), steps.size() + 1);
    EXPECT_EQ(Codes(0).back(), kUndoPatternImport);
    EXPECT_EQ(editor->levelGeometry->hulls.GetCount(), 2) << "the pasted wall is selected";
    EXPECT_EQ(hulls->selectedNodes.GetCount(), 4);
    editor->Undo(0, 1);
    EXPECT_EQ(Codes(0), steps);
    EXPECT_EQ(editor->levelGeometry->hulls.GetCount(), 1);
    EXPECT_TRUE(SelectionInLevel(*hulls));
    EXPECT_EQ(LevelBytes(), before);
}

TEST_F(EditorReloadSelectionTest, APasteOverThePresetLimitNamesThePresetsTheLevelLacks) {
    CLeHull* hulls = GetHullTool(editor);
    ASSERT_NE(hulls, nullptr);
    SelectNewWall(*hulls);
    editor->WritePattern(0);
    // The level keeps its wall under another name and has no room for the pattern's preset.
    CPreset* own = editor->FindPresetByName("Pillar");
    ASSERT_NE(own, nullptr);
    std::snprintf(own->name, sizeof own->name, "%s", "Column");
    char name[32];
    for (int32_t i = 0;; ++i) {
        std::snprintf(name, sizeof name, "Filler %d", int(i));
        auto* filler = new CPreset(editor->NewPresetId(), kElementTypeWall, name, 0);
        if (!editor->AddPreset(filler, 1)) {
            delete filler;
            break;
        }
    }
    ASSERT_EQ(editor->presets.GetCount(), 500);
    Change(8);
    const std::vector<uint8_t> before = LevelBytes();

    editor->LoadPattern(0);
    EXPECT_EQ(editor->panel->openDialog, kLePageLimitMessage);
    const CMenuPage& page = *editor->panel->pages[kLePageLimitMessage];
    ASSERT_GE(page.panels->GetCount(), 3);
    const CMenuPanel& message = *page.panels->Get<CMenuPanel>(0);
    ASSERT_EQ(message.items->GetCount(), 1);
    EXPECT_STREQ(message.items->Get<CMenuItem>(0)->desc.text,
                 "New Presets would exceed the maximum limit.\nThe following presets are required:");
    const CMenuPanel& required = *page.panels->Get<CMenuPanel>(2);
    ASSERT_EQ(required.items->GetCount(), 1);
    EXPECT_EQ(std::string(required.items->Get<CMenuItem>(0)->desc.text),
              "Pillar (" + GetElementTypeName(kElementTypeWall) + ")");
    EXPECT_EQ(LevelBytes(), before) << "the refused paste is taken back";
    EXPECT_EQ(editor->pastedPresets, nullptr);
}

}  // namespace
