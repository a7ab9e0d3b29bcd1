// The entity tool in the game's own window: in the editor on a level of the
// player's own sequence, a start, a spawner, a checkpoint and a level end are
// placed through the tool, selected by a rectangle and shown in transform
// mode. The frame is read back, checked where the selection box and the
// objects' outlines lie, and saved as editor_entities.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_entity.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/kelto_unit.h"
#include "game/shape_batch.h"
#include "tests/window_gl/editor_window.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kEntitiesWidth = 480;
constexpr uint32_t kEntitiesHeight = 360;

int EntitiesChannel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// A thin outline may fall a pixel either side of where its world line maps.
bool YellowNear(const std::vector<uint32_t>& frame, int px, int py) {
    for (int dx = -2; dx <= 2; ++dx) {
        const int x = px + dx;
        if (x < 0 || x >= int(kEntitiesWidth) || py < 0 || py >= int(kEntitiesHeight))
            continue;
        const uint32_t pixel = frame[size_t(py) * kEntitiesWidth + size_t(x)];
        const int r = EntitiesChannel(pixel, 16), g = EntitiesChannel(pixel, 8), b = EntitiesChannel(pixel, 0);
        if (r > b + 60 && g > b + 60)
            return true;
    }
    return false;
}

CPreset* LevelPresetOfType(CLevelEditor& editor, uint32_t type) {
    for (int32_t i = 0; i < editor.presets.GetCount(); ++i)
        if (editor.presets.Get<CPreset>(i)->elementType == type)
            return editor.presets.Get<CPreset>(i);
    return nullptr;
}

}  // namespace

TEST(EditorEntities, PlacedObjectsAreSelectedAndBoxed) {
    GameWindow window(kEntitiesWidth, kEntitiesHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    ASSERT_NE(game, nullptr);
    window.Run(2);

    CLevelEditor* editor = OpenEditorOnEmptyLevel(window, *game, "Entities");
    ASSERT_NE(editor, nullptr) << "the editor did not open";

    CLeEntity* tool = EntityToolOf(editor);
    ASSERT_NE(tool, nullptr);
    editor->categoryFilter = kEditorToolAll;
    editor->snapToGrid = 0;
    struct Placement {
        uint32_t type;
        Vec3 at;
    };
    const Placement placements[] = {
        {kElementPlayerSpawn, {-250.0f, 300.0f, 0.0f}},
        {kElementSpawner, {250.0f, 320.0f, 0.0f}},
        {kElementCheckpoint, {-150.0f, 150.0f, 0.0f}},
        {kElementLevelEnd, {200.0f, 120.0f, 0.0f}},
    };
    for (const Placement& placement : placements) {
        editor->placementPreset = LevelPresetOfType(*editor, placement.type);
        ASSERT_NE(editor->placementPreset, nullptr) << placement.type;
        editor->cursorWorld = placement.at;
        tool->Create();
    }
    ASSERT_EQ(editor->units.GetCount(), 1);
    ASSERT_EQ(editor->elements.GetCount(), 3);
    tool->ClearSelection();
    tool->SelectByRectangle(1, {-400.0f, 50.0f, 0.0f}, {400.0f, 450.0f, 0.0f});
    ASSERT_EQ(tool->GetCount(), 4);
    tool->UpdateSelection(1, 1, 0);
    tool->ToggleTransformMode();
    ASSERT_EQ(tool->boxValid, 1u);
    EXPECT_FLOAT_EQ(tool->boxCorners[0].x, -250.0f);
    EXPECT_FLOAT_EQ(tool->boxCorners[1].x, 250.0f);
    EXPECT_FLOAT_EQ(tool->boxCorners[0].y, 320.0f);
    EXPECT_FLOAT_EQ(tool->boxCorners[1].y, 120.0f);

    window.Run(1);
    ASSERT_NE(g_ShapeBatch, nullptr);
    tool->PerFrame();
    g_ShapeBatch->Flush();
    const std::vector<uint32_t> frame = window.Read();
    ASSERT_EQ(frame.size(), size_t(kEntitiesWidth) * kEntitiesHeight);
    EXPECT_TRUE(window.Save("editor_entities.png", frame));

    // The box's left edge halfway down: yellow.
    int px = 0, py = 0;
    window.ToPixel({-250.0f, 220.0f, 0.0f}, px, py);
    ASSERT_TRUE(px >= 0 && py >= 0 && px < int(kEntitiesWidth) && py < int(kEntitiesHeight));
    EXPECT_TRUE(YellowNear(frame, px, py)) << "the box's edge";
    // The checkpoint's own outline, left of it.
    CEnemy* checkpoint = editor->elements.Get<CEnemy>(1);
    window.ToPixel({-150.0f - checkpoint->GetSize(), 150.0f, 0.0f}, px, py);
    EXPECT_TRUE(YellowNear(frame, px, py)) << "the checkpoint's outline";
    // Inside the box, away from every outline: no yellow.
    window.ToPixel({0.0f, 250.0f, 0.0f}, px, py);
    EXPECT_FALSE(YellowNear(frame, px, py)) << "inside the box";

    tool->ToggleTransformMode();
    window.EndGame();
}
