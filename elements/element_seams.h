#pragma once
#include <cstdint>

class NX_CPtrArray;

// Stand-in: what the elements ask of the level editor's test play and preset
// editing, which the editor's own changes build (they will answer every
// member here). Each answer of this base is the one for "there is no such
// object". Once the editor has them, the elements ask it directly and this
// class goes away.
class ElementSeams {
public:
    virtual ~ElementSeams() = default;

    // The level editor is paused (its test play runs). The editor's test
    // play will answer.
    virtual bool IsEditorPaused() const { return false; }
    // The level editor shows a preset being edited. The editor's preset
    // page will answer.
    virtual bool EditorHasOpenPreset() const { return false; }
    // The level editor's preset library (CPreset entries); null without one.
    // The editor's preset library will answer.
    virtual const NX_CPtrArray* GetEditorPresetLibrary() const { return nullptr; }
};

// The seams in force: the installed ones, else the base answers.
ElementSeams& GetElementSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetElementSeams(ElementSeams* seams);
