#pragma once
#include <cstdint>
#include <vector>

#include "editor/le_tool.h"

class CSensor;

// Sub-modes of the sensor tool beyond the shared ones.
constexpr uint32_t kSensorSubModeInput = 3;    // input assignment
constexpr uint32_t kSensorSubModeSpawner = 4;  // a Spawn Tracker's spawner
constexpr uint32_t kSensorSubModeTestmode = 7; // test-mode outputs; the selection stays editable

// Paste answers of the sensor records: the level's sensor limit, and a
// stream whose count or records cannot be what it claims.
constexpr int32_t kPasteSensorLimit = 6;
constexpr int32_t kPasteDamaged = kToolReadDamaged;

// What a rename left to tell: nothing, a reserved name, a name another
// object bears (one sensor), or numbered names that skipped a taken one.
enum class SensorRenameNotice : uint32_t { kNone, kReserved, kInUse, kNumbered };

// A decimal integer of the whole text (blanks around it allowed) within
// [least, most]; false, and value untouched, for anything else.
bool ParseSensorNumber(const char* text, int32_t least, int32_t most, int32_t& value);

// The editor's tool of the level's logic: places sensors and gates, wires
// their inputs and Spawn Trackers' spawners, edits their settings, names and
// Player Detector areas, sets their test-mode outputs, and copies, pastes
// and deletes them.
class CLeSensor final : public CLeTool {
public:
    explicit CLeSensor(CLevelEditor* editor);
    ~CLeSensor() override;

    void Deactivate(uint32_t mode) override;
    void Reset() override {}
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override;
    void PropertyMenu() override;
    uint32_t IsSelectionEditable() override;
    void ConsumeCommands() override;
    void SetCurrentObject(int32_t value) override;
    uint32_t ToggleCreateMode() override;
    void ToggleTransformMode() override;
    void CollectTransformTargets(NX_CPtrArray& list) override;
    void* FindObjectNear(const Vec3& point, uint32_t mode) override;
    uint32_t Rotate(float angle, uint32_t snapped, uint32_t individually) override;
    uint32_t IsScalableSelection(uint32_t strict) override;
    uint32_t IsRotatableSelection(uint32_t strict) override;
    int32_t GetCount() override { return selected.GetCount(); }
    void PerFrame() override;
    uint32_t DeleteSelection() override;
    uint32_t AnyOf() override;
    void ClearSelection() override;
    void RemoveObject(int32_t id, uint32_t flag, uint32_t withRefresh) override;
    void AddObject(int32_t id, uint32_t flag, uint32_t withRefresh) override;
    void ListSelection(CMenuPanel* panel, int32_t category) override;
    void SaveSelectionIds() override;
    void RestoreSelectionIds() override;
    uint32_t HasRoomToDuplicate() override;
    float GetToolGridStep() override;
    int32_t Duplicate(float dx) override;
    void RelinkDuplicates() override;
    void TrimToNewEntries() override;
    void WriteSelection(ByteWriter& writer) override;
    int32_t ReadSelection(ByteReader& reader, uint32_t version) override;
    int32_t Validate() override;
    void PrepareScale() override;
    void SelectByRectangle(uint32_t select, const Vec3& corner1, const Vec3& corner2) override;
    void SelectByClick(uint32_t select, uint32_t replace, const Vec3& point) override;
    uint32_t ScaleByItself() override;

    // Steps of the sub-modes and commands, reachable for the editor's own callers.
    // Places a sensor of the create type at the snapped cursor.
    void Create();
    // The sensor under the cursor becomes the chosen input of the selection.
    void AssignInput(const Vec3& point);
    // The spawner under the cursor is tracked by the selected Spawn Trackers.
    void AssignSpawner(const Vec3& point);
    // Input 0 of each selected sensor takes the one before it.
    void ChainLink();
    // 1 when the chain would change a link before a sensor without inputs.
    uint32_t CanChainLink() const;
    SensorRenameNotice Rename(const char* text);
    void SelectOnly(int32_t id);
    // Index in the selection, -1 when absent.
    int32_t FindInSelection(const CSensor* sensor) const;
    // The copy of a sensor among the new entries of the last duplicate; null when not copied.
    CSensor* FindCopyOf(int32_t sourceId) const;
    // Every sensor visible unless the view is realistic.
    void ShowAllSensors();

    CSensor* Selected(int32_t index) const { return selected.Get<CSensor>(index); }

    // Fields after the base's, in the order of the tool's record.
    NX_CPtrArray selected{4};    // CSensor of the level, in selection order; not owned
    uint32_t createType = 0;     // SensorType of the next create click
    uint32_t inputIndex = 0;     // 0 or 1: the input assignment sets
    char numberText[32] = {};    // the panel's Ticks, Delay or Extend text
    char nameText[64] = {};      // the panel's script-name text
    // The sensor ids the new entries of the last duplicate were copied from, in their order.
    std::vector<int32_t> duplicateSources;
    // What the last rename left to tell; the panel shows it.
    SensorRenameNotice lastNotice = SensorRenameNotice::kNone;

private:
    // The setters kCmdSetAreaType to kCmdSetExtend on the selected sensors of their type.
    void SetTypeValue(uint32_t code, uint32_t word);
    void SetNumberValue(uint32_t code);
    void RemoveInputs();
    void RemoveSpawners();
    void ClearTestOutputs();
    void ShowNotice(SensorRenameNotice notice);
    void AddToSelection(CSensor* sensor);
    // Whether another object than the sensor bears the name.
    bool NameTaken(const char* name, const CSensor* except) const;
    void DrawSensor(CSensor& sensor, const float colour[4], float width) const;
    void DrawConsumers(const CSensor& sensor, float width) const;
};

// The editor's sensor tool; null when its slot holds another.
CLeSensor* SensorToolOf(const CLevelEditor* editor);
