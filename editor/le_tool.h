#pragma once
#include <cstddef>
#include <cstdint>

#include "editor/le_undo_codes.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class ByteReader;
class ByteWriter;
class CLevelEditor;
class CMenuPanel;

// Capability flags of a tool.
constexpr uint32_t kToolCanMove = 1;
constexpr uint32_t kToolCanScale = 2;
constexpr uint32_t kToolCanRotate = 4;
constexpr uint32_t kToolCanRectangle = 8;
constexpr uint32_t kToolDrawsRectangle = 16;

// Sub-modes every tool shares; values above 3 are each tool's own.
constexpr uint32_t kToolSubModeNormal = 0;
constexpr uint32_t kToolSubModeTransform = 1;
constexpr uint32_t kToolSubModeCreate = 2;

// Gestures.
constexpr uint32_t kGestureNone = 0;
constexpr uint32_t kGestureSelectRectangle = 1;
constexpr uint32_t kGestureDeselectRectangle = 2;
constexpr uint32_t kGestureScale = 3;
constexpr uint32_t kGestureRotate = 4;
constexpr uint32_t kGestureMove = 5;

// Axis lock of a move with Alt held.
constexpr uint32_t kAxisLockHorizontal = 0;
constexpr uint32_t kAxisLockVertical = 1;
constexpr uint32_t kAxisLockUndecided = 2;

// Status codes of the record readers and of validation.
constexpr int32_t kToolReadOk = 0;
constexpr int32_t kToolReadLimit = 7;       // a level limit would be passed (the door tool's)
constexpr int32_t kToolUnresolvedLink = 9;  // a link of the new objects names nothing
constexpr int32_t kToolReadDamaged = 10;    // a count or record that cannot be what it claims
// Answers 1 to 9 are the panel's limit and import messages; others have no text there.
constexpr int32_t kToolMessageFirst = 1;
constexpr int32_t kToolMessageLast = 9;

// Rotation with Ctrl snaps to steps of pi/8.
constexpr float kRotationSnapStep = 0.3926991f;
// A move with Alt held locks to the first axis the pointer passes this far on.
constexpr float kAxisLockDistance = 10.0f;
// A coordinate this near a grid line is on it: far below the smallest step
// (5), a few float steps at the world's edge.
constexpr float kGridTolerance = 0.002f;

// One handle of the selection box: its fractions of the box (u from the left,
// v down from the top, negative) and the handles that mirror it across the
// vertical and the horizontal axis (-1 none).
struct ToolHandle {
    float u;
    float v;
    int32_t mirrorX;
    int32_t mirrorY;
};
constexpr int32_t kToolHandleCount = 8;
extern const ToolHandle kToolHandles[kToolHandleCount];

// What the shared pointer handling reads of one frame: the cursor's world
// point now and at the tool's last update, and the modifier keys held.
struct ToolInput {
    Vec3 pointer;
    Vec3 previous;
    uint32_t shift = 0;    // left Shift
    uint32_t alt = 0;      // left Alt
    uint32_t control = 0;  // left Ctrl
    uint32_t space = 0;
};

// "New %s would exceed the maximum limit." with the singular word for one
// object and the plural for more.
void FormatLimitMessage(char* text, size_t size, const char* singular, const char* plural, int32_t count);

// The base of the editor's five category tools. Each tool keeps its own
// selection of the level's objects; the base moves, turns and scales that
// selection through its transform targets, selects by rectangle and click,
// snaps it to the grid and keeps the ids a reload of the level must restore.
class CLeTool {
public:
    explicit CLeTool(CLevelEditor* editor);
    virtual ~CLeTool();  // slot 0
    CLeTool(const CLeTool&) = delete;
    CLeTool& operator=(const CLeTool&) = delete;

    // Virtual operations, in slot order.
    virtual void Deactivate(uint32_t mode) = 0;                                   // 1
    virtual void Reset() = 0;                                                     // 2
    // Rebuilds the transform targets after a selection change; the subclasses
    // add the pointer handling and their own work and answer the refresh flag.
    virtual uint32_t UpdateSelection(uint32_t blocked, uint32_t active, uint32_t mayClick);  // 3
    virtual void PropertyMenu() = 0;                                              // 4
    virtual uint32_t IsSelectionEditable() = 0;                                   // 5
    virtual void ConsumeCommands() {}                                             // 6
    virtual void SetCurrentObject(int32_t) {}                                     // 7
    virtual uint32_t ToggleCreateMode();                                          // 8
    virtual void ToggleTransformMode();                                           // 9
    virtual void CollectTransformTargets(NX_CPtrArray&) {}                        // 10
    virtual void LeaveSubMode();                                                  // 11
    // Mode 1 only asks whether something is there, 2 considers unselected
    // objects only, 3 selected ones only.
    virtual void* FindObjectNear(const Vec3&, uint32_t) { return nullptr; }      // 12
    // 1 when something turned.
    virtual uint32_t Rotate(float, uint32_t, uint32_t) { return 0; }             // 13
    virtual uint32_t IsScalableSelection(uint32_t) { return 0; }                  // 14
    virtual uint32_t IsRotatableSelection(uint32_t) { return 0; }                 // 15
    virtual int32_t GetCount() = 0;                                               // 16
    virtual void PerFrame() {}                                                    // 17
    virtual uint32_t DeleteSelection() { return 1; }                              // 18
    virtual uint32_t AnyOf() { return 0; }                                        // 19
    virtual void ClearSelection() = 0;                                            // 20
    virtual void RemoveObject(int32_t, uint32_t, uint32_t) {}                     // 21
    virtual void AddObject(int32_t, uint32_t, uint32_t) {}                        // 22
    virtual void ListSelection(CMenuPanel*, int32_t) {}                           // 23
    virtual void SaveSelectionIds() {}                                            // 24
    virtual void RestoreSelectionIds();                                           // 25
    virtual uint32_t HasCopyableSelection() { return GetCount() > 0 ? 1 : 0; }   // 26
    virtual uint32_t HasRoomToDuplicate() { return 1; }                           // 27
    virtual float GetToolGridStep();                                              // 28
    virtual int32_t Duplicate(float) { return 0; }                                // 29
    virtual void RelinkDuplicates() {}                                            // 30
    virtual void TrimToNewEntries() {}                                            // 31
    virtual void RebuildHulls() {}                                                // 32
    virtual void WriteReferencedRecords(ByteWriter&) {}                           // 33
    virtual int32_t ReadReferencedRecords(ByteReader&, uint32_t) { return kToolReadOk; }  // 34
    virtual void WriteSelection(ByteWriter&) {}                                   // 35
    // kToolReadLimit when a level limit would be passed.
    virtual int32_t ReadSelection(ByteReader&, uint32_t) { return kToolReadOk; } // 36
    // kToolUnresolvedLink when a link of the new objects names nothing.
    virtual int32_t Validate() { return kToolReadOk; }                            // 37
    virtual void PrepareScale() {}                                                // 38
    virtual void FreeSavedIds();                                                  // 39
    // select 1 adds the objects inside, 0 removes them.
    virtual void SelectByRectangle(uint32_t, const Vec3&, const Vec3&) {}         // 40
    virtual void SelectByClick(uint32_t, uint32_t, const Vec3&) {}                // 41
    // 0 when the tool resized its single object itself.
    virtual uint32_t ScaleByItself() { return 1; }                                // 42

    // Shared operations.
    uint32_t IsToolActive() const;
    void GetSelectionCentre(Vec3& out) const;
    // 1 when a target lies off the grid by more than the tolerance.
    uint32_t IsSelectionOffGrid();
    void SnapSelectionToGrid();
    void RebuildBox();
    void DrawBox() const;
    void BeginRectangle(uint32_t deselect);
    void BeginMove();
    void BeginRotate();
    void BeginScale(const ToolInput& input);
    void EndGesture();
    void MoveStep(const ToolInput& input);
    void RotateStep(const ToolInput& input);
    void ScaleStep(const ToolInput& input);
    // 0 select, 1 deselect (both on release, with the ordered corners), 2 still dragging.
    uint32_t RectangleStep(const ToolInput& input, Vec3& corner1, Vec3& corner2);
    // The pointer handling every subclass's update runs.
    void HandlePointer(uint32_t blocked, uint32_t mayClick, const ToolInput& input);
    // This frame's input: the cursor from the editor, the keys from the input object.
    ToolInput ReadToolInput();

    // Fields, in the order of the tool's record.
    char name[32] = {};
    uint32_t capabilities = 0;                 // kTool* flags; the subclass sets its own
    uint32_t changed = 0;                      // the next update rebuilds the transform targets
    uint32_t refresh = 0;                      // the panel must rebuild this tool's menus
    NX_CPtrArray transformTargets{16};         // owned CTransformTarget, in selection order
    uint32_t newEntryCounts[2] = {};           // entries added at the end by the last duplicate or paste
    uint32_t moved = 0;                        // a gesture or snap changed positions
    uint32_t kindId = 5;                       // kEditorTool*; 5 until the subclass sets its own
    uint32_t active = 0;                       // this tool's category is current
    CLevelEditor* owner;                       // not owned
    uint32_t subMode = kToolSubModeNormal;
    uint32_t gesture = kGestureNone;
    NX_CPtrArray savedIds{16};                 // malloc'd records of the subclass's choosing
    uint32_t axisLockStarted = 0;
    uint32_t gridSnapped = 0;                  // the running move has landed on the grid
    int32_t grabbedHandle = -1;                // 0..7; -1 none
    float rotationRemainder = 0.0f;            // radians turned off the pi/8 grid
    uint32_t rotationSnap = 0;                 // Ctrl was held at the last rotate step
    float aspectRatio = 0.0f;                  // box height / width at the start of a scale
    Vec3 boxCorners[2];                        // (left, top), (right, bottom)
    Vec3 handlePositions[kToolHandleCount];
    uint32_t handleEnabled[kToolHandleCount] = {};
    uint32_t boxHasWidth = 0;
    uint32_t boxHasHeight = 0;
    uint32_t boxValid = 0;
    Vec3 axisLockStart;                        // the pointer when an Alt move began
    Vec3 rectangleStart;                       // world point where a rectangle began
    uint32_t axisLock = kAxisLockUndecided;
    NX_CPtrArray* relativePositions = nullptr; // owned Vec3 (u, v) per target; only during rotate and scale

protected:
    // One undo step with the action code.
    void PushUndoStep(uint32_t actionCode);
    // The panel's bottom bar shows the help of mode 1..6.
    void SetBottomBar(uint32_t mode);

private:
    void DeleteTargets();
    void TakeRelativePositions();
    void DeleteRelativePositions();
    // A gesture dropped without a step, as after a reload.
    void DropGesture();
    // Writes left + u width, top - v height for every target; 0 and nothing
    // written when one would leave the world.
    uint32_t WriteScaledPositions(float left, float top, float width, float height);
    Vec3 pointerBefore;                        // the cursor at the last ReadToolInput
};
