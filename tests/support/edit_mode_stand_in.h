#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "files/level_records.h"
#include "game/edit_mode.h"

// The level editor as the layers below it see it, without an editor: while
// it is g_EditMode, the elements, the level reader and the play code take
// their editor paths. It answers as a fresh editor would.
class EditModeStandIn final : public IEditMode {
public:
    bool HasOpenPreset() const override { return false; }
    bool IsRealisticView() const override { return false; }
    NX_CPtrArray& PresetLibrary() override { return library; }
    EditorGridRecord Grid() const override { return grid; }
    void ApplyGrid(const EditorGridRecord& applied) override { grid = applied; }
    uint32_t SaveWithCheck() override { return 0; }
    void StartTestMode() override {}

    NX_CPtrArray library{1};           // no presets
    EditorGridRecord grid{2, 1, 1};    // the editor's start: step 20, snapping, shown
};
