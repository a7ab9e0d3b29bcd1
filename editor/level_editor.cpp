#include "editor/level_editor.h"

#include <cstdio>

#include "game/game.h"

CLevelEditor::CLevelEditor(const CStateRequest& request) : CLevelstate("Editor") {
    g_LevelEditor = this;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
}

CLevelEditor::~CLevelEditor() {
    if (g_LevelEditor == this)
        g_LevelEditor = nullptr;
}

void CLevelEditor::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Editor"); }

void CLevelEditor::UpdateEditor() {}

void CLevelEditor::StartTestMode() {
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    request.nextState = kStatePlay;
    request.testPlay = 1;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName);
}

void CLevelEditor::BeginBusy() {}
void CLevelEditor::EndBusy() {}
uint32_t CLevelEditor::HasMarkedHull() const { return 0; }
void CLevelEditor::MarkLinkedHulls() {}
void CLevelEditor::UpdateUndoButtons(uint32_t) {}
void CLevelEditor::UpdateOffGridMarker() {}
void CLevelEditor::RefreshPlacementMenu(int32_t, int32_t) {}
void CLevelEditor::RefreshPropertyMenu() {}
void CLevelEditor::RefreshLevelSettings() {}
void CLevelEditor::RemoveHeaderName(int32_t) {}
void CLevelEditor::ClearPasteLists() {}
void CLevelEditor::LeavePresetPreview() {}

float CLevelEditor::GetGridStep(int32_t) const { return 20.0f; }
void CLevelEditor::SnapToGrid(Vec3*, const Vec3*, uint32_t, uint32_t) const {}
void CLevelEditor::DrawGrid() {}
uint32_t CLevelEditor::WriteEditorSettings() { return 0; }

void CLevelEditor::OnPropertyChanged(uint32_t) { saved = 0; }
