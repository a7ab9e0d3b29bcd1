#pragma once
#include <cstdint>

#include "editor/le_tool.h"

// Sub-modes of the mixed tool beyond the shared three; the category tools
// enter the same numbers on the same commands.
constexpr uint32_t kToolSubModeInputAssignment = 3;
constexpr uint32_t kToolSubModeSpawnerAssignment = 4;
constexpr uint32_t kToolSubModeHoles = 5;
constexpr uint32_t kToolSubModeSpawnOrder = 6;
constexpr uint32_t kToolSubModeTestSettings = 7;

// Whose property menu the panel shows: a category tool's index, or these.
constexpr uint32_t kMenuOwnerMixed = 4;
constexpr uint32_t kMenuOwnerNone = 5;

// Find-object modes of the click arbitration.
constexpr uint32_t kFindAny = 1;
constexpr uint32_t kFindUnselected = 2;
constexpr uint32_t kFindSelected = 3;

// Help topics the mixed tool shows.
constexpr uint32_t kHelpSelectSomething = 9;
constexpr uint32_t kHelpCreateMode = 34;

// The editor's tool of kind 4: it runs the four category tools, decides
// which of them takes a click on the level, merges their selections into
// one, keeps the panel's buttons in step and chooses whose property menu
// the panel shows.
class CLeToolAll final : public CLeTool {
public:
    explicit CLeToolAll(CLevelEditor* editor);

    void Deactivate(uint32_t mode) override;
    void Reset() override;
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override;
    void PropertyMenu() override {}
    uint32_t IsSelectionEditable() override { return 0; }
    void ConsumeCommands() override;
    uint32_t ToggleCreateMode() override;
    void ToggleTransformMode() override;
    void CollectTransformTargets(NX_CPtrArray& list) override;
    void LeaveSubMode() override;
    uint32_t Rotate(float angle, uint32_t snapped, uint32_t individually) override;
    uint32_t IsScalableSelection(uint32_t strict) override;
    uint32_t IsRotatableSelection(uint32_t strict) override;
    int32_t GetCount() override;
    void PerFrame() override;
    uint32_t DeleteSelection() override;
    uint32_t AnyOf() override;
    void ClearSelection() override;
    void ListSelection(CMenuPanel* panel, int32_t category) override;
    void RestoreSelectionIds() override;
    uint32_t HasCopyableSelection() override;

    // 1 when no tool assigns inputs or spawners (sub-modes 3 and 4); the
    // editor's edge scrolling waits for it.
    uint32_t IsNoAssignment() const;

    // The tool that takes this frame's finished left click: 0..3, or 4 when
    // no tool holds a selection and none found an object under the cursor.
    uint32_t ChooseClickTool(uint32_t alt, const Vec3& cursor);

    uint32_t lastMenuOwner = kMenuOwnerNone;  // 0..3 a category tool, kMenuOwner*
    uint32_t lastCount = 0;                   // the mixed count of the previous frame

private:
    // The category tool of slot i, never this one.
    CLeTool* Tool(int32_t i) const;
    // The category filter lets tool i take objects.
    bool Filtered(int32_t i) const;
    // Updates of sub-modes 0 and 3..7: arbitration, the tools' turns, the
    // panel's enable flags, the return to sub-mode 0, the menu owner.
    uint32_t UpdateNormal(uint32_t blocked, uint32_t alt, int32_t total, int32_t selecting);
    void ShowPropertyMenu(uint32_t menuOwner);
    // Scalable or rotatable: the strict answer of any tool.
    uint32_t AnyToolCan(uint32_t (CLeTool::*question)(uint32_t), uint32_t strict);
    // The panel's enable flags of this frame for the sub-mode.
    void SetButtonStates(int32_t total);
};
