#pragma once
// A recorded session on the editor's panel: "Presets" clicked, a click
// inside the preset window, one outside it, one on the column where no row
// stands, then "File" pressed twice. Its polls start once the editor is open
// in a headless run (about poll 240); it is over by kEditorPanelSessionEnd.
#include <cmath>
#include <cstdint>
#include <string>

#include "editor/editor_command.h"
#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/level_geometry.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/maths/picking.h"
#include "engine/render/camera.h"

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

// The GUI spot the editor's camera draws a point of the level plane at, once
// the camera stands at its target: the eye over its target at its height,
// through the renderer's lens. {9999, 9999} when the point is not in view.
inline EditorPanelSpot LevelSpot(const CLevelEditor& editor, float x, float y) {
    const CCamera lens;
    const Vec3 target = editor.cameraTarget;
    const PickCamera camera{{target.x, target.y, editor.cameraTargetHeight}, {target.x, target.y, 0.0f}, lens.up,
                            lens.nearPlane, lens.farPlane, lens.fieldOfView};
    Vec3 spot;
    if (!WorldToScreen(spot, camera, Vec3{x, y, 0.0f}))
        return {9999, 9999};
    return SpotAt(spot.x, spot.y);
}

// The id of the level's wall corner at the place; -1 when none stands there.
inline int32_t NodeAt(const CLevelEditor& editor, float x, float y) {
    if (!editor.levelGeometry)
        return -1;
    const NX_CPtrArray& hulls = editor.levelGeometry->hulls;
    for (int32_t i = 0; i < hulls.GetCount(); ++i) {
        const CHull& hull = *hulls.Get<CHull>(i);
        for (int32_t k = 0; k < hull.nodes.GetCount(); ++k) {
            const CHullNode& node = *hull.nodes.Get<CHullNode>(k);
            if (node.GetPosition().x == x && node.GetPosition().y == y)
                return int32_t(node.id);
        }
    }
    return -1;
}

// A command handled by an editor of the test's process as the panel's press
// queues it, to bring its panel where the program's stands.
inline void HandleCommand(CLevelEditor& editor, uint32_t code, uint32_t w1 = 0, uint32_t w2 = 0) {
    EditorCommand command;
    command.code = code;
    command.word1 = w1;
    command.word2 = w2;
    editor.HandleEditorCommand(command);
}

// A place on the left column's panels where no shown row stands, from the
// top panel down, else below them; {9999, 9999} when there is none. The placement
// list is passed over: its rows follow the level's presets.
inline EditorPanelSpot EmptyColumnSpot(const CLeGui& gui) {
    for (int32_t slot = kSlotTopPanel; slot < kSlotTopPanel + 5; ++slot) {
        const CMenuPanel* panel = gui.Panel(slot);
        if (!panel || slot == kSlotTopPanel + 2)
            continue;
        const float x = panel->desc.position.x;
        const float top = panel->desc.position.y + panel->desc.size.y * 0.5f - 2.0f;
        const float bottom = panel->desc.position.y - panel->desc.size.y * 0.5f + 2.0f;
        // Whole units, as the session's pointer lines give them.
        for (float y = std::floor(top); y > bottom; y -= 1.0f) {
            bool taken = false;
            for (int32_t i = 0; i < panel->items->GetCount() && !taken; ++i) {
                const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
                taken = panel->ShowsRow(item.row) && item.Contains(x, y, 0.0f);
            }
            if (!taken)
                return SpotAt(x, y);
        }
    }
    // Below the column's last panel, above the screen's bottom edge: the
    // column's strip, where no panel stands.
    const CMenuPanel* first = gui.Panel(kSlotTopPanel);
    const CMenuPanel* last = gui.Panel(kSlotTopPanel + 4);
    if (first && last) {
        const float screenBottom = -(first->desc.position.y + first->desc.size.y * 0.5f);
        const float columnBottom = last->desc.position.y - last->desc.size.y * 0.5f;
        if (columnBottom - screenBottom >= 4.0f)
            return SpotAt(last->desc.position.x, std::floor((columnBottom + screenBottom) * 0.5f));
    }
    return {9999, 9999};
}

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
    spots.column = EmptyColumnSpot(gui);
    return spots;
}

// A recorded session's line that puts the pointer on a spot at a frame.
inline std::string PointerLine(int32_t frame, const EditorPanelSpot& at) {
    return std::to_string(frame) + " pointer " + std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
}

inline std::string EditorPanelSession(const EditorPanelSpots& s) {
    auto click = [](int32_t frame, const EditorPanelSpot& at) {
        return PointerLine(frame - 2, at) + std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 1) +
               " button 0 up\n";
    };
    return "kelto-input 1\n" + click(kPanelPresetsClick, s.presets) + click(kPanelInsideClick, s.inside) +
           click(kPanelOutsideClick, s.outside) + click(kPanelColumnClick, s.column) +
           click(kPanelFileClicks[0], s.file) + click(kPanelFileClicks[1], s.file) + "410 pointer 0 0\n";
}
