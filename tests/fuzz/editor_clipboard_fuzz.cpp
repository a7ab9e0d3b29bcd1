// Reads arbitrary bytes as the editor's preset clipboard ("ppc.bin") pasted
// onto an open preset of the level: a clipboard that is refused changes
// neither the preset, the level nor the history; one that is taken is
// undone to the same level. The first byte picks the open preset (an enemy's,
// a wall's, a player spawn's), the second the input's shape: the bytes alone,
// or the clipboard that preset copies, overwritten or cut and continued by
// the bytes at a place the next two bytes name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/preset.h"
#include "tests/fuzz/editor_world.h"

namespace {

const char* const kOpenNames[] = {"Foe", "Pillar", "Start"};

struct ClipboardWorld {
    fuzz_editor::EditorWorld world;
    std::vector<std::vector<uint8_t>> copied;  // what each open preset copies, in kOpenNames' order
    // Every input leaves the level, its presets written in it, as it found
    // it, so it is the same before each.
    std::vector<uint8_t> level;
    std::string path = ClipboardFilePath();  // where each input is written for the editor to read

    ClipboardWorld() {
        CLevelEditor& editor = *world.editor;
        const uint32_t types[] = {kElementEnemy, kElementTypeWall, kElementPlayerSpawn};
        for (size_t i = 0; i < std::size(types); ++i) {
            auto* preset = new CPreset(editor.NewPresetId(), types[i], kOpenNames[i], 0);
            if (!editor.AddPreset(preset, 1))
                std::abort();
            editor.openPresets[1] = preset;
            editor.CopyPresetParameters();
            std::vector<uint8_t> bytes;
            if (!OsReadFile(ClipboardFilePath(), bytes))
                std::abort();
            copied.push_back(bytes);
        }
        editor.openPresets[1] = nullptr;
        world.KeepAsPresentStep();
        level = world.LevelBytes();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ClipboardWorld clipboard;
    CLevelEditor& editor = *clipboard.world.editor;
    const size_t open = size > 0 ? data[0] % std::size(kOpenNames) : 0;
    const std::vector<uint8_t> file =
        size < 2 ? std::vector<uint8_t>() : fuzz_editor::ShapedInput(clipboard.copied[open], data[1], data + 2, size - 2);
    if (!OsWriteFile(clipboard.path, file.data(), file.size()))
        std::abort();

    // The level's undo reads the presets anew: each run finds its open preset by name.
    CPreset* target = editor.FindPresetByName(kOpenNames[open]);
    if (!target)
        std::abort();
    editor.openPresets[1] = target;
    const int32_t steps = editor.undoActions[0].GetCount();
    editor.PastePresetParameters();
    editor.openPresets[1] = nullptr;
    if (editor.undoActions[0].GetCount() == steps + 1 &&
        *static_cast<const uint32_t*>(editor.undoActions[0].GetAt(steps)) == kUndoParameterPaste) {
        editor.Undo(0, 1);
        if (editor.undoActions[0].GetCount() != steps)
            std::abort();
    } else if (editor.undoActions[0].GetCount() != steps) {
        std::abort();
    }
    if (clipboard.world.LevelBytes() != clipboard.level)
        std::abort();
    return 0;
}
