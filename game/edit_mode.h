#pragma once
#include <cstdint>

class IGamestate;
class NX_CPtrArray;
struct CStateRequest;
struct EditorGridRecord;

// The level editor as the layers below it see it. The play code, the
// elements, the level reader and the menus ask here whether the editor runs
// and read the little of it they need; the editor implements the interface
// and installs itself while it is the game's state. Nothing below the editor
// includes its headers, so a change to the editor rebuilds the editor alone,
// and the editor's library links the game's, never the reverse.
class IEditMode {
public:
    // A preset is open in the preset editor: the elements skip their marks.
    virtual bool HasOpenPreset() const = 0;
    // The realistic view is shown: fog set to show there is drawn.
    virtual bool IsRealisticView() const = 0;
    // The author's preset library (owned CPreset), beside the level's presets.
    virtual NX_CPtrArray& PresetLibrary() = 0;
    // The grid a level file keeps for its editor: what a save writes, and
    // what a load hands back (a step index beyond the editor's steps is
    // ignored, the switches taken).
    virtual EditorGridRecord Grid() const = 0;
    virtual void ApplyGrid(const EditorGridRecord& grid) = 0;
    // The pause menu's "Save" (1 when saved) and "Start Testmode".
    virtual uint32_t SaveWithCheck() = 0;
    virtual void StartTestMode() = 0;

protected:
    ~IEditMode() = default;
};

// The running editor; null whenever the editor is not the game's state.
inline IEditMode* g_EditMode = nullptr;

// Makes the editor's game state for a request. The program installs the
// editor at its start (InstallLevelEditor); a state switch to the editor
// without it is a build that left the editor out.
using EditorStateMaker = IGamestate* (*)(const CStateRequest& request);
inline EditorStateMaker g_MakeEditorState = nullptr;
