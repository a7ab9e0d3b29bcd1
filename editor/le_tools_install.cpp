#include "editor/le_door.h"
#include "editor/le_hull.h"
#include "editor/le_entity.h"
#include "editor/le_sensor.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"

// The four category tools, then the mixed tool that forwards to them.
void InstallEditorTools(CLevelEditor* editor) {
    if (!editor)
        return;
    editor->tools[kEditorToolEntity] = new CLeEntity(editor);
    editor->tools[kEditorToolHull] = new CLeHull(editor);
    editor->tools[kEditorToolSensor] = new CLeSensor(editor);
    editor->tools[kEditorToolDoor] = new CLeDoor(editor);
    editor->tools[kEditorToolAll] = new CLeToolAll(editor);
}
