// The wall and door tools as the game draws them: the whole game in a real
// window, in the editor on a level of the player's own sequence with a field
// wall, an obstacle whose nodes are partly selected and a door between two
// of its corners. The flat view and the 3D view are read back, checked where
// the selected nodes' boxes lie and saved as editor_walls_2d.png and
// editor_walls_3d.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_door.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/shape_batch.h"
#include "menus/gui_manager.h"
#include "tests/window_gl/editor_window.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kWallsWidth = 480;
constexpr uint32_t kWallsHeight = 360;

int WallsChannel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

CHull* AddWallHull(CLevelEditor* editor, const CPreset* preset, const std::vector<std::pair<float, float>>& points) {
    auto* hull = new CHull(editor->NextHullId());
    for (const auto& [x, y] : points)
        hull->AddNode(x, y)->id = editor->NextNodeId();
    hull->ApplyPreset(const_cast<CPreset*>(preset));
    hull->presetId = uint32_t(preset->id);
    if (!editor->AddHull(hull, 1)) {
        delete hull;
        return nullptr;
    }
    return hull;
}

}  // namespace

TEST(EditorWalls, SelectedNodesTheirArrowsAndADoorShowInBothViews) {
    GameWindow window(kWallsWidth, kWallsHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    ASSERT_NE(game, nullptr);
    window.Run(2);

    CLevelEditor* editor = OpenEditorOnEmptyLevel(window, *game, "Walls");
    ASSERT_NE(editor, nullptr) << "the editor did not open";

    // The start's help text would cover the scene.
    if (g_GuiManager)
        g_GuiManager->CloseMenu(1, 1);
    // A field wall without a cap, so that the marks on the level plane show
    // inside it, and a pillar.
    auto* fence = new CPreset(editor->NewPresetId(), kElementTypeWall, "Fence", 0);
    auto* preset = new CPreset(editor->NewPresetId(), kElementTypeWall, "Pillar", 0);
    fence->SetHelperProperty(kHullPropertyStyle, 2.0f);
    preset->SetHelperProperty(kHullPropertyStyle, 1.0f);
    ASSERT_EQ(editor->AddPreset(fence, 1), 1u);
    ASSERT_EQ(editor->AddPreset(preset, 1), 1u);
    CHull* field = AddWallHull(editor, fence, {{-450, -330}, {450, -330}, {450, 330}, {-450, 330}});
    CHull* pillar = AddWallHull(editor, preset, {{-100, 100}, {100, 100}, {150, 0}, {100, -100}, {-100, -100}});
    ASSERT_NE(field, nullptr);
    ASSERT_NE(pillar, nullptr);

    // The editor's own tools.
    CLeHull* hullTool = GetHullTool(editor);
    CLeDoor* doorTool = GetDoorTool(editor);
    ASSERT_NE(hullTool, nullptr);
    ASSERT_NE(doorTool, nullptr);
    CLeHull& hulls = *hullTool;
    CLeDoor& doors = *doorTool;
    hulls.selectedNodes.Add(field->nodes.GetAt(0));
    hulls.selectedNodes.Add(pillar->nodes.GetAt(2));
    doors.CreateDoors();
    ASSERT_EQ(editor->levelGeometry->doors.GetCount(), 1);
    hulls.selectedNodes.Add(pillar->nodes.GetAt(0));
    hulls.selectedNodes.Add(pillar->nodes.GetAt(1));
    hulls.selectedNodes.Add(pillar->nodes.GetAt(3));
    if (editor->panel) {
        editor->panel->view2D = 0;
        editor->panel->viewRealistic = 0;
        editor->panel->SetViewLabel();
    }
    editor->viewFlag = 1;
    editor->realisticView = 0;
    field->dirty = 1;
    pillar->dirty = 1;
    hulls.RebuildDirtyHulls(0);

    const auto draw = [&](const char* picture) {
        window.Run(1);
        hulls.PerFrame();
        doors.PerFrame();
        g_ShapeBatch->Flush();
        const std::vector<uint32_t> frame = window.Read();
        EXPECT_TRUE(window.Save(picture, frame));
        return frame;
    };
    const auto yellowAt = [&](const std::vector<uint32_t>& frame, const Vec3& at) {
        int px = 0, py = 0;
        window.ToPixel(at, px, py);
        // A line one pixel wide: the pixel or one beside it.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = px + dx, y = py + dy;
                if (x < 0 || y < 0 || x >= int(kWallsWidth) || y >= int(kWallsHeight))
                    continue;
                const uint32_t pixel = frame[size_t(y) * kWallsWidth + size_t(x)];
                if (WallsChannel(pixel, 16) > WallsChannel(pixel, 0) + 40 &&
                    WallsChannel(pixel, 8) > WallsChannel(pixel, 0) + 40)
                    return true;
            }
        }
        return false;
    };

    ASSERT_NE(g_ShapeBatch, nullptr);
    const std::vector<uint32_t> depth = draw("editor_walls_3d.png");
    // The box's outline around the first selected corner of the pillar: its
    // half-size is the icon's 5 plus 0.0025 of the height.
    const float edge = 5.0f + 0.0025f * -editor->cameraHeight;
    // The pillar's cap stands over its corners' marks in depth; the door's
    // middle lies on the open floor.
    const Vec3 door = editor->levelGeometry->doors.Get<CDoor>(0)->GetPosition();
    EXPECT_TRUE(yellowAt(depth, {door.x - kDoorPickHalfSize, door.y, 0.0f})) << "the selected door's box in 3D";

    hulls.CycleView();  // realistic
    hulls.CycleView();  // 2D
    ASSERT_EQ(editor->viewFlag, 0u);
    const std::vector<uint32_t> flat = draw("editor_walls_2d.png");
    EXPECT_TRUE(yellowAt(flat, {-100.0f - edge, 100.0f, 0.0f})) << "the box's left side in 2D";
    EXPECT_FALSE(yellowAt(flat, {-100.0f - 3.0f * edge, 100.0f - 3.0f * edge, 0.0f})) << "beyond the box";
    EXPECT_TRUE(yellowAt(flat, {-100.0f + 0.02f * -editor->cameraHeight, 100.0f, 0.0f})) << "the arrow along the edge";
    EXPECT_TRUE(yellowAt(flat, {door.x - kDoorPickHalfSize, door.y, 0.0f})) << "the selected door's box in 2D";

    window.EndGame();
}
