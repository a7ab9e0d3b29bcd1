#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CFlashList;

// Stand-in: what the drones and effects ask of objects that are being built
// by their own changes: the level geometry's flash list and point-in-level
// rule and the body segments' debris step. Each answer of this base is the
// one for "there is no such object": there is no flash list and every point
// lies in the level. Tests install seams of their own.
class EffectSeams {
public:
    virtual ~EffectSeams() = default;

    // Level geometry: the current level's flash list, or null.
    virtual CFlashList* GetFlashList() { return nullptr; }
    virtual uint32_t IsPointInLevel(const Vec3& point) {
        (void)point;
        return 1;
    }

    // Body segments: one debris step of a loose segment (move 0 while
    // paused); 1 once it has faded out.
    virtual uint32_t UpdateLooseSegment(void* segment, uint32_t move) {
        (void)segment, (void)move;
        return 1;
    }
};

// The seams in force: the installed ones, else the base answers.
EffectSeams& GetEffectSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetEffectSeams(EffectSeams* seams);
