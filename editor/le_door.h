#pragma once
#include <cstdint>
#include <vector>

#include "editor/le_tool.h"

class CDoor;
class CPreset;

// The door tool's input assignment sub-mode.
constexpr uint32_t kDoorSubModeInput = 3;
constexpr uint32_t kDoorSubModeOutputs = 7;

// Undo action codes of the door tool's steps.
constexpr uint32_t kDoorStepRemoveInput = 1;
constexpr uint32_t kDoorStepSetInput = 2;
constexpr uint32_t kDoorStepCreate = 32;

// A point hits a door strictly within this of its middle on both axes.
constexpr float kDoorPickHalfSize = 20.0f;

// The editor's door tool: doors between pairs of the hull tool's selected
// nodes, their selection, their input sensor, and their copies, which go
// only with the walls that carry them.
class CLeDoor final : public CLeTool {
public:
    explicit CLeDoor(CLevelEditor* editor);
    ~CLeDoor() override = default;

    void Deactivate(uint32_t mode) override;
    void Reset() override {}
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override;
    void PropertyMenu() override;
    uint32_t IsSelectionEditable() override;
    void ConsumeCommands() override;
    uint32_t ToggleCreateMode() override;
    void CollectTransformTargets(NX_CPtrArray& list) override;
    void* FindObjectNear(const Vec3& point, uint32_t mode) override;
    int32_t GetCount() override { return selectedDoors.GetCount(); }
    void PerFrame() override;
    uint32_t DeleteSelection() override;
    void ClearSelection() override;
    void RemoveObject(int32_t doorId, uint32_t unused, uint32_t refreshPanel) override;
    void AddObject(int32_t doorId, uint32_t unused, uint32_t refreshPanel) override;
    void ListSelection(CMenuPanel* panel, int32_t category) override;
    void SaveSelectionIds() override;
    void RestoreSelectionIds() override;
    uint32_t HasCopyableSelection() override;
    uint32_t HasRoomToDuplicate() override;
    int32_t Duplicate(float dx) override;
    void RelinkDuplicates() override;
    void TrimToNewEntries() override;
    void WriteReferencedRecords(ByteWriter&) override {}
    int32_t ReadReferencedRecords(ByteReader&, uint32_t) override { return kToolReadOk; }
    void WriteSelection(ByteWriter& writer) override;
    int32_t ReadSelection(ByteReader& reader, uint32_t flag) override;
    int32_t Validate() override;
    void SelectByRectangle(uint32_t add, const Vec3& corner1, const Vec3& corner2) override;
    void SelectByClick(uint32_t add, uint32_t replace, const Vec3& point) override;

    // Doors between pairs of the hull tool's selected nodes.
    void CreateDoors();
    // The sensor under the cursor becomes every selected door's input.
    void AssignInput(const Vec3& point);
    void RemoveInput();
    void SelectDoorById(uint32_t doorId);
    // The door's place in the selection; -1 when absent.
    int32_t FindSelected(const CDoor* door) const;
    // Drops the door from the selection (it is being deleted).
    void Deselect(const CDoor* door);
    // Both anchors selected in the hull tool, on hulls selected at three
    // nodes whose presets exist and are no mutations.
    uint32_t Qualifies(const CDoor* door) const;

    NX_CPtrArray selectedDoors{4};  // CDoor, not owned, in selection order

private:
    void SetNormalMode();
    std::vector<CDoor*> duplicateSources;  // the qualifying doors the last duplicate copied, in order
};

// The editor's door tool (slot kEditorToolDoor), or null.
CLeDoor* GetDoorTool(const CLevelEditor* editor);
