// The editor's selection box, its handles and a selection rectangle as the
// game draws them: the whole game in a real window, in the editor on a level
// of the player's own sequence, with a tool over a few points in transform
// mode. The frame is read back, checked where the handles and the rectangle
// lie and saved as editor_box.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/transform_target.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "engine/core/byte_writer.h"
#include "game/shape_batch.h"
#include "tests/window_gl/editor_window.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kBoxWidth = 480;
constexpr uint32_t kBoxHeight = 360;

// A tool whose selection is every one of a few points.
class BoxTool final : public CLeTool {
public:
    BoxTool(CLevelEditor* editor, std::vector<Vec3>& level) : CLeTool(editor), points(level) {
        capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle | kToolDrawsRectangle;
        kindId = kEditorToolEntity;
        changed = 1;
    }
    void Deactivate(uint32_t mode) override { subMode = mode; }
    void Reset() override {}
    void PropertyMenu() override {}
    uint32_t IsSelectionEditable() override { return 1; }
    int32_t GetCount() override { return int32_t(points.size()); }
    void ClearSelection() override {}
    void CollectTransformTargets(NX_CPtrArray& list) override {
        for (Vec3& point : points)
            list.Add(new CTransformTarget(kTransformPosition, &point));
    }
    std::vector<Vec3>& points;
};

int BoxChannel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

}  // namespace

TEST(EditorBox, TheBoxItsHandlesAndARectangleAreDrawn) {
    GameWindow window(kBoxWidth, kBoxHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    ASSERT_NE(game, nullptr);
    window.Run(2);

    // The editor opens an empty level of the player's own sequence.
    CLevelEditor* editor = OpenEditorOnEmptyLevel(window, *game, "Box");
    ASSERT_NE(editor, nullptr) << "the editor did not open";

    // Above the help text the editor opens with.
    std::vector<Vec3> points = {{-300.0f, 340.0f, 0.0f}, {300.0f, 160.0f, 0.0f}, {20.0f, 250.0f, 0.0f}};
    BoxTool tool(editor, points);
    tool.UpdateSelection(0, 1, 1);
    tool.active = 1;
    tool.ToggleTransformMode();
    ASSERT_EQ(tool.boxValid, 1u);
    tool.grabbedHandle = 4;

    // A rectangle being dragged, as in the normal sub-mode.
    BoxTool rectangle(editor, points);
    rectangle.active = 1;
    rectangle.rectangleStart = {-250.0f, -150.0f, 0.0f};
    rectangle.gesture = kGestureSelectRectangle;
    ToolInput input;
    input.pointer = {-190.0f, -110.0f, 0.0f};
    input.previous = input.pointer;
    Vec3 corner1, corner2;

    window.Run(1);
    ASSERT_NE(g_ShapeBatch, nullptr);
    editor->mouseState = kPointerLeftDrag;  // the button held after the frame's own pointer machine
    tool.DrawBox();
    ASSERT_EQ(rectangle.RectangleStep(input, corner1, corner2), 2u);
    g_ShapeBatch->Flush();
    const std::vector<uint32_t> frame = window.Read();
    ASSERT_EQ(frame.size(), size_t(kBoxWidth) * kBoxHeight);
    EXPECT_TRUE(window.Save("editor_box.png", frame));

    // Handle markers: yellow, the grabbed one reddish; looked at outward of
    // the box, where the outline does not cover them.
    const float half = -editor->cameraHeight / 128.0f;
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        const ToolHandle& handle = kToolHandles[i];
        const Vec3 at{tool.handlePositions[i].x + (handle.u - 0.5f) * 1.2f * half,
                      tool.handlePositions[i].y + (handle.v + 0.5f) * 1.2f * half, 0.0f};
        int px = 0, py = 0;
        window.ToPixel(at, px, py);
        ASSERT_TRUE(px >= 0 && py >= 0 && px < int(kBoxWidth) && py < int(kBoxHeight)) << "handle " << i;
        const uint32_t pixel = frame[size_t(py) * kBoxWidth + size_t(px)];
        const int r = BoxChannel(pixel, 16), g = BoxChannel(pixel, 8), b = BoxChannel(pixel, 0);
        if (i == tool.grabbedHandle) {
            EXPECT_GT(r, g + 40) << "the grabbed handle " << i << ": " << r << " " << g << " " << b;
        } else {
            EXPECT_GT(r, b + 60) << "handle " << i << ": " << r << " " << g << " " << b;
            EXPECT_GT(g, b + 60) << "handle " << i;
        }
    }
    // The rectangle's inside is tinted yellow against the frame without it.
    int rx = 0, ry = 0;
    window.ToPixel({-230.0f, -140.0f, 0.0f}, rx, ry);
    const uint32_t inside = frame[size_t(ry) * kBoxWidth + size_t(rx)];
    EXPECT_GT(BoxChannel(inside, 16), BoxChannel(inside, 0) + 40) << "the rectangle";
    int ox = 0, oy = 0;
    window.ToPixel({-270.0f, -140.0f, 0.0f}, ox, oy);
    const uint32_t outside = frame[size_t(oy) * kBoxWidth + size_t(ox)];
    EXPECT_LT(BoxChannel(outside, 16), BoxChannel(inside, 16)) << "beside the rectangle";

    tool.ToggleTransformMode();
    window.EndGame();
}
