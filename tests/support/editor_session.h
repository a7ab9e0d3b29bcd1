#pragma once
// A recorded session in the level editor, as a person works: the camera
// panned with the arrows, zoomed by the wheel and reset by the middle button,
// dragged with Space held, then a click and a drag of the left button. Its
// polls start once the editor is open in a headless run (about poll 240),
// and it is over by poll kEditorSessionEnd.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "engine/core/container.h"
#include "engine/core/folders.h"
#include "engine/core/resource_container.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/result_code.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/program_font.h"
#include "tools/headless/headless_host.h"

inline const std::string kEditorSession = R"(kelto-input 1
300 pointer 0 0
305 key 205 down
315 key 205 up
316 key 200 down
326 key 200 up
330 wheel 120
335 wheel -240
340 button 2 down
341 button 2 up
350 key 57 down
352 pointer -200 0
353 button 0 down
355 pointer -100 50
357 pointer 100 100
359 button 0 up
360 key 57 up
370 pointer 150 -100
372 button 0 down
374 button 0 up
380 pointer -150 -150
382 button 0 down
384 pointer -50 -100
386 pointer 50 -50
388 button 0 up
400 pointer 0 0
)";
constexpr int32_t kEditorSessionEnd = 410;

// The placement list of a real editor walked as a session's clicks and
// wheel steps walk it, each spot read from the list as it then stands. The
// walk starts with the list where a new editor has it (every group closed,
// at its top) and the editor's own placement choice, and gives the list back
// as it found it. A spot is {9999, 9999} when its row is missing or above
// the view.
class PlacementListWalk {
public:
    explicit PlacementListWalk(CLevelEditor& owner) : editor(owner) {
        if (!List())
            return;
        std::memcpy(collapsed, editor.panel->placementCollapsed, sizeof collapsed);
        category = editor.placementCategory;
        presetId = editor.placementPresetId;
        scroll = List()->scrollIndex;
        for (uint32_t& group : editor.panel->placementCollapsed)
            group = 1;
        editor.RefreshPlacementMenu(1, 7);
        ScrollList(0);
    }
    ~PlacementListWalk() {
        if (!List())
            return;
        std::memcpy(editor.panel->placementCollapsed, collapsed, sizeof collapsed);
        editor.placementCategory = category;
        editor.placementPresetId = presetId;
        editor.RefreshPlacementMenu(1, 7);
        ScrollList(scroll);
    }
    PlacementListWalk(const PlacementListWalk&) = delete;
    PlacementListWalk& operator=(const PlacementListWalk&) = delete;

    // The group's heading, clicked: the group opens or closes.
    EditorPanelSpot ClickHeading(int32_t group, int32_t* steps = nullptr) {
        CMenuItem* item = Find([group](const MenuItemDesc& desc) {
            return desc.event.actionCode == kPlacementHeadingCode && int32_t(desc.event.parameter) == group;
        });
        const EditorPanelSpot spot = Reach(item, steps);
        if (spot.x != 9999) {
            editor.panel->placementCollapsed[group] = editor.panel->placementCollapsed[group] ? 0 : 1;
            editor.RefreshPlacementMenu(1, 7);
        }
        return spot;
    }
    // The first row whose text starts with `text`, clicked: what it places
    // is chosen. With `steps`, a row below the view is wheeled up to the
    // view's last row first, and the wheel's steps are added to it.
    EditorPanelSpot ClickRow(const std::string& text, int32_t* steps = nullptr) {
        CMenuItem* item = Find([&text](const MenuItemDesc& desc) {
            return desc.event.actionCode == kPlacementRowCode && std::string(desc.text).rfind(text, 0) == 0;
        });
        const EditorPanelSpot spot = Reach(item, steps);
        if (spot.x != 9999) {
            editor.placementCategory = item->desc.event.words[0];
            editor.placementPresetId = int32_t(item->desc.event.parameter);
            editor.RefreshPlacementMenu(1, 7);
        }
        return spot;
    }

private:
    // The list's items' action codes: a row that places, a group's heading.
    static constexpr int32_t kPlacementRowCode = kElemPlacementRow, kPlacementHeadingCode = kElemPlacementGroup;

    CMenuPanel* List() const { return editor.panel ? editor.panel->Panel(kSlotTopPanel + 2) : nullptr; }
    // As the wheel and the editor's own scroll move the list: within its range.
    void ScrollList(int32_t index) {
        CMenuPanel& list = *List();
        list.scrollIndex = std::clamp(index, 0, list.scrollRange);
        list.UpdateScrollBar();
        list.UpdateVisibleRows();
        list.LayoutRows();
    }
    template <class Match>
    CMenuItem* Find(Match match) const {
        CMenuPanel* list = List();
        for (int32_t i = 0; list && i < list->items->GetCount(); ++i)
            if (match(list->items->Get<CMenuItem>(i)->desc))
                return list->items->Get<CMenuItem>(i);
        return nullptr;
    }
    // Where the item stands once it is in view.
    EditorPanelSpot Reach(const CMenuItem* item, int32_t* steps) {
        CMenuPanel* list = List();
        if (!item || item->row < list->scrollIndex)
            return {9999, 9999};
        if (!list->ShowsRow(item->row)) {
            if (!steps)
                return {9999, 9999};
            const int32_t from = list->scrollIndex;
            ScrollList(item->row - list->VisibleRows() + 1);
            *steps += list->scrollIndex - from;
            if (!list->ShowsRow(item->row))
                return {9999, 9999};
        }
        return SpotAt(item->position.x, item->position.y);
    }

    CLevelEditor& editor;
    uint32_t collapsed[kLeGuiGroups] = {};
    uint32_t category = 0;
    int32_t presetId = 0;
    int32_t scroll = 0;
};

// A session's wheel steps down, one a poll from the frame, over wherever the
// pointer stands.
inline std::string SessionWheelDown(int32_t frame, int32_t steps) {
    std::string lines;
    for (int32_t step = 0; step < steps; ++step)
        lines += std::to_string(frame + step) + " wheel -120\n";
    return lines;
}

// A session's lines of a left click on a spot: the pointer there two polls
// before the press, the release the poll after it.
inline std::string SessionClick(int32_t frame, const EditorPanelSpot& at) {
    return PointerLine(frame - 2, at) + std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 1) +
           " button 0 up\n";
}

// The placement list's group of the sensor kinds: the editor's own category.
constexpr int32_t kPlacementLogicGroup = 5;

// Where the session of the tools' modes clicks: found on a real editor's
// panel, on the level the session runs on.
struct CreateModeSpots {
    EditorPanelSpot gameplay{9999, 9999};    // "+ Gameplay", every group closed
    EditorPanelSpot checkpoint{9999, 9999};  // its "Checkpoint" row, the group open, checkpointScroll steps down
    int32_t checkpointScroll = 0;
    EditorPanelSpot view{9999, 9999}, presets{9999, 9999};
    // Every spot found, and the wheel steps fit between the session's two clicks.
    bool Found() const {
        for (const EditorPanelSpot* spot : {&gameplay, &checkpoint, &view, &presets})
            if (spot->x == 9999)
                return false;
        return checkpointScroll <= 4;
    }
};

inline CreateModeSpots FindCreateModeSpots(CLevelEditor& editor) {
    CreateModeSpots spots;
    if (!editor.panel)
        return spots;
    PlacementListWalk walk(editor);
    spots.gameplay = walk.ClickHeading(kCategoryGameplay);
    spots.checkpoint = walk.ClickRow(GetElementTypeName(kElementCheckpoint), &spots.checkpointScroll);
    const CMenuItem& view = *editor.panel->Item(kSlotView);
    const CMenuItem& presets = *editor.panel->Item(kSlotPresets);
    spots.view = SpotAt(view.position.x, view.position.y);
    spots.presets = SpotAt(presets.position.x, presets.position.y);
    return spots;
}

// A session of the tools' modes on a "Path Cave" level: the "Gameplay" group
// of the placement list opened, the list wheeled down to its "Checkpoint"
// row when it lies below the view, and the row picked (create mode),
// a right click on the level (create mode ends), a rectangle dragged over
// empty ground, Alt+Numpad 3 (pattern bank 3), "View" pressed twice, and
// "Presets".
inline std::string CreateModeSession(const CreateModeSpots& s) {
    return "kelto-input 1\n300 pointer 0 0\n" + SessionClick(312, s.gameplay) +
           SessionWheelDown(315, s.checkpointScroll) + SessionClick(322, s.checkpoint) + R"(324 pointer 250 150
332 button 1 down
334 button 1 up
340 pointer 100 -150
342 button 0 down
344 pointer 200 -250
346 pointer 300 -300
348 button 0 up
355 key 56 down
356 key 81 down
357 key 81 up
358 key 56 up
)" + SessionClick(367, s.view) + "372 button 0 down\n373 button 0 up\n" + SessionClick(382, s.presets) + "390 pointer 0 0\n";
}
constexpr int32_t kCreateModeSessionEnd = 400;
// The poll at which the checkpoint row is marked and create mode runs.
constexpr int32_t kCreateModeShown = 326;

// A real editor of this process on the level file (the program's own, opened
// as the level "Start" of the sequence "Mine", on the same 16:9 screen as the
// headless runs, its texts measured in the program's font) handed to `look`, in a host whose player folder is `folder`;
// false when it did not open.
template <class Look>
bool WithEditorOn(const std::string& folder, const std::string& levelFile, Look&& look) {
    std::filesystem::create_directories(folder);
    HeadlessHost host;
    if (!host.Start(folder))
        return false;
    host.game->userSequence = 1;
    host.game->currentCollection = new CLevelCollection("Mine");
    const std::string path = ModLevelFilePath("Mine", "Start");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(levelFile, path, std::filesystem::copy_options::overwrite_existing);
    bool opened = false;
    {
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "Start");
        const ProgramFont font;
        CLevelEditor editor(request);
        opened = editor.loadResult == kResultSuccess && editor.panel && font.Measures();
        if (opened)
            look(editor);
    }
    delete host.game->currentCollection;
    host.game->currentCollection = nullptr;
    host.Stop();
    return opened;
}

// The level made in the sequence from the data set's template with the
// modding pages' own code, in the engine's folders; the modding folder (as
// the game makes it at start) and the sequence are made first when missing.
// Needs no game object: a shell stands in while it runs. The data set stays
// the resource container.
inline bool MakeTemplateLevel(const std::string& sequenceName, const char* level, const char* templateName) {
    OsCreateDirectories(ModdingFolder());
    SetResourceContainerName(KELTO_DATA_SET);
    CGame shell{CGame::Shell{}};
    CContainer reader(GameRuntimeFolder(1));
    shell.container = &reader;
    CLevelCollection sequence(sequenceName);
    const bool ready = sequence.ReadSequenceFile(SequenceFilePath(sequenceName), sequenceName) ||
                       MakeSequenceFolder(sequence);
    const bool made = ready && sequence.AddLevel(level, -1, 1) && FillLevelFromTemplate(sequence, templateName, level);
    shell.container = nullptr;
    return made;
}
