#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class NX_CPtrArray;

// Stand-in: what the elements ask of objects that other changes build: the
// level editor's pause, open preset and preset library, the resource
// manager's editor icons. Each answer of this base is the one for "there is no such object". Once those objects exist, the elements call them
// directly and this class goes away. Texts go to the game object's print list
// whenever it has one.
class ElementSeams {
public:
    virtual ~ElementSeams() = default;

    // The level editor is paused (its test play runs).
    virtual bool IsEditorPaused() const { return false; }
    // The level editor shows a preset being edited.
    virtual bool EditorHasOpenPreset() const { return false; }
    // The level editor's preset library (CPreset entries); null without one.
    virtual const NX_CPtrArray* GetEditorPresetLibrary() const { return nullptr; }

    // Queues a text on this frame's print list (the "screen" module of the
    // game object; nothing without one): alignment 0 left, 1 centre, 2 right;
    // anchor 0 in the world.
    virtual void PrintText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                           const Rgba& colour);
};

// The seams in force: the installed ones, else the base answers.
ElementSeams& GetElementSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetElementSeams(ElementSeams* seams);
