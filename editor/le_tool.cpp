/*
 * Turns mouse input into the gestures the editor's tools share: picking objects by click or
 * rectangle, and moving, turning or scaling the picked ones. HandlePointer chooses a gesture from
 * sub-mode, mouse state and keys; a Begin method sets its start values, a Step method applies the
 * pointer's travel of each frame, and EndGesture files one undo step if something moved. Objects
 * are read and written through transformTargets, which UpdateSelection collects anew once the
 * selection has changed. The box, its handles and the relative positions derive from those targets
 * and have to be refreshed along with them.
 */
#include "editor/le_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "elements/transform_target.h"
#include "engine/input/input.h"
#include "game/shape_batch.h"

// Handles run clockwise from the top left corner. The first two numbers are the place in the box:
// 0 to 1 from left to right, 0 to -1 from top to bottom. The other two are the handles opposite it
// horizontally and vertically, -1 for none: handle 0 mirrors to 2 (top right) and 6 (bottom left).
// ScaleStep relies on these indices, so reordering the table means renumbering them.
const ToolHandle kToolHandles[kToolHandleCount] = {
    {0.0f, 0.0f, 2, 6},   {0.5f, 0.0f, -1, 5},  {1.0f, 0.0f, 0, 4},   {1.0f, -0.5f, 7, -1},
    {1.0f, -1.0f, 6, 2},  {0.5f, -1.0f, -1, 1}, {0.0f, -1.0f, 4, 0},  {0.0f, -0.5f, 3, -1},
};

namespace {

constexpr float kToolBoxColour[4] = {0.8f, 0.8f, 0.0f, 0.75f};
constexpr float kToolGrabbedColour[4] = {0.9f, 0.5f, 0.5f, 0.8f};
constexpr float kToolRectangleColour[4] = {1.0f, 1.0f, 0.0f, 0.5f};

// A NaN coordinate fails the comparisons and counts as outside.
bool ToolInWorld(float c) { return c >= -kEditorWorldBound && c <= kEditorWorldBound; }

// The nearest multiple of step; a tie goes toward zero.
float ToolNearestGridLine(float c, float step) {
    // With a step of 20, 31 gives 1.55 and goes to 40, 30 is a tie and goes to 20, and -31 goes to
    // -40. The step must not be 0, which the callers in this file test first.
    const double q = double(c) / double(step);
    double n = std::trunc(q);
    const double fraction = q - n;
    if (fraction > 0.5)
        n += 1.0;
    else if (fraction < -0.5)
        n -= 1.0;
    return float(n * double(step));
}

bool ToolOnGridLine(float c, float step) { return std::fabs(c - ToolNearestGridLine(c, step)) <= kGridTolerance; }

// Leaves c alone when it is on the grid already, within the tolerance.
float ToolSnappedCoordinate(float c, float step) { return ToolOnGridLine(c, step) ? c : ToolNearestGridLine(c, step); }

// The camera height as a positive distance: the box's lines and handles scale with it.
float ToolViewHeight(const CLevelEditor* editor) { return editor ? -editor->cameraHeight : 0.0f; }

}  // namespace

void FormatLimitMessage(char* text, size_t size, const char* singular, const char* plural, int32_t count) {
    std::snprintf(text, size, "New %s would exceed the maximum limit.", count == 1 ? singular : plural);
}

CLeTool::CLeTool(CLevelEditor* editor) : owner(editor) { RebuildBox(); }

CLeTool::~CLeTool() {
    DeleteTargets();
    FreeSavedIds();
    DeleteRelativePositions();
}

// Does its work only after a change of the selection. The old targets are deleted before new ones
// are collected, because the list owns them. Outside transform mode the box is left alone, as
// ToggleTransformMode builds it on entry.
uint32_t CLeTool::UpdateSelection(uint32_t, uint32_t, uint32_t) {
    if (!changed)
        return 0;
    DeleteTargets();
    CollectTransformTargets(transformTargets);
    if (subMode == kToolSubModeTransform)
        RebuildBox();
    // The editor asks every tool next frame whether its selection is off the grid.
    if (owner)
        owner->gridCheckRequest = 1;
    changed = 0;
    return 0;
}

uint32_t CLeTool::ToggleCreateMode() {
    subMode = subMode == kToolSubModeCreate ? kToolSubModeNormal : kToolSubModeCreate;
    return subMode;
}

void CLeTool::ToggleTransformMode() {
    if (subMode == kToolSubModeTransform) {
        subMode = kToolSubModeNormal;
        return;
    }
    subMode = kToolSubModeTransform;
    RebuildBox();
    // Clears the mark of an earlier gesture, so entering the mode does not count as a move.
    moved = 0;
}

void CLeTool::LeaveSubMode() {
    if (subMode == kToolSubModeNormal)
        return;
    subMode = kToolSubModeNormal;
    refresh = 1;
}

// Targets and relative positions are matched by index, so both go together. The gesture is dropped
// without EndGesture and therefore files no undo step.
void CLeTool::RestoreSelectionIds() {
    if (subMode != kToolSubModeTransform)
        return;
    DeleteTargets();
    DropGesture();
}

float CLeTool::GetToolGridStep() { return owner ? owner->GetGridStep(-1) : 20.0f; }

// The entries are released with free, so whatever fills savedIds has to allocate them with malloc
// or its relatives, not with new.
void CLeTool::FreeSavedIds() {
    for (int32_t i = savedIds.GetCount() - 1; i >= 0; --i)
        std::free(savedIds.GetAt(i));
    savedIds.RemoveAll();
}

// The mixed tool is active under every filter; another tool is active when the filter shows all
// categories or its own.
uint32_t CLeTool::IsToolActive() const {
    if (kindId == uint32_t(kEditorToolAll))
        return 1;
    if (!owner)
        return 0;
    return owner->categoryFilter == kEditorToolAll || owner->categoryFilter == int32_t(kindId) ? 1 : 0;
}

// The mean of the positions, not the middle of the box: objects at x 0, 0 and 30 have their centre
// at 10, while the box has its middle at 15. An empty selection gives the origin.
void CLeTool::GetSelectionCentre(Vec3& out) const {
    Vec3 sum;
    const int32_t count = transformTargets.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        Vec3 at;
        transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
        Vec3AddAssign(sum, at);
    }
    out = count > 0 ? Vec3Div(sum, float(count)) : Vec3{};
}

uint32_t CLeTool::IsSelectionOffGrid() {
    const float step = GetToolGridStep();
    // Written as a negation so that a NaN step is turned away together with 0 and negative ones.
    if (!(step > 0.0f))
        return 0;
    for (int32_t i = 0; i < transformTargets.GetCount(); ++i) {
        Vec3 at;
        transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
        if (!ToolOnGridLine(at.x, step) || !ToolOnGridLine(at.y, step))
            return 1;
    }
    return 0;
}

void CLeTool::SnapSelectionToGrid() {
    const float step = GetToolGridStep();
    if (!(step > 0.0f))
        return;
    uint32_t any = 0;
    for (int32_t i = 0; i < transformTargets.GetCount(); ++i) {
        CTransformTarget* target = transformTargets.Get<CTransformTarget>(i);
        Vec3 at;
        target->ReadMatrix(at);
        // Each object snaps on its own, so distances within the selection may change, unlike in
        // MoveStep. Coordinates already within the tolerance keep their exact value, and if that
        // holds for all of them no undo step is filed.
        const Vec3 snapped{ToolSnappedCoordinate(at.x, step), ToolSnappedCoordinate(at.y, step), at.z};
        if (snapped.x == at.x && snapped.y == at.y)
            continue;
        target->WriteMatrix(snapped);
        any = 1;
    }
    if (!any)
        return;
    RebuildBox();
    PushUndoStep(kUndoSnapToGrid);
    moved = 1;
    // The selection is on the grid now: the editor's next check withdraws the snap action.
    if (owner)
        owner->gridCheckRequest = 1;
}

// Everything is cleared first, so the early return for an empty selection or an inactive tool
// leaves no old handle to be grabbed. y grows upward: corner 0 is the top left and corner 1 the
// bottom right.
void CLeTool::RebuildBox() {
    boxCorners[0] = Vec3{};
    boxCorners[1] = Vec3{};
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        handlePositions[i] = Vec3{};
        handleEnabled[i] = 0;
    }
    boxHasWidth = 0;
    boxHasHeight = 0;
    boxValid = 0;
    const int32_t count = transformTargets.GetCount();
    if (count == 0 || !active)
        return;
    Vec3 at;
    transformTargets.Get<CTransformTarget>(0)->ReadMatrix(at);
    float left = at.x, right = at.x, bottom = at.y, top = at.y;
    for (int32_t i = 1; i < count; ++i) {
        transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
        left = std::fmin(left, at.x);
        right = std::fmax(right, at.x);
        bottom = std::fmin(bottom, at.y);
        top = std::fmax(top, at.y);
    }
    boxCorners[0] = Vec3{left, top, 0.0f};
    boxCorners[1] = Vec3{right, bottom, 0.0f};
    boxHasWidth = right != left ? 1 : 0;
    boxHasHeight = top != bottom ? 1 : 0;
    const float width = right - left;
    const float height = top - bottom;
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        const ToolHandle& handle = kToolHandles[i];
        // A side without extent can not be scaled. Objects in one column keep only the top and
        // bottom handles, objects in one row only the left and right ones, and a single object has
        // a valid box without handles.
        if ((!boxHasWidth && handle.u != 0.5f) || (!boxHasHeight && handle.v != -0.5f))
            continue;
        handleEnabled[i] = 1;
        handlePositions[i] = Vec3{left + handle.u * width, top + handle.v * height, 0.0f};
    }
    boxValid = 1;
}

void CLeTool::DrawBox() const {
    if (!boxValid || subMode != kToolSubModeTransform || !g_ShapeBatch)
        return;
    const float h = ToolViewHeight(owner);
    g_ShapeBatch->AddRectOutline(boxCorners[0], boxCorners[1], 0.00375f * h, kToolBoxColour);
    // BeginScale uses the same h / 128 as its grab distance; the two must change together, or the
    // drawn handle and the place that reacts drift apart. At a height of 1280 a handle reaches 10
    // units to each side.
    const float r = h / 128.0f;
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        if (!handleEnabled[i])
            continue;
        const Vec3& at = handlePositions[i];
        g_ShapeBatch->AddThinLine({at.x - r, at.y + r, 0.0f}, {at.x + r, at.y - r, 0.0f},
                                  i == grabbedHandle ? kToolGrabbedColour : kToolBoxColour);
    }
}

void CLeTool::BeginRectangle(uint32_t deselect) {
    if (!(capabilities & kToolCanRectangle))
        return;
    // The rectangle starts where the button went down, not where the pointer was when the press
    // became a drag.
    if (owner)
        rectangleStart = owner->pressPoint;
    gesture = deselect ? kGestureDeselectRectangle : kGestureSelectRectangle;
    SetBottomBar(3);
}

void CLeTool::BeginMove() {
    if (!(capabilities & kToolCanMove))
        return;
    // Makes the first MoveStep with snapping on align the selection to the grid.
    gridSnapped = 0;
    gesture = kGestureMove;
    moved = 0;
    RebuildBox();
    SetBottomBar(1);
}

void CLeTool::BeginRotate() {
    if (!(capabilities & kToolCanRotate))
        return;
    gesture = kGestureRotate;
    TakeRelativePositions();
    rotationRemainder = 0.0f;
    moved = 0;
    // A turn starts as if on the rotation grid, so Ctrl held from the first frame turns nothing
    // back.
    rotationSnap = 1;
}

void CLeTool::BeginScale(const ToolInput& input) {
    if (!(capabilities & kToolCanScale))
        return;
    gesture = kGestureScale;
    // -1 stands for no handle, in which case ScaleStep scales around the middle of the box. The
    // handles tested are those of the last RebuildBox, and the first one within reach is taken.
    grabbedHandle = -1;
    moved = 0;
    const float r = ToolViewHeight(owner) / 128.0f;
    for (int32_t i = 0; i < kToolHandleCount; ++i) {
        if (!handleEnabled[i])
            continue;
        const Vec3& at = handlePositions[i];
        if (std::fabs(input.pointer.x - at.x) <= r && std::fabs(input.pointer.y - at.y) <= r) {
            grabbedHandle = i;
            break;
        }
    }
    const float width = boxCorners[1].x - boxCorners[0].x;
    const float height = boxCorners[0].y - boxCorners[1].y;
    // Kept from the start of the gesture so that Ctrl holds the original proportions and not those
    // of the frame before. 0 marks a box without a ratio, which ScaleStep skips.
    aspectRatio = width != 0.0f ? height / width : 0.0f;
    TakeRelativePositions();
    PrepareScale();
}

void CLeTool::EndGesture() {
    const uint32_t ended = gesture;
    if (ended == kGestureMove)
        SetBottomBar(4);
    // A press and release without travel leaves moved at 0, so no undo step is filed. The cleanup
    // below runs in either case.
    if (IsToolActive() && moved) {
        if (ended == kGestureScale)
            PushUndoStep(kUndoScale);
        else if (ended == kGestureRotate)
            PushUndoStep(kUndoRotate);
        else if (ended == kGestureMove)
            PushUndoStep(kUndoMove);
        if (ended == kGestureMove && owner)
            owner->modifierMode = kModifierNone;
    }
    // The snap action follows whether the selection ended off the grid.
    if (owner)
        owner->gridCheckRequest = 1;
    gesture = kGestureNone;
    grabbedHandle = -1;
    DeleteRelativePositions();
    RebuildBox();
}

void CLeTool::MoveStep(const ToolInput& input) {
    if (gesture != kGestureMove || !(capabilities & kToolCanMove) || GetCount() <= 0 || !owner)
        return;
    Vec3 offset = Vec3Sub(input.pointer, input.previous);
    if (owner->snapToGrid) {
        Vec3 now, before;
        owner->SnapToGrid(&now, &input.pointer, 1, 0);
        owner->SnapToGrid(&before, &input.previous, 1, 0);
        // The travel between two snapped points is 0 while the pointer stays near one grid line
        // and a whole step when it passes to the next, so aligned objects stay aligned.
        offset = Vec3Sub(now, before);
    }
    offset.z = 0.0f;
    if (input.alt) {
        if (!axisLockStarted) {
            axisLockStarted = 1;
            axisLockStart = input.pointer;
            axisLock = kAxisLockUndecided;
        }
        // The axis is chosen once the larger travel since Alt went down exceeds kAxisLockDistance.
        // Until then, and on an exact diagonal, the offset is zeroed and nothing moves. After that
        // the choice holds until Alt is released.
        if (axisLock == kAxisLockUndecided) {
            const float dx = std::fabs(input.pointer.x - axisLockStart.x);
            const float dy = std::fabs(input.pointer.y - axisLockStart.y);
            if (dx > dy && dx > kAxisLockDistance)
                axisLock = kAxisLockHorizontal;
            else if (dy > dx && dy > kAxisLockDistance)
                axisLock = kAxisLockVertical;
        }
        if (axisLock == kAxisLockUndecided)
            offset = Vec3{};
        else if (axisLock == kAxisLockHorizontal)
            offset.y = 0.0f;
        else
            offset.x = 0.0f;
    } else {
        axisLockStarted = 0;
    }
    const int32_t count = transformTargets.GetCount();
    if (owner->snapToGrid && !gridSnapped && count > 0) {
        // The object nearest the pointer lands on the grid; the rest keep their distance to it.
        int32_t nearest = 0;
        float best = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            Vec3 at;
            transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
            const float dx = at.x - input.pointer.x, dy = at.y - input.pointer.y;
            // The squared distance is enough to compare, so no root is taken.
            const float distance = float(double(dx) * dx + double(dy) * dy);
            if (i == 0 || distance < best) {
                best = distance;
                nearest = i;
            }
        }
        Vec3 at, snapped;
        transformTargets.Get<CTransformTarget>(nearest)->ReadMatrix(at);
        owner->SnapToGrid(&snapped, &at, 1, 0);
        offset.x += snapped.x - at.x;
        offset.y += snapped.y - at.y;
    }
    // Remembers the setting of this frame: the alignment above runs once, and again if snapping is
    // switched off and on during the same move.
    gridSnapped = owner->snapToGrid;
    // The whole selection stops where its first object meets the world's edge.
    for (int32_t i = 0; i < count; ++i) {
        Vec3 at;
        transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
        // Each object sees the offset as already cut for those before it. One that stands 3 units
        // from the right edge and is offered 10 ends 7 beyond it, so 7 is taken off and the whole
        // selection moves by 3.
        const float x = at.x + offset.x, y = at.y + offset.y;
        if (x > kEditorWorldBound)
            offset.x -= x - kEditorWorldBound;
        else if (x < -kEditorWorldBound)
            offset.x += -kEditorWorldBound - x;
        if (y > kEditorWorldBound)
            offset.y -= y - kEditorWorldBound;
        else if (y < -kEditorWorldBound)
            offset.y += -kEditorWorldBound - y;
    }
    // Returns before moved is set, so a move held fast at the edge or by the axis lock files no
    // undo step.
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (int32_t i = 0; i < count; ++i)
        transformTargets.Get<CTransformTarget>(i)->Offset(offset);
    RebuildBox();
    moved = 1;
}

void CLeTool::RotateStep(const ToolInput& input) {
    if (gesture != kGestureRotate || !(capabilities & kToolCanRotate) || GetCount() <= 0)
        return;
    // Only horizontal travel turns: 100 units make one radian.
    const float raw = (input.pointer.x - input.previous.x) / 100.0f;
    if (raw == 0.0f)
        return;
    float angle = 0.0f;
    if (input.control && !rotationSnap && rotationRemainder != 0.0f) {
        // The first Ctrl frame turns back onto the pi/8 grid, ahead or behind
        // as the pointer moves; the remainder is the turn off it so far.
        const float r = rotationRemainder;
        // With 0.1 turned past the grid and a step of about 0.393, moving right turns the
        // remaining 0.293 forward and moving left turns 0.1 back. Both end on the grid, so the
        // remainder starts again at 0.
        if (r > 0.0f)
            angle = raw > 0.0f ? kRotationSnapStep - r : -r;
        else
            angle = raw > 0.0f ? -r : -(r + kRotationSnapStep);
        rotationRemainder = 0.0f;
    } else {
        // Ctrl released: the objects stood on the grid, so the count starts anew.
        if (!input.control && rotationSnap)
            rotationRemainder = 0.0f;
        // Collects small travel until it exceeds a step: 0.3 and then 0.2 make 0.5, so Ctrl turns
        // one step of 0.393 and 0.107 stays for later. Without Ctrl the object follows the pointer
        // directly, and the remainder only tracks how far it stands off the grid.
        rotationRemainder += raw;
        float step = 0.0f;
        if (rotationRemainder > kRotationSnapStep)
            step = kRotationSnapStep;
        else if (rotationRemainder < -kRotationSnapStep)
            step = -kRotationSnapStep;
        rotationRemainder -= step;
        angle = input.control ? step : raw;
    }
    // Taken even when nothing turns: a Ctrl frame that turned nothing left
    // the objects on the grid, and the next one must not turn them back.
    rotationSnap = input.control ? 1 : 0;
    if (angle == 0.0f)
        return;
    // With Shift, or for a single object, each object turns in place and the positions stay.
    // Otherwise the positions also travel around the common centre below.
    if (input.shift || GetCount() == 1) {
        if (Rotate(angle, input.control, 1))
            moved = 1;
        return;
    }
    if (Rotate(angle, input.control, 0))
        moved = 1;
    Vec3 centre;
    GetSelectionCentre(centre);
    const int32_t count = transformTargets.GetCount();
    // Two passes: a turn that would carry one object out of the world moves none.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            CTransformTarget* target = transformTargets.Get<CTransformTarget>(i);
            Vec3 at;
            target->ReadMatrix(at);
            Vec3 offset = Vec3Sub(at, centre);
            Vec2Rotate(offset, angle);
            // Rounding leaves tiny remains after a turn. Setting them to zero keeps objects in one
            // line exactly aligned, since RebuildBox takes even the smallest difference as an
            // extent and would enable handles for it.
            if (std::fabs(offset.x) < 0.0001f)
                offset.x = 0.0f;
            if (std::fabs(offset.y) < 0.0001f)
                offset.y = 0.0f;
            const Vec3 turned{centre.x + offset.x, centre.y + offset.y, at.z};
            if (pass == 0 && (!ToolInWorld(turned.x) || !ToolInWorld(turned.y))) {
                RebuildBox();
                return;
            }
            if (pass == 1 && (turned.x != at.x || turned.y != at.y)) {
                target->WriteMatrix(turned);
                moved = 1;
            }
        }
    }
    RebuildBox();
}

// Works out a new box from the pointer's travel, lets WriteScaledPositions place the objects in it
// by their fractions, and rebuilds the box from where they then stand.
void CLeTool::ScaleStep(const ToolInput& input) {
    if (gesture != kGestureScale || !(capabilities & kToolCanScale) || GetCount() <= 0)
        return;
    float dx = input.pointer.x - input.previous.x;
    float dy = input.pointer.y - input.previous.y;
    if (dx == 0.0f && dy == 0.0f)
        return;
    float left = boxCorners[0].x;
    float top = boxCorners[0].y;
    float width = boxCorners[1].x - boxCorners[0].x;
    float height = boxCorners[0].y - boxCorners[1].y;
    if (grabbedHandle >= 0) {
        const ToolHandle& handle = kToolHandles[grabbedHandle];
        const bool corner = handle.u != 0.5f && handle.v != -0.5f;
        if (input.control && corner && height != 0.0f) {
            // Ctrl derives the horizontal travel from the vertical one. In a box of 200 by 100,
            // pulling the top left corner up by 10 gives 20, turned to -20 because up means left
            // there; the box becomes 220 by 110. The bottom right corner needs the same change of
            // sign.
            dx = dy * width / height;
            if (grabbedHandle == 0 || grabbedHandle == 4)
                dx = -dx;
        }
        if (handle.u == 0.5f)
            dx = 0.0f;
        if (handle.v == -0.5f)
            dy = 0.0f;
        // The side opposite the handle stays put. A left handle moves the left edge and takes the
        // same amount off the width, while a right handle changes the width alone.
        if (boxHasWidth) {
            if (handle.u == 0.0f) {
                left += dx;
                width -= dx;
            } else if (handle.u == 1.0f) {
                width += dx;
            }
        }
        if (boxHasHeight) {
            if (handle.v == 0.0f) {
                top += dy;
                height += dy;
            } else if (handle.v == -1.0f) {
                height -= dy;
            }
        }
    } else {
        if (input.control && boxHasWidth && boxHasHeight)
            dx = dy * width / height;
        // Shrinking stops at an extent of 1; an extent already below it is not grown.
        if (width + 2.0f * dx < 1.0f && dx < 0.0f)
            dx = width > 1.0f ? (1.0f - width) * 0.5f : 0.0f;
        // Both sides move, so the extent changes by twice the travel. A height of 5 with a travel
        // of -3 would end at -1, so the travel is cut to -2 and the height ends at 1.
        if (height + 2.0f * dy < 1.0f && dy < 0.0f)
            dy = height > 1.0f ? (1.0f - height) * 0.5f : 0.0f;
        if (boxHasWidth) {
            left -= dx;
            width += 2.0f * dx;
        }
        if (boxHasHeight) {
            top += dy;
            height += 2.0f * dy;
        }
        // Limits and rounding can upset the proportions, so the side that lags is grown around the
        // middle. With a ratio of 0.5, a box of 220 by 100 gets a height of 110 and its top rises
        // by 5.
        if (input.control && boxHasWidth && boxHasHeight && aspectRatio > 0.0f) {
            if (height < width * aspectRatio) {
                const float grown = width * aspectRatio;
                top += (grown - height) * 0.5f;
                height = grown;
            } else if (width < height / aspectRatio) {
                const float grown = height / aspectRatio;
                left -= (grown - width) * 0.5f;
                width = grown;
            }
        }
    }
    // Would put all objects on one point.
    if (width == 0.0f && height == 0.0f)
        return;
    const uint32_t written = WriteScaledPositions(left, top, width, height);
    RebuildBox();
    if (!written || grabbedHandle < 0 || !relativePositions)
        return;
    // Dragged across the opposite side: the mirror handle is held now and the objects' fractions turn over.
    const auto turnOver = [this](int32_t mirror, float Vec3::*fraction) {
        grabbedHandle = mirror;
        for (int32_t i = 0; i < relativePositions->GetCount(); ++i) {
            Vec3* uv = relativePositions->Get<Vec3>(i);
            uv->*fraction = 1.0f - uv->*fraction;
        }
    };
    // A negative width means the handle crossed the other side. An object at fraction 0.25 of a
    // box with left 100 and width -40 stands at 90; the rebuilt box runs from 60 to 100, where 90
    // is fraction 0.75. The vertical test looks up the handle already swapped here, so a corner
    // pulled across both sides goes from 0 to 2 to 4.
    if (width < 0.0f && kToolHandles[grabbedHandle].mirrorX >= 0)
        turnOver(kToolHandles[grabbedHandle].mirrorX, &Vec3::x);
    if (height < 0.0f && kToolHandles[grabbedHandle].mirrorY >= 0)
        turnOver(kToolHandles[grabbedHandle].mirrorY, &Vec3::y);
}

// Returns 2 while the rectangle is open or when none applies, 0 when released for selecting and 1
// when released for deselecting. The corners mean something to the caller only with 0 or 1.
uint32_t CLeTool::RectangleStep(const ToolInput& input, Vec3& corner1, Vec3& corner2) {
    if (!(capabilities & kToolCanRectangle) || !active ||
        (gesture != kGestureSelectRectangle && gesture != kGestureDeselectRectangle))
        return 2;
    // Space shifts the start point along with the pointer, so the rectangle travels without
    // changing its size.
    if (input.space) {
        rectangleStart.x += input.pointer.x - input.previous.x;
        rectangleStart.y += input.pointer.y - input.previous.y;
    }
    // Sorted so that corner1 holds the smaller x and y whichever way the pointer was dragged.
    corner1 = Vec3{std::fmin(rectangleStart.x, input.pointer.x), std::fmin(rectangleStart.y, input.pointer.y), 0.0f};
    corner2 = Vec3{std::fmax(rectangleStart.x, input.pointer.x), std::fmax(rectangleStart.y, input.pointer.y), 0.0f};
    if (owner && owner->mouseState == kPointerIdle) {
        const uint32_t result = gesture == kGestureSelectRectangle ? 0 : 1;
        gesture = kGestureNone;
        return result;
    }
    if ((capabilities & kToolDrawsRectangle) && g_ShapeBatch) {
        const float h = ToolViewHeight(owner);
        g_ShapeBatch->AddThinLine(corner1, corner2, kToolRectangleColour);
        const Vec3 centre{(corner1.x + corner2.x) * 0.5f, (corner1.y + corner2.y) * 0.5f, 0.0f};
        g_ShapeBatch->AddCircle(centre, 0.00125f * h, kToolBoxColour[0], kToolBoxColour[1], kToolBoxColour[2], kToolBoxColour[3], 30);
    }
    return 2;
}

// Runs once a frame. A gesture begun here gets its first step in the same frame in transform mode,
// while a rectangle gets its first step in the next.
void CLeTool::HandlePointer(uint32_t blocked, uint32_t mayClick, const ToolInput& input) {
    if (capabilities == 0 || blocked || !owner)
        return;
    const uint32_t state = owner->mouseState;
    const bool released = state == kPointerIdle;
    if (subMode == kToolSubModeNormal || subMode == 6 || subMode == 7) {
        if (gesture == kGestureSelectRectangle || gesture == kGestureDeselectRectangle) {
            Vec3 corner1, corner2;
            const uint32_t result = RectangleStep(input, corner1, corner2);
            if (result < 2 && mayClick)
                SelectByRectangle(result == 0 ? 1 : 0, corner1, corner2);
            // Also ends a rectangle whose step returned 2 because the tool became inactive in
            // between.
            if (released) {
                gesture = kGestureNone;
                SetBottomBar(2);
            }
        } else if (gesture == kGestureNone && state == kPointerLeftDrag) {
            // Alt takes objects out of the selection, Shift adds to it, and a plain drag clears it
            // first. That clearing happens for inactive tools as well, so selections hidden by the
            // filter do not linger.
            if (input.alt) {
                BeginRectangle(1);
            } else {
                if (!input.shift)
                    ClearSelection();
                if (IsToolActive())
                    BeginRectangle(0);
            }
        } else if (gesture == kGestureNone && state == kPointerLeftClick) {
            const uint32_t select = input.alt ? 0 : 1;
            const uint32_t replace = !input.alt && !input.shift ? 1 : 0;
            if (IsToolActive() && mayClick)
                SelectByClick(select, replace, input.pointer);
            else if (replace)
                ClearSelection();
        }
    } else if (subMode == kToolSubModeTransform) {
        // Turning and scaling need both the key and the matching modifier mode. If they disagree a
        // move begins, in which a held Alt then locks the axis.
        if (gesture == kGestureNone && state == kPointerLeftPressed) {
            if (input.alt && owner->modifierMode == kModifierAlt)
                BeginRotate();
            else if (input.shift && owner->modifierMode == kModifierShift)
                BeginScale(input);
            else
                BeginMove();
        }
        if (gesture == kGestureScale) {
            // The tool is asked to scale by itself only when no handle is held; a result of 0
            // keeps the shared scaling out. That scaling needs two objects, as one alone has no
            // extent.
            const uint32_t shared = IsToolActive() && grabbedHandle < 0 ? ScaleByItself() : 1;
            if (shared && GetCount() >= 2)
                ScaleStep(input);
        } else if (gesture == kGestureRotate) {
            RotateStep(input);
        } else if (gesture == kGestureMove) {
            MoveStep(input);
        }
        // Depends on the order of the gesture values: one numbered below kGestureScale would be
        // reset below without EndGesture and lose its undo step.
        if (released && gesture >= kGestureScale)
            EndGesture();
    }
    if (released)
        gesture = kGestureNone;
}

// Call it once a frame. Each call stores the pointer as the next one's previous position, so a
// second call with the cursor unmoved would report no travel. Without an editor the pointer stays
// at its default.
ToolInput CLeTool::ReadToolInput() {
    ToolInput input;
    input.previous = pointerBefore;
    if (owner)
        input.pointer = owner->cursorWorld;
    pointerBefore = input.pointer;
    if (const CInput* keys = GetInput()) {
        input.shift = keys->keys[kEditorKeyLeftShift] ? 1 : 0;
        input.alt = keys->keys[kEditorKeyLeftAlt] ? 1 : 0;
        input.control = keys->keys[kEditorKeyLeftControl] ? 1 : 0;
        input.space = keys->keys[kEditorKeySpace] ? 1 : 0;
    }
    return input;
}

void CLeTool::PushUndoStep(uint32_t actionCode) {
    if (owner)
        owner->OnPropertyChanged(actionCode);
}

void CLeTool::SetBottomBar(uint32_t mode) {
    if (owner)
        owner->panel->SetBottomBar(int32_t(mode));
}

// The list owns its targets, so they are deleted before the list is emptied.
void CLeTool::DeleteTargets() {
    for (int32_t i = 0; i < transformTargets.GetCount(); ++i)
        delete transformTargets.Get<CTransformTarget>(i);
    transformTargets.RemoveAll();
}

// Stores each object's place in the box as fractions: at x 150 in a box from 100 to 300 it is
// 0.25. Downward counts as positive here, 0 to 1, unlike the handles' 0 to -1. Scaling from these
// fractions instead of from the last positions keeps rounding from adding up over a long drag.
void CLeTool::TakeRelativePositions() {
    DeleteRelativePositions();
    relativePositions = new NX_CPtrArray(16);
    const float left = boxCorners[0].x, top = boxCorners[0].y;
    const float width = boxCorners[1].x - left, height = top - boxCorners[1].y;
    for (int32_t i = 0; i < transformTargets.GetCount(); ++i) {
        Vec3 at;
        transformTargets.Get<CTransformTarget>(i)->ReadMatrix(at);
        Vec3* uv = new Vec3{width != 0.0f ? (at.x - left) / width : 0.0f, height != 0.0f ? (top - at.y) / height : 0.0f,
                            0.0f};
        // A failed add leaves fewer fractions than targets, which WriteScaledPositions notices and
        // refuses.
        if (!relativePositions->Add(uv))
            delete uv;
    }
}

void CLeTool::DeleteRelativePositions() {
    if (!relativePositions)
        return;
    for (int32_t i = 0; i < relativePositions->GetCount(); ++i)
        delete relativePositions->Get<Vec3>(i);
    delete relativePositions;
    relativePositions = nullptr;
}

void CLeTool::DropGesture() {
    gesture = kGestureNone;
    grabbedHandle = -1;
    DeleteRelativePositions();
}

// Returns 1 only when an object really moved. The first pass tests every target and the second
// writes, so an object that would leave the world stops the whole scaling before anything has
// changed. A negative width or height is allowed and mirrors the objects.
uint32_t CLeTool::WriteScaledPositions(float left, float top, float width, float height) {
    if (!relativePositions)
        return 0;
    const int32_t count = transformTargets.GetCount();
    // The two lists are matched by index; after a change of the selection the fractions would
    // belong to other objects.
    if (relativePositions->GetCount() != count)
        return 0;
    uint32_t changedAny = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < count; ++i) {
            const Vec3& uv = *relativePositions->Get<Vec3>(i);
            CTransformTarget* target = transformTargets.Get<CTransformTarget>(i);
            Vec3 at;
            target->ReadMatrix(at);
            const Vec3 scaled{left + uv.x * width, top - uv.y * height, at.z};
            if (pass == 0 && (!ToolInWorld(scaled.x) || !ToolInWorld(scaled.y)))
                return 0;
            if (pass == 1 && (scaled.x != at.x || scaled.y != at.y)) {
                target->WriteMatrix(scaled);
                changedAny = 1;
            }
        }
    }
    if (changedAny)
        moved = 1;
    return changedAny;
}
