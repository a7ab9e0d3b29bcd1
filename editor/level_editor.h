#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/le_undo_codes.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "game/edit_mode.h"
#include "game/levelstate.h"
#include "game/state_request.h"

class CEnemy;
class CGraphicObject;
class CHull;
class CLeGui;
class CLeTool;
class CMenuPanel;
class CPreset;
class CPresetableElement;
class CTextLabel;

class CLevelEditor;

// The live level editor; non-null exactly while the editor is active.
inline CLevelEditor* g_LevelEditor = nullptr;

// Tool slots of the editor; a slot's index is the kind of object it handles.
constexpr int32_t kEditorToolEntity = 0;
constexpr int32_t kEditorToolHull = 1;
constexpr int32_t kEditorToolSensor = 2;
constexpr int32_t kEditorToolDoor = 3;
constexpr int32_t kEditorToolAll = 4;  // the mixed selection; drives the other four
constexpr int32_t kEditorToolCount = 5;

// Pointer states of the editor's button machine.
constexpr uint32_t kPointerIdle = 0;
constexpr uint32_t kPointerLeftPressed = 1;
constexpr uint32_t kPointerRightPressed = 2;
constexpr uint32_t kPointerLeftHeld = 3;
constexpr uint32_t kPointerRightHeld = 4;
constexpr uint32_t kPointerLeftClick = 5;   // lasts one frame
constexpr uint32_t kPointerRightClick = 6;  // lasts one frame
constexpr uint32_t kPointerLeftDrag = 7;
constexpr uint32_t kPointerRightDrag = 8;
// World units the pointer may move between press and release of a click.
constexpr float kPointerDragThreshold = 2.0f;

// Modifier modes of the transform sub-mode.
constexpr uint32_t kModifierNone = 0;
constexpr uint32_t kModifierShift = 3;
constexpr uint32_t kModifierAlt = 4;

// Grid.
constexpr int32_t kGridStepCount = 5;
constexpr int32_t kGridStepStart = 2;
constexpr float kEditorWorldBound = 5120.0f;  // both axes, both signs

constexpr int32_t kCategoryFilterAll = 4;

// What removing the selected level presets takes with it: objects using
// them, objects on their mutations, and other presets requiring them.
struct PresetRemovalCounts {
    int32_t used = 0;
    int32_t mutationUses = 0;
    int32_t dependents = 0;
};

// Undo histories: steps 0..99 on disk, 99 action codes.
constexpr int32_t kUndoHistorySteps = 100;

// The editor's own files: format 1, preset records of the level file's version.
constexpr uint32_t kEditorFileFormat = 1;
constexpr uint32_t kEditorRecordVersion = 64;
// A library (or pattern, or clipboard) of a newer format: the result code.
constexpr int32_t kResultNewerFile = 57;
// Version words beyond these are damage, not a newer file.
constexpr uint32_t kPlausibleEditorFileFormat = 15;
constexpr uint32_t kPlausibleRecordVersion = 127;
constexpr int32_t kEditorPresetLimit = 500;
// Bytes read of one editor file at most; larger is damaged.
constexpr size_t kMaxEditorFileBytes = size_t(64) << 20;

// Key codes the editor reads from the input's key tables.
constexpr int32_t kEditorKeySpace = 57;
constexpr int32_t kEditorKeyLeftControl = 29;
constexpr int32_t kEditorKeyRightControl = 157;
constexpr int32_t kEditorKeyLeftShift = 42;
constexpr int32_t kEditorKeyRightShift = 54;
constexpr int32_t kEditorKeyLeftAlt = 56;
constexpr int32_t kEditorKeyRightAlt = 184;
constexpr int32_t kEditorKeyS = 31;
constexpr int32_t kEditorKeyZ = 44;
constexpr int32_t kEditorKeyUp = 200;
constexpr int32_t kEditorKeyLeft = 203;
constexpr int32_t kEditorKeyRight = 205;
constexpr int32_t kEditorKeyDown = 208;
constexpr int32_t kEditorKeyTab = 15;
constexpr int32_t kEditorKeyPageUp = 201;
constexpr int32_t kEditorKeyPageDown = 209;
constexpr int32_t kEditorKeyNumpadPlus = 78;
constexpr int32_t kEditorKeyNumpadMinus = 74;
constexpr int32_t kEditorKeyNumpad0 = 82;
// Numpad 1..9, in the order the pattern keys are tried.
constexpr int32_t kEditorNumpadDigits[9] = {79, 80, 81, 75, 76, 77, 71, 72, 73};

// What a numpad digit does with the modifiers held.
enum class NumpadAction { None, SavePattern, PastePattern, ChooseBank };
// Ctrl before Shift before Alt; Ctrl saves only a selection that holds
// something, so Ctrl+Shift over an empty selection pastes.
NumpadAction DecideNumpadAction(uint32_t control, uint32_t shift, uint32_t alt, int32_t selectionCount);

class CLeToolAll;
void InstallEditorTools(CLevelEditor* editor);

// What one editor frame reads of the outside: the GUI manager's mouse and
// the input's keys, gathered once so every step sees the same values.
struct LevelCheckResult;

// The start-up script input: 60 characters and the terminator.
constexpr size_t kScriptInputSize = 61;
constexpr size_t kCountInputSize = 10;     // nine digits and the terminator
constexpr size_t kDistanceInputSize = 32;
struct EditorCommand;

struct EditorFrameInput {
    int32_t buttons[3] = {};       // left, right, middle: 0 up, 1 pressed now, 2 held, -1 released now
    float wheel = 0.0f;            // notches of this frame
    Vec3 cursorWorld;              // on the level plane under the cursor
    Vec3 cursorScreen;             // GUI scale: x within the half-width, y within 500
    Vec3 lastScreenWorld;          // on the level plane under last frame's screen point
    uint32_t picked = 0;           // 1: lastScreenWorld came from the renderer's camera
    float halfWidth = 0.0f;        // of the GUI scale
    uint32_t menuOpen = 0;         // a page of the GUI manager's menu is open
    uint32_t space = 0;            // held
    uint32_t left = 0, right = 0, up = 0, down = 0;  // arrow keys held
    uint32_t control = 0, shift = 0, alt = 0;        // held
    uint32_t pressedZ = 0, pressedS = 0;             // went down this frame
    uint32_t pressedShift = 0, pressedAlt = 0;       // went down this frame
    uint32_t numpadDigit = 0;      // 1..9: the first of Numpad 1..9 that went down this frame; 0 none
    uint32_t pressedNumpadPlus = 0, pressedNumpadMinus = 0, pressedNumpad0 = 0;
    uint32_t pressedTab = 0, pressedPageUp = 0, pressedPageDown = 0;
    uint32_t textEditing = 0;      // an item of the panel takes typed text
};

// A backup name that stays one folder below the backup root: not empty, not
// dots only, no separator, and not the work folders' leading '~'.
uint32_t IsBackupNameAllowed(const char* name);

// Reads "PresetLibrary.bin" from bytes: format 1, the record version (into
// version), then preset records to the end, appended to presets. Newer: a
// format or version above this one's, nothing read. Damaged: the bytes end
// inside the head or a record; the presets before it were read.
enum class PresetLibraryRead : uint8_t { Whole, Newer, Damaged };
PresetLibraryRead ParsePresetLibrary(const uint8_t* bytes, size_t size, NX_CPtrArray& presets, uint32_t* version);

// The keys of a frame from the input's two key tables (indexed by key code).
void ReadEditorKeys(const uint8_t* keys, const uint8_t* previous, EditorFrameInput& input);

// The HUD line of the cursor's x and y and the camera height.
void FormatEditorHud(char* text, size_t size, float x, float y, float height);

// The level editor game state (state request 3, state name "Editor").
//
// Fields are public: the tools and the panel read and write them. The
// tools and the panel are built by the constructor and live as long as the
// editor.
class CLevelEditor : public CLevelstate, public IEditMode {
public:
    // Builds the state for the request's level; a level that cannot be read
    // asks the game object for the main menu with the reader's code.
    explicit CLevelEditor(const CStateRequest& request);
    ~CLevelEditor() override;
    CLevelEditor(const CLevelEditor&) = delete;
    CLevelEditor& operator=(const CLevelEditor&) = delete;

    void UpdateState() override { UpdateEditor(); }
    void GetStateName(char* text, size_t size) override;
    // What the layers below the editor read of it (game/edit_mode.h).
    bool IsRealisticView() const override { return realisticView != 0; }
    NX_CPtrArray& PresetLibrary() override { return presetLibrary; }
    EditorGridRecord Grid() const override;
    void ApplyGrid(const EditorGridRecord& grid) override;

    // The editor's frame: reads its input, then runs it.
    void UpdateEditor();
    // One frame from that input (tests give their own).
    void RunEditorFrame(const EditorFrameInput& input);
    // Step 8 of the frame: the button machine; answers blocked, which Space
    // held while a left press is pending sets.
    uint32_t StepPointer(const EditorFrameInput& input, uint32_t blocked);
    // Step 16: arrows, edge band, middle button and wheel.
    void MoveEditorCamera(const EditorFrameInput& input, uint32_t blocked);
    // Step 18: steps too fine for the camera height give way to coarser ones.
    void CoarsenGrid();
    // Step 6 in transform sub-mode: Alt arms rotation, Shift scaling, while held.
    void StepModifierMode(const EditorFrameInput& input, CLeTool& mixed);
    // 1 when an element of the level was made by a spawner that is still there.
    uint32_t HasSpawnedElement() const;
    // Moves the camera target onto the object a tool (kind) names by id; a
    // player spawn by its slot.
    void FocusObject(int32_t tool, int32_t id, uint32_t isSpawn);
    // The level's lights, background, fog and preview room follow the view flags.
    void ApplyView();
    // Step 27: the help of the preset window and the preset editor.
    void ShowPageHelp();

    // Test mode and leaving. A test play starts only from a level saved
    // after a passing check; otherwise the panel tells why.
    void StartTestMode() override;
    // "Save" while there are unsaved changes, "Start Testmode" while there are none.
    void FillPauseMenu(CMenuPanel* panel) override;
    // Escape peels one layer per press: a page or dialog of the panel, the
    // selection, a sub-mode; only then does the pause menu open.
    uint32_t CanOpenPauseMenu() override;
    // Reasons 3 (main menu), 4 (join a lobby) and 5 (exit); only unsaved
    // changes ask, except that leaving the program always asks.
    uint32_t GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) override;

    // A preset is open in the preset editor; the tools and the elements skip
    // their per-frame selection work then.
    bool HasOpenPreset() const override { return openPresets[0] || openPresets[1]; }
    // Shows the busy objects and lets the loading thread draw them until
    // EndBusy, for work that keeps the main thread away from its frame.
    void BeginBusy();
    void EndBusy();
    // 1 when some hull of the level is dirty.
    uint32_t HasMarkedHull() const;
    // Marks the hulls linked to dirty hulls with holes, then builds and
    // rebuilds every dirty hull.
    void MarkLinkedHulls();
    // Enables and labels the panel's undo and redo buttons.
    void UpdateUndoButtons(uint32_t enabled);
    // In transform sub-mode the panel's snap action is offered exactly when
    // a tool's selection is off the grid; clears the grid-check request.
    void UpdateOffGridMarker();
    // The panel rebuilds its placement menu (callers pass 1 and 7).
    void RefreshPlacementMenu(int32_t first, int32_t second);
    void RefreshPropertyMenu();
    void RefreshLevelSettings();
    // Removes entry 0..3 of the header's four names, moving later ones up.
    void RemoveHeaderName(int32_t index);
    // Frees the paste remap and pasted-preset lists; both are null after.
    void ClearPasteLists();
    // Ends the preset editor's preview: camera back, preview element gone.
    void LeavePresetPreview();

    // The step of the index 0..4; any other index gives the current step.
    float GetGridStep(int32_t index) const;
    // out := source (the cursor's world point when source is null), snapped
    // to the grid when snapping is on or force is set (halves away from
    // zero), then clamped to the world when clamp is set. Null out: nothing.
    void SnapToGrid(Vec3* out, const Vec3* source, uint32_t force, uint32_t clamp) const;
    // Queues the grid lines of the visible rectangle on the shape batch.
    void DrawGrid();
    // The same for a rectangle already clamped as wanted.
    void DrawGridIn(float left, float top, float right, float bottom);
    // Writes "EditorSettings.bin" naming the open sequence and level.
    // 1 when written, else 0.
    uint32_t WriteEditorSettings();

    // Gives an element the preset: an entity is made anew as the preset's
    // type in the old one's place (id, position, angle, name, input and
    // spawner kept; its own values too for the same type), a wall takes it
    // in place. The part that now carries the preset; null for other types.
    CPresetableElement* ApplyPresetToElement(CPresetableElement* element, CPreset* preset);
    // 1 when a script object or a player start has exactly that name.
    uint32_t IsScriptNameTaken(const char* name) const;

    // A change of the level with the action code, or (savedNow 1) a state
    // that matches the saved level: the saved flag follows, and a change is
    // recorded as an undo step of the active history.
    void OnPropertyChanged(uint32_t actionCode, uint32_t savedNow = 0);
    // Clears a set saved flag and refreshes the save buttons.
    void MarkUnsaved();

    // Undo and redo (le_undo.cpp). History 0 holds every committed change,
    // history 1 the steps of the transform sub-mode.
    int32_t ActiveHistory() const;
    // Records the level as a new step of the history (kUndoNoAction: rewrites the
    // present step). 1 when the step file was written; otherwise nothing is
    // recorded and the panel says so.
    uint32_t PushUndoStep(uint32_t actionCode, int32_t history, uint32_t updateLabels);
    void Undo(int32_t history, uint32_t discard);
    void Redo(int32_t history);
    void ClearUndoHistory(int32_t history);
    void DropLastUndoStep(int32_t history);
    // After the mixed tool entered or left its transform sub-mode.
    void OnTransformModeChanged();
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+S of the frame, unless a text is being edited.
    void HandleUndoKeys(const EditorFrameInput& input);
    // The preset handlers: each records its own step.
    // index of the open preset's property; text for the ranged numbers and texts.
    void SetPresetParameter(int32_t index, float value, const char* text);
    void CopySelectedPresets();
    void RemoveSelectedPresets();
    // The preset that the preset editor shows: the pending new one, else the open one.
    CPreset* OpenPreset() const;

    // The editor's files (le_files.cpp).
    int32_t ReadPresetLibrary();
    // 1 when "PresetLibrary.bin" holds the library now.
    uint32_t WritePresetLibrary();
    void AddPresetsToLibrary();
    void RemovePresetsFromLibrary();
    void AddLibraryPresetsToLevel();
    void ClosePresetEditor(uint32_t apply);
    void CopyPresetParameters();
    void PastePresetParameters();
    void WritePattern(int32_t slot);
    void LoadPattern(int32_t slot);
    // Reads a pattern's records into the tools; 0 when pasted, else the
    // tools' error, or kResultNewerFile for a file of a newer version.
    int32_t ReadPatternBytes(const uint8_t* bytes, size_t size);
    // The smallest preset id from 2 that neither the level nor the library uses.
    int32_t NewLibraryPresetId() const;

    // Backups and the automatic last save (le_backup.cpp).
    // The level's folder ("" when it cannot be formed), and its backup B(name).
    std::string LevelFolder() const;
    std::string BackupFolder(const char* name) const;
    uint32_t EnsureBackupFolder();
    // 1 when B(name) holds a whole copy of the level folder's files.
    uint32_t WriteBackup(const char* name);
    // "Backup Last Savepoint": the last savepoint copied whole into B(name).
    uint32_t KeepLastSaveAs(const char* name);
    // The files of source added to B(name), made beside it and swapped in whole.
    uint32_t CopyIntoBackup(const std::string& source, const char* name);
    void DeleteAutomaticLastSave();
    // 1 when the backup replaced the level's files and was loaded. The
    // backup is read whole first; a failure leaves the level's files as they
    // were, and a kill is rolled back at the next start.
    uint32_t RestoreBackup(const char* name);
    // Puts back the level's files that a restore cut short had replaced;
    // 0 when they could not all be put back (the kept copy then stays).
    uint32_t RollBackCutRestore();
    // What a restore or a backup cut short left in the backup folder is
    // rolled back, and their work folders go.
    void TidyBackupFolder();
    // 1 when the level was saved. A level whose reading ended early asks
    // first (the panel's question) and saves on its answer.
    uint32_t SaveWithCheck() override;
    // The author accepted what an early-ended reading dropped: save anyway.
    uint32_t SaveAcceptingDroppedSections();
    // keepOpen 1 reads a step file, which must be read to its end; with
    // kLoadCheckOnly a level file is read as a step is, to prove it whole.
    int32_t LoadLevelIntoEditor(const char* path, int32_t history, uint32_t keepOpen, uint32_t pushFirstStep,
                                uint32_t resetPlacement);
    static constexpr uint32_t kLoadCheckOnly = 2;

    // The level settings' setters (le_settings.cpp). A change marks the
    // level unsaved, pushes its own undo step and rebuilds the settings panel.
    // The minimum score from its input, 1..999999999.
    void SetCountSetting();
    // The spawn proximity from its input, when it differs.
    void SetDistanceSetting();
    // Flips team-mode bit 1, 4, 8 or 16; Free for All comes back when no mode
    // and no custom layout is left.
    void ToggleTeamMode(int32_t bit);
    // 2..8, the list's values (others are ignored); drops the modes with more
    // teams than players.
    void SetPlayerCount(int32_t count);
    // 1 multiplayer, 0 single player; only from the other kind.
    void SetLevelType(uint32_t multiplayer);
    // Removes used layout slot 0..3 (the later ones move up) or fills the free one with "2v1".
    void ToggleTeamLayout(int32_t slot);
    // Takes slot 0..3's input when it is a layout of fewer than 9 players;
    // otherwise the input shows the stored layout again.
    void CommitTeamLayout(int32_t slot);
    // Renames the start-up script to name (null: the panel's input), ".txt"
    // added; 1 when the name was taken. A name that does not fit, one taken by
    // another file or a rename that fails keeps the old name and says why.
    uint32_t SetStartupScript(const char* name = nullptr);

    // The level check (level_check.cpp): fills checkResults, one record per
    // problem; with criticalOnly only the rules that stop a level from being
    // played. Answers the number of results.
    uint32_t CheckLevel(uint32_t criticalOnly);
    void AddCheckResult(const char* text, uint32_t target, uint32_t object, uint32_t critical, uint32_t helpTopic,
                        uint32_t extra);
    void ClearCheckResults();
    // Lists the results in the panel, critical ones first; "The level looks
    // fine." for none. Answers the number of results.
    int32_t ShowCheckReport(CMenuPanel* page);
    void AddCheckReportLine(CMenuPanel* page, const LevelCheckResult& result);
    // Step 10: this frame's commands in list order; the tools read the same
    // list after it. A kCmdLeave that leaves ends the walk.
    void HandleEditorInput();
    // One command of the walk; 0 when the walk must stop.
    uint32_t HandleEditorCommand(const EditorCommand& command);
    // The command families of the walk; each passes over the codes of the others.
    void HandleEditCommand(const EditorCommand& command);
    void HandlePresetListCommand(const EditorCommand& command);
    void HandlePresetEditorCommand(const EditorCommand& command);
    void HandleFileCommand(const EditorCommand& command);
    void HandleLevelSettingCommand(const EditorCommand& command);
    void HandleViewCommand(const EditorCommand& command);
    void HandlePlacementCommand(const EditorCommand& command);
    // The panel's "Close": leaves for the menu when the level is saved or
    // the author confirmed; 0 then, and the walk stops.
    uint32_t LeaveFromPanel(uint32_t confirm);
    // The change step: a committed change with its undo action; level
    // settings refresh their page too.
    void ChangeStep(uint32_t actionCode, uint32_t levelSettings);
    // Filter and parameter stored; a tool that holds a selection is only
    // asked to refresh, otherwise transform mode ends.
    void SelectCategory(int32_t tool, int32_t parameter);
    // Step 26: the hot keys of the frame.
    void HandleHotKeys(const EditorFrameInput& input);
    // The mixed-selection tool; null before the tools are installed.
    CLeToolAll* MixedTool() const;
    // Preset-selection list n (0 level, 1 library): the preset goes in or
    // out (the list cleared first when asked); 0 for another n.
    uint32_t ToggleInList(CPreset* preset, int32_t list, uint32_t clearFirst);
    // The preset-selection lists: 0 level presets, 1 library presets.
    uint32_t IsInList(const CPreset* preset, int32_t list) const;
    int32_t GetListCount(int32_t list) const;
    // 1 when a listed preset has no same-named preset on the other side, or
    // one with equal properties; 0 otherwise and for an empty list.
    uint32_t HasEqualNamesake(int32_t list) const;
    // The level's presets by name, equal names kept in order.
    void SortPresets();
    void PresetsChanged() override {
        if (!readingLevel)
            SortPresets();
    }
    // Replaces the pending new preset by a fresh one of its type (33 at
    // first), named "New Preset" or "New Preset %d" with the first free number.
    void NewPreset();
    // The preset open in the preset editor: the level's one, the new one,
    // or the one taken from a selection list.
    CPreset* EditedPreset() const;
    // kCmdGoToElement to kCmdGoToDoor: the category that reaches the object, when the filter hides it.
    void SelectCategoryFor(uint32_t code);
    // The filtered tool shows the grid's change in its menu.
    void RefreshFilteredToolMenu();
    // kCmdSwitchView.
    void SwitchView();
    // kCmdOpenPresetEditor: a preset opens in the preset editor (source 2 a level
    // preset by id; 0 or 1 the first of that selection list).
    void OpenPresetEditor(uint32_t source, int32_t id);
    // The preset window's numbers: selection entries whose preset left its
    // list are dropped, then the removal counts go to the panel's lists.
    void RefreshPresetLibrary(uint32_t rebuild, const CPreset* reveal = nullptr);
    // e1, e2 and n of the selected level presets' removal question.
    PresetRemovalCounts CountPresetRemoval() const;
    // kCmdOpenPresetEditor from a property menu: a preset that names a base is edited
    // itself; another gets a numbered copy naming it as base, which the
    // selected objects take. Null when the level is full.
    CPreset* MutateForSelection(CPreset* found);
    // kCmdOpenMutationCommands to kCmdMergePreset, and kCmdRenamePreset.
    void OpenMutationCommands(int32_t id);
    // 20 (revert) and 22 (overwrite: the base takes the mutation's values first).
    void EndOpenMutation(uint32_t overwrite);
    void MakeMutationOwnPreset();
    void RenameOpenPreset();
    // Every object on from (elements or walls) takes to; placement follows.
    void SwitchPresetUsers(CPreset* from, CPreset* to);
    void ReapplyPresetEverywhere(CPreset* preset);
    // The open mutation leaves the level; tools, placement and lists follow.
    void DropOpenMutation(CPreset* mutation);
    // The preset's element shown beside the little room (or the level's
    // nearest one), the camera moved to it and the old place kept.
    void StartPresetPreview(CPreset& preset, uint32_t source);
    // The element the preview shows: the level's nearest of the preset (not
    // for source 1), else one made for it (fromLevel 0, the caller owns it).
    CEnemy* FindPreviewElement(CPreset& preset, uint32_t source, const Vec3& near, uint32_t& fromLevel);
    // The camera on the shown element (the coordinates hidden unless it is the level's).
    void AimPreviewCamera(const CEnemy* shown, uint32_t fromLevel);
    // After a step reload: the preview shows the element bound to the open
    // preset again (found by its id), else another of the preset.
    void RebindPresetPreview(CEnemy* bound, const Vec3& boundPlace);
    // Before a level is read: the tools let go of the objects it deletes.
    void ForgetLevelObjects();

    // Fields, in the order of the editor's record.
    uint32_t cameraDrag = 0;               // 1 while a left drag begun with Space moves the camera
    CPreset* placementPreset = nullptr;    // new objects are made from it; a level preset, null none
    NX_CPtrArray presetLibrary{16};        // owned CPreset of "PresetLibrary.bin"; empty until read
    NX_CPtrArray commands{16};             // owned EditorCommand of this frame, in the order made; freed next frame
    // The action code (le_undo_codes.h) of each step after the first, malloc'd
    // uint32_t: [0] the editor's history, [1] the transform sub-mode's.
    NX_CPtrArray undoActions[2]{NX_CPtrArray{100}, NX_CPtrArray{100}};
    uint32_t mouseState = kPointerIdle;    // the button machine's state (kPointer*)
    float gridLabelsHeight = 1.0f;         // world units: the camera height the grid buttons last showed; 1 none yet
    uint32_t panelPress = 0;               // 1 from a press the panel took until every button is up
    uint32_t levelPress = 0;               // 1 from a press the level took until every button is up
    Vec3 pressPoint;                       // world units: the cursor's point on the level when a button went down
    Vec3 cursorWorld;                      // world units: the cursor's point on the level this frame
    Vec3 snappedCursor;                    // cursorWorld snapped to the grid whether or not snapping is on
    Vec3 lastScreenPoint;                  // GUI units: the cursor's screen point, stored every frame
    uint32_t modifierMode = kModifierNone; // the transform sub-mode's held modifier (kModifier*)
    uint32_t placementCategory = 0;        // placementPresetId is 0 an element preset, 1 a wall preset, 2 a sensor type
    int32_t placementPresetId = 0;         // the preset id (or sensor type) new objects are made from
    CLeGui* panel = nullptr;               // owned; built right after the tools, so there for every frame and command
    CLeTool* tools[kEditorToolCount] = {}; // owned, by kEditorTool*; all five from construction to destruction
    int32_t categoryFilter = kCategoryFilterAll;  // 0..3: that tool's objects only; kCategoryFilterAll all
    int32_t filterParameter = 1;           // the selector's parameter with the filter; 0 with filter 4: "Other"
    uint32_t gridCheckRequest = 0;         // 1: ask the tools for off-grid selections next frame
    uint32_t enemyFilter = 0;              // 1 while hostile elements are hidden
    uint32_t gridVisible = 1;              // 1: the grid is drawn
    uint32_t snapToGrid = 1;               // 1: points snap to the grid
    uint32_t gridStepIndex = kGridStepStart;  // 0..4 for steps of 5, 10, 20, 40, 80 world units
    uint32_t previewFound = 0;             // 1: the preview shows an element of the level, 0 one made for it or none
    int32_t undoIndex[2] = {};             // the present step of each history; 0 at its first step
    int32_t notedIndex = -1;               // the main history's index last put on disk; -1 none since its clearing
    uint32_t saved = 0;                    // 1: no unsaved changes
    int32_t patternBank = 1;               // 1..9: the bank the numpad's pattern keys use
    uint32_t pasteLimitType = 0;           // ElementType a refused paste names in its message; 0 none
    NX_CPtrArray* pasteRemap = nullptr;    // malloc'd {kind, sub-kind, old id, new id}; null outside a paste
    NX_CPtrArray* pastedPresets = nullptr; // the presets a paste brought in; null outside a paste
    CTextLabel* coordinateLabel = nullptr; // owned; the HUD line, null without a font
    CPreset* pendingNewPreset = nullptr;   // owned; the preset the preset editor makes; null none
    // Open in the preset editor: [0] from a selection list, [1] from the level; null none.
    CPreset* openPresets[2] = {};
    char presetName[32] = {};              // the new preset's name input
    int32_t changesSinceSave = 0;          // undo steps pushed since the last save
    // The preset window's chosen presets, not owned: [0] of the level, [1] of the library.
    NX_CPtrArray presetSelection[2]{NX_CPtrArray{10}, NX_CPtrArray{10}};
    CGraphicObject* busyObjects[2] = {};   // owned: a rectangle and an animation
    NX_CPtrArray busyList{2};              // both busy objects, for the loading thread
    NX_CPtrArray checkResults{16};         // owned LevelCheckResult of the last check; empty between checks
    uint32_t edgeScrollHold = 0;           // 1 after a camera drag until both edge offsets are 0
    int32_t idleCountdown = -1;            // frames until the idle help text; -1 off
    uint32_t previewActive = 0;            // 1 while the preset editor's preview moved the camera
    CEnemy* previewElement = nullptr;      // the element the preview shows; null none
    uint32_t previewElementFromLevel = 0;  // 1: previewElement is the level's; 0: made for the preview and owned
    // World units: the camera's target and height before the preview moved it.
    float previewSavedCameraX = 0.0f;
    float previewSavedCameraY = 0.0f;
    float previewSavedCameraHeight = 0.0f;
    CHull* previewRoomHull = nullptr;      // owned; the preset editor's little room

    // The level state's view flags as the editor uses them: the level drawn
    // in depth (0: the flat view), and the realistic view (fog shows).
    // The one record of the view shown; the panel's view item names it.
    // The editor opens in depth: the flat view hides the starts and the
    // harmless elements, which an author opening a level must see and pick.
    uint32_t viewFlag = 1;
    uint32_t realisticView = 0;
    // The result of construction: kResultSuccess when the level was read.
    int32_t loadResult = 0;
    char hudText[64] = {};                 // the coordinate label's text of this frame
    // The settings panel's inputs, filled from the header by RefreshLevelSettings.
    char scriptNameBuffer[kScriptInputSize] = {};
    char countBuffer[kCountInputSize] = {};     // the minimum score, "%d"
    char distanceBuffer[kDistanceInputSize] = {};  // the spawn proximity without its fraction
    char layoutBuffers[kTeamLayoutCount][kTeamLayoutSize] = {};  // copies of the custom layouts; "" a free slot
    float viewHalfWidth = 0.0f;            // GUI units: the GUI scale's half-width of the last frame
    uint32_t lastCheckPassed = 0;          // 1: the last save's check found nothing critical
    uint32_t hiddenElements = 0;           // 1: a step reload hid some element again
    uint32_t droppedSections = 0;          // 1: the level file lost records when read; saving over it asks first
    uint32_t presetLibraryLoaded = 0;      // 1 once ReadPresetLibrary ran
    uint32_t presetLibraryBlocked = 0;     // 1: the library file is newer or unreadable: never written over

private:
    // The left-over steps of this level when there are any, else the level.
    int32_t LoadEditedLevel();
    // 1 with the newest left-over step of this sequence's and level's
    // editor; another level's are kept aside.
    uint32_t TakeLeftOverStep(std::string& path);
    std::string KeepRuntimeFolderAside();
    // The game's level index follows the level the editor opened.
    void NoteLevelIndex();
    void DeleteCommands();
};
