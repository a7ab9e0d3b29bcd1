#pragma once
#include <cstdint>
#include <vector>

#include "editor/le_gui_props.h"
#include "editor/le_tool.h"

class CHull;
class CHullNode;
class CPreset;
class CPresetableElement;

// Sub-modes of the hull tool beside the shared ones.
constexpr uint32_t kHullSubModeHoles = 5;
constexpr uint32_t kHullSubModeOutputs = 7;  // the test mode's outputs: the selection is not editable

// Undo action codes of the hull tool's steps.
constexpr uint32_t kHullStepSetParameter = 6;
constexpr uint32_t kHullStepCreate = 32;
constexpr uint32_t kHullStepChangePreset = 33;
constexpr uint32_t kHullStepInsertNode = 34;
constexpr uint32_t kHullStepMergeWall = 35;
constexpr uint32_t kHullStepAddHole = 36;
constexpr uint32_t kHullStepSetHole = 37;
constexpr uint32_t kHullStepRemoveHole = 38;

// Paste remap records: {kind, sub-kind, old id, new id}.
constexpr uint32_t kRemapKindHull = 1;     // sub-kind 1 a hull id, 0 a node id
constexpr uint32_t kRemapKindSensor = 2;
constexpr uint32_t kRemapKindDoor = 3;
constexpr uint32_t kRemapKindPreset = 4;
constexpr uint32_t kRemapSubNode = 0;
constexpr uint32_t kRemapSubHull = 1;

// Results of the hull records' readers beside the shared ones.
constexpr int32_t kHullReadRefused = 1;      // the level refused a preset
constexpr int32_t kHullReadHulls = 4;        // the hull limit would be passed
constexpr int32_t kHullReadNodes = 5;        // the node limit would be passed
constexpr int32_t kHullReadPresetClash = 8;  // a preset of that name differs, or is a mutation

// Two nodes this near (squared) pair up for a merge.
constexpr float kMergeDistanceSquared = 2500.0f;

// Help topics the tools show.
constexpr uint32_t kHelpDoorsMade = 23;
constexpr uint32_t kHelpPartialWall = 27;

// Appends {kind, sub-kind, old id, new id} to the editor's paste remap list
// (made when there is none yet).
void AppendRemapRecord(CLevelEditor* editor, uint32_t kind, uint32_t subKind, uint32_t oldId, uint32_t newId);
// The first record of that kind and sub-kind for the old id; null when none.
const uint32_t* FindRemapRecord(const CLevelEditor* editor, uint32_t kind, uint32_t subKind, uint32_t oldId);
// Shows "New %s would exceed the maximum limit." with the name on the panel.
void ShowToolLimitMessage(CLevelEditor* editor, const char* name);

// The editor's wall tool. Its selection is a list of corner nodes; a hull
// counts as selected with three of its nodes selected. It draws walls click
// by click, moves and turns nodes, inserts and merges nodes, links holes,
// deletes nodes and walls, and copies and pastes walls with their presets.
class CLeHull final : public CLeTool {
public:
    explicit CLeHull(CLevelEditor* editor);
    ~CLeHull() override;

    void Deactivate(uint32_t mode) override;
    void Reset() override;
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override;
    void PropertyMenu() override;
    // The counts and flags the panel's hull menu is built from.
    HullMenuInput MenuInput();
    uint32_t IsSelectionEditable() override;
    void ConsumeCommands() override;
    void SetCurrentObject(int32_t presetId) override;
    uint32_t ToggleCreateMode() override;
    void ToggleTransformMode() override;
    void CollectTransformTargets(NX_CPtrArray& list) override;
    void* FindObjectNear(const Vec3& point, uint32_t mode) override;
    uint32_t Rotate(float angle, uint32_t snapped, uint32_t individually) override;
    uint32_t IsRotatableSelection(uint32_t strict) override;
    int32_t GetCount() override { return selectedNodes.GetCount(); }
    void PerFrame() override;
    uint32_t DeleteSelection() override;
    uint32_t AnyOf() override;
    void ClearSelection() override;
    void RemoveObject(int32_t nodeId, uint32_t unused, uint32_t refreshPanel) override;
    void AddObject(int32_t nodeId, uint32_t unused, uint32_t refreshPanel) override;
    void ListSelection(CMenuPanel* panel, int32_t category) override;
    void SaveSelectionIds() override;
    void RestoreSelectionIds() override;
    uint32_t HasCopyableSelection() override;
    uint32_t HasRoomToDuplicate() override;
    float GetToolGridStep() override;
    int32_t Duplicate(float dx) override;
    void RelinkDuplicates() override;
    void TrimToNewEntries() override;
    void RebuildHulls() override;
    void WriteReferencedRecords(ByteWriter& writer) override;
    int32_t ReadReferencedRecords(ByteReader& reader, uint32_t flag) override;
    void WriteSelection(ByteWriter& writer) override;
    int32_t ReadSelection(ByteReader& reader, uint32_t flag) override;
    int32_t Validate() override;
    void SelectByRectangle(uint32_t add, const Vec3& corner1, const Vec3& corner2) override;
    void SelectByClick(uint32_t add, uint32_t replace, const Vec3& point) override;

    // Operations the editor calls.
    // 3D -> realistic -> 2D -> 3D; the view label follows.
    void CycleView();
    void CyclePickableFilter();
    // Each selected node is replaced by its ring neighbour (sub-mode 0 only).
    void StepSelection(uint32_t forward);
    // Every hull of the preset takes it again.
    void ReapplyPreset(CPreset* preset);
    // Builds and rebuilds the dirty hulls outside the 2D view.
    void RebuildDirtyHulls(uint32_t withBusy);
    void SetSubMode(uint32_t mode, uint32_t withRefresh, uint32_t keepSelection);
    // Makes the hull from the create points (at least three) and enters mode.
    void FinishCreation(uint32_t mode = kToolSubModeNormal);
    // kCmdInsertNode: a node in the middle of each selected node's edge.
    void InsertNodes();
    // The merge test; the paired nodes of A (a1, a2) and B (b1, b2) on success.
    uint32_t TestMerge(CHullNode** a1 = nullptr, CHullNode** a2 = nullptr, CHullNode** b1 = nullptr,
                       CHullNode** b2 = nullptr);
    // kCmdMergeNodes.
    void MergeHulls();
    // Hole mode's click on a node of the hull.
    void ClickHole(CHull* clicked, uint32_t shift, uint32_t alt);
    // kCmdRemoveHoles: every touched hull loses its holes.
    void RemoveAllHoles();
    // Command 86.
    void SetHullProperty(int32_t index, uint32_t value);
    // Command 5: the preset at that index of the level's list.
    void ApplyPresetIndex(int32_t index);
    // Its nodes, their doors, its use as a hole and its unused mutation preset go.
    void DeleteHull(CHull* hull);
    void RefreshHullDisplay();
    void SelectOnlyNode(uint32_t nodeId);

    // Touched hulls own a selected node (only among the new entries with
    // newOnly); selected hulls own three.
    void CollectTouchedHulls(std::vector<CHull*>& out, uint32_t newOnly = 0) const;
    int32_t CountSelectedNodesOf(const CHull* hull) const;
    int32_t FindSelected(const CHullNode* node) const;
    // The last duplicate's copy of a source node; null when it made none.
    CHullNode* FindDuplicateOf(const CHullNode* source) const;

    // Fields, in order.
    NX_CPtrArray selectedNodes{16};      // CHullNode, not owned, in selection order
    NX_CPtrArray createPoints{16};       // owned Vec3 clicked in create mode
    uint32_t duplicatedNodes = 0;        // nodes added by the last duplicate
    CPresetableElement* propertySource = nullptr;  // the common preset's holder; not owned
    CPreset* createPreset = nullptr;     // taken at each create click; not owned
    uint32_t duplicatedHulls = 0;        // hulls added by the last duplicate
    uint32_t pickableFilter = 0;         // 0 every hull, 1 touched hulls, 2 hulls of a touched hull's preset

private:
    void FreeCreatePoints();
    void DrawSelection() const;
    void DrawCreateOutline() const;
    void DeleteNode(CHullNode* node);
    void DeleteDoorsAt(const CHullNode* node);
    void RemovePresetIfUnused(CPreset* preset);
    // The hulls a picking walk considers (the edit mark).
    static bool IsPickable(const CHull* hull);
    // Source hulls of the last duplicate, with their copies, in order.
    std::vector<CHull*> duplicateSources;
    std::vector<CHull*> duplicateCopies;
    mutable std::vector<CHull*> scratchHulls;  // reused by the per-frame hole drawing
};

// The editor's hull tool (slot kEditorToolHull), or null.
CLeHull* GetHullTool(const CLevelEditor* editor);
