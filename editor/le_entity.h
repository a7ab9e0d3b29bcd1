#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/le_tool.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CEnemy;
class CKeltoUnit;
class CPreset;
class CPresetableElement;

// Sub-modes of the entity tool beyond the shared ones.
constexpr uint32_t kEntitySubModeInput = 3;       // a click on a sensor sets the selection's input
constexpr uint32_t kEntitySubModeSpawner = 4;     // a click on a spawner takes the selection as spawns
constexpr uint32_t kEntitySubModeSpawnOrder = 6;  // one spawner's spawns are listed and reordered
constexpr uint32_t kEntitySubModeLocked = 7;      // the selection is not editable

// Paste answers of the entity tool's readers.
constexpr int32_t kPastePresetLimit = 1;
constexpr int32_t kPasteSpawnLimit = 2;
constexpr int32_t kPasteElementLimit = 3;
constexpr int32_t kPastePresetConflict = 8;  // a level preset of the name that cannot take the read one
// A record that cannot be read answers kToolReadDamaged, as the other tools do.

// Paste remap kinds the entity tool writes and reads.
constexpr uint32_t kRemapElement = 0;
constexpr uint32_t kRemapSensor = 2;
constexpr uint32_t kRemapPreset = 4;

// Spawn-order sort keys.
constexpr uint32_t kSpawnSortXAscending = 0;
constexpr uint32_t kSpawnSortXDescending = 1;
constexpr uint32_t kSpawnSortYDescending = 2;
constexpr uint32_t kSpawnSortYAscending = 3;
constexpr uint32_t kSpawnSortRandom = 4;
constexpr uint32_t kSpawnSortReverse = 5;

// A snapped turn counts an angle this near a pi/8 line as standing on it.
constexpr float kSnapAngleTolerance = 0.0001f;

// The entity tool: places level elements and player spawns from the current
// preset, picks, turns, links, orders, renames, copies and deletes them.
// Moving and scaling are the base's transform.
class CLeEntity;
// The editor's entity tool; null when its slot holds another.
CLeEntity* EntityToolOf(const CLevelEditor* editor);

class CLeEntity final : public CLeTool {
public:
    explicit CLeEntity(CLevelEditor* editor);
    ~CLeEntity() override;

    // Slots.
    void Deactivate(uint32_t mode) override;
    void Reset() override {}
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override;
    void PropertyMenu() override;
    uint32_t IsSelectionEditable() override;
    void ConsumeCommands() override;
    void SetCurrentObject(int32_t id) override;
    uint32_t ToggleCreateMode() override;
    void ToggleTransformMode() override;
    void CollectTransformTargets(NX_CPtrArray& list) override;
    void* FindObjectNear(const Vec3& point, uint32_t mode) override;
    uint32_t Rotate(float angle, uint32_t snapped, uint32_t individually) override;
    uint32_t IsRotatableSelection(uint32_t strict) override;
    // Positions scale as a group: more than one object (strict 0).
    uint32_t IsScalableSelection(uint32_t strict) override { return strict == 0 && GetCount() > 1 ? 1 : 0; }
    int32_t GetCount() override;
    void PerFrame() override;
    uint32_t DeleteSelection() override;
    uint32_t AnyOf() override;
    void ClearSelection() override;
    void RemoveObject(int32_t id, uint32_t isSpawn, uint32_t withRefresh) override;
    void AddObject(int32_t id, uint32_t isSpawn, uint32_t withRefresh) override;
    void ListSelection(CMenuPanel* panel, int32_t category) override { ListSelectionCategory(panel, category); }
    void SaveSelectionIds() override;
    void RestoreSelectionIds() override;
    uint32_t HasCopyableSelection() override;
    uint32_t HasRoomToDuplicate() override;
    float GetToolGridStep() override;
    int32_t Duplicate(float dx) override;
    void RelinkDuplicates() override;
    void TrimToNewEntries() override;
    // The id of the copy the running duplicate made of an element, 0 when it
    // made none; other tools' relinks ask before the copies are trimmed.
    uint32_t FindDuplicateOf(uint32_t elementId) const;
    void WriteReferencedRecords(ByteWriter& writer) override;
    int32_t ReadReferencedRecords(ByteReader& reader, uint32_t version) override;
    void WriteSelection(ByteWriter& writer) override;
    int32_t ReadSelection(ByteReader& reader, uint32_t version) override;
    int32_t Validate() override;
    void SelectByRectangle(uint32_t select, const Vec3& corner1, const Vec3& corner2) override;
    void SelectByClick(uint32_t select, uint32_t replace, const Vec3& point) override;

    // Operations other parts of the editor call.
    void SetSubMode(uint32_t mode, uint32_t withRefresh, uint32_t keepSelection);
    CEnemy* SelectElementById(uint32_t id);
    CKeltoUnit* SelectSpawnBySlot(int32_t slot);
    void ReplaceSelectedElement(CEnemy* before, CEnemy* after);
    void ReapplyPreset(CPreset* preset);
    int32_t CountSelectedSpawners() const;
    void ToggleSpawnerView();
    void SetSpawnerView(uint32_t mode);
    void ShowAllHostile();
    void RefreshDisplay();
    // The editor's frame: the filter follows the elements when they were
    // hidden or shown elsewhere (any hidden hostile element against the flag).
    void SyncEnemyFilter();
    // The filter goes off when no element belongs to a spawner of the level.
    void DropUnusedEnemyFilter();
    // kCmdSpawnOrder (on, the hiding applied afresh) and kCmdLeaveSpawnOrder (off).
    void SetEnemyFilter(uint32_t on);
    // The mixed tool leaves the spawn order: it is applied, and the filter
    // that the order's view may have set goes off.
    void LeaveSpawnOrderView();
    // The panel's object list for one category (-1: every category).
    void ListSelectionCategory(CMenuPanel* panel, int32_t category);

    // The steps behind the commands, public for the editor's own callers.
    void Create();
    void AssignInput();
    void AssignSpawner();
    void EnterSpawnOrder(uint32_t spawnerId);
    void SortSpawnOrder(uint32_t key);
    void MoveSpawns(uint32_t towardsFront);
    void ClickSpawnEntry(uint32_t index, uint32_t shift, uint32_t alt);
    void ApplySpawnOrder();
    void EndSpawnOrder();
    // The level's element at that index leaves the level and the selection;
    // its spawns and trackers forget it when it is a spawner.
    void DeleteElementAt(int32_t index);
    // 0 none or not contiguous or everything, 1 can move to the front only,
    // 2 to the back only, 3 both ways.
    uint32_t GetSpawnSelectionShape() const;
    uint32_t CanSortSpawns() const;
    void Rename();
    void SetSelectionProperty(int32_t index, uint32_t valueWord);
    void ApplyPresetToSelection(int32_t presetIndex);
    void PlayMusicPreview();
    void StopMusicPreview();
    // The element the property menu stands on, or null when the selected
    // elements do not share one preset.
    CPresetableElement* FindPropertySource() const;

    bool IsElementSelected(const CEnemy* element) const;
    bool IsSpawnSelected(const CKeltoUnit* unit) const;
    CEnemy* SelectedElement(int32_t index) const { return selectedElements.Get<CEnemy>(index); }
    CKeltoUnit* SelectedSpawn(int32_t index) const { return selectedSpawns.Get<CKeltoUnit>(index); }

    // Fields, in order.
    NX_CPtrArray selectedElements{10};   // CEnemy, not owned, in selection order
    NX_CPtrArray selectedSpawns{2};      // CKeltoUnit, not owned, in selection order
    char spawnerText[64] = {};           // the value a property row entered carries
    char nameText[64] = {};              // what a rename applies
    int64_t tracedSelection = -1;        // the counts the menu trace last told; -1 none yet
    uint32_t spawnOrderRebuild = 0;      // the panel's spawn list must be rebuilt
    CEnemy* spawnOrderSpawner = nullptr; // the spawner whose spawns are ordered; null none
    int32_t spawnCount = 0;
    std::vector<CEnemy*> spawnArray;     // spawnCount spawns, in spawn order
    uint32_t showArrows = 1;             // the spawn order is drawn
    uint32_t savedSpawnerId = 0;
    uint32_t savedSubMode = 0;
    uint32_t inputSlot = 0;              // 0 "Activation", the elements' only input
    NX_CPtrArray spawnerFilter{5};       // malloc'd u32 element ids of the spawners the view shows
    CPresetableElement* propertySource = nullptr;

    // The last message the tool showed.
    char message[128] = {};

private:
    bool EnemiesPickable() const;
    bool OthersPickable() const;
    bool IsElementPickable(const CEnemy& element) const;
    bool IsSpawnPickable(const CKeltoUnit& unit) const;
    bool ElementHit(CEnemy& element, const Vec3& point) const;
    bool SpawnHit(const CKeltoUnit& unit, const Vec3& point) const;
    // Copyable: the preset exists and is no mutation.
    bool HasPlainPreset(const CEnemy& element) const;
    // The selected elements' texts of the property differ (its row shows empty).
    bool TextPropertyDiffers(int32_t index) const;
    void ShowMessage(const char* text);
    void ShowLimitMessage(const char* presetName);
    // Every spawn whose spawner id is the spawner's, in list order.
    void CollectSpawns(const CEnemy& spawner, std::vector<CEnemy*>& out) const;
    // A mutation preset no one uses any more, neither placed nor open, goes.
    void RemovePresetIfUnused(CPreset* preset);
    void DropHiddenFromSelection();
    void ShowSpawnerMembers(uint32_t mode);
    void DrawSpawnOrder();
    void DrawSelection();
    // Appends {kind, 0, old, new} to the editor's paste remap list.
    void AddRemap(uint32_t kind, uint32_t oldId, uint32_t newId);
    // The new id of a remap record of the kind, 0 when none holds oldId.
    uint32_t FindRemap(uint32_t kind, uint32_t oldId, uint32_t* found) const;
    void FreeSpawnerFilter();

    // The elements whose links were drawn this frame; its room is kept.
    std::vector<const CEnemy*> drawnElements;
};
