/*
 * Drives the shared level editor tool with scripted pointer frames and checks the selection box,
 * the moved points and the undo steps that result. PointTool supplies the parts the base leaves to
 * a subclass, working on a plain vector of points and recording the calls it gets. LeToolTest owns
 * that vector, the tool and the last pointer position; MakeTool sets them up, and Frame feeds one
 * mouse state, first through UpdateSelection and then through HandlePointer. Drag, DragRectangle
 * and PressToScale string such frames into gestures. A gesture spans several frames, so a press
 * has to come before its held or drag frames, and the undo step is looked for after the release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/transform_target.h"
#include "engine/input/input.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/editor/editor_level_fixture.h"

namespace {

// A tool over plain points: the selection is a list of indices, every target
// a position target on one of the points.
class PointTool final : public CLeTool {
public:
    // Keeps a reference to the caller's vector, not a copy, so the tests see the moved points
    // directly and the vector has to outlive the tool. The capability bits matter: with none set,
    // the base leaves the pointer alone.
    PointTool(CLevelEditor* editor, std::vector<Vec3>& level) : CLeTool(editor), points(level) {
        capabilities = kToolCanMove | kToolCanScale | kToolCanRotate | kToolCanRectangle | kToolDrawsRectangle;
        kindId = kEditorToolEntity;
    }
    void Deactivate(uint32_t mode) override {
        ClearSelection();
        subMode = mode;
    }
    void Reset() override {}
    // The base runs first, then the active flag is stored for later calls. A test that wants an
    // inactive tool therefore sets active directly and must not call this with 1 before it looks.
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override {
        CLeTool::UpdateSelection(blocked, isActive, mayClick);
        active = isActive;
        return refresh;
    }
    void PropertyMenu() override {}
    uint32_t IsSelectionEditable() override { return GetCount() > 0 ? 1 : 0; }
    int32_t GetCount() override { return int32_t(selected.size()); }
    // Setting changed tells the base that the selection differs from the one its box was built on.
    // The other methods here that edit the selection set it too.
    void ClearSelection() override {
        selected.clear();
        changed = 1;
    }
    // The targets hold addresses of elements inside the vector, so they are good only while its
    // buffer stays in place. Adding points or swapping the buffer during a gesture would leave
    // them dangling.
    void CollectTransformTargets(NX_CPtrArray& list) override {
        for (size_t index : selected)
            list.Add(new CTransformTarget(kTransformPosition, &points[index]));
    }
    // Needs corner1 to hold the lower x and y and corner2 the higher ones; the other way round no
    // point would pass. Edges count as inside. The search in the selection keeps an index from
    // being added twice and makes removing an unselected one harmless.
    void SelectByRectangle(uint32_t select, const Vec3& corner1, const Vec3& corner2) override {
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec3& p = points[i];
            if (p.x < corner1.x || p.x > corner2.x || p.y < corner1.y || p.y > corner2.y)
                continue;
            const auto at = std::find(selected.begin(), selected.end(), i);
            if (select && at == selected.end())
                selected.push_back(i);
            else if (!select && at != selected.end())
                selected.erase(at);
        }
        changed = 1;
    }
    // Only records the call. The two flags are stored as floats so that they fit a Vec3, and the
    // selection stays as it was.
    void SelectByClick(uint32_t select, uint32_t replace, const Vec3& point) override {
        clicks.push_back({float(select), float(replace), 0.0f});
        clickPoints.push_back(point);
    }
    // Records the angle and reports success without touching the points. Any change of position
    // seen after a turn is therefore the base's work.
    uint32_t Rotate(float angle, uint32_t, uint32_t individually) override {
        turns.push_back({angle, float(individually), 0.0f});
        return 1;
    }
    float GetToolGridStep() override { return gridStep > 0.0f ? gridStep : CLeTool::GetToolGridStep(); }
    // Ids are indices into the points.
    void SaveSelectionIds() override {
        // Drops the ids of an earlier save first; otherwise a second save would append to them and
        // a restore would select the same points twice.
        FreeSavedIds();
        for (size_t index : selected) {
            auto* id = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
            *id = int32_t(index);
            // The block now belongs to the list and stays there until FreeSavedIds is called.
            savedIds.Add(id);
        }
    }
    // Rebuilds the selection from the saved indices before the base ends the running gesture. The
    // ids stay in the list afterwards, so the caller still has to free them.
    void RestoreSelectionIds() override {
        selected.clear();
        for (int32_t i = 0; i < savedIds.GetCount(); ++i)
            selected.push_back(size_t(*static_cast<const int32_t*>(savedIds.GetAt(i))));
        changed = 1;
        CLeTool::RestoreSelectionIds();
    }
    void PrepareScale() override { ++prepares; }
    // The answer decides who scales: 0 means the tool has resized its objects itself, 1 hands the
    // work to the shared scaling. Counting the calls shows whether the base asked at all.
    uint32_t ScaleByItself() override {
        ++selfScaleAsks;
        return selfScaleAnswer;
    }

    // Lists the indices in ascending order, so selection position and point index agree until a
    // test changes the selection.
    void SelectAll() {
        selected.clear();
        for (size_t i = 0; i < points.size(); ++i)
            selected.push_back(i);
        changed = 1;
    }

    std::vector<Vec3>& points;
    std::vector<size_t> selected;
    std::vector<Vec3> clicks;      // (select, replace)
    std::vector<Vec3> clickPoints;
    std::vector<Vec3> turns;       // (angle, individually)
    float gridStep = 0.0f;         // 0: the editor's
    int32_t prepares = 0;
    int32_t selfScaleAsks = 0;
    uint32_t selfScaleAnswer = 1;  // 0: resized by itself
};

// The keys held during one frame, none by default. They are separate from editor->modifierMode,
// which says which gesture is armed; several tests set one without the other.
struct ToolKeys {
    uint32_t shift = 0, alt = 0, control = 0, space = 0;
};

// Keeps one level, one tool and the last pointer position per test. The points are a member
// because the tool refers to them for its whole life.
class LeToolTest : public EditorLevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        OpenEditor("Tools");
        // Without an editor the lines below would dereference null.
        if (!editor)
            return;
        // That gives a catch radius of 7.8125. In the 100 by 50 box the centre is 25 from the
        // nearest handle, so a press there grabs none.
        editor->cameraHeight = -1000.0f;  // handles catch the pointer within 1000 / 128
        // Grid snapping would round the moved positions; the tests that need a grid set it up
        // themselves.
        editor->snapToGrid = 0;
        // Drops steps recorded so far, so that PushedSteps reports what the test itself causes.
        ForgetSteps();
    }
    void TearDown() override {
        // The tool holds the editor pointer and a reference to the points, so it goes before the
        // editor is closed.
        tool.reset();
        CloseEditor();
        LevelTest::TearDown();
    }

    // Can be called repeatedly in one test: the points are replaced inside the same vector, then a
    // new tool takes over with all of them selected. With transform 0 it stays in selection mode,
    // where a drag draws a rectangle instead of moving objects. Editor settings such as
    // modifierMode are not reset here.
    PointTool& MakeTool(std::vector<Vec3> at, uint32_t transform = 1) {
        points = std::move(at);
        tool = std::make_unique<PointTool>(editor, points);
        // The selection has to exist before UpdateSelection, which activates the tool and takes
        // the new selection in.
        tool->SelectAll();
        tool->UpdateSelection(0, 1, 1);
        if (transform)
            tool->ToggleTransformMode();
        return *tool;
    }

    // One editor frame as the tool sees it.
    void Frame(uint32_t mouse, Vec3 pointer, ToolKeys keys = {}) {
        if (mouse == kPointerLeftPressed)
            editor->pressPoint = pointer;
        editor->mouseState = mouse;
        ToolInput input;
        input.previous = last;
        input.pointer = pointer;
        input.shift = keys.shift;
        input.alt = keys.alt;
        input.control = keys.control;
        input.space = keys.space;
        // Stored before the tool runs; input already carries the old position, and the next frame
        // measures from here.
        last = pointer;
        tool->UpdateSelection(0, 1, 1);
        tool->HandlePointer(0, 1, input);
    }
    // Shift is armed and held, and the pointer goes down at the point.
    void PressToScale(Vec3 at, ToolKeys keys = {.shift = 1}) {
        editor->modifierMode = kModifierShift;
        last = at;
        Frame(kPointerLeftPressed, at, keys);
    }
    // Press at from, hold through each point, release at the last.
    void Drag(Vec3 from, const std::vector<Vec3>& path, ToolKeys keys = {}) {
        last = from;
        Frame(kPointerLeftPressed, from, keys);
        for (const Vec3& at : path)
            Frame(kPointerLeftHeld, at, keys);
        Frame(kPointerIdle, path.empty() ? from : path.back(), keys);
    }
    // A rectangle gesture: press, a drag frame, release.
    void DragRectangle(Vec3 from, Vec3 to, ToolKeys keys = {}) {
        last = from;
        Frame(kPointerLeftPressed, from, keys);
        Frame(kPointerLeftDrag, to, keys);
        Frame(kPointerLeftDrag, to, keys);
        Frame(kPointerIdle, to, keys);
    }

    std::vector<Vec3> points;
    std::unique_ptr<PointTool> tool;
    Vec3 last;
};

// A box 100 wide and 50 high: top left, bottom right and the middle.
std::vector<Vec3> ToolBoxPoints() { return {{0.0f, 50.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {50.0f, 25.0f, 0.0f}}; }

// Sides in world units with y pointing up, so top is the larger y.
struct ExpectedBox {
    float left, right, top, bottom;
};

// Corner 0 holds left and top, corner 1 right and bottom. The label names the case, as the helper
// is called from loops.
void ExpectBox(const CLeTool& tool, ExpectedBox box, const char* what) {
    EXPECT_FLOAT_EQ(tool.boxCorners[0].x, box.left) << what;
    EXPECT_FLOAT_EQ(tool.boxCorners[1].x, box.right) << what;
    EXPECT_FLOAT_EQ(tool.boxCorners[0].y, box.top) << what;
    EXPECT_FLOAT_EQ(tool.boxCorners[1].y, box.bottom) << what;
}

}  // namespace

TEST_F(LeToolTest, StartsWithoutCapabilitiesAndIgnoresThePointer) {
    points = {{10.0f, 10.0f, 0.0f}};
    // The smallest concrete tool: it sets nothing in the base, so the values read below are the
    // base's own defaults. The counter would show a click that reached the selection.
    struct BareTool final : CLeTool {
        using CLeTool::CLeTool;
        void Deactivate(uint32_t) override {}
        void Reset() override {}
        void PropertyMenu() override {}
        uint32_t IsSelectionEditable() override { return 0; }
        int32_t GetCount() override { return 0; }
        void ClearSelection() override { ++clears; }
        int32_t clears = 0;
    } bare(editor);
    EXPECT_EQ(bare.capabilities, 0u);
    EXPECT_EQ(bare.kindId, 5u);
    EXPECT_EQ(bare.axisLock, kAxisLockUndecided);
    EXPECT_EQ(bare.grabbedHandle, -1);
    EXPECT_EQ(bare.gesture, kGestureNone);
    EXPECT_EQ(bare.relativePositions, nullptr);
    EXPECT_EQ(bare.boxValid, 0u);
    editor->mouseState = kPointerLeftClick;
    bare.HandlePointer(0, 1, ToolInput{});
    EXPECT_EQ(bare.clears, 0) << "a tool without capabilities leaves the pointer alone";
}

// Handles run clockwise from the top left: even numbers are corners, odd ones the middles of the
// sides. A box without width can be scaled in height only, which leaves 1 and 5; without height, 3
// and 7 remain. A single point has neither extent, yet its box is still valid.
TEST_F(LeToolTest, HandlesAreEnabledByTheBoxExtents) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        std::vector<int32_t> enabled;
    };
    const Case cases[] = {
        {"a box", ToolBoxPoints(), {0, 1, 2, 3, 4, 5, 6, 7}},
        {"zero width", {{5.0f, 0.0f, 0.0f}, {5.0f, 40.0f, 0.0f}}, {1, 5}},
        {"zero height", {{0.0f, 7.0f, 0.0f}, {30.0f, 7.0f, 0.0f}}, {3, 7}},
        {"a single point", {{3.0f, 4.0f, 0.0f}}, {}},
    };
    for (const Case& c : cases) {
        MakeTool(c.points);
        EXPECT_EQ(tool->boxValid, 1u) << c.what;
        for (int32_t i = 0; i < kToolHandleCount; ++i) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), i) != c.enabled.end();
            EXPECT_EQ(tool->handleEnabled[i], expected ? 1u : 0u) << c.what << ", handle " << i;
        }
    }
    MakeTool(ToolBoxPoints());
    const Vec3 expected[kToolHandleCount] = {{0, 50, 0}, {50, 50, 0}, {100, 50, 0}, {100, 25, 0},
                                             {100, 0, 0}, {50, 0, 0},  {0, 0, 0},    {0, 25, 0}};
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        EXPECT_FLOAT_EQ(tool->handlePositions[i].x, expected[i].x) << "handle " << i;
        EXPECT_FLOAT_EQ(tool->handlePositions[i].y, expected[i].y) << "handle " << i;
    }

    // Set directly and followed by RebuildBox, because UpdateSelection would store its own
    // argument over it.
    tool->active = 0;
    tool->RebuildBox();
    EXPECT_EQ(tool->boxValid, 0u) << "an inactive tool has no box";
    tool->active = 1;
    tool->ClearSelection();
    tool->UpdateSelection(0, 1, 1);
    EXPECT_EQ(tool->boxValid, 0u) << "an empty selection has no box";
}

// A corner moves two sides and a side handle one. Handle 0 dragged by (10, 5) takes left from 0 to
// 10 and top from 50 to 55; handle 3 takes right to 110 and ignores the 5 units of height.
TEST_F(LeToolTest, EachHandleScalesItsSides) {
    // Every handle dragged by (10, 5) from a box 0..100 x 0..50.
    const ExpectedBox expected[kToolHandleCount] = {
        {10, 100, 55, 0}, {0, 100, 55, 0}, {0, 110, 55, 0}, {0, 110, 50, 0},
        {0, 110, 50, 5},  {0, 100, 50, 5}, {10, 100, 50, 5}, {10, 100, 50, 0},
    };
    const ToolKeys shift{.shift = 1};
    for (int32_t handle = 0; handle < kToolHandleCount; ++handle) {
        // Starts again from the original box, as the previous round has scaled the points.
        MakeTool(ToolBoxPoints());
        ForgetSteps();
        const Vec3 grab = tool->handlePositions[handle];
        PressToScale(grab);
        EXPECT_EQ(tool->gesture, kGestureScale) << "handle " << handle;
        EXPECT_EQ(tool->grabbedHandle, handle);
        Frame(kPointerLeftHeld, {grab.x + 10.0f, grab.y + 5.0f, 0.0f}, shift);
        const std::string what = "handle " + std::to_string(handle);
        ExpectBox(*tool, expected[handle], what.c_str());
        // The step is expected after the release, which also lets go of the handle and the stored
        // relative positions.
        Frame(kPointerIdle, {grab.x + 10.0f, grab.y + 5.0f, 0.0f}, shift);
        EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoScale}) << what;
        EXPECT_EQ(tool->grabbedHandle, -1);
        EXPECT_EQ(tool->relativePositions, nullptr);
    }
}

// The right side goes from 100 to -50, past the left side at 0, so the box becomes -50 to 0. The
// bottom goes from 0 to 70, past the top at 50, so it becomes 50 to 70. Handle 4 thus turns into
// handle 0.
TEST_F(LeToolTest, ASideDraggedAcrossTheOtherGrabsTheMirrorHandle) {
    MakeTool(ToolBoxPoints());
    const ToolKeys shift{.shift = 1};
    PressToScale({100.0f, 0.0f, 0.0f});
    ASSERT_EQ(tool->grabbedHandle, 4);  // bottom right
    // Across the left side and above the top: both mirrors.
    Frame(kPointerLeftHeld, {-50.0f, 70.0f, 0.0f}, shift);
    EXPECT_EQ(tool->grabbedHandle, 0) << "mirrored across both axes";
    ExpectBox(*tool, {-50, 0, 70, 50}, "flipped");
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);   // the anchored corner stays
    EXPECT_FLOAT_EQ(points[0].y, 50.0f);
    EXPECT_FLOAT_EQ(points[1].x, -50.0f);  // the dragged corner follows the pointer
    EXPECT_FLOAT_EQ(points[1].y, 70.0f);
    // The dragged corner is now the top left one and goes on following the pointer.
    Frame(kPointerLeftHeld, {-60.0f, 80.0f, 0.0f}, shift);
    ExpectBox(*tool, {-60, 0, 80, 50}, "after the flip");
    EXPECT_FLOAT_EQ(points[1].x, -60.0f);
    EXPECT_FLOAT_EQ(points[1].y, 80.0f);
    EXPECT_FLOAT_EQ(points[0].x, 0.0f);
}

// The 10 units of height decide and the 3 units of width are ignored. For handle 0 the height
// grows from 50 to 60, the width becomes 120, and with the right side fixed at 100 the left lands
// on -20. For handle 4 the height shrinks to 40, so the width is 80.
TEST_F(LeToolTest, ControlKeepsACornersProportions) {
    // Each corner moved up by 10 with Ctrl: the box stays twice as wide as high.
    const struct {
        int32_t handle;
        ExpectedBox box;
    } cases[] = {
        {0, {-20, 100, 60, 0}},
        {2, {0, 120, 60, 0}},
        {4, {0, 80, 50, 10}},
        {6, {20, 100, 50, 10}},
    };
    const ToolKeys keys{.shift = 1, .control = 1};
    for (const auto& c : cases) {
        MakeTool(ToolBoxPoints());
        const Vec3 grab = tool->handlePositions[c.handle];
        PressToScale(grab, keys);
        ASSERT_EQ(tool->grabbedHandle, c.handle);
        Frame(kPointerLeftHeld, {grab.x + 3.0f, grab.y + 10.0f, 0.0f}, keys);
        const std::string what = "corner " + std::to_string(c.handle);
        ExpectBox(*tool, c.box, what.c_str());
    }
}

TEST_F(LeToolTest, SymmetricScalingStopsAtExtentOneAndKeepsTheAspect) {
    MakeTool(ToolBoxPoints());
    const ToolKeys shift{.shift = 1};
    PressToScale({50.0f, 25.0f, 0.0f});
    ASSERT_EQ(tool->grabbedHandle, -1) << "no handle at the centre";
    // Each side moves out by the pointer's 10 units, so the box grows from 100 by 50 to 120 by 70.
    Frame(kPointerLeftHeld, {60.0f, 35.0f, 0.0f}, shift);
    ExpectBox(*tool, {-10, 110, 60, -10}, "grown about the centre");
    // The pointer goes back by 100 and 70, more than the half extents of 60 and 35. Both extents
    // stop at 1 instead of turning inside out.
    Frame(kPointerLeftHeld, {-40.0f, -35.0f, 0.0f}, shift);
    ExpectBox(*tool, {49.5f, 50.5f, 25.5f, 24.5f}, "held at 1");
    // Compared exactly below: once at the minimum, a further frame must not let the points drift
    // by rounding.
    const std::vector<Vec3> held = points;
    Frame(kPointerLeftHeld, {-50.0f, -45.0f, 0.0f}, shift);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, held[i].x) << "no further shrinking";
        EXPECT_EQ(points[i].y, held[i].y);
    }

    // With Ctrl the aspect taken at the start (1 : 2) holds at the minimum too.
    MakeTool(ToolBoxPoints());
    const ToolKeys keys{.shift = 1, .control = 1};
    // Pressed through Frame, without arming Shift again; PressToScale set that mode earlier in the
    // test.
    last = {50.0f, 25.0f, 0.0f};
    Frame(kPointerLeftPressed, last, keys);
    // Ten units up make the height 70 and the width follows at 140, from -20 to 120, although the
    // pointer did not move sideways.
    Frame(kPointerLeftHeld, {50.0f, 35.0f, 0.0f}, keys);
    ExpectBox(*tool, {-20, 120, 60, -10}, "proportional growth");
    Frame(kPointerLeftHeld, {50.0f, -35.0f, 0.0f}, keys);
    EXPECT_FLOAT_EQ(tool->boxCorners[0].y - tool->boxCorners[1].y, 1.0f);
    EXPECT_FLOAT_EQ(tool->boxCorners[1].x - tool->boxCorners[0].x, 2.0f);
    EXPECT_FLOAT_EQ((tool->boxCorners[0].x + tool->boxCorners[1].x) * 0.5f, 50.0f) << "centred";
}

// The world ends at 5120 in both directions. Of the requested (300, -100), the first object has
// 120 left in x and the second 20 in y, so both move by (120, -20). The axes are limited
// separately, and the tightest object on an axis sets the limit for the group.
TEST_F(LeToolTest, AMoveStopsTheWholeSelectionAtTheFirstObjectsEdge) {
    MakeTool({{5000.0f, 0.0f, 0.0f}, {4000.0f, -5100.0f, 0.0f}});
    editor->modifierMode = kModifierShift;  // armed, but Shift is not held: a move
    Drag({0.0f, 0.0f, 0.0f}, {{300.0f, -100.0f, 0.0f}});
    EXPECT_EQ(editor->modifierMode, kModifierNone) << "a move ends the armed gesture";
    EXPECT_FLOAT_EQ(points[0].x, 5120.0f);
    EXPECT_FLOAT_EQ(points[0].y, -20.0f);
    EXPECT_FLOAT_EQ(points[1].x, 4120.0f) << "keeps its distance to the stopped object";
    EXPECT_FLOAT_EQ(points[1].y, -5120.0f);
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoMove});

    // Pushed further out, nothing moves and no step is made.
    ForgetSteps();
    Drag({0.0f, 0.0f, 0.0f}, {{50.0f, -50.0f, 0.0f}});
    EXPECT_FLOAT_EQ(points[0].x, 5120.0f);
    EXPECT_FLOAT_EQ(points[1].y, -5120.0f);
    EXPECT_TRUE(PushedSteps().empty());
}

// At a step of 20 the point (95, 41) goes to (100, 40), and the other one gets the same shift of
// (5, -1). The next 22 units of travel carry the group one line further in x, while 4 units in y
// are too few to reach another line. The first snap and the move share one undo step.
TEST_F(LeToolTest, WithTheGridOnTheObjectNearestThePointerLandsOnIt) {
    editor->snapToGrid = 1;
    ASSERT_EQ(editor->GetGridStep(-1), 20.0f);
    MakeTool({{13.0f, 7.0f, 0.0f}, {95.0f, 41.0f, 0.0f}});
    last = {90.0f, 40.0f, 0.0f};
    Frame(kPointerLeftPressed, last);
    EXPECT_FLOAT_EQ(points[1].x, 100.0f) << "the nearest object snaps at once";
    EXPECT_FLOAT_EQ(points[1].y, 40.0f);
    EXPECT_FLOAT_EQ(points[0].x, 18.0f) << "the others keep their distance to it";
    EXPECT_FLOAT_EQ(points[0].y, 6.0f);
    Frame(kPointerLeftHeld, {112.0f, 44.0f, 0.0f});
    EXPECT_FLOAT_EQ(points[1].x, 120.0f) << "then moves go from line to line";
    EXPECT_FLOAT_EQ(points[1].y, 40.0f);
    EXPECT_FLOAT_EQ(points[0].x, 38.0f);
    Frame(kPointerIdle, {112.0f, 44.0f, 0.0f});
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoMove});
}

// Alt is held without being armed, so the gesture stays a move. The distance is measured from the
// press point: a jump from (8, 9) to (-9, -9) is large, but still within 10 of the start. Movement
// made before the axis is decided is lost, so the horizontal path ends at 20 but moves the points
// by 12, the 8 units up to the deciding frame being dropped.
TEST_F(LeToolTest, AltLocksAMoveToTheFirstAxisPastTenUnits) {
    struct Case {
        const char* what;
        std::vector<Vec3> path;
        Vec3 moved;
    };
    const Case cases[] = {
        {"never past 10", {{4, 3, 0}, {8, 9, 0}, {-9, -9, 0}}, {0, 0, 0}},
        {"horizontal wins and stays",
         {{4, 3, 0}, {8, 9, 0}, {12, 9, 0}, {12, 40, 0}, {20, 40, 0}},
         {12, 0, 0}},
        {"vertical wins and stays", {{2, -11, 0}, {30, -11, 0}, {30, -20, 0}}, {0, -20, 0}},
    };
    for (const Case& c : cases) {
        MakeTool({{0.0f, 0.0f, 0.0f}, {50.0f, 50.0f, 0.0f}});
        Drag({0.0f, 0.0f, 0.0f}, c.path, ToolKeys{.alt = 1});
        EXPECT_FLOAT_EQ(points[0].x, c.moved.x) << c.what;
        EXPECT_FLOAT_EQ(points[0].y, c.moved.y) << c.what;
        EXPECT_FLOAT_EQ(points[1].x, 50.0f + c.moved.x) << c.what;
        // A path that never decides an axis leaves the points alone and must not add an empty
        // step.
        EXPECT_EQ(PushedSteps().size(), c.moved.x != 0.0f || c.moved.y != 0.0f ? 1u : 0u) << c.what;
        ForgetSteps();
    }
}

// A pointer travel of 100 units is one radian, and a step is about 0.3927. With Ctrl, 20 units
// give 0.2 and nothing turns; after 40 units 0.4 passes the step and one whole step is applied.
// After a free turn of 0.1, a Ctrl move ahead turns by the remaining 0.2927 and one back by -0.1.
// Frames that turn nothing do not call Rotate, so applied can be shorter than moves.
TEST_F(LeToolTest, RotationFollowsThePointerAndCtrlSnapsToEighthsOfPi) {
    constexpr float kStep = kRotationSnapStep;
    struct Move {
        float dx;
        uint32_t control;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        std::vector<float> applied;
    };
    const Case cases[] = {
        {"free", {{10, 0}, {-25, 0}}, {0.1f, -0.25f}},
        {"Ctrl from the start: a step once a whole step is passed", {{20, 1}, {20, 1}, {5, 1}}, {kStep}},
        {"Ctrl ahead of a free turn lands on the next line", {{10, 0}, {5, 1}}, {0.1f, kStep - 0.1f}},
        {"Ctrl back from a free turn lands on the last line", {{10, 0}, {-5, 1}}, {0.1f, -0.1f}},
        {"Ctrl ahead of a turn back", {{-10, 0}, {5, 1}}, {-0.1f, 0.1f}},
        {"Ctrl back of a turn back", {{-10, 0}, {-5, 1}}, {-0.1f, -(kStep - 0.1f)}},
        {"free again after Ctrl counts from the line",
         {{50, 1}, {10, 0}, {5, 1}},
         {kStep, 0.1f, kStep - 0.1f}},
        {"a first Ctrl frame on the line waits for a whole step", {{10, 0}, {-10, 0}, {5, 1}, {40, 1}}, {0.1f, -0.1f, kStep}},
    };
    for (const Case& c : cases) {
        MakeTool({{10.0f, 10.0f, 0.0f}});  // one object turns in place
        editor->modifierMode = kModifierAlt;
        float x = 0.0f;
        last = {x, 0.0f, 0.0f};
        Frame(kPointerLeftPressed, last, ToolKeys{.alt = 1});
        ASSERT_EQ(tool->gesture, kGestureRotate) << c.what;
        for (const Move& move : c.moves) {
            x += move.dx;
            Frame(kPointerLeftHeld, {x, 0.0f, 0.0f}, ToolKeys{.alt = 1, .control = move.control});
        }
        ASSERT_EQ(tool->turns.size(), c.applied.size()) << c.what;
        // The single turns may be partial; it is their sum that has to lie on a multiple of the
        // step when the last frame held Ctrl.
        float total = 0.0f;
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_NEAR(tool->turns[i].x, c.applied[i], 1e-5f) << c.what << ", turn " << i;
            EXPECT_EQ(tool->turns[i].y, 1.0f) << "a single object turns by itself";
            total += tool->turns[i].x;
        }
        if (c.moves.back().control) {
            const float steps = total / kStep;
            EXPECT_NEAR(steps, std::round(steps), 1e-4f) << c.what << ": ends on the pi/8 grid";
        }
        EXPECT_FLOAT_EQ(points[0].x, 10.0f) << c.what;
        Frame(kPointerIdle, {x, 0.0f, 0.0f}, ToolKeys{.alt = 1});
    }
}

// The centre is (0, 5). A quarter turn takes the offset (-10, 0) to (0, -10), so the first point
// lands on (0, -5) and the second on (0, 15).
TEST_F(LeToolTest, AGroupTurnsAboutItsCentreUnlessShiftOrTheWorldEdgeForbids) {
    MakeTool({{-10.0f, 5.0f, 0.0f}, {10.0f, 5.0f, 0.0f}});
    editor->modifierMode = kModifierAlt;
    // Pointer travel for a quarter turn, at 100 units per radian.
    const float quarter = 1.5707964f * 100.0f;
    Drag({0, 0, 0}, {{quarter, 0, 0}}, ToolKeys{.alt = 1});
    EXPECT_EQ(points[0].x, 0.0f) << "a turn's float error near 0 is dropped";
    EXPECT_EQ(points[1].x, 0.0f);
    EXPECT_FLOAT_EQ(points[0].y, -5.0f);
    EXPECT_FLOAT_EQ(points[1].y, 15.0f);
    ASSERT_EQ(tool->turns.size(), 1u);
    EXPECT_EQ(tool->turns[0].y, 0.0f) << "the objects turn with the group";
    EXPECT_EQ(PushedSteps(), std::vector<uint32_t>{kUndoRotate});

    // Shift: each turns in place.
    MakeTool({{-10.0f, 5.0f, 0.0f}, {10.0f, 5.0f, 0.0f}});
    // Alt is still armed from the start of the test and selects the turn; Shift only changes how
    // it is applied.
    Drag({0, 0, 0}, {{quarter, 0, 0}}, ToolKeys{.shift = 1, .alt = 1});
    EXPECT_FLOAT_EQ(points[0].x, -10.0f);
    EXPECT_FLOAT_EQ(points[1].x, 10.0f);
    ASSERT_EQ(tool->turns.size(), 1u);
    EXPECT_EQ(tool->turns[0].y, 1.0f);

    // Turned a quarter, one object would leave the world: positions stay.
    MakeTool({{5100.0f, 0.0f, 0.0f}, {5100.0f, 100.0f, 0.0f}});
    Drag({0, 0, 0}, {{quarter, 0, 0}}, ToolKeys{.alt = 1});
    EXPECT_FLOAT_EQ(points[0].x, 5100.0f);
    EXPECT_FLOAT_EQ(points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(points[1].x, 5100.0f);
    EXPECT_FLOAT_EQ(points[1].y, 100.0f);
    EXPECT_EQ(tool->turns.size(), 1u) << "the orientations have turned";
}

// The press, both held frames and the release share one position. Even so each gesture starts and
// ends properly, and the level must remain marked as saved, since nothing in it differs.
TEST_F(LeToolTest, AGestureThatChangedNothingPushesNoStep) {
    const struct {
        const char* what;
        uint32_t modifier;
        ToolKeys keys;
        Vec3 from;
    } cases[] = {
        {"move", kModifierNone, {}, {50, 25, 0}},
        {"rotate", kModifierAlt, {.alt = 1}, {50, 25, 0}},
        {"scale by a handle", kModifierShift, {.shift = 1}, {100, 50, 0}},
        {"symmetric scale", kModifierShift, {.shift = 1}, {50, 25, 0}},
    };
    for (const auto& c : cases) {
        MakeTool(ToolBoxPoints());
        editor->modifierMode = c.modifier;
        editor->saved = 1;
        Drag(c.from, {c.from, c.from}, c.keys);
        EXPECT_TRUE(PushedSteps().empty()) << c.what;
        EXPECT_EQ(editor->saved, 1u) << c.what;
        EXPECT_EQ(tool->moved, 0u) << c.what;
        EXPECT_EQ(tool->gesture, kGestureNone) << c.what;
    }
}

// At a step of 5, 7.5 lies halfway between 5 and 10 and goes to 5; -7.5 goes to -5 in the same
// way. -2.6 is past the middle and goes to -5. A value already on a line makes no step.
TEST_F(LeToolTest, SnapRoundsToTheNearestLineWithTiesTowardZero) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {-7.5f, -5.0f}, {7.5f, 5.0f},   {12.6f, 15.0f}, {-12.6f, -15.0f}, {2.4f, 0.0f},
        {-2.6f, -5.0f}, {0.0f, 0.0f},   {5115.1f, 5115.0f}, {-5117.5f, -5115.0f},
    };
    for (const Case& c : cases) {
        MakeTool({{c.in, 20.0f, 0.0f}});
        tool->gridStep = 5.0f;
        ForgetSteps();
        const bool off = c.in != c.out;
        EXPECT_EQ(tool->IsSelectionOffGrid(), off ? 1u : 0u) << c.in;
        tool->SnapSelectionToGrid();
        EXPECT_EQ(points[0].x, c.out) << c.in;
        EXPECT_EQ(points[0].y, 20.0f);
        EXPECT_EQ(PushedSteps().size(), off ? 1u : 0u) << c.in;
        EXPECT_EQ(tool->IsSelectionOffGrid(), 0u) << c.in << " after the snap";
    }
}

// The values miss a line by rounding only, 5119.9995 by 0.0005. They must be left as they are
// rather than tidied to the line: the comparison is with the input itself, and neither a step nor
// an unsaved level may result.
TEST_F(LeToolTest, AFloatErrorBesideAGridLineIsOnTheGrid) {
    const float nearLines[] = {39.999996f, 40.000004f, -19.999998f, 5119.9995f, 1e-6f};
    for (const float c : nearLines) {
        MakeTool({{c, c, 0.0f}, {10.0f, 5.0f, 0.0f}});
        tool->gridStep = 5.0f;
        ForgetSteps();
        editor->saved = 1;
        EXPECT_EQ(tool->IsSelectionOffGrid(), 0u) << c;
        tool->SnapSelectionToGrid();
        EXPECT_EQ(points[0].x, c) << c;
        EXPECT_TRUE(PushedSteps().empty()) << c;
        EXPECT_EQ(editor->saved, 1u) << c;
    }
}

TEST_F(LeToolTest, RectanglesSelectAddWithShiftAndRemoveWithAlt) {
    MakeTool({{10, 10, 0}, {20, 20, 0}, {100, 100, 0}, {-50, -50, 0}}, 0);
    // Point 3 lies outside the first rectangle, so its absence afterwards proves that the old
    // selection was replaced.
    tool->selected = {3};
    tool->changed = 1;
    DragRectangle({0, 0, 0}, {30, 30, 0});
    EXPECT_EQ(tool->selected, (std::vector<size_t>{0, 1})) << "a plain rectangle replaces";
    // Dragged downwards, so the start has the higher y. The tool has to put the corners in order
    // before SelectByRectangle sees them.
    DragRectangle({90, 110, 0}, {110, 90, 0}, ToolKeys{.shift = 1});
    EXPECT_EQ(tool->selected, (std::vector<size_t>{0, 1, 2})) << "Shift adds";
    DragRectangle({15, 15, 0}, {25, 25, 0}, ToolKeys{.alt = 1});
    EXPECT_EQ(tool->selected, (std::vector<size_t>{0, 2})) << "Alt removes";
    EXPECT_EQ(tool->gesture, kGestureNone);

    // Space held moves the start with the pointer: the rectangle slides.
    last = {-60, -60, 0};
    Frame(kPointerLeftPressed, last);
    Frame(kPointerLeftDrag, {-40, -40, 0});
    // The pointer advances by 100 from -40 to 60, and the start moves along from -60 to 40. Had it
    // stayed, the rectangle would have held points 0, 1 and 3.
    Frame(kPointerLeftDrag, {60, 60, 0}, ToolKeys{.space = 1});
    Frame(kPointerIdle, {60, 60, 0});
    EXPECT_EQ(tool->selected, (std::vector<size_t>{})) << "the rectangle 40..60 holds none";

    // A tool whose category is not the editor's only drops its selection.
    tool->selected = {0};
    // The tool's kind is kEditorToolEntity, so another filter takes it out of use. The rectangle
    // covers two points, yet none may be selected.
    editor->categoryFilter = kEditorToolDoor;
    DragRectangle({0, 0, 0}, {30, 30, 0});
    EXPECT_TRUE(tool->selected.empty());
    EXPECT_EQ(tool->gesture, kGestureNone);
}

// A plain click selects and replaces, Shift selects without replacing, and Alt deselects without
// replacing. The click is a single frame with its own mouse state; no press comes before it.
TEST_F(LeToolTest, ClicksSelectReplaceAndDeselectByModifier) {
    MakeTool({{10, 10, 0}}, 0);
    const struct {
        ToolKeys keys;
        float select, replace;
    } cases[] = {{{}, 1, 1}, {{.shift = 1}, 1, 0}, {{.alt = 1}, 0, 0}};
    for (const auto& c : cases) {
        tool->clicks.clear();
        last = {7, 8, 0};
        Frame(kPointerLeftClick, last, c.keys);
        ASSERT_EQ(tool->clicks.size(), 1u);
        EXPECT_EQ(tool->clicks[0].x, c.select);
        EXPECT_EQ(tool->clicks[0].y, c.replace);
        EXPECT_EQ(tool->clickPoints.back().x, 7.0f);
    }
    // With another category in the filter the click must not reach SelectByClick, which the empty
    // record confirms at the end.
    editor->categoryFilter = kEditorToolHull;
    tool->clicks.clear();
    tool->SelectAll();
    Frame(kPointerLeftClick, {7, 8, 0}, ToolKeys{.shift = 1});
    EXPECT_EQ(tool->selected.size(), 1u) << "an inactive tool keeps its selection on an adding click";
    Frame(kPointerLeftClick, {7, 8, 0});
    EXPECT_TRUE(tool->selected.empty()) << "and drops it on a replacing one";
    EXPECT_TRUE(tool->clicks.empty());
}

// Sizes follow the camera height so that they look the same at any zoom: at 1000 the outline is
// 3.75 wide and a marker 15.625, twice the catch radius. Half a marker added to its left edge
// therefore gives the handle's position.
TEST_F(LeToolTest, TheBoxAndTheRectangleAreDrawnToTheCameraHeight) {
    MakeTool(ToolBoxPoints());
    PressToScale({100, 0, 0});
    shapes.Reset();
    tool->DrawBox();
    const std::vector<ShapeRecord> filled = Shapes(kShapeRectangle);
    ASSERT_EQ(filled.size(), 4u + kToolHandleCount) << "outline sides and one marker per handle";
    EXPECT_FLOAT_EQ(filled[0].point1.y - filled[0].point2.y, 0.00375f * 1000.0f) << "outline width";
    EXPECT_FLOAT_EQ(filled[0].colour1[0], 0.8f);
    EXPECT_FLOAT_EQ(filled[0].colour1[3], 0.75f);
    int32_t grabbed = 0;
    for (size_t i = 4; i < filled.size(); ++i) {
        EXPECT_FLOAT_EQ(filled[i].point2.x - filled[i].point1.x, 2.0f * 1000.0f / 128.0f);
        // The grabbed handle is told apart by its red value; here it is the bottom right one at
        // (100, 0).
        if (filled[i].colour1[0] == 0.9f) {
            ++grabbed;
            EXPECT_FLOAT_EQ(filled[i].point1.x + 1000.0f / 128.0f, 100.0f) << "the grabbed handle";
            EXPECT_FLOAT_EQ(filled[i].point1.y - 1000.0f / 128.0f, 0.0f);
        }
    }
    EXPECT_EQ(grabbed, 1);
    // Ends the scale before transform mode is switched off below.
    Frame(kPointerIdle, last, ToolKeys{.shift = 1});

    tool->ToggleTransformMode();
    shapes.Reset();
    tool->DrawBox();
    EXPECT_EQ(shapes.GetCount(), 0) << "only in transform mode";

    last = {0, 0, 0};
    Frame(kPointerLeftPressed, last);
    Frame(kPointerLeftDrag, {40, 20, 0});
    // The rectangle is drawn while the pointer is handled, so the shapes are cleared just before
    // the frame under test. The circle marks its middle, (20, 10) for a rectangle from (0, 0) to
    // (40, 20).
    shapes.Reset();
    Frame(kPointerLeftDrag, {40, 20, 0});
    const std::vector<ShapeRecord> rectangle = Shapes(kShapeRectangle);
    const std::vector<ShapeRecord> circle = Shapes(kShapeCircle);
    ASSERT_EQ(rectangle.size(), 1u);
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_FLOAT_EQ(rectangle[0].colour1[3], 0.5f);
    EXPECT_FLOAT_EQ(rectangle[0].point2.x, 40.0f);
    EXPECT_FLOAT_EQ(circle[0].size, 1.25f);
    EXPECT_EQ(circle[0].segments, 30u);
    EXPECT_FLOAT_EQ(circle[0].point1.x, 20.0f);
    EXPECT_FLOAT_EQ(circle[0].point1.y, 10.0f);
}

// The scale has already changed the points when the restore comes, so a step would normally follow
// on release. The restore has to drop the gesture, its targets and its relative positions instead.
TEST_F(LeToolTest, RestoringInTransformModeEndsTheGestureWithoutAStep) {
    MakeTool(ToolBoxPoints());
    PressToScale({100, 0, 0});
    Frame(kPointerLeftHeld, {110, 0, 0}, ToolKeys{.shift = 1});
    ASSERT_EQ(tool->moved, 1u);
    // These entries are released by the save that follows. The count of 3 further down comes from
    // the three selected points; without the release it would be 6.
    for (int i = 0; i < 3; ++i)
        tool->savedIds.Add(std::malloc(8));
    tool->SaveSelectionIds();
    tool->RestoreSelectionIds();
    EXPECT_EQ(tool->gesture, kGestureNone);
    EXPECT_EQ(tool->grabbedHandle, -1);
    EXPECT_EQ(tool->relativePositions, nullptr);
    EXPECT_EQ(tool->transformTargets.GetCount(), 0);
    EXPECT_TRUE(PushedSteps().empty());
    EXPECT_EQ(tool->savedIds.GetCount(), 3) << "the ids wait for the subclass";
    tool->FreeSavedIds();
    EXPECT_EQ(tool->savedIds.GetCount(), 0);
}

TEST_F(LeToolTest, InputIsTheCursorSinceTheLastUpdateAndTheLeftModifiers) {
    MakeTool({{0.0f, 0.0f, 0.0f}});
    ScriptedInputDevice device;
    CInput input(device);
    engine->input = &input;
    const struct {
        uint8_t key;
        ToolKeys held;
    } cases[] = {
        {42, {.shift = 1}}, {56, {.alt = 1}}, {29, {.control = 1}}, {57, {.space = 1}},
        {54, {}},  // the right Shift is no editor key
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        // Leaves one key down per case, so a modifier that stuck from the previous case would show
        // up. The device state reaches the tool only after input.Update.
        device.ReleaseAllKeys();
        device.SetKey(c.key, true);
        input.Update();
        editor->cursorWorld = {x, 2.0f * x, 0.0f};
        const ToolInput read = tool->ReadToolInput();
        EXPECT_EQ(read.pointer.x, x) << int(c.key);
        EXPECT_EQ(read.pointer.y, 2.0f * x);
        // The first read has no earlier cursor position to compare with.
        if (x > 0.0f) {
            EXPECT_EQ(read.previous.x, x - 1.0f) << "the point of the last read";
        }
        EXPECT_EQ(read.shift, c.held.shift) << int(c.key);
        EXPECT_EQ(read.alt, c.held.alt) << int(c.key);
        EXPECT_EQ(read.control, c.held.control) << int(c.key);
        EXPECT_EQ(read.space, c.held.space) << int(c.key);
        x += 1.0f;
    }
    // The input object is local to this test, so the engine must not keep its address past the
    // end.
    engine->input = nullptr;
}

// The saved ids are indices, which stay valid when the objects are replaced; the targets gathered
// at the press are addresses and do not.
TEST_F(LeToolTest, ASelectionSavedBeforeAReloadComesBackOnTheNewObjects) {
    MakeTool(ToolBoxPoints());
    tool->selected = {0, 2};
    tool->changed = 1;
    PressToScale({50, 25, 0});
    ASSERT_EQ(tool->gesture, kGestureScale);
    tool->SaveSelectionIds();
    ASSERT_EQ(tool->savedIds.GetCount(), 2);
    {
        // The level is read anew: every object is a new one.
        std::vector<Vec3> reloaded = points;
        reloaded[2] = {60.0f, 30.0f, 0.0f};
        // The old buffer is freed at the end of this block, so targets left from the press would
        // point into released memory.
        points.swap(reloaded);
    }
    tool->RestoreSelectionIds();
    EXPECT_EQ(tool->gesture, kGestureNone) << "the running gesture ends";
    EXPECT_EQ(tool->relativePositions, nullptr);
    // An idle frame rebuilds the box from the new points, (0, 50) and (60, 30). It also shows that
    // the abandoned scale is not completed late.
    Frame(kPointerIdle, last);
    EXPECT_TRUE(PushedSteps().empty());
    EXPECT_EQ(tool->selected, (std::vector<size_t>{0, 2}));
    ExpectBox(*tool, {0, 60, 50, 30}, "the box of the reloaded objects");
    // Shift is still armed but not held, so this is a move of the restored selection.
    Drag({0, 0, 0}, {{5, 0, 0}});
    EXPECT_FLOAT_EQ(points[2].x, 65.0f) << "moves reach the reloaded objects";
    EXPECT_FLOAT_EQ(points[1].x, 100.0f) << "and only the selected ones";
    tool->FreeSavedIds();
    EXPECT_EQ(tool->savedIds.GetCount(), 0);
}

// At a handle the shared scaling runs unasked, even though the tool would answer 0. At the centre
// the answer decides: 1 grows the box by 10 on both sides, 0 leaves it at 0 to 100 because this
// tool resizes nothing.
TEST_F(LeToolTest, ScalingAsksTheToolFirstWhenNoHandleIsHeld) {
    const ToolKeys shift{.shift = 1};
    struct Case {
        const char* what;
        Vec3 grab;
        uint32_t answer;
        int32_t asks;
        float left, right;
    };
    const Case cases[] = {
        {"a handle: the shared scale, unasked", {100, 50, 0}, 0, 0, 0, 110},
        {"no handle, the tool declines", {50, 25, 0}, 1, 1, -10, 110},
        {"no handle, the tool resized itself", {50, 25, 0}, 0, 1, 0, 100},
    };
    for (const Case& c : cases) {
        MakeTool(ToolBoxPoints());
        tool->selfScaleAnswer = c.answer;
        PressToScale(c.grab);
        EXPECT_EQ(tool->prepares, 1) << c.what;
        // Leaves out questions asked during the press frame, so the count covers the held frame
        // alone.
        tool->selfScaleAsks = 0;
        Frame(kPointerLeftHeld, {c.grab.x + 10.0f, c.grab.y, 0.0f}, shift);
        EXPECT_EQ(tool->selfScaleAsks, c.asks) << c.what;
        EXPECT_FLOAT_EQ(tool->boxCorners[0].x, c.left) << c.what;
        EXPECT_FLOAT_EQ(tool->boxCorners[1].x, c.right) << c.what;
        Frame(kPointerIdle, {c.grab.x + 10.0f, c.grab.y, 0.0f}, shift);
    }
}

// A count of 1 picks the first name and 3 picks the second; the number itself does not appear in
// the text.
TEST(LeToolMessage, NamesOneObjectInTheSingular) {
    char text[64];
    FormatLimitMessage(text, sizeof text, "Door", "Doors", 1);
    EXPECT_STREQ(text, "New Door would exceed the maximum limit.");
    FormatLimitMessage(text, sizeof text, "Door", "Doors", 3);
    EXPECT_STREQ(text, "New Doors would exceed the maximum limit.");
}
