#pragma once
#include <cstdint>

#include "editor/le_command_codes.h"

// Code of a record that holds no command; such a record is never queued.
constexpr uint32_t kEditorCommandNone = 119;

// One command of the editor's panel. The panel makes one per activated
// element; the editor state, the mixed-selection tool and the category tools
// all read the same frame's list, each acting on the codes it knows. The
// editor frees every record at the start of the next frame.
struct EditorCommand {
    uint32_t code = kEditorCommandNone;  // 1..118
    uint32_t word1 = 0;                  // parameters as the code says; 0 when unused
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    uint32_t word4 = 0;                  // the preset slot of preset commands; the panel has only slot 0
};
static_assert(sizeof(EditorCommand) == 20, "a command is five words");
