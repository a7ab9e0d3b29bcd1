#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CBodySegment;

// Stand-in: what the elements ask of objects that other changes build: the
// level editor's pause and open preset, the level geometry's point-in-level
// test, the "screen" script module's print list and the particle manager's
// list of loose body segments. Each answer of this base is the one for
// "there is no such object". Once those objects exist, the elements call
// them directly and this class goes away.
class ElementSeams {
public:
    virtual ~ElementSeams() = default;

    // The level editor is paused (its test play runs).
    virtual bool IsEditorPaused() const { return false; }
    // The level editor shows a preset being edited.
    virtual bool EditorHasOpenPreset() const { return false; }

    // The point lies in open level space. A level without wall areas has no
    // closed space, so every point is open.
    virtual bool IsPointInLevel(float x, float y) const {
        (void)x, (void)y;
        return true;
    }

    // Queues a text on this frame's print list: alignment 0 left, 1 centre,
    // 2 right; anchor 0 in the world.
    virtual void PrintText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                           const Rgba& colour) {
        (void)text, (void)alignment, (void)position, (void)anchor, (void)size, (void)colour;
    }

    // Takes a body segment that left its element: it drifts and fades as
    // debris until it is freed. Without a particle manager it is freed now.
    virtual void AddLooseSegment(CBodySegment* segment);
};

// The seams in force: the installed ones, else the base answers.
ElementSeams& GetElementSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetElementSeams(ElementSeams* seams);
