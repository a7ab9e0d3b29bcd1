#include "editor/edit_mode_link.h"

#include "editor/level_editor.h"
#include "files/level_records.h"

namespace {

IGamestate* MakeLevelEditor(const CStateRequest& request) { return new CLevelEditor(request); }

}  // namespace

void InstallLevelEditor() { g_MakeEditorState = MakeLevelEditor; }

// The grid the level reader and writer exchange with the editor.

EditorGridRecord CLevelEditor::Grid() const { return EditorGridRecord{gridStepIndex, snapToGrid, gridVisible}; }

void CLevelEditor::ApplyGrid(const EditorGridRecord& grid) {
    // A step index beyond the table would be read as a step.
    if (grid.gridStepIndex < static_cast<uint32_t>(kGridStepCount))
        gridStepIndex = grid.gridStepIndex;
    snapToGrid = grid.snapping ? 1 : 0;
    gridVisible = grid.gridShown ? 1 : 0;
}
