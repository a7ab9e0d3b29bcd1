#include "editor/le_door.h"
#include "editor/le_hull.h"
#include "editor/le_entity.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"

// Each category tool takes its slot here once it is built; until then a
// tool without objects stands in, so the mixed tool forwards to all four.
void InstallEditorTools(CLevelEditor* editor) {
    if (!editor)
        return;
    editor->tools[kEditorToolEntity] = new CLeEntity(editor);
    editor->tools[kEditorToolHull] = new CLeHull(editor);
    editor->tools[kEditorToolSensor] = new CLeEmptyTool(editor, kEditorToolSensor, "Sensors");
    editor->tools[kEditorToolDoor] = new CLeDoor(editor);
    editor->tools[kEditorToolAll] = new CLeToolAll(editor);
}
