/*
 * Runs the level editor as a game state: it builds camera, tools, panel and preview room, loads a
 * level and then works frame by frame. UpdateEditor gathers mouse, keys and world points into an
 * EditorFrameInput, and RunEditorFrame takes that through panel, pointer states, commands, tools,
 * camera and drawing. These steps share mouseState, the camera target and a blocked flag that
 * keeps a press from the level, so their order matters. Commands live until the next frame deletes
 * them. The destructor takes everything down, tools before the panel, and decides whether the undo
 * steps are kept.
 */
#include "editor/level_editor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool_all.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "engine/core/engine.h"
#include "engine/core/loading_thread.h"
#include "engine/core/log.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "files/game_values.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "menus/gui_manager.h"
#include "online/net_interface.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"

namespace {

// Each step doubles the one before. DrawGridIn draws every fourth line stronger, so at step 10 the
// strong lines lie 40 apart.
constexpr float kGridSteps[kGridStepCount] = {5.0f, 10.0f, 20.0f, 40.0f, 80.0f};
// Camera heights below which a step is too fine to draw.
constexpr float kGridThresholds[kGridStepCount] = {-700.0f, -1400.0f, -2500.0f, -2500.0f, -2500.0f};

// Camera heights are negative, and a lower number means a camera farther from the level. Speeds
// derived from the height are therefore negative too.
constexpr float kStartHeight = -1000.0f;
constexpr float kMiddleButtonHeight = -800.0f;
constexpr float kPanSpeedFactor = 0.025f;
// The scroll band begins at this share of the half screen. kEdgeBandY is the same share of the
// fixed half height of 500: 0.975 times 500 is 487.5.
constexpr float kEdgeBand = 0.975f;
constexpr float kEdgeBandY = 487.5f;
constexpr float kEdgeSpeedFactor = 0.7f;
constexpr int32_t kIdleFrames = 30;

constexpr float kLabelOrder = 2.0f;
constexpr float kLabelSize = 25.0f;
constexpr float kLabelMarginX = 25.0f;
constexpr float kLabelY = 468.0f;
constexpr int32_t kLabelAlignRight = 2;
constexpr float kBusyOrder = 10000.0f;
constexpr float kBusyBackHeight = 1250.0f;
constexpr float kBusyAnimationWidth = 400.0f;
constexpr float kBusyAnimationHeight = 200.0f;

// The preset editor's room, far right of the world so it never meets a level.
constexpr float kPreviewLeft = 9490.0f;
constexpr float kPreviewRight = 10990.0f;
// Together with the two sides this makes a square of 1500 by 1500 units, centred on x 10240 and y
// 0.
constexpr float kPreviewHalfHeight = 750.0f;
constexpr float kPreviewZoomShift = 3.3333333f;

constexpr uint32_t kHelpEditorStart = 8;
constexpr uint32_t kHelpEditorIdle = 10;
constexpr uint32_t kHelpSaveReminder = 14;
constexpr uint32_t kHelpPresetWindow = 11;
constexpr uint32_t kHelpLevelPreset = 21;
constexpr uint32_t kHelpWallPreset = 32;
constexpr uint32_t kHelpWallPresetSeen = 25;
// Compared with greater than, so the reminder comes with the tenth unsaved change.
constexpr int32_t kSaveReminderChanges = 9;
constexpr uint32_t kAchievementEditorOpened = 28;
constexpr uint32_t kSettingsVersion = 1;

// One setting for CHull::SetProperty, which receives the address and size of value; every entry of
// the table is therefore passed as a float.
struct PreviewProperty {
    int32_t index;
    float value;
};
constexpr PreviewProperty kPreviewRoomProperties[] = {
    {0, 0.0f}, {1, 1.0f}, {2, 0.0f}, {3, 5.0f}, {4, 13.0f}, {34, 25.0f}, {35, 25.0f}, {36, 0.0f}, {37, 5.0f},
};

// Decides which menu the constructor returns to after a failed load. An empty text counts as
// plain.
bool IsPlainAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 0x7F)
            return false;
    return true;
}

// Distance estimate as the click test has always used it: a bit-shift first
// guess refined by one Newton step.
float FastRoot(float value) {
    // Written as a negated test so that NaN returns 0 as well as zero and negative values.
    if (!(value > 0.0f))
        return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting the bits halves the exponent, and the constant puts back the lost half of its bias.
    // For 4.0 the bits 0x40800000 become 0x40000000, which is 2.0 and already exact; for 2.0 the
    // guess is 1.5 and the Newton step gives about 1.4167.
    bits = (bits >> 1) + 0x1FC00000u;
    float guess;
    std::memcpy(&guess, &bits, sizeof guess);
    return 0.5f * (guess + value / guess);
}

// Any positive state means the button is down. RunEditorFrame compares with exactly 1 where it
// wants the start of a press.
bool ButtonDown(int32_t state) { return state > 0; }

// Writes a four-byte length in the machine's byte order and then the characters without a
// terminator: "abc" takes 7 bytes. Text longer than limit is cut, and the length tells the cut
// size.
void AppendCounted(std::vector<uint8_t>& out, const char* text, size_t limit) {
    const uint32_t length = uint32_t(strnlen(text, limit));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&length);
    out.insert(out.end(), bytes, bytes + sizeof length);
    out.insert(out.end(), text, text + length);
}

// Null when there is no resource manager or no renderer. The constructor then creates no
// coordinate label, which is why later code tests coordinateLabel.
CFont* EditorFont() { return g_ResourceManager && GetRenderer() ? g_ResourceManager->font : nullptr; }

// The last part of a path, for messages.
std::string FileNameOf(const std::string& path) {
    // Only a forward slash separates parts. "a/b" gives "b", and a path without a slash comes back
    // whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Each number has a sign and is padded with zeros to eight characters, so 12.5 reads +0012.50. The
// line keeps its width while the cursor moves, up to 9999.99 either way.
void FormatEditorHud(char* text, size_t size, float x, float y, float height) {
    std::snprintf(text, size, "X: %+08.2f    Y: %+08.2f    Z: %+08.2f", double(x), double(y), double(height));
}

// A level that cannot be loaded still leaves a complete editor object. The failure is told through
// loadResult and through the game's state request, which then names the menu to go back to.
CLevelEditor::CLevelEditor(const CStateRequest& request) : CLevelstate("Editor") {
    // 2. The game reaches the editor through its edit-mode link from now on.
    g_LevelEditor = this;
    g_EditMode = this;
    cursorShown = 1;
    cameraMode = kCameraStill;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
    // 3. Start values are the fields' own.
    // 5. The camera starts over the level's origin.
    cameraTargetHeight = kStartHeight;
    // Target and actual height start out equal, so no zoom is pending in the first frame.
    cameraHeight = kStartHeight;
    cameraTarget = Vec3{};
    PlaceCamera(0.0f, 0.0f);
    // 7. The tools, then the panel that shows them.
    InstallEditorTools(this);
    panel = new CLeGui(this);
    if (tools[kEditorToolAll])
        tools[kEditorToolAll]->Deactivate(kToolSubModeNormal);
    // 8. The coordinate line in the corner.
    if (EditorFont()) {
        coordinateLabel = new CTextLabel(EditorFont());
        FormatEditorHud(hudText, sizeof hudText, 0.0f, 0.0f, cameraHeight);
        CreateTextLabel(coordinateLabel, hudText, kLabelSize, 1.0f, 1.0f, 1.0f, 1.0f, kLabelAlignRight, -1);
        if (CGraphicObject* object = coordinateLabel->object) {
            // The label is aligned to the right, so this x is where the text ends: with a half
            // width of 800 it ends at 775.
            const float halfWidth = g_GuiManager ? g_GuiManager->halfWidth : 0.0f;
            object->overlay = 1;
            object->distanceCull = 0;
            object->layer = kLabelOrder;
            object->position = {halfWidth - kLabelMarginX, kLabelY, 0.0f};
            object->visible = 1;
        }
    }
    // The loading screen's art and layout: the thread clears depth only, so
    // the rectangle covers the whole screen behind the animation.
    busyObjects[0] = new CGraphicObject(GetResourceMesh(kMeshBlack));
    busyObjects[1] = new CGraphicObject(GetResourceAnimation(kAnimationLoading));
    const CRenderer* screen = GetRenderer();
    // Without a renderer a 4 to 3 screen is assumed. At 1920 by 1080 the black rectangle becomes
    // about 2222 wide and 1250 high.
    const float aspect = screen ? float(screen->screenWidth) / float(screen->screenHeight) : 4.0f / 3.0f;
    busyObjects[0]->scale = {kBusyBackHeight * aspect, kBusyBackHeight, 0.0f};
    busyObjects[1]->scale = {kBusyAnimationWidth, kBusyAnimationHeight, 0.0f};
    for (int32_t i = 0; i < 2; ++i) {
        busyObjects[i]->overlay = 1;
        busyObjects[i]->distanceCull = 0;
        // The black rectangle gets layer 10000 and the animation 10001, which puts the animation
        // in front of it.
        busyObjects[i]->layer = kBusyOrder + float(i);
        busyObjects[i]->visible = 0;
        // The list only borrows the objects for the loading thread. The destructor deletes them
        // through busyObjects and frees just the list's storage.
        busyList.Add(busyObjects[i]);
    }
    // 9. The little room the preset editor shows an element in.
    previewRoomHull = new CHull(kHullIdNone);
    previewRoomHull->AddNode(kPreviewLeft, kPreviewHalfHeight);
    previewRoomHull->AddNode(kPreviewRight, kPreviewHalfHeight);
    previewRoomHull->AddNode(kPreviewRight, -kPreviewHalfHeight);
    previewRoomHull->AddNode(kPreviewLeft, -kPreviewHalfHeight);
    // The properties are set between BeginChange and EndChange, and the geometry is built before
    // Rebuild, the same order MarkLinkedHulls keeps.
    previewRoomHull->BeginChange(0);
    for (const PreviewProperty& p : kPreviewRoomProperties)
        previewRoomHull->SetProperty(p.index, &p.value, int32_t(sizeof p.value));
    previewRoomHull->EndChange();
    previewRoomHull->BuildGeometry();
    previewRoomHull->Rebuild();
    previewRoomHull->SetHidden(viewFlag ? 0 : 1);
    // 11. The level: its step file when one is left, else its saved file.
    loadResult = LoadEditedLevel();
    // 12. A loaded level starts both undo histories afresh.
    if (loadResult == kResultSuccess) {
        ClearUndoHistory(0);
        ClearUndoHistory(1);
        // Step 0 from the start, so a crash leaves the level behind.
        PushUndoStep(kUndoNoAction, 0, 1);
        // The bars show the loaded level: its presets fill the placement list.
        panel->BuildTopBar(0);
        ApplyView();
        // The game reads the outcome of the construction from the request.
        if (g_Game)
            g_Game->stateRequest.resultCode = kResultSuccess;
        if (g_Game)
            g_Game->ClearTestmodeOutputs();
        // The editor is worked with the mouse: menus opened over it leave
        // the cursor where it is instead of moving it to their first item.
        if (g_GuiManager) {
            g_GuiManager->mouseDrivesMainMenu = 1;
            g_GuiManager->ShowHelpText(kHelpEditorStart, 1, 0, nullptr);
        }
        if (g_NetInterface)
            g_NetInterface->UnlockAchievement(kAchievementEditorOpened);
        return;
    }
    // 13. The menu is told the level's name, never a file's path.
    LogMessagef("Editor: level \"%s\" could not be loaded (code %d)", levelName, int(loadResult));
    if (!g_Game)
        return;
    CStateRequest& back = g_Game->stateRequest;
    // A name with a byte above 0x7F leads to the level list with an empty name; a plain one leads
    // back to that level's own options.
    const bool ascii = IsPlainAscii(levelName);
    back.nextState = ascii ? kStateMenuLevelOptions : kStateMenuLevelList;
    std::snprintf(back.levelName, sizeof back.levelName, "%s", ascii ? levelName : "");
    back.resultCode = loadResult;
}

CLevelEditor::~CLevelEditor() {
    ClearCheckResults();
    checkResults.FreeData();
    // Has to run while the level's presets are still listed, because pasted presets found in that
    // list are left to the level and the others are deleted.
    ClearPasteLists();
    if (coordinateLabel) {
        coordinateLabel->Release();
        delete coordinateLabel;
        coordinateLabel = nullptr;
    }
    busyList.FreeData();
    for (CGraphicObject*& object : busyObjects) {
        delete object;
        object = nullptr;
    }
    // Frees the storage of the selection lists alone; the presets they point to are not deleted
    // here.
    for (NX_CPtrArray& list : presetSelection)
        list.FreeData();
    DeleteCommands();
    commands.FreeData();
    // Tools first (0 to 4), then the panel: the tools still call on it as
    // they go. Each slot is emptied before the next tool goes, so none
    // reaches a deleted one.
    for (CLeTool*& tool : tools) {
        CLeTool* gone = tool;
        tool = nullptr;
        delete gone;
    }
    delete panel;
    panel = nullptr;
    for (int32_t i = 0; i < presetLibrary.GetCount(); ++i)
        delete presetLibrary.Get<CPreset>(i);
    presetLibrary.FreeData();
    delete pendingNewPreset;
    pendingNewPreset = nullptr;
    // The program ending (a signal, the window closed) with unsaved edits
    // keeps their steps for the next start, as a crash would.
    const bool keepSteps = !saved && g_Engine && g_Engine->quit && g_Engine->quitFromOutside;
    for (int32_t i = 0; i < 2; ++i) {
        if (keepSteps) {
            // Frees the records in memory directly instead of calling ClearUndoHistory, which
            // serves the case where the steps are given up.
            for (int32_t k = 0; k < undoActions[i].GetCount(); ++k)
                std::free(undoActions[i].GetAt(k));
            undoActions[i].RemoveAll();
        } else {
            ClearUndoHistory(i);
        }
        undoActions[i].FreeData();
    }
    DeleteAutomaticLastSave();
    // An element made for the preview belongs to the editor. One taken from the level is left to
    // the level, and deleting it here would free it twice.
    if (previewElement && !previewElementFromLevel)
        delete previewElement;
    previewElement = nullptr;
    delete previewRoomHull;
    previewRoomHull = nullptr;
    if (keepSteps) {
        LogMessagef("Editor: the unsaved edits of \"%s\" are kept for the next start", levelName);
        ReleaseEditorRuntimeFolder(1);
    } else {
        ReleaseEditorRuntimeFolder();
    }
    // The links are cleared only if they still point here, so an editor that has since put itself
    // there keeps them.
    if (g_LevelEditor == this)
        g_LevelEditor = nullptr;
    if (g_EditMode == this)
        g_EditMode = nullptr;
}

// Tries the step left by an earlier session, then older steps if that one is damaged, then the
// saved level. Recovering from a damaged step counts as success and shows a message. In the load
// calls the third argument is 1 for the path of a step file and 0 for a level name.
int32_t CLevelEditor::LoadEditedLevel() {
    TidyBackupFolder();
    std::string leftOver;
    if (TakeLeftOverStep(leftOver)) {
        int32_t result = LoadLevelIntoEditor(leftOver.c_str(), 0, 1, 0, 0);
        if (result == kResultSuccess) {
            LogMessagef("Editor: restored the left-over steps of \"%s\"", levelName);
            NoteLevelIndex();
            return result;
        }
        // A damaged step is never what a save writes over the level: the steps
        // are kept aside whole, and the nearest good one before it opens.
        LogMessagef("Editor: the left-over step \"%s\" could not be read (code %d)", leftOver.c_str(),
                    int(result));
        // Moved aside before anything else is tried. An empty result means the move failed; the
        // search for older steps is then skipped and the saved level is opened.
        const std::string aside = KeepRuntimeFolderAside();
        const std::string damaged = FileNameOf(leftOver);
        int32_t index = -1;
        // Finds the number of the damaged step by comparing paths. If none matches, index stays -1
        // and the search below does not run.
        for (int32_t n = 0; n < kEditorStateFileCount; ++n)
            if (EditorStateFilePath(n, 0, 0) == leftOver)
                index = n;
        std::string opened;
        // Walks back from the damaged step: if step 5 is damaged, 4 is tried, then 3 and so on. It
        // stops at the first one that loads, or at the first number without a file.
        for (int32_t n = index - 1; n >= 0 && !aside.empty(); --n) {
            const std::string step = aside + FileNameOf(EditorStateFilePath(n, 0, 0));
            if (OsGetPathKind(step) != OsPathKind::File)
                break;
            if (LoadLevelIntoEditor(step.c_str(), 0, 1, 0, 0) == kResultSuccess) {
                opened = "the step before it was opened";
                break;
            }
        }
        if (opened.empty()) {
            // Passed as a copy, so the argument does not point into the member levelName while the
            // load runs.
            char name[kLevelNameSize];
            std::snprintf(name, sizeof name, "%s", levelName);
            result = LoadLevelIntoEditor(name, 0, 0, 0, 0);
            if (result != kResultSuccess)
                return result;
            opened = "the saved level was opened";
        }
        NoteLevelIndex();
        const std::string text = "The undo step \"" + damaged + "\" left by the last session is damaged;\n" +
                                 opened + (aside.empty() ? "." : ". The steps are kept in \"" + aside + "\".");
        LogMessagef("Editor: %s", text.c_str());
        panel->ShowMessage(kLePageMessage, text.c_str());
        return kResultSuccess;
    }
    char name[kLevelNameSize];
    std::snprintf(name, sizeof name, "%s", levelName);
    return LoadLevelIntoEditor(name, 0, 0, 0, 0);
}

// Points the game's level index at the edited level. A name the collection does not hold gives a
// negative index, and the old value then stays.
void CLevelEditor::NoteLevelIndex() {
    if (!g_Game || !g_Game->currentCollection)
        return;
    const int32_t index = g_Game->currentCollection->FindLevel(levelName);
    if (index >= 0)
        g_Game->levelIndex = index;
}

// A result other than zero means that path has been filled with the step to restore.
uint32_t CLevelEditor::TakeLeftOverStep(std::string& path) {
    const char* collection = g_Game && g_Game->currentCollection ? g_Game->currentCollection->fileName.c_str() : "";
    return ClaimEditorRuntimeFolder(collection, levelName, &path);
}

std::string CLevelEditor::KeepRuntimeFolderAside() {
    return KeepEditorRuntimeFolderAside("a left-over step that cannot be read");
}

void CLevelEditor::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Editor"); }

// The list owns its commands, so each is deleted before the pointers are dropped. RunEditorFrame
// calls this every frame; do not keep a command pointer beyond that.
void CLevelEditor::DeleteCommands() {
    for (int32_t i = 0; i < commands.GetCount(); ++i)
        delete commands.Get<EditorCommand>(i);
    commands.RemoveAll();
}

// Only collects input; all decisions are made in RunEditorFrame. Without a GUI manager or input
// device the matching fields keep their defaults.
void CLevelEditor::UpdateEditor() {
    EditorFrameInput input;
    if (g_GuiManager) {
        const GuiMouseState& mouse = g_GuiManager->mouse;
        for (int32_t i = 0; i < 3; ++i)
            input.buttons[i] = mouse.buttons[i];
        input.wheel = mouse.wheel;
        input.cursorWorld = mouse.worldPoint;
        input.cursorScreen = mouse.cursorPosition;
        input.halfWidth = g_GuiManager->halfWidth;
        input.menuOpen = g_GuiManager->IsMenuOpen();
    }
    if (const CRenderer* renderer = GetRenderer(); renderer && GetLevelCamera()) {
        // Last frame's screen point and the current one are both picked with the same camera, so
        // their difference is the pointer's movement in world units. picked tells RunEditorFrame
        // that both points are usable.
        input.lastScreenWorld = input.cursorWorld;
        renderer->PickWorldPoint(input.lastScreenWorld, lastScreenPoint);
        renderer->PickWorldPoint(input.cursorWorld, input.cursorScreen);
        input.picked = 1;
    }
    if (const CInput* keys = GetInput())
        ReadEditorKeys(keys->keys, keys->previousKeys, input);
    if (panel->menu->FindEditingItem())
        input.textEditing = 1;
    RunEditorFrame(input);
}

// Separates keys that act while held from keys that act once. A key that is down now and was up in
// the previous frame counts as pressed; one frame later it is merely held. The left and right
// modifier keys are joined.
void ReadEditorKeys(const uint8_t* keys, const uint8_t* previous, EditorFrameInput& input) {
    auto held = [keys](int32_t code) { return keys[code] ? 1u : 0u; };
    auto pressed = [keys, previous](int32_t code) { return keys[code] && !previous[code] ? 1u : 0u; };
    input.space = held(kEditorKeySpace);
    input.left = held(kEditorKeyLeft);
    input.right = held(kEditorKeyRight);
    input.up = held(kEditorKeyUp);
    input.down = held(kEditorKeyDown);
    input.control = held(kEditorKeyLeftControl) | held(kEditorKeyRightControl);
    input.shift = held(kEditorKeyLeftShift) | held(kEditorKeyRightShift);
    input.alt = held(kEditorKeyLeftAlt) | held(kEditorKeyRightAlt);
    input.pressedZ = pressed(kEditorKeyZ);
    input.pressedS = pressed(kEditorKeyS);
    input.pressedShift = pressed(kEditorKeyLeftShift) | pressed(kEditorKeyRightShift);
    input.pressedAlt = pressed(kEditorKeyLeftAlt) | pressed(kEditorKeyRightAlt);
    // One pattern key a frame: the first of Numpad 1..9 wins.
    input.numpadDigit = 0;
    // The loop ends at the first hit, so 2 and 5 pressed in the same frame give 2.
    for (int32_t i = 0; i < 9 && !input.numpadDigit; ++i)
        if (pressed(kEditorNumpadDigits[i]))
            input.numpadDigit = uint32_t(i + 1);
    input.pressedNumpadPlus = pressed(kEditorKeyNumpadPlus);
    input.pressedNumpadMinus = pressed(kEditorKeyNumpadMinus);
    input.pressedNumpad0 = pressed(kEditorKeyNumpad0);
    input.pressedTab = pressed(kEditorKeyTab);
    input.pressedPageUp = pressed(kEditorKeyPageUp);
    input.pressedPageDown = pressed(kEditorKeyPageDown);
}

void CLevelEditor::RunEditorFrame(const EditorFrameInput& input) {
    // Kept as a member because DrawGrid needs it and does not receive the input.
    viewHalfWidth = input.halfWidth;
    CLeToolAll* mixed = MixedTool();
    // The sub-mode at the start of the frame. The panel and the tools may change it below, so
    // later steps read mixed->subMode afresh.
    const uint32_t mixedMode = mixed ? mixed->subMode : kToolSubModeNormal;
    // 1. The panel's button states are this frame's own.
    for (uint32_t& state : panel->buttonStates)
        state = 0;
    // 2. Last frame's commands go.
    DeleteCommands();
    // 3. The doors' mark too: a door the door tool no longer draws gets its
    // link line from the sensor tool again.
    if (levelSnapshot)
        for (int32_t i = 0; i < levelSnapshot->sensors.GetCount(); ++i)
            levelSnapshot->sensors.Get<CSensor>(i)->editorMark = 0;
    if (levelGeometry)
        for (int32_t i = 0; i < levelGeometry->doors.GetCount(); ++i)
            levelGeometry->doors.Get<CDoor>(i)->editorHighlight = 0;
    // 4. Where the camera stood, to tell a still camera from a moving one.
    const float startX = cameraTarget.x;
    const float startY = cameraTarget.y;
    const float startHeight = cameraTargetHeight;
    // Taken before the panel handles its clicks, so a frame that opens the preview still counts as
    // one without it in the idle step.
    const bool noPreview = !previewActive;
    // 5. Undo and redo by key.
    if (!paused && !input.menuOpen)
        HandleUndoKeys(input);
    // 6. The panel takes its clicks first; blocked keeps them from the level.
    uint32_t blocked = paused;
    if (!paused && !input.menuOpen) {
        if (mixed && mixedMode == kToolSubModeTransform)
            StepModifierMode(input, *mixed);
        blocked = uint32_t(panel->PollGuiEvents());
    }
    // 7. A press the panel took stays the panel's until its release, also
    // when the pointer leaves the panel meanwhile (a menu that closed on it).
    if (blocked && (input.buttons[0] == 1 || input.buttons[1] == 1))
        panelPress = 1;
    // A press on a panel button sets panelPress. While the button stays down every frame is
    // blocked, even with the pointer over the level; the first frame with both buttons up clears
    // the mark.
    if (panelPress) {
        if (ButtonDown(input.buttons[0]) || ButtonDown(input.buttons[1]))
            blocked = 1;
        else
            panelPress = 0;
    }
    // A press on the level stays the level's until its release, also when the
    // pointer ends it over a panel (a box dragged onto the hint line).
    const bool levelFree = !paused && !input.menuOpen && panel->openDialog == 0;
    if (!blocked && levelFree && (input.buttons[0] == 1 || input.buttons[1] == 1))
        levelPress = 1;
    // The block is lifted before the release is looked at. The releasing frame thus reaches
    // StepPointer unblocked, which it needs to turn a held press into a click.
    if (levelPress) {
        if (levelFree)
            blocked = 0;
        if (!ButtonDown(input.buttons[0]) && !ButtonDown(input.buttons[1]))
            levelPress = 0;
    }
    // 8. The pointer's button machine.
    blocked = StepPointer(input, blocked);
    // 9. Space and a left drag move the camera.
    if (cameraDrag && mouseState == kPointerLeftDrag) {
        // The camera moves against the pointer, so the ground stays under it: if the cursor goes
        // from x 100 to x 130, the target moves by -30.
        if (input.picked) {
            cameraTarget.x += input.lastScreenWorld.x - input.cursorWorld.x;
            cameraTarget.y += input.lastScreenWorld.y - input.cursorWorld.y;
        }
        blocked = 1;
    } else if (cameraDrag) {
        // The drag is over, and the pointer may now rest at the screen edge. The hold keeps the
        // edge from scrolling until MoveEditorCamera sees the pointer outside the band.
        cameraDrag = 0;
        edgeScrollHold = 1;
    }
    // 10. This frame's commands, before the tools read them.
    HandleEditorInput();
    // The preset window's lists that undo steps left while it was closed are
    // built as it shows, by whichever route it opened.
    if (panel->presetListsStale && panel->PresetWindowShows())
        RefreshPresetLibrary(1);
    // 11. Nothing more without a level.
    if (!levelGeometry || !levelSnapshot)
        return;
    // 12. The elements move on a frame.
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->Update();
    // A loop of its own, so every element has been updated before the first one is drawn.
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        elements.Get<CEnemy>(i)->Draw();
    if (CLeEntity* entity = EntityToolOf(this))
        entity->SyncEnemyFilter();
    // 13. The tools select, and link pages whose assignment ended close.
    if (mixed)
        mixed->UpdateSelection(blocked, 1, 1);
    // Sub-mode 3 means input assignment in every tool; the spawner
    // assignment's number is the mixed tool's own.
    uint32_t inputWaits = 0;
    // One tool waiting for an input is enough to keep the link page open. Empty tool slots are
    // skipped.
    for (const CLeTool* tool : tools)
        inputWaits |= tool && tool->subMode == kToolSubModeInputAssignment ? 1u : 0u;
    panel->CloseFinishedLinkPages(inputWaits, mixed && mixed->subMode == kToolSubModeSpawnerAssignment ? 1u : 0u);
    // 14. The sensors' marks in the editor.
    for (int32_t i = 0; i < levelSnapshot->sensors.GetCount(); ++i)
        levelSnapshot->sensors.Get<CSensor>(i)->UpdateEditorVisual();
    // 15. The cursor in the world, and snapped to the grid.
    cursorWorld = input.cursorWorld;
    // Forced, so snappedCursor lies on the grid even while snapping is turned off. It is not
    // clamped to the world.
    SnapToGrid(&snappedCursor, &cursorWorld, 1, 0);
    // Stored after its last use in this frame; UpdateEditor picks it in the next frame as the
    // previous pointer position.
    lastScreenPoint = input.cursorScreen;
    // 16, 17. The camera pans and zooms.
    if (cameraMode == kCameraStill) {
        MoveEditorCamera(input, blocked);
        const float before = cameraHeight;
        UpdateCameraZoom(0);
        // While the preview shows its own element, zooming also shifts the view sideways: a height
        // change of -100 moves the target by about -30.
        if (previewElement && !previewElementFromLevel)
            cameraTarget.x += (cameraHeight - before) / kPreviewZoomShift;
    }
    // 18. The grid-size buttons follow the zoom.
    const uint32_t stepBefore = gridStepIndex;
    // May raise the step. A new step needs new labels, a mere change of height only refreshes the
    // buttons, and with neither the panel is left alone.
    CoarsenGrid();
    if (gridStepIndex != stepBefore)
        panel->UpdateGridLabels();
    else if (cameraHeight != gridLabelsHeight)
        panel->RefreshGridSizeButtons();
    gridLabelsHeight = cameraHeight;
    // 19. The preview keeps the camera in its room.
    if (previewActive && previewElement && !previewElementFromLevel) {
        // Clamped after panning, dragging and the zoom shift, so none of them can carry the view
        // out of the room.
        cameraTarget.x = std::fmin(std::fmax(cameraTarget.x, kPreviewLeft), kPreviewRight);
        cameraTarget.y = std::fmin(std::fmax(cameraTarget.y, -kPreviewHalfHeight), kPreviewHalfHeight);
    }
    UpdateCameraPosition(0, previewActive ? 0 : 1);
    // 20. An idle camera shows its help once.
    if (noPreview) {
        // Exact comparison works because an untouched camera keeps the very same values. After 30
        // still frames the countdown reaches 0, the help is shown and -1 stops the counting until
        // the camera moves again. Holding Space pauses it.
        const bool still = cameraTarget.x == startX && cameraTarget.y == startY && cameraTargetHeight == startHeight;
        if (still) {
            if (idleCountdown > 0 && !input.space)
                --idleCountdown;
        } else {
            idleCountdown = kIdleFrames;
        }
        if (idleCountdown == 0 && !input.space && !input.menuOpen) {
            if (g_GuiManager)
                g_GuiManager->ShowHelpText(kHelpEditorIdle, 1, 0, nullptr);
            idleCountdown = -1;
        }
    } else {
        idleCountdown = -1;
    }
    // 21. Spawns, walls and doors drawn.
    for (int32_t i = 0; i < units.GetCount(); ++i)
        units.Get<CKeltoUnit>(i)->Draw(0);
    for (int32_t i = 0; i < levelGeometry->hulls.GetCount(); ++i)
        levelGeometry->hulls.Get<CHull>(i)->Draw();
    if (previewRoomHull)
        previewRoomHull->Draw();
    for (int32_t i = 0; i < levelGeometry->doors.GetCount(); ++i)
        levelGeometry->doors.Get<CDoor>(i)->Draw();
    // 22. The coordinate line follows the cursor.
    FormatEditorHud(hudText, sizeof hudText, cursorWorld.x, cursorWorld.y, cameraHeight);
    if (coordinateLabel)
        CreateTextLabel(coordinateLabel, hudText, kLabelSize, 1.0f, 1.0f, 1.0f, 1.0f, kLabelAlignRight, -1);
    // 23. A filter with nothing left to hide turns itself off; the button
    // is offered only while spawned elements exist in sub-modes 0 and 7.
    if (CLeEntity* entity = EntityToolOf(this))
        entity->DropUnusedEnemyFilter();
    const uint32_t spawned = HasSpawnedElement();
    const uint32_t mode = mixed ? mixed->subMode : kToolSubModeNormal;
    // A reference into the panel's array, so the value masked here is also what ApplyButtonStates
    // receives below.
    uint32_t& filterButton = panel->buttonStates[kButtonEnemyFilter];
    filterButton = filterButton && spawned && (mode == kToolSubModeNormal || mode == kToolSubModeTestSettings) ? 1 : 0;
    panel->SetEnemyFilter(enemyFilter, filterButton);
    panel->ApplyButtonStates(panel->buttonStates);
    // 24. The off-grid marker, when a check asked for it.
    if (gridCheckRequest)
        UpdateOffGridMarker();
    // 25. The grid, and the preview's element.
    DrawGrid();
    // The preview's own element is not in the level's list, so the element loops above passed it
    // by and it needs its update and drawing here.
    if (previewElement && !previewElementFromLevel) {
        previewElement->Update();
        previewElement->Draw();
    }
    // 26. The hot keys, unless a text or a menu takes the keys.
    if (!input.textEditing && !input.menuOpen)
        HandleHotKeys(input);
    // 27. The help of the open page, unless a menu is open.
    if (input.menuOpen)
        return;
    ShowPageHelp();
    // 28. A reminder to save after many unsaved changes.
    if (changesSinceSave > kSaveReminderChanges && !saved && g_GuiManager && mixed &&
        mixed->subMode == kToolSubModeNormal &&
        !g_GuiManager->WasHelpTextShown(kHelpSaveReminder))
        g_GuiManager->ShowHelpText(kHelpSaveReminder, 1, 0, nullptr);
}

// Moves the pointer state by one step per frame and returns whether the tools must keep away. A
// left click goes Idle, Pressed, Held, then Click in the frame of the release, and back to Idle
// one frame later.
uint32_t CLevelEditor::StepPointer(const EditorFrameInput& input, uint32_t blocked) {
    const bool left = ButtonDown(input.buttons[0]);
    const bool right = ButtonDown(input.buttons[1]);
    const float dx = input.cursorWorld.x - pressPoint.x;
    const float dy = input.cursorWorld.y - pressPoint.y;
    // Measured in world units from where the press began, so the same hand movement counts for
    // more when the camera is far away.
    const bool moved = FastRoot(dx * dx + dy * dy) > kPointerDragThreshold;
    const uint32_t before = mouseState;
    switch (mouseState) {
    case kPointerIdle:
        if (!blocked && (left || right)) {
            pressPoint = input.cursorWorld;
            // With both buttons down at once the left one wins.
            mouseState = left ? kPointerLeftPressed : kPointerRightPressed;
        }
        break;
    case kPointerLeftPressed:
        // A blocked frame freezes this state. The right button's states do not look at blocked
        // once the press has begun.
        if (!blocked)
            mouseState = left ? kPointerLeftHeld : kPointerIdle;
        break;
    case kPointerRightPressed: mouseState = right ? kPointerRightHeld : kPointerIdle; break;
    case kPointerLeftHeld:
        // A release while blocked does not become a click. The state then waits, or turns into a
        // drag if the pointer has moved far enough.
        if (!blocked && !left) {
            mouseState = kPointerLeftClick;
        } else if (moved) {
            // Space is looked at in the frame the drag begins. Pressing it later does not turn a
            // running drag into a camera drag.
            mouseState = kPointerLeftDrag;
            if (input.space)
                cameraDrag = 1;
        }
        break;
    case kPointerRightHeld:
        if (!right)
            mouseState = kPointerRightClick;
        else if (moved)
            mouseState = kPointerRightDrag;
        break;
    // A click state lasts one frame, so the tools see each click once.
    case kPointerLeftClick:
    case kPointerRightClick: mouseState = kPointerIdle; break;
    case kPointerLeftDrag:
        if (!left)
            mouseState = kPointerIdle;
        break;
    case kPointerRightDrag:
        if (!right)
            mouseState = kPointerIdle;
        break;
    default: mouseState = kPointerIdle; break;
    }
    // A press with Space held belongs to the camera, not to the tools.
    const bool pending = before == kPointerLeftPressed || before == kPointerLeftHeld ||
                         mouseState == kPointerLeftPressed;
    // Covers the frames before a drag. Once cameraDrag is set, the camera branch of RunEditorFrame
    // does the blocking.
    if (input.space && pending)
        blocked = 1;
    return blocked;
}

void CLevelEditor::MoveEditorCamera(const EditorFrameInput& input, uint32_t blocked) {
    // An open page of the panel keeps the view still: its keys and wheel are the page's.
    if (input.menuOpen || panel->openPage > kLeGuiOnlyPropertyMenus)
        return;
    // Negative, like the height: at -1000 it is -25 units a frame, so left adds it and right
    // subtracts it. A camera farther away pans faster.
    const float speed = cameraTargetHeight * kPanSpeedFactor;
    const bool typing = input.textEditing || panel->menu->FindEditingItem();
    if (!paused && !typing) {
        if (input.left)
            cameraTarget.x += speed;
        if (input.right)
            cameraTarget.x -= speed;
        if (input.up)
            cameraTarget.y -= speed;
        if (input.down)
            cameraTarget.y += speed;
    }
    // A tool that assigns inputs or spawners keeps the view where it is.
    const CLeToolAll* mixed = MixedTool();
    if (!input.space && (!mixed || mixed->IsNoAssignment())) {
        // With a half width of 800 the band begins at 780. At height -1000 the edge scrolls by
        // 17.5 units a frame, less than the 25 of the keys.
        const float band = kEdgeBand * input.halfWidth;
        float offsetX = 0.0f, offsetY = 0.0f;
        if (input.cursorScreen.x < -band)
            offsetX = speed * kEdgeSpeedFactor;
        else if (input.cursorScreen.x > band)
            offsetX = -speed * kEdgeSpeedFactor;
        if (input.cursorScreen.y < -kEdgeBandY)
            offsetY = speed * kEdgeSpeedFactor;
        else if (input.cursorScreen.y > kEdgeBandY)
            offsetY = -speed * kEdgeSpeedFactor;
        // After a camera drag the pointer often rests in the band: it must
        // leave it before the band scrolls again.
        if (offsetX == 0.0f && offsetY == 0.0f)
            edgeScrollHold = 0;
        // offsetX and offsetY are both 0 once the pointer is outside the band, and that has just
        // released the hold above.
        if (!edgeScrollHold) {
            cameraTarget.x += offsetX;
            cameraTarget.y += offsetY;
        }
    }
    // Blocking stops the zoom alone; the keys and the screen edge have already moved the view by
    // now.
    if (blocked)
        return;
    // The middle button sets a fixed height. A wheel value of 1 brings the target closer by a
    // fifth of the present height, from -1000 to -800, so zooming slows down near the level.
    if (ButtonDown(input.buttons[2]))
        cameraTargetHeight = kMiddleButtonHeight;
    else
        cameraTargetHeight += (-cameraHeight / 5.0f) * input.wheel;
}

// Only ever makes the grid coarser; coming closer does not bring a finer step back. From step 0 at
// height -1500 it passes -700 and -1400 and stops at index 2, a step of 20.
void CLevelEditor::CoarsenGrid() {
    // The last step is the coarsest: the tables end there.
    while (gridStepIndex < uint32_t(kGridStepCount - 1) && cameraHeight < kGridThresholds[gridStepIndex])
        ++gridStepIndex;
}

// The objects are made visible before the thread that draws them starts. Each call needs an
// EndBusy to stop the thread and hide them.
void CLevelEditor::BeginBusy() {
    for (CGraphicObject* object : busyObjects)
        if (object)
            object->visible = 1;
    // Without a renderer (headless tools, tests) there is nothing to draw with.
    if (GetRenderer())
        StartLoadingThread(&busyList, GetLevelCamera(), 0);
}

void CLevelEditor::EndBusy() {
    // The thread is stopped first, so the objects are not changed while it may still be drawing
    // them.
    StopLoadingThread();
    for (CGraphicObject* object : busyObjects)
        if (object)
            object->visible = 0;
}

uint32_t CLevelEditor::HasMarkedHull() const {
    if (!levelGeometry)
        return 0;
    for (int32_t i = 0; i < levelGeometry->hulls.GetCount(); ++i)
        if (levelGeometry->hulls.Get<CHull>(i)->dirty)
            return 1;
    return 0;
}

// Brings every marked hull up to date, along with the hulls linked to it. It works in three passes
// over the list: mark, build the geometry, rebuild.
void CLevelEditor::MarkLinkedHulls() {
    if (!levelGeometry)
        return;
    NX_CPtrArray& hulls = levelGeometry->hulls;
    for (int32_t i = 0; i < hulls.GetCount(); ++i) {
        const CHull* hull = hulls.Get<CHull>(i);
        if (!hull->dirty || !hull->HasLinks())
            continue;
        for (uint32_t id : hull->links)
            if (CHull* linked = FindHullById(id))
                linked->dirty = 1;
    }
    // All geometry is built before the first Rebuild, so no marked hull is rebuilt while one
    // linked to it still has its old shape.
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        if (hulls.Get<CHull>(i)->dirty)
            hulls.Get<CHull>(i)->BuildGeometry();
    for (int32_t i = 0; i < hulls.GetCount(); ++i) {
        CHull* hull = hulls.Get<CHull>(i);
        if (hull->dirty) {
            hull->Rebuild();
            // Cleared last, since the mark is what selects the hull in both loops. HasMarkedHull
            // then answers 0 until the next edit.
            hull->dirty = 0;
        }
    }
}

void CLevelEditor::RefreshPlacementMenu(int32_t, int32_t) {
    // The list is filled anew before the mark is set, so the mark goes onto the entries that will
    // be shown.
    panel->FillPlacementList(presets);
    const CLeTool* mixed = tools[kEditorToolAll];
    panel->MarkPlacementList(placementCategory, placementPresetId,
                             mixed && mixed->subMode == kToolSubModeCreate ? 1u : 0u);
}

void CLevelEditor::UpdateOffGridMarker() {
    // Cleared before the mode is tested, so a request made outside the transform mode is dropped
    // and does not wait for it.
    gridCheckRequest = 0;
    const CLeToolAll* mixed = MixedTool();
    if (!mixed || mixed->subMode != kToolSubModeTransform)
        return;
    uint32_t offGrid = 0;
    for (CLeTool* tool : tools)
        if (tool && tool->IsSelectionOffGrid())
            offGrid = 1;
    panel->SetSnapState(offGrid);
}

// Centres the view on an object and leaves the height as it is. The tool says what kind of id is
// meant; for the entity tool, isSpawn tells a start's slot from an element id. An unknown id
// leaves the camera where it was.
void CLevelEditor::FocusObject(int32_t tool, int32_t id, uint32_t isSpawn) {
    const Vec3* at = nullptr;
    switch (tool) {
    case kEditorToolEntity:
        if (isSpawn) {
            // A start without a body has no position to go to and is passed over.
            for (int32_t i = 0; i < units.GetCount() && !at; ++i)
                if (const CKeltoUnit* unit = units.Get<CKeltoUnit>(i); unit->slot == id && unit->body)
                    at = &unit->body->position;
        } else if (const CEnemy* element = FindElementById(uint32_t(id)); element && element->graphic) {
            at = &element->graphic->position;
        }
        break;
    case kEditorToolHull:
        if (const CHullNode* node = FindHullNodeById(uint32_t(id)))
            at = &node->GetPosition();
        break;
    case kEditorToolSensor:
        if (const CSensor* sensor = FindSensorById(id))
            at = &sensor->position;
        break;
    case kEditorToolDoor:
        if (const CDoor* door = FindDoorById(uint32_t(id)))
            at = &door->GetPosition();
        break;
    default: break;
    }
    if (!at)
        return;
    cameraTarget.x = at->x;
    cameraTarget.y = at->y;
}

uint32_t CLevelEditor::HasSpawnedElement() const {
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        const uint32_t spawner = elements.Get<CEnemy>(i)->spawnerId;
        // The id must still lead to a spawner. An element whose spawner is gone does not count.
        if (spawner != 0 && FindSpawnerById(spawner))
            return 1;
    }
    return 0;
}

// Makes at most one change a frame. Each mode ends when its own key is released and falls back to
// the transform bar, and a new one begins only from kModifierNone with a fresh key press on a
// fitting selection. Alt is tested before Shift.
void CLevelEditor::StepModifierMode(const EditorFrameInput& input, CLeTool& mixed) {
    if (modifierMode == kModifierAlt && !input.alt) {
        modifierMode = kModifierNone;
        panel->SetBottomBar(kBarTransform);
    } else if (modifierMode == kModifierShift && !input.shift) {
        modifierMode = kModifierNone;
        panel->SetBottomBar(kBarTransform);
    } else if (modifierMode == kModifierNone) {
        if (input.pressedAlt && mixed.IsRotatableSelection(0)) {
            modifierMode = kModifierAlt;
            panel->SetBottomBar(kBarRotate);
        } else if (input.pressedShift && mixed.IsScalableSelection(0)) {
            modifierMode = kModifierShift;
            panel->SetBottomBar(kBarScale);
        }
    }
}

void CLevelEditor::ShowPageHelp() {
    if (!g_GuiManager)
        return;
    const CMenuPage* top = panel->menu->GetTopPage();
    if (!top)
        return;
    // Only the topmost page decides. In the preset editor the second open preset goes before the
    // first, so the help that depends on the first one's category comes up only while the second
    // slot is empty.
    if (top->desc.id == kLePagePresets) {
        g_GuiManager->ShowHelpText(kHelpPresetWindow, 1, 0, nullptr);
    } else if (top->desc.id == kLePagePresetEditor) {
        if (openPresets[1])
            g_GuiManager->ShowHelpText(kHelpLevelPreset, 1, 0, nullptr);
        else if (openPresets[0] && GetElementCategory(openPresets[0]->elementType) == 1)
            g_GuiManager->ShowHelpText(kHelpWallPreset, 1, g_GuiManager->WasHelpTextShown(kHelpWallPresetSeen), nullptr);
    }
}

void CLevelEditor::RemoveHeaderName(int32_t index) {
    constexpr int32_t count = int32_t(kTeamLayoutCount);
    if (index < 0 || index >= count)
        return;
    // Moves each later name down one row: taking index 1 out of A, B, C leaves A, C and an empty
    // row. The rows do not overlap, so memcpy will do.
    auto& names = levelHeader.teamLayouts;
    for (int32_t i = index; i + 1 < count; ++i)
        std::memcpy(names[i], names[i + 1], sizeof names[i]);
    // Without this the last name would remain in its old row as well and appear twice.
    std::memset(names[count - 1], 0, sizeof names[count - 1]);
}

void CLevelEditor::ClearPasteLists() {
    if (pasteRemap) {
        // The remap records come from the C allocator, hence free; the list object itself was made
        // with new.
        for (int32_t i = 0; i < pasteRemap->GetCount(); ++i)
            std::free(pasteRemap->GetAt(i));
        delete pasteRemap;
        pasteRemap = nullptr;
    }
    if (pastedPresets) {
        for (int32_t i = 0; i < pastedPresets->GetCount(); ++i) {
            CPreset* preset = pastedPresets->Get<CPreset>(i);
            // Compares pointers and not names. A preset the level has taken over belongs to the
            // level, and deleting it here would leave the level with a dead pointer.
            bool inLevel = false;
            for (int32_t j = 0; j < presets.GetCount() && !inLevel; ++j)
                inLevel = presets.GetAt(j) == preset;
            if (!inLevel)
                delete preset;
        }
        delete pastedPresets;
        pastedPresets = nullptr;
    }
}

void CLevelEditor::LeavePresetPreview() {
    if (!previewActive)
        return;
    // Deleted only if the preview made it. The pointer is cleared further down in either case.
    if (previewElement && !previewElementFromLevel)
        delete previewElement;
    if (coordinateLabel && coordinateLabel->object)
        coordinateLabel->object->visible = 1;
    cameraTarget.x = previewSavedCameraX;
    cameraTarget.y = previewSavedCameraY;
    // Both heights are restored, so the view returns at once and no zoom is left to run.
    cameraTargetHeight = previewSavedCameraHeight;
    cameraHeight = previewSavedCameraHeight;
    PlaceCamera(previewSavedCameraX, previewSavedCameraY);
    previewActive = 0;
    previewElement = nullptr;
    previewElementFromLevel = 0;
    previewFound = 0;
    // These pointers are just forgotten; the presets are not deleted here.
    openPresets[0] = nullptr;
    openPresets[1] = nullptr;
}

// Any index outside the table, by custom -1, means the current step. With gridStepIndex 1,
// GetGridStep(-1) gives 10 and GetGridStep(3) gives 40. A current index out of range falls back on
// kGridStepStart.
float CLevelEditor::GetGridStep(int32_t index) const {
    if (index >= 0 && index < kGridStepCount)
        return kGridSteps[index];
    return kGridSteps[gridStepIndex < uint32_t(kGridStepCount) ? gridStepIndex : kGridStepStart];
}

void CLevelEditor::SnapToGrid(Vec3* out, const Vec3* source, uint32_t force, uint32_t clamp) const {
    if (!out)
        return;
    *out = source ? *source : cursorWorld;
    if (snapToGrid || force) {
        // Without force and with snapping off the point is only copied. Otherwise x and y are
        // rounded and z stays.
        const float s = GetGridStep(-1);
        for (float* c : {&out->x, &out->y}) {
            // fmod keeps the sign of the value, hence the two branches. At step 10, 13 goes to 10
            // and 17 to 20, while -13 goes to -10 and -17 to -20. A point halfway between lines
            // moves away from zero: 15 to 20 and -15 to -20.
            const float r = std::fmod(*c, s);
            if (*c > 0.0f)
                *c = r < s * 0.5f ? *c - r : *c + (s - r);
            else
                *c = std::fabs(r) < s * 0.5f ? *c - r : *c - (r + s);
        }
    }
    // Comes after the rounding, so the world's bound has the last word even if it lies off the
    // grid.
    if (clamp)
        ClampToWorld(&out->x, &out->y);
}

void CLevelEditor::DrawGrid() {
    if (!gridVisible || !g_ShapeBatch)
        return;
    const CRenderer* renderer = GetRenderer();
    if (!renderer || !GetLevelCamera())
        return;
    const float halfWidth = viewHalfWidth;
    // The top left and bottom right corners of the screen are turned into world points, and the
    // grid is drawn only between them.
    Vec3 topLeft = cameraTarget, bottomRight = cameraTarget;
    renderer->PickWorldPoint(topLeft, Vec3{-halfWidth, 500.0f, 0.0f});
    renderer->PickWorldPoint(bottomRight, Vec3{halfWidth, -500.0f, 0.0f});
    // The preview room lies beyond the world on the right, so clamping to the world would leave no
    // grid in it.
    if (!previewElement) {
        ClampToWorld(&topLeft.x, &topLeft.y);
        ClampToWorld(&bottomRight.x, &bottomRight.y);
    }
    DrawGridIn(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void CLevelEditor::DrawGridIn(float left, float top, float right, float bottom) {
    if (!g_ShapeBatch)
        return;
    const float s = GetGridStep(-1);
    // The lines are brighter while snapping is on: their first two components come to 0.3 instead
    // of 0.2.
    const float b = snapToGrid ? 0.75f : 0.5f;
    const float minor[4] = {0.4f * b, 0.4f * b, 0.3f, 0.3f};
    const float major[4] = {0.4f * b, 0.4f * b, 0.3f, 0.45f};
    const float axis[4] = {0.4f * b, 0.4f * b, 0.3f, 0.5f};
    const float border[4] = {0.4f * b, 0.4f * b, 0.0f, 1.0f};
    const float majorStep = 4.0f * s;
    // Starts on a multiple of the step near the left edge: at step 10, a left of 23 starts at 20
    // and a left of -23 at -20. The steps are whole numbers, so the sums stay exact and the
    // comparison with 0 finds every strong line.
    for (float x = left - std::fmod(left, s); x <= right; x += s) {
        const bool isMajor = std::fmod(x, majorStep) == 0.0f;
        g_ShapeBatch->AddBox({x, top, 0.0f}, {x, bottom, 0.0f}, isMajor ? 2.0f : 1.0f, isMajor ? major : minor);
    }
    for (float y = bottom - std::fmod(bottom, s); y <= top; y += s) {
        const bool isMajor = std::fmod(y, majorStep) == 0.0f;
        g_ShapeBatch->AddBox({left, y, 0.0f}, {right, y, 0.0f}, isMajor ? 2.0f : 1.0f, isMajor ? major : minor);
    }
    // The axes come after the grid lines and are wider, and each is drawn only when the view
    // contains it.
    if (left <= 0.0f && right >= 0.0f)
        g_ShapeBatch->AddBox({0.0f, top, 0.0f}, {0.0f, bottom, 0.0f}, 4.0f, axis);
    if (bottom <= 0.0f && top >= 0.0f)
        g_ShapeBatch->AddBox({left, 0.0f, 0.0f}, {right, 0.0f, 0.0f}, 4.0f, axis);
    // Equality is included in the tests below, so a view that ends exactly on the bound still
    // shows its border. The lines are 4 wide and reach 2 units past each end, half their width,
    // which closes the corners.
    const float w = kEditorWorldBound;
    if (top >= w)
        g_ShapeBatch->AddBox({left - 2.0f, w, 0.0f}, {right + 2.0f, w, 0.0f}, 4.0f, border);
    if (bottom <= -w)
        g_ShapeBatch->AddBox({left - 2.0f, -w, 0.0f}, {right + 2.0f, -w, 0.0f}, 4.0f, border);
    if (right >= w)
        g_ShapeBatch->AddBox({w, top + 2.0f, 0.0f}, {w, bottom - 2.0f, 0.0f}, 4.0f, border);
    if (left <= -w)
        g_ShapeBatch->AddBox({-w, top + 2.0f, 0.0f}, {-w, bottom - 2.0f, 0.0f}, 4.0f, border);
}

// Writes the version, the collection name and the level name, each name with its length before it.
// Names of 1 and 2 characters give 4 + 5 + 6 = 15 bytes. Returns 0 when there is no path to write
// to, else what the save returns.
uint32_t CLevelEditor::WriteEditorSettings() {
    const std::string path = EditorSettingsPath(0);
    if (path.empty())
        return 0;
    const char* collection = g_Game && g_Game->currentCollection ? g_Game->currentCollection->fileName.c_str() : "";
    std::vector<uint8_t> bytes;
    const uint32_t version = kSettingsVersion;
    const auto* head = reinterpret_cast<const uint8_t*>(&version);
    bytes.insert(bytes.end(), head, head + sizeof version);
    // Each name is cut to one character less than kEditorSettingsNameSize, which leaves room for a
    // terminator in a field of that size.
    AppendCounted(bytes, collection, kEditorSettingsNameSize - 1);
    AppendCounted(bytes, levelName, kEditorSettingsNameSize - 1);
    return SaveEditorRuntimeFile(path, bytes.data(), bytes.size());
}
