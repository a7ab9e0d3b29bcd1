#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CAnimation;
class CFlashList;
class CRenderMesh;
class CTexture;

// Stand-in: what the drones, trails, particles and effects ask of objects that
// are being built by their own changes: the resource manager's drone mesh,
// animations and fog texture, the level geometry's flash list and
// point-in-level rule, and the body segments' debris step. Each answer of
// this base is the one for "there is no such object": nothing is textured,
// there is no flash list and every point lies in the level. Tests install
// seams of their own; once those objects exist, the callers read them
// directly and this class goes away.
class EffectSeams {
public:
    virtual ~EffectSeams() = default;

    // Resource manager.
    virtual CRenderMesh* GetDroneMesh() { return nullptr; }
    virtual CAnimation* GetSparkAnimation() { return nullptr; }
    virtual CAnimation* GetFlashAnimation() { return nullptr; }
    virtual CTexture* GetFogTexture() { return nullptr; }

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
