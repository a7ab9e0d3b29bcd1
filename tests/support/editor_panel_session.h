#pragma once
// A recorded session on the editor's panel: "Presets" clicked, a click
// inside the preset window, one outside it, one on the column where its
// placement list holds no row, then "File" pressed twice. Its polls start once the editor is open
// in a headless run (about poll 240); it is over by kEditorPanelSessionEnd.
#include <cmath>
#include <cstdint>
#include <string>

#include "editor/le_gui.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"

struct EditorPanelSpot {
    int32_t x = 0, y = 0;  // whole GUI units, as the session's pointer lines take them
};

struct EditorPanelSpots {
    EditorPanelSpot presets, inside, outside, column, file;
};

// Frames of the session's steps.
constexpr int32_t kPanelPresetsClick = 302;
constexpr int32_t kPanelInsideClick = 322;
constexpr int32_t kPanelOutsideClick = 342;
constexpr int32_t kPanelColumnClick = 362;
constexpr int32_t kPanelFileClicks[2] = {382, 400};
constexpr int32_t kEditorPanelSessionEnd = 420;

inline EditorPanelSpot SpotAt(float x, float y) { return {int32_t(std::lround(x)), int32_t(std::lround(y))}; }

// Where a panel puts the items and the empty places the session clicks.
inline EditorPanelSpots FindEditorPanelSpots(const CLeGui& gui) {
    EditorPanelSpots spots;
    const CMenuItem& presets = *gui.Item(kSlotPresets);
    const CMenuItem& file = *gui.Item(kSlotFile);
    spots.presets = SpotAt(presets.position.x, presets.position.y);
    spots.file = SpotAt(file.position.x, file.position.y);
    // The title of the preset window holds no item.
    const CMenuPanel& title = *gui.Panel(kSlotPresetTitle);
    spots.inside = SpotAt(title.desc.position.x, title.desc.position.y);
    const float leftEdge = presets.position.x - presets.size.x * 0.5f;  // minus half the screen's width
    spots.outside = SpotAt(-leftEdge - 40.0f, -300.0f);
    // The placement list's last rows stay empty while its groups are collapsed.
    const CMenuPanel& placement = *gui.Panel(kSlotTopPanel + 2);
    spots.column = SpotAt(placement.desc.position.x, placement.desc.position.y - placement.desc.size.y * 0.5f + 30.0f);
    return spots;
}

inline std::string EditorPanelSession(const EditorPanelSpots& s) {
    auto click = [](int32_t frame, const EditorPanelSpot& at) {
        return std::to_string(frame - 2) + " pointer " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n" +
               std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 1) + " button 0 up\n";
    };
    return "kelto-input 1\n" + click(kPanelPresetsClick, s.presets) + click(kPanelInsideClick, s.inside) +
           click(kPanelOutsideClick, s.outside) + click(kPanelColumnClick, s.column) +
           click(kPanelFileClicks[0], s.file) + click(kPanelFileClicks[1], s.file) + "410 pointer 0 0\n";
}
