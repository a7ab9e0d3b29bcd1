#include "editor/le_sensor.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"

// Each category tool takes its slot here once it is built; until then a
// tool without objects stands in, so the mixed tool forwards to all four.
void InstallEditorTools(CLevelEditor* editor) {
    if (!editor)
        return;
    editor->tools[kEditorToolEntity] = new CLeEmptyTool(editor, kEditorToolEntity, "Entities");
    editor->tools[kEditorToolHull] = new CLeEmptyTool(editor, kEditorToolHull, "Hulls");
    editor->tools[kEditorToolSensor] = new CLeSensor(editor);
    editor->tools[kEditorToolDoor] = new CLeEmptyTool(editor, kEditorToolDoor, "Doors");
    editor->tools[kEditorToolAll] = new CLeToolAll(editor);
}
