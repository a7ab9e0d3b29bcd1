// Reads arbitrary bytes as an editor pattern file through LoadPattern, and so
// through the paste readers of the entity, wall, sensor and door tools: a
// paste that is refused leaves the level byte for byte as it was and its
// history where it was; a paste that is taken is undone to the same level.
// The first byte picks the input's shape: the bytes after a pattern's head
// (its format and version), or a pattern this editor wrote, overwritten or
// cut and continued by the bytes at a place the next two bytes name; and
// which pattern: of one object of every kind, or of the enemy, the spawn, or
// the wall with its door and sensor alone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_sensor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "game/kelto_unit.h"
#include "tests/fuzz/editor_world.h"

namespace {

constexpr int32_t kFuzzSlot = 0;
constexpr size_t kPatternHead = 8;  // the format and version words

// The preset of the type that every level has.
CPreset* DefaultPreset(const CLevelEditor& editor, uint32_t type) {
    for (int32_t i = 0; i < editor.presets.GetCount(); ++i)
        if (editor.presets.Get<CPreset>(i)->elementType == type)
            return editor.presets.Get<CPreset>(i);
    std::abort();
}

// What a paste leaves in the tools beside the level: its selection, and the
// ids of it that the undo kept for the reload. Each input starts without them.
void ForgetSelections(CLevelEditor& editor) {
    for (CLeTool* tool : editor.tools)
        if (tool) {
            tool->ClearSelection();
            tool->SaveSelectionIds();
        }
}

// Places an object of `preset` at (x, y) as the author's click does; the
// object made.
void* Place(CLevelEditor& editor, CLeEntity& entity, CPreset* preset, float x, float y) {
    NX_CPtrArray& list = preset->elementType == kElementPlayerSpawn ? editor.units : editor.elements;
    const int32_t before = list.GetCount();
    editor.placementPreset = preset;
    editor.cursorWorld = {x, y, 0.0f};
    entity.Create();
    if (list.GetCount() != before + 1)
        std::abort();
    return list.GetAt(before);
}

// One placed enemy of a level preset, a checkpoint of the preset every level
// has (a paste finds it by its name), a player spawn, a wall of a wall
// preset, a sensor and a door between two of the wall's corners, written as
// the editor writes a pattern: all of them, then the enemy, the spawn, and the
// wall with its door and sensor, each alone. The level then keeps what is
// cheap to save and read: every input saves it into a step and reads it back.
std::vector<std::vector<uint8_t>> WrittenPatterns(fuzz_editor::EditorWorld& world) {
    CLevelEditor& editor = *world.editor;
    auto* entity = static_cast<CLeEntity*>(editor.tools[kEditorToolEntity]);
    CLeHull* hulls = GetHullTool(&editor);
    auto* sensors = static_cast<CLeSensor*>(editor.tools[kEditorToolSensor]);
    CLeDoor* doors = GetDoorTool(&editor);
    if (!entity || !hulls || !sensors || !doors)
        std::abort();
    auto* foe = new CPreset(editor.NewPresetId(), kElementEnemy, "Foe", 0);
    if (!editor.AddPreset(foe, 1))
        std::abort();
    auto* enemy = static_cast<CEnemy*>(Place(editor, *entity, foe, 40.0f, 20.0f));
    Place(editor, *entity, DefaultPreset(editor, kElementCheckpoint), 80.0f, -20.0f);
    auto* spawn =
        static_cast<CKeltoUnit*>(Place(editor, *entity, DefaultPreset(editor, kElementPlayerSpawn), -60.0f, 10.0f));
    entity->ClearSelection();
    for (int32_t i = 0; i < editor.elements.GetCount(); ++i)
        entity->selectedElements.Add(editor.elements.GetAt(i));
    for (int32_t i = 0; i < editor.units.GetCount(); ++i)
        entity->selectedSpawns.Add(editor.units.GetAt(i));

    auto* wallPreset = new CPreset(editor.NewPresetId(), kElementTypeWall, "Pillar", 0);
    if (!editor.AddPreset(wallPreset, 1))
        std::abort();
    auto* hull = new CHull(editor.NextHullId());
    // In the turn the level's reader gives a wall, so the present step reads back as made.
    const float corners[4][2] = {{100, 200}, {200, 200}, {200, 100}, {100, 100}};
    for (const auto& corner : corners)
        hull->AddNode(corner[0], corner[1])->id = editor.NextNodeId();
    hull->presetId = uint32_t(wallPreset->id);
    if (!editor.AddHull(hull, 0))
        std::abort();
    hulls->ClearSelection();
    for (int32_t i = 0; i < hull->nodes.GetCount(); ++i)
        hulls->selectedNodes.Add(hull->nodes.GetAt(i));

    CSensor* sensor = editor.CreateSensor(0, int32_t(editor.NextSensorId()), Vec3{-100.0f, -100.0f, 0.0f});
    if (!sensor || !editor.AddSensor(sensor, 1))
        std::abort();
    sensors->ClearSelection();
    sensors->selected.Add(sensor);

    CHullNode* a = hull->nodes.Get<CHullNode>(0);
    CHullNode* b = hull->nodes.Get<CHullNode>(1);
    auto* door = new CDoor(a->id, b->id, uint32_t(sensor->id));
    door->id = editor.NextDoorId();
    if (!editor.AddDoor(door, 0))
        std::abort();
    doors->ClearSelection();
    doors->selectedDoors.Add(door);

    editor.cursorWorld = {0.0f, 0.0f, 0.0f};
    std::vector<std::vector<uint8_t>> patterns;
    auto write = [&] {
        editor.WritePattern(kFuzzSlot);
        if (!OsReadFile(PatternFilePath(editor.patternBank, kFuzzSlot, 0), patterns.emplace_back()))
            std::abort();
        for (CLeTool* tool : editor.tools)
            if (tool)
                tool->ClearSelection();
    };
    write();
    entity->selectedElements.Add(enemy);
    write();
    entity->selectedSpawns.Add(spawn);
    write();
    for (int32_t i = 0; i < hull->nodes.GetCount(); ++i)
        hulls->selectedNodes.Add(hull->nodes.GetAt(i));
    sensors->selected.Add(sensor);
    doors->selectedDoors.Add(door);
    write();

    // The enemy preset (some 1400 properties, walked whole by every save and
    // read of it and of its objects) goes with its enemy, and the spawn (a
    // unit with its drones) goes, as the author removes them. The checkpoint,
    // wall, sensor and door stay, so the pasted ones meet ids to be remapped;
    // a preset of no properties takes the enemy preset's id, so the pasted
    // enemy preset's is remapped too.
    const int32_t foeId = foe->id;
    editor.presetSelection[0].RemoveAll();
    editor.presetSelection[0].Add(foe);
    editor.RemoveSelectedPresets();
    entity->selectedSpawns.Add(spawn);
    entity->DeleteSelection();
    if (editor.FindPresetById(foeId) || editor.units.GetCount() != 0 || editor.elements.GetCount() != 1 ||
        !editor.AddPreset(new CPreset(foeId, kElementScriptPosition, "Stand", 0), 1))
        std::abort();
    world.KeepAsPresentStep();
    ForgetSelections(editor);
    return patterns;
}

struct PatternWorld {
    fuzz_editor::EditorWorld world;
    std::vector<std::vector<uint8_t>> written = WrittenPatterns(world);
    // Every input leaves the level as it found it, so it is the same before each.
    std::vector<uint8_t> level = world.LevelBytes();
    // Where each input is written for the editor to read; made once.
    std::string path = PatternFilePath(world.editor->patternBank, kFuzzSlot, 1);
};

// The input's file. Bytes without a head would mostly stop at it, refused or
// pasted empty before any tool reads them; patterns overwritten or cut there
// still reach those ends.
std::vector<uint8_t> InputFile(const std::vector<uint8_t>& written, const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    if (data[0] % 3 != 0)
        return fuzz_editor::ShapedInput(written, data[0], data + 1, size - 1);
    std::vector<uint8_t> file(written.begin(), written.begin() + std::min(written.size(), kPatternHead));
    file.insert(file.end(), data + 1, data + size);
    return file;
}

std::vector<uint32_t> Codes(const CLevelEditor& editor, int32_t history) {
    std::vector<uint32_t> codes;
    for (int32_t i = 0; i < editor.undoActions[history].GetCount(); ++i)
        codes.push_back(*static_cast<const uint32_t*>(editor.undoActions[history].GetAt(i)));
    return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PatternWorld pattern;
    CLevelEditor& editor = *pattern.world.editor;
    const std::vector<uint8_t>& written = pattern.written[size == 0 ? 0 : data[0] / 3 % pattern.written.size()];
    const std::vector<uint8_t> file = InputFile(written, data, size);
    if (!OsWriteFile(pattern.path, file.data(), file.size()))
        std::abort();

    const int32_t history = editor.ActiveHistory();
    const std::vector<uint32_t> codes = Codes(editor, history);
    editor.panel->openDialog = 0;
    editor.LoadPattern(kFuzzSlot);
    const std::vector<uint32_t> after = Codes(editor, history);
    if (editor.pasteRemap || editor.pastedPresets)
        std::abort();
    if (after.size() == codes.size() + 1 && after.back() == kUndoPatternImport) {
        // Taken: undone, the level is as it was.
        editor.Undo(history, 1);
        if (Codes(editor, history) != codes)
            std::abort();
    } else if (after != codes) {
        std::abort();
    }
    if (pattern.world.LevelBytes() != pattern.level)
        std::abort();
    ForgetSelections(editor);
    return 0;
}
