#pragma once
// A real level editor for the fuzz targets that read the editor's own files:
// the headless host's objects in a folder of the target's own, and the
// editor opened on a level of the player's sequence "Mine" that it read from
// its file. The folder is memory backed where the system has one (every
// undo step is a synced save).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/level_editor.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tools/headless/headless_host.h"

namespace fuzz_editor {

struct EditorWorld {
    FuzzFolder folder{"kelto-fuzz"};
    std::string root = folder.path;
    HeadlessHost host;
    std::unique_ptr<CLevelEditor> editor;

    EditorWorld() {
        if (root.empty() || !host.Start(root))
            std::abort();
        // A level of the player's own sequence is read by path, with the player's rules.
        host.game->userSequence = 1;
        host.game->currentCollection = new CLevelCollection("Mine");
        LevelHeader header;
        header.version = kLevelFileVersion;
        header.checkPassed = 1;
        ByteWriter file;
        WriteLevelHeader("", file, header, 0);
        const std::string path = ModLevelFilePath("Mine", "Cave");
        if (!OsCreateDirectories(path.substr(0, path.find_last_of('/'))) ||
            !OsWriteFile(path, file.GetBytes().data(), file.GetSize()))
            std::abort();
        CStateRequest request{};
        request.nextState = kStateEditor;
        std::snprintf(request.levelName, sizeof request.levelName, "Cave");
        editor = std::make_unique<CLevelEditor>(request);
        if (editor->loadResult != kResultSuccess)
            std::abort();
    }
    ~EditorWorld() {
        editor.reset();
        delete host.game->currentCollection;
        host.game->currentCollection = nullptr;
        host.Stop();
    }

    // What a target made in the level becomes the history's present step,
    // the state an undo of a paste comes back to.
    void KeepAsPresentStep() {
        if (!editor->PushUndoStep(kUndoNoAction, editor->ActiveHistory(), 1))
            std::abort();
    }

    // The level as the editor's step files hold it, byte for byte: the
    // bytes its save writes, kept in memory.
    std::vector<uint8_t> LevelBytes() {
        if (!editor->levelSnapshot)
            std::abort();
        ByteWriter writer;
        editor->levelSnapshot->WriteLevelBytes(writer, 1);
        return writer.TakeBytes();
    }
};

// An input in the shape `shape` picks: 0, the bytes alone; 1, `written`
// overwritten by the bytes after the first two, from the place those two
// name; 2, `written` cut at that place and continued by them.
inline std::vector<uint8_t> ShapedInput(const std::vector<uint8_t>& written, uint8_t shape, const uint8_t* data,
                                        size_t size) {
    if (shape % 3 == 0 || size < 2)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file = written;
    const size_t at = (size_t(data[0]) | size_t(data[1]) << 8) % (file.size() + 1);
    if (shape % 3 == 2)
        file.resize(at);
    for (size_t i = 2; i < size; ++i) {
        if (at + i - 2 < file.size())
            file[at + i - 2] = data[i];
        else
            file.push_back(data[i]);
    }
    return file;
}

}  // namespace fuzz_editor
